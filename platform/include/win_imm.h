// Windows-shaped input method calls ("Imm32.dll") over SDL2's text input. SDL reports an input method's work as
// text-editing events (the text being composed, a cursor and a selected length) and text-input events (committed
// text); the platform turns them into the IME messages of Windows and answers the Imm calls from what the last
// dispatched message carried. SDL gives no candidate list and cannot put a composition back, so those calls
// answer as an input method that has none.
//
// Messages the window receives (see platform/user/ime_context.cpp):
//  1. a first non-empty edit: WM_IME_STARTCOMPOSITION, then WM_IME_NOTIFY (IMN_SETOPENSTATUS);
//  2. every non-empty edit: WM_IME_COMPOSITION with GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS
//     (one clause; attribute 1 over the selected length from the cursor);
//  3. committed text while composing: WM_IME_COMPOSITION with GCS_RESULTSTR, then the end as in 4;
//  4. an empty edit, a cancel or the IME switched off: WM_IME_ENDCOMPOSITION, then WM_IME_NOTIFY
//     (IMN_SETOPENSTATUS);
//  5. committed text outside a composition: WM_CHAR per UTF-16 unit, as before.
// The open status (ImmGetOpenStatus) is 1 exactly while a composition is open.
#pragma once

#include "platform/include/win_user.h"
#include "platform/include/windows_types.h"

struct IME_CONTEXT_OBJECT;
using HIMC = IME_CONTEXT_OBJECT*;

// ImmGetCompositionStringW indices and the lParam bits of WM_IME_COMPOSITION.
inline constexpr DWORD GCS_COMPSTR = 0x0008;
inline constexpr DWORD GCS_COMPATTR = 0x0010;
inline constexpr DWORD GCS_COMPCLAUSE = 0x0020;
inline constexpr DWORD GCS_CURSORPOS = 0x0080;
inline constexpr DWORD GCS_RESULTSTR = 0x0800;
inline constexpr LONG IMM_ERROR_GENERAL = -2;

// ImmSetCompositionStringW indices.
inline constexpr DWORD SCS_SETSTR = 0x0009;
inline constexpr DWORD SCS_SETRECONVERTSTRING = 0x00010000;
inline constexpr DWORD SCS_QUERYRECONVERTSTRING = 0x00020000;

// ImmNotifyIME actions and values.
inline constexpr DWORD NI_COMPOSITIONSTR = 0x0015;
inline constexpr DWORD NI_SETCANDIDATE_PAGESTART = 0x0016;
inline constexpr DWORD NI_SETCANDIDATE_PAGESIZE = 0x0017;
inline constexpr DWORD CPS_CANCEL = 0x0004;

// WM_IME_NOTIFY wParam values.
inline constexpr WPARAM IMN_CHANGECANDIDATE = 0x0003;
inline constexpr WPARAM IMN_CLOSECANDIDATE = 0x0004;
inline constexpr WPARAM IMN_OPENCANDIDATE = 0x0005;
inline constexpr WPARAM IMN_SETOPENSTATUS = 0x0008;
inline constexpr WPARAM IMN_SETCANDIDATEPOS = 0x0009;

// WM_IME_REQUEST wParam value.
inline constexpr WPARAM IMR_RECONVERTSTRING = 0x0004;

// The candidate list's layout: six DWORDs, then one offset per candidate (from the list's start) to its
// zero-terminated UTF-16 string.
struct CANDIDATELIST {
  DWORD dwSize;
  DWORD dwStyle;
  DWORD dwCount;
  DWORD dwSelection;
  DWORD dwPageStart;
  DWORD dwPageSize;
  DWORD dwOffset[1];
};

// A reconversion request: this 32-byte header, then the text; offsets are in bytes from the header's start,
// lengths in UTF-16 units.
struct RECONVERTSTRING {
  DWORD dwSize;
  DWORD dwVersion;
  DWORD dwStrLen;
  DWORD dwStrOffset;
  DWORD dwCompStrLen;
  DWORD dwCompStrOffset;
  DWORD dwTargetStrLen;
  DWORD dwTargetStrOffset;
};

inline constexpr DWORD CFS_RECT = 0x0001;
inline constexpr DWORD CFS_POINT = 0x0002;
// Where the composition is shown: a point (client co-ordinates) and, with CFS_RECT, the area around it.
struct COMPOSITIONFORM {
  DWORD dwStyle;
  POINT ptCurrentPos;
  RECT rcArea;
};

namespace win {

HIMC ImmAssociateContext(HWND window, HIMC context);
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
BOOL ImmGetOpenStatus(HIMC context);
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
BOOL ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence);
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
DWORD ImmGetCandidateListW(HIMC context, DWORD index, CANDIDATELIST* list, DWORD bufferBytes);
DWORD ImmGetCandidateListCountW(HIMC context, DWORD* listCount);
LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bufferBytes);
BOOL ImmSetCompositionStringW(HIMC context, DWORD index, const void* composition, DWORD compositionBytes,
                              const void* reading, DWORD readingBytes);
BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);

}  // namespace win

// Test hooks: the rectangle last given to SDL as the text-input area (client co-ordinates), and the candidate
// page size and start last notified.
RECT PlatformLastTextInputRect();
void PlatformLastCandidatePage(DWORD* pageSize, DWORD* pageStart);
