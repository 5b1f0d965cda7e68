// libFuzzer target: the pictures of a save loaded as a load applies them and then shown. Input: the picture
// table's record as fuzz_picture_table takes it (a byte choosing the save format and the texts' encoding, then
// the section), read with its graphics: image files and window skins cut into cells through the picture file
// cache, shapes, string pictures measured with real fonts, graph filters applied. A table that reads is then
// updated and drawn, every band, for three frames. Set up once per process: the library started headless on a
// 160 x 120 screen of its default device, the test fonts, and a game folder of the target's own whose data folder
// holds "a.png" (16 x 16) and "skin.png" (24 x 24). Inputs worth keeping go to tests/fixtures/fuzz/picture_load/.
#include "font_test_config.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/picture_table_input.h"
#include "library/core/char_code.h"
#include "library/graphics/screen_settings.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/image/image_savers.h"
#include "library/system/library_init.h"
#include "library/window/window.h"
#include "platform/include/win_d3d9.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/game_folders.h"
#include "runtime/message/text_host.h"
#include "runtime/message/text_resources.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/picture_table/picture_update.h"
#include "runtime/services/game_exit.h"
#include "runtime/services/runtime_globals.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kScreenWidth = 160, kScreenHeight = 120;

void IgnoreExit(int) {}

// The game's side of the text renderer: a base size of 20, plain fonts, two text colours; the library side
// (fonts, strings, graphs) is the default host's.
class GameSide : public TextHost {
 public:
  int32_t SystemVariable(int32_t number) override { return number == 8 ? 20 : number == 125 ? 5 : 0; }
  int BehaviorVersion() override { return 250; }
  int ScreenScale() override { return 1; }
  int ScreenWidth() override { return kScreenWidth; }
  int ScreenHeight() override { return kScreenHeight; }
  int TileSize() override { return 16; }
  int BasicSettingByte(int index) override { return index == 11 || index == 12 ? 6 : index == 14 ? 1 : 0; }
  std::string BasicFontName(int) override { return "IPAGothic"; }
  std::vector<std::array<int32_t, 3>> TextColourRows() override { return {{255, 255, 255}, {255, 80, 80}}; }
  bool SoftwareDrawing() override { return true; }
  int FrameTimeUnit() override { return 1; }
  int DefaultFilterMode() override { return 0; }
  std::string DataFolder() override { return DataFolderPath; }
  void Report(const std::string&, const std::string&, const std::string&) override {}
};

// A w x h image of four coloured quadrants, written as a PNG file.
void WriteQuadrantPng(const std::filesystem::path& path, int w, int h) {
  BASEIMAGE image{};
  if (AllocXRGB8BaseImage(w, h, &image) != 0) std::abort();
  FillBaseImageRect(&image, 0, 0, w / 2, h / 2, 255, 0, 0, 255);
  FillBaseImageRect(&image, w / 2, 0, w - w / 2, h / 2, 0, 255, 0, 255);
  FillBaseImageRect(&image, 0, h / 2, w / 2, h - h / 2, 0, 0, 255, 255);
  FillBaseImageRect(&image, w / 2, h / 2, w - w / 2, h - h / 2, 255, 255, 255, 255);
  const std::string narrow = path.string();
  const std::u16string wide(narrow.begin(), narrow.end());
  if (SaveBaseImageToPng(wide.c_str(), &image, -1) != 0) std::abort();
  ReleaseBaseImage(&image);
}

void StartOnce() {
  static GameSide gameSide;
  const std::filesystem::path game = fuzz::ScratchFolder() / "picture_game";
  std::filesystem::create_directories(game / "Data");
  // The per-user window lock goes to the scratch folder, the window and the sound to the headless drivers.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("XDG_RUNTIME_DIR", fuzz::ScratchFolder().c_str(), 1);
  font_test::UseTestFonts();
  SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
  SetGameExitHook(IgnoreExit);
  ChangeWindowMode(1);
  SetMainWindowTitle("zarv picture load fuzz");
  SetScreenModeParams(kScreenWidth, kScreenHeight, 32, 60);
  // The library's default device, Direct3D 11 (over the OpenGL shim on llvmpipe here), as a player's game draws
  // the pictures of a save: its drawing of them meets the far sizes a save can hold, which the software
  // renderer's does not (a window of tiles as wide as the int range, a string scaled beyond it). Without it the
  // target draws in software, not on Direct3D 9, whose replay under the address checks was not measured.
  PlatformSetDirect3D9ByDefault(false);
  if (LibraryInitialize() != 0) std::abort();
  // Ended before the scratch and font folders go, as the program ends it before its exit.
  std::atexit([] { LibraryEnd(); });
  WriteQuadrantPng(game / "Data" / "a.png", 16, 16);
  WriteQuadrantPng(game / "Data" / "skin.png", 24, 24);
  DataFolderPath = (game / "Data").string() + "/";
  DataFolderFullPath = DataFolderPath;
  ScreenWidth = kScreenWidth;
  ScreenHeight = kScreenHeight;
  ScreenScale = 1;
  TileSize = 16;
  FrameTimeUnit = 1;
  GameBasicInfo.settingValues.assign(BasicInfoValues::Count, 0);
  GameBasicInfo.settingValues[BasicInfoValues::BehaviorVersion] = 250;
  InstallTextHost(&gameSide);
  TextResources.ChooseFontFamilyForLanguage();
}

void ForgetPictures() {
  PictureTable.Reset(true);
  PictureFileCache.releasedFiles.clear();
  PictureFileCache.releasedFileOwners.clear();
  SystemState = Game_SystemState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (StartOnce(), true);
  (void)started;
  if (size == 0) return 0;
  Game_SaveStream s;
  s.Fill(std::vector<uint8_t>(data + 1, data + size));
  s.saveFormatVersion =
      fuzz::kPictureFormatVersions[(data[0] & 0x7F) % (sizeof fuzz::kPictureFormatVersions / sizeof(int16_t))];
  s.isUtf8 = (data[0] & 0x80) == 0;
  if (PictureTable.ReadState(s, true)) {
    for (int frame = 0; frame < 3; ++frame) {
      UpdatePictures();
      for (int32_t band = -2; band <= 1; ++band) DrawPictureLayer(band);
    }
  }
  ForgetPictures();
  return 0;
}
