// Archive key files: written with the kit, found and decoded by ReadArchiveKeyFile beside the program and in the
// data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "runtime/data/archive_key_file.h"
#include "runtime/data/game_folders.h"
#include "runtime/services/path_helpers.h"
#include "tools/zarv-data/kit/archive_key_writer.h"

namespace {

std::string Decode(const std::vector<uint8_t>& file, std::string& extension) {
  std::string key;
  if (!DecodeArchiveKeyFile(std::string(file.begin(), file.end()), key, extension)) return "<invalid>";
  return key;
}

// Each case pairs an extension index with the name the decoder reports for it. Index 0 gives
// ".zarv", 1 ".data", 3 ".bin", 4 ".assets" and 7 ".resource". The keys cover an empty key, a
// 127-byte key and bytes that are high or not printable. Seeds run from 0 to 255.
TEST(ArchiveKeyDecode, KeysAndExtensionsOfATableOfFiles) {
  struct Case {
    std::string key;
    uint8_t extension;
    uint8_t seed;
    const char* expectedExtension;
  } cases[] = {{"", 0, 0, ".zarv"},
               {"K", 7, 1, ".resource"},
               {"abcde", 1, 255, ".data"},
               {std::string(127, 'z'), 4, 77, ".assets"},
               {"\x01\xFF\x80 key", 3, 9, ".bin"}};
  for (const Case& c : cases) {
    // The trace shows the key length rather than the key, because some keys hold bytes that would
    // not print.
    SCOPED_TRACE(c.key.size());
    ArchiveKeyFileSettings settings;
    settings.extensionIndex = c.extension;
    settings.seed = c.seed;
    // The sentinel proves that a successful decode overwrites the extension rather than leaving it
    // alone.
    std::string extension = "unchanged";
    EXPECT_EQ(Decode(MakeArchiveKeyFile(c.key, settings), extension), c.key);
    EXPECT_EQ(extension, c.expectedExtension);
  }
}

TEST(ArchiveKeyDecode, KeyBytesLieAtTheirStrideInsideTheUnscrambledArea) {
  // With N = 5 the stride is 4541: bytes 30, 4571, 9112, 13653, 18194.
  std::vector<uint8_t> file = MakeArchiveKeyFile("ABCDE");
  // DecodeArchiveKeyFile takes the file as a std::string, so the bytes are copied into one once
  // here.
  std::string plain(file.begin(), file.end());
  std::string key, extension;
  ASSERT_TRUE(DecodeArchiveKeyFile(plain, key, extension));
  EXPECT_EQ(key, "ABCDE");
  // Change a byte between two key bytes: the key stays.
  file[100] ^= 0xFF;
  EXPECT_EQ(Decode(file, extension), "ABCDE");
  // Change key byte 2 (offset 9112): the key changes there.
  file[9112] ^= 0x01;
  EXPECT_EQ(Decode(file, extension), "ABBDE");
}

// The cases break the form one way each. The limits come from the valid table above: extension
// index 7 and a 127-byte key are the largest accepted, so 8, 128 and 255 are one step past them.
// On failure the extension must stay untouched.
TEST(ArchiveKeyDecode, FilesOutsideTheFormAreInvalid) {
  struct Case {
    const char* name;
    ArchiveKeyFileSettings settings;
  } cases[] = {{"wrong check byte", {.checkByte = 0x94}},
               {"short file", {.size = 23735}},
               {"extension index 8", {.extensionIndex = 8}},
               {"key length 128", {.lengthOverride = 128}},
               {"key length 255", {.lengthOverride = 255}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string extension = "unchanged";
    EXPECT_EQ(Decode(MakeArchiveKeyFile("key", c.settings), extension), "<invalid>");
    EXPECT_EQ(extension, "unchanged");
  }
}

// Key files in the program's folder and in a data folder below it; removed afterwards.
class ArchiveKeyFileSearch : public ::testing::Test {
 protected:
  // The data folder name carries the process id, so concurrent runs beside the same program do not
  // share files. DataFolderPath is a global, so its previous value is saved here and restored in
  // TearDown.
  void SetUp() override {
    exeFolder_ = std::filesystem::u8path(GetExeFolderUtf8());
    dataName_ = "zarv_keytest_" + std::to_string(getpid());
    previousDataFolder_ = DataFolderPath;
    DataFolderPath = dataName_ + "/";
    std::filesystem::create_directories(exeFolder_ / dataName_);
  }
  void TearDown() override {
    // Files written beside the program are removed one by one, because only the per-test data
    // folder can be removed whole.
    for (const auto& path : written_) std::filesystem::remove(path);
    std::filesystem::remove_all(exeFolder_ / dataName_);
    DataFolderPath = previousDataFolder_;
  }
  void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    // The path is recorded so that TearDown deletes it even when a test fails partway through.
    written_.push_back(path);
  }
  std::filesystem::path exeFolder_;
  std::string dataName_;
  std::string previousDataFolder_;
  std::vector<std::filesystem::path> written_;
};

// "Game.data" is found before "List.zarv" even though the extension stored inside it is index 2.
// The reported extension comes from the file's contents, ".pak", not from its name.
TEST_F(ArchiveKeyFileSearch, BaseNamesComeBeforeExtensions) {
  ArchiveKeyFileSettings data;
  data.extensionIndex = 2;
  Write(exeFolder_ / dataName_ / "Game.data", MakeArchiveKeyFile("first", data));
  Write(exeFolder_ / dataName_ / "List.zarv", MakeArchiveKeyFile("second"));
  std::string extension = ".zarv";
  EXPECT_EQ(ReadArchiveKeyFile(0, extension), "first");
  EXPECT_EQ(extension, ".pak");
}

TEST_F(ArchiveKeyFileSearch, PlacesAndMissingFiles) {
  std::string extension = ".zarv";
  // With no key file anywhere, the result is empty and the caller's extension is left as it was.
  EXPECT_EQ(ReadArchiveKeyFile(0, extension), "");  // none in the data folder
  EXPECT_EQ(ReadArchiveKeyFile(5, extension), "");
  EXPECT_EQ(extension, ".zarv");
  ArchiveKeyFileSettings settings;
  settings.extensionIndex = 5;
  // The name ends in ".resource", but the stored index 5 makes the reported extension ".content".
  Write(exeFolder_ / dataName_ / "BasicData2.resource", MakeArchiveKeyFile("last", settings));
  EXPECT_EQ(ReadArchiveKeyFile(0, extension), "last");
  EXPECT_EQ(extension, ".content");
  // An invalid file found first is not passed over for a later one.
  extension = ".zarv";
  ArchiveKeyFileSettings bad;
  bad.checkByte = 0;
  // For this check to mean anything, "Data2.bin" must be reached before "BasicData2.resource",
  // which is still present. The empty result shows the search stops at the first file it finds,
  // even a broken one.
  Write(exeFolder_ / dataName_ / "Data2.bin", MakeArchiveKeyFile("bad", bad));
  EXPECT_EQ(ReadArchiveKeyFile(0, extension), "");
  EXPECT_EQ(extension, ".zarv");
}

}  // namespace
