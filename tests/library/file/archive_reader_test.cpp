// The archive reader over archives made by the archive tool's writer: every open form, key mode and header
// form reads every file back byte for byte; lookups, directory changes and key strings behave as the format
// has them.
#include "archive_test_support.h"
#include "library/core/byte_order.h"
#include "library/file/archive_file_data.h"
#include "library/file/archive_huffman.h"
#include "library/file/archive_lookup.h"
#include "library/file/archive_reader.h"
#include "library/file/archive_scramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace archive_test;

enum class OpenForm { Streamed, FileToMemory, MemoryInPlace, MemoryCopy, MemoryKeepScrambled };
enum class KeyMode { Default, Custom, Short, None };

struct RoundTripCase {
  OpenForm form;
  KeyMode key;
  bool plainHeader;
  uint32_t codePage;
  bool statedStreamSizes = true;  // false: every Huffman stream's header states size 0, which readers ignore
};

std::string CaseName(const testing::TestParamInfo<RoundTripCase>& info) {
  static const char* forms[] = {"Streamed", "FileToMemory", "MemoryInPlace", "MemoryCopy", "KeepScrambled"};
  static const char* keys[] = {"DefaultKey", "CustomKey", "ShortKey", "NoKey"};
  return std::string(forms[static_cast<int>(info.param.form)]) + "_" + keys[static_cast<int>(info.param.key)] +
         (info.param.plainHeader ? "_PlainHeader" : "_PackedHeader") + "_" + std::to_string(info.param.codePage) +
         (info.param.statedStreamSizes ? "" : "_ZeroStreamSizes");
}

const char* KeyString(KeyMode mode) {
  switch (mode) {
    case KeyMode::Custom: return "A key string longer than sixty-three bytes is cut by the writer and the reader";
    case KeyMode::Short: return "ab";
    default: return nullptr;
  }
}

// Flips ASCII letter case, leaving every other byte (and so every double-byte character) alone.
std::string SwapCase(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

class ArchiveRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(ArchiveRoundTrip, EveryFileReadsBackByteForByte) {
  const RoundTripCase& c = GetParam();
  TempFolder temp;
  std::vector<TreeFile> files;
  const ArchiveWriterEntry root = SampleTree(c.codePage, &files);
  ArchiveWriterOptions options;
  if (KeyString(c.key) != nullptr) options.keyString = KeyString(c.key);
  options.noKey = c.key == KeyMode::None;
  options.plainHeader = c.plainHeader;
  options.codePage = c.codePage;
  options.huffmanSpanKiB = kSpan;
  options.huffmanStatesStreamSize = c.statedStreamSizes;
  Bytes image = WriteImage(root, options);
  const Bytes original = image;
  if (options.noKey && !c.plainHeader) {
    // The stored header block is a Huffman stream whose stated size is what the writer was told to put there.
    const uint64_t blockOffset = ReadLe64(image.data() + 16);
    ARCHIVE_HUFFMAN_HEADER h;
    ASSERT_TRUE(Archive_HuffmanReadHeader(image.data() + blockOffset, image.size() - blockOffset, &h));
    EXPECT_EQ(h.streamSize == 0, !c.statedStreamSizes);
  }
  const std::u16string path = Widen((temp.path() / "data.zarv").string());
  WriteBytes(temp.path() / "data.zarv", image);

  VFA_ARCHIVE archive;
  Archive_Clear(&archive);
  const char* key = KeyString(c.key);
  int opened = -1;
  switch (c.form) {
    case OpenForm::Streamed: opened = Archive_OpenFromFile(&archive, path.c_str(), key); break;
    case OpenForm::FileToMemory: opened = Archive_OpenFromFileToMemory(&archive, path.c_str(), key, 0); break;
    case OpenForm::MemoryInPlace:
      opened = Archive_OpenFromMemory(&archive, image.data(), image.size(), 0, 0, key, nullptr);
      break;
    case OpenForm::MemoryCopy:
      opened = Archive_OpenFromMemory(&archive, image.data(), image.size(), 1, 0, key, nullptr);
      break;
    case OpenForm::MemoryKeepScrambled:
      opened = Archive_OpenFromMemory(&archive, image.data(), image.size(), 0, 1, key, nullptr);
      break;
  }
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(archive.nameCodePage, static_cast<int>(c.codePage));
  if (c.form == OpenForm::MemoryCopy || c.form == OpenForm::MemoryKeepScrambled) {
    EXPECT_EQ(image, original);
  }

  for (const TreeFile& f : files) {
    for (const std::string& variant : {f.path, SwapCase(f.path)}) {
      const std::string inner = ArchivePath(variant, c.codePage);
      ASSERT_EQ(Archive_ReadWholeFile(&archive, inner.data(), nullptr, 0), static_cast<int64_t>(f.contents.size()))
          << variant;
      Bytes out(f.contents.size() + 1);
      ASSERT_EQ(Archive_ReadWholeFile(&archive, inner.data(), out.data(), out.size()),
                static_cast<int64_t>(f.contents.size()))
          << variant;
      out.resize(f.contents.size());
      EXPECT_EQ(out, f.contents) << variant;
    }
  }
  // Backslashes separate parts as well as slashes; a missing name is not found.
  const std::string backslashed = ArchivePath("Sound\\BGM\\Deep\\END.OGG", c.codePage);
  EXPECT_EQ(Archive_ReadWholeFile(&archive, backslashed.data(), nullptr, 0), 1);
  const std::string missing = ArchivePath("Picture/none.png", c.codePage);
  EXPECT_EQ(Archive_ReadWholeFile(&archive, missing.data(), nullptr, 0), -1);
  EXPECT_EQ(archive.currentDirectory, 0u);

  EXPECT_EQ(Archive_Close(&archive), 0);
  EXPECT_EQ(image, original);  // a caller's image comes back exactly as it was given
  EXPECT_EQ(archive.headerBlock, nullptr);
  EXPECT_EQ(Archive_Close(&archive), 0);
}

std::vector<RoundTripCase> RoundTripCases() {
  std::vector<RoundTripCase> cases;
  for (OpenForm form : {OpenForm::Streamed, OpenForm::FileToMemory, OpenForm::MemoryInPlace, OpenForm::MemoryCopy,
                        OpenForm::MemoryKeepScrambled}) {
    for (KeyMode key : {KeyMode::Default, KeyMode::Custom, KeyMode::None}) {
      for (bool plainHeader : {false, true}) cases.push_back({form, key, plainHeader, 932});
    }
  }
  cases.push_back({OpenForm::MemoryInPlace, KeyMode::Short, false, 932});
  for (OpenForm form : {OpenForm::Streamed, OpenForm::FileToMemory, OpenForm::MemoryInPlace}) {
    for (KeyMode key : {KeyMode::Default, KeyMode::None}) cases.push_back({form, key, false, 932, false});
  }
  for (uint32_t cp : {65001u, 1200u, 1201u}) {
    cases.push_back({OpenForm::Streamed, KeyMode::Default, false, cp});
    cases.push_back({OpenForm::MemoryInPlace, KeyMode::Custom, true, cp});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Forms, ArchiveRoundTrip, testing::ValuesIn(RoundTripCases()), CaseName);

// An archive over an image of the sample tree, opened in place with the default key.
class ArchiveOpen : public testing::Test {
 protected:
  void SetUp() override {
    root_ = SampleTree(932, &files_);
    options_.huffmanSpanKiB = kSpan;
    image_ = WriteImage(root_, options_);
    Archive_Clear(&archive_);
    ASSERT_EQ(Archive_OpenFromMemory(&archive_, image_.data(), image_.size(), 0, 0, nullptr, nullptr), 0);
  }
  void TearDown() override { Archive_Close(&archive_); }

  std::string P(const std::string& utf8) { return ArchivePath(utf8, 932); }

  TempFolder temp_;
  std::vector<TreeFile> files_;
  ArchiveWriterEntry root_;
  ArchiveWriterOptions options_;
  Bytes image_;
  VFA_ARCHIVE archive_;
};

// Closing and clearing in one call gives the caller's image back as it was and leaves the record all zero.
TEST_F(ArchiveOpen, CloseAndClearRestoresTheImageAndZeroesTheRecord) {
  const Bytes original = WriteImage(root_, options_);
  EXPECT_NE(image_, original);  // descrambled in place while open
  EXPECT_EQ(Archive_CloseAndClear(&archive_), 0);
  EXPECT_EQ(image_, original);
  VFA_ARCHIVE zero;
  std::memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(std::memcmp(&archive_, &zero, sizeof(zero)), 0);
  EXPECT_EQ(Archive_CloseAndClear(&archive_), 0);  // also for an archive that is not open
}

TEST_F(ArchiveOpen, ChangeDirWalksPartsAndRestores) {
  VFA_ARCHIVE& a = archive_;
  ASSERT_EQ(Archive_ChangeDir(&a, P("picture/ハーフ").data(), 1, nullptr), 0);
  const uint64_t half = a.currentDirectory;
  EXPECT_NE(half, 0u);
  EXPECT_EQ(Archive_ChangeDir(&a, P(".").data(), 1, nullptr), 0);
  EXPECT_EQ(a.currentDirectory, half);
  // A file name lookup is relative to the current directory.
  EXPECT_EQ(Archive_ReadWholeFile(&a, P("PLUS.BIN").data(), nullptr, 0), 2 * kSpan * 1024 + 1);
  EXPECT_EQ(Archive_ChangeDir(&a, P("..").data(), 1, nullptr), 0);
  EXPECT_EQ(Archive_ChangeDir(&a, P("..").data(), 1, nullptr), 0);
  EXPECT_EQ(a.currentDirectory, 0u);
  EXPECT_EQ(Archive_ChangeDir(&a, P("..").data(), 1, nullptr), -1);  // no parent above the root

  // With the restore flag a failed walk goes back; without it the walk stays where it stopped.
  ASSERT_EQ(Archive_ChangeDir(&a, P("Sound").data(), 1, nullptr), 0);
  const uint64_t sound = a.currentDirectory;
  ARCHIVE_SEARCH_NAME last;
  EXPECT_EQ(Archive_ChangeDir(&a, P("bgm/nothing/deep").data(), 1, &last), -1);
  EXPECT_EQ(a.currentDirectory, sound);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(last.bytes)), "NOTHING");
  EXPECT_EQ(Archive_ChangeDir(&a, P("bgm/nothing").data(), 0, nullptr), -1);
  EXPECT_NE(a.currentDirectory, sound);
  // A leading separator or an empty part starts again from the root; a trailing separator ends the walk.
  EXPECT_EQ(Archive_ChangeDir(&a, P("/Sound/BGM/").data(), 1, nullptr), 0);
  const uint64_t bgm = a.currentDirectory;
  // Parts are relative to the current directory.
  EXPECT_EQ(Archive_ChangeDir(&a, P("Picture//Sound\\BGM").data(), 1, nullptr), -1);
  EXPECT_EQ(a.currentDirectory, bgm);
  a.currentDirectory = 0;
  EXPECT_EQ(Archive_ChangeDir(&a, P("Picture//Sound\\BGM").data(), 1, nullptr), 0);
  EXPECT_EQ(a.currentDirectory, bgm);
  EXPECT_EQ(Archive_ChangeDir(&a, P("\\").data(), 1, nullptr), 0);
  EXPECT_EQ(a.currentDirectory, 0u);
}

TEST_F(ArchiveOpen, LookupNeedsTheFileToBeTheLastPart) {
  VFA_ARCHIVE& a = archive_;
  uint64_t fileOffset = 0, dirOffset = 0;
  EXPECT_TRUE(Archive_LookupFile(&a, P("picture/A.B.PNG").data(), &fileOffset, &dirOffset));
  EXPECT_NE(dirOffset, 0u);
  // A directory is not a file, a file is not a directory, and nothing may follow a file's name.
  EXPECT_FALSE(Archive_LookupFile(&a, P("Picture").data(), nullptr, nullptr));
  EXPECT_FALSE(Archive_LookupFile(&a, P("Picture/ハーフ").data(), nullptr, nullptr));
  EXPECT_FALSE(Archive_LookupFile(&a, P("Picture/a.b.png/x").data(), nullptr, nullptr));
  EXPECT_FALSE(Archive_LookupFile(&a, P("Picture/a.b.png/").data(), nullptr, nullptr));
  // ".." inside a path is a name like any other here.
  EXPECT_FALSE(Archive_LookupFile(&a, P("Picture/../Readme.txt").data(), nullptr, nullptr));
  EXPECT_EQ(a.currentDirectory, 0u);
}

TEST_F(ArchiveOpen, SearchFormKeepsTrailBytesOfDoubleByteCharacters) {
  // フ is 0x83 0x74 in code page 932: its trail byte is a lower-case 't' that must not change.
  ARCHIVE_SEARCH_NAME s;
  const std::string name = "\x83\x74" "ab";
  ASSERT_TRUE(Archive_MakeSearchName(932, name.data(), name.size(), &s));
  EXPECT_EQ(s.units, 2);
  EXPECT_EQ(0, std::memcmp(s.bytes, "\x83\x74" "AB\0\0\0\0", 8));
  EXPECT_EQ(s.check, (0x83 + 0x74 + 'A' + 'B') & 0xFFFF);
  // Four bytes take two units: the name, then four zero bytes.
  ASSERT_TRUE(Archive_MakeSearchName(932, "abcd", 4, &s));
  EXPECT_EQ(s.units, 2);
  // In UTF-16 letters are whole units.
  const char16_t wide[] = u"a\u0161";
  ASSERT_TRUE(Archive_MakeSearchName(1200, wide, 4, &s));
  EXPECT_EQ(s.bytes[0], 'A');
  EXPECT_EQ(s.bytes[2], 0x61);  // the low byte of U+0161 is not a letter of its own
}

TEST_F(ArchiveOpen, FileKeyStringAppendsNamesInnermostFirst) {
  VFA_ARCHIVE& a = archive_;
  uint64_t fileOffset, dirOffset;
  ASSERT_TRUE(Archive_LookupFile(&a, P("Sound/BGM/Deep/end.ogg").data(), &fileOffset, &dirOffset));
  uint8_t keyString[ARCHIVE_FILE_KEY_STRING_BUFFER];
  const int n = Archive_BuildFileKeyString(&a, dirOffset, fileOffset, keyString);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(keyString), static_cast<size_t>(n)),
            "QMTKPLWZEND.OGGDEEPBGMSOUND");
}

TEST_F(ArchiveOpen, DecodeTreeTwiceRestoresTheImage) {
  VFA_ARCHIVE& a = archive_;
  const Bytes descrambled = image_;
  EXPECT_EQ(Archive_DecodeTree(&a, 0), 0);
  EXPECT_NE(image_, descrambled);
  EXPECT_EQ(Archive_DecodeTree(&a, 0), 0);
  EXPECT_EQ(image_, descrambled);
}

TEST_F(ArchiveOpen, GetFileInfoLocatesPlainFilesInTheImage) {
  VFA_ARCHIVE& a = archive_;
  uint32_t position = 0, size = 0;
  ASSERT_EQ(Archive_GetFileInfo(&a, 65001, "Plain.dat", &position, &size), 0);
  EXPECT_EQ(size, 3000u);
  const Bytes& expected = files_[2].contents;
  EXPECT_EQ(0, std::memcmp(Archive_GetFileImage(&a) + position, expected.data(), expected.size()));
  // The name is converted from its own code page.
  EXPECT_EQ(Archive_GetFileInfo(&a, 65001, "データ/ソース.dat", &position, &size), 0);
  EXPECT_EQ(size, 500u);
  EXPECT_EQ(Archive_GetFileInfo(&a, 65001, "nothing", &position, &size), -1);
}

TEST(ArchiveHeader, VersionSignatureFlagsAndCodePage) {
  TempFolder temp;
  ArchiveWriterEntry root;
  root.directory = true;
  root.children.push_back({});
  root.children.back().name = "only.txt";
  root.children.back().contents = {'h', 'i'};
  struct Case {
    const char* what;
    uint16_t version;
    uint32_t codePage;
    uint32_t extraFlags;
    int result;
    int nameCodePage;
  };
  const Case cases[] = {
      {"version 8", 8, 932, 0, 0, 932},       {"version 7", 7, 932, 0, -1, 0},
      {"version 9", 9, 932, 0, -1, 0},        {"upper flag bits", 8, 932, 0xABCD0000u, 0, 932},
      {"code page 32765", 8, 32765, 0, 0, 932}, {"code page 65001", 8, 65001, 0, 0, 65001},
  };
  for (const Case& c : cases) {
    ArchiveWriterOptions options;
    options.codePage = c.codePage;
    options.extraFlags = c.extraFlags;
    Bytes image = WriteImage(root, options);
    image[2] = static_cast<uint8_t>(c.version);
    VFA_ARCHIVE a;
    Archive_Clear(&a);
    EXPECT_EQ(Archive_OpenFromMemory(&a, image.data(), image.size(), 1, 0, nullptr, nullptr), c.result) << c.what;
    EXPECT_EQ(a.nameCodePage, c.nameCodePage) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(Archive_ReadWholeFile(&a, "ONLY.TXT", nullptr, 0), 2) << c.what;
    }
    Archive_Close(&a);
  }
  // A wrong signature is refused too, and refusing it logs nothing.
  Bytes image = WriteImage(root, {});
  image[0] = 'X';
  VFA_ARCHIVE a;
  Archive_Clear(&a);
  EXPECT_EQ(Archive_OpenFromMemory(&a, image.data(), image.size(), 0, 0, nullptr, nullptr), -1);
  EXPECT_EQ(temp.Log().find("VFA"), std::string::npos);
}

TEST(ArchiveHeader, UnscrambledPlainArchiveNeedsNoKey) {
  TempFolder temp;
  ArchiveWriterEntry root;
  root.directory = true;
  root.children.push_back({});
  root.children.back().name = "a.txt";
  root.children.back().contents = {'p', 'l', 'a', 'i', 'n'};
  ArchiveWriterOptions options;
  options.noKey = true;
  options.plainHeader = true;
  options.storage = ArchiveStorage::Plain;
  Bytes image = WriteImage(root, options);
  const uint32_t flags = image[44] | (image[45] << 8);
  EXPECT_EQ(flags, 3u);
  // The file's bytes and its name lie in the image as they are.
  const std::string text(image.begin(), image.end());
  EXPECT_NE(text.find("plain"), std::string::npos);
  EXPECT_NE(text.find("A.TXT"), std::string::npos);
  VFA_ARCHIVE a;
  Archive_Clear(&a);
  // Any key string: nothing is scrambled, so it does not matter.
  ASSERT_EQ(Archive_OpenFromMemory(&a, image.data(), image.size(), 0, 0, "other key", nullptr), 0);
  char out[5];
  EXPECT_EQ(Archive_ReadWholeFile(&a, "a.txt", out, 5), 5);
  EXPECT_EQ(std::string(out, 5), "plain");
  Archive_Close(&a);
}

TEST(ArchiveHeader, WrongKeyFailsCleanly) {
  TempFolder temp;
  std::vector<TreeFile> files;
  const ArchiveWriterEntry root = SampleTree(932, &files);
  ArchiveWriterOptions options;
  options.keyString = "right";
  Bytes image = WriteImage(root, options);
  VFA_ARCHIVE a;
  Archive_Clear(&a);
  EXPECT_EQ(Archive_OpenFromMemory(&a, image.data(), image.size(), 1, 0, "wrong", nullptr), -1);
  EXPECT_NE(temp.Log().find("VFA"), std::string::npos);
}

TEST(ArchiveWriter, RefusesNamesThatDifferOnlyInCase) {
  ArchiveWriterEntry root;
  root.directory = true;
  root.children.resize(2);
  root.children[0].name = "Same.txt";
  root.children[1].name = "SAME.TXT";
  Bytes image;
  std::string error;
  EXPECT_FALSE(ArchiveWriteImage(root, {}, &image, &error));
  EXPECT_NE(error.find("letter case"), std::string::npos);
}

}  // namespace

namespace {

using namespace archive_test;

TEST(ArchivePartialHuffman, MiddleOfALongStreamIsStoredAsItIs) {
  TempFolder temp;
  std::vector<TreeFile> files;
  const ArchiveWriterEntry root = SampleTree(932, &files);
  ArchiveWriterOptions options;
  options.noKey = true;
  options.huffmanSpanKiB = kSpan;
  Bytes image = WriteImage(root, options);
  VFA_ARCHIVE a;
  Archive_Clear(&a);
  ASSERT_EQ(Archive_OpenFromMemory(&a, image.data(), image.size(), 0, 0, nullptr, nullptr), 0);
  struct Case {
    const char* path;
    uint64_t size;
    bool partial;
  };
  const size_t edge = 2 * kSpan * 1024;
  const Case cases[] = {{"Picture/ハーフ/minus.bin", edge - 1, false},
                        {"Picture/ハーフ/exact.bin", edge, false},
                        {"Picture/ハーフ/plus.bin", edge + 1, true}};
  for (const Case& c : cases) {
    uint64_t fileOffset;
    VFA_FILE_ENTRY e;
    ASSERT_TRUE(Archive_LookupFile(&a, ArchivePath(c.path, 932).data(), &fileOffset, nullptr)) << c.path;
    ASSERT_TRUE(Archive_GetFileEntry(&a, fileOffset, &e));
    EXPECT_EQ(e.dataSize, c.size);
    EXPECT_EQ(e.lzSize, VFA_NONE);
    ASSERT_NE(e.huffmanSize, VFA_NONE);
    uint64_t stored;
    ASSERT_TRUE(Archive_StoredSize(e, kSpan, &stored));
    EXPECT_EQ(stored, c.partial ? e.huffmanSize + (c.size - edge) : e.huffmanSize) << c.path;
    if (c.partial) {
      // The one middle byte follows the Huffman stream unchanged (nothing is scrambled here).
      const uint8_t middle = image[a.header.dataOffset + e.dataOffset + e.huffmanSize];
      const auto& contents = std::find_if(files.begin(), files.end(), [&](const TreeFile& f) {
                               return f.path == c.path;
                             })->contents;
      EXPECT_EQ(middle, contents[kSpan * 1024]);
    }
  }
  Archive_Close(&a);
}

TEST(ArchivePendingImage, AsynchronousLoadFinishesOnFirstUse) {
  TempFolder temp;
  std::vector<TreeFile> files;
  const Bytes image = WriteImage(SampleTree(932, &files), {});
  WriteBytes(temp.path() / "a.zarv", image);
  const std::u16string path = Widen((temp.path() / "a.zarv").string());
  VFA_ARCHIVE a;
  Archive_Clear(&a);
  ASSERT_EQ(Archive_OpenFromFileToMemory(&a, path.c_str(), nullptr, 1), 0);
  EXPECT_EQ(a.imagePending, 1);
  EXPECT_EQ(Archive_ReadWholeFile(&a, "PLAIN.DAT", nullptr, 0), 3000);
  EXPECT_EQ(a.imagePending, 0);
  EXPECT_EQ(Archive_CheckAsyncHeader(&a), 1);
  // The image is descrambled now: a plain file's bytes lie in it as they are.
  uint32_t position, size;
  ASSERT_EQ(Archive_GetFileInfo(&a, 932, "Plain.dat", &position, &size), 0);
  EXPECT_EQ(0, std::memcmp(Archive_GetFileImage(&a) + position, files[2].contents.data(), size));
  Archive_Close(&a);

  // A streamed archive has no image; its records and files are still there.
  ASSERT_EQ(Archive_OpenFromFile(&a, path.c_str(), nullptr), 0);
  EXPECT_EQ(Archive_GetFileImage(&a), nullptr);
  EXPECT_EQ(Archive_GetFileInfo(&a, 932, "Plain.dat", &position, &size), 0);
  // Opening over an archive that is open is refused and leaves it open.
  EXPECT_EQ(Archive_OpenFromFile(&a, path.c_str(), nullptr), -1);
  EXPECT_NE(a.archiveStream, nullptr);
  Archive_Close(&a);
}

}  // namespace
