// The map's drawing against a recording fake of the library's drawing calls: the depth order and its row passes,
// the sprites' frames, placement, bush and blend, the tile renderer's passes, autotile quarters and visible
// range, and the panorama and fog layers' texts and scroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "map_draw_recorder.h"
#include "map_test_world.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/map/character_sprite.h"
#include "runtime/map/draw_order.h"
#include "runtime/map/map_scene_draw.h"
#include "runtime/map/panorama_fog.h"
#include "runtime/map/tile_renderer.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/game_exit.h"
#include "runtime/text/internal_marker.h"

namespace {

using map_draw_test::Draws;
using map_draw_test::FakeGraphic;
using map_draw_test::Record;
using map_test::CharacterAt;
using map_test::MapPlan;
using map_test::Messages;

// Global rather than a fixture member because the exit hook installed in SetUp is a captureless
// lambda, which can only reach globals. SetUp puts it back to -1, so a test can tell whether an
// exit was asked for; NegativeTileEndsTheGame expects 1.
int ExitCode = -1;

// Each test starts from a fresh recorder, the recording draw calls, default hooks and default
// graphic and system state. TearDown hands drawing back to the library calls and restores the exit
// hook that was in force before.
class MapDrawingTest : public map_test::MapWorld {
 protected:
  void SetUp() override {
    MapWorld::SetUp();
    // Replacing the recorder drops the calls and fake graphics left by the previous test. Graphic
    // indices therefore restart, which the handle numbers in the expectations rely on.
    Record() = map_draw_test::Recorder();
    // From here on every draw the map makes is turned into a text line in Record().calls instead
    // of reaching the library.
    MapDraw = map_draw_test::RecordingCalls();
    MapDrawing = MapDrawHooks();
    GraphicTable = Game_GraphicTable();
    SystemState = Game_SystemState();
    // The panorama and fog texts, their change flags and their divisors are globals read by
    // Game_ScrollLayer. They are cleared so that one test's layer text cannot leak into the next.
    PanoramaText.clear();
    PanoramaTextFlag = false;
    PanoramaDivisor = 0;
    FogText.clear();
    FogTextFlag = false;
    FogDivisor = 0;
    ExitCode = -1;
    // Four-direction sheets, no shadows, unless a test asks for them.
    GameBasicInfo.settingBytes.resize(BasicInfoBytes::Count, 0);
    // resize only zero-fills new elements, so the two settings are also set explicitly in case the
    // vector was already long enough to keep earlier values.
    GameBasicInfo.settingBytes[BasicInfoBytes::DrawShadows] = 0;
    GameBasicInfo.settingBytes[BasicInfoBytes::EightDirectionGraphics] = 0;
    // The previous hook is kept so TearDown can reinstate it. The unary-free lambda converts to
    // the GameExitHook function pointer because it captures nothing.
    previousExit_ = SetGameExitHook([](int code) { ExitCode = code; });
  }
  // Teardown runs in the reverse order of SetUp: the hooks and globals are restored first and
  // MapWorld last.
  void TearDown() override {
    SetGameExitHook(previousExit_);
    MapDraw = LibraryMapDrawCalls();
    MapDrawing = MapDrawHooks();
    GraphicTable = Game_GraphicTable();
    SystemState = Game_SystemState();
    MapWorld::TearDown();
  }
  // The map with the fake base chips (8 x 4 chips of 32 px) in force.
  void EnterWithChips(const MapPlan& plan) {
    EnterMap(plan);
    // A 256 x 128 fake picture split into 8 x 4 cells, so each chip is a 32-pixel cell; the
    // returned index feeds ChipHandle.
    chips_ = FakeGraphic("chips.png", 256, 128, 8, 4);
    MapState.baseChipGraphic = "chips.png";
  }
  // The recorder names a cell of fake graphic g as 1000 x (g + 1) plus its one-based cell number.
  // With the chips as graphic 0, chip 2 is g1003; a hero loaded next as graphic 1 shows its frame
  // 2 as g2002.
  int ChipHandle(int chip) const { return 1000 * (chips_ + 1) + chip + 1; }

  // Stays -1 until EnterWithChips loads the chips, so ChipHandle is only meaningful after that
  // call.
  int chips_ = -1;
  GameExitHook previousExit_ = nullptr;
};

// A character whose feet are at screen y `ground` (scroll 0, tile 32).
Game_Character CharacterWithGround(int32_t ground) {
  Game_Character c;
  // Fine coordinates run at 4 per pixel. Ground 64 gives fineY 128, a top edge at y 32 and feet at
  // 32 + 32 = 64.
  c.fineY = (ground - 32) * 4;
  return c;
}

// Calls Next until it returns End. The guard stops the loop after 100000 codes so an order that
// never ends cannot hang the test; callers check that the last code is End.
std::vector<int32_t> Walk(Game_DrawOrder& order, int32_t viewY) {
  std::vector<int32_t> codes;
  for (int guard = 0; guard < 100000; ++guard) {
    const int32_t code = order.Next(viewY);
    codes.push_back(code);
    if (code == DrawCode::End) break;
  }
  return codes;
}

// Returns codes.size() when the code is absent, so callers compare against the size to tell
// whether it was found.
size_t IndexOf(const std::vector<int32_t>& codes, int32_t code) {
  return static_cast<size_t>(std::find(codes.begin(), codes.end(), code) - codes.begin());
}

TEST_F(MapDrawingTest, DrawOrderPlacesCharactersBetweenRowPasses) {
  MapPlan plan;
  plan.width = 20;
  plan.height = 20;
  EnterMap(plan);
  struct Case {
    int32_t viewY;
    int32_t ground;
    bool coveredByRow0;  // drawn before the row pass of map row 0
  };
  // Each pair of cases at view y 10 is the view y 0 pair moved up by the 10 scrolled pixels.
  // Ground 32 is drawn before row 0's pass, and ground 64 is drawn after it.
  const Case cases[] = {{0, 32, true}, {0, 64, false}, {10, 22, true}, {10, 54, false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "view y " << test.viewY << " ground " << test.ground);
    Game_Character event = CharacterWithGround(test.ground);
    DrawOrderCast cast;
    cast.events = {&event};
    Game_DrawOrder order;
    // Unit 4 is the bucket size for the default 32-pixel tiles, the same as DrawOrderUnit(32)
    // below.
    EXPECT_EQ(order.unit, 4);
    order.Build(cast);
    const std::vector<int32_t> codes = Walk(order, test.viewY);
    ASSERT_EQ(codes.back(), DrawCode::End);
    // A row pass is coded as RowBase minus its row, so row 0's pass is RowBase itself.
    const size_t row0 = IndexOf(codes, DrawCode::RowBase - 0);
    ASSERT_LT(row0, codes.size());
    // The sole event is cast.events[0], so its code in the walk is 0.
    EXPECT_EQ(IndexOf(codes, 0) < row0, test.coveredByRow0);
  }
}

TEST_F(MapDrawingTest, DrawOrderRowCodesFollowThePhase) {
  MapPlan plan;
  plan.width = 20;
  plan.height = 20;
  EnterMap(plan);
  Game_DrawOrder order;
  order.Build(DrawOrderCast());
  // View y 0: the first row pass names no row (row -1 on a map that does not loop), then rows 0, 1, 2 ...
  std::vector<int32_t> codes = Walk(order, 0);
  std::vector<int32_t> rows;
  for (int32_t code : codes) {
    // Codes at or below -20 are taken as row passes and turned back into row numbers by RowBase -
    // code.
    if (code <= -20) rows.push_back(DrawCode::RowBase - code);
  }
  ASSERT_GE(rows.size(), 4u);
  // The walk at view y 0 decodes its first row pass as -2, ahead of rows 0, 1 and 2.
  EXPECT_EQ(rows[0], -2);
  EXPECT_EQ(rows[1], 0);
  EXPECT_EQ(rows[2], 1);
  EXPECT_EQ(rows[3], 2);
  // View y 10: phase 6, so the first row pass (after bucket 6) is already row 0.
  order.Build(DrawOrderCast());
  codes = Walk(order, 10);
  // Dereferences the first row code found, so this relies on the walk containing at least one row
  // pass.
  EXPECT_EQ(DrawCode::RowBase - *std::find_if(codes.begin(), codes.end(), [](int32_t c) { return c <= -20; }), 0);
}

TEST_F(MapDrawingTest, DrawOrderTiesListsAndNegativeGround) {
  MapPlan plan;
  plan.width = 20;
  plan.height = 20;
  EnterMap(plan);
  struct Case {
    const char* name;
    int32_t eventGround;
    bool eventOnTop, eventPassThrough;
    int32_t playerGround;
    bool playerOnTop;
    std::vector<int32_t> expected;  // character codes in walk order
  };
  // Grounds 100 and 101 share bucket 25 at unit 4 (100 / 4 and 101 / 4). Which character comes
  // first therefore depends on list order and the on-top flag, not on ground.
  const std::vector<Case> cases = {
      {"same band: event first", 100, false, false, 101, false, {0, DrawCode::Player}},
      {"both on top: player first", 100, true, false, 101, true, {DrawCode::Player, 0}},
      {"event at -4 is not drawn", -4, false, false, 100, false, {DrawCode::Player}},
      {"event at -2 in bucket 0", -2, false, false, 100, false, {0, DrawCode::Player}},
      {"player at any negative ground in bucket 0", 100, false, false, -50, false, {DrawCode::Player, 0}},
      {"pass-through event under every row", 300, false, true, 100, false, {0, DrawCode::Player}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Game_Character event = CharacterWithGround(test.eventGround);
    event.drawOnTop = test.eventOnTop;
    event.passThrough = test.eventPassThrough;
    Game_Character player = CharacterWithGround(test.playerGround);
    player.drawOnTop = test.playerOnTop;
    DrawOrderCast cast;
    cast.events = {&event};
    cast.player = &player;
    Game_DrawOrder order;
    order.Build(cast);
    std::vector<int32_t> characters;
    // firstRow records the index of the first row pass, and eventIndex records where code 0
    // appeared; only the pass-through case uses them.
    size_t firstRow = 0, index = 0, eventIndex = 0;
    for (int32_t code : Walk(order, 0)) {
      if (code <= -20 && firstRow == 0) firstRow = index;
      if (code == 0) eventIndex = index;
      if (code == 0 || code == DrawCode::Player) characters.push_back(code);
      ++index;
    }
    EXPECT_EQ(characters, test.expected);
    // Only a pass-through event is checked against the rows: with ground 300 it must still come
    // before the first row pass.
    if (test.eventPassThrough) {
      EXPECT_LT(eventIndex, firstRow);
    }
  }
}

TEST_F(MapDrawingTest, DrawOrderBucketCountAndUnits) {
  MapPlan plan;
  plan.width = 10;
  plan.height = 10;  // shorter than the 15-row screen
  EnterMap(plan);
  Game_DrawOrder order;
  order.Build(DrawOrderCast());
  // At unit 4 a 32-pixel tile row spans 32 / 4 = 8 buckets; the expected size is 8 x 11 + 2 x 8 +
  // 1 = 105.
  EXPECT_EQ(order.lists[1].size(), static_cast<size_t>(8 * 11 + 2 * 8 + 1));
  // Tile-size settings and their bucket units; a setting without a unit takes that of the fallback 32.
  const std::pair<int32_t, int32_t> units[] = {{16, 2}, {32, 4}, {40, 5}, {48, 4}, {24, 4}, {0, 4}};
  // 16, 32 and 40 give their size divided by 8. 48, 24 and 0 give 4, the unit of 32.
  for (const auto& [setting, unit] : units) EXPECT_EQ(DrawOrderUnit(setting), unit) << setting;
}

TEST_F(MapDrawingTest, FrameFormulas) {
  struct Case {
    const char* name;
    int16_t kind;
    bool eightDir;
    int16_t direction, pattern;
    bool moving;
    int32_t fixedFrame;
    int32_t expected;
  };
  // p = 3: columns 6 (kind 0), 8 (kind 1), 12 (kind 2) with eight directions, halved without.
  const Case cases[] = {
      {"kind 0, direction 9, eight directions", 0, true, 9, 1, false, 0, 3 * 6 + 3 + 1 + 1},
      {"kind 0, direction 1", 0, true, 1, 0, false, 0, 0 * 6 + 3 + 0 + 1},
      {"kind 0, direction 7", 0, true, 7, 2, false, 0, 2 * 6 + 3 + 2 + 1},
      {"kind 0, direction 6, four directions", 0, false, 6, 2, false, 0, 2 * 3 + 2 + 1},
      {"kind 1 standing uses column 0", 1, false, 4, 2, false, 0, 1 * 4 + 1},
      {"kind 1 walking uses column q + 1", 1, false, 4, 2, true, 0, 1 * 4 + 2 + 2},
      {"kind 1 diagonal walking", 1, true, 3, 0, true, 0, 1 * 8 + 4 + 0 + 2},
      {"kind 2 walking, eight directions", 2, true, 8, 1, true, 0, 3 * 12 + 3 + 1 + 1},
      {"kind 2 walking, four directions", 2, false, 8, 1, true, 0, 3 * 6 + 3 + 1 + 1},
      {"kind 2 standing", 2, false, 2, 1, false, 0, 0 + 1 + 1},
      {"kind 2 diagonal walking", 2, true, 9, 0, true, 0, 3 * 12 + 6 + 3 + 0 + 1},
      {"fixed frame", 0, false, 2, 1, false, 5, 5},
      {"fixed frame beyond the cells is ignored", 0, false, 2, 1, false, 99, 0 + 1 + 1},
  };
  // 96 x 128 in 3 x 4 cells gives 32-pixel frames; the fixed-frame case uses 99 to fall outside
  // these 12 cells.
  const int graphic = FakeGraphic("walker.png", 96, 128, 3, 4);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Game_Character c;
    c.direction = test.direction;
    c.pattern = test.pattern;
    c.moving = test.moving;
    c.eightDirGraphic = test.eightDir;
    c.fixedFrame = test.fixedFrame;
    c.tileChip = -1;
    Game_CharacterSprite sprite;
    sprite.character = &c;
    sprite.graphic = graphic;
    sprite.sheetKind = test.kind;
    // The sheet's columns are 6, 8 or 12 by kind with eight directions and half that with four.
    // For example, kind 1 with four directions has 4 columns, so facing 4 while standing is 1 x 4
    // + 1 = 5.
    const int32_t base = test.kind == 0 ? 6 : test.kind == 1 ? 8 : 12;
    sprite.columns = test.eightDir ? base : base / 2;
    sprite.shadowColumns = test.eightDir ? 6 : 3;
    // ChooseFrame writes a one-based cell into sprite.frame. Kind 0 with four directions, facing 6
    // at pattern 2, gives 2 x 3 + 2 + 1 = 9.
    sprite.ChooseFrame();
    EXPECT_EQ(sprite.frame, test.expected);
  }
}

TEST_F(MapDrawingTest, SpriteOpacityBushAndSoftwareMode) {
  MapPlan plan;
  plan.width = 10;
  plan.height = 10;
  // Chip flags are indexed at 32 plus the chip number.
  plan.flags[32 + 3] = 0x40;                // chip 3 is a bush
  plan.cells.push_back({0, 2, 2, 3});       // under the feet of a character on tile (2, 2)
  EnterWithChips(plan);
  FakeGraphic("hero.png", 96, 128, 3, 4);  // kind 0, four directions: 3 x 4 frames of 32 x 32
  struct Case {
    const char* name;
    int32_t tileY;
    int software;
    std::vector<std::string> expected;
  };
  // The character stands on tile (2, ty); its foot point is (80, 32 ty + 32); frame 2 (facing down, pattern 1).
  const Case cases[] = {
      {"plain", 0, 0, {"blend 0 255", "at 64 0 g2002"}},
      {"software mode draws at 254 in alpha", 0, 1, {"blend 1 254", "at 64 0 g2002"}},
      {"bush: lower half at 85, upper at full",
       2,
       0,
       {"blend 1 85", "rect 64 80 from 32 16 size 32 16 g2000", "blend 1 255", "rect 64 64 from 32 0 size 32 16 g2000"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // CharacterAt takes half-tile units, so (4, 2 ty) is tile (2, ty). The expectations' x 64 is
    // the foot point 80 less half the 32-pixel frame.
    Game_Character c = CharacterAt(4, test.tileY * 2);
    c.SetGraphicName("hero.png");
    c.direction = 2;
    c.pattern = 1;
    // The unary plus turns the lambda into a function pointer, so both branches of the conditional
    // have one type with nullptr.
    MapDrawing.softwareDrawing = test.software ? +[] { return 1; } : nullptr;
    Game_CharacterSprite sprite(&c);
    Record().calls.clear();
    sprite.Draw();
    std::vector<std::string> got;
    for (const std::string& call : Record().calls) {
      // Brightness calls are dropped here because only blend and draw order matter for the bush
      // cases; the colour test checks brightness.
      if (call.rfind("bright", 0) != 0) got.push_back(call);
    }
    EXPECT_EQ(got, test.expected);
  }
}

// The flash adds light in the channel the colour names (red in the packed colour's third byte), and the timed
// opacity change is an offset added to the character's opacity that stays once it has run.
TEST_F(MapDrawingTest, SpriteColourFlashAndOpacityChange) {
  MapPlan plan;
  plan.width = 10;
  plan.height = 10;
  EnterWithChips(plan);
  FakeGraphic("hero.png", 96, 128, 3, 4);
  // Each channel is stored with a bias of 100, red in the third byte. For example, packed(100, 0,
  // 0) is 200 x 65536 + 100 x 256 + 100.
  auto packed = [](int r, int g, int b) { return (r + 100) * 65536 + (g + 100) * 256 + (b + 100); };
  struct Case {
    const char* name;
    int32_t flashColor;
    int32_t opacityTarget, opacityFramesLeft;  // a change from 0 over 60 frames
    std::vector<std::string> expected;         // blends, brightnesses and draws
  };
  // A full flash offset is trunc(100 x 2.55) = 254 (2.55 is a little below its decimal value).
  const Case cases[] = {
      {"red flash", packed(100, 0, 0), 0, 0,
       {"bright 255 255 255", "blend 0 255", "at 64 0 g2002", "blend 2 255", "bright 254 0 0", "at 64 0 g2002",
        "bright 255 255 255"}},
      {"blue flash", packed(0, 0, 100), 0, 0,
       {"bright 255 255 255", "blend 0 255", "at 64 0 g2002", "blend 2 255", "bright 0 0 254", "at 64 0 g2002",
        "bright 255 255 255"}},
      {"red taken away", packed(-100, 0, 0), 0, 0,
       {"bright 1 255 255", "blend 0 255", "at 64 0 g2002", "blend 2 255", "bright 0 0 0", "at 64 0 g2002",
        "bright 255 255 255"}},
      {"fade-out half way", 0, -255, 30, {"blend 1 127", "at 64 0 g2002", "bright 255 255 255"}},
      {"fade-out ended stays invisible", 0, -255, 0, {}},
      {"fade-in of 100 ended stays added to 100", 0, 100, 0, {"blend 1 200", "at 64 0 g2002", "bright 255 255 255"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Game_Character c = CharacterAt(4, 0);
    c.SetGraphicName("hero.png");
    c.direction = 2;
    c.pattern = 1;
    // Only the fade-in case starts at opacity 100, so its ended +100 change gives the expected
    // blend 200.
    c.opacity = test.opacityTarget == 100 ? 100 : 255;
    if (test.flashColor != 0) {
      c.flashColor = test.flashColor;
      // Frames left equal to the length puts the flash at full strength, which yields the 254
      // offset in the expectations.
      c.flashFrames = c.flashLength = 10;
    }
    c.opacityTarget = test.opacityTarget;
    c.opacityStart = 0;
    c.opacityLength = 60;
    // The change runs from 0 to the target over 60 frames. With 30 left a -255 target is half
    // applied, and the expected blend is 127.
    c.opacityFramesLeft = test.opacityFramesLeft;
    Game_CharacterSprite sprite(&c);
    Record().calls.clear();
    sprite.Draw();
    EXPECT_EQ(Record().calls, test.expected);
  }
}

TEST_F(MapDrawingTest, SpriteZoomAndOffScreen) {
  MapPlan plan;
  plan.width = 40;
  plan.height = 40;
  EnterWithChips(plan);
  FakeGraphic("hero.png", 96, 128, 3, 4);
  MapState.zoomCurrent = 200;
  MapState.zoomCurrentX = 320;
  MapState.zoomCurrentY = 240;
  // Tile (12, 8) has its foot point at 12 x 32 + 16 = 400 and 8 x 32 + 32 = 288.
  Game_Character c = CharacterAt(24, 16);  // foot point (400, 288)
  c.SetGraphicName("hero.png");
  Game_CharacterSprite sprite(&c);
  Record().calls.clear();
  sprite.Draw();
  // Twice as far from the centre, twice the size: (480, 336), 64 x 64.
  EXPECT_EQ(Draws(), std::vector<std::string>{"stretch 448 272 512 336 g2002"});
  Game_CharacterSprite far(&c);
  c.x = c.y = 60;  // beyond the screen by more than a tile
  // Fine coordinates are 64 per half cell, so 60 x 64 matches the half-cell position 60, tile 30.
  c.fineX = c.fineY = 60 * 64;
  Record().calls.clear();
  far.Draw();
  EXPECT_TRUE(Draws().empty());
}

TEST_F(MapDrawingTest, SpriteShadowAndOversizedOverlay) {
  MapPlan plan;
  plan.width = 10;
  plan.height = 10;
  EnterWithChips(plan);
  GameBasicInfo.settingBytes[BasicInfoBytes::DrawShadows] = 1;
  DatabaseBuilder system(DatabaseKind::System);
  // Types 0 to 8 are placeholders so that type 9 can carry the shadow file row.
  for (int type = 0; type < 9; ++type) system.Type(type, "t").IntItem("i", 0);
  system.Type(9, "影").StringItem("file").Row("shadow", {std::string("shadow.png")});
  SystemDatabase = system.Build();
  FakeGraphic("hero.png", 96, 128, 3, 4);
  FakeGraphic("shadow.png", 96, 128, 3, 4);
  FakeGraphic("wide.png", 192, 128, 3, 4);
  Game_Character c = CharacterAt(4, 4);
  c.SetGraphicName("hero.png");
  c.extraBytes[0] = 0;
  c.overlayNames = {"wide.png"};
  // The change flag makes the sprite load the overlay when it is built. The 192-pixel-wide overlay
  // is reported with its width and name and its name is cleared, all before Draw.
  c.overlaysChanged = 1;
  Game_CharacterSprite sprite(&c);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].line1.find("192"), std::string::npos);
  EXPECT_EQ(Messages()[0].line2, "wide.png");
  EXPECT_TRUE(c.overlayNames[0].empty());
  Record().calls.clear();
  sprite.Draw();
  // The shadow fills (x - 16, ground - 32) to (x + 16, ground), then the body; the overlay is gone.
  EXPECT_EQ(Draws(), (std::vector<std::string>{"stretch 64 64 96 96 g3002", "at 64 64 g2002"}));
  // No second report at draw time, since the overlay name was already cleared.
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(MapDrawingTest, VisibleRangeAt32And16Pixels) {
  MapPlan plan;
  plan.width = 50;
  plan.height = 50;
  EnterWithChips(plan);
  const std::pair<int, std::pair<int32_t, int32_t>> cases[] = {{32, {21, 16}}, {16, {42, 32}}};
  for (const auto& [tile, range] : cases) {
    // TileSize is a global setting read by the renderer built next, so each case builds its own
    // renderer after setting it.
    TileSize = tile;
    Game_TileRenderer renderer;
    renderer.MarkFrameStart();
    renderer.DrawPass(0);
    // The range is read after a frame start and a lower pass, the order every renderer test
    // follows.
    EXPECT_EQ(renderer.VisibleColumns(), range.first) << tile;
    EXPECT_EQ(renderer.VisibleRows(), range.second) << tile;
  }
}

TEST_F(MapDrawingTest, EachLayerOfACellDrawnOnceOverThePasses) {
  MapPlan plan;
  plan.width = 6;
  plan.height = 4;
  // Flag 0x100 sends a chip to the row passes, and flag 0x10 sends it to the upper pass. The lower
  // pass must skip both.
  plan.flags[32 + 1] = 0x100;  // chip 1 drawn with its row
  plan.flags[32 + 2] = 0x10;   // chip 2 drawn above the characters
  plan.cells.push_back({1, 1, 1, 1});
  plan.cells.push_back({2, 2, 2, 2});
  EnterWithChips(plan);
  Game_TileRenderer renderer;
  renderer.MarkFrameStart();
  renderer.DrawPass(0);
  std::vector<std::string> lower = Draws();
  // The 6 x 4 map has 24 ground cells, each drawn once in the lower pass.
  EXPECT_EQ(lower.size(), 24u);  // every ground cell, neither raised tile
  EXPECT_EQ(std::count(lower.begin(), lower.end(), FormatText("at 32 32 g%d", ChipHandle(1))), 0);
  Record().calls.clear();
  // Rows -2 to 3 cover every row pass the 4-row map can receive.
  for (int row = -2; row < 4; ++row) renderer.DrawPass(1, row);
  EXPECT_EQ(Draws(), std::vector<std::string>{FormatText("at 32 32 g%d", ChipHandle(1))});
  Record().calls.clear();
  renderer.DrawPass(2);
  EXPECT_EQ(Draws(), std::vector<std::string>{FormatText("at 64 64 g%d", ChipHandle(2))});
  Record().calls.clear();
  // The upper layer of (2, 2) was already drawn, so a repeated upper pass finds nothing.
  renderer.DrawPass(2);  // nothing is left for a second upper pass
  EXPECT_TRUE(Draws().empty());
  // The cell holding chip 2 reports progress 2, the upper pass that drew it.
  EXPECT_EQ(renderer.ProgressAt(2, 2), 2);
}

// The per-tile drawing mode draws each tile index from its own picture: a table that names the chips' own cells
// draws exactly what the normal passes draw; a picture animates through its frames with the autotiles' step,
// its cells keep their size (and follow the map zoom), and a tile without a picture is not drawn.
TEST_F(MapDrawingTest, ThePerTileModeDrawsEachTileFromItsPicture) {
  MapPlan plan;
  plan.width = 6;
  plan.height = 4;
  plan.flags[32 + 1] = 0x100;  // chip 1 drawn with its row
  plan.flags[32 + 2] = 0x10;   // chip 2 drawn above the characters
  plan.cells.push_back({1, 1, 1, 1});
  plan.cells.push_back({2, 2, 2, 2});
  plan.cells.push_back({1, 4, 1, 5});
  EnterWithChips(plan);
  auto drawAllPasses = [] {
    Game_TileRenderer renderer;
    renderer.MarkFrameStart();
    Record().calls.clear();
    renderer.DrawPass(0);
    for (int row = -2; row < 4; ++row) renderer.DrawPass(1, row);
    renderer.DrawPass(2);
    return Draws();
  };
  const std::vector<std::string> normal = drawAllPasses();
  ASSERT_FALSE(normal.empty());

  // The hook answers 1 only for kTileModeVariable, which switches the renderer to drawing each
  // tile from its own picture.
  MapServices.systemVariable = [](int32_t n) { return n == kTileModeVariable ? 1 : 0; };
  // The lists and names are indexed by 32 plus the chip. setEntry grows all five vectors so an
  // index past their end can be set.
  auto setEntry = [](size_t index, const std::string& name, int32_t cell, int32_t frames, int32_t across,
                     int32_t down) {
    Game_SystemState& s = SystemState;
    for (auto* list : {&s.tileListA, &s.tileListB, &s.tileListD, &s.tileListE}) {
      if (list->size() <= index) list->resize(index + 1, 0);
    }
    if (s.tileNames.size() <= index) s.tileNames.resize(index + 1);
    s.tileNames[index] = name;
    s.tileListA[index] = cell;
    s.tileListB[index] = frames;
    s.tileListD[index] = across;
    s.tileListE[index] = down;
  };
  // Each chip used on the map (ground 0 and chips 1, 2 and 5) is named as its own cell of the 8 x
  // 4 chips picture. The per-tile draws must then match the normal ones exactly.
  for (int chip : {0, 1, 2, 5}) setEntry(static_cast<size_t>(32 + chip), "chips.png", chip, 1, 8, 4);
  EXPECT_EQ(drawAllPasses(), normal);

  // Chip 5 from a picture of 2 x 2 cells of 48 x 40 pixels, animating over cells 1 and 2; chip 2 has none.
  const int big = FakeGraphic("big.png", 96, 80, 2, 2);
  // Starting at cell 1 with 2 frames, step 1 draws cell 2, recorded one-based as +3. Chip 5 sits
  // at tile (4, 1), hence at 128 32.
  setEntry(32 + 5, "big.png", 1, 2, 2, 2);
  setEntry(32 + 2, "", 0, 1, 1, 1);
  // The autotile test pairs counter 80 with step 4, so counter 20 is step 1.
  MapState.frameCounter = 20;  // animation step 1: the second frame
  std::vector<std::string> drawn = drawAllPasses();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), FormatText("at 128 32 g%d", 1000 * (big + 1) + 3)), 1);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), FormatText("at 64 64 g%d", ChipHandle(2))), 0);
  MapState.zoomCurrent = 200;  // about (0, 0): every corner doubled, the cell keeps its own size
  drawn = drawAllPasses();
  // Doubling about (0, 0) moves the corner (128, 32) to (256, 64), and the 48 x 40 cell becomes 96
  // x 80. It ends at 352 and 144.
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), FormatText("stretch 256 64 352 144 g%d", 1000 * (big + 1) + 3)), 1);
}

TEST_F(MapDrawingTest, TheMapLayersMaskFlagSwitchesMaskDrawingWhileAMaskScreenIsInUse) {
  MapPlan plan;
  EnterWithChips(plan);
  Game_TileRenderer renderer;
  renderer.MarkFrameStart();
  // Collects only the recorded mask switches, ignoring the draws.
  auto masks = [] {
    std::vector<std::string> found;
    for (const std::string& call : Record().calls) {
      if (call.rfind("mask", 0) == 0) found.push_back(call);
    }
    return found;
  };
  renderer.DrawPass(0);
  EXPECT_TRUE(masks().empty());  // no mask screen: mask drawing is left alone
  // With the mask-mode hook on, the pass sets mask drawing from SystemState.effectValue: 1 gives
  // "mask 1", and 0 gives "mask 0".
  MapDrawing.maskModeOn = [] { return true; };
  SystemState.effectValue = 1;
  Record().calls.clear();
  renderer.DrawPass(0);
  EXPECT_EQ(masks(), std::vector<std::string>{"mask 1"});
  SystemState.effectValue = 0;
  Record().calls.clear();
  renderer.DrawPass(0);
  EXPECT_EQ(masks(), std::vector<std::string>{"mask 0"});
}

TEST_F(MapDrawingTest, AutotileQuarterCells) {
  MapPlan plan;
  plan.width = 4;
  plan.height = 4;
  // The hundred-thousands part selects the autotile, and 4321 gives one digit per quarter.
  plan.cells.push_back({1, 1, 1, 2 * 100000 + 4321});
  EnterWithChips(plan);
  // 96 x 160 in 6 x 10 cells gives 16-pixel quarters, two columns per 32-pixel frame, so three
  // frames across.
  const int autotile = FakeGraphic("water.png", 96, 160, 6, 10);  // 3 frames of 32 px, quarters of 16
  MapState.autotileGraphics[0] = "water.png";
  MapState.frameCounter = 80;  // step 4: frame 1 of 3
  Game_TileRenderer renderer;
  renderer.MarkFrameStart();
  renderer.DrawPass(0);
  // Base handle of the water picture; a quarter's handle adds its one-based cell. Row 8 and column
  // 2 give 8 x 6 + 2 + 1 = 51.
  const int h = 1000 * (autotile + 1);
  std::vector<std::string> quarters;
  for (const std::string& draw : Draws()) {
    // Ground chip 0 draws everywhere, so everything not from the chips is the autotile's four
    // quarters.
    if (draw.find(FormatText("g%d", ChipHandle(0)).c_str()) == std::string::npos) quarters.push_back(draw);
  }
  // Top-left digit 4 → quarter row 8, top-right 3 → row 6, bottom-left 2 → row 5, bottom-right 1 → row 3;
  // frame 1 → quarter columns 2 (left) and 3 (right).
  EXPECT_EQ(quarters, (std::vector<std::string>{FormatText("at 32 32 g%d", h + 51), FormatText("at 48 32 g%d", h + 40),
                                                FormatText("at 32 48 g%d", h + 33), FormatText("at 48 48 g%d", h + 22)}));
  // The variable operation+ queries agree with the cells drawn.
  EXPECT_EQ(renderer.QueryTile(3, 0, 2, 2, 1, 1), 51);
  EXPECT_EQ(renderer.QueryTile(3, 0, 3, 2, 1, 1), 40);
  EXPECT_EQ(renderer.QueryTile(3, 0, 2, 3, 1, 1), 33);
  EXPECT_EQ(renderer.QueryTile(3, 0, 3, 3, 1, 1), 22);
  EXPECT_EQ(renderer.QueryTile(0, 0, 2, 2, 1, 0), 4321 + 1111);
  EXPECT_EQ(renderer.QueryTile(0, 0, 2, 2, 1, 1), 5);
  EXPECT_EQ(renderer.QueryTile(1, 0, 2, 2, 1, 0), 2);
  EXPECT_EQ(renderer.QueryTile(2, 0, 2, 2, 1, 0), 3);
  EXPECT_EQ(renderer.QueryTile(4, 0, 2, 2, 1, 0), 60);
  EXPECT_EQ(renderer.QueryTile(5, 7, 2, 2, 1, 0), 7);
}

TEST_F(MapDrawingTest, AutotileNarrowerThanATileIsReportedAndNotDrawn) {
  MapPlan plan;
  plan.width = 4;
  plan.height = 4;
  plan.cells.push_back({1, 1, 1, 2 * 100000});
  EnterWithChips(plan);
  FakeGraphic("thin.png", 16, 160, 1, 10);
  MapState.autotileGraphics[0] = "thin.png";
  MapState.frameCounter = 20;
  Game_TileRenderer renderer;
  // The narrow picture is reported when the renderer is built, before any frame is drawn.
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].line1.find("thin.png"), std::string::npos);
  renderer.MarkFrameStart();
  renderer.DrawPass(0);
  // The 4 x 4 map's ground gives 16 draws; the autotile adds none.
  EXPECT_EQ(Draws().size(), 16u);  // the ground only
}

TEST_F(MapDrawingTest, NegativeTileEndsTheGame) {
  MapPlan plan;
  plan.width = 4;
  plan.height = 4;
  plan.cells.push_back({0, 2, 1, -1});
  EnterWithChips(plan);
  Game_TileRenderer renderer;
  renderer.MarkFrameStart();
  renderer.DrawPass(0);
  // The exit hook from SetUp stored the code, so the test goes on to check the message instead of
  // ending.
  EXPECT_EQ(ExitCode, 1);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back().line1, LocalizeText("【エラー】"));
  EXPECT_NE(Messages().back().line3.find("-1"), std::string::npos);
  // The report names the bad value and its cell, here (2, 1).
  EXPECT_NE(Messages().back().line3.find("X:2 Y:1"), std::string::npos);
}

TEST_F(MapDrawingTest, WideScreenOfSmallTilesStaysInsideTheGrid) {
  TileSize = 16;
  // 3840 pixels of 16-pixel tiles is 240 columns. The visible count of 242 takes two more for the
  // partial tiles at the edges.
  ScreenWidth = 3840;
  ScreenHeight = 480;
  MapPlan plan;
  plan.width = 300;
  plan.height = 40;
  plan.fill[1] = 1;  // every cell has two layers
  EnterWithChips(plan);
  // Map scroll counts 4 per pixel, so 28 matches the renderer's viewX of 7 pixels.
  MapState.scrollX = 7 * 4;
  Game_TileRenderer renderer;
  renderer.viewX = 7;
  renderer.MarkFrameStart();
  renderer.DrawPass(0);
  EXPECT_EQ(renderer.VisibleColumns(), 242);
  for (int row = -2; row <= 32; ++row) renderer.DrawPass(1, row);
  renderer.DrawPass(2);
  // Column 241, the last of the 242 visible, was drawn. Column 242 was never reached and keeps -2,
  // so no pass wrote past the visible range.
  EXPECT_EQ(renderer.ProgressAt(241, 10), 1);
  EXPECT_EQ(renderer.ProgressAt(242, 10), -2);
}

TEST_F(MapDrawingTest, LayerTexts) {
  MapPlan plan;
  EnterMap(plan);
  FakeGraphic("far.png", 640, 480, 1, 1);
  FakeGraphic("small.png", 320, 240, 1, 1);
  FakeGraphic("Picture\\far.png", 640, 480, 1, 1);
  // The backslash marker text stands in the path; loading turns it back into a real backslash.
  const std::string markedPath = std::string("Picture") + kBackslashMarkerText + "far.png";
  struct Case {
    const char* name;
    ScrollLayerKind kind;
    std::string text;
    int32_t xSpeed, ySpeed, divisor;  // afterwards (from 1, 2, 3)
    std::string textAfter;
    size_t messages;
  };
  const Case cases[] = {
      {"name only", ScrollLayerKind::Panorama, "far.png", 1, 2, 3, "far.png", 0},
      {"x speed only", ScrollLayerKind::Panorama, "far.png\n4", 4, 2, 3, "far.png", 0},
      {"divisor clamped up", ScrollLayerKind::Panorama, "far.png\n0\n0\n5000", 0, 0, 999, "far.png", 0},
      {"divisor clamped down", ScrollLayerKind::Fog, "far.png\n0\n0\n-5000", 0, 0, -999, "far.png", 0},
      {"empty divisor line", ScrollLayerKind::Panorama, "far.png\n5\n6\n", 5, 6, 0, "far.png", 0},
      {"panorama drops carriage returns", ScrollLayerKind::Panorama, "far.png\r\n4", 4, 2, 3, "far.png", 0},
      {"fog keeps its carriage return", ScrollLayerKind::Fog, "far.png\r\n4", 4, 2, 3, "far.png\r", 2},
      // An expanded text's markers become codes again: the path's backslash marker loads "Picture\far.png".
      {"a bare name's marker", ScrollLayerKind::Panorama, markedPath, 1, 2, 3, markedPath, 0},
      {"the first line's marker", ScrollLayerKind::Fog, markedPath + "\n4", 4, 2, 3, "Picture\\far.png", 0},
      {"too small is reported and used", ScrollLayerKind::Panorama, "small.png", 1, 2, 3, "small.png", 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Messages().clear();
    const bool panorama = test.kind == ScrollLayerKind::Panorama;
    auto& settings = panorama ? SystemState.panoramaSettings : SystemState.fogSettings;
    std::string& text = panorama ? PanoramaText : FogText;
    int32_t& divisor = panorama ? PanoramaDivisor : FogDivisor;
    // Index 1 is the x speed and index 2 the y speed; both start at 1 and 2 with divisor 3, so
    // untouched lines keep those.
    settings = {-1, 1, 2};
    divisor = 3;
    text = test.text;
    Game_ScrollLayer layer(test.kind);
    layer.ChangeByText();
    EXPECT_EQ(settings[1], test.xSpeed);
    EXPECT_EQ(settings[2], test.ySpeed);
    EXPECT_EQ(divisor, test.divisor);
    EXPECT_EQ(text, test.textAfter);
    EXPECT_EQ(Messages().size(), test.messages);
    // Only the fog name keeping its "\r" fails to load, leaving the layer without a graphic.
    EXPECT_EQ(layer.graphic == -1, test.textAfter == "far.png\r");
  }
  ASSERT_FALSE(Messages().empty());
  // Messages are cleared per case, so what remains comes from the last case: the 320-pixel picture
  // reported as too small.
  EXPECT_NE(Messages()[0].line1.find("320"), std::string::npos);
}

TEST_F(MapDrawingTest, LayerParallaxOffsets) {
  MapPlan plan;
  plan.width = 40;
  EnterMap(plan);
  FakeGraphic("far.png", 640, 480, 1, 1);
  PanoramaText = "far.png";
  // Both speeds are 0, so drawnX moves only with the map scroll.
  SystemState.panoramaSettings = {-2, 0, 0};
  struct Case {
    int32_t divisor, scrollX, expectedX;
  };
  // Divisor 0 never follows the map; divisor 1 moves the image one pixel left per pixel scrolled (wrapped).
  const Case cases[] = {{0, 400, 0}, {1, 4, 8 * 640 - 8}, {2, 8, 8 * 640 - 8}, {-1, 4, 8}};
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "divisor " << test.divisor);
    PanoramaDivisor = test.divisor;
    Game_ScrollLayer layer(ScrollLayerKind::Panorama);
    // The flag is set on each fresh layer so ChangeByText loads the text. A first Scroll at scroll
    // 0 then fixes the starting offset at 0.
    PanoramaTextFlag = true;
    MapState.scrollX = 0;
    layer.ChangeByText();
    layer.Scroll();
    EXPECT_EQ(layer.drawnX, 0);
    MapState.scrollX = test.scrollX;
    layer.Scroll();
    EXPECT_EQ(layer.drawnX, test.expectedX);
  }
}

TEST_F(MapDrawingTest, SceneDrawOrder) {
  MapPlan plan;
  plan.width = 4;
  plan.height = 4;
  plan.flags[32 + 2] = 0x10;
  plan.cells.push_back({2, 1, 1, 2});
  EnterWithChips(plan);
  FakeGraphic("far.png", 640, 480, 1, 1);
  FakeGraphic("fog.png", 640, 480, 1, 1);
  FakeGraphic("hero.png", 96, 128, 3, 4);
  PanoramaText = "far.png";
  PanoramaTextFlag = true;
  FogText = "fog.png";
  FogTextFlag = true;
  // Fog opacity 128 shows as the "blend 2 128" the fog draw is checked against.
  SystemState.fogOpacity = 128;
  SystemState.fogDrawValue = 1;
  Game_Character player = CharacterAt(2, 2);
  player.SetGraphicName("hero.png");
  LivePlayer = &player;
  // Picture layers are recorded as "pictures n" so their place among the map's draws can be found.
  MapDrawing.drawPictureLayer = [](int layer) { Record().calls.push_back(FormatText("pictures %d", layer)); };
  Game_MapSceneDrawing scene;
  Record().calls.clear();
  scene.Draw();
  const auto& calls = Record().calls;
  // Returns calls.size() for a call never made. The chain of EXPECT_LT ending at calls.size()
  // therefore also proves that every one was made.
  auto at = [&](const std::string& call) {
    return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
  };
  const size_t panorama = at("rect 0 0 from 0 0 size 640 480 g2000");
  const size_t lowest = at("pictures -2");
  const size_t ground = at(FormatText("at 0 0 g%d", ChipHandle(0)));
  const size_t under = at("pictures -1");
  // The hero is the fourth fake graphic, hence g4002. Tile (1, 1) with a foot point of (48, 64)
  // puts its 32-pixel frame at 32 32.
  const size_t hero = at("at 32 32 g4002");
  const size_t upper = at(FormatText("at 32 32 g%d", ChipHandle(2)));
  const size_t fogBlend = at("blend 2 128");
  const size_t fog = at("rect 0 0 from 0 0 size 640 480 g3000");
  EXPECT_LT(panorama, lowest);
  EXPECT_LT(lowest, ground);
  EXPECT_LT(ground, under);
  EXPECT_LT(under, hero);
  EXPECT_LT(hero, upper);
  EXPECT_LT(upper, fogBlend);
  EXPECT_LT(fogBlend, fog);
  EXPECT_LT(fog, calls.size());
}

}  // namespace
