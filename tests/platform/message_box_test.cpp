// The platform's message box: its picture (Japanese drawn with real glyphs through FreeType, not boxes of a font
// that lacks them), and its window answering the keyboard and the mouse on SDL's headless driver.
#include "font_test_config.h"
#include "platform/include/win_message_box.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kInk = 0x000000;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<RECT> buttons;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture Draw(const char16_t* text, UINT type, int focused = 0) {
  Picture p;
  EXPECT_EQ(PlatformDrawMessageBox(reinterpret_cast<LPCWSTR>(text), type, focused, &p.pixels, &p.width, &p.height,
                                   &p.buttons),
            0);
  return p;
}

// The ink of the text's first line (above the buttons' band): each glyph's columns, left to right.
struct Glyph {
  int left, right, top, bottom;  // ink bounds, right and bottom exclusive
};
std::vector<Glyph> GlyphsOfFirstLine(const Picture& p) {
  const int top = 8, bottom = 40;  // the first line lies within these rows
  std::vector<Glyph> glyphs;
  bool inGlyph = false;
  for (int x = 0; x < p.width; ++x) {
    int first = -1, last = -1;
    for (int y = top; y < bottom; ++y) {
      if (p.At(x, y) == kInk) {
        if (first < 0) first = y;
        last = y;
      }
    }
    if (first >= 0) {
      if (!inGlyph) glyphs.push_back({x, x + 1, first, last + 1});
      Glyph& g = glyphs.back();
      g.right = x + 1;
      g.top = std::min(g.top, first);
      g.bottom = std::max(g.bottom, last + 1);
    }
    inGlyph = first >= 0;
  }
  return glyphs;
}

// A glyph's ink inside its bounds, without the outermost row and column on each side: a missing glyph drawn as a
// hollow box has none there.
int InnerInk(const Picture& p, const Glyph& g) {
  int ink = 0;
  for (int y = g.top + 1; y < g.bottom - 1; ++y) {
    for (int x = g.left + 1; x < g.right - 1; ++x) ink += p.At(x, y) == kInk ? 1 : 0;
  }
  return ink;
}

std::vector<uint32_t> Cut(const Picture& p, const Glyph& g) {
  std::vector<uint32_t> out;
  for (int y = g.top; y < g.bottom; ++y) {
    for (int x = g.left; x < g.right; ++x) out.push_back(p.At(x, y));
  }
  return out;
}

class MessageBoxPicture : public ::testing::Test {
 protected:
  void SetUp() override { font_test::UseTestFonts(); }
};

// Five different kanji and kana, spaced apart so that each stands alone: each is drawn with ink inside its bounds
// (no hollow box of a missing glyph), and no two are drawn alike.
TEST_F(MessageBoxPicture, JapaneseIsDrawnWithItsOwnGlyphs) {
  const Picture p = Draw(u"起　動　失　敗　あ", MB_OK);
  ASSERT_GT(p.width, 0);
  const std::vector<Glyph> glyphs = GlyphsOfFirstLine(p);
  ASSERT_EQ(glyphs.size(), 5u);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(glyphs[i].right - glyphs[i].left, 8);
    EXPECT_GT(InnerInk(p, glyphs[i]), 10);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(Cut(p, glyphs[i]), Cut(p, glyphs[j])) << j;
  }
}

// Lines break at CR LF, LF and CR; the box grows with its longest line and its line count; the buttons of the type
// stand at the bottom right, side by side, the focused one framed differently.
TEST_F(MessageBoxPicture, LinesAndButtonsAreLaidOut) {
  const Picture one = Draw(u"一行", MB_OK);
  const Picture three = Draw(u"一行\r\n二行\n三行のとても長い行です、とても長い行です", MB_OKCANCEL);
  EXPECT_GT(three.height, one.height);
  EXPECT_GT(three.width, one.width);
  ASSERT_EQ(one.buttons.size(), 1u);
  ASSERT_EQ(three.buttons.size(), 2u);
  EXPECT_LT(three.buttons[0].right, three.buttons[1].left);
  EXPECT_EQ(three.buttons[1].right, three.width - 16);
  EXPECT_GT(three.buttons[0].top, three.height / 2);
  const Picture second = Draw(u"一行", MB_OKCANCEL, 1);
  const Picture first = Draw(u"一行", MB_OKCANCEL, 0);
  EXPECT_NE(first.At(first.buttons[0].left, first.buttons[0].top + 5),
            second.At(second.buttons[0].left, second.buttons[0].top + 5));
  EXPECT_EQ(Draw(u"", MB_YESNOCANCEL).buttons.size(), 3u);
}

// A line wider than the box allows is cut, so the box stays on the screen.
TEST_F(MessageBoxPicture, ALongLineIsCutIntoLines) {
  std::u16string longLine;
  for (int i = 0; i < 120; ++i) longLine += u"長";
  const Picture p = Draw(longLine.c_str(), MB_OK);
  EXPECT_LE(p.width, 720 + 32);
  EXPECT_GE(p.height, Draw(u"長", MB_OK).height + 40);
}

class MessageBoxWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    font_test::UseTestFonts();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  static void Key(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void Click(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static int Run(UINT type) {
    return PlatformRunMessageBoxWindow(reinterpret_cast<LPCWSTR>(u"続けますか？"),
                                       reinterpret_cast<LPCWSTR>(u"確認"), type);
  }
};

TEST_F(MessageBoxWindow, TheKeyboardAnswers) {
  struct Case {
    const char* name;
    UINT type;
    std::vector<SDL_Keycode> keys;
    int answer;
  };
  const Case cases[] = {
      {"Return presses the first button", MB_OKCANCEL, {SDLK_RETURN}, IDOK},
      {"Right moves to Cancel", MB_OKCANCEL, {SDLK_RIGHT, SDLK_RETURN}, IDCANCEL},
      {"Escape cancels", MB_YESNOCANCEL, {SDLK_ESCAPE}, IDCANCEL},
      {"Escape closes a box of OK alone", MB_OK, {SDLK_ESCAPE}, IDOK},
      {"Escape does not answer Yes/No", MB_YESNO, {SDLK_ESCAPE, SDLK_TAB, SDLK_SPACE}, IDNO},
      {"the focus wraps around", MB_YESNOCANCEL, {SDLK_LEFT, SDLK_KP_ENTER}, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (SDL_Keycode key : c.keys) Key(key);
    EXPECT_EQ(Run(c.type), c.answer);
  }
}

// A click answers with the button under it, when pressed and released there; a click beside the buttons does not.
TEST_F(MessageBoxWindow, TheMouseAnswers) {
  std::vector<RECT> buttons;
  int width = 0, height = 0;
  ASSERT_EQ(PlatformDrawMessageBox(reinterpret_cast<LPCWSTR>(u"続けますか？"), MB_YESNOCANCEL, 0, nullptr, &width,
                                   &height, &buttons),
            0);
  ASSERT_EQ(buttons.size(), 3u);
  Click(2, 2);
  Click((buttons[1].left + buttons[1].right) / 2, (buttons[1].top + buttons[1].bottom) / 2);
  EXPECT_EQ(Run(MB_YESNOCANCEL), IDNO);
}

// Ctrl+C or kill while the box is up: the box closes as by its close button and the quit stays for the program.
TEST_F(MessageBoxWindow, AQuitClosesTheBoxAndStaysInTheQueue) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_EQ(Run(MB_OKCANCEL), IDCANCEL);
  SDL_PumpEvents();
  EXPECT_EQ(SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
}

}  // namespace
