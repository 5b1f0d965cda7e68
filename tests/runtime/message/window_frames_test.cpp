// The message and choice windows drawn by the library on a headless software screen with the test's own fonts:
// a message with its wait cursor, and a choice list in its skin with the cursor at two tile sizes.
#include "golden_png.h"

#include "library/core/char_code.h"
#include "library/graphics/derived_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_load.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "runtime/input/input_state.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/message_window_seam.h"
#include "runtime/message/choice_window.h"
#include "runtime/message/message_window.h"
#include "runtime/message/text_host.h"
#include "runtime/message/text_resources.h"
#include "runtime/text/text_code_expansion.h"
#include "tests/runtime/message/text_frame_world.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// The library draws; the game's side (settings, variables, colours and the window images) is the test's.
class WindowFrameHost : public TextHost {
 public:
  // Numbers missing from this map read 0 through SystemVariable, and SetSystemVariable adds or
  // replaces an entry.
  std::map<int32_t, int32_t> variables{{1, 24}, {2, 150}, {3, 160}, {4, 40}, {5, 160}, {6, 60}, {8, 20},
                                       {9, 3000}, {14, 1}, {22, 0}, {23, 10}};
  // Tile and version are plain fields so that a test can change them before the windows are built;
  // the parameterised choice test sets the tile this way.
  int tile = 16;
  int version = 229;

  int32_t SystemVariable(int32_t number) override {
    auto it = variables.find(number);
    return it == variables.end() ? 0 : it->second;
  }
  void SetSystemVariable(int32_t number, int32_t value) override { variables[number] = value; }
  int BehaviorVersion() override { return version; }
  int ScreenScale() override { return 1; }
  int ScreenWidth() override { return 320; }
  int ScreenHeight() override { return 240; }
  int TileSize() override { return tile; }
  int BasicSettingByte(int index) override { return index == 11 || index == 12 ? 6 : index == 14 ? 1 : 0; }
  std::string BasicFontName(int slot) override { return slot == 1 ? "DejaVu Sans" : "IPAGothic"; }
  std::vector<std::array<int32_t, 3>> TextColourRows() override { return {{255, 255, 255}, {255, 220, 80}}; }
  bool SoftwareDrawing() override { return true; }
  int FrameTimeUnit() override { return 1; }
  int DefaultFilterMode() override { return 0; }
  std::string DataFolder() override { return "/nonexistent/"; }
  bool ReadWholeFile(const std::string&, std::string&) override { return false; }
  std::vector<std::string> FindFiles(const std::string&) override { return {}; }
  // Any report from the library during a frame becomes a test failure, so a golden image is only
  // accepted when nothing was reported.
  void Report(const std::string& a, const std::string& b, const std::string& c) override {
    ADD_FAILURE() << a << " / " << b << " / " << c;
  }
  std::string WindowImageName(int row) override { return row == 0 ? "wait" : row == 1 ? "skin" : "cursor"; }
  int32_t WindowImageCount(int row) override { return row == 0 ? 3 : row == 2 ? 2 : 0; }
  void PlaySystemSoundEffect(int) override {}

  // The images: a wait cursor of three patterns (a bar that grows), a skin with framed corners and edges, and a
  // cursor of two patterns.
  int32_t LoadWindowImage(const std::string& name, int across, int down, std::vector<int32_t>* cells) override {
    // A zero-initialised image is filled by one of the three branches; if allocation fails, -1
    // goes back as the failed load.
    BASEIMAGE image{};
    if (name == "wait") {
      if (AllocARGB8BaseImage(32, 96, &image) != 0) return -1;
      FillBaseImageRect(&image, 0, 0, 32, 96, 0, 0, 0, 0);
      // Three 32-pixel cells stacked down the 32x96 image each hold one bar: pattern p is 8 + 8p
      // wide at y p*32 + 12, giving widths 8, 16 and 24.
      for (int p = 0; p < 3; ++p) FillBaseImageRect(&image, 4, p * 32 + 12, 8 + 8 * p, 8, 255, 200, 0, 255);
    } else if (name == "skin") {
      // The 48x48 skin has a lighter 16x16 square in each corner at 0 and 32, a darker centre, and
      // a 3-pixel bar along the middle of each edge.
      if (AllocARGB8BaseImage(48, 48, &image) != 0) return -1;
      FillBaseImageRect(&image, 0, 0, 48, 48, 40, 60, 140, 255);
      FillBaseImageRect(&image, 16, 16, 16, 16, 20, 30, 90, 255);
      for (int c : {0, 32}) {
        for (int r : {0, 32}) FillBaseImageRect(&image, c, r, 16, 16, 200, 200, 230, 255);
      }
      FillBaseImageRect(&image, 16, 0, 16, 3, 230, 230, 255, 255);
      FillBaseImageRect(&image, 16, 45, 16, 3, 230, 230, 255, 255);
      FillBaseImageRect(&image, 0, 16, 3, 16, 230, 230, 255, 255);
      FillBaseImageRect(&image, 45, 16, 3, 16, 230, 230, 255, 255);
    } else {
      // The 24x48 cursor has two 24x24 cells of different colours, each with a transparent 8x8
      // hole at its centre.
      if (AllocARGB8BaseImage(24, 48, &image) != 0) return -1;
      FillBaseImageRect(&image, 0, 0, 24, 48, 0, 0, 0, 0);
      FillBaseImageRect(&image, 0, 0, 24, 24, 120, 255, 160, 255);
      FillBaseImageRect(&image, 8, 8, 8, 8, 0, 0, 0, 0);
      FillBaseImageRect(&image, 0, 24, 24, 24, 255, 140, 200, 255);
      FillBaseImageRect(&image, 8, 32, 8, 8, 0, 0, 0, 0);
    }
    const int graph = MakeGraphFromImageDataDefault(&image);
    // Width and height are read before ReleaseBaseImage, so the cell sizes below come from the
    // image as loaded.
    const int width = image.width, height = image.height;
    ReleaseBaseImage(&image);
    if (graph == -1) return -1;
    // Cells are filled only when more than one is asked for: entry 0 is the whole graph, then each
    // row left to right; for example, across 1 and down 3 on the 32x96 image give 32x32 cells at y
    // 0, 32 and 64.
    if (cells != nullptr && (across > 1 || down > 1)) {
      cells->assign(1, graph);
      for (int r = 0; r < down; ++r) {
        for (int c = 0; c < across; ++c) {
          cells->push_back(
              DeriveGraphFromRect(c * width / across, r * height / down, width / across, height / down, graph));
        }
      }
    }
    return graph;
  }
};

class WindowFrames : public TextFrameWorld {
 protected:
  void SetUp() override {
    TextFrameWorld::SetUp();
    // The host is started before the record and the input are cleared, and the windows are only
    // built later in Build.
    StartWithHost(&host_);
    MessageWindow().Clear();
    InputState = Game_InputState();
  }
  void TearDown() override {
    // The windows are destroyed first, before the record is cleared and the world is torn down.
    choice_.reset();
    message_.reset();
    MessageWindow().Clear();
    InputState = Game_InputState();
    TextFrameWorld::TearDown();
  }
  // Tests set any host field, such as the tile, before calling this, so the windows are made
  // afterwards.
  void Build() {
    message_ = std::make_unique<Game_MessageWindow>();
    choice_ = std::make_unique<Game_ChoiceWindow>();
  }
  // Updates `frames` frames and draws the last one as the map scene does.
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      // The choice is updated before the message in each frame, and the input is cleared after
      // each frame, so a key counts for one frame only.
      choice_->UpdateChoice();
      message_->UpdateMessage();
      InputState = Game_InputState();
    }
    // Only the last frame is drawn, the message first and the choice over it, so the screen holds
    // that one frame.
    message_->DrawMessage();
    choice_->DrawChoice();
  }
  static std::string Expand(const std::string& text) {
    return ExpandTextCodes(text, 0, 0, 0, false, false, nullptr, nullptr, false);
  }

  WindowFrameHost host_;
  Game_EventInterpreter waiter_;
  std::unique_ptr<Game_MessageWindow> message_;
  std::unique_ptr<Game_ChoiceWindow> choice_;
};

TEST_F(WindowFrames, MessageWithItsWaitCursor) {
  Build();
  // The text mixes a colour code, a line feed and Japanese text in one message.
  MessageWindow().ShowMessage(waiter_, Expand("\\c[1]Hello,\\c[0] traveller.\nどちらへ行きますか？"));
  Run(12);  // fully revealed; the cursor on its second pattern
  // The state is asserted before the image is compared, so a golden mismatch is only reported when
  // the window is where the test expects.
  ASSERT_EQ(message_->waitCursorShown, 1);
  EXPECT_TRUE(MatchesGoldenPng("window_message", 320, 240, ScreenPixels()));
}

// The tile size comes from the parameter and picks both the host's tile and the golden image's
// name.
class WindowChoiceFrames : public WindowFrames, public ::testing::WithParamInterface<int> {};

TEST_P(WindowChoiceFrames, ChoiceListWithSkinAndCursor) {
  host_.tile = GetParam();
  Build();
  std::array<std::string, kMaxChoices> texts;
  texts[0] = Expand("Village");
  texts[1] = Expand("洞窟");
  texts[2] = Expand("\\c[1]Sea");
  MessageWindow().ShowChoices(waiter_, 0, texts, 3, 3, -1, 0);
  Run(12);  // opened, faded in
  // Down is given for exactly one UpdateChoice and then cleared, so Run(1) sees no key and draws
  // the list with the cursor moved to index 1.
  InputState.direction4New = 2;
  choice_->UpdateChoice();
  InputState = Game_InputState();
  Run(1);
  ASSERT_EQ(choice_->cursorIndex, 1);
  ASSERT_EQ(choice_->fadeAlpha, 255);
  EXPECT_TRUE(MatchesGoldenPng("window_choice_tile" + std::to_string(GetParam()), 320, 240, ScreenPixels()));
}

// Tile sizes 16 and 32 compare against "window_choice_tile16" and "window_choice_tile32".
INSTANTIATE_TEST_SUITE_P(TileSizes, WindowChoiceFrames, ::testing::Values(16, 32));

}  // namespace
