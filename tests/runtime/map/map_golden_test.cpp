// The map drawn by the library's software renderer on a headless screen and compared with golden frames: a
// kit-made map with an animated autotile at two frames, characters between row-priority tiles, a bush, a
// shadow, an overlay, zoom 200 and an additive fog.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "golden_png.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/screen_test_support.h"
#include "library/graphics/shape_draw.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/database_model.h"
#include "runtime/data/game_folders.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/map/map_draw_calls.h"
#include "runtime/map/map_interpreter_seam.h"
#include "runtime/map/map_scene_draw.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/error_output.h"
#include "runtime/screen_globals_test_support.h"
#include "runtime/services/runtime_globals.h"
#include "tools/zarv-data/kit/database_builder.h"
#include "tests/runtime/interpreter/one_frame_run.h"
#include "tools/zarv-data/kit/map_file_writer.h"

namespace {

std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}

// An image whose w x h cells each get a colour of their own (by cell number), with a dark one-pixel frame so that
// misplaced cells show.
void WriteCells(const std::string& name, int width, int height, int cellWidth, int cellHeight, uint32_t seed) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  const int across = width / cellWidth;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int cell = (y / cellHeight) * across + x / cellWidth;
      const bool edge = x % cellWidth == 0 || y % cellHeight == 0;
      const uint32_t r = (seed * 37 + static_cast<uint32_t>(cell) * 53) % 200 + 40;
      const uint32_t g = (seed * 91 + static_cast<uint32_t>(cell) * 29) % 200 + 40;
      const uint32_t b = (seed * 13 + static_cast<uint32_t>(cell) * 71) % 200 + 40;
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          edge ? 0x202020u : (r << 16 | g << 8 | b);
    }
  }
  std::ofstream("Data/" + name, std::ios::binary) << EncodeRgbPng(width, height, pixels);
}

class MapGolden : public SoftwareScreenWorld {
 protected:
  void SetUp() override {
    SoftwareScreenWorld::SetUp();
    for (int& c : BackgroundColorRGBA) c = 0;
    StartScreen(320, 240, 32);
    std::filesystem::create_directories("Data/MapData");
    DataFolderPath = "Data/";
    DataFolderFullPath = "Data/";
    GameBasicInfo = Game_BasicInfo();
    GameBasicInfo.settingBytes.resize(BasicInfoBytes::Count, 0);
    GameBasicInfo.settingBytes[BasicInfoBytes::TileSize] = 32;
    GameBasicInfo.settingBytes[BasicInfoBytes::DrawShadows] = 1;
    GameBasicInfo.settingBytes[BasicInfoBytes::EightDirectionGraphics] = 0;
    FrameTimeUnit = 1;
    ScreenGlobalsScope::UseScreen(320, 240, 1, 32);
    MapServices = MapServiceHooks();
    MapDraw = LibraryMapDrawCalls();
    MapDrawing = MapDrawHooks();
    GraphicTable = Game_GraphicTable();
    SystemState = Game_SystemState();
    MapState = Game_MapState();
    Reports().clear();
    previousReport_ = ErrorOutput.report;
    ErrorOutput.report = [](const std::string& a, const std::string& b, const std::string& c) {
      Reports().push_back(a + " | " + b + " | " + c);
    };

    WriteCells("chips.png", 256, 128, 32, 32, 1);
    WriteCells("water.png", 64, 160, 16, 16, 2);  // two frames
    WriteCells("hero.png", 96, 128, 32, 32, 3);
    WriteCells("shadow.png", 96, 128, 32, 32, 4);
    WriteCells("hat.png", 96, 128, 32, 32, 5);
    WriteCells("fog.png", 320, 240, 80, 60, 6);

    Game_MapData map;
    map.header.name = "golden";
    map.header.width = 12;
    map.header.height = 9;
    map.ResizeLayers();
    for (auto& column : map.layers[0]) column.assign(column.size(), 0);
    for (size_t layer = 1; layer < 3; ++layer) {
      for (auto& column : map.layers[layer]) column.assign(column.size(), 100000);
    }
    for (int x = 0; x < 12; ++x) map.layers[1][static_cast<size_t>(x)][4] = 2;  // row-priority wall on row 4
    map.layers[2][6][2] = 3;                                                      // a tile above everything
    map.layers[0][2][6] = 4;                                                      // bush
    for (int x = 7; x < 10; ++x) map.layers[0][static_cast<size_t>(x)][6] = 2 * 100000 + 1234;  // water
    Game_MapEventData event;
    event.id = 0;
    event.name = "walker";
    event.x = 5;
    event.y = 4;
    event.pages[0].graphicName = "hero.png";
    event.pages[0].route.flags = 0x02;
    map.events = {event};
    ASSERT_TRUE(WriteMapFile("Data/MapData/Map000.mps", map));

    DatabaseBuilder system(DatabaseKind::System);
    DatabaseTypeBuilder settings = system.Type(kMapSettingsType, "マップ設定");
    settings.StringItem("file").IntItem("BGM", -2).IntItem("BGS", -2).IntItem("loop", 0);
    settings.Row("map", {std::string("MapData/Map000.mps"), -2, -2, 0});
    for (int type = 1; type < 9; ++type) system.Type(type, "t").IntItem("i", 0);
    system.Type(9, "shadow").StringItem("file").Row("shadow", {std::string("shadow.png")});
    SystemDatabase = system.Build();

    Game_TileSet tileSet;
    tileSet.files[0] = "chips.png";
    tileSet.files[1] = "water.png";
    tileSet.flags.assign(40, 0);
    tileSet.flags[32 + 2] = TileFlags::CharacterDepth;
    tileSet.flags[32 + 3] = TileFlags::Above;
    tileSet.flags[32 + 4] = 0x40;
    MapState.tileSets = {tileSet};
    MapState.SetupEvents(0);
    ASSERT_EQ(MapState.GetWidth(), 12);

    // The player on row 3 above the row-priority wall of row 4, a follower below it, one in the bush; the event
    // stands on the wall's row and is covered by it.
    player_ = Character(6, 3);
    player_.overlayNames = {"hat.png"};
    player_.lift = 16;  // lifted: its shadow shows below it
    followers_[0] = Character(3, 5);
    followers_[1] = Character(2, 6);
    LivePlayer = &player_;
    MapServices.follower = [](int32_t index) -> Game_Character* {
      return index < 2 ? &Self()->followers_[static_cast<size_t>(index)] : nullptr;
    };
    self_ = this;
    SystemState.fogSettings = {-2, 0, 0};
    SystemState.fogOpacity = 96;
    SystemState.fogDrawValue = 1;
    FogText = "fog.png";
    FogTextFlag = true;
  }
  void TearDown() override {
    ErrorOutput.report = previousReport_;
    LivePlayer = nullptr;
    MapServices = MapServiceHooks();
    MapState = Game_MapState();
    SystemDatabase = Game_Database();
    GameBasicInfo = Game_BasicInfo();
    SystemState = Game_SystemState();
    GraphicTable.ClearGraphicTable();
    FogText.clear();
    FogTextFlag = false;
    SoftwareScreenWorld::TearDown();
  }
  static Game_Character Character(int32_t tileX, int32_t tileY) {
    Game_Character c;
    c.x = tileX * 2;
    c.y = tileY * 2;
    c.fineX = c.x * 64;
    c.fineY = c.y * 64;
    c.SetGraphicName("hero.png");
    return c;
  }
  static MapGolden* Self() { return self_; }

  void DrawFrame(Game_MapSceneDrawing& scene) {
    EraseDrawTargetRect(nullptr);
    scene.Draw();
    SelectDrawBlendMode(0, 255);
    SetDrawBrightness(255, 255, 255);
  }

  Game_Character player_;
  std::array<Game_Character, 2> followers_;
  static inline MapGolden* self_ = nullptr;
  decltype(ErrorOutput.report) previousReport_ = nullptr;
  ScreenGlobalsScope screen_;
};

TEST_F(MapGolden, AnimatedAutotilesCharactersBushShadowOverlayFog) {
  Game_MapSceneDrawing scene;
  EXPECT_TRUE(Reports().empty()) << Reports().front();
  DrawFrame(scene);
  EXPECT_TRUE(MatchesGoldenPng("map_scene_frame0", width_, height_, ScreenPixels()));
  MapState.frameCounter = 20;  // the autotile's second frame
  DrawFrame(scene);
  EXPECT_TRUE(MatchesGoldenPng("map_scene_frame1", width_, height_, ScreenPixels()));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MapGolden, ZoomedTwice) {
  Game_MapSceneDrawing scene;
  MapState.zoomCurrent = 200;
  MapState.zoomCurrentX = 160;
  MapState.zoomCurrentY = 120;
  DrawFrame(scene);
  EXPECT_TRUE(MatchesGoldenPng("map_scene_zoom200", width_, height_, ScreenPixels()));
}

// An event places the walker, scrolls the view two tiles right, shakes the screen and turns a 3 x 2 rectangle
// into water whose autotile shapes join; the frame after a few updates.
TEST_F(MapGolden, AnEventPlacesScrollsShakesAndChangesTiles) {
  InstallMapInterpreterSeam();
  using interpreter_test::Command;
  interpreter_test::RunOneFrame({
      Command({130, 0, 8, 2}),           // the walker to tile (8, 2)
      Command({281, 0x40, 2, 0}),        // two tiles right at speed 4
      Command({280, 0x12, 30}),          // a horizontal shake
      Command({242, 1, 1, 1, 3, 2, 1}),  // water on layer 1 from tile (1, 1), 3 x 2
  });
  for (int frame = 0; frame < 12; ++frame) MapState.UpdateEvents();
  Game_MapSceneDrawing scene;
  DrawFrame(scene);
  EXPECT_TRUE(MatchesGoldenPng("map_scene_event_commands", width_, height_, ScreenPixels()));
  EXPECT_TRUE(Reports().empty()) << Reports().front();
  InstallMapSeam(nullptr);
  RestoreCommandHandlers();
}

}  // namespace
