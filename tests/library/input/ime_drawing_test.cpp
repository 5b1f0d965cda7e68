// The IME and key-input drawing on a started library with SDL's headless video: SDL's text events through the
// platform's Imm32 into a handle, the IME switched with the handle, the restore steps after activation, the
// Imm32 messages against a fake input method (candidate lists, bounded reads), the sink path with a fake thread
// manager, and the layout drawn through a recording fake of the drawing calls.
#include "font_test_config.h"
#include "golden_png.h"

#include "library/core/library_state.h"
#include "library/core/winapi_table.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/software/soft_screen.h"
#include "library/input/ime.h"
#include "library/input/input_state.h"
#include "library/input/key_input.h"
#include "library/input/key_input_draw.h"
#include "library/system/library_init.h"
#include "library/window/clipboard.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "library/window/window_test_support.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_imm.h"
#include "platform/include/win_tsf.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// ---- The recording fake of the drawing calls ----

struct Drawn {
  std::string kind;  // "box", "frame", "text"
  int x, y, x2, y2;
  std::u16string text;
  uint32_t color, edge;
};
std::vector<Drawn> drawn;
RECT fakeArea{0, 0, 100, 100};

uint32_t Rgb(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }

const KEY_INPUT_DRAW_CALLS kRecording{
    [] { return 7; },
    [](int) { return 16; },  // line height 16 + 3
    [](RECT* a) {
      *a = fakeArea;
      return 0;
    },
    Rgb,
    [](int x1, int y1, int x2, int y2, uint32_t color, int fill) {
      drawn.push_back(Drawn{fill ? "box" : "frame", x1, y1, x2, y2, u"", color, 0});
      return 0;
    },
    [](int x, int y, const char16_t* text, int units, uint32_t color, uint32_t edge, int) {
      drawn.push_back(Drawn{"text", x, y, 0, 0, std::u16string(text, units), color, edge});
      return 0;
    },
    [](int x, int y, double, double, const char16_t* text, int units, uint32_t color, uint32_t edge, int) {
      drawn.push_back(Drawn{"text", x, y, 0, 0, std::u16string(text, units), color, edge});
      return 0;
    },
    FixedAdvanceStringWidth,  // 8 pixels for ASCII, 16 for kana at size 16
};

std::vector<Drawn> Texts() {
  std::vector<Drawn> t;
  for (const Drawn& d : drawn) {
    if (d.kind == "text") t.push_back(d);
  }
  return t;
}

// ---- A fake input method behind Imm32 ----

struct FakeIme {
  std::u16string composition;
  std::u16string result;
  std::vector<std::u16string> candidates;
  DWORD selection = 0;
  DWORD forcedListSize = 0;  // answered to the size query instead of the real size
  bool failListRead = false;
  DWORD largestCompositionRead = 0;
} fake;
HIMC const kFakeContext = reinterpret_cast<HIMC>(uintptr_t(0x5150));

std::vector<uint8_t> BuildList() {
  size_t size = 24 + 4 * fake.candidates.size();
  for (const auto& c : fake.candidates) size += (c.size() + 1) * 2;
  std::vector<uint8_t> bytes(size, 0);
  auto put = [&](size_t at, DWORD v) { std::memcpy(bytes.data() + at, &v, 4); };
  put(0, static_cast<DWORD>(size));
  put(8, static_cast<DWORD>(fake.candidates.size()));
  put(12, fake.selection);
  size_t at = 24 + 4 * fake.candidates.size();
  for (size_t i = 0; i < fake.candidates.size(); ++i) {
    put(24 + 4 * i, static_cast<DWORD>(at));
    std::memcpy(bytes.data() + at, fake.candidates[i].c_str(), (fake.candidates[i].size() + 1) * 2);
    at += (fake.candidates[i].size() + 1) * 2;
  }
  return bytes;
}

HIMC FakeGetContext(HWND) { return kFakeContext; }
BOOL FakeReleaseContext(HWND, HIMC) { return 1; }
LONG FakeGetCompositionString(HIMC, DWORD index, void* buffer, DWORD bytes) {
  const std::u16string* s = index == GCS_COMPSTR ? &fake.composition : index == GCS_RESULTSTR ? &fake.result : nullptr;
  if (index == GCS_CURSORPOS) return 0;
  if (!s) return 0;
  if (index == GCS_COMPSTR && buffer) fake.largestCompositionRead = std::max(fake.largestCompositionRead, bytes);
  DWORD size = static_cast<DWORD>(s->size() * 2);
  if (!buffer || bytes == 0) return static_cast<LONG>(size);
  DWORD n = std::min(size, bytes);
  std::memcpy(buffer, s->data(), n);
  return static_cast<LONG>(n);
}
DWORD FakeGetCandidateList(HIMC, DWORD, CANDIDATELIST* list, DWORD bytes) {
  std::vector<uint8_t> b = BuildList();
  if (!list || bytes == 0) return fake.forcedListSize ? fake.forcedListSize : static_cast<DWORD>(b.size());
  if (fake.failListRead || bytes < b.size()) return 0;
  std::memcpy(list, b.data(), b.size());
  return static_cast<DWORD>(b.size());
}

const PLATFORM_EXPORT kFakeImmEntries[] = {
    {"ImmGetContext", reinterpret_cast<FARPROC>(&FakeGetContext)},
    {"ImmReleaseContext", reinterpret_cast<FARPROC>(&FakeReleaseContext)},
    {"ImmGetCompositionStringW", reinterpret_cast<FARPROC>(&FakeGetCompositionString)},
    {"ImmGetCandidateListW", reinterpret_cast<FARPROC>(&FakeGetCandidateList)},
};
const PLATFORM_EXPORT_LIST kFakeImm{kFakeImmEntries, 4};
// Only the candidate list is faked: the rest is the platform's Imm32 on SDL.
const PLATFORM_EXPORT_LIST kFakeCandidatesOnly{kFakeImmEntries + 3, 1};

// The library's function table is filled before its threads start and read by them until the library ends, so
// the exports are put in only while no library runs: a table emptied and filled again under a running sound
// thread had it call through an empty slot (a crash at address 0) or skip a call it needed (a hang).
void UseImmExports(const PLATFORM_EXPORT_LIST* list) {
  ASSERT_FALSE(GetLibraryStartedFlag()) << "Imm32's exports changed under a running library";
  PlatformSetTestExports("Imm32.dll", list);
  WinAPI_FreeAll();
  WinAPI_EnsureLoaded();
}

std::vector<std::u16string> Candidates(int n) {
  std::vector<std::u16string> c;
  for (int i = 0; i < n; ++i) {
    std::u16string s = u"c";
    for (char ch : std::to_string(i)) s.push_back(static_cast<char16_t>(ch));
    c.push_back(s);
  }
  return c;
}

class ImeWorld : public WindowWorld {
 protected:
  // imm: the Imm32 exports that stand in for the platform's, from the library's start on; null for none.
  explicit ImeWorld(const PLATFORM_EXPORT_LIST* imm = nullptr) : immExports_(imm) {}
  void SetUp() override {
    WindowWorld::SetUp();
    fake = FakeIme{};
    drawn.clear();
    fakeArea = RECT{0, 0, 100, 100};
    if (immExports_) {
      ASSERT_NO_FATAL_FAILURE(UseImmExports(immExports_));
    }
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    window_ = GetMainWindowHwnd();
    if (ProcessWindowMessages() != 0) {
      std::string log;
      for (const std::string& line : LogLines()) log += line + "\n";
      FAIL() << "the first pump after the start returned -1; the library's log:\n" << log;
    }
    savedCalls_ = KeyInputDrawCalls;
    KeyInputDrawCalls = kRecording;
    SetDefaultKeyInputColors();
    std::memset(InputSystem.keyStates, 0, sizeof InputSystem.keyStates);
  }
  void TearDown() override {
    KeyInputDrawCalls = savedCalls_;
    // The library ends first, as LibraryEnd does it: its sound thread reads the function table until the sound
    // system is down, so the table (and the fake Imm32 in it) goes only after that.
    LibraryEnd();
    PlatformSetTestExports("Imm32.dll", nullptr);
    WinAPI_FreeAll();
    SetIMEUseFlagAndRefresh(0);
    WindowWorld::TearDown();
  }
  // Pumps until the queue is quiet (SDL's events become messages, the messages reach the handle).
  void Pump() {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ProcessWindowMessages(), 0);
  }
  static void PushEditing(const char* text, int start, int length) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
    e.edit.start = start;
    e.edit.length = length;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void PushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static std::u16string Text(int handle) {
    KEY_INPUT_RECORD* r = GetKeyInputRecord(handle);
    return r ? std::u16string(r->text, r->length) : u"<bad>";
  }
  HWND window_ = nullptr;
  KEY_INPUT_DRAW_CALLS savedCalls_{};
  const PLATFORM_EXPORT_LIST* immExports_;
};

// The whole input method faked, and only its candidate lists.
class FakeImeWorld : public ImeWorld {
 protected:
  FakeImeWorld() : ImeWorld(&kFakeImm) {}
};
class FakeCandidateListWorld : public ImeWorld {
 protected:
  FakeCandidateListWorld() : ImeWorld(&kFakeCandidatesOnly) {}
};

// ---- SDL's text events ----

TEST_F(ImeWorld, ACompositionIsDrawnAtTheCursorAndItsResultLandsInTheText) {
  int h = CreateKeyInputHandle(40, 0, 0, 0, 0, 0);
  SetKeyInputTextWide(u"ab", h);
  ASSERT_EQ(SetCurrentKeyInput(h), 0);
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);

  PushEditing("\xE3\x81\x8B\xE3\x81\xAA", 1, 1);  // "かな", cursor after the first, the second selected
  Pump();
  EXPECT_EQ(IsIMECompositionOpen(), 1);
  EXPECT_EQ(IsIMEOpen(), 1);
  EXPECT_EQ(std::u16string(Ime.composition), u"\u304B\u306A");
  EXPECT_EQ(Ime.compositionCursor, 1);
  ASSERT_EQ(Ime.attributeCount, 2);
  EXPECT_EQ(Ime.attributes[1], 1);
  EXPECT_EQ(Ime.clauseCount, 2);

  ASSERT_EQ(DrawKeyInputTextWithCursor(10, 20, h, 1), 0);
  // "ab" is 16 pixels: the cursor and the composition's first cell start at x 26.
  std::vector<Drawn> t = Texts();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[2].text, u"\u304B");
  EXPECT_EQ(t[2].x, 26);
  EXPECT_EQ(t[2].y, 20);
  EXPECT_EQ(t[3].text, u"\u306A");
  EXPECT_EQ(t[3].color, Rgb(0, 0, 0));
  EXPECT_EQ(t[3].edge, Rgb(255, 0, 0));  // the converted clause's edge falls back to its background
  RECT r = PlatformLastTextInputRect();
  EXPECT_EQ(r.left, 26);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.bottom, 39);

  PushText("\xE6\xBC\xA2");  // "漢" committed
  Pump();
  EXPECT_EQ(Text(h), u"ab\u6F22");
  EXPECT_EQ(IsIMECompositionOpen(), 0);
  EXPECT_EQ(Ime.composition[0], 0);

  PushText("z");  // outside a composition: a character message
  Pump();
  EXPECT_EQ(Text(h), u"ab\u6F22z");
}

TEST_F(ImeWorld, ASingleByteHandleStopsTextInputUnlessTheUseFlagIsSet) {
  int single = CreateKeyInputHandle(10, 0, 1, 0, 0, 0);
  ASSERT_EQ(SetCurrentKeyInput(single), 0);
  EXPECT_EQ(Ime.on, 0);
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);
  // Keys type without text input, Shift applied.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_A;
  e.key.keysym.sym = SDLK_a;
  e.key.keysym.mod = KMOD_LSHIFT;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  e.key.keysym.scancode = SDL_SCANCODE_1;
  e.key.keysym.sym = SDLK_1;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  e.key.keysym.scancode = SDL_SCANCODE_B;
  e.key.keysym.sym = SDLK_b;
  e.key.keysym.mod = KMOD_NONE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  Pump();
  EXPECT_EQ(Text(single), u"A!b");

  SetIMEUseFlagAndRefresh(1);
  EXPECT_EQ(Ime.on, 1);
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);
  SetIMEUseFlagAndRefresh(0);
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);

  int wide = CreateKeyInputHandle(10, 0, 0, 0, 0, 0);
  SetCurrentKeyInput(wide);
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);
  FreeKeyInputHandle(wide);
  FreeKeyInputHandle(single);
  EXPECT_EQ(Ime.on, 0);
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);
}

TEST_F(ImeWorld, ActivationWithAnOpenCompositionRunsTheRestoreSteps) {
  int h = CreateKeyInputHandle(40, 0, 0, 0, 0, 0);
  SetCurrentKeyInput(h);
  PushEditing("\xE3\x81\x8B", 1, 0);
  Pump();
  ASSERT_EQ(IsIMEOpen(), 1);
  win::SendMessageW(window_, WM_ACTIVATE, WA_INACTIVE, 0);
  win::SendMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(Ime.restoreStep, 1);
  Pump();
  // Taken, cancelled, closed, opened and (as far as SDL allows: it cannot set a composition) put back.
  EXPECT_EQ(Ime.restoreStep, 0);
  EXPECT_EQ(std::u16string(Ime.takenComposition), u"\u304B");
  EXPECT_EQ(IsIMECompositionOpen(), 0);
  EXPECT_EQ(IsIMEOpen(), 0);
  EXPECT_EQ(Text(h), u"");
}

TEST_F(ImeWorld, CopyCutAndPasteGoThroughTheClipboard) {
  int h = CreateKeyInputHandle(40, 0, 0, 0, 0, 1);
  SetKeyInputTextWide(u"abcd", h);
  SetCurrentKeyInput(h);
  KEY_INPUT_RECORD* r = GetKeyInputRecord(h);
  auto clipboard = [] {
    char16_t buffer[64] = {};
    GetClipboardTextWide(buffer, sizeof buffer);
    return std::u16string(buffer);
  };
  SetClipboardTextWide(u"old");
  r->selectionStart = 1;
  r->selectionEnd = 3;
  PushInputChar(16);  // Delete with a selection: deleted, not copied
  ProcessKeyInput();
  EXPECT_EQ(Text(h), u"ad");
  EXPECT_EQ(clipboard(), u"old");

  r->selectionStart = 0;
  r->selectionEnd = 1;
  InputSystem.keyStates[54] = 0x80;  // right Shift: Delete cuts
  PushInputChar(16);
  ProcessKeyInput();
  InputSystem.keyStates[54] = 0;
  EXPECT_EQ(Text(h), u"d");
  EXPECT_EQ(clipboard(), u"a");

  // A pasted CR LF is one line break; control characters inside do not edit.
  SetClipboardTextWide(u"x\r\ny\bz");
  r->cursor = 0;
  PushInputChar(22);
  ProcessKeyInput();
  EXPECT_EQ(Text(h), u"x\nyzd");
}

// ---- Imm32 messages against a fake input method ----

TEST_F(FakeImeWorld, CompositionReadsStayInsideTheBufferAndResultsReachTheRing) {
  fake.composition = std::u16string(600, u'\u3042');
  HandleIMEMessage(window_, WM_IME_STARTCOMPOSITION, 0, 0);
  HandleIMEMessage(window_, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
  EXPECT_LE(fake.largestCompositionRead, 1022u);
  EXPECT_EQ(std::u16string(Ime.composition).size(), 511u);

  int h = CreateKeyInputHandle(40, 0, 0, 0, 0, 0);
  SetCurrentKeyInput(h);
  fake.result = u"\u6F22\u5B57";
  fake.composition.clear();
  HandleIMEMessage(window_, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
  EXPECT_EQ(Ime.composition[0], 0);
  ProcessKeyInput();
  EXPECT_EQ(Text(h), u"\u6F22\u5B57");
}

TEST_F(FakeImeWorld, CandidateListFailuresAreLoggedAndLeaveNoList) {
  fake.candidates = Candidates(3);
  fake.failListRead = true;
  HandleIMEMessage(window_, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 0);
  EXPECT_EQ(Ime.candidates, nullptr);
  // A size no memory can hold: logged, no list, and the program goes on (it used to end here).
  fake.failListRead = false;
  fake.forcedListSize = 0x7FFFFFF0u;
  HandleIMEMessage(window_, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 0);
  EXPECT_EQ(Ime.candidates, nullptr);
  fake.forcedListSize = 0;
  HandleIMEMessage(window_, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 0);
  ASSERT_NE(Ime.candidates, nullptr);
  EXPECT_EQ(Ime.candidates->dwCount, 3u);
  HandleIMEMessage(window_, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 0);
  EXPECT_EQ(Ime.candidates, nullptr);
  std::vector<std::string> log = [&] {
    std::ifstream in(folder_ + "/Log.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }();
  auto has = [&](const std::string& part) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("漢字変換候補の取得に失敗しました  BufSize:"));
}

// ---- Drawing ----

TEST_F(FakeCandidateListWorld, CandidatePagesShowTheSelectionsPageAndItsNumber) {
  SetIMEUseFlagAndRefresh(1);  // the window's input context is given back
  fake.candidates = Candidates(12);
  fake.selection = 7;
  HandleIMEMessage(window_, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 0);
  ASSERT_NE(Ime.candidates, nullptr);
  std::memcpy(Ime.composition, u"\u3042", 4);
  Ime.compositionCursor = 1;
  struct Case {
    const char* name;
    RECT area;
    std::vector<std::u16string> lines;
    DWORD pageSize, pageStart;
  } cases[] = {
      {"page of 5", {0, 0, 640, 480}, {u"1:c5", u"2:c6", u"3:c7", u"4:c8", u"5:c9", u"8/12"}, 5, 5},
      // 6 lines and two thirds do not fit 100 pixels of 19-pixel lines: the page shrinks to 3.
      {"short area", {0, 0, 640, 100}, {u"1:c6", u"2:c7", u"3:c8", u"8/12"}, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakeArea = c.area;
    drawn.clear();
    ASSERT_EQ(DrawIMEComposition(10, 10, 0, 1.0, 1.0, 5, 1), 0);
    std::vector<Drawn> t = Texts();
    ASSERT_EQ(t.size(), 1 + c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(t[1 + i].text, c.lines[i]);
    // The selected candidate in its own colours.
    for (size_t i = 1; i < t.size(); ++i) {
      bool selected = t[i].text.find(u":c7") != std::u16string::npos;
      EXPECT_EQ(t[i].color, selected ? Rgb(255, 0, 0) : Rgb(255, 255, 255)) << i;
    }
    DWORD size = 0, start = 0;
    PlatformLastCandidatePage(&size, &start);
    EXPECT_EQ(size, c.pageSize);
    EXPECT_EQ(start, c.pageStart);
  }
  // The composition cursor box is drawn while the list exists.
  EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const Drawn& d) { return d.color == Rgb(0, 255, 255); }));
}

TEST_F(ImeWorld, TextWrapsAtTheRightEdgeAndSelectionAndCursorAreDrawn) {
  int h = CreateKeyInputHandle(40, 0, 0, 0, 0, 0);
  SetKeyInputTextWide(u"abcdefghijklmn", h);
  KEY_INPUT_RECORD* r = GetKeyInputRecord(h);
  ASSERT_EQ(SetCurrentKeyInput(h), 0);
  r->cursor = 11;
  r->selectionStart = 1;
  r->selectionEnd = 3;
  ASSERT_EQ(DrawKeyInputTextWithCursor(20, 10, h, 0), 0);
  std::vector<Drawn> t = Texts();
  ASSERT_EQ(t.size(), 14u);
  EXPECT_EQ(t[9].text, u"j");  // 20 + 9 x 8 = 92: the last that ends inside 100
  EXPECT_EQ(t[9].x, 92);
  EXPECT_EQ(t[10].text, u"k");  // wrapped to the area's left, one line (16 + 3) lower
  EXPECT_EQ(t[10].x, 0);
  EXPECT_EQ(t[10].y, 29);
  EXPECT_EQ(t[1].color, Rgb(255, 255, 255));
  EXPECT_EQ(t[1].edge, Rgb(0, 0, 0));
  EXPECT_EQ(t[0].color, Rgb(255, 255, 255));
  int selectionBoxes = 0, cursorBoxes = 0;
  for (const Drawn& d : drawn) {
    if (d.kind == "box" && d.color == Rgb(128, 128, 128)) ++selectionBoxes;
    if (d.kind == "box" && d.color == Rgb(255, 255, 255)) {
      ++cursorBoxes;
      EXPECT_EQ(d.x, 8);  // before "l" on the second line
      EXPECT_EQ(d.x2 - d.x, 2);
      EXPECT_EQ(d.y, 29);
      EXPECT_EQ(d.y2 - d.y, 19);
    }
  }
  EXPECT_EQ(selectionBoxes, 2);
  EXPECT_EQ(cursorBoxes, 1);

  // An inactive handle draws no cursor; a finished handle and an empty area draw nothing.
  SetCurrentKeyInput(-1);
  drawn.clear();
  ASSERT_EQ(DrawKeyInputTextWithCursor(20, 10, h, 0), 0);
  EXPECT_FALSE(std::any_of(drawn.begin(), drawn.end(), [](const Drawn& d) { return d.color == Rgb(255, 255, 255) && d.kind == "box"; }));
  fakeArea = RECT{0, 0, 0, 0};
  EXPECT_EQ(DrawKeyInputTextWithCursor(20, 10, h, 0), -1);
  EXPECT_EQ(DrawKeyInputTextWithCursor(20, 10, -1, 0), -1);
}

TEST_F(ImeWorld, DrawingScrollsTheCursorIntoTheArea) {
  int h = CreateKeyInputHandle(60, 0, 0, 0, 0, 1);
  SetKeyInputTextWide(u"0\n1\n2\n3\n4\n5\n6\n7\n8\n9", h);  // ten lines, five fit 100 pixels
  SetCurrentKeyInput(h);
  ASSERT_EQ(DrawKeyInputTextWithCursor(0, 0, h, 0), 0);
  KEY_INPUT_RECORD* r = GetKeyInputRecord(h);
  EXPECT_EQ(r->firstShown, 10);  // the line of "5"
  EXPECT_EQ(Texts().front().text, u"5");
  r->cursor = 2;  // back above the first shown line
  drawn.clear();
  ASSERT_EQ(DrawKeyInputTextWithCursor(0, 0, h, 0), 0);
  EXPECT_EQ(r->firstShown, 2);
}

TEST_F(ImeWorld, ACompositionWrapsAtTheRightEdgeWithItsClauseUnderlined) {
  std::memcpy(Ime.composition, u"\u3042\u3044\u3046", 8);
  Ime.attributes[0] = 0;
  Ime.attributes[1] = 1;
  Ime.attributes[2] = 0;
  Ime.attributeCount = 3;
  Ime.clauses[0] = 0;
  Ime.clauses[1] = 3;
  Ime.clauseCount = 2;
  ASSERT_EQ(DrawIMEComposition(80, 10, 0, 1.0, 1.0, 5, 0), 0);
  std::vector<Drawn> t = Texts();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].x, 80);
  EXPECT_EQ(t[0].y, 10);
  EXPECT_EQ(t[1].x, 0);  // 96 + 16 passes 100: the next line at the area's left
  EXPECT_EQ(t[1].y, 29);
  EXPECT_EQ(t[2].x, 16);
  EXPECT_EQ(t[0].edge, Rgb(255, 255, 0));
  EXPECT_EQ(t[1].edge, Rgb(255, 0, 0));
  std::vector<Drawn> backs, lines;
  for (const Drawn& d : drawn) {
    if (d.kind == "box" && (d.color == Rgb(255, 255, 0) || d.color == Rgb(255, 0, 0))) backs.push_back(d);
    if (d.kind == "box" && d.color == Rgb(255, 255, 255)) lines.push_back(d);
  }
  ASSERT_EQ(backs.size(), 3u);
  EXPECT_EQ(backs[1].color, Rgb(255, 0, 0));
  // One underline per line of the clause, two tenths of the size high (the clause is being converted).
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].x, 81);
  EXPECT_EQ(lines[0].x2, 95);
  EXPECT_EQ(lines[0].y2 - lines[0].y, 3);
  EXPECT_EQ(lines[1].y2, 48);
}

// ---- The Text Services Framework sink with a fake thread manager ----

struct FakeCandidateElement final : ITfCandidateListUIElement {
  ULONG refs = 1;
  UINT count = 0, selection = 0;
  HRESULT QueryInterface(const GUID& id, void** out) override {
    if (IsEqualGUID(id, IID_ITfCandidateListUIElement) || IsEqualGUID(id, IID_IUnknown)) {
      *out = this;
      ++refs;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetCount(UINT* c) override {
    *c = count;
    return S_OK;
  }
  HRESULT GetSelection(UINT* s) override {
    *s = selection;
    return S_OK;
  }
  HRESULT GetString(UINT index, char16_t** text) override {
    if (index == 1) return E_FAIL;  // unreadable: an empty string
    auto* t = static_cast<char16_t*>(win::CoTaskMemAlloc(8));
    t[0] = u'k';
    t[1] = static_cast<char16_t>(u'0' + index);
    t[2] = 0;
    *text = t;
    return S_OK;
  }
} candidateElement;

struct FakeThreadManager final : ITfThreadMgrEx, ITfSource, ITfUIElementMgr {
  ULONG refs = 1;
  int activated = 0, advised = 0, unadvised = 0;
  HRESULT QueryInterface(const GUID& id, void** out) override {
    if (IsEqualGUID(id, IID_ITfSource)) *out = static_cast<ITfSource*>(this);
    else if (IsEqualGUID(id, IID_ITfUIElementMgr)) *out = static_cast<ITfUIElementMgr*>(this);
    else if (IsEqualGUID(id, IID_ITfThreadMgrEx)) *out = static_cast<ITfThreadMgrEx*>(this);
    else return *out = nullptr, E_NOINTERFACE;
    ++refs;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT ActivateEx(TfClientId* id, DWORD flags) override {
    activated = static_cast<int>(flags);
    *id = 1;
    return S_OK;
  }
  HRESULT Deactivate() override { return S_OK; }
  HRESULT AdviseSink(const GUID& id, IUnknown*, DWORD* cookie) override {
    advised = IsEqualGUID(id, IID_ITfUIElementSink) ? 1 : -1;
    *cookie = 42;
    return S_OK;
  }
  HRESULT UnadviseSink(DWORD cookie) override {
    unadvised = static_cast<int>(cookie);
    return S_OK;
  }
  HRESULT GetUIElement(DWORD id, ITfUIElement** element) override {
    if (id != 9) return E_FAIL;
    candidateElement.AddRef();
    *element = &candidateElement;
    return S_OK;
  }
} threadManager;

HRESULT CreateFakeThreadManager(const GUID& id, void** out) { return threadManager.QueryInterface(id, out); }

TEST_F(ImeWorld, WithoutAThreadManagerImmWorksAlone) {
  EXPECT_EQ(Ime.threadManager, nullptr);
  EXPECT_EQ(ImeUIElementSink(), nullptr);
}

TEST_F(ImeWorld, TheSinkKeepsTheCandidateListOfCandidateElements) {
  PlatformReplaceComClass(CLSID_TF_ThreadMgr, CreateFakeThreadManager);
  EndKeyInputModule();
  StartKeyInputModule();
  PlatformReplaceComClass(CLSID_TF_ThreadMgr, nullptr);
  ASSERT_NE(Ime.threadManager, nullptr);
  EXPECT_EQ(threadManager.activated, 4);
  EXPECT_EQ(threadManager.advised, 1);
  ITfUIElementSink* sink = ImeUIElementSink();
  ASSERT_NE(sink, nullptr);

  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(sink->QueryInterface(IID_ITfUIElementSink, nullptr), E_INVALIDARG);
  EXPECT_EQ(sink->QueryInterface(IID_ITfSource, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(sink->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(static_cast<ITfUIElementSink*>(out)->Release(), 1u);

  candidateElement.count = 3;
  candidateElement.selection = 2;
  BOOL show = 1;
  EXPECT_EQ(sink->BeginUIElement(9, &show), S_OK);
  EXPECT_EQ(show, 0);
  EXPECT_EQ(Ime.uiElementCount, 1);
  ASSERT_NE(Ime.candidates, nullptr);
  EXPECT_EQ(Ime.candidates->dwCount, 3u);
  EXPECT_EQ(Ime.candidates->dwSelection, 2u);
  // 24 + 3 offsets + "k0", "" and "k2" with their terminators.
  EXPECT_EQ(Ime.candidateBytes, 24 + 12 + 6 + 2 + 6);
  // The Imm32 notification does not read a list while the sink supplies it.
  HandleIMEMessage(window_, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 0);
  ASSERT_NE(Ime.candidates, nullptr);
  EXPECT_EQ(Ime.candidates->dwCount, 3u);
  candidateElement.count = 0;
  EXPECT_EQ(sink->UpdateUIElement(9), S_OK);
  ASSERT_NE(Ime.candidates, nullptr);
  EXPECT_EQ(Ime.candidateBytes, 24);
  EXPECT_EQ(sink->BeginUIElement(5, &show), S_OK);  // not a candidate element: nothing
  EXPECT_EQ(Ime.uiElementCount, 1);
  EXPECT_EQ(sink->EndUIElement(9), S_OK);
  EXPECT_EQ(Ime.uiElementCount, 0);
  EXPECT_EQ(Ime.candidates, nullptr);

  EndKeyInputModule();
  EXPECT_EQ(threadManager.unadvised, 42);
  EXPECT_EQ(Ime.threadManager, nullptr);
}

}  // namespace

// ---- The frame as a player sees it ----

namespace golden {
// The test fonts must be in place before the first font of the process is made.
const bool kTestFonts = (font_test::UseTestFonts(), true);
}  // namespace golden

// Text with a selection and the cursor, a composition with a clause being converted at the cursor, and a page of
// candidates, drawn with the real string engine on the software screen.
TEST_F(FakeCandidateListWorld, GoldenFrameOfTextSelectionCursorCompositionAndCandidates) {
  KeyInputDrawCalls = savedCalls_;
  ASSERT_NE(KeyInputDrawCalls.DrawStringW, nullptr);
  SetDefaultKeyInputColors();
  SetDrawClipRect(0, 0, 320, 200);
  SetIMEUseFlagAndRefresh(1);
  fake.candidates = {u"仮名", u"かな", u"カナ", u"可奈", u"果菜", u"佳奈"};
  fake.selection = 1;
  HandleIMEMessage(window_, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 0);
  ASSERT_NE(Ime.candidates, nullptr);
  std::memcpy(Ime.composition, u"\u304b\u306a\u3092", 8);
  Ime.compositionCursor = 2;
  Ime.attributes[0] = 1, Ime.attributes[1] = 1, Ime.attributes[2] = 0;
  Ime.attributeCount = 3;
  Ime.clauses[0] = 0, Ime.clauses[1] = 2, Ime.clauses[2] = 3;
  Ime.clauseCount = 3;

  const int h = CreateKeyInputHandle(60, 0, 0, 0, 0, 0);
  SetKeyInputTextWide(u"Name: 山田 Taro", h);
  KEY_INPUT_RECORD* r = GetKeyInputRecord(h);
  ASSERT_EQ(SetCurrentKeyInput(h), 0);
  r->selectionStart = 6;
  r->selectionEnd = 8;
  r->cursor = r->length;
  ASSERT_EQ(DrawKeyInputTextWithCursor(16, 16, h, 1), 0);

  const MEMIMG& m = SoftScreen.mainScreen;
  ASSERT_TRUE(IsMemImgValid(&m));
  const int bytes = m.body->format->bytesPerPixel;
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t* p = m.pixels + y * m.body->pitch + x * bytes;
      uint32_t v = 0;
      if (bytes == 4) {
        std::memcpy(&v, p, 4);
        v &= 0xFFFFFF;
      } else {
        uint16_t s;
        std::memcpy(&s, p, 2);
        v = ((s >> 11) & 31) * 255 / 31 << 16 | ((s >> 5) & 63) * 255 / 63 << 8 | (s & 31) * 255 / 31;
      }
      pixels.push_back(v);
    }
  }
  EXPECT_TRUE(MatchesGoldenPng("key_input_frame", 320, 200, pixels));
}
