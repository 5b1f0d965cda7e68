// Saves of every older format that the readers still take, made by the writer kit from one state taken mid-game:
// each loads with the items its version carries, keeps the fresh values of the items it lacks, and saves back as
// the newest format.
#include "save_test_world.h"

#include "runtime/data/marked_text.h"
#include "runtime/data/character_set.h"
#include "runtime/services/text_encoding.h"
#include "runtime/services/text_helpers.h"
#include "tools/zarv-data/kit/save_body_writer.h"
#include "tools/zarv-data/kit/save_dump.h"

#include <functional>
#include <set>

namespace save_test {
namespace {

// A display marker in the two-byte form of saves older than 125.
const std::string kShortMarkerText = std::string("a\x01") + "\x05" + "b";

using Getter = std::function<std::string(const Game_SaveState&)>;

// Every item is turned into text so numbers, names and counts all compare through one getter type.
std::string Str(int64_t v) { return std::to_string(v); }
// An entry of a list, or "missing".
template <class List>
std::string At(const List& list, size_t i) {
  // Returning a marker instead of throwing lets a shorter loaded list still compare: a 20-entry
  // flag table asked for entry 35 gives "missing", not an exception.
  return i < list.size() ? Str(list[i]) : std::string("missing");
}

// One item that a version gate adds or reshapes: the first version that carries it as it is now, how to read it
// from a loaded state and, when an older save gives something other than a fresh state's value, what it gives
// (from `presentSince` on; before that the item is absent and fresh).
struct GatedItem {
  // 0 marks items every format carries; the test collects only nonzero values as versions to
  // write.
  int16_t since;
  // Shown in SCOPED_TRACE and failure messages so a mismatch names its item.
  const char* name;
  Getter get;
  // Left null, a save older than `since` is expected to hold the fresh state's value.
  std::function<std::string(const Game_SaveState& rich)> older = nullptr;
  // The default 0 means the item is read from every version the test writes.
  int16_t presentSince = 0;

  // Picks the expected text by version, with the presentSince check first. For "a later autotile
  // flag" (since 138, older gives "0", presentSince 115), version 110 gives the fresh state's flag
  // 20, version 120 gives "0", and version 138 gives the rich value 0x1200 + 20 = 4628.
  std::string Expected(const Game_SaveState& rich, const Game_SaveState& fresh, int16_t version) const {
    if (version < presentSince) return get(fresh);
    if (version >= since) return get(rich);
    // Between presentSince and since, either the older mapping of the rich value or the fresh
    // value.
    return older ? older(rich) : get(fresh);
  }
};

// at(1) throws when a state has fewer than two events; Fresh() resizes its events to 2 so
// fresh-state getters can use this.
const Game_Character& Event1(const Game_SaveState& s) { return s.map.events.at(1); }
// at() throws on a missing picture; getters that must also read short tables use PictureOrFresh.
const Game_PictureEntry& Picture(const Game_SaveState& s, size_t i) { return s.pictures.entries.at(i); }
// A picture absent from the loaded table reads as a fresh record.
const Game_PictureEntry& PictureOrFresh(const Game_SaveState& s, size_t i) {
  // A default record built once and shared; it is returned by reference, so it must outlive every
  // caller.
  static const Game_PictureEntry fresh;
  // Fresh() holds one picture, so index 1 there falls back to the default record.
  return i < s.pictures.entries.size() ? s.pictures.entries[i] : fresh;
}

// Builds a new list on each call; the round-trip check pairs values with items by index in one
// list.
std::vector<GatedItem> GatedItems() {
  return {
      // Items every format carries: a wrong skip in any gate shifts them.
      {0, "string variable", [](const auto& s) { return s.variables.strings.at(1); }},
      {0, "variable", [](const auto& s) { return Str(s.variables.variables.at(0).at(3)); }},
      {0, "event x", [](const auto& s) { return Str(Event1(s).x); }},
      {0, "player x", [](const auto& s) { return Str(s.player.x); }},
      {0, "follower x", [](const auto& s) { return Str(s.player.followers.at(1).x); }},
      {0, "step history", [](const auto& s) { return Str(static_cast<int64_t>(s.player.stepHistory.size())); }},
      {0, "play time", [](const auto& s) { return Str(s.system.playTimeSeconds); }},
      {0, "system move value", [](const auto& s) { return Str(s.system.moveValue); }},
      {0, "picture file", [](const auto& s) { return Picture(s, 0).fileName; }},
      {0, "picture pattern", [](const auto& s) { return Str(Picture(s, 0).pattern); }},
      {0, "database rows", [](const auto& s) { return Str(s.variableDatabase.GetRowCount(0)); }},
      {0, "database cell", [](const auto& s) { return Str(GetDatabaseInt(s.variableDatabase, 0, 4, 0)); }},
      {0, "map reserved list", [](const auto& s) { return Str(static_cast<int64_t>(s.map.reservedList.size())); }},
      {0, "autotile name 6", [](const auto& s) { return s.map.autotileGraphics[6]; }},
      // Map state.
      // Before 115 the flags come from the map's tile set again, whatever the save holds (the byte-wide flags
      // before 100 show only in the items after them reading right).
      {115, "flags from the save", [](const auto& s) { return At(s.map.flagTable, 35); }},
      {105, "map width", [](const auto& s) { return Str(s.map.mapData.header.width); }},
      {105, "layer cell", [](const auto& s) {
         // Both layers and rows are checked before indexing, so a state without layer 1 or row 2
         // reads as "none" instead of throwing.
         const auto& layers = s.map.mapData.layers;
         return layers.size() < 2 || layers[1].size() < 3 ? std::string("none") : At(layers[1][2], 3);
       }},
      {114, "zoom", [](const auto& s) { return Str(s.map.zoomTarget); }},
      {115, "autotile name 14", [](const auto& s) { return s.map.autotileGraphics[14]; }},
      {138, "autotile name 30", [](const auto& s) { return s.map.autotileGraphics[30]; }},
      {138, "a later autotile flag", [](const auto& s) { return At(s.map.flagTable, 20); },
       [](const auto&) { return std::string("0"); }, 115},
      {138, "flag count", [](const auto& s) { return Str(static_cast<int64_t>(s.map.flagTable.size())); },
       [](const auto& r) { return Str(static_cast<int64_t>(r.map.flagTable.size())); }, 115},
      // Characters: a map event and a follower.
      {112, "event animation flags",
       [](const auto& s) { return Str(Event1(s).walkAnimation) + Str(Event1(s).stepAnimation); }},
      {115, "event second flash", [](const auto& s) { return Str(Event1(s).flash2Color); }},
      {120, "event step size", [](const auto& s) { return Str(Event1(s).stepSize); }},
      {133, "event opacity change", [](const auto& s) { return Str(Event1(s).opacityTarget); }},
      {138, "event overlays", [](const auto& s) { return Str(static_cast<int64_t>(Event1(s).overlayNames.size())); }},
      {138, "event pixel offset", [](const auto& s) { return Str(Event1(s).pixelOffsetX); }},
      {139, "event standing animation", [](const auto& s) { return Str(Event1(s).animateStanding); }},
      {120, "follower step size", [](const auto& s) { return Str(s.player.followers.at(2).stepSize); }},
      {139, "player standing animation", [](const auto& s) { return Str(s.player.animateStanding); }},
      // Player.
      {138, "pixel history", [](const auto& s) { return Str(static_cast<int64_t>(s.player.pixelHistoryX.size())); }},
      // Variable store: int16 text lengths before 111, two-byte markers before 125.
      {111, "string with int32 length", [](const auto& s) { return s.variables.strings.at(2); },
       [](const auto& r) { return r.variables.strings.at(2); }},
      {125, "string variable markers", [](const auto& s) { return s.variables.strings.at(3); },
       [](const auto& r) { return ConvertShortMarkers(r.variables.strings.at(3)); }},
      {125, "common self string markers", [](const auto& s) { return s.variables.commonSelfStrings.at(0).at(1); },
       [](const auto& r) { return ConvertShortMarkers(r.variables.commonSelfStrings.at(0).at(1)); }},
      // System state.
      {98, "system value 21", [](const auto& s) { return Str(s.system.systemValue21); }},
      {100, "party slots", [](const auto& s) { return Str(s.system.partySlots.at(2)); }},
      {100, "dispatch value", [](const auto& s) { return Str(s.system.dispatchValueA); }},
      {101, "pad buttons", [](const auto& s) { return Str(s.system.padButtons[3]); }},
      {102, "party display", [](const auto& s) { return Str(s.system.partyDisplayValue); }},
      {103, "system string", [](const auto& s) { return s.system.systemString0; }},
      {104, "frame value", [](const auto& s) { return Str(s.system.frameValue); }},
      {106, "music volume", [](const auto& s) { return Str(s.system.musicVolume); }},
      {108, "music file", [](const auto& s) { return s.system.musicFile; }},
      {109, "panorama file", [](const auto& s) { return s.system.systemTexts[0]; }},
      {110, "party flag", [](const auto& s) { return Str(s.system.partyFlag); }},
      {119, "system text 2", [](const auto& s) { return s.system.systemTexts[2]; }},
      {125, "system text markers", [](const auto& s) { return s.system.systemTexts[1]; },
       [](const auto& r) { return ConvertShortMarkers(r.system.systemTexts[1]); }, 109},
      {121, "character draw value", [](const auto& s) { return Str(s.system.characterDrawValue); }},
      {122, "string input value", [](const auto& s) { return Str(s.system.stringInputValue); }},
      {124, "move command value", [](const auto& s) { return Str(s.system.moveCommandValue); }},
      {126, "system value 23", [](const auto& s) { return Str(s.system.systemValue23); }},
      {128, "tile value", [](const auto& s) { return Str(s.system.tileValue); }},
      {129, "text value", [](const auto& s) { return Str(s.system.textValue); }},
      {130, "map draw value", [](const auto& s) { return Str(s.system.mapDrawValue); }},
      {131, "map state value", [](const auto& s) { return Str(s.system.saveWithoutTileLayers); }},
      {132, "character values", [](const auto& s) { return Str(s.system.characterValues[1]); }},
      {134, "input flag 0", [](const auto& s) { return Str(s.system.inputFlags[0]); }},
      {136, "input flag 1", [](const auto& s) { return Str(s.system.inputFlags[1]); }},
      {137, "screen y value", [](const auto& s) { return Str(s.system.screenYValue); }},
      {138, "effect value", [](const auto& s) { return Str(s.system.effectValue); }},
      {138, "font names", [](const auto& s) { return s.system.fontNames.at(1); }},
      // Pictures: a file picture and a string picture.
      {105, "picture effect 1", [](const auto& s) { return Str(Picture(s, 0).effect1ColorTarget); }},
      {107, "picture follows map", [](const auto& s) { return Str(Picture(s, 0).followsMap); }},
      {114, "picture corners", [](const auto& s) { return Str(static_cast<int64_t>(Picture(s, 0).cornerXTarget[2])); }},
      {115, "picture effect 5", [](const auto& s) { return Str(Picture(s, 0).effect5Color); }},
      {115, "picture shown line", [](const auto& s) { return Str(Picture(s, 0).shownLine); }},
      {116, "picture effect 7", [](const auto& s) { return Str(Picture(s, 0).effect7A); }},
      {117, "picture effect 8", [](const auto& s) { return Str(Picture(s, 0).effect8A); }},
      {118, "picture shape", [](const auto& s) { return Str(Picture(s, 0).shapeKind); }},
      {125, "string picture markers", [](const auto& s) { return PictureOrFresh(s, 1).textSprite.sourceText; },
       [](const auto& r) { return ConvertShortMarkers(Picture(r, 1).textSprite.sourceText); }},
      {129, "picture effect 12", [](const auto& s) { return Str(Picture(s, 0).effect12[1]); }},
      {135, "picture movie volume", [](const auto& s) { return Str(Picture(s, 0).movieVolume); }},
      {137, "picture filters", [](const auto& s) { return Str(static_cast<int64_t>(Picture(s, 0).filterList.size())); }},
      {137, "picture cut", [](const auto& s) { return Str(Picture(s, 0).cutWidth); }},
      // Variable database.
      {125, "database string markers", [](const auto& s) { return GetDatabaseString(s.variableDatabase, 0, 1, 1); },
       [](const auto& r) { return ConvertShortMarkers(GetDatabaseString(r.variableDatabase, 0, 1, 1)); }},
  };
}

// Each test writes files through the kit, then reads them back through a fresh save manager.
class OldSaves : public SaveWorld {
 protected:
  // The played state with a distinct value in every gated item.
  Game_SaveState RichState() {
    // The game is played first so the copied state is taken mid-game; the lines after it overwrite
    // only the gated items.
    PlaySomeGame();
    Game_SaveState r;
    r.CopyRunningGame();
    // Grows the list only, so indexes 2 and 3 exist; a longer list is left as it is.
    if (r.variables.strings.size() < 4) r.variables.strings.resize(4);
    // A 300-character text, longer than one byte can count, checked in every version through
    // "string with int32 length".
    r.variables.strings[2] = std::string(300, 'w');
    // Below version 125 the loaded text is expected to equal ConvertShortMarkers of this text;
    // from 125 on it comes back unchanged.
    r.variables.strings[3] = kShortMarkerText;
    // One common event's self strings with five slots; only slot 1 is read.
    r.variables.commonSelfStrings.assign(1, std::vector<std::string>(5));
    r.variables.commonSelfStrings[0][1] = kShortMarkerText;
    r.map.reservedList = {1, 2};
    r.map.autotileGraphics[6] = "auto6.png";
    r.map.autotileGraphics[14] = "auto14.png";
    r.map.autotileGraphics[30] = "auto30.png";
    // Forty flags, each distinct, so a read shifted by one entry changes the result: flag 35 is
    // 0x1200 + 35 = 4643 and flag 20 is 4628.
    r.map.flagTable.assign(40, 0);
    for (size_t i = 0; i < r.map.flagTable.size(); ++i) r.map.flagTable[i] = static_cast<int32_t>(0x1200 + i);
    // at() throws unless the running game's map has layer 1 with row 2 and a fourth cell.
    r.map.mapData.layers.at(1).at(2).at(3) = 5;
    r.map.zoomTarget = 150;
    Game_Event& e = r.map.events.at(1);
    // With these two flags the combined item reads "01" (walk, then step).
    e.walkAnimation = false;
    e.stepAnimation = true;
    e.flash2Color = 0x334455;
    e.stepSize = 2;
    e.opacityTarget = 77;
    e.overlayNames = {"o1.png", "o2.png"};
    e.pixelOffsetX = 3;
    e.animateStanding = 1;
    r.player.followers.at(2).stepSize = 4;
    r.player.animateStanding = 1;
    Game_SystemState& y = r.system;
    y.moveValue = 5;
    y.systemValue21 = 21;
    y.partySlots = {3, 4, 5, 6, 7};
    y.dispatchValueA = 8;
    y.padButtons = {1, 2, 3, 4, 5, 6};
    y.partyDisplayValue = 9;
    y.systemString0 = "s0";
    y.frameValue = 10;
    y.musicVolume = 55;
    y.musicFile = "BGM/song.ogg";
    // Index 0 is the panorama item, 1 holds markers for "system text markers", 2 is "system text
    // 2".
    y.systemTexts = {"pano.png", kShortMarkerText, "text2", "text3", "text4"};
    y.partyFlag = 1;
    y.characterDrawValue = 11;
    y.stringInputValue = 12;
    y.moveCommandValue = 13;
    y.systemValue23 = 14;
    y.tileValue = 1;
    y.textValue = 15;
    y.mapDrawValue = 16;
    y.saveWithoutTileLayers = 17;
    y.characterValues = {18, 19};
    y.inputFlags = {0, 0};
    y.screenYValue = 20;
    y.effectValue = 22;
    y.fontNames.at(1) = "Font B";
    // The running game must already hold picture 0; at() throws otherwise.
    Game_PictureEntry& p = r.pictures.entries.at(0);
    p.pattern = 2;
    p.effect1ColorTarget = 23;
    p.followsMap = 1;
    p.cornerXTarget[2] = 24;
    p.effect5Color = 25;
    p.shownLine = 26;
    p.effect7A = 27;
    p.effect8A = 28;
    p.shapeKind = 2;
    p.effect12[1] = 29;
    p.movieVolume = 30;
    // Two filters, so "picture filters" compares a count of 2.
    p.filterList = {{1, 2}, {3}};
    p.cutWidth = 31;
    // A second entry holding text goes at index 1, which "string picture markers" reads.
    Game_PictureEntry text;
    text.pictureNumber = 13;
    text.isTextPicture = 1;
    text.textSprite.sourceText = kShortMarkerText;
    r.pictures.entries.push_back(text);
    // EXPECT rather than ASSERT: a failed write is reported but the state is still returned.
    EXPECT_TRUE(SetDatabaseString(r.variableDatabase, 0, 1, 1, kShortMarkerText));
    return r;
  }

  // The slot's cache entry after a fresh read of its file.
  const Game_SaveState* Load(int32_t slot) {
    // A new manager drops every cached entry, so the file is read from disk and not served from an
    // earlier load.
    SaveManager = Game_SaveManager();
    // On a failed read the caller gets null, which each test stops on through ASSERT_NE.
    if (!SaveManager.LoadSaveFile(slot, false, false, kDefaultSavePrefix)) return nullptr;
    // The key uses the same pattern as the writes, with at least two digits: slot 9 becomes
    // "Save/SaveData09.sav". The pointer targets the manager, which the next Load replaces, so
    // callers read through it before then.
    return &SaveManager.Entry(ExeFolder + FormatText("Save/SaveData%.2i.sav", slot));
  }

  // What a loaded state holds for items its save lacks: a fresh state's values, with the map reset as a read
  // does.
  static const Game_SaveState& Fresh() {
    // Built once on first use and shared by every test in the process.
    static const Game_SaveState fresh = [] {
      Game_SaveState s;
      // Resets the map as a read does, so items a save lacks compare against the reset values.
      s.map.Reset();
      // Sizes each list so getters using at() find their entries: two events for Event1, one
      // picture, four strings and one common event's five self strings.
      s.map.events.resize(2);
      s.pictures.entries.resize(1);
      s.variables.strings.resize(4);
      s.variables.commonSelfStrings.assign(1, std::vector<std::string>(5));
      // Cleared so "pixel history" expects a count of 0 from saves older than 138.
      s.player.pixelHistoryX.clear();
      // Matches the reads before 115, which take the flags from the map's first tile set; without
      // tile sets the reset table stays.
      if (!s.map.tileSets.empty()) s.map.flagTable = s.map.tileSets[0].flags;
      return s;
    }();
    return fresh;
  }
};

TEST_F(OldSaves, EveryGatedVersionLoadsItsItemsAndSavesBackAsTheNewest) {
  const Game_SaveState rich = RichState();
  const std::vector<GatedItem> items = GatedItems();
  // A set sorts and drops duplicates, so each version is written once, in ascending order, however
  // many items share it.
  std::set<int16_t> versions = {96, kNewestSaveVersion};
  for (const GatedItem& item : items) {
    // Items carried by every format add no version of their own.
    if (item.since > 0) versions.insert(item.since);
  }
  versions.insert(97);  // the last format with the value the system state since dropped is 96
  // Each version gets its own slot, from 11 upward: 96 goes to slot 11, 97 to slot 12, and so on.
  int32_t slot = 10;
  for (const int16_t version : versions) {
    SCOPED_TRACE("version " + std::to_string(version));
    ++slot;
    const std::string name = FormatText("Save/SaveData%.2i.sav", slot);
    WriteBytes(name, MakeSaveFile(rich, kTitle, version));
    bool listed = false;
    // The kit's dump must accept the file and name the version it was written as.
    const std::string listing = DumpSaveFile(ExeFolder + name, listed);
    EXPECT_TRUE(listed) << listing;
    EXPECT_NE(listing.find(FormatText("version %d", version)), std::string::npos) << listing;
    const Game_SaveState* loaded = Load(slot);
    ASSERT_NE(loaded, nullptr);
    // A good load of an older format must raise no message.
    EXPECT_TRUE(Messages().empty());
    for (const GatedItem& item : items) {
      SCOPED_TRACE(item.name);
      // The loaded value must match what the version gives; SCOPED_TRACE names the version and the
      // item.
      EXPECT_EQ(item.get(*loaded), item.Expected(rich, Fresh(), version));
    }

    // Saved back, the file is of the newest format and holds what was loaded.
    std::vector<std::string> first;
    // Values are taken before saving, since the next Load replaces the manager that owns the
    // loaded state.
    for (const GatedItem& item : items) first.push_back(item.get(*loaded));
    ASSERT_TRUE(SaveGame(slot, false, kDefaultSavePrefix));
    const std::vector<uint8_t> body = InspectEnvelope(SaveFileEnvelope, FileBytes(name)).plainBody;
    // The offset takes three bytes before the title and one after it; with a 10-byte title the
    // version sits at bytes 14 and 15.
    const size_t versionAt = 1 + 2 + kTitle.size() + 1;
    ASSERT_GT(body.size(), versionAt + 2);
    // Low byte first, so bytes 0x8B and 0x00 read as 139.
    EXPECT_EQ(body[versionAt] | (body[versionAt + 1] << 8), kNewestSaveVersion);
    const Game_SaveState* again = Load(slot);
    ASSERT_NE(again, nullptr);
    // The newest-format copy must read back to exactly what the older file loaded as.
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].get(*again), first[i]) << items[i].name;
  }
}

// A save whose byte 6 is not 0x55 holds every text, the title included, in the game's character set.
TEST_F(OldSaves, ACodePage932SaveReadsEveryTextAsUtf8AndSavesBackAsUtf8) {
  Game_SaveState rich = RichState();
  // Non-ASCII text goes into variables, system, picture, event and database fields, so each one's
  // conversion is checked.
  rich.variables.strings[1] = "こんにちは";
  rich.system.musicFile = "BGM/曲.ogg";
  rich.system.fontNames.at(1) = "ＭＳ ゴシック";
  rich.pictures.entries.at(0).fileName = "絵.png";
  rich.map.events.at(1).SetGraphicName("勇者.png");
  ASSERT_TRUE(SetDatabaseString(rich.variableDatabase, 0, 2, 1, "名前"));
  // The trailing false makes the kit write the character-set form that the next line checks by its
  // byte 6.
  const std::vector<uint8_t> file = MakeSaveFile(rich, kTitle, kNewestSaveVersion, false);
  ASSERT_NE(file.at(6), 0x55);
  const std::vector<uint8_t> body = InspectEnvelope(SaveFileEnvelope, file).plainBody;
  const std::string sjisTitle = Utf8ToCodePage(kTitle.c_str(), GameLocaleName());
  // The converted title must differ from the UTF-8 one, or the check below could not tell the
  // encodings apart.
  ASSERT_NE(sjisTitle, kTitle);
  // The title starts at body byte 3, the same place the version offset in the other test counts
  // from.
  EXPECT_EQ(std::string(body.begin() + 3, body.begin() + 3 + static_cast<long>(sjisTitle.size())), sjisTitle);
  WriteBytes("Save/SaveData09.sav", file);

  // Slot 9 is not used by the other tests here.
  const Game_SaveState* loaded = Load(9);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(loaded->variables.strings.at(1), "こんにちは");
  EXPECT_EQ(loaded->system.musicFile, "BGM/曲.ogg");
  EXPECT_EQ(loaded->system.fontNames.at(1), "ＭＳ ゴシック");
  EXPECT_EQ(loaded->pictures.entries.at(0).fileName, "絵.png");
  EXPECT_EQ(loaded->map.events.at(1).graphicName, "勇者.png");
  EXPECT_EQ(GetDatabaseString(loaded->variableDatabase, 0, 2, 1), "名前");
  // Only items with a nonzero `since` and no older mapping are compared here; the file is of the
  // newest format, so each should equal the rich value.
  for (const GatedItem& item : GatedItems()) {
    if (item.since > 0 && item.older == nullptr) {
      EXPECT_EQ(item.get(*loaded), item.get(rich)) << item.name;
    }
  }

  // A save back writes byte 6 as 0x55, and its body must be the kit's newest body for the state
  // that was loaded.
  ASSERT_TRUE(SaveGame(9, false, kDefaultSavePrefix));
  const std::vector<uint8_t> saved = FileBytes("Save/SaveData09.sav");
  EXPECT_EQ(saved.at(6), 0x55);
  EXPECT_EQ(InspectEnvelope(SaveFileEnvelope, saved).plainBody, MakeSaveBody(*loaded, kTitle, kNewestSaveVersion));
}

// The kit's newest-format file and the game's own save of the same state hold the same body.
TEST_F(OldSaves, TheKitsNewestBodyIsTheGamesOwn) {
  // The game's own save and the kit's body are built from one played state, so any field encoded
  // differently shows as a byte mismatch.
  PlaySomeGame();
  ASSERT_TRUE(SaveGame(1, true, kDefaultSavePrefix));
  Game_SaveState state;
  state.CopyRunningGame();
  // The state is copied after the save, so it is the game as it stood when saved.
  EXPECT_EQ(InspectEnvelope(SaveFileEnvelope, FileBytes("Save/SaveData01.sav")).plainBody,
            MakeSaveBody(state, kTitle, kNewestSaveVersion));
}

}  // namespace
}  // namespace save_test
