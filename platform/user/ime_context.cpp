// "Imm32.dll" over SDL2's text input: SDL's text-editing and text-input events become the IME messages of a
// window (win_imm.h lists them), and the Imm calls answer from the state that the message being dispatched
// carried. Each WM_IME_COMPOSITION names its own snapshot in wParam, so that two edits or two commits read in one
// pass of the queue are each seen as they were, not both as the last one.
#include "platform/include/platform_modules.h"
#include "platform/include/win_imm.h"
#include "platform/user/window_registry.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

using user::GetState;
using user::Window;

// The IME state of one window; an HIMC handle is a pointer to one of these. The Imm calls read
// `current`, and each posted WM_IME_COMPOSITION parks its snapshot in `pending` under the sequence
// number carried in wParam.
struct IME_CONTEXT_OBJECT {
  struct Snapshot {
    std::u16string composition;
    std::u16string result;
    std::u16string attributes;  // one byte per unit, kept as units for simplicity of slicing
    LONG cursor = 0;            // units
  };
  HWND window = nullptr;
  // Set when WM_IME_STARTCOMPOSITION is posted and cleared by EndComposition, so each composition
  // gets one start and one end message.
  bool composing = false;
  Snapshot current;
  // Ordered by sequence, which grows by one per post, so the map's order is the order in which the
  // messages were posted.
  std::map<WPARAM, Snapshot> pending;
  WPARAM nextSequence = 1;
};

namespace {

struct ImeState {
  std::map<HWND, std::unique_ptr<IME_CONTEXT_OBJECT>> contexts;  // each window's own context
  std::map<HWND, HIMC> associated;                               // null: taken away
  RECT lastTextInputRect{0, 0, 0, 0};
  // Recorded from ImmNotifyIME and read back only by PlatformLastCandidatePage.
  DWORD pageSize = 0;
  DWORD pageStart = 0;
};

ImeState& Ime() {
  static ImeState state;
  return state;
}

// The window's own context, made at first use (the lock must be held).
HIMC OwnContext(HWND window) {
  // operator[] inserts an empty slot for a window seen for the first time.
  auto& slot = Ime().contexts[window];
  if (!slot) {
    slot = std::make_unique<IME_CONTEXT_OBJECT>();
    slot->window = window;
    // The association is set only when the context is made, so a later ImmAssociateContext,
    // including a null one, is not undone here.
    Ime().associated[window] = slot.get();
  }
  return slot.get();
}

// Makes the window's own context first, so an unseen window starts associated with it; returns
// null once the IME was taken away.
HIMC AssociatedContext(HWND window) {
  OwnContext(window);
  return Ime().associated[window];
}

// A linear scan over live contexts keeps a stale or foreign handle from being dereferenced; a
// context freed by ForgetImeContext no longer matches.
bool KnownContext(HIMC context) {
  if (!context) return false;
  for (auto& c : Ime().contexts) {
    if (c.second.get() == context) return true;
  }
  return false;
}

// Decodes UTF-8 into UTF-16 and optionally records the units each character took. SDL gives
// positions in characters, so these counts turn them into units. For example, E3 81 82 builds 3,
// then 0xC1, then 0x3042: one unit, count 1. A bad lead byte is skipped.
std::u16string Utf16OfUtf8(const char* text, std::u16string* unitsPerCharacter = nullptr) {
  std::u16string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    uint32_t cp;
    int n;
    if (*s < 0x80) { cp = *s; n = 1; }
    else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1F; n = 2; }
    else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0F; n = 3; }
    else if ((*s & 0xF8) == 0xF0) { cp = *s & 0x07; n = 4; }
    else { ++s; continue; }
    // Stops at the first byte that is not a continuation. `s` moves past only the bytes consumed,
    // so that byte is read again as a lead, and the truncated character is dropped.
    int i = 1;
    for (; i < n && (s[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (s[i] & 0x3F);
    s += i;
    if (i < n) continue;
    // For example, 0x1F600 becomes 0xF600 after the subtraction, giving the pair D83D DE00 and a
    // count of 2.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
      if (unitsPerCharacter) unitsPerCharacter->push_back(2);
    } else {
      out.push_back(static_cast<char16_t>(cp));
      if (unitsPerCharacter) unitsPerCharacter->push_back(1);
    }
  }
  return out;
}

// Units taken by the first `characters` characters.
LONG UnitsOfCharacters(const std::u16string& unitsPerCharacter, int characters) {
  // Counts past the known characters are ignored. For example, counts {1,1,2} and 3 characters
  // give 4 units.
  LONG units = 0;
  for (int i = 0; i < characters && i < static_cast<int>(unitsPerCharacter.size()); ++i) units += unitsPerCharacter[i];
  return units;
}

// Ends an open composition of the context: the window hears of the end and of the changed open status.
void EndComposition(HIMC context) {
  // A no-op when nothing is open, so a second call posts no extra end.
  if (!context->composing) return;
  context->composing = false;
  context->current = IME_CONTEXT_OBJECT::Snapshot{};
  user::Post(context->window, WM_IME_ENDCOMPOSITION, 0, 0);
  user::Post(context->window, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
}

// SDL keeps the system input method's own composition while text input runs; stopping and starting it again is
// the only way to throw that composition away.
void RestartTextInput() {
  if (!user::VideoAvailable() || !SDL_IsTextInputActive()) return;
  SDL_StopTextInput();
  SDL_StartTextInput();
}

// With no buffer or a zero size, returns the bytes needed. Otherwise copies at most bufferBytes
// and returns the count copied, so 10 bytes into a 4-byte buffer copy and return 4.
LONG CopyOut(const void* data, DWORD bytes, void* buffer, DWORD bufferBytes) {
  if (bufferBytes == 0 || !buffer) return static_cast<LONG>(bytes);
  DWORD n = bytes < bufferBytes ? bytes : bufferBytes;
  if (n) std::memcpy(buffer, data, n);
  return static_cast<LONG>(n);
}

}  // namespace

namespace user {

// A false return means the edit was not turned into IME messages: unknown window, IME disabled, or
// context taken away.
bool TranslateTextEditing(HWND window, const char* text, int start, int length) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = FindWindowRecord(window);
  if (!w || !w->imeEnabled) return false;
  HIMC context = AssociatedContext(window);
  if (!context) return false;
  std::u16string unitsPerCharacter;
  std::u16string composition = Utf16OfUtf8(text, &unitsPerCharacter);
  // Empty editing text means the composition was cleared.
  if (composition.empty()) {
    EndComposition(context);
    return true;
  }
  if (!context->composing) {
    context->composing = true;
    Post(window, WM_IME_STARTCOMPOSITION, 0, 0);
    Post(window, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
  }
  IME_CONTEXT_OBJECT::Snapshot s;
  s.composition = composition;
  // A negative start counts as 0. Example: "aあ😀" with counts {1,1,2}, start 2 and length 1 gives
  // cursor 2 and selected 4−2=2, so attributes[2] and [3] become 1.
  s.cursor = UnitsOfCharacters(unitsPerCharacter, start < 0 ? 0 : start);
  if (s.cursor > static_cast<LONG>(composition.size())) s.cursor = static_cast<LONG>(composition.size());
  LONG selected = length > 0 ? UnitsOfCharacters(unitsPerCharacter, start + length) - s.cursor : 0;
  s.attributes.assign(composition.size(), u'\0');
  for (LONG i = s.cursor; i < s.cursor + selected && i < static_cast<LONG>(composition.size()); ++i) s.attributes[i] = 1;
  // SelectImeSnapshot with this wParam later makes the snapshot current.
  WPARAM sequence = context->nextSequence++;
  context->pending[sequence] = s;
  Post(window, WM_IME_COMPOSITION, sequence, GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS);
  return true;
}

// Only a commit that ends an open composition becomes a result; otherwise false. The result
// snapshot has an empty composition, so GCS_COMPSTR then reads empty. It is posted before the end
// messages, so it reaches the window first.
bool TranslateTextInputAsResult(HWND window, const char* text) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* w = FindWindowRecord(window);
  if (!w || !w->imeEnabled) return false;
  HIMC context = AssociatedContext(window);
  if (!context || !context->composing) return false;
  IME_CONTEXT_OBJECT::Snapshot s;
  s.result = Utf16OfUtf8(text);
  WPARAM sequence = context->nextSequence++;
  context->pending[sequence] = s;
  Post(window, WM_IME_COMPOSITION, sequence, GCS_RESULTSTR | GCS_COMPSTR | GCS_CURSORPOS);
  EndComposition(context);
  return true;
}

// Makes the chosen snapshot current and drops it together with every older one. An unknown or
// already taken sequence leaves `current` as it was.
void SelectImeSnapshot(HWND window, WPARAM sequence) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  auto it = Ime().contexts.find(window);
  if (it == Ime().contexts.end()) return;
  IME_CONTEXT_OBJECT* c = it->second.get();
  auto s = c->pending.find(sequence);
  if (s == c->pending.end()) return;
  c->current = s->second;
  c->pending.erase(c->pending.begin(), std::next(s));
}

// The SDL calls run after the lock is released. Disabling ends the composition of the window's own
// context, not that of a context associated from elsewhere.
void SetWindowImeEnabled(HWND window, bool enable) {
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* w = FindWindowRecord(window);
    if (!w) return;
    w->imeEnabled = enable;
    if (!enable) EndComposition(OwnContext(window));
  }
  if (!VideoAvailable()) return;
  if (enable) SDL_StartTextInput();
  else SDL_StopTextInput();
}

// Frees the context and its pending snapshots. Its handle then fails KnownContext.
void ForgetImeContext(HWND window) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Ime().associated.erase(window);
  Ime().contexts.erase(window);
}

}  // namespace user

namespace win {

// Returns the previous context, which may be null. Returns null for an unknown window or context,
// but the window's own context has been made by then. Associating null ends the previous
// composition.
HIMC ImmAssociateContext(HWND window, HIMC context) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  if (!user::FindWindowRecord(window)) return nullptr;
  HIMC previous = AssociatedContext(window);
  if (context && !KnownContext(context)) return nullptr;
  if (!context && previous) EndComposition(previous);
  Ime().associated[window] = context;
  return previous;
}

HIMC ImmGetContext(HWND window) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  if (!user::FindWindowRecord(window)) return nullptr;
  return AssociatedContext(window);
}

// Nothing to release; contexts live until ForgetImeContext.
BOOL ImmReleaseContext(HWND, HIMC context) { return context ? 1 : 0; }

// The open status is the same as whether a composition is running.
BOOL ImmGetOpenStatus(HIMC context) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  return KnownContext(context) && context->composing ? 1 : 0;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open) {
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    if (!KnownContext(context)) return 0;
    // Opening is accepted without effect, and so is closing a context with no composition.
    if (open || !context->composing) return 1;
    EndComposition(context);
  }
  // Runs outside the lock so that SDL discards the system input method's own composition too.
  RestartTextInput();
  return 1;
}

BOOL ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  if (!KnownContext(context)) return 0;
  // Conversion and sentence modes are always reported as 0.
  if (conversion) *conversion = 0;
  if (sentence) *sentence = 0;
  return 1;
}

BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value) {
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    if (!KnownContext(context)) return 0;
    switch (action) {
      // Page values are only recorded, and return before the restart.
      case NI_SETCANDIDATE_PAGESIZE:
        Ime().pageSize = value;
        return 1;
      case NI_SETCANDIDATE_PAGESTART:
        Ime().pageStart = value;
        return 1;
      // Only CPS_CANCEL is handled; it ends the composition and then restarts text input below.
      case NI_COMPOSITIONSTR:
        if (index != CPS_CANCEL) return 0;
        EndComposition(context);
        break;
      default:
        return 0;
    }
  }
  RestartTextInput();
  return 1;
}

// SDL hands out no candidates: the system's input method shows its own at the text-input rectangle.
DWORD ImmGetCandidateListW(HIMC, DWORD, CANDIDATELIST*, DWORD) { return 0; }

DWORD ImmGetCandidateListCountW(HIMC, DWORD* listCount) {
  if (listCount) *listCount = 0;
  return 0;
}

LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bufferBytes) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  if (!KnownContext(context)) return IMM_ERROR_GENERAL;
  // Reads the snapshot last chosen by SelectImeSnapshot, not the newest one posted.
  const IME_CONTEXT_OBJECT::Snapshot& s = context->current;
  switch (index) {
    case GCS_COMPSTR:
      // Lengths are in bytes: two per UTF-16 unit.
      return CopyOut(s.composition.data(), static_cast<DWORD>(s.composition.size() * 2), buffer, bufferBytes);
    case GCS_RESULTSTR:
      return CopyOut(s.result.data(), static_cast<DWORD>(s.result.size() * 2), buffer, bufferBytes);
    case GCS_COMPATTR: {
      // Narrows each attribute unit back to one byte.
      std::string bytes(s.attributes.begin(), s.attributes.end());
      return CopyOut(bytes.data(), static_cast<DWORD>(bytes.size()), buffer, bufferBytes);
    }
    case GCS_COMPCLAUSE: {
      if (s.composition.empty()) return 0;
      // One clause spans the whole composition. Three units give {0,3}, 8 bytes.
      const DWORD clauses[2] = {0, static_cast<DWORD>(s.composition.size())};
      return CopyOut(clauses, sizeof clauses, buffer, bufferBytes);
    }
    case GCS_CURSORPOS:
      // Returned in units, not through CopyOut.
      return s.cursor;
    default:
      return IMM_ERROR_GENERAL;
  }
}

// SDL cannot put a composition back nor reconvert text.
BOOL ImmSetCompositionStringW(HIMC, DWORD, const void*, DWORD, const void*, DWORD) { return 0; }

BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form) {
  if (!form) return 0;
  // A point form gives a 1×1 rectangle. With CFS_RECT the rectangle runs from the point to
  // rcArea's right and bottom, so (10,20) with right 110 and bottom 40 gives the SDL rectangle
  // 10,20,100,20.
  RECT r{form->ptCurrentPos.x, form->ptCurrentPos.y, form->ptCurrentPos.x + 1, form->ptCurrentPos.y + 1};
  if (form->dwStyle & CFS_RECT) r = RECT{form->ptCurrentPos.x, form->ptCurrentPos.y, form->rcArea.right, form->rcArea.bottom};
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    if (!KnownContext(context)) return 0;
    // Recorded even when no video is available, so PlatformLastTextInputRect still reports it.
    Ime().lastTextInputRect = r;
  }
  if (user::VideoAvailable()) {
    SDL_Rect sdl{r.left, r.top, r.right - r.left, r.bottom - r.top};
    SDL_SetTextInputRect(&sdl);
  }
  return 1;
}

}  // namespace win

RECT PlatformLastTextInputRect() {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  return Ime().lastTextInputRect;
}

void PlatformLastCandidatePage(DWORD* pageSize, DWORD* pageStart) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  if (pageSize) *pageSize = Ime().pageSize;
  if (pageStart) *pageStart = Ime().pageStart;
}

PLATFORM_DEFINE_EXPORTS(Imm32ContextExports, PLATFORM_EXPORT_FN(ImmAssociateContext), PLATFORM_EXPORT_FN(ImmGetContext),
                        PLATFORM_EXPORT_FN(ImmReleaseContext), PLATFORM_EXPORT_FN(ImmGetOpenStatus),
                        PLATFORM_EXPORT_FN(ImmSetOpenStatus), PLATFORM_EXPORT_FN(ImmGetConversionStatus),
                        PLATFORM_EXPORT_FN(ImmNotifyIME), PLATFORM_EXPORT_FN(ImmGetCandidateListW),
                        PLATFORM_EXPORT_FN(ImmGetCandidateListCountW), PLATFORM_EXPORT_FN(ImmGetCompositionStringW),
                        PLATFORM_EXPORT_FN(ImmSetCompositionStringW), PLATFORM_EXPORT_FN(ImmSetCompositionWindow));
