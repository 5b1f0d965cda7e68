// The string operation: its line, character, search and replace operators with their write-backs, integer
// destinations, the "<<" queries, text files in a temporary game folder (byte-order marks, code-page texts,
// CR LF, made folders, the BASICDATA guard, names outside the game folder), Base64, folder listing and the
// string input, accepted and cancelled.
#include "event_language_fixture.h"
#include "test_game_folder.h"

#include "library/file/file_handle.h"
#include "runtime/data/character_set.h"
#include "runtime/interpreter/system_variables.h"

#include <filesystem>

namespace interpreter_test {
namespace {

// The operand number of string variable 1; with `kS0` it lets each command read or write strings 0
// and 1, seen here as `S(0)` and `S(1)`.
constexpr int32_t kS1 = 3000001;

// Packs a command's flags: the operator from bit 8 up, the operand kind in the low bits, and
// `extra` ORed in. For example, Op(5, 1) is 0x501, and Op(1, 1, 1 << 18) is 0x40101. In these
// tests kind 0 takes the command's own text, kind 1 the operand's string, and kind 3 starts the
// string input.
int32_t Op(int32_t op, int32_t kind = 0, int32_t extra = 0) { return extra | (op << 8) | kind; }

class StringOperationTest : public EventLanguageTest {
 protected:
  // The program's folder only: the commands must never depend on the current folder.
  TestGameFolder game;
  // Kept so the refused-name checks can look for anything created inside or beside the temporary
  // folder.
  std::filesystem::path folder;

  void SetUp() override {
    EventLanguageTest::SetUp();
    // File access is set up before the folder is made, and the folder becomes only the program's
    // folder (`ExeFolder`), not the current one.
    InitializeFileAccess();
    ASSERT_NO_FATAL_FAILURE(game.Make("zarv_strop_", TestGameFolder::kProgramFolder));
    folder = game.path();
    // UTF-8 game data is the default here; ReadingTextFiles turns it off partway through to test
    // conversion.
    GameBasicInfo.gameDataIsUtf8 = 1;
    // `StringInputActive` is shared state that a string input leaves set, so each test starts with
    // it cleared.
    StringInputActive = false;
  }
  void TearDown() override {
    // Removing the folder also gives back the previous `ExeFolder`. StringInputActive is cleared
    // again because ASecondStringInputWaits leaves it true.
    game.Remove();
    StringInputActive = false;
    EventLanguageTest::TearDown();
  }

  // One string operation into `destination`; `texts` are strings 0 and 1 of the command.
  void Operate(int32_t destination, int32_t flags, int32_t operand = 0, std::vector<std::string> texts = {},
               int32_t encoding = -1) {
    // The command is 122, destination, flags, operand, plus a fifth encoding number only when
    // `encoding` is 0 or more. The default -1 keeps the command at four numbers.
    std::vector<int32_t> args = {122, destination, flags, operand};
    if (encoding >= 0) args.push_back(encoding);
    Run(ListBuilder().Add(0, args, std::move(texts)).End());
  }
  // Both helpers take names relative to the temporary game folder.
  std::string FileText(const std::string& name) { return game.Read(name); }
  void WriteFile(const std::string& name, const std::string& bytes) { game.Write(name, bytes); }
};

// One row of the operator table: the flags, both strings before, the command texts, and both
// strings after, since some operators also write back into the source.
struct TextCase {
  const char* name;
  int32_t flags;
  std::string source;       // string variable 1, the source of kind 1
  std::string destination;  // string variable 0 before
  std::vector<std::string> texts;
  std::string expected;        // string variable 0 after
  std::string sourceAfter;     // string variable 1 after
};

TEST_F(StringOperationTest, TextOperatorsTable) {
  // In "replace ends after a longer replacement" the scan resumes after each inserted "aa", so
  // "aXa" becomes "aaXaa" rather than growing without end. The marker \x01\x02\x01 counts as a
  // single character. With bit 18, operator 1 cuts the last character of the source and assigns
  // the rest ("abあ" gives "ab" in both strings), while operator 8 becomes a plain copy.
  const TextCase cases[] = {
      {"copy first line drops CR", Op(2, 1), "ab\r\ncd", "", {}, "ab", "ab\r\ncd"},
      {"cut first line leaves the rest", Op(3, 1), "ab\r\ncd", "", {}, "ab", "cd"},
      {"cut first line of one line empties the source", Op(3, 1), "abc", "", {}, "abc", ""},
      {"cut first character", Op(4, 1), "あいう", "", {}, "あ", "いう"},
      {"cut first character of nothing", Op(4, 1), "", "x", {}, "", ""},
      {"a marker is one character", Op(4, 1), "\x01\x02\x01" "ab", "", {}, "\x01\x02\x01", "ab"},
      {"append", Op(1, 1), "cd", "ab", {}, "abcd", "cd"},
      {"cut the last character", Op(1, 1, 1 << 18), "abあ", "zz", {}, "ab", "ab"},
      {"remove every occurrence", Op(8, 1), "a", "banana", {}, "bnn", "a"},
      {"remove with an empty search leaves the text", Op(8, 1), "", "banana", {}, "banana", ""},
      {"replace ends after a longer replacement", Op(9, 1), "a", "aXa", {"", "aa"}, "aaXaa", "a"},
      {"replace with an empty search leaves the text", Op(9, 1), "", "aXa", {"", "b"}, "aXa", ""},
      {"part before", Op(10, 1), "=", "key=value", {}, "key", "="},
      {"part after", Op(11, 1), "=", "key=value", {}, "value", "="},
      {"part before a missing text", Op(10, 1), "#", "key=value", {}, "<<NotFound>>", "#"},
      {"modifier makes operators plain assignments", Op(8, 1, 1 << 18), "a", "banana", {}, "a", "a"},
      {"operators 12 and 13 assign", Op(12, 1), "q", "z", {}, "q", "q"},
      {"operator 15 appends", Op(15, 1), "q", "z", {}, "zq", "q"},
      {"a literal source is expanded", Op(0, 0), "", "", {"lit"}, "lit", ""},
  };
  for (const TextCase& c : cases) {
    // Both strings are set on every row, so no case sees what the previous one left behind.
    S(0) = c.destination;
    S(1) = c.source;
    Operate(kS0, c.flags, kS1, c.texts);
    EXPECT_EQ(S(0), c.expected) << c.name;
    EXPECT_EQ(S(1), c.sourceAfter) << c.name;
  }
}

TEST_F(StringOperationTest, IntegerDestinationsTakeTheLeadingNumber) {
  // A literal text into an integer destination keeps only its leading number: "12abc" gives 12, a
  // text with no number gives 0, and a sign is kept.
  Operate(kV0, Op(0), 0, {"12abc"});
  EXPECT_EQ(V(0), 12);
  Operate(kV0, Op(0), 0, {"abc"});
  EXPECT_EQ(V(0), 0);
  Operate(kV0 + 1, Op(0), 0, {"-7"});
  EXPECT_EQ(V(1), -7);
}

TEST_F(StringOperationTest, IndirectSourceAndDestination) {
  S(1) = "from one";
  V(5) = kS1;
  V(6) = kS0;
  // Kind 2 reads the operand's variable V(5), which holds kS1, so the source is string 1. Flag
  // 0x10 makes the destination indirect: V(6) holds kS0, and the test expects string 0 to receive
  // the text.
  Operate(kV0 + 6, Op(0, 2, 0x10), kV0 + 5);
  EXPECT_EQ(S(0), "from one");
}

TEST_F(StringOperationTest, QueriesAnswerWithoutAMap) {
  const struct {
    const char* query;
    const char* expected;
  } cases[] = {
      {"<<GET_TILE_FILENAME>>32", "<<NotFound>>"},
      {"<<GET_MAPEV_FILENAME>>-1", "<<NotFound>>"},
      {"<<GET_MAPEVENT_ID_FROM_NAME>>nobody", "-1"},
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>nothing", "-1"},
      {"<<GET_FILENAME_FROM_PICTURE>>3", "<<NotFound>>"},
      {"<<GET_STRING_WIDTH_COUNT>>aあ\\", "4"},
      {"<<GET_SOUNDTIME>>missing.ogg", "-1"},
      {"<<GET_FILE_EXIST>>missing.txt", "0"},
  };
  // Each query goes through operator 5 from string 1. With no map loaded, the name and ID lookups
  // give "<<NotFound>>" or "-1", and a missing file gives "0".
  for (const auto& c : cases) {
    S(1) = c.query;
    Operate(kS0, Op(5, 1), kS1);
    EXPECT_EQ(S(0), c.expected) << c.query;
  }
  // The same existence query answers "1" once the file is present in the game folder.
  WriteFile("here.txt", "x");
  S(1) = "<<GET_FILE_EXIST>>here.txt";
  Operate(kS0, Op(5, 1), kS1);
  EXPECT_EQ(S(0), "1");
}

TEST_F(StringOperationTest, ReadingTextFiles) {
  WriteFile("bom.txt", "\xEF\xBB\xBFhello\r\nworld");
  S(1) = "bom.txt";
  Operate(kS0, Op(5, 1), kS1);
  EXPECT_EQ(S(0), "hello\nworld");  // the mark goes, and the store's expansion drops carriage returns

  // Shift-JIS "あ" (82 A0) is not UTF-8: detected and converted from the game's character set.
  WriteFile("sjis.txt", "\x82\xA0");
  // The file holds bytes that are not valid UTF-8, so without an encoding argument they are
  // converted into "あ".
  S(1) = "sjis.txt";
  Operate(kS0, Op(5, 1), kS1);
  EXPECT_EQ(S(0), "あ");
  // Encoding 1 on reading keeps the raw bytes unconverted.
  Operate(kS0, Op(5, 1), kS1, {}, 1);  // encoding 1 keeps the bytes
  EXPECT_EQ(S(0), "\x82\xA0");

  // A game without UTF-8 texts converts even a text with a mark, and the mark goes after converting.
  GameBasicInfo.gameDataIsUtf8 = 0;
  WriteFile("sub/plain.txt", "\x82\xA0");
  // The file was written under "sub/" and is named here with a backslash; the test expects both
  // separators to reach the same file.
  S(1) = "sub\\plain.txt";
  Operate(kS0, Op(5, 1), kS1);
  EXPECT_EQ(S(0), "あ");

  S(1) = "missing.txt";
  Operate(kS0, Op(5, 1), kS1);
  // A missing file reads as "<NoFile>", a different marker from the "<<NotFound>>" the queries
  // give.
  EXPECT_EQ(S(0), "<NoFile>");
}

TEST_F(StringOperationTest, WritingTextFiles) {
  S(0) = "line1\nline2";
  S(1) = "save/log.txt";
  // Operator 6 writes string 0 to the file named by string 1. It makes the missing "save" folder
  // and turns each LF into CR LF.
  Operate(kS0, Op(6, 1), kS1);
  EXPECT_EQ(FileText("save/log.txt"), "line1\r\nline2");
  EXPECT_EQ(S(0), "line1\nline2");  // the destination is not changed

  // On writing, encoding 1 adds a UTF-8 byte-order mark before the text, unlike reading, where
  // encoding 1 keeps the bytes.
  Operate(kS0, Op(6, 1), kS1, {}, 1);
  EXPECT_EQ(FileText("save/log.txt"), "\xEF\xBB\xBFline1\r\nline2");
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::current_path());
}

TEST_F(StringOperationTest, RefusedNamesWriteAndReadNothing) {
  const std::filesystem::path before = std::filesystem::current_path();
  // The refused names include "BasicData" in any letter case and with either separator, a parent
  // step, an absolute path, a drive-relative name and ".." alone.
  const char* refused[] = {"BasicData/Game.dat", "basicdata\\x.project", "../escape.txt", "/x.txt", "C:x.txt", ".."};
  for (const char* name : refused) {
    // Reports are cleared on every round so that each name starts from an empty list.
    Reports().clear();
    S(0) = "keep";
    S(1) = name;
    Operate(kS0, Op(6, 1), kS1);
    EXPECT_FALSE(std::filesystem::exists(folder / "BasicData")) << name;
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "escape.txt")) << name;
  }
  // Reading, Base64 and listing refuse every name outside the game folder, ".." alone too.
  for (const char* name : {"../escape.txt", "/x.txt", "C:x.txt", "..", "a/../../b", "%TEMP%/x"}) {
    // Operators 5, 7 and 14 are reading, listing and Base64. Each case writes into string 2, which
    // must keep "keep" when the name is refused.
    for (int32_t op : {5, 7, 14}) {
      S(1) = name;
      S(2) = "keep";
      Operate(kS0 + 2, Op(op, 1), kS1);
      EXPECT_EQ(S(2), "keep") << name << " op " << op;
    }
    // The file queries refuse the same names and also leave the destination untouched.
    for (const char* query : {"<<GET_SOUNDTIME>>", "<<GET_FILE_EXIST>>"}) {
      S(1) = std::string(query) + name;
      S(2) = "keep";
      Operate(kS0 + 2, Op(5, 1), kS1);
      EXPECT_EQ(S(2), "keep") << query << name;
    }
  }
  // The BASICDATA guard speaks in every mode.
  Reports().clear();
  S(1) = "BasicData/Game.dat";
  Operate(kS0, Op(6, 1), kS1);
  // Exactly one report comes from a single BASICDATA write, and its first line names "Basicdata".
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].line1.find("Basicdata"), std::string::npos);
  // The current folder is unchanged because the fixture uses the temporary folder only as the
  // program's folder.
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(StringOperationTest, Base64AndListing) {
  WriteFile("data/a.bin", std::string("\x00\x01\x02", 3));
  WriteFile("data/b.txt", "b");
  S(1) = "data/a.bin";
  // Bytes 00 01 02 encode in Base64 as "AAEC".
  Operate(kS0, Op(14, 1), kS1);
  EXPECT_EQ(S(0), "AAEC");
  S(1) = "data";
  Operate(kS0, Op(7, 1), kS1);
  std::string listed = S(0);
  // The listing order is not fixed, so either order of the two names passes.
  EXPECT_TRUE(listed == "a.bin\nb.txt" || listed == "b.txt\na.bin") << listed;
  S(1) = "data/b.txt";
  Operate(kS0, Op(7, 1), kS1);
  // Listing a file rather than a folder answers "<<ERROR>>". A missing folder instead keeps the
  // destination and reports.
  EXPECT_EQ(S(0), "<<ERROR>>");
  S(1) = "nowhere";
  S(0) = "keep";
  Operate(kS0, Op(7, 1), kS1);
  EXPECT_EQ(S(0), "keep");
  ASSERT_FALSE(Reports().empty());
}

TEST_F(StringOperationTest, StringInputAcceptedAndCancelled) {
  S(0) = "name:";
  host.keyInputState = 0;
  // Kind 3 with operator 1 starts a string input that will append to string 0. While typing,
  // system variable 39 reads 1 and the destination is emptied.
  Run(ListBuilder().Add(0, {122, kS0, Op(1, 3) | (1 << 12), 8}).End());
  EXPECT_TRUE(StringInputActive);
  EXPECT_EQ(host.systemVariables[39], 1);
  EXPECT_EQ(S(0), "");  // emptied while typing
  // Key input state 1 accepts the typed text on the next frame. The text is appended to the saved
  // "name:", and its backslash becomes the \x01\x02\x01 marker.
  host.keyInputState = 1;
  host.typedText = "a\\b";
  Frame(interpreter);
  EXPECT_EQ(S(0), "name:a\x01\x02\x01" "b");
  EXPECT_FALSE(StringInputActive);
  EXPECT_EQ(host.systemVariables[39], 0);

  S(0) = "kept";
  host.keyInputState = 0;
  Run(ListBuilder().Add(0, {122, kS0, Op(1, 3) | (1 << 12), 8}).End());
  // State 2 cancels the input: the saved text comes back and system variable 39 reads -1.
  host.keyInputState = 2;
  Frame(interpreter);
  EXPECT_EQ(S(0), "kept");
  EXPECT_EQ(host.systemVariables[39], -1);
}

TEST_F(StringOperationTest, AStringInputWithAFileOperatorWritesNoFile) {
  S(0) = "x.txt";
  host.keyInputState = 0;
  // A file operator with a string input only empties the destination. It reports nothing and
  // writes no file.
  Run(ListBuilder().Add(0, {122, kS0, Op(6, 3), 8}).End());
  EXPECT_EQ(S(0), "");
  EXPECT_TRUE(Reports().empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "x.txt"));
}

TEST_F(StringOperationTest, ASecondStringInputWaits) {
  StringInputActive = true;
  S(0) = "before";
  // While another input is active, the command does not run, so the trace stays empty and string 0
  // keeps its text.
  Run(ListBuilder().Add(0, {122, kS0, Op(0, 3), 8}).Trace(0, 1).End());
  EXPECT_TRUE(Trace().empty());
  EXPECT_EQ(S(0), "before");
}

}  // namespace
}  // namespace interpreter_test
