// The error output's band on a started library: the dark green band across the screen with its three texts in
// white, in the small debug font, and the game's font size back once the player has confirmed.
#include "game_program.h"
#include "library/window/window_test_support.h"

#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_save.h"
#include "library/graphics/shape_draw.h"
#include "library/system/library_init.h"
#include "runtime/game/error_output_hooks.h"
#include "runtime/game/game_environment.h"
#include "runtime/game/game_main.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"

#include <gtest/gtest.h>

namespace {

class ErrorBand : public WindowWorld {};

// Nearly white pixels in rows [y0, y1).
int WhitePixels(const RunImage& image, int y0, int y1) {
  int count = 0;
  for (int y = y0; y < y1 && y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixels[static_cast<size_t>(y * image.width + x)];
      count += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
    }
  }
  return count;
}

TEST_F(ErrorBand, TheBandShowsItsThreeTextsAndTheFontSizeComesBack) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ScreenWidth = 640;
  ScreenHeight = 480;
  ScreenScale = 1;
  InstallErrorOutputHooks();
  Environment.sceneMode = SCENE_MODE_MAP;
  Environment.RestartPending = 0;
  SystemState.messageFontSize = 22;
  // A headless run has nobody to confirm: the wait ends at once.
  HeadlessFrameLimit = 1;
  SelectDrawTarget(-2);
  EraseDrawTargetRect(nullptr);
  ShowErrorMessage("FIRST LINE OF THE REPORT", "SECOND LINE", "THIRD LINE");
  HeadlessFrameLimit = 0;
  ASSERT_EQ(SaveDrawTargetToFile(0, 0, 640, 480, "band.png", GRAPH_SAVE_PNG, 0, 0, -1), 0);
  EXPECT_EQ(GetFontSize(GetDefaultFontHandle()), 22);
  LibraryEnd();

  const RunImage image = DecodeRunImage("band.png");
  ASSERT_EQ(image.width, 640);
  // The band: dark green from y 192 to 288 where no text stands; black outside it.
  const uint32_t bandColour = image.pixels[static_cast<size_t>(285 * 640 + 630)];
  EXPECT_LT((bandColour >> 16) & 0xFF, 8u);
  EXPECT_NEAR(static_cast<int>((bandColour >> 8) & 0xFF), 47, 4);
  EXPECT_EQ(image.pixels[static_cast<size_t>(150 * 640 + 300)], 0u);
  // Each text in white on its row: 200, 234 and 260.
  EXPECT_GT(WhitePixels(image, 198, 216), 40) << "no first text";
  EXPECT_GT(WhitePixels(image, 232, 250), 20) << "no second text";
  EXPECT_GT(WhitePixels(image, 258, 276), 20) << "no third text";
  EXPECT_EQ(WhitePixels(image, 216, 232), 0);
}

}  // namespace
