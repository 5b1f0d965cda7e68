// Runs the zarv-game program headless on the generated event game: its auto-run event places the player,
// scrolls the view, shakes the screen and changes a rectangle of tiles to water; the last frame of the run is
// compared with a golden frame. The clock is taken from the frame count, so a loaded machine that misses frames
// still draws the same last frame.
#include "game_program.h"
#include "golden_png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kEventGame = fs::path(ZARV_BINARY_DIR) / "eventgame";

TEST(EventGameRun, TheLastFrameAfterPlacingScrollingShakingAndChangingTiles) {
  const fs::path folder = NewRunFolder("zarv_event_game_");
  fs::copy(kEventGame / "Data", folder / "Data", fs::copy_options::recursive);
  const fs::path frame = folder / "frame.bmp";
  ASSERT_EQ(RunGameProgram(folder, "ZARV_GAME_FIXED_TIME=1700000000 ZARV_GAME_FRAMES=40 ZARV_GAME_FRAME_FILE='" + frame.string() + "'"), 0)
      << ReadBytes(folder / "stderr.txt");
  const RunImage image = DecodeRunImage(frame);
  ASSERT_FALSE(image.pixels.empty()) << ReadBytes(folder / "stderr.txt");
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  EXPECT_TRUE(MatchesGoldenPng("event_game_frame", image.width, image.height, image.pixels));
  fs::remove_all(folder);
}

}  // namespace
