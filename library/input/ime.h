// The IME side of key input: the IME is kept on or off as the active key-input handle (or the use flag) needs,
// its composition, cursor, clauses and candidate list are followed through the IME window messages and, where
// the Text Services Framework runs, through a UI-element sink. The library draws composition and candidates
// itself (key_input_draw.h).
#pragma once

#include "platform/include/win_imm.h"
#include "platform/include/win_tsf.h"

#include <cstdint>

inline constexpr int kImeCompositionUnits = 512;
inline constexpr int kImeClauseMax = 1024;
inline constexpr int kImeAttributeMax = 1024;
inline constexpr int kKeyInputColorSlots = 23;

class UIElementSink;

struct IME_STATE {
  // Kept across the key-input module's start.
  int useFlag;                // the IME may be used even without an active key input
  int allowedByInput;         // the active handle accepts IME text
  int on;                     // enabled for the main window
  HIMC savedContext;          // the window's context while the IME is off
  // Zeroed at the module's start.
  int composing;
  int openStatus;
  char16_t composition[kImeCompositionUnits];
  int compositionCursor;      // characters (a surrogate pair counts once)
  int32_t clauses[kImeClauseMax];
  int clauseCount;
  uint8_t attributes[kImeAttributeMax];
  int attributeCount;
  CANDIDATELIST* candidates;  // tracked memory in the candidate-list layout; null: none
  int candidateBytes;
  int restoreStep;            // 0 to 4
  char16_t takenComposition[kImeCompositionUnits];
  int uiElementCount;
  ITfThreadMgrEx* threadManager;
  UIElementSink* sink;
  DWORD sinkCookie;
  int openStatusNotifying;    // the open-status notification runs once at a time
  int activityCount;          // every IME message counts
  uint32_t colors[kKeyInputColorSlots];
  int colorOn[kKeyInputColorSlots];  // for the slots that are "off" until set (7, 12, 18)
  RECT lastCursorRect;        // what the system's IME was last told of the drawn cursor
};

extern IME_STATE Ime;

int SetIMEUseFlagAndRefresh(int use);
int RefreshIMEState(int force);
intptr_t HandleIMEMessage(void* window, unsigned int message, uintptr_t wParam, intptr_t lParam);

// The window procedure's step on activation: the IME state catches up, and when the IME is on with its open
// status 1 the restore steps begin at the next ProcessKeyInput.
int ImeCatchUpOnActivation();
// The restore steps 1 to 4, each falling through to the next.
void RunImeRestoreSteps();

int IsIMEUsed();
int IsIMEOpen();
int IsIMECompositionOpen();

void FreeImeCandidateList();
// Rebuilds the candidate list from a Text Services Framework candidate element (the sink path).
void RebuildCandidateListFromElement(ITfCandidateListUIElement* element);

// Text Services Framework start and end (from the key-input module's start and end).
void StartTextServices();
void EndTextServices();
// The sink object (for tests that drive it with a fake thread manager).
ITfUIElementSink* ImeUIElementSink();

// Resets every field except the four kept ones.
void ResetImeState();
