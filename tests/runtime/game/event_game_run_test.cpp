// Runs the zarv-game program headless on the generated event game: its auto-run event places the player,
// scrolls the view, shakes the screen and changes a rectangle of tiles to water; the last frame of the run is
// compared with a golden frame.
#include "game_program.h"
#include "golden_png.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kProgram = GameProgram();
const fs::path kEventGame = fs::path(ZARV_BINARY_DIR) / "eventgame";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + static_cast<size_t>(i)])) << (8 * i);
  return v;
}

// The pixels of an uncompressed 24- or 32-bit BMP as 0x00RRGGBB, top row first; false for anything else.
bool DecodeBmp(const std::string& b, int& width, int& height, std::vector<uint32_t>& pixels) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t offset = Le(b, 10, 4);
  width = static_cast<int32_t>(Le(b, 18, 4));
  const auto storedHeight = static_cast<int32_t>(Le(b, 22, 4));
  const uint32_t bits = Le(b, 28, 2);
  if (width <= 0 || storedHeight == 0 || (bits != 24 && bits != 32) || Le(b, 30, 4) != 0) return false;
  height = storedHeight < 0 ? -storedHeight : storedHeight;
  const size_t pixelBytes = bits / 8;
  const size_t rowBytes = (static_cast<size_t>(width) * pixelBytes + 3) & ~size_t{3};
  if (offset + rowBytes * static_cast<size_t>(height) > b.size()) return false;
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const int row = storedHeight < 0 ? y : height - 1 - y;
    for (int x = 0; x < width; ++x) {
      const size_t at = offset + static_cast<size_t>(row) * rowBytes + static_cast<size_t>(x) * pixelBytes;
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          Le(b, at + 2, 1) << 16 | Le(b, at + 1, 1) << 8 | Le(b, at, 1);
    }
  }
  return true;
}

TEST(EventGameRun, TheLastFrameAfterPlacingScrollingShakingAndChangingTiles) {
  std::random_device rd;
  const fs::path folder = fs::temp_directory_path() / ("zarv_event_game_" + std::to_string(rd()));
  fs::create_directories(folder);
  fs::copy(kEventGame / "Data", folder / "Data", fs::copy_options::recursive);
  const fs::path frame = folder / "frame.bmp";
  const std::string command = "cd '" + folder.string() + "' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                              "ZARV_GAME_FRAMES=40 ZARV_GAME_FRAME_FILE='" + frame.string() + "' '" +
                              kProgram.string() + "' 2>stderr.txt >/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytes(folder / "stderr.txt");
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(DecodeBmp(ReadBytes(frame), width, height, pixels)) << ReadBytes(folder / "stderr.txt");
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_TRUE(MatchesGoldenPng("event_game_frame", width, height, pixels));
  fs::remove_all(folder);
}

}  // namespace
