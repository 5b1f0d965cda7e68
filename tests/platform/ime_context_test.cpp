// The platform's Imm32 on SDL's text events: the IME messages an edit and a commit become, what the Imm calls
// answer while each message is dispatched, cancelling, the IME switch and SDL's text input, and the characters
// that keys type while text input is off.
#include "platform/include/platform_modules.h"
#include "platform/include/win_imm.h"
#include "platform/include/win_user.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One snapshot per recorded message: its parameters plus what the Imm calls answered while that
// message was being dispatched.
struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::u16string composition, result;
  LONG cursor;
  std::string attributes;
  std::vector<DWORD> clauses;
};
// Global because Proc is a plain window procedure with no place to hold test state; tests clear it
// before each step they check.
std::vector<Seen> seen;

// The first call asks for the size in bytes. A UTF-16 string of n units is 2n bytes, so "xyz"
// reports 6 and gives 3 units; zero or an error yields an empty string with no second call.
std::u16string Read(HIMC c, DWORD index) {
  LONG bytes = win::ImmGetCompositionStringW(c, index, nullptr, 0);
  std::u16string s(bytes > 0 ? bytes / 2 : 0, u'\0');
  if (bytes > 0) win::ImmGetCompositionStringW(c, index, s.data(), static_cast<DWORD>(bytes));
  return s;
}

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_IME_STARTCOMPOSITION, WM_IME_ENDCOMPOSITION and WM_IME_COMPOSITION are consecutive values,
  // so the range covers all three.
  if ((message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_COMPOSITION) || message == WM_IME_NOTIFY ||
      message == WM_CHAR) {
    Seen s{message, wParam, lParam, {}, {}, 0, {}, {}};
    // Reading during dispatch lets each record show the state at its own message, not the final
    // state.
    if (HIMC c = win::ImmGetContext(window)) {
      s.composition = Read(c, GCS_COMPSTR);
      s.result = Read(c, GCS_RESULTSTR);
      // For GCS_CURSORPOS the return value is the cursor position itself, in UTF-16 units, not a
      // byte count.
      s.cursor = win::ImmGetCompositionStringW(c, GCS_CURSORPOS, nullptr, 0);
      char attributes[64] = {};
      // One attribute byte per UTF-16 unit of the composition; n is the count written.
      LONG n = win::ImmGetCompositionStringW(c, GCS_COMPATTR, attributes, sizeof attributes);
      s.attributes.assign(attributes, n > 0 ? n : 0);
      DWORD clauses[8] = {};
      // Clauses come back as DWORD offsets, so the byte count is divided by 4: a single clause
      // over 3 units is {0, 3}, 8 bytes.
      n = win::ImmGetCompositionStringW(c, GCS_COMPCLAUSE, clauses, sizeof clauses);
      s.clauses.assign(clauses, clauses + (n > 0 ? n / 4 : 0));
      win::ImmReleaseContext(window, c);
    }
    seen.push_back(s);
  }
  return win::DefWindowProcW(window, message, wParam, lParam);
}

class ImeContext : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dummy video driver is chosen only when none is set already.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    char pattern[] = "/tmp/zarv-ime-context-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // Each test gets a fresh runtime folder, overriding any inherited one; it holds the class lock
    // file that TearDown removes.
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    // One letter is picked by pid: pid 1000 gives 1000 % 26 = 12, so the class name ends in 'M'.
    className_ = u"zarv ime test " + std::u16string(1, static_cast<char16_t>(u'A' + getpid() % 26));
    WNDCLASSEXW wc{};
    wc.cbSize = 48;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = className_.c_str();
    ASSERT_NE(win::RegisterClassExW(&wc), 0);
    window_ = win::CreateWindowExW(0, className_.c_str(), u"ime", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    // Turns the IME on for the window; the third test shows this also starts SDL's text input.
    win::WINNLSEnableIME(window_, 1);
    // Drains whatever creating the window queued, and seen is cleared so tests see only their own
    // messages.
    Dispatch();
    seen.clear();
  }
  void TearDown() override {
    win::DestroyWindow(window_);
    // Destroy messages are dispatched before the class is unregistered.
    Dispatch();
    win::UnregisterClassW(className_.c_str(), nullptr);
    char path[512];
    // The lock file goes first, since rmdir removes only an empty folder.
    unlink(PlatformWindowClassLockPath(className_.c_str(), path, sizeof(path)));
    rmdir(folder_.c_str());
  }
  static void Dispatch() {
    MSG m;
    while (win::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // TranslateMessage is what turns key messages into WM_CHAR in the key test.
      win::TranslateMessage(&m);
      win::DispatchMessageW(&m);
    }
  }
  // start is the cursor and length the selected span, as SDL counts them. The event waits in SDL's
  // queue and reaches the window only at the next Dispatch.
  static void Edit(const char* text, int start, int length) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
    e.edit.start = start;
    e.edit.length = length;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Commit(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  std::vector<UINT> Messages() const {
    std::vector<UINT> m;
    for (const Seen& s : seen) m.push_back(s.message);
    return m;
  }
  std::string folder_;
  std::u16string className_;
  HWND window_ = nullptr;
};

TEST_F(ImeContext, EditsAndCommitsBecomeCompositionMessagesEachSeenAsItWas) {
  // Two edits and a commit read in one pass: each message answers with its own state.
  Edit("\xF0\x9F\x98\x80" "b", 1, 1);  // a pair then "b": cursor after the pair (2 units), "b" selected
  Edit("xyz", 3, 0);
  Commit("\xE6\xBC\xA2");
  Edit("", 0, 0);  // the end has come with the commit already
  Dispatch();
  // Seven messages in order: the start and its status notify, one composition per edit and one for
  // the commit, then the end and its notify. The final empty edit adds nothing.
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_NOTIFY, WM_IME_COMPOSITION, WM_IME_COMPOSITION,
                                           WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_IME_NOTIFY}));
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[1].wParam, IMN_SETOPENSTATUS);
  const Seen& first = seen[2];
  EXPECT_EQ(first.lParam, LPARAM(GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS));
  EXPECT_EQ(first.composition, u"\U0001F600b");
  EXPECT_EQ(first.cursor, 2);
  // Three units: the two of the pair unselected (0) and the selected "b" (1).
  EXPECT_EQ(first.attributes, std::string("\0\0\1", 3));
  EXPECT_EQ(first.clauses, (std::vector<DWORD>{0, 3}));
  EXPECT_EQ(seen[3].composition, u"xyz");
  EXPECT_EQ(seen[3].cursor, 3);
  // Only the result bit is required of the commit's lParam.
  EXPECT_EQ(seen[4].lParam & LPARAM(GCS_RESULTSTR), LPARAM(GCS_RESULTSTR));
  EXPECT_EQ(seen[4].result, u"\u6F22");
  EXPECT_EQ(seen[4].composition, u"");
  // After the end, the context reports the IME as closed.
  EXPECT_EQ(win::ImmGetOpenStatus(win::ImmGetContext(window_)), 0);

  // Outside a composition committed text is character messages, a pair as two.
  seen.clear();
  // With no composition open, a commit arrives as WM_CHAR messages, one per UTF-16 unit.
  Commit("a\xF0\x9F\x98\x80");
  Dispatch();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].wParam, WPARAM('a'));
  EXPECT_EQ(seen[1].wParam, WPARAM(0xD83D));
  EXPECT_EQ(seen[2].wParam, WPARAM(0xDE00));
}

TEST_F(ImeContext, ACancelEndsTheCompositionAndATakenContextDropsEdits) {
  Edit("k", 1, 0);
  Dispatch();
  HIMC c = win::ImmGetContext(window_);
  // The edit has opened the IME.
  EXPECT_EQ(win::ImmGetOpenStatus(c), 1);
  seen.clear();
  EXPECT_TRUE(win::ImmNotifyIME(c, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);  // restarted, not stopped
  Dispatch();
  // The cancel yields only the end of composition and the status notify, with no result string.
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_IME_ENDCOMPOSITION, WM_IME_NOTIFY}));
  EXPECT_EQ(win::ImmGetOpenStatus(c), 0);
  // SDL hands out no candidates and cannot set a composition.
  EXPECT_EQ(win::ImmGetCandidateListW(c, 0, nullptr, 0), 0u);
  EXPECT_FALSE(win::ImmSetCompositionStringW(c, SCS_SETSTR, u"x", 2, nullptr, 0));

  // Passing null detaches the context and returns the one taken.
  HIMC taken = win::ImmAssociateContext(window_, nullptr);
  EXPECT_EQ(taken, c);
  EXPECT_EQ(win::ImmGetContext(window_), nullptr);
  seen.clear();
  Edit("k", 1, 0);
  Dispatch();
  // With no context attached, the edit produces no message at all.
  EXPECT_TRUE(seen.empty());
  // The previous association was null, so null comes back, and the original context is attached
  // again.
  EXPECT_EQ(win::ImmAssociateContext(window_, taken), nullptr);
  EXPECT_EQ(win::ImmGetContext(window_), c);
}

TEST_F(ImeContext, TheImeSwitchRunsTextInputAndKeysTypeWhileItIsOff) {
  // Turning the IME off stops SDL's text input, so key events are the only source of characters.
  win::WINNLSEnableIME(window_, 0);
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  // Plain q, q with Caps Lock, right shift with slash, space and F1; e is reused with only the key
  // fields changed.
  struct Key {
    SDL_Keycode sym;
    SDL_Scancode scan;
    Uint16 mod;
  } keys[] = {{SDLK_q, SDL_SCANCODE_Q, KMOD_NONE}, {SDLK_q, SDL_SCANCODE_Q, KMOD_CAPS}, {SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_RSHIFT},
              {SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE}, {SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE}};
  for (const Key& k : keys) {
    e.key.keysym.sym = k.sym;
    e.key.keysym.scancode = k.scan;
    e.key.keysym.mod = k.mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  Dispatch();
  std::u16string typed;
  for (const Seen& s : seen) {
    if (s.message == WM_CHAR) typed.push_back(static_cast<char16_t>(s.wParam));
  }
  // Caps Lock gives 'Q', shift with slash gives '?' and F1 types nothing, so five keys yield four
  // characters.
  EXPECT_EQ(typed, u"qQ? ");
  win::WINNLSEnableIME(window_, 1);
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);

  // CFS_RECT means the rect is used; its left and bottom must reach SDL's text input rectangle.
  COMPOSITIONFORM form{CFS_RECT, POINT{30, 40}, RECT{30, 40, 32, 59}};
  EXPECT_TRUE(win::ImmSetCompositionWindow(win::ImmGetContext(window_), &form));
  RECT r = PlatformLastTextInputRect();
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.bottom, 59);
}

}  // namespace
