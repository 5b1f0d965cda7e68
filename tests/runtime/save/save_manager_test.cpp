/*
 * Tests the save manager end to end on the SaveWorld fixture: a played game is saved to a slot,
 * loaded into the manager's cache or applied to the running game, and saved again so the bytes can
 * be compared. Damaged, foreign and wrong-version files are made by editing the plain body and
 * wrapping it again with the kit's envelope writer, then checked for the rename, the message and a
 * running game left as it was. Cached entries are keyed by ExeFolder plus the relative name, so
 * tests assign a fresh Game_SaveManager whenever the next read must come from disk. Slot
 * variables, the dump listing and code page saves are covered too.
 */
#include "save_test_world.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/character_set.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/services/text_encoding.h"
#include "runtime/services/text_helpers.h"
#include "tools/zarv-data/kit/envelope_writer.h"
#include "tools/zarv-data/kit/save_dump.h"

namespace save_test {
namespace {

const std::string kPrefix = kDefaultSavePrefix;

// The plain body of a save file (from offset 20) and back.
std::vector<uint8_t> PlainBody(const std::vector<uint8_t>& file) {
  return InspectEnvelope(SaveFileEnvelope, file).plainBody;
}
// Puts a body into a new envelope; the default seeds are nonzero, so a call without seeds gives
// the scrambled form, while all-zero seeds give the plain form whose checksum goes unchecked.
std::vector<uint8_t> Wrap(const std::vector<uint8_t>& body, uint8_t s0 = 0x21, uint8_t s1 = 0x42, uint8_t s2 = 0x63) {
  EnvelopeSettings settings;
  settings.seeds[0] = s0;
  settings.seeds[1] = s1;
  settings.seeds[2] = s2;
  return WrapSaveFile(body, settings);
}
// The title's stored form at the body's start: marker, int16 length, bytes and 0.
size_t TitleEnd() { return 1 + 2 + kTitle.size() + 1; }

// Adds only a helper on top of SaveWorld; every test starts from the fixture's fresh folder,
// databases and map.
class SaveFiles : public SaveWorld {
 protected:
  // Saves the played state in slot 1 and gives its bytes.
  std::vector<uint8_t> SavedSlot1() {
    PlaySomeGame();
    EXPECT_TRUE(SaveGame(1, true, kPrefix));
    return FileBytes("Save/SaveData01.sav");
  }
};

TEST_F(SaveFiles, SavedLoadedAndSavedAgainGivesTheSameBytes) {
  const std::vector<uint8_t> first = SavedSlot1();
  ASSERT_GT(first.size(), 100u);
  // Byte 6 0x55 marks a UTF-8 save, as the dump listing names it; the code page test depends on
  // any other value meaning the game's own character set.
  EXPECT_EQ(first[6], 0x55);
  EXPECT_EQ(first[8], 0);
  EXPECT_EQ(SystemState.lastSaveSlot, 1);
  const std::vector<uint8_t> body = PlainBody(first);
  // The title length is a little-endian int16 at body bytes 1 and 2: the 18-byte UTF-8 title gives
  // 19.
  EXPECT_EQ(body[1] | (body[2] << 8), static_cast<int>(kTitle.size() + 1)) << "the title counts its 0 byte";

  // A fresh manager has no cached entry, so the load below must read the file from disk.
  SaveManager = Game_SaveManager();
  // The second argument false fills only the manager's entry for this path; the values are then
  // checked through that entry, not through the running game.
  ASSERT_TRUE(SaveManager.LoadSaveFile(1, false, false, kPrefix));
  Game_SaveState& entry = SaveManager.Entry(ExeFolder + "Save/SaveData01.sav");
  EXPECT_EQ(entry.system.saveDataPresent, 1);
  EXPECT_EQ(entry.system.playTimeSeconds, 321);
  EXPECT_EQ(entry.variables.strings.at(1), "こんにちは");
  EXPECT_EQ(entry.variables.variables.at(0).at(3), 42);
  EXPECT_EQ(entry.map.events.at(1).x, 6);
  EXPECT_EQ(entry.player.x, 4);
  EXPECT_EQ(entry.player.followers.at(1).x, 5);
  EXPECT_EQ(entry.player.stepHistory, (std::vector<int32_t>{2, 2, 6}));
  ASSERT_EQ(entry.pictures.entries.size(), 1u);
  EXPECT_EQ(entry.pictures.entries[0].fileName, "pic.png");
  EXPECT_EQ(entry.variableDatabase.GetRowCount(0), 5);
  EXPECT_EQ(GetDatabaseInt(entry.variableDatabase, 0, 4, 0), 99);

  // Saving with false writes the cached entry back, and the fixture's fixed clock lets the whole
  // file, envelope included, match the first save.
  ASSERT_TRUE(SaveGame(1, false, kPrefix));
  EXPECT_EQ(FileBytes("Save/SaveData01.sav"), first);
}

TEST_F(SaveFiles, AnAppliedLoadRebuildsTheRunningGameAndSavesTheSamePlainBody) {
  const std::vector<uint8_t> first = SavedSlot1();
  // Each value is changed away from the saved one so the applied load can be seen putting it back.
  SetVariable(kVariableBase + 3, 1);
  MapState.events[1].x = 0;
  player_.x = 0;
  ASSERT_TRUE(SaveManager.LoadSaveFile(1, true, false, kPrefix));
  EXPECT_EQ(GetVariable(kVariableBase + 3), 42);
  EXPECT_EQ(GetStringVariable(kStringVariableBase + 1), "こんにちは");
  EXPECT_EQ(MapState.events.at(1).x, 6);
  EXPECT_EQ(player_.x, 4);
  EXPECT_EQ(player_.followers.at(1).x, 5);
  EXPECT_EQ(SystemState.lastSaveSlot, 1);
  EXPECT_TRUE(SaveManager.entries.empty()) << "an applied load clears the cache";
  ASSERT_TRUE(SaveGame(2, true, kPrefix));
  // Only the plain bodies are compared, slot 1's first file against the new slot 2 file.
  EXPECT_EQ(PlainBody(FileBytes("Save/SaveData02.sav")), PlainBody(first));
}

// The save holds the random generator's seed; a load keeps it beside the store but leaves the generator drawing
// on from where it was.
TEST_F(SaveFiles, AnAppliedLoadKeepsTheSavedSeedWithoutSeedingTheGenerator) {
  // A host seam that only records the seed, so the test can see whether the load reseeded the
  // generator.
  struct SeedHost : Interpreter_HostSeam {
    int32_t seed = 0;
    int32_t RandomSeed() override { return seed; }
    void SetRandomSeed(int32_t value) override { seed = value; }
  } host;
  InstallHostSeam(&host);
  host.seed = 123456789;
  SavedSlot1();
  host.seed = 42;
  const bool loaded = SaveManager.LoadSaveFile(1, true, false, kPrefix);
  // The seam points at a local object, so it is removed before any ASSERT can leave the test
  // early.
  InstallHostSeam(nullptr);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(VariableStore.savedRandomSeed, 123456789);
  EXPECT_EQ(host.seed, 42);
}

TEST_F(SaveFiles, SlotPathsStayInsideTheGameFolder) {
  struct Case {
    int32_t slot;
    std::string prefix;
    bool ok;
    std::string name;
  };
  // Slot 0 uses the prefix as the whole name; a positive slot appends at least two digits (5 gives
  // 05, 120 stays 120). Parent steps, drive letters, absolute paths and negative slots are refused
  // by all three calls alike.
  const Case cases[] = {
      {5, "Save/SaveData", true, "Save/SaveData05.sav"},
      {120, "Save/SaveData", true, "Save/SaveData120.sav"},
      {0, "own.sav", true, "own.sav"},
      {0, "../own.sav", false, ""},
      {0, "C:/own.sav", false, ""},
      {3, "../Save/SaveData", false, ""},
      {3, "/tmp/SaveData", false, ""},
      {-1, "Save/SaveData", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix + " " + std::to_string(c.slot));
    std::string path;
    EXPECT_EQ(SaveFilePath(c.slot, 1, c.prefix, path), c.ok);
    EXPECT_EQ(SaveGame(c.slot, true, c.prefix), c.ok);
    EXPECT_EQ(SaveManager.LoadSaveFile(c.slot, false, false, c.prefix), c.ok);
    if (c.ok) {
      EXPECT_EQ(path, ExeFolder + c.name);
      EXPECT_TRUE(Exists(c.name));
    }
  }
  // Nothing may land one folder up even though the refused name pointed there.
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "own.sav"));
  EXPECT_TRUE(Messages().empty()) << "outside test play a refused name shows nothing";
  // Only under test play does a refused name produce a message, whose second line tells that files
  // cannot go outside the game folder.
  TestPlay = 1;
  EXPECT_FALSE(SaveGame(0, true, "../own.sav"));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].line2, LocalizeText("ゲームフォルダ外部にはファイル出力できません。"));
}

TEST_F(SaveFiles, DamagedAndForeignSavesAreRenamedAndLeaveTheRunningGameAlone) {
  const std::vector<uint8_t> good = SavedSlot1();
  const std::vector<uint8_t> body = PlainBody(good);
  // Rebuilds the title record: marker 0x19, the length's low byte (the high byte is 0, so this
  // holds only for titles under 255 bytes), the bytes and a 0, then the rest of the body.
  auto withTitle = [&](const std::string& title) {
    std::vector<uint8_t> b = {0x19, static_cast<uint8_t>(title.size() + 1), 0};
    b.insert(b.end(), title.begin(), title.end());
    b.push_back(0);
    b.insert(b.end(), body.begin() + static_cast<long>(TitleEnd()), body.end());
    return b;
  };
  // The int16 version sits little-endian right after the title record, at TitleEnd().
  auto withVersion = [&](int16_t version) {
    std::vector<uint8_t> b = body;
    b[TitleEnd()] = static_cast<uint8_t>(version & 0xFF);
    b[TitleEnd() + 1] = static_cast<uint8_t>(version >> 8);
    return b;
  };
  // Zero bytes after the end marker: 199 are accepted and 201 make the file broken, so the limit
  // lies between them.
  auto withTrailing = [&](size_t n) {
    std::vector<uint8_t> b = body;
    b.insert(b.end(), n, 0);
    return b;
  };
  std::vector<uint8_t> badStart = body, badEnd = body, negativeTitle = body, cut = body;
  // 0x18 replaces the start marker byte 0x19; the end marker is the body's last byte.
  badStart[0] = 0x18;
  badEnd.back() = 0x18;
  // 0xFFFF read as int16 is a title length of -1.
  negativeTitle[1] = 0xFF;
  negativeTitle[2] = 0xFF;
  cut.resize(body.size() / 2);
  std::vector<uint8_t> badChecksum = Wrap(body);
  // Offset 2 is altered after wrapping, so only the checksum check can catch it.
  badChecksum[2] ^= 0x5A;
  // Zero seeds store the body plain, and then the checksum is not verified.
  std::vector<uint8_t> plainBadChecksum = Wrap(body, 0, 0, 0);
  plainBadChecksum[2] ^= 0x5A;

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool loads;
    const char* renamedTo;  // null: the file keeps its name
    const char* line1;      // null: no message
    bool namesTheFile = false;  // line 1 is a format filled with the save's path
  };
  // A failing case names its rename and message, or nullptr for neither; a negative title length
  // and a 20-byte header fail with no rename and no message. Version 139 still loads and 140 is
  // another game.
  const Case cases[] = {
      {"as written", good, true, nullptr, nullptr},
      {"zero seeds, plain", Wrap(body, 0, 0, 0), true, nullptr, nullptr},
      {"zero seeds, checksum not verified", plainBadChecksum, true, nullptr, nullptr},
      {"199 trailing bytes", Wrap(withTrailing(199)), true, nullptr, nullptr},
      {"201 trailing bytes", Wrap(withTrailing(201)), false, ".broken", "セーブデータが破損しています、.brokenファイルに置き換えました"},
      {"start marker", Wrap(badStart), false, ".broken", "セーブデータが破損しています、.brokenファイルに置き換えました"},
      {"end marker", Wrap(badEnd), false, ".broken", "セーブデータが破損しています、.brokenファイルに置き換えました"},
      // The message of an altered file, which names it; the game goes on.
      {"checksum", badChecksum, false, ".broken",
       "ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。", true},
      {"cut body", Wrap(cut), false, ".broken", "セーブデータが破損しています、.brokenファイルに置き換えました"},
      {"negative title length", Wrap(negativeTitle), false, nullptr, nullptr},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20), false, nullptr, nullptr},
      {"title in other case", Wrap(withTitle("テストゲーム ")), false, ".anotherGame", "【セーブエラー】"},
      {"version 140", Wrap(withVersion(140)), false, ".anotherGame", "【セーブエラー】"},
      {"version 139", Wrap(withVersion(139)), true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files left by the last case are removed, or a new rename would find its name taken and add
    // an x.
    for (const char* leftover : {"Save/SaveData03.sav", "Save/SaveData03.sav.broken", "Save/SaveData03.sav.anotherGame"}) {
      std::filesystem::remove(folder_ / leftover);
    }
    WriteBytes("Save/SaveData03.sav", c.file);
    Messages().clear();
    // Values set before each load so a failed load can be seen leaving the running game as it was.
    SetVariable(kVariableBase + 3, 7);
    const size_t events = MapState.events.size();
    EXPECT_EQ(SaveManager.LoadSaveFile(3, true, false, kPrefix), c.loads);
    if (c.loads) {
      EXPECT_EQ(GetVariable(kVariableBase + 3), 42);
      continue;
    }
    EXPECT_EQ(GetVariable(kVariableBase + 3), 7) << "the running game is untouched";
    EXPECT_EQ(MapState.events.size(), events);
    EXPECT_EQ(Exists("Save/SaveData03.sav"), c.renamedTo == nullptr);
    if (c.renamedTo) {
      EXPECT_TRUE(Exists(std::string("Save/SaveData03.sav") + c.renamedTo));
    }
    if (c.line1) {
      ASSERT_EQ(Messages().size(), 1u);
      const std::string path = "Save/SaveData03.sav";
      EXPECT_EQ(Messages()[0].line1, c.namesTheFile ? FormatText(LocalizeText(c.line1), path.c_str())
                                                    : std::string(LocalizeText(c.line1)));
    } else {
      EXPECT_TRUE(Messages().empty());
    }
    // Entry() still hands back an entry for the path after a failure, one with saveDataPresent 0.
    const Game_SaveState& entry = SaveManager.Entry(ExeFolder + "Save/SaveData03.sav");
    EXPECT_EQ(entry.system.saveDataPresent, 0) << "a failed load leaves a fresh entry";
    EXPECT_FALSE(SaveManager.loadedOk[ExeFolder + "Save/SaveData03.sav"]);
  }
}

// The saved title and the running title differ only in letter case, and the load treats the save
// as another game's.
TEST_F(SaveFiles, ATitleThatDiffersOnlyInLetterCaseIsAnotherGame) {
  GameBasicInfo.settingTexts[BasicInfoTexts::GameTitle] = "Quest";
  ASSERT_TRUE(SaveGame(1, true, kPrefix));
  GameBasicInfo.settingTexts[BasicInfoTexts::GameTitle] = "QUEST";
  SaveManager = Game_SaveManager();
  EXPECT_FALSE(SaveManager.LoadSaveFile(1, false, false, kPrefix));
  EXPECT_TRUE(Exists("Save/SaveData01.sav.anotherGame"));
}

TEST_F(SaveFiles, ATakenAnotherGameNameGetsAnX) {
  SavedSlot1();
  GameBasicInfo.settingTexts[BasicInfoTexts::GameTitle] = "別のゲーム";
  // A file already holds the .anotherGame name, so the rename adds an x; the message carries the
  // save's title and the new name.
  WriteBytes("Save/SaveData01.sav.anotherGame", {1});
  SaveManager = Game_SaveManager();
  EXPECT_FALSE(SaveManager.LoadSaveFile(1, false, false, kPrefix));
  EXPECT_TRUE(Exists("Save/SaveData01.sav.anotherGamex"));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].line2.find(kTitle), std::string::npos);
  EXPECT_NE(Messages()[0].line3.find("SaveData01.sav.anotherGamex"), std::string::npos);
}

TEST_F(SaveFiles, AnAppliedSaveWithoutVariableDatabaseTablesIsRefusedBeforeTheGameChanges) {
  const std::vector<uint8_t> body = PlainBody(SavedSlot1());
  // Rebuild the body with a variable database section of no tables: write the state with an empty database.
  Game_SaveState& entry = SaveManager.Entry(ExeFolder + "Save/SaveData01.sav");
  entry.variableDatabase.tables.clear();
  ASSERT_TRUE(SaveGame(1, false, kPrefix));
  SaveManager = Game_SaveManager();
  SetVariable(kVariableBase + 3, 5);
  // The applied load is refused before anything is applied: the variable keeps 5 and one message
  // explains why.
  EXPECT_FALSE(SaveManager.LoadSaveFile(1, true, false, kPrefix));
  EXPECT_EQ(GetVariable(kVariableBase + 3), 5);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].line1, LocalizeText("可変DB情報が保存されていないセーブデータを読み込みました、ロード処理中断"));
  EXPECT_FALSE(body.empty());
}

TEST_F(SaveFiles, AFailedWriteKeepsTheOldSave) {
  const std::vector<uint8_t> old = SavedSlot1();
  // A directory standing at the .writing name makes the write fail; the old save must stay byte
  // for byte and the message's second line names the full path.
  std::filesystem::create_directories(folder_ / "Save/SaveData01.sav.writing");
  SetVariable(kVariableBase + 3, 1000);
  EXPECT_FALSE(SaveGame(1, true, kPrefix));
  EXPECT_EQ(FileBytes("Save/SaveData01.sav"), old);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].line1, LocalizeText("エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"));
  EXPECT_EQ(Messages()[0].line2, ExeFolder + "Save/SaveData01.sav");
}

TEST_F(SaveFiles, ReplayPlaybackWritesNothingAndStartingAReplayCopiesTheRecord) {
  ReplayPlaying = 1;
  // During replay playback the save reports success but no file is written.
  EXPECT_TRUE(SaveGame(4, true, kPrefix));
  EXPECT_FALSE(Exists("Save/SaveData04.sav"));
  ReplayPlaying = 0;
  ASSERT_TRUE(SaveGame(4, true, kPrefix));
  bool toTitle = false;
  // The hook lambda captures nothing, so it reaches the local flag through a static pointer.
  static bool* flag = nullptr;
  flag = &toTitle;
  SaveServices.returnToTitle = [] { *flag = true; };
  ReplayFinished = 1;
  // The third argument true with a finished replay calls the return-to-title hook and starts
  // playback again: ReplayPlaying goes to 1 and ReplayFinished to 0.
  ASSERT_TRUE(SaveManager.LoadSaveFile(4, false, true, kPrefix));
  EXPECT_TRUE(toTitle);
  EXPECT_EQ(ReplayPlaying, 1);
  EXPECT_EQ(ReplayFinished, 0);
}

class SlotVariables : public SaveFiles {};

TEST_F(SlotVariables, ReadsComeFromTheCacheAndSystemVariable24TellsAFileWasRead) {
  SavedSlot1();
  SaveManager = Game_SaveManager();
  // System variable 24 read from a slot gives 1 when its file was read and 0 when it was not.
  EXPECT_EQ(ReadSaveSlotVariable(1, kSystemVariableBase + 24, kPrefix), 1);
  EXPECT_EQ(ReadSaveSlotVariable(2, kSystemVariableBase + 24, kPrefix), 0);
  // With the file gone, the reads below can only be answered from the cache.
  std::filesystem::remove(folder_ / "Save/SaveData01.sav");
  EXPECT_EQ(ReadSaveSlotVariable(1, kVariableBase + 3, kPrefix), 42) << "the second read answers from memory";
  EXPECT_EQ(ReadSaveSlotString(1, kStringVariableBase + 1, kPrefix), "こんにちは");
  // A negative slot reads as 0 for numbers and as an error text for strings.
  EXPECT_EQ(ReadSaveSlotVariable(-1, kVariableBase + 3, kPrefix), 0);
  EXPECT_EQ(ReadSaveSlotString(-1, kStringVariableBase + 1, kPrefix), LocalizeText("ERROR -1番目以下のデータを読みに行っています"));
  EXPECT_EQ(GetVariable(kVariableBase + 3), 42) << "the running store is back in place";
}

TEST_F(SlotVariables, WritesGoToTheSlotsOwnFile) {
  // Writing to a slot with no file creates the file.
  WriteSaveSlotVariable(7, kVariableBase + 0, 11, kPrefix);
  ASSERT_TRUE(Exists("Save/SaveData07.sav"));
  const std::vector<uint8_t> written = FileBytes("Save/SaveData07.sav");
  // Map-self and common-self relative ranges are not written to the slot's file.
  WriteSaveSlotVariable(7, kRelativeMapSelfBase + 1, 3, kPrefix);
  WriteSaveSlotString(7, kRelativeCommonSelfBase + 5, "x", kPrefix);
  EXPECT_EQ(FileBytes("Save/SaveData07.sav"), written) << "relative ranges leave the file untouched";
  SaveManager = Game_SaveManager();
  EXPECT_EQ(ReadSaveSlotVariable(7, kVariableBase + 0, kPrefix), 11);
  EXPECT_EQ(ReadSaveSlotVariable(7, kVariableBase + 3, kPrefix), 0) << "a missing slot starts fresh";

  // A different prefix sends the write to its own file and leaves the default one untouched.
  WriteSaveSlotString(2, kStringVariableBase + 2, "ab", "Other/Slot");
  EXPECT_TRUE(Exists("Other/Slot02.sav"));
  EXPECT_FALSE(Exists("Save/SaveData02.sav"));
}

TEST_F(SlotVariables, AMissingFileIsTriedOnceUntilTheCacheIsCleared) {
  const std::vector<uint8_t> saved = SavedSlot1();
  SaveManager = Game_SaveManager();
  EXPECT_EQ(ReadSaveSlotVariable(4, kSystemVariableBase + 24, kPrefix), 0);
  WriteBytes("Save/SaveData04.sav", saved);
  // The failed open of slot 4 is cached, so the file written since is not seen until ClearCache().
  EXPECT_EQ(ReadSaveSlotVariable(4, kVariableBase + 3, kPrefix), 0) << "the failed open is remembered";
  SaveManager.ClearCache();
  EXPECT_EQ(ReadSaveSlotVariable(4, kVariableBase + 3, kPrefix), 42);
  EXPECT_EQ(ReadSaveSlotVariable(4, kSystemVariableBase + 24, kPrefix), 1);
}

// With no pictures the picture count is two 0 bytes, directly followed by the 0x6F byte.
TEST_F(SaveFiles, AnEmptyPictureTableLeavesTheCountAndTheDatabaseMarkerRightAfterThePlayer) {
  ASSERT_TRUE(PictureTable.entries.empty());
  ASSERT_TRUE(SaveGame(1, true, kPrefix));
  const std::vector<uint8_t> body = PlainBody(FileBytes("Save/SaveData01.sav"));
  Game_SaveStream& s = GameSaveStream;
  s.Fill(body);
  // Reading starts past the title record and its 2 version bytes, as a load would.
  s.position = static_cast<int32_t>(TitleEnd()) + 2;
  s.saveFormatVersion = kNewestSaveVersion;
  Game_SaveState read;
  Game_SaveState::SectionStarts starts{};
  read.ReadSaveBody(&starts);
  ASSERT_FALSE(s.overflow);
  s.Release();
  // starts[4] is the offset that ReadSaveBody gives for the picture section.
  const size_t pictures = static_cast<size_t>(starts[4]);
  ASSERT_LT(pictures + 2, body.size());
  EXPECT_EQ(body[pictures], 0);
  EXPECT_EQ(body[pictures + 1], 0);
  EXPECT_EQ(body[pictures + 2], 0x6F);
}

// A write to a slot cached as missing reads the file again, so the saved 42 stays beside the new
// value 8.
TEST_F(SlotVariables, AWriteRetriesAFileCachedAsMissingInsteadOfOverwritingIt) {
  const std::vector<uint8_t> saved = SavedSlot1();
  SaveManager = Game_SaveManager();
  EXPECT_EQ(ReadSaveSlotVariable(4, kVariableBase + 3, kPrefix), 0);
  WriteBytes("Save/SaveData04.sav", saved);
  WriteSaveSlotVariable(4, kVariableBase + 5, 8, kPrefix);
  SaveManager = Game_SaveManager();
  EXPECT_EQ(ReadSaveSlotVariable(4, kVariableBase + 3, kPrefix), 42);
  EXPECT_EQ(ReadSaveSlotVariable(4, kVariableBase + 5, kPrefix), 8);
}

}  // namespace
}  // namespace save_test

namespace save_test {
namespace {

// Checks the kit's text listing of a save file.
class SaveDump : public SaveWorld {};

TEST_F(SaveDump, TheListingShowsTheHeaderAndEverySection) {
  PlaySomeGame();
  // Self variables of a map's event and of a common event, in both of its parts.
  VariableStore.mapSelf.resize(1);
  VariableStore.mapSelf[0].resize(2);
  VariableStore.mapSelf[0][1].assign(10, 0);
  VariableStore.mapSelf[0][1][3] = 7;
  VariableStore.commonSelfInts.resize(2);
  VariableStore.commonSelfInts[1].resize(100, 0);
  VariableStore.commonSelfInts[1][12] = 9;
  VariableStore.commonSelfStrings.resize(2);
  VariableStore.commonSelfStrings[1].resize(5);
  VariableStore.commonSelfStrings[1][1] = "よし";
  ASSERT_TRUE(SaveGame(1, true, kDefaultSavePrefix));
  bool ok = false;
  const std::string listing = DumpSaveFile(ExeFolder + "Save/SaveData01.sav", ok);
  EXPECT_TRUE(ok) << listing;
  for (const char* part : {"byte 6 0x55 (UTF-8), byte 8 0", "title \"テストゲーム\", version 139", "map state: map 0, 8 x 6",
                           "string [1] = \"こんにちは\"", "list 0 [3] = 42", "picture 12 \"pic.png\"",
                           "type 0: 5 rows\n", "    row 4 item 0 = 99\n", "  map 0 event 1 self 3 = 7\n",
                           "  common 1 self 12 = 9\n", "  common 1 self 6 = \"よし\"\n", "end marker present",
                           "checksum matches"}) {
    EXPECT_NE(listing.find(part), std::string::npos) << part << "\n" << listing;
  }
  std::vector<uint8_t> damaged = FileBytes("Save/SaveData01.sav");
  // Cutting 40 bytes damages the save; in inspect-only mode the listing reports failure but must
  // not rename the file.
  damaged.resize(damaged.size() - 40);
  WriteBytes("Save/SaveData05.sav", damaged);
  SetGameDataInspectOnly(true);
  DumpSaveFile(ExeFolder + "Save/SaveData05.sav", ok);
  SetGameDataInspectOnly(false);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Exists("Save/SaveData05.sav")) << "a listing renames nothing";
}

}  // namespace
}  // namespace save_test

namespace save_test {
namespace {

// Saves whose texts are in the game's character set rather than UTF-8.
class CodePageSave : public SaveWorld {};

// A save whose byte 6 is not 0x55 holds its texts in the game's character set: the Japanese title in code
// page 932 must read as the game's UTF-8 title, and the save writes back as UTF-8.
TEST_F(CodePageSave, ATitleInCodePage932ReadsAsTheGamesTitle) {
  SetVariable(kVariableBase + 3, 42);
  SetStringVariable(kStringVariableBase + 1, "ascii");
  ASSERT_TRUE(SaveGame(1, true, kDefaultSavePrefix));
  const std::vector<uint8_t> body = InspectEnvelope(SaveFileEnvelope, FileBytes("Save/SaveData01.sav")).plainBody;
  // The title in code page 932 must differ from the UTF-8 bytes, or the test would prove nothing.
  const std::string sjis = Utf8ToCodePage(kTitle.c_str(), GameLocaleName());
  ASSERT_NE(sjis, kTitle);
  std::vector<uint8_t> converted = {0x19, static_cast<uint8_t>(sjis.size() + 1), 0};
  converted.insert(converted.end(), sjis.begin(), sjis.end());
  converted.push_back(0);
  // 4 + kTitle.size() equals TitleEnd(), so the original title record is replaced and the rest of
  // the body is kept.
  converted.insert(converted.end(), body.begin() + static_cast<long>(4 + kTitle.size()), body.end());
  EnvelopeSettings settings;
  // utf8 false writes an envelope whose byte 6 is not 0x55.
  settings.utf8 = false;
  const std::vector<uint8_t> file = WrapSaveFile(converted, settings);
  ASSERT_NE(file[6], 0x55);
  WriteBytes("Save/SaveData06.sav", file);
  SaveManager = Game_SaveManager();
  EXPECT_EQ(ReadSaveSlotVariable(6, kVariableBase + 3, kDefaultSavePrefix), 42);
  EXPECT_EQ(ReadSaveSlotString(6, kStringVariableBase + 1, kDefaultSavePrefix), "ascii");
  EXPECT_TRUE(Messages().empty());
  // Saving the cached entry writes UTF-8 again, and the body comes out the same as the original
  // UTF-8 save.
  ASSERT_TRUE(SaveGame(6, false, kDefaultSavePrefix));
  EXPECT_EQ(FileBytes("Save/SaveData06.sav")[6], 0x55);
  EXPECT_EQ(InspectEnvelope(SaveFileEnvelope, FileBytes("Save/SaveData06.sav")).plainBody, body);
}

}  // namespace
}  // namespace save_test
