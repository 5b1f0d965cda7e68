// Reading and writing the envelope, and the end of the program after a failed checksum: the file is renamed
// ".broken" (never replacing a file), a message names it, and the program ends with exit code 1.
#include "library/core/char_code.h"
#include "runtime/data/broken_file.h"
#include "runtime/data/database_reports.h"
#include "runtime/data/envelope.h"
#include "runtime/data/scramble.h"
#include "runtime/services/error_output.h"
#include "runtime/services/game_exit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// RecordExit is installed as the game exit hook in place of ending the process, so these counters
// show whether an exit was asked for and with which code; -1 and 0 mean none since the last reset.
int LastExitCode = -1;
int ExitCount = 0;
void RecordExit(int code) {
  LastExitCode = code;
  ++ExitCount;
}

// Each test gets a fresh temporary folder whose name carries a random number, so repeated or
// parallel runs do not share files, and the exit hook is swapped for RecordExit for the length of
// the test.
class EnvelopeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("zarv_envelope_" + std::to_string(rd()));
    fs::create_directories(folder_);
    // SetGameExitHook returns the hook it replaces, kept so that TearDown can put it back; the
    // counters are reset after the swap so that only this test's exits count.
    previousHook_ = SetGameExitHook(RecordExit);
    LastExitCode = -1;
    ExitCount = 0;
  }
  void TearDown() override {
    SetGameExitHook(previousHook_);
    // remove_all also takes away any ".broken" files that a test leaves behind.
    fs::remove_all(folder_);
  }
  // Writes the bytes to a file of that name in the test folder, replacing any earlier file, and
  // returns the full path as a string for the APIs that take C strings.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  fs::path folder_;
  GameExitHook previousHook_ = nullptr;
};

// A database ".dat" around `body`: scrambled with seeds 7, 8, 9 (letters unmatched), checksum of the whole body.
std::vector<uint8_t> ScrambledDatabaseFile(std::vector<uint8_t> body) {
  // Bytes 0, 3 and 9 carry the same seeds that ScrambleBuffer is given below, byte 6 holds 'U' and
  // the other header bytes stay 0.
  std::vector<uint8_t> file(10, 0);
  file[0] = 7;
  file[3] = 8;
  file[9] = 9;
  file[6] = 'U';
  file.insert(file.end(), body.begin(), body.end());
  const uint8_t seeds[3] = {7, 8, 9};
  // Mode -3 stores the byte sum of the plain bytes from offset 10 to the end into file[2] before
  // scrambling, as the negative-mode scramble test shows; the header itself is left as written.
  ScrambleBuffer(file.data(), 10, static_cast<int32_t>(file.size()), 3, seeds, -3, &file[2], nullptr);
  return file;
}

// Format byte 0xC0, a text given as the little-endian int32 length 4 followed by "abc" and its 0,
// the int32 42, and a closing 0xC0.
std::vector<uint8_t> SampleBody() { return {0xC0, 4, 0, 0, 0, 'a', 'b', 'c', 0, 42, 0, 0, 0, 0xC0}; }

// Parses the sample body the way a loader would (format bytes first and last) and verifies the checksum.
std::string SampleText;
int32_t SampleValue = 0;
// Fills the shared GameDataStream with the whole file, opens the envelope and reads the body in
// the order SampleBody lays it out; the checksum is verified only after the reads, because it
// covers just the bytes the loader read.
bool LoadSample(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  GameDataStream.Fill(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  if (!OpenDataEnvelope(GameDataStream, DatabaseEnvelope)) return false;
  bool ok = GameDataStream.ReadByte() == 0xC0;
  SampleText = GameDataStream.ReadText();
  SampleValue = GameDataStream.ReadInt32();
  // overrun is checked because reads past the end give zeros, so a short body could otherwise look
  // complete.
  ok = ok && GameDataStream.ReadByte() == 0xC0 && !GameDataStream.overrun;
  // When the checksum fails, VerifyDataEnvelope renames the file and calls the exit hook; with
  // RecordExit installed it then returns false instead of ending the process.
  ok = ok && VerifyDataEnvelope(GameDataStream, DatabaseEnvelope, path.c_str());
  GameDataStream.Release();
  return ok;
}

}  // namespace

// Mismatched letters with nonzero seeds make the opener descramble the body, so the reads see the
// plain bytes and the checksum written by ScrambledDatabaseFile holds.
TEST_F(EnvelopeFiles, ScrambledFileReadsBack) {
  std::string path = Write("DataBase.dat", ScrambledDatabaseFile(SampleBody()));
  EXPECT_TRUE(LoadSample(path));
  EXPECT_EQ(SampleText, "abc");
  EXPECT_EQ(SampleValue, 42);
  EXPECT_EQ(ExitCount, 0);
  EXPECT_TRUE(fs::exists(path));
}

// ReadWholeGameFile hands back the file's bytes exactly as stored, without opening the envelope;
// for a missing file it fails and clears the vector, even though the vector still held the
// previous file.
TEST_F(EnvelopeFiles, WholeFilesAreReadThroughTheFileLayer) {
  SetNarrowTextEncoding(65001);  // as the runtime sets it before anything else
  std::vector<uint8_t> file = ScrambledDatabaseFile(SampleBody());
  std::string path = Write("DataBase.dat", file);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeGameFile(path.c_str(), bytes));
  EXPECT_EQ(bytes, file);
  EXPECT_FALSE(ReadWholeGameFile((folder_ / "none.dat").string().c_str(), bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(EnvelopeFiles, AFlippedBodyByteFailsTheChecksumRenamesTheFileAndEnds) {
  std::vector<uint8_t> file = ScrambledDatabaseFile(SampleBody());
  // Offset 16 is body byte 6, the 'b' of the text; because scrambling changes only bits 0-2, the
  // descrambled byte becomes 'b' ^ 0x10 = 'r', while the length and both 0xC0 bytes stay intact.
  file[10 + 6] ^= 0x10;  // inside the text: the format bytes still pass, only the checksum notices
  std::string path = Write("DataBase.dat", file);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadSample(path));
  // The message goes to standard error, which is captured here; one recorded exit with code 1
  // shows that the hook ran exactly once.
  std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ExitCount, 1);
  EXPECT_EQ(LastExitCode, 1);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(path + ".broken"));
  // The message names the file by the name it had before the rename.
  EXPECT_NE(message.find("ファイル " + path + " が改竄されたか、破損している可能性があります。\nファイル名を変更しました。"),
            std::string::npos)
      << message;
}

TEST_F(EnvelopeFiles, TakenBrokenNamesGetOneMoreXEachAndAreNeverReplaced) {
  std::string path = Write("Map.dat", {1, 2, 3});
  Write("Map.dat.broken", {9});
  Write("Map.dat.brokenx", {9, 9});
  // With ".broken" and ".brokenx" taken, one more 'x' is added until a free name is found, here
  // ".brokenxx", and the new path is returned; the file sizes show that each existing file kept
  // its own contents.
  EXPECT_EQ(RenameToBrokenName(path.c_str()), path + ".brokenxx");
  EXPECT_EQ(fs::file_size(path + ".broken"), 1u);
  EXPECT_EQ(fs::file_size(path + ".brokenx"), 2u);
  EXPECT_EQ(fs::file_size(path + ".brokenxx"), 3u);
}

TEST_F(EnvelopeFiles, AFileThatCannotBeRenamedStillGetsTheMessageAndTheEnd) {
  // The folder inside.zarv is never created, so the rename fails and gives an empty string;
  // RenameBrokenFileAndExit must still report the file and call the exit hook with code 1.
  std::string missing = (folder_ / "inside.zarv" / "Data.dat").string();
  EXPECT_EQ(RenameToBrokenName(missing.c_str()), "");
  ::testing::internal::CaptureStderr();
  RenameBrokenFileAndExit(missing.c_str());
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(LastExitCode, 1);
}

// The common events are read while the scene goes to the title, when the error output shows nothing: the message
// of a damaged file then goes to a message box, so that it is seen before the program ends.
TEST_F(EnvelopeFiles, WhileErrorsAreNotShownTheDamagedFileMessageGoesToAMessageBox) {
  // These are static so that the lambda without captures, passed as the observer, can write to
  // them.
  static std::string caption, text;
  caption.clear();
  text.clear();
  SetDatabaseMessageBoxObserver([](const std::string& c, const std::string& t) {
    caption = c;
    text = t;
  });
  // ErrorOutput is a global set of hooks: it is replaced by a default set whose suppressed returns
  // true, and the saved copy is put back afterwards so that later tests keep the standard error
  // report.
  const ErrorOutputHooks previousHooks = ErrorOutput;
  ErrorOutput = ErrorOutputHooks{};
  ErrorOutput.suppressed = [] { return true; };
  const std::string missing = (folder_ / "CommonEvent.dat").string();
  ::testing::internal::CaptureStderr();
  RenameBrokenFileAndExit(missing.c_str());
  ::testing::internal::GetCapturedStderr();
  ErrorOutput = previousHooks;
  // The observer is cleared so that later message boxes are not recorded into these strings.
  SetDatabaseMessageBoxObserver(nullptr);
  EXPECT_EQ(LastExitCode, 1);
  EXPECT_FALSE(caption.empty());
  EXPECT_NE(text.find("ファイル " + missing + " が改竄されたか、破損している可能性があります。"), std::string::npos) << text;
}

TEST_F(EnvelopeFiles, ChecksumCoversOnlyTheBytesTheLoaderRead) {
  std::vector<uint8_t> body = SampleBody();
  std::vector<uint8_t> file(10, 0);
  file[0] = 7;
  file[3] = 8;
  file[9] = 9;
  file[6] = 'U';
  file.insert(file.end(), body.begin(), body.end());
  // The checksum is taken by hand over offset 10 to the end of the body, and only then are two
  // bytes appended; mode 0 then scrambles the whole file, trailing bytes included, without
  // touching file[2].
  file[2] = ByteSumChecksum(file.data(), 10, static_cast<int32_t>(file.size()));
  file.insert(file.end(), {0x55, 0x66});  // trailing bytes no loader reads
  const uint8_t seeds[3] = {7, 8, 9};
  ScrambleBuffer(file.data(), 10, static_cast<int32_t>(file.size()), 3, seeds, 0, nullptr, nullptr);
  // LoadSample verifies right after the closing 0xC0, so the two unread bytes stay out of the sum
  // and the check holds.
  EXPECT_TRUE(LoadSample(Write("DataBase.dat", file)));
  EXPECT_EQ(ExitCount, 0);
}

TEST_F(EnvelopeFiles, MissingAndShortFilesFailWithoutTouchingMemory) {
  // Lengths 0, 1 and 9 are all shorter than the ten-byte data header, so both openers must refuse
  // them.
  for (size_t length : {0u, 1u, 9u}) {
    SCOPED_TRACE(length);
    GameDataStream.Fill(std::vector<uint8_t>(length, 'Z'));
    EXPECT_FALSE(OpenDataEnvelope(GameDataStream, DatabaseEnvelope));
    GameSaveStream.Fill(std::vector<uint8_t>(length, 1));
    EXPECT_FALSE(OpenSaveEnvelope(GameSaveStream));
  }
  // A header alone is a file with an empty body.
  GameDataStream.Fill(std::vector<uint8_t>(10, 0));
  // Ten bytes open with the position already at the end of the buffer, so the first ReadByte gives
  // 0 and sets overrun.
  EXPECT_TRUE(OpenDataEnvelope(GameDataStream, DatabaseEnvelope));
  EXPECT_EQ(GameDataStream.ReadByte(), 0);
  EXPECT_TRUE(GameDataStream.overrun);
  GameDataStream.Release();
}

// For each header, descrambled tells whether the 40 body bytes differ from 0x20 after opening, and
// checksumVerified tells whether verifying looks at byte 2 at all.
struct HeaderCase {
  const char* name;
  std::vector<uint8_t> header;
  bool descrambled;
  bool checksumVerified;
};

TEST(Envelope, LettersAndSeedsDecideDescramblingAndChecksum) {
  //                      0  1    2  3  4    5    6    7    8    9
  const HeaderCase cases[] = {
      {"letters match, seeds 0", {0, 'Z', 0x99, 0, 'A', 'R', 'U', 'V', 'M', 0}, false, false},
      {"letters match, a seed set", {0, 'Z', 0x99, 4, 'A', 'R', 'U', 'V', 'M', 0}, false, true},
      {"letters differ, seeds 0", {0, 'Q', 0x99, 0, 'A', 'R', 'U', 'V', 'M', 0}, false, false},
      {"letters differ, a seed set", {0, 'Q', 0x99, 0, 'A', 'R', 'U', 'V', 'M', 5}, true, true},
  };
  // Read case by case, the table shows that descrambling needs both differing letters and a
  // nonzero seed, while the checksum is verified whenever any seed is nonzero, whatever the
  // letters.
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = c.header;
    std::vector<uint8_t> body(40, 0x20);
    file.insert(file.end(), body.begin(), body.end());
    GameDataStream.Fill(file);
    ASSERT_TRUE(OpenDataEnvelope(GameDataStream, DatabaseEnvelope));
    EXPECT_TRUE(GameDataStream.isUtf8);
    EXPECT_EQ(GameDataStream.position, 10);
    std::vector<uint8_t> seen(GameDataStream.buffer.begin() + 10, GameDataStream.buffer.end());
    EXPECT_EQ(seen != body, c.descrambled);
    GameDataStream.Skip(40);
    // The checksum byte 0x99 is wrong for every case: only a case that verifies notices.
    GameExitHook previous = SetGameExitHook(RecordExit);
    ExitCount = 0;
    ::testing::internal::CaptureStderr();
    bool ok = VerifyDataEnvelope(GameDataStream, DatabaseEnvelope, "");
    ::testing::internal::GetCapturedStderr();
    SetGameExitHook(previous);
    // A wrong checksum that is verified returns false and calls the hook once; an unverified one
    // returns true and no exit is recorded.
    EXPECT_EQ(ok, !c.checksumVerified);
    EXPECT_EQ(ExitCount, c.checksumVerified ? 1 : 0);
  }
  GameDataStream.Release();
}

TEST(Envelope, BasicInfoHasNoChecksumAndItsLetterEightIsTheSecondSeed) {
  // Compared with the database header, 'U' sits in byte 9 instead of byte 6, and byte 0 holds seed
  // 3.
  std::vector<uint8_t> file = {3, 'Z', 0, 0, 'A', 'R', 0, 'V', 'M', 'U'};
  file.insert(file.end(), 20, 0x41);
  GameDataStream.Fill(file);
  ASSERT_TRUE(OpenDataEnvelope(GameDataStream, BasicInfoEnvelope));
  EXPECT_EQ(GameDataStream.buffer[10], 0x41);  // letters match: never descrambled although seeds are set
  GameDataStream.Skip(20);
  // Byte 2 is 0, yet verifying passes, because this envelope carries no checksum.
  EXPECT_TRUE(VerifyDataEnvelope(GameDataStream, BasicInfoEnvelope, ""));
  GameDataStream.Release();
}

TEST(Envelope, SaveSealsThenOpensAndVerifies) {
  std::vector<uint8_t> body = {0x8B, 1, 2, 3, 'x', 0, 250, 251};
  Game_SaveStream& s = GameSaveStream;
  // The buffer holds the 20-byte save header, the 8-byte body and 100 spare bytes, which the copy
  // into `file` later drops.
  s.BeginWrite(false, static_cast<int32_t>(20 + body.size() + 100));
  std::copy(body.begin(), body.end(), s.buffer.begin() + 20);
  // The seal is given the end of the data, 20 + 8 = 28, and a time; it fills the header with seeds
  // in bytes 0, 3 and 9 (at least one nonzero), 'U' in byte 6 and 0 in byte 8.
  ASSERT_TRUE(SealSaveEnvelope(s, static_cast<int32_t>(20 + body.size()), 1700000000u));
  std::vector<uint8_t> file(s.buffer.begin(), s.buffer.begin() + 20 + static_cast<long>(body.size()));
  EXPECT_EQ(file[6], 'U');
  EXPECT_EQ(file[8], 0);
  EXPECT_TRUE(file[0] != 0 || file[3] != 0 || file[9] != 0);
  // Fill replaces the buffer with only the sealed bytes, so that opening sees exactly what a file
  // on disk would hold.
  s.Fill(file);
  ASSERT_TRUE(OpenSaveEnvelope(s));
  EXPECT_TRUE(s.isUtf8);
  EXPECT_EQ(s.position, 20);
  std::vector<uint8_t> read(body.size());
  ASSERT_TRUE(s.ReadBytes(read.data(), static_cast<int32_t>(read.size())));
  EXPECT_EQ(read, body);
  EXPECT_TRUE(VerifySaveEnvelope(s, ""));
  s.Release();
}

TEST(Envelope, SaveSeedsThatAllComeOutZeroAreDrawnAgain) {
  // With this time the first three draws of (rand() >> 4) mod 256 are all 0.
  const uint32_t time = 33217487u;
  Game_SaveStream s;
  s.BeginWrite(false, 30);
  ASSERT_TRUE(SealSaveEnvelope(s, 30, time));
  EXPECT_TRUE(s.buffer[0] != 0 || s.buffer[3] != 0 || s.buffer[9] != 0);
  EXPECT_FALSE(SealSaveEnvelope(s, 31, time));  // the body cannot pass the buffer
}

TEST(EnvelopeDeath, TheRealEndExitsWithCodeOne) {
  // The threadsafe style runs the test again in a child process, so the real exit ends only the
  // child; with no fixture the default exit hook is in place, and EXPECT_EXIT checks for code 1
  // and for the path in standard error.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RenameBrokenFileAndExit("no/such/file.dat"), ::testing::ExitedWithCode(1), "no/such/file.dat");
}
