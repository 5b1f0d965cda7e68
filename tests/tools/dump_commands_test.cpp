// zarv-data dump-common and dump-key on the generated test game's ".common" and key files, their refusal of
// strange files, and the promise of every dump command: UTF-8 listings, nothing written where they look.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "runtime/data/common_event_file.h"
#include "runtime/data/database_model.h"
#include "tools/zarv-data/kit/archive_key_writer.h"
#include "tools/zarv-data/kit/database_dump.h"
#include "tools/zarv-data/kit/kit_files.h"
#include "tools/zarv-data/kit/zarv_data_command.h"

namespace fs = std::filesystem;

namespace {

// The generated test game in the build tree; the tests here read it and never write to it.
const fs::path kLooseGame = fs::path(ZARV_BINARY_DIR) / "testgame" / "loose";

struct CommandResult {
  int status;
  std::string out, err;
};

// Runs the command in this process, with standard output and error captured around the call.
// Capturing starts before the call and both captures are collected right after it.
CommandResult RunZarvData(const std::vector<std::string>& args) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = ZarvDataCommand(args);
  CommandResult result{status, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
  return result;
}

// What `iconv -f UTF-8 -t UTF-8` accepts.
bool PassesIconvUtf8(const std::string& text) {
  // Converting UTF-8 to UTF-8 checks the text without changing it. Failing to open the converter
  // counts as invalid.
  iconv_t cd = iconv_open("UTF-8", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = text;
  // Valid input converts to the same bytes, so an output buffer 16 bytes larger than the input has
  // room.
  std::string out(text.size() + 16, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  // Valid only when iconv reports no error and has consumed every input byte, so a sequence cut
  // off at the end also fails.
  const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  return ok;
}

// Holds full path strings in a set, so that two snapshots compare regardless of the order in which
// they were listed.
std::set<std::string> FolderEntries(const fs::path& folder) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) entries.insert(entry.path().string());
  return entries;
}

TEST(DumpCommon, ListsTheTestGamesCommonFileFromTheFirstIndexOn) {
  const std::string file = (kLooseGame / "Data" / "Event" / "extra.common").string();
  // A table of two entries stands in for the caller's state, so the test can check that the
  // command hands it back unchanged.
  CommonEventTable.assign(2, Game_CommonEvent());
  const std::vector<Game_CommonEvent> before = CommonEventTable;

  const CommandResult first = RunZarvData({"dump-common", file});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out,
            "common file: magic 0x030C386D, texts in UTF-8\n"
            "imported 1 common events from index 0, table of 1\n"
            "  common 0 \"追加の歩き\": condition 2 2000001 3, return slot -1, 3 commands\n"
            "    [201 0 -1 0] route {type 0 anim 3 speed 3 frequency 3 flags 3 options 6: 29[]\"扉.ogg\"}\n"
            "      [101] [\"歩いた。\"]\n"
            "    [-1]\n");

  // The events are placed from index 7, so the table size is index plus count, 7 + 1 = 8; the
  // first run gives 0 + 1 = 1.
  const CommandResult later = RunZarvData({"dump-common", file, "-i", "7"});
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_NE(later.out.find("imported 1 common events from index 7, table of 8\n  common 7 \"追加の歩き\""),
            std::string::npos)
      << later.out;
  // The runtime's table is the caller's again.
  EXPECT_TRUE(CommonEventTable == before);
  // Leaves the global table empty for later tests.
  CommonEventTable.clear();
}

TEST(DumpKey, ListsTheTestGamesKeyFile) {
  const CommandResult result = RunZarvData({"dump-key", (kLooseGame / "Game.pak").string()});
  EXPECT_EQ(result.status, 0) << result.err;
  // The offsets step by the stride, 30 + 2064 = 2094, up to 30 + 10 × 2064 = 20670, one for each
  // of the key's 11 characters. The check byte sits in the last byte, 23736 − 1 = 23735.
  EXPECT_EQ(result.out,
            "key file: 23736 bytes\n"
            "seed 77\n"
            "extension 2 \".pak\"\n"
            "key length 11, stride 2064\n"
            "key \"ZarvTestKey\"\n"
            "offsets [30 2094 4158 6222 8286 10350 12414 14478 16542 18606 20670]\n"
            "check byte 0x95 at 23735\n"
            "name \"Game.pak\": the runtime's candidate 3 of 40\n");
}

// Strange files get a clear error and status 1 (2 for wrong arguments), never a crash, and the folder they lie in
// keeps exactly what it had.
TEST(DumpCommands, RefuseStrangeFilesAndWriteNothingWhereTheyLook) {
  // The folder is removed first, so files left by an earlier run of the same process id cannot
  // change the snapshot.
  const fs::path folder = fs::temp_directory_path() / ("zarv_dump_commands_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Writes the file and returns its path. Because it runs while the case table is built, every
  // file exists before the snapshot is taken.
  const auto write = [&folder](const std::string& name, std::vector<uint8_t> bytes) {
    EXPECT_TRUE(WriteKitFile((folder / name).string(), bytes));
    return (folder / name).string();
  };
  std::vector<uint8_t> common;
  ASSERT_TRUE(ReadKitFile((kLooseGame / "Data" / "Event" / "extra.common").string(), common));
  std::vector<uint8_t> zeroLead = common;
  // Byte 8 is the first byte after the 8-byte head of magic and count, where the damage message
  // says common event 0 begins.
  zeroLead[8] = 0;
  const std::vector<uint8_t> half(common.begin(), common.begin() + static_cast<long>(common.size() / 2));
  // Builds only the 8-byte head: the magic bytes followed by the count in little-endian order,
  // with no events after it. A count of −1 becomes four bytes of 0xFF.
  const auto commonHead = [](int32_t count) {
    std::vector<uint8_t> bytes = {0x6D, 0x38, 0x0C, 0x03};
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i)));
    return bytes;
  };
  // Each settings value changes one field of an otherwise good key file, so each case fails
  // exactly one check.
  const auto key = [](ArchiveKeyFileSettings settings) { return MakeArchiveKeyFile("key", settings); };
  ArchiveKeyFileSettings wrongCheck, longKey, badExtension, shortKey;
  wrongCheck.checkByte = 0x94;
  longKey.lengthOverride = 200;
  badExtension.extensionIndex = 9;
  shortKey.size = 100;

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;  // part of what standard error says
  } cases[] = {
      {{"dump-common", (folder / "none.common").string()}, 1, "does not exist"},
      {{"dump-common", folder.string()}, 1, "is no regular file"},
      {{"dump-common", write("short.common", {0x6D, 0x38, 0x0C})}, 1, "fewer than the 8"},
      {{"dump-common", write("magic.common", {'Z', 'A', 'R', 'V', 1, 0, 0, 0})}, 1, "its magic is 0x5652415A"},
      {{"dump-common", write("count.common", commonHead(1000))}, 1, "count 1000 does not fit in its 8 bytes"},
      {{"dump-common", write("huge.common", commonHead(2000000000))}, 1, "more than the 20000 this command imports"},
      {{"dump-common", write("negative.common", commonHead(-1))}, 1, "count -1 is negative"},
      {{"dump-common", write("lead.common", zeroLead)}, 1, "common event 0 of 1 (at byte 8) is damaged"},
      {{"dump-common", write("half.common", half)}, 1, "common event 0 of 1 (at byte 8) is damaged"},
      {{"dump-common", write("ok.common", common), "-i", "-1"}, 2, "from 0 to 10000, not -1"},
      {{"dump-common", (folder / "ok.common").string(), "-i", "10001"}, 2, "from 0 to 10000, not 10001"},
      {{"dump-common", (folder / "ok.common").string(), "-i", "3x"}, 2, "not 3x"},
      {{"dump-common", (folder / "ok.common").string(), "-i"}, 2, "usage"},
      {{"dump-key", (folder / "none.pak").string()}, 1, "does not exist"},
      {{"dump-key", write("Game.zarv", key(shortKey))}, 1, "has 100 bytes, fewer than the 23736"},
      {{"dump-key", write("Game.data", key(wrongCheck))}, 1, "its check byte is 0x94, not 0x95"},
      {{"dump-key", write("List.zarv", key(longKey))}, 1, "its key length 200 is above 127"},
      {{"dump-key", write("List.data", key(badExtension))}, 1, "its extension index 9 is above 7"},
      {{"dump-key", (folder / "Game.zarv").string(), "extra"}, 2, "usage"},
  };
  // This snapshot comes after the case table, so it already holds every file written for the
  // cases.
  const std::set<std::string> entries = FolderEntries(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const CommandResult result = RunZarvData(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    // A refusal writes nothing to standard output, only the error.
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
  // A good file in the same folder still lists, and `dump` of a copy of the game leaves the copy as it was.
  EXPECT_EQ(RunZarvData({"dump-common", (folder / "ok.common").string()}).status, 0);
  fs::copy(kLooseGame, folder / "game", fs::copy_options::recursive);
  // Removed before the second snapshot, so the comparison rests only on what dump and dump-key do.
  fs::remove(folder / "game" / "Log.txt");  // left by runs of older builds
  const std::set<std::string> withGame = FolderEntries(folder);
  EXPECT_EQ(RunZarvData({"dump", (folder / "game").string()}).status, 0);
  EXPECT_EQ(RunZarvData({"dump-key", (folder / "game" / "Game.pak").string()}).status, 0);
  EXPECT_EQ(FolderEntries(folder), withGame);
  // Also checks that no file from the first snapshot went missing.
  for (const std::string& entry : entries) EXPECT_EQ(withGame.count(entry), 1u) << entry;
  fs::remove_all(folder);
  // The dump command loads the databases and the common events into the runtime's globals, so they
  // are emptied for later tests.
  UserDatabase = Game_Database();
  VariableDatabase = Game_Database();
  SystemDatabase = Game_Database();
  CommonEventTable.clear();
}

// Bytes that are not valid UTF-8 are escaped one by one as \xNN, while valid sequences and plain
// ASCII stay as they are. For 83 65 83 58, each 0x83 is escaped and the ASCII bytes that follow
// stay characters, as the expected "e" and "X" show.
TEST(DumpText, QuotedTextsAreAlwaysUtf8) {
  const struct {
    std::string text, quoted;
  } cases[] = {
      {"テスト", "\"テスト\""},
      {"a\"b\\c\r\n", "\"a\\\"b\\\\c\\x0D\\x0A\""},
      {"\x83\x65\x83\x58", "\"\\x83e\\x83X\""},       // Shift_JIS bytes
      {"\xC0\x80", "\"\\xC0\\x80\""},                 // an over-long zero
      {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},        // a surrogate
      {"\xF4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},  // above U+10FFFF
      {"\xE3\x81", "\"\\xE3\\x81\""},                 // cut at the end
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuotedDumpText(c.text), c.quoted);
    EXPECT_TRUE(PassesIconvUtf8(QuotedDumpText(c.text)));
  }
}

// The test game and its twin in code page 932 (whose move-route texts are stored in that code page) both list
// as valid UTF-8, in dump and dump-common alike.
TEST(DumpCommands, ListingsOfBothTestGamesAreUtf8) {
  const fs::path folder = fs::temp_directory_path() / ("zarv_dump_utf8_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  std::ifstream in(fs::path(ZARV_FIXTURES_DIR) / "testgame" / "game.json", std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = source.find("\"utf8\": true");
  ASSERT_NE(at, std::string::npos);
  // The 12 replaced characters are exactly the text `"utf8": true` that was found, so the rest of
  // the source is kept as it was.
  source.replace(at, 12, "\"utf8\": false");
  ASSERT_TRUE(WriteKitFile((folder / "cp932.json").string(), std::vector<uint8_t>(source.begin(), source.end())));
  ASSERT_EQ(RunZarvData({"make-game", (folder / "cp932.json").string(), (folder / "cp932").string()}).status, 0);

  // Both games must produce valid UTF-8 and contain the expected move-route sound name in both
  // listings, whichever encoding their texts are stored in.
  for (const fs::path& game : {kLooseGame, folder / "cp932"}) {
    SCOPED_TRACE(game.string());
    const CommandResult dump = RunZarvData({"dump", game.string()});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_TRUE(PassesIconvUtf8(dump.out));
    EXPECT_NE(dump.out.find("29[]\"足音.ogg\""), std::string::npos);
    const CommandResult common = RunZarvData({"dump-common", (game / "Data" / "Event" / "extra.common").string()});
    EXPECT_EQ(common.status, 0) << common.err;
    EXPECT_TRUE(PassesIconvUtf8(common.out));
    EXPECT_NE(common.out.find("29[]\"扉.ogg\""), std::string::npos);
  }
  // Removes the generated twin and empties the globals that the dumps filled.
  fs::remove_all(folder);
  UserDatabase = Game_Database();
  VariableDatabase = Game_Database();
  SystemDatabase = Game_Database();
}

}  // namespace
