// The data kit's envelope against the runtime's reader: every file kind, plain and scrambled, with and without
// the UTF-8 flag; a damaged byte caught by the checksum; and the zarv-data command's round trip.
#include "runtime/data/envelope.h"
#include "runtime/services/game_exit.h"
#include "tools/zarv-data/kit/envelope_writer.h"
#include "tools/zarv-data/kit/stored_form_writer.h"
#include "tools/zarv-data/kit/zarv_data_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace {

// Counts calls of the exit hook while ExitHooked has CountExit installed; a good file must leave
// it at 0, and a failed checksum must raise it by exactly 1.
int ExitCount = 0;
void CountExit(int) { ++ExitCount; }

// Writes the byte 0xC1, int32 -5, int16 300, a Japanese text, an empty text and 0xC1 again: the
// same values in the same order that ReadSample expects. Without UTF-8 the text is converted to
// code page 932 first, so the stored bytes match the file's flag. The closing 0xC1 can only be
// read back if the empty text took exactly its own bytes.
std::vector<uint8_t> SampleBody(bool utf8) {
  StoredFormWriter w;
  w.Byte(0xC1).Int32(-5).Int16(300);
  if (utf8) w.Text("日本語テキスト");
  else w.Text(InCodePage("日本語テキスト", "jpn_jpn.932"));
  w.Text("").Byte(0xC1);
  return w.Take();
}

// Reads the sample body as a loader would: true when every value came back and the checksum held.
bool ReadSample(std::vector<uint8_t> file, const DataEnvelopeLayout& layout, bool& isUtf8) {
  // GameDataStream is one shared global, so each read fills it anew and releases it at the end.
  GameDataStream.Fill(std::move(file));
  // Opening must come before any value is read: it takes the header and sets isUtf8, which the
  // text reads depend on.
  if (!OpenDataEnvelope(GameDataStream, layout)) return false;
  isUtf8 = GameDataStream.isUtf8;
  // The values are read in the order SampleBody wrote them, and && stops at the first mismatch;
  // overrun is checked last to show that no read ran past the end.
  bool ok = GameDataStream.ReadByte() == 0xC1 && GameDataStream.ReadInt32() == -5 &&
            GameDataStream.ReadInt16() == 300 && GameDataStream.ReadText() == "日本語テキスト" &&
            GameDataStream.ReadText().empty() && GameDataStream.ReadByte() == 0xC1 && !GameDataStream.overrun;
  // Verification comes after the body has been read to its end, as the checksum test shows by
  // skipping to the end before it verifies.
  ok = ok && VerifyDataEnvelope(GameDataStream, layout, "");
  GameDataStream.Release();
  return ok;
}

// The five data kinds both envelope tests loop over; saves have their own open and verify calls
// and are tested apart.
const DataEnvelopeLayout* const DataLayouts[] = {&MapFileEnvelope, &BasicInfoEnvelope, &DatabaseEnvelope,
                                                 &CommonEventEnvelope, &TileSetEnvelope};

// Installs CountExit as the game exit hook for each test and puts the earlier hook back
// afterwards, so other tests see it unchanged.
class ExitHooked : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetGameExitHook hands back the hook it replaces, which TearDown restores.
    previous_ = SetGameExitHook(CountExit);
    ExitCount = 0;
  }
  void TearDown() override { SetGameExitHook(previous_); }
  GameExitHook previous_ = nullptr;
};

}  // namespace

TEST_F(ExitHooked, EveryKindRoundTripsPlainAndScrambledWithBothUtf8Flags) {
  for (const DataEnvelopeLayout* layout : DataLayouts) {
    for (bool scrambled : {false, true}) {
      for (bool utf8 : {false, true}) {
        SCOPED_TRACE(std::string(layout->kind) + (scrambled ? " scrambled" : " plain") + (utf8 ? " utf8" : " cp932"));
        EnvelopeSettings settings;
        settings.scrambled = scrambled;
        settings.utf8 = utf8;
        std::vector<uint8_t> body = SampleBody(utf8);
        std::vector<uint8_t> file = WrapDataEnvelope(*layout, body, settings);
        // The envelope adds only its header: the file is exactly headerLength bytes longer than
        // the body, with nothing after it.
        ASSERT_EQ(file.size(), layout->headerLength + body.size());
        std::vector<uint8_t> stored(file.begin() + layout->headerLength, file.end());
        // A scrambled file must store bytes that differ from the body, and a plain one must store
        // the body unchanged.
        EXPECT_EQ(stored != body, scrambled);
        // isUtf8 starts as the wrong answer, so a reader that never set it would fail the next
        // check.
        bool isUtf8 = !utf8;
        EXPECT_TRUE(ReadSample(file, *layout, isUtf8));
        EXPECT_EQ(isUtf8, utf8);
        EXPECT_EQ(ExitCount, 0);
      }
    }
  }
}

TEST_F(ExitHooked, AFlippedByteFailsTheChecksumOfEveryKindThatHasOne) {
  for (const DataEnvelopeLayout* layout : DataLayouts) {
    for (bool scrambled : {false, true}) {
      SCOPED_TRACE(std::string(layout->kind) + (scrambled ? " scrambled" : " plain"));
      EnvelopeSettings settings;
      settings.scrambled = scrambled;
      std::vector<uint8_t> file = WrapDataEnvelope(*layout, SampleBody(true), settings);
      // The last byte of the int16 (300 = 0x012C): the values still parse, only the checksum can tell.
      file[layout->headerLength + 6] ^= 0x40;
      // Reset for each case, because SetUp clears the count only once per test.
      ExitCount = 0;
      bool isUtf8 = false;
      ::testing::internal::CaptureStderr();
      // The file is copied rather than moved, because its size is still needed for Skip.
      GameDataStream.Fill(file);
      // The header is untouched, so opening must still succeed; only the checksum can catch the
      // damage.
      ASSERT_TRUE(OpenDataEnvelope(GameDataStream, *layout));
      // Skips the body without parsing it, leaving the stream at the body's end where verification
      // expects it.
      GameDataStream.Skip(static_cast<int32_t>(file.size()) - layout->headerLength);
      bool verified = VerifyDataEnvelope(GameDataStream, *layout, "");
      GameDataStream.Release();
      ::testing::internal::GetCapturedStderr();
      (void)isUtf8;
      // A negative checksumOffset marks a kind without a checksum: such a file verifies despite
      // the flipped byte and leaves the hook uncalled, while every other kind fails and calls the
      // hook once.
      bool hasChecksum = layout->checksumOffset >= 0;
      EXPECT_EQ(verified, !hasChecksum);
      EXPECT_EQ(ExitCount, hasChecksum ? 1 : 0);
    }
  }
}

TEST_F(ExitHooked, SavesRoundTripWithBothUtf8FlagsAndAsTheGameWritesThem) {
  std::vector<uint8_t> body = {0x8B, 0, 1, 2, 3, 4, 5};
  for (bool utf8 : {false, true}) {
    EnvelopeSettings settings;
    settings.utf8 = utf8;
    GameSaveStream.Fill(WrapSaveFile(body, settings));
    ASSERT_TRUE(OpenSaveEnvelope(GameSaveStream));
    EXPECT_EQ(GameSaveStream.isUtf8, utf8);
    std::vector<uint8_t> read(body.size());
    // Reads exactly the body's seven bytes, straight after the header.
    ASSERT_TRUE(GameSaveStream.ReadBytes(read.data(), static_cast<int32_t>(read.size())));
    EXPECT_EQ(read, body);
    EXPECT_TRUE(VerifySaveEnvelope(GameSaveStream, ""));
  }
  // A save made the way the game writes it must open and verify as well.
  GameSaveStream.Fill(WrapSaveFileAsGame(body, 1234567u));
  ASSERT_TRUE(OpenSaveEnvelope(GameSaveStream));
  // Moves past the body by hand, so that verification finds the stream at the body's end.
  GameSaveStream.position += static_cast<int32_t>(body.size());
  EXPECT_TRUE(VerifySaveEnvelope(GameSaveStream, ""));
  GameSaveStream.Release();
  EXPECT_EQ(ExitCount, 0);
}

// Each test gets its own temporary folder, named with a random number so that separate runs do not
// meet, and the whole folder is removed afterwards.
class ZarvDataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("zarv_data_cli_" + std::to_string(rd()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads raw bytes, zeros included; a missing file gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Runs the command with its printed report kept out of the test's output.
  static int Run(const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The status is 0 on success, 1 for a file the command cannot handle, and 2 for an unknown
    // command or kind, as the tests below expect.
    int status = ZarvDataCommand(args);
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    return status;
  }
  fs::path folder_;
};

TEST_F(ZarvDataFolder, UnscrambleThenScrambleGivesTheFileBackBitForBit) {
  struct Case {
    const char* name;
    const DataEnvelopeLayout* layout;
  } const cases[] = {{"Game.dat", &BasicInfoEnvelope},       {"CommonEvent.dat", &CommonEventEnvelope},
                     {"TileSetData.dat", &TileSetEnvelope},  {"DataBase.dat", &DatabaseEnvelope},
                     {"SaveData01.sav", &SaveFileEnvelope}};
  std::vector<uint8_t> body = SampleBody(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvelopeSettings settings;
    settings.filler = 0xA5;
    std::vector<uint8_t> original =
        c.layout == &SaveFileEnvelope ? WrapSaveFile(body, settings) : WrapDataEnvelope(*c.layout, body, settings);
    std::string path = Write(c.name, original);
    std::string plainPath = path + ".plain";
    // No kind is given here: the command finds it from the file's name.
    EXPECT_EQ(Run({"verify", path}), 0);
    EXPECT_EQ(Run({"unscramble", path, "-o", plainPath}), 0);
    std::vector<uint8_t> plain = Read(plainPath);
    ASSERT_EQ(plain.size(), original.size());
    // Unscrambling keeps the size and the header byte for byte, and leaves the plain body after
    // it.
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + c.layout->headerLength, original.begin()));
    EXPECT_TRUE(std::equal(plain.begin() + c.layout->headerLength, plain.end(), body.begin()));
    // The plain copy's name says nothing of its kind, so the kind is named.
    EXPECT_EQ(Run({"scramble", plainPath, "-k", c.layout->kind}), 0);
    // Without -o, scramble rewrites the plain copy in place, so reading it back must give the
    // original file.
    EXPECT_EQ(Read(plainPath), original);
  }
}

TEST_F(ZarvDataFolder, VerifyAndUnscrambleRefuseWhatTheyCannotDo) {
  EnvelopeSettings plainSettings;
  plainSettings.scrambled = false;
  std::vector<uint8_t> plain = WrapDataEnvelope(MapFileEnvelope, SampleBody(true), plainSettings);
  std::string plainPath = Write("Map001.dat", plain);
  EXPECT_EQ(Run({"verify", plainPath}), 0);  // found as a map by its letters
  // A plain file has nothing to unscramble, so the command refuses it with status 1.
  EXPECT_EQ(Run({"unscramble", plainPath}), 1);
  std::vector<uint8_t> damaged = WrapDataEnvelope(DatabaseEnvelope, SampleBody(true), EnvelopeSettings());
  // The last byte is damaged, and the kind is named because "x.dat" says nothing of it; the
  // database checksum then fails with status 1.
  damaged.back() ^= 1;
  EXPECT_EQ(Run({"verify", Write("x.dat", damaged), "-k", "database"}), 1);
  // Three bytes are too few for any header.
  EXPECT_EQ(Run({"verify", Write("short.dat", {1, 2, 3})}), 1);
  // Usage errors (an unknown kind here, an unknown command next) give 2, apart from the 1 given
  // for a bad file.
  EXPECT_EQ(Run({"verify", plainPath, "-k", "nonsense"}), 2);
  EXPECT_EQ(Run({"frobnicate", plainPath}), 2);
  EXPECT_EQ(Run({"verify", (folder_ / "missing").string()}), 1);
  // None of the refused commands touched the plain file.
  EXPECT_EQ(Read(plainPath), plain);
}
