// Save records of characters and of the map state: round trips, records of older save formats written with the
// data kit, and damaged records refused without reading or sizing anything past their bytes.
#include "map_test_world.h"

#include "runtime/data/data_stream.h"
#include "tools/zarv-data/kit/map_save_writer.h"

namespace map_test {
namespace {

// Fixture for the save tests: releasing GameSaveStream after each test keeps one test's buffer,
// position and overflow flag from reaching the next.
class MapSave : public MapWorld {
 protected:
  void TearDown() override {
    GameSaveStream.Release();
    MapWorld::TearDown();
  }
};

// Version that both the runtime's own writers and the kit's writers are given for current-format
// records; the older-format tests use versions below it.
constexpr int16_t kCurrentVersion = 139;

// Sets nearly every saved field away from its default, so a field that is dropped on write or read
// shows up as a mismatch; the overlay list has an empty middle name so that empty entries are
// stored too.
Game_Character SampleCharacter() {
  Game_Character c = CharacterAt(6, 4);
  c.id = 3;
  c.lift = 2;
  c.erased = true;
  c.tileChip = 12;
  c.SetGraphicName("heroT.png");
  c.opacity = 200;
  c.blendMode = 1;
  c.direction = 4;
  c.pattern = 2;
  c.forcedRoute = true;
  c.passThrough = true;
  c.route.commands.push_back({4, {1}, ""});
  c.savedRoute.moveType = 2;
  c.moveType = 1;
  c.moveSpeed = 5;
  c.moveFrequency = 2;
  c.animSpeed = 4;
  c.routeIndex = 1;
  c.savedRouteIndex = 2;
  c.directionFixed = true;
  c.drawOnTop = true;
  c.turnedForRun = true;
  c.reservedList = {7, 8};
  c.walkAnimation = false;
  c.stepAnimation = true;
  c.flash2Color = 0x112233;
  c.flash2Length = 10;
  c.flash2Position = 3;
  c.flash2Mode = 1;
  c.stepSize = 2;
  c.opacityTarget = 100;
  c.opacityLength = 30;
  c.opacityFramesLeft = 12;
  c.overlayNames = {"over1.png", "", "over3.png"};
  c.fixedFrame = 4;
  c.maskFlag = 1;
  // These offsets feed the fineX and fineY checks: each pixel counts as 4 fine units, so the read
  // fineX is 6 * 64 + 4 * 5 = 404.
  c.pixelOffsetX = 5;
  c.pixelOffsetY = 7;
  c.animateStanding = 1;
  return c;
}

// Adapter for MakeSaveRecord, which passes the record as an untyped pointer together with the
// version to write.
void WriteCharacter(const void* record, int16_t version) {
  WriteCharacterRecord(*static_cast<const Game_Character*>(record), version);
}

void WriteMapState(const void* record, int16_t version) {
  WriteMapStateRecord(*static_cast<const Game_MapState*>(record), version);
}

// Writes the record twice: the first pass's end position gives the size, and the second pass
// writes into a buffer of that size. No overflow on the second pass means the measured size was
// enough.
std::vector<uint8_t> OwnBytes(const Game_Character& c) {
  GameSaveStream.saveFormatVersion = kCurrentVersion;
  GameSaveStream.BeginWrite(true);
  c.WriteState();
  const int32_t size = GameSaveStream.position;
  GameSaveStream.BeginWrite(false, size);
  c.WriteState();
  EXPECT_FALSE(GameSaveStream.overflow);
  return GameSaveStream.buffer;
}

// The runtime's bytes must equal the kit's bytes, and reading them must use up exactly the whole
// record.
TEST_F(MapSave, ACharacterRoundTripsAndTheKitWritesTheSameBytes) {
  const Game_Character original = SampleCharacter();
  const std::vector<uint8_t> bytes = OwnBytes(original);
  EXPECT_EQ(bytes, MakeSaveRecord(WriteCharacter, &original, kCurrentVersion));
  GameSaveStream.Fill(bytes);
  GameSaveStream.saveFormatVersion = kCurrentVersion;
  Game_Character read;
  ASSERT_TRUE(read.ReadState());
  EXPECT_EQ(GameSaveStream.position, GameSaveStream.size);
  EXPECT_EQ(read.id, 3);
  EXPECT_EQ(read.graphicName, "heroT.png");
  EXPECT_EQ(read.sheetKind, 1);
  EXPECT_EQ(read.route, original.route);
  EXPECT_EQ(read.savedRoute, original.savedRoute);
  EXPECT_EQ(read.reservedList, original.reservedList);
  EXPECT_EQ(read.overlayNames, original.overlayNames);
  EXPECT_EQ(read.stepSize, 2);
  EXPECT_EQ(read.flash2Color, 0x112233);
  EXPECT_EQ(read.opacityFramesLeft, 12);
  EXPECT_EQ(read.animateStanding, 1);
  EXPECT_TRUE(read.turnedForRun && read.drawOnTop && read.directionFixed && read.erased);
  // The drawn position includes the pixel offsets.
  EXPECT_EQ(read.fineX, 6 * 64 + 4 * 5);
  EXPECT_EQ(read.fineY, 4 * 64 + 4 * 7);
  EXPECT_FALSE(read.IsMoving());
}

// Each case names the field groups a record of that version holds: 111 has none of the three, 112
// adds the animation flags, 137 adds the step size, and 138 adds overlays and pixel offsets.
// animateStanding is missing from all of them.
TEST_F(MapSave, OlderCharacterRecordsLeaveTheirMissingGroupsAlone) {
  const Game_Character original = SampleCharacter();
  struct Case {
    int16_t version;
    bool animationFlags, stepSize, overlays;
  } cases[] = {{111, false, false, false}, {112, true, false, false}, {137, true, true, false},
               {138, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    GameSaveStream.Fill(MakeSaveRecord(WriteCharacter, &original, c.version));
    GameSaveStream.saveFormatVersion = c.version;
    Game_Character read;
    // Preset to the opposite of the sample's values, so each flag shows whether the record
    // supplied it.
    read.walkAnimation = true;
    read.stepAnimation = false;
    ASSERT_TRUE(read.ReadState());
    EXPECT_EQ(GameSaveStream.position, GameSaveStream.size);
    EXPECT_EQ(read.walkAnimation, !c.animationFlags);
    EXPECT_EQ(read.stepAnimation, c.animationFlags);
    EXPECT_EQ(read.stepSize, c.stepSize ? 2 : 1);
    EXPECT_EQ(read.pixelOffsetX, c.overlays ? 5 : 0);
    // For example, at version 137 no pixel offset is stored, so fineX stays at 6 * 64 = 384.
    EXPECT_EQ(read.fineX, 6 * 64 + (c.overlays ? 20 : 0));
    EXPECT_EQ(read.overlayNames.size(), c.overlays ? 3u : 0u);
    EXPECT_EQ(read.animateStanding, 0);
  }
}

TEST_F(MapSave, DamagedCharacterRecordsAreRefused) {
  // The reserved-list offset is found by adding up the fixed-size fields and the bytes the kit
  // writes for the sample's two routes, so it tracks the route encoding.
  const std::vector<uint8_t> good = OwnBytes(SampleCharacter());
  // Offsets of the reserved-list count and the overlay count in the sample's record.
  const size_t reservedAt = 4 * 4 + 1 + 4 + 2 + 10 + 4 * 2 + 2 + MakeSaveRecord([](const void*, int16_t) {
    const Game_Character sample = SampleCharacter();
    WriteMoveRoute(sample.route);
    WriteMoveRoute(sample.savedRoute);
  }, nullptr, kCurrentVersion).size() + 6 * 2 + 3;
  // Each case overwrites bytes at an offset with a count that is either negative or too large for
  // the remaining bytes. The four-byte reserved count is little-endian, so FF FF FF 0F is
  // 0x0FFFFFFF. The two-byte overlay count lies past the reserved count and its two 4-byte
  // entries.
  struct Case {
    const char* name;
    size_t at;
    std::vector<uint8_t> stored;
  } cases[] = {
      {"reserved count beyond the bytes", reservedAt, {0xFF, 0xFF, 0xFF, 0x0F}},
      {"negative reserved count", reservedAt, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"overlay count beyond the bytes", reservedAt + 4 + 8 + 2 + 16 + 4 + 12, {0xFF, 0x7F}},
      {"negative overlay count", reservedAt + 4 + 8 + 2 + 16 + 4 + 12, {0x00, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    // Keeps the patch inside the record, so that each case tests the count and not the end of the
    // buffer.
    ASSERT_LE(c.at + c.stored.size(), bytes.size());
    std::copy(c.stored.begin(), c.stored.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
    GameSaveStream.Fill(bytes);
    GameSaveStream.saveFormatVersion = kCurrentVersion;
    Game_Character read;
    EXPECT_FALSE(read.ReadState());
    // A refused count has to set the stream's overflow flag; the read cannot stop at an empty
    // list.
    EXPECT_TRUE(GameSaveStream.overflow);
  }
  // Every prefix shorter than the whole record must be refused. Stepping by 7 keeps the loop short
  // but still cuts inside many different fields.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    GameSaveStream.Fill(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    GameSaveStream.saveFormatVersion = kCurrentVersion;
    Game_Character read;
    EXPECT_FALSE(read.ReadState()) << cut;
  }
}

class MapStateSave : public MapSave {
 protected:
  // Flags are i * 3, so each of the 40 entries is different. The scroll, graphic names, flag
  // entry, event move and zoom are changed after entering, so a round trip shows they come from
  // the save and not from the map file.
  void EnterSampleMap() {
    MapPlan plan;
    plan.cells = {{0, 1, 1, 5}, {2, 3, 2, 100203}};
    plan.events = {EventAt(0, 1, 1, "a.png"), EventAt(2, 3, 2, "b.png")};
    plan.flags.assign(40, 0);
    for (size_t i = 0; i < plan.flags.size(); ++i) plan.flags[i] = static_cast<int32_t>(i * 3);
    EnterMap(plan);
    MapState.scrollX = 12;
    MapState.scrollY = 34;
    MapState.baseChipGraphic = "chips.png";
    MapState.autotileGraphics[30] = "auto31.png";
    MapState.flagTable[5] = 0x200;
    MapState.events[1].MoveLeft(false);
    MapState.events[1].pixelOffsetY = 3;
    MapState.zoomTarget = 150;
    MapState.zoomCurrentX = 77;
  }
  // Same two-pass measure-then-write as OwnBytes; leaveOutLayers is passed to both passes so that
  // their sizes agree.
  std::vector<uint8_t> OwnSection(bool leaveOutLayers = false) {
    GameSaveStream.saveFormatVersion = kCurrentVersion;
    GameSaveStream.BeginWrite(true);
    MapState.WriteState(leaveOutLayers);
    const int32_t size = GameSaveStream.position;
    GameSaveStream.BeginWrite(false, size);
    MapState.WriteState(leaveOutLayers);
    EXPECT_FALSE(GameSaveStream.overflow);
    return GameSaveStream.buffer;
  }
  bool ReadInto(Game_MapState& state, const std::vector<uint8_t>& bytes, int16_t version, bool enterMap) {
    GameSaveStream.Fill(bytes);
    GameSaveStream.saveFormatVersion = version;
    return state.ReadState(enterMap);
  }
};

// The fresh state keeps the tile sets, because reading with enterMap true rebuilds baseFlagTable
// from the map's own tile set.
TEST_F(MapStateSave, TheMapStateRoundTripsIntoAFreshStateEnteringTheMap) {
  EnterSampleMap();
  const Game_MapState saved = MapState;
  const std::vector<uint8_t> bytes = OwnSection();
  EXPECT_EQ(bytes, MakeSaveRecord(WriteMapState, &saved, kCurrentVersion));
  MapState = Game_MapState();
  MapState.tileSets = saved.tileSets;
  ASSERT_TRUE(ReadInto(MapState, bytes, kCurrentVersion, true));
  EXPECT_EQ(GameSaveStream.position, GameSaveStream.size);
  EXPECT_EQ(MapState.mapId, 0);
  EXPECT_EQ(MapState.scrollX, 12);
  EXPECT_EQ(MapState.scrollY, 34);
  EXPECT_EQ(MapState.mapData.layers, saved.mapData.layers);
  EXPECT_EQ(MapState.baseChipGraphic, "chips.png");
  EXPECT_EQ(MapState.autotileGraphics[30], "auto31.png");
  EXPECT_EQ(MapState.flagTable, saved.flagTable);
  EXPECT_EQ(MapState.baseFlagTable, saved.baseFlagTable);  // from the map's own tile set
  EXPECT_EQ(MapState.tagTable, saved.tagTable);
  ASSERT_EQ(MapState.events.size(), 2u);
  EXPECT_EQ(MapState.events[1].x, saved.events[1].x);
  EXPECT_EQ(MapState.events[1].pixelOffsetY, 3);
  EXPECT_EQ(MapState.events[1].graphicName, "b.png");
  EXPECT_EQ(MapState.zoomTarget, 150);
  EXPECT_EQ(MapState.zoomCurrentX, 77);
}

// A game that has saves leave out the map's layers (system variable 127) gets one marker in their place: the
// section is shorter by the three layers less one value, and reading it keeps the layers of the map file.
TEST_F(MapStateSave, LeftOutLayersAreOneMarkerAndReadBackFromTheMapFile) {
  EnterSampleMap();
  const Game_MapState saved = MapState;
  const std::vector<uint8_t> whole = OwnSection();
  const std::vector<uint8_t> bytes = OwnSection(true);
  const size_t cells = size_t(saved.GetWidth()) * size_t(saved.GetHeight());
  // For the sample's 6 x 4 map that is 24 cells: 3 * 24 - 1 = 71 four-byte values, so the section
  // is 284 bytes shorter.
  EXPECT_EQ(bytes.size(), whole.size() - (3 * cells - 1) * 4);
  // map ID, scroll x and y, width, height, then the marker.
  EXPECT_EQ(bytes[20], 0xFF);
  EXPECT_EQ(bytes[23], 0xFF);
  // Static so that the captureless lambda can count calls; it is reset each run because the static
  // outlives the test.
  static int reloads;
  reloads = 0;
  MapServices.requestTileLayerReload = [] { ++reloads; };
  MapState = Game_MapState();
  MapState.tileSets = saved.tileSets;
  ASSERT_TRUE(ReadInto(MapState, bytes, kCurrentVersion, true));
  EXPECT_EQ(GameSaveStream.position, GameSaveStream.size);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(MapState.baseChipGraphic, "chips.png");
  EXPECT_EQ(MapState.zoomCurrentX, 77);
  // Reading only asks for one reload; the layers match the saved ones only after the reload itself
  // runs.
  MapState.ReloadTileLayers(0);
  EXPECT_EQ(MapState.mapData.layers, saved.mapData.layers);
}

TEST_F(MapStateSave, AVersion137FlagTableGainsTheSixteenNewAutotileEntries) {
  EnterSampleMap();
  // The saved table has 36 entries: 100 to 115 at 0 to 15, a filler of 7 at 16 to 31, and 116 to
  // 119 at 32 to 35. Writing at version 137 drops 16 to 31, so the record holds 20 entries and the
  // reader fills the gap with zeros; no 7 may come back.
  Game_MapState saved = MapState;
  // The running table has the 16 later autotile entries at 16 to 31; a version 137 save leaves them out.
  saved.flagTable.resize(36);
  for (size_t i = 0; i < 36; ++i) {
    saved.flagTable[i] = i < 16 ? static_cast<int32_t>(100 + i) : i < 32 ? 7 : static_cast<int32_t>(100 + i - 16);
  }
  MapState = Game_MapState();
  MapState.tileSets = saved.tileSets;
  ASSERT_TRUE(ReadInto(MapState, MakeSaveRecord(WriteMapState, &saved, 137), 137, true));
  ASSERT_EQ(MapState.flagTable.size(), 36u);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(MapState.flagTable[i], static_cast<int32_t>(100 + i));
  for (size_t i = 16; i < 32; ++i) EXPECT_EQ(MapState.flagTable[i], 0);
  for (size_t i = 32; i < 36; ++i) EXPECT_EQ(MapState.flagTable[i], static_cast<int32_t>(100 + i - 16));
  EXPECT_EQ(MapState.autotileGraphics[30], "");  // 15 names at this version
}

// The version 110 record is written without layers. The read asks for one reload and leaves the
// layer cells empty until that reload runs.
TEST_F(MapStateSave, OldFormatsReadTheNoLayersMarkAndTakeTheTileSetsFlags) {
  EnterSampleMap();
  const Game_MapState saved = MapState;
  static int reloads;
  reloads = 0;
  MapServices.requestTileLayerReload = [] { ++reloads; };
  GameSaveStream.saveFormatVersion = 110;
  GameSaveStream.BeginWrite(true);
  WriteMapStateRecord(saved, 110, false);
  GameSaveStream.BeginWrite(false, GameSaveStream.position);
  WriteMapStateRecord(saved, 110, false);
  const std::vector<uint8_t> bytes = GameSaveStream.buffer;
  MapState = Game_MapState();
  MapState.tileSets = saved.tileSets;
  ASSERT_TRUE(ReadInto(MapState, bytes, 110, true));
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(MapState.mapData.layers[0][0][0], kEmptyTileValue);
  // Below version 115 the flags come from the map's tile set again.
  EXPECT_EQ(MapState.flagTable, saved.tileSets[0].flags);
  EXPECT_EQ(MapState.zoomTarget, 100);  // no zoom before 114
}

// The save holds three events against the map's two; the reader keeps all three and reports one
// message whose third line is filled in.
TEST_F(MapStateSave, FewerEventsOnTheMapThanInTheSaveAreWarnedAboutAndPadded) {
  EnterSampleMap();
  Game_MapState saved = MapState;
  saved.events.push_back(saved.events[0]);
  MapState = Game_MapState();
  MapState.tileSets = saved.tileSets;
  Messages().clear();
  ASSERT_TRUE(ReadInto(MapState, MakeSaveRecord(WriteMapState, &saved, kCurrentVersion), kCurrentVersion, true));
  EXPECT_EQ(MapState.events.size(), 3u);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_FALSE(Messages()[0].line3.empty());
}

TEST_F(MapStateSave, DamagedSectionsAreRefused) {
  EnterSampleMap();
  const std::vector<uint8_t> good = OwnSection();
  // Three layers of 6 x 4 cells at 4 bytes each, 288 bytes, come after the 20-byte header, so the
  // names start at 308.
  const size_t layerBytes = 3 * 6 * 4 * 4;
  const size_t afterLayers = 20 + layerBytes;
  size_t namesBytes = 4 + 10;  // "chips.png"
  // Each name costs 4 bytes plus its length plus one, so an empty name takes 5 bytes. This gives
  // 14 + 30 * 5 + 15 = 179 bytes of names, a flag count at 487, and the event count at 487 + 4 +
  // 160 = 651.
  for (int i = 0; i < 31; ++i) namesBytes += 4 + (i == 30 ? 11 : 1);
  const size_t flagCountAt = afterLayers + namesBytes;
  const size_t eventCountAt = flagCountAt + 4 + 40 * 4;
  struct Case {
    const char* name;
    size_t at;
    int32_t value;
  } cases[] = {
      {"width unlike the map's", 12, 7},
      {"height unlike the map's", 16, 3},
      {"negative width", 12, -6},
      {"flag count beyond the bytes", flagCountAt, 0x10000000},
      {"negative flag count", flagCountAt, -1},
      {"event count beyond the bytes", eventCountAt, 1000000},
      {"negative event count", eventCountAt, -2},
      {"reserved count beyond the bytes", good.size() - 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    // Stores the value little-endian over the four bytes at the offset.
    for (int i = 0; i < 4; ++i) bytes[c.at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
    Game_MapState state;
    state.tileSets = MapState.tileSets;
    GameSaveStream.Fill(bytes);
    GameSaveStream.saveFormatVersion = kCurrentVersion;
    // A width or height that differs from the map's can only be caught when entering the map, so
    // only those two cases read with enterMap true.
    EXPECT_FALSE(state.ReadState(c.at == 12 || c.at == 16));
    EXPECT_TRUE(GameSaveStream.overflow);
  }
  // Without entering the map, a section's own layers are bounded by its bytes.
  std::vector<uint8_t> wide = good;
  // This sets the low bytes of the width 6 to make it 65535. Without the map to compare against,
  // the reader must refuse three layers that large because the bytes cannot hold them.
  wide[12] = 0xFF;
  wide[13] = 0xFF;
  Game_MapState state;
  GameSaveStream.Fill(wide);
  GameSaveStream.saveFormatVersion = kCurrentVersion;
  EXPECT_FALSE(state.ReadState(false));
  // Prefixes are cut every 13 bytes; each one must fail, even when the map is not entered.
  for (size_t cut = 0; cut < good.size(); cut += 13) {
    Game_MapState cutState;
    GameSaveStream.Fill(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    GameSaveStream.saveFormatVersion = kCurrentVersion;
    EXPECT_FALSE(cutState.ReadState(false)) << cut;
  }
}

}  // namespace
}  // namespace map_test
