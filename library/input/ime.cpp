// The IME side of key input: on and off, the IME window messages, the restore steps after activation and the
// candidate list of the Imm32 path.
#include "library/input/ime.h"

#include "library/core/clock.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/core/winapi_user.h"
#include "library/input/key_input.h"
#include "library/window/window.h"
#include "platform/include/win_gdi.h"

#include <cstring>

// IMM32 and USER32 give the table's entry for a function of that module; most call sites test it
// for null before calling, since the function may not have loaded.
#define IMM32(name) WINAPI_FN(imm32, name)
#define USER32(name) WINAPI_FN(user32, name)

// This is the IME state shared by the message handlers, RefreshIMEState and the restore steps;
// ResetImeState clears all of it except useFlag, allowedByInput, on and savedContext.
IME_STATE Ime{};

namespace {

// The window's input context for the length of one use.
class ContextOf {
 public:
  // The context is taken only when there is a window and ImmGetContext loaded, so get() is null
  // otherwise. The destructor releases only a context that was taken, and copying is deleted so
  // that no context is released twice.
  explicit ContextOf(HWND window) : window_(window) {
    WinAPI_EnsureLoaded();
    if (window_ && IMM32(ImmGetContext)) context_ = IMM32(ImmGetContext)(window_);
  }
  ~ContextOf() {
    if (context_ && IMM32(ImmReleaseContext)) IMM32(ImmReleaseContext)(window_, context_);
  }
  ContextOf(const ContextOf&) = delete;
  ContextOf& operator=(const ContextOf&) = delete;
  HIMC get() const { return context_; }

 private:
  HWND window_;
  HIMC context_ = nullptr;
};

LRESULT PassOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return WinAPI_DefWindowProcW(window, message, wParam, lParam);
}

// Characters in the first `units` units of the composition (a pair counts once).
int CharactersOfUnits(const char16_t* text, int units) {
  int characters = 0;
  // Counts characters up to `units` or the terminator, whichever comes first. For "a" plus a
  // surrogate pair with units 3: i 0 counts 'a', i 1 sees the pair and skips to 2, counts it, and
  // the result is 2.
  for (int i = 0; i < units && text[i] != 0; ++i) {
    if (IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1])) ++i;
    ++characters;
  }
  return characters;
}

void ReadComposition(HIMC context) {
  // 511 units and the terminator: the read takes at most 1,022 bytes, so that the zero always fits.
  LONG bytes = IMM32(ImmGetCompositionStringW)(context, GCS_COMPSTR, Ime.composition,
                                              (kImeCompositionUnits - 1) * sizeof(char16_t));
  // A negative return is an IMM error and is read as an empty composition. The byte count is also
  // clamped to the buffer, so bytes / 2 (10 bytes gives index 5) always falls inside it.
  if (bytes < 0) bytes = 0;
  if (bytes > static_cast<LONG>((kImeCompositionUnits - 1) * sizeof(char16_t))) bytes = (kImeCompositionUnits - 1) * 2;
  Ime.composition[bytes / 2] = 0;
}

void ReadResult(HIMC context) {
  // The first call only asks for the result's size in bytes. A result of up to 1,024 bytes is read
  // into the stack buffer, and a larger one into tracked memory. If that allocation fails, the
  // result is dropped.
  LONG bytes = IMM32(ImmGetCompositionStringW)(context, GCS_RESULTSTR, nullptr, 0);
  if (bytes <= 0) return;
  char16_t stack[512];
  char16_t* text = stack;
  if (static_cast<size_t>(bytes) > sizeof stack) {
    text = static_cast<char16_t*>(TrackedAlloc(static_cast<size_t>(bytes), __FILE__, __LINE__));
    if (!text) return;
  }
  LONG got = IMM32(ImmGetCompositionStringW)(context, GCS_RESULTSTR, text, static_cast<DWORD>(bytes));
  // The text is not zero-terminated. Each of its got / 2 units is pushed as an input character.
  for (LONG i = 0; i < got / 2; ++i) PushInputChar(text[i]);
  if (text != stack) TrackedFree(text);
}

void HandleComposition(HWND window, LPARAM flags) {
  ContextOf context(window);
  if (!context.get() || !IMM32(ImmGetCompositionStringW)) return;
  if (flags & GCS_COMPSTR) ReadComposition(context.get());
  // The result is read first so that the committed text reaches key input. The composition is then
  // re-read, because the committed part has left it, and the candidates are dropped.
  if (flags & GCS_RESULTSTR) {
    ReadResult(context.get());
    ReadComposition(context.get());
    FreeImeCandidateList();
  }
  if (flags & GCS_CURSORPOS) {
    LONG units = IMM32(ImmGetCompositionStringW)(context.get(), GCS_CURSORPOS, nullptr, 0);
    // The IME reports the cursor in units, and it is stored in characters. A cursor that moved
    // makes the candidate list stale, so the list is freed.
    int cursor = CharactersOfUnits(Ime.composition, units < 0 ? 0 : units);
    if (cursor != Ime.compositionCursor) FreeImeCandidateList();
    Ime.compositionCursor = cursor;
  }
  if (flags & GCS_COMPCLAUSE) {
    LONG bytes = IMM32(ImmGetCompositionStringW)(context.get(), GCS_COMPCLAUSE, Ime.clauses, sizeof Ime.clauses);
    // Each clause boundary is a 4-byte offset, so the count is bytes / 4. Attributes are one byte
    // per unit.
    Ime.clauseCount = bytes > 0 ? static_cast<int>(bytes / 4) : 0;
  }
  if (flags & GCS_COMPATTR) {
    LONG bytes = IMM32(ImmGetCompositionStringW)(context.get(), GCS_COMPATTR, Ime.attributes, sizeof Ime.attributes);
    Ime.attributeCount = bytes > 0 ? static_cast<int>(bytes) : 0;
  }
}

// The Imm32 path's candidate list. A list that cannot be allocated is logged and left out, as in the sink path:
// drawing goes on without candidates instead of ending the program.
void ReadCandidateList(HWND window) {
  ContextOf context(window);
  auto getList = IMM32(ImmGetCandidateListW);
  if (!context.get() || !getList) return;
  // The old list is freed first, so a failed read leaves no list rather than a stale one.
  FreeImeCandidateList();
  DWORD size = getList(context.get(), 0, nullptr, 0);
  // A size smaller than the list header, or too large for the int kept in candidateBytes, is
  // logged and skipped.
  if (size < sizeof(CANDIDATELIST) || size > 0x7FFFFFFF) {
    LogWriteFormatUTF16LE(u"漢字変換候補の取得に失敗しました  BufSize:%d\n", static_cast<int>(size));
    return;
  }
  auto* list = static_cast<CANDIDATELIST*>(TrackedAlloc(size, __FILE__, __LINE__));
  if (!list) {
    LogWriteFormatUTF16LE(u"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                          static_cast<int>(size));
    return;
  }
  if (getList(context.get(), 0, list, size) == 0) {
    TrackedFree(list);
    LogWriteFormatUTF16LE(u"漢字変換候補の取得に失敗しました  BufSize:%d\n", static_cast<int>(size));
    return;
  }
  Ime.candidates = list;
  Ime.candidateBytes = static_cast<int>(size);
}

LRESULT HandleNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case IMN_CHANGECANDIDATE:
    case IMN_OPENCANDIDATE:
    case IMN_SETCANDIDATEPOS:
      // Candidates are read here only when threadManager is null, that is on the Imm32 path.
      if (!Ime.threadManager) ReadCandidateList(window);
      return 0;
    case IMN_CLOSECANDIDATE:
      FreeImeCandidateList();
      return 0;
    case IMN_SETOPENSTATUS: {
      // The wait below dispatches IME messages, and among them can be another IMN_SETOPENSTATUS;
      // this flag stops that nested one from entering again.
      if (Ime.openStatusNotifying) return 0;
      Ime.openStatusNotifying = 1;
      LRESULT r = PassOn(window, message, wParam, lParam);
      // Let the IME finish switching before its status is read (up to 2 ms of its messages). Only the IME's own
      // messages are taken here: a quit or an activation must reach the pump that is dispatching this one.
      int start = GetMilliSecondTick();
      MSG m;
      // The two ranges cover the composition messages and SETCONTEXT through REQUEST, which
      // include WM_IME_NOTIFY, and nothing else.
      while (GetMilliSecondTick() - start < 2 &&
             (WinAPI_PeekMessageW(&m, window, WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, PM_REMOVE) ||
              WinAPI_PeekMessageW(&m, window, WM_IME_SETCONTEXT, WM_IME_REQUEST, PM_REMOVE))) {
        WinAPI_DispatchMessageW(&m);
      }
      ContextOf context(window);
      Ime.openStatus = context.get() && IMM32(ImmGetOpenStatus) ? IMM32(ImmGetOpenStatus)(context.get()) : 0;
      Ime.openStatusNotifying = 0;
      return r;
    }
    default:
      return PassOn(window, message, wParam, lParam);
  }
}

LRESULT HandleReconversion(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  KEY_INPUT_RECORD* r = GetKeyInputRecord(GetActiveKeyInputHandle());
  // Only IMR_RECONVERTSTRING with an active key input handle is answered here; other requests go
  // to the default procedure.
  if (wParam != IMR_RECONVERTSTRING || !r) return PassOn(window, message, wParam, lParam);
  bool selected = r->selectionStart >= 0 && r->selectionEnd >= 0 && r->selectionStart != r->selectionEnd;
  int from = 0, to = r->length;
  if (selected) {
    from = r->selectionStart < r->selectionEnd ? r->selectionStart : r->selectionEnd;
    to = r->selectionStart < r->selectionEnd ? r->selectionEnd : r->selectionStart;
  }
  DWORD units = static_cast<DWORD>(to - from);
  // 34 is the 32-byte RECONVERTSTRING header plus a 2-byte terminator. A selection from 2 to 5
  // gives 3 units and a size of 40. A call with lParam 0 only asks for this size.
  DWORD size = units * 2 + 34;
  if (lParam == 0) return static_cast<LRESULT>(size);
  auto* request = reinterpret_cast<RECONVERTSTRING*>(lParam);
  if (request->dwSize < size) return 0;  // the IME's buffer cannot hold the text
  request->dwVersion = 0;
  request->dwStrLen = units;
  request->dwStrOffset = sizeof(RECONVERTSTRING);
  // The composition and target offsets are relative to the string, so the whole text is both
  // composition and target.
  request->dwCompStrLen = units;
  request->dwCompStrOffset = 0;
  request->dwTargetStrLen = units;
  request->dwTargetStrOffset = 0;
  char16_t* text = reinterpret_cast<char16_t*>(reinterpret_cast<uint8_t*>(request) + sizeof(RECONVERTSTRING));
  std::memcpy(text, r->text + from, units * 2);
  text[units] = 0;
  ContextOf context(window);
  auto set = IMM32(ImmSetCompositionStringW);
  if (!context.get() || !set) return 0;
  if (!set(context.get(), SCS_QUERYRECONVERTSTRING, request, request->dwSize, nullptr, 0)) return 0;
  if (!set(context.get(), SCS_SETRECONVERTSTRING, request, request->dwSize, nullptr, 0)) return 0;
  // Without a selection the whole text was sent, so the whole text is selected here and then
  // removed below.
  if (!selected) {
    r->selectionStart = 0;
    r->selectionEnd = r->length;
  }
  // The reconverted text becomes the composition: it leaves the handle's text.
  int lo = r->selectionStart < r->selectionEnd ? r->selectionStart : r->selectionEnd;
  int hi = r->selectionStart < r->selectionEnd ? r->selectionEnd : r->selectionStart;
  // The selected span is cut out, the cursor moves to where it began, the selection is cleared and
  // firstShown is kept within the shorter text.
  std::memmove(r->text + lo, r->text + hi, sizeof(char16_t) * (r->length - hi));
  r->length -= hi - lo;
  r->text[r->length] = 0;
  r->cursor = lo;
  r->selectionStart = r->selectionEnd = -1;
  if (r->firstShown > r->length) r->firstShown = r->length;
  return static_cast<LRESULT>(size);
}

}  // namespace

void ResetImeState() {
  IME_STATE kept{};
  kept.useFlag = Ime.useFlag;
  kept.allowedByInput = Ime.allowedByInput;
  kept.on = Ime.on;
  kept.savedContext = Ime.savedContext;
  // The list is freed before Ime is overwritten; otherwise the pointer would be lost with the
  // allocation still held.
  FreeImeCandidateList();
  Ime = kept;
}

void FreeImeCandidateList() {
  if (Ime.candidates) TrackedFree(Ime.candidates);
  Ime.candidates = nullptr;
  Ime.candidateBytes = 0;
}

int SetIMEUseFlagAndRefresh(int use) {
  Ime.useFlag = use;
  RefreshIMEState(0);
  return 0;
}

int RefreshIMEState(int force) {
  // The IME is wanted when either the program's flag or the active input allows it. Nothing is
  // done when the state is unchanged, unless force is set.
  int want = Ime.useFlag || Ime.allowedByInput ? 1 : 0;
  if (want == Ime.on && !force) return 0;
  WinAPI_EnsureLoaded();
  HWND window = GetMainWindowHwnd();
  if (auto enable = USER32(WINNLSEnableIME)) enable(window, want);
  Ime.on = want;
  if (auto associate = IMM32(ImmAssociateContext)) {
    // Turning off takes the window's context away and keeps it in savedContext. Turning on gives
    // it back once and clears the saved one.
    if (!want) {
      if (HIMC taken = associate(window, nullptr)) Ime.savedContext = taken;
    } else if (Ime.savedContext) {
      associate(window, Ime.savedContext);
      Ime.savedContext = nullptr;
    }
  }
  // While the IME is off, no composition or candidates may remain visible.
  if (!want) {
    FreeImeCandidateList();
    Ime.composition[0] = 0;
    Ime.composing = 0;
  }
  return 0;
}

int ImeCatchUpOnActivation() {
  RefreshIMEState(0);
  // The restore runs only when the IME is on and was open.
  if (Ime.on && Ime.openStatus == 1) Ime.restoreStep = 1;
  return 0;
}

void RunImeRestoreSteps() {
  if (Ime.restoreStep == 0) return;
  HWND window = GetMainWindowHwnd();
  ContextOf context(window);
  HIMC c = context.get();
  // The steps are sequential ifs, so a call that starts at step 1 runs all four and ends at 0. The
  // composition is saved and cancelled, the IME is closed and reopened, and the saved text is set
  // back as the composition.
  if (Ime.restoreStep == 1) {
    std::memcpy(Ime.takenComposition, Ime.composition, sizeof Ime.takenComposition);
    if (c && IMM32(ImmNotifyIME)) IMM32(ImmNotifyIME)(c, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    Ime.restoreStep = 2;
  }
  if (Ime.restoreStep == 2) {
    if (c && IMM32(ImmSetOpenStatus)) IMM32(ImmSetOpenStatus)(c, 0);
    Ime.restoreStep = 3;
  }
  if (Ime.restoreStep == 3) {
    if (c && IMM32(ImmSetOpenStatus)) IMM32(ImmSetOpenStatus)(c, 1);
    Ime.restoreStep = 4;
  }
  if (Ime.restoreStep == 4) {
    if (c && IMM32(ImmSetOpenStatus)) IMM32(ImmSetOpenStatus)(c, 1);
    size_t units = 0;
    while (units < kImeCompositionUnits && Ime.takenComposition[units] != 0) ++units;
    if (c && units > 0 && IMM32(ImmSetCompositionStringW)) {
      IMM32(ImmSetCompositionStringW)(c, SCS_SETSTR, Ime.takenComposition, static_cast<DWORD>(units * 2), nullptr, 0);
    }
    Ime.restoreStep = 0;
  }
}

int IsIMEUsed() { return Ime.useFlag; }
int IsIMEOpen() { return Ime.openStatus; }
int IsIMECompositionOpen() { return Ime.composing; }

intptr_t HandleIMEMessage(void* windowPointer, unsigned int message, uintptr_t wParam, intptr_t lParam) {
  HWND window = static_cast<HWND>(windowPointer);
  // Every IME message is counted here, whether or not it is handled below.
  ++Ime.activityCount;
  switch (message) {
    case WM_IME_STARTCOMPOSITION:
      Ime.compositionCursor = 0;
      Ime.composing = 1;
      return 0;
    case WM_IME_ENDCOMPOSITION:
      Ime.composition[0] = 0;
      Ime.composing = 0;
      return 0;
    case WM_IME_COMPOSITION:
      HandleComposition(window, lParam);
      return 0;
    case WM_IME_SETCONTEXT:
      // Without the show bits Windows draws no IME windows of its own: the library draws them.
      return PassOn(window, message, wParam, 0);
    case WM_IME_NOTIFY:
      return HandleNotify(window, message, wParam, lParam);
    case WM_IME_REQUEST:
      return HandleReconversion(window, message, wParam, lParam);
    default:
      return PassOn(window, message, wParam, lParam);
  }
}
