// A marker-rich message drawn by the real string engine on a headless software screen, with the test's own fonts:
// colours, sizes, outline, shadow, ruby, an icon and the three alignments, upright and rotated.
#include "golden_png.h"

#include "library/core/char_code.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_load.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "runtime/message/text_host.h"
#include "runtime/message/text_resources.h"
#include "runtime/message/text_sprite.h"
#include "runtime/text/text_code_expansion.h"
#include "tests/runtime/message/text_frame_world.h"

#include <gtest/gtest.h>

namespace {

// The library draws; the game's side (version, variables, colours, the icon) is the test's.
class FrameHost : public TextHost {
 public:
  int32_t SystemVariable(int32_t number) override {
    switch (number) {
      case 8: return 20;    // base font size
      case 21: return 2;    // shadow offset
      case 23: return 10;   // ruby size
      case 125: return 5;   // thickness
      default: return 0;
    }
  }
  int BehaviorVersion() override { return 250; }
  int ScreenScale() override { return 1; }
  int ScreenWidth() override { return 320; }
  int ScreenHeight() override { return 240; }
  int TileSize() override { return 32; }
  // Plain font types: the smoothed 8x8 types give a blank glyph (a space) eight times its advance today.
  int BasicSettingByte(int index) override { return index == 11 || index == 12 ? 6 : index == 14 ? 1 : 0; }
  std::string BasicFontName(int slot) override { return slot == 1 ? "DejaVu Sans" : "IPAGothic"; }
  std::vector<std::array<int32_t, 3>> TextColourRows() override {
    std::vector<std::array<int32_t, 3>> rows = {{255, 255, 255}, {255, 80, 80}, {80, 200, 255}, {255, 230, 0},
                                                {40, 40, 40},    {0, 160, 0}};
    rows.resize(14, {200, 200, 200});
    rows[13] = {255, 160, 220};  // the ruby's colour
    return rows;
  }
  bool SoftwareDrawing() override { return true; }
  int FrameTimeUnit() override { return 1; }
  int DefaultFilterMode() override { return 0; }
  std::string DataFolder() override { return "/nonexistent/"; }
  bool ReadWholeFile(const std::string&, std::string& content) override {
    content = "icon0001.png\n";
    return true;
  }
  int32_t LoadIconGraph(const std::string&) override {
    BASEIMAGE image{};
    if (AllocXRGB8BaseImage(16, 16, &image) != 0) return -1;
    FillBaseImageRect(&image, 0, 0, 16, 16, 0, 0, 255, 255);
    FillBaseImageRect(&image, 4, 4, 8, 8, 255, 255, 0, 255);
    const int graph = MakeGraphFromImageDataDefault(&image);
    ReleaseBaseImage(&image);
    return graph;
  }
  void Report(const std::string& a, const std::string& b, const std::string& c) override {
    ADD_FAILURE() << a << " / " << b << " / " << c;
  }
};

class TextFrames : public TextFrameWorld, public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
    TextFrameWorld::SetUp();
    StartWithHost(&host_);
    TextResources.LoadTextIcons();
  }
  FrameHost host_;
};

TEST_P(TextFrames, MarkerRichMessage) {
  Game_TextSprite sprite;
  sprite.baseX = 12;
  sprite.baseY = GetParam() == 0.0 ? 10 : 40;
  sprite.showAll = 1;
  sprite.sourceText = ExpandTextCodes(
      "\\c[1]Red \\c[2]Blue \\f[28]Big\\f[14]small \\A+\\f[20]smooth\\A-\n"
      "\\E\\cE[5]Outline\\N \\sh+\\cS[5]Shadow\\sh- \\font[1]Sans\\font[0]\n"
      "\\r[漢字,かんじ]の\\r[日本,にほんごのよみ]と\\i[1]icon\n"
      "<C>centred\n<R>right\n<L>left \\c[3]終わり",
      0, 0, 0, false, false, nullptr, nullptr, false);
  int32_t w = 0, h = 0;
  sprite.MeasureText(w, h);
  EXPECT_GT(w, 100);
  EXPECT_GT(h, 100);
  sprite.RenderTextWithCodes(1, GetParam(), 1.0, 1.0);
  EXPECT_TRUE(MatchesGoldenPng(GetParam() == 0.0 ? "text_message" : "text_message_rotated", 320, 240,
                               ScreenPixels()));
}

INSTANTIATE_TEST_SUITE_P(Angles, TextFrames, ::testing::Values(0.0, 0.15));

}  // namespace
