// Pictures drawn by the library's software renderer and compared with golden frames: images, a cell, a turned
// and a four-corner picture; a window skin stretched and tiled and every shape; the four bands in their order.
#include "font_test_config.h"
#include "golden_png.h"
#include "picture_test_support.h"

#include "library/core/char_code.h"
#include "library/graphics/shape_draw.h"
#include "runtime/message/text_host.h"
#include "runtime/message/text_resources.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/runtime_globals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A packed colour operand of three percentages (100 leaves a channel).
constexpr int32_t Colour(int32_t r, int32_t g, int32_t b) { return r * 65536 + g * 256 + b; }

// Each test starts from a 160 × 120 screen at scale 1 and behaviour version 250, with two
// generated images (16 × 16 q.png and 24 × 24 skin.png) and an erased draw target; TearDown puts
// the version back to 0 so that later suites do not inherit 250.
class PictureGolden : public PictureGraphWorld {
 protected:
  void SetUp() override {
    PictureGraphWorld::SetUp();
    ScreenWidth = 160;
    ScreenHeight = 120;
    ScreenScale = 1;
    SetBehaviorVersion(250);
    WriteDataImage("q.png", 16, 16);
    WriteDataImage("skin.png", 24, 24);
    EraseDrawTarget();
  }
  void TearDown() override {
    SetBehaviorVersion(0);
    PictureGraphWorld::TearDown();
  }
  // Shows an image with the same split in both directions, full opacity and the same zoom on both
  // axes; the argument before the name is 0 here, 4 in Window and 5 in the corner picture.
  static void Image(int32_t number, const std::string& name, int32_t split, int32_t x, int32_t y, int32_t pattern,
                    int32_t zoom, int32_t angle, int32_t origin, int32_t colour = kKeepColour) {
    LivePicture(number).Show(split, split, x, y, pattern, 255, 0, 0, zoom, zoom, angle, origin, colour, 0, false, 0,
                             name);
  }
  static void Window(int32_t number, const std::string& name, int32_t w, int32_t h, int32_t x, int32_t y,
                     int32_t colour, int32_t flags = 0) {
    // Window pictures have pattern 1, 100% zoom, no turn and origin 0; flags goes in the seventh
    // argument.
    LivePicture(number).Show(w, h, x, y, 1, 255, flags, 0, 100, 100, 0, 0, colour, 0, false, 4, name);
  }
  static void DrawAllBands() {
    // Draws bands -2 through 1 in rising order, so each band paints over the ones before it.
    for (int32_t band = -2; band <= 1; ++band) DrawPictureLayer(band);
  }
};

TEST_F(PictureGolden, ImageCellTurnedAndCornerPictures) {
  Image(1, "q.png", 1, 4, 4, 1, 100, 0, 0);
  Image(2, "q.png", 2, 28, 4, 2, 200, 0, 0);  // the green cell, doubled
  Image(3, "q.png", 1, 70, 20, 1, 150, 450, 1);
  Image(4, "q.png", 1, 4, 60, 1, 100, 0, 0, Colour(100, 40, 100));  // toned: no green
  Image(5, "q.png", 1, 30, 60, 1, 100, 0, 0, Colour(160, 100, 100));  // more red, added in a second pass
  // The four corners of picture 6 are (100, 50), (150, 60), (110, 110) and (140, 90).
  const int32_t xs[4] = {100, 150, 110, 140}, ys[4] = {50, 60, 110, 90};
  Game_PictureEntry& corners = LivePicture(6);
  corners.ShowExtended(1, 1, xs, ys, 1, 255, 0, 0, 100, 100, 0, 0, kKeepColour, 0, false, 5, "q.png");
  DrawAllBands();
  // The whole 160 × 120 frame must match the stored golden image exactly as MatchesGoldenPng
  // compares it.
  EXPECT_TRUE(MatchesGoldenPng("picture_images", 160, 120, ScreenPixels()));
}

// Pictures 1 and 2 differ only in the 0x200 flag, so the golden frame shows a stretched and a
// tiled skin side by side.
TEST_F(PictureGolden, WindowSkinStretchedAndTiledAndEveryShape) {
  Window(1, "skin.png", 60, 30, 2, 2, kKeepColour);
  Window(2, "skin.png", 60, 30, 2, 36, kKeepColour, 0x200);  // tiled edges and centre
  Window(3, "<SQUARE>", 20, 14, 70, 2, Colour(200, 0, 0));
  Window(4, "<SQUARE>FRAME", 20, 14, 94, 2, Colour(0, 200, 0));
  Window(5, "<LINE>", 20, 14, 118, 2, Colour(200, 200, 0));
  Window(6, "<CIRCLE>", 20, 14, 140, 2, Colour(0, 200, 200));
  Window(7, "<TRI-DOWN>", 16, 14, 70, 20, kKeepColour);
  Window(8, "<TRI-LEFT>", 16, 14, 90, 20, kKeepColour);
  Window(9, "<TRI-RIGHT>", 16, 14, 110, 20, kKeepColour);
  Window(10, "<TRI-UP>FRAME", 16, 14, 130, 20, kKeepColour);
  Window(11, "<GRADX-900-009>", 80, 20, 70, 40, kKeepColour);
  Window(12, "<GRADY-090-900>", 30, 50, 70, 64, kKeepColour);
  DrawAllBands();
  EXPECT_TRUE(MatchesGoldenPng("picture_windows_shapes", 160, 120, ScreenPixels()));
}

TEST_F(PictureGolden, BandsFromUnderTheMapToOverTheWindows) {
  // Overlapping boxes: each band's box covers the corner of the band below it.
  Window(-100000, "<SQUARE>", 50, 50, 10, 10, Colour(200, 0, 0));
  Window(-1, "<SQUARE>", 50, 50, 30, 30, Colour(0, 200, 0));
  Window(5, "<SQUARE>", 50, 50, 50, 50, Colour(0, 0, 200));
  Window(3, "<SQUARE>", 30, 30, 90, 35, Colour(200, 200, 200));  // under 5 within its band
  Window(100000, "<SQUARE>", 50, 50, 70, 60, Colour(200, 200, 0));
  DrawAllBands();
  EXPECT_TRUE(MatchesGoldenPng("picture_bands", 160, 120, ScreenPixels()));
}

// The game's side of the text renderer for the string pictures: a base size of 20, plain fonts, white text.
class StringHost : public TextHost {
 public:
  // Only variables 8 and 125 are nonzero; 8 gives the base size of 20.
  int32_t SystemVariable(int32_t number) override { return number == 8 ? 20 : number == 125 ? 5 : 0; }
  int BehaviorVersion() override { return 250; }
  int ScreenScale() override { return 1; }
  int ScreenWidth() override { return 160; }
  int ScreenHeight() override { return 120; }
  int TileSize() override { return 32; }
  // Only setting bytes 11, 12 and 14 are nonzero.
  int BasicSettingByte(int index) override { return index == 11 || index == 12 ? 6 : index == 14 ? 1 : 0; }
  std::string BasicFontName(int) override { return "IPAGothic"; }
  // Row 0 is white, the colour the string pictures are drawn in.
  std::vector<std::array<int32_t, 3>> TextColourRows() override { return {{255, 255, 255}, {255, 80, 80}}; }
  bool SoftwareDrawing() override { return true; }
  int FrameTimeUnit() override { return 1; }
  int DefaultFilterMode() override { return 0; }
  // Every file read through the host fails, so the renderer gets no data from disk this way.
  std::string DataFolder() override { return "/nonexistent/"; }
  bool ReadWholeFile(const std::string&, std::string&) override { return false; }
  // Any report from the text renderer fails the running test.
  void Report(const std::string& a, const std::string& b, const std::string& c) override {
    ADD_FAILURE() << a << " / " << b << " / " << c;
  }
};

// Adds the text renderer on top of PictureGolden: the test fonts are installed once per suite, and
// each test sets UTF-8 narrow text, installs its own host and resets the text resources before
// choosing a font family.
class StringPictureGolden : public PictureGolden {
 protected:
  static void SetUpTestSuite() { font_test::UseTestFonts(); }
  void SetUp() override {
    PictureGolden::SetUp();
    SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
    InstallTextHost(&host_);
    TextResources = Game_TextResources();
    TextResources.ChooseFontFamilyForLanguage();
  }
  void TearDown() override {
    // The host is uninstalled before anything else, since host_ is destroyed with the fixture and
    // a later test must not reach it.
    InstallTextHost(nullptr);
    TextResources = Game_TextResources();
    PictureGolden::TearDown();
  }
  StringHost host_;
};

TEST_F(StringPictureGolden, PlainTurnedAndCentredText) {
  LivePicture(1).ShowString(6, 6, 1, 255, 0, 0, 100, 100, 0, 0, kKeepColour, 0, false, "Picture 1");
  LivePicture(2).ShowString(80, 70, 1, 255, 0, 0, 150, 100, 200, 1, Colour(100, 100, 40), 0, false, "Turned");
  for (Game_PictureEntry& p : PictureTable.entries) p.textSprite.revealCount = 1000000;  // all revealed
  // A positive width shows that the text was laid out when it was shown.
  EXPECT_GT(LivePicture(1).width, 0);
  DrawAllBands();
  EXPECT_TRUE(MatchesGoldenPng("picture_strings", 160, 120, ScreenPixels()));
}

}  // namespace
