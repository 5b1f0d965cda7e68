// The archive-aware file-system set over a temporary game folder: "Data.zarv", made by the archive tool's
// writer, beside a loose "Data" folder. Paths below Data open from the archive or from the disk according to the
// priority, in any letter case and with either separator; the walk finds archives deeper down and never takes
// the file's own name for one; finds list archived entries with wildcards; the open-file limit, the full cache,
// preloads, settings, the end of the layer and unknown streams; and many threads opening, reading, finding and
// closing at once.
#include "archive_test_support.h"
#include "library/core/char_code.h"
#include "library/core/handle.h"
#include "library/file/archive_cache.h"
#include "library/file/archive_file_system.h"
#include "library/file/file_find_info.h"
#include "library/file/file_handle.h"
#include "library/file/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <thread>

namespace {

using namespace archive_test;
namespace fs = std::filesystem;

struct FileSpec {
  std::string path;  // UTF-8, '/' between parts
  Bytes contents;
  ArchiveStorage storage = ArchiveStorage::Auto;
};

ArchiveWriterEntry Tree(const std::vector<FileSpec>& specs, uint32_t codePage) {
  ArchiveWriterEntry root;
  root.directory = true;
  for (const FileSpec& spec : specs) {
    ArchiveWriterEntry& file = AddTreeFile(&root, spec.path, codePage, 0);
    file.contents = spec.contents;
    file.storage = spec.storage;
    file.lastWriteTime = 133000000000000000ull;
  }
  return root;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::u16string Utf16(const std::string& utf8) {
  std::u16string out(utf8.size() + 1, u'\0');
  const int bytes = TranscodeString(utf8.c_str(), -1, TEXT_ENCODING_UTF8, out.data(),
                                    static_cast<int>(out.size() * 2), TEXT_ENCODING_UTF16LE);
  out.resize(bytes > 0 ? static_cast<size_t>(bytes) / 2 - 1 : 0);
  return out;
}

std::string Utf16ToUtf8ForMessage(const char16_t* text) {
  char out[4096];
  TranscodeString(text, -1, TEXT_ENCODING_UTF16LE, out, sizeof(out), TEXT_ENCODING_UTF8);
  return out;
}

// What the installed table reads for a path: its bytes and whether they came from an archive.
struct Opened {
  Bytes bytes;
  int archive;
};

std::optional<Opened> ReadThroughTable(const std::u16string& path, int asyncFlag = 0) {
  void* stream = StreamForward_Open(path.c_str(), 0, 1, asyncFlag);
  if (stream == nullptr) return std::nullopt;
  Opened out{{}, StreamIsArchiveFile(stream)};
  uint8_t buffer[777];
  while (true) {
    const size_t got = StreamForward_Read(buffer, 1, sizeof(buffer), stream);
    while (StreamForward_IdleCheck(stream) == 0) {
    }
    if (got == 0) break;
    out.bytes.insert(out.bytes.end(), buffer, buffer + got);
  }
  EXPECT_EQ(StreamForward_Eof(stream), -1);
  EXPECT_EQ(StreamForward_Close(stream), 0);
  return out;
}

// As ReadThroughTable, with archive -2 when the path did not open.
Opened Read(const std::u16string& path, int asyncFlag = 0) {
  return ReadThroughTable(path, asyncFlag).value_or(Opened{{}, -2});
}

std::set<std::u16string> FindAll(const std::u16string& pattern) {
  std::set<std::u16string> names;
  FILE_FIND_INFO info;
  const intptr_t find = StreamFindFirst(pattern.c_str(), &info);
  if (find == -1) return names;
  do {
    names.insert(info.name);
  } while (StreamFindNext(find, &info) == 0);
  EXPECT_EQ(StreamFindNext(find, &info), -1);
  EXPECT_EQ(StreamFindClose(find), 0);
  return names;
}

const Bytes kArchivedX = Text("x.png as packed into Data.zarv");
const Bytes kLooseX = Text("x.png lying loose in Data");
const Bytes kTitle = Sample(20000, 11, 16);
const Bytes kBig = Sample(150000, 12, 64);
const Bytes kTen = Text("0123456789");

// A game folder, made the current folder, holding Data.zarv (code page 932) beside a loose Data folder, and
// the archive layer started on the archive-aware set with the extension "zarv" and priority 0.
class ArchiveGameFolder : public testing::Test {
 protected:
  void SetUp() override {
    SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
    previous_ = fs::current_path();
    root_ = temp_.path();
    WriteArchive("Data.zarv", {{"X.PNG", kArchivedX, ArchiveStorage::Plain},
                               {"Picture/Title.png", kTitle, ArchiveStorage::Huffman},
                               {"Picture/a.b.png", Sample(3000, 13), ArchiveStorage::Lz},
                               {"Picture/c.png", Sample(70, 14), ArchiveStorage::Plain},
                               {"Picture/Notes.txt", Text("notes"), ArchiveStorage::Plain},
                               {"BasicData/Game.dat", kBig, ArchiveStorage::LzHuffman},
                               {"BasicData/Ten.dat", kTen, ArchiveStorage::Plain},
                               {"データ/ソース.dat", Text("source"), ArchiveStorage::Auto},
                               {"Sub/Deep/file.bin", Sample(5000, 15), ArchiveStorage::Auto}});
    WriteLoose("Data/x.png", kLooseX);
    WriteLoose("Data/Only/loose.txt", Text("only on disk"));
    WriteLoose("Data/Save/Save01.sav", Text("save 1"));
    WriteLoose("Data/Save/Save02.sav", Text("save 2"));
    fs::current_path(root_);
    ASSERT_EQ(InitializeArchive(), 0);
    SetUseArchive(1);
    SetFileSystemFunctions(nullptr);
    SetArchiveExtension("zarv");
    SetArchiveKeyString(nullptr);
    SetArchivePriority(0);
    ASSERT_EQ(GetFileSystemFunctions()->Open, &ArchiveFile_Open);
  }
  void TearDown() override {
    TerminateArchive();
    SetArchiveExtension(nullptr);
    SetArchiveKeyString(nullptr);
    SetArchivePriority(0);
    RegisterArchiveFileSystemFunctions(nullptr);
    SetFileSystemFunctions(nullptr);
    fs::current_path(previous_);
  }
  void WriteArchive(const std::string& name, const std::vector<FileSpec>& specs,
                    ArchiveWriterOptions options = ArchiveWriterOptions{}) {
    options.huffmanSpanKiB = 2;
    fs::create_directories((root_ / name).parent_path());
    WriteBytes(root_ / name, WriteImage(Tree(specs, options.codePage), options));
  }
  void WriteLoose(const std::string& name, const Bytes& bytes) {
    fs::create_directories((root_ / name).parent_path());
    WriteBytes(root_ / name, bytes);
  }
  // The folder in the library's form, with '\\' between parts.
  std::u16string Absolute(const std::string& relative) const {
    std::string s = (root_ / relative).string();
    for (char& c : s) {
      if (c == '/') c = '\\';
    }
    return Utf16(s);
  }
  int ReferencesOf(const std::string& archive) const {
    ARCHIVE_CACHE& cache = ArchiveCache_State();
    for (auto* entry : cache.archives) {
      if (entry != nullptr && WideToLower(entry->path).ends_with(Utf16("\\" + archive))) return entry->referenceCount;
    }
    return -1;
  }
  static std::u16string WideToLower(std::u16string s) {
    for (char16_t& c : s) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return s;
  }

  TempFolder temp_;
  fs::path root_;
  fs::path previous_;
};

TEST_F(ArchiveGameFolder, PriorityChoosesBetweenTheArchiveAndTheDisk) {
  struct Case {
    int priority;
    const char16_t* path;
    std::optional<Bytes> bytes;
    int archive;
  };
  const Case cases[] = {
      {0, u"Data\\x.png", kArchivedX, 1},            // in both: the archive first
      {0, u"Data\\Only\\loose.txt", Text("only on disk"), 0},  // the archive lacks it: the disk
      {0, u"Data\\Picture\\Title.png", kTitle, 1},
      {0, u"Data\\none.png", std::nullopt, 0},
      {1, u"Data\\x.png", kLooseX, 0},               // in both: the disk first
      {1, u"Data\\Picture\\Title.png", kTitle, 1},    // the disk lacks it: the archive
      {1, u"Data\\none.png", std::nullopt, 0},
      {7, u"Data/x.png", kLooseX, 0},
  };
  for (const Case& c : cases) {
    SetArchivePriority(c.priority);
    const auto opened = ReadThroughTable(c.path);
    ASSERT_EQ(opened.has_value(), c.bytes.has_value()) << c.priority << " " << Utf16ToUtf8ForMessage(c.path);
    if (!opened) continue;
    EXPECT_EQ(opened->bytes, *c.bytes);
    EXPECT_EQ(opened->archive, c.archive);
  }
  EXPECT_EQ(ArchiveCache_State().openFileCount, 0);
  EXPECT_EQ(ReferencesOf("data.zarv"), 0);  // every open took a reference and every close gave it back
}

TEST_F(ArchiveGameFolder, PathsResolveInAnyCaseWithEitherSeparator) {
  const std::u16string spellings[] = {
      u"Data\\Picture\\Title.png",
      u"data/picture/TITLE.PNG",
      u"DATA\\PICTURE/title.Png",
      u"Data/./Sub/../Picture//Title.png",
      u".\\Data\\Picture\\Title.png",
      Absolute("Data/Picture/Title.png"),
      Absolute("data/PICTURE/title.png"),
  };
  for (const std::u16string& path : spellings) {
    const auto opened = ReadThroughTable(path);
    ASSERT_TRUE(opened.has_value()) << Utf16ToUtf8ForMessage(path.c_str());
    EXPECT_EQ(opened->bytes, kTitle);
    EXPECT_EQ(opened->archive, 1);
  }
  // Japanese names reach the archive in its own code page.
  const auto japanese = ReadThroughTable(Utf16("Data/データ/ソース.dat"));
  ASSERT_TRUE(japanese.has_value());
  EXPECT_EQ(japanese->bytes, Text("source"));
  // A file's own name is never an archive's folder: "Data\\x.png\\y" is nothing.
  EXPECT_FALSE(ReadThroughTable(u"Data\\x.png\\y").has_value());
}

TEST_F(ArchiveGameFolder, TheWalkFindsArchivesDeeperDownAndRemembersTheLast) {
  WriteArchive("Loose/Inner.zarv", {{"A.TXT", Text("inner a")}, {"Deep/B.TXT", Text("inner b")}});
  WriteArchive("Data2.zarv", {{"F.TXT", Text("data2 f")}});
  WriteLoose("Loose/plain.txt", Text("plain"));

  const auto a = ReadThroughTable(u"Loose\\Inner\\a.txt");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->bytes, Text("inner a"));
  ARCHIVE_CACHE& cache = ArchiveCache_State();
  const std::u16string innerPrefix = WideToLower(Absolute("Loose/Inner"));
  EXPECT_EQ(cache.lastPrefixBytes, innerPrefix.size() * 2);
  EXPECT_EQ(WideToLower(cache.lastArchivePath), innerPrefix + u".zarv");
  const auto b = ReadThroughTable(u"loose/inner/deep/b.txt");  // served by the remembered archive
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->bytes, Text("inner b"));
  EXPECT_EQ(Read(u"Loose\\plain.txt").archive, 0);

  // "Data2" names the archive's folder only when a part follows it.
  EXPECT_FALSE(ReadThroughTable(u"Data2").has_value());
  EXPECT_EQ(Read(u"Data2\\F.TXT").bytes, Text("data2 f"));
  EXPECT_EQ(WideToLower(cache.lastArchivePath), WideToLower(Absolute("Data2.zarv")));
  EXPECT_EQ(Read(u"Data\\x.png").bytes, kArchivedX);
  EXPECT_EQ(WideToLower(cache.lastArchivePath), WideToLower(Absolute("Data.zarv")));
  EXPECT_EQ(cache.archiveCount, 3);
}

TEST_F(ArchiveGameFolder, ReadsSeeksAndEndsLikeAFile) {
  void* stream = StreamForward_Open(u"Data\\BasicData\\Ten.dat", 0, 1, 0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(stream) & 0xF0000000u, 0xF0000000u);
  uint8_t buffer[16] = {};
  // Partial elements are delivered but not counted: 10 bytes left, 4 x 3 gives 2 with 10 bytes copied.
  EXPECT_EQ(StreamForward_Read(buffer, 4, 3, stream), 2u);
  EXPECT_EQ(Bytes(buffer, buffer + 10), kTen);
  EXPECT_EQ(StreamForward_Eof(stream), 0);
  EXPECT_EQ(StreamForward_Read(buffer, 4, 3, stream), 0u);
  EXPECT_EQ(StreamForward_Eof(stream), -1);
  EXPECT_EQ(StreamForward_Seek(stream, -3, 2), 0);
  EXPECT_EQ(StreamForward_Eof(stream), 0);
  EXPECT_EQ(StreamForward_Tell(stream), 7);
  EXPECT_EQ(StreamForward_Read(buffer, 0, 3, stream), 0u);
  EXPECT_EQ(StreamForward_Read(buffer, 1, SIZE_MAX, stream), 3u);
  EXPECT_EQ(StreamForward_IdleCheck(stream), 1);
  EXPECT_EQ(StreamForward_Close(stream), 0);

  // The whole-file operations see the unpacked size and contents of an archived file.
  EXPECT_EQ(GetFileSizeByName("Data/BasicData/Game.dat"), static_cast<int64_t>(kBig.size()));
  EXPECT_EQ(GetFileSizeByName("Data/none.dat"), -1);
  const int handle = OpenFileHandle("Data/BasicData/Game.dat", 0);
  ASSERT_NE(handle, 0);
  Bytes whole(kBig.size());
  EXPECT_EQ(ReadFileHandle(whole.data(), static_cast<int64_t>(whole.size()), handle),
            static_cast<int64_t>(kBig.size()));
  EXPECT_EQ(whole, kBig);
  EXPECT_EQ(HandleDelete(handle), 0);

  // An asynchronous open of a streamed archive reads the same bytes.
  const auto async = ReadThroughTable(u"Data\\BasicData\\Game.dat", 1);
  ASSERT_TRUE(async.has_value());
  EXPECT_EQ(async->bytes, kBig);
  EXPECT_EQ(Read(u"Data\\Picture\\c.png", 1).bytes, Sample(70, 14));
}

TEST_F(ArchiveGameFolder, FindListsArchivedEntriesWithWildcards) {
  struct Case {
    const char16_t* pattern;
    std::set<std::u16string> names;
  };
  const Case cases[] = {
      {u"Data\\Picture\\*.png", {u"Title.png", u"c.png"}},  // '*' stops at the first '.', so a.b.png is left out
      {u"Data\\Picture\\*png", {u"Title.png", u"a.b.png", u"c.png"}},
      {u"data/picture/?.PNG", {u"c.png"}},
      {u"Data\\Picture\\*", {u"Title.png", u"a.b.png", u"c.png", u"Notes.txt", u".", u".."}},
      {u"Data\\*", {u"X.PNG", u"Picture", u"BasicData", u"データ", u"Sub", u"."}},
      {u"Data\\Sub\\Deep\\*.BIN", {u"file.bin"}},
      {u"Data\\Picture\\*.gif", {}},
      // Nothing in the archive: the disk is looked at, as an open would.
      {u"Data\\Save\\*.sav", {u"Save01.sav", u"Save02.sav"}},
  };
  for (const Case& c : cases) {
    std::set<std::u16string> expected;
    for (const auto& n : c.names) expected.insert(n == u"データ" ? Utf16("データ") : n);
    EXPECT_EQ(FindAll(c.pattern), expected) << Utf16ToUtf8ForMessage(c.pattern);
  }
  FILE_FIND_INFO info;
  const intptr_t find = StreamFindFirst(u"Data\\BasicData\\Game.*", &info);
  ASSERT_NE(find, -1);
  EXPECT_EQ(std::u16string(info.name), u"Game.dat");
  EXPECT_EQ(info.directory, 0);
  EXPECT_EQ(info.size, static_cast<int64_t>(kBig.size()));
  EXPECT_EQ(ReferencesOf("data.zarv"), 1);  // the find holds the archive
  EXPECT_EQ(StreamFindClose(find), 0);
  EXPECT_EQ(ReferencesOf("data.zarv"), 0);
  EXPECT_EQ(StreamFindClose(find), -1);  // a closed find is unknown
  EXPECT_EQ(StreamFindNext(find, &info), -1);
  EXPECT_EQ(StreamFindFirst(u"Data\\Nowhere\\*", &info), -1);
  EXPECT_EQ(ArchiveCache_State().finds, nullptr);
}

TEST_F(ArchiveGameFolder, TheOpenFileLimitFailsCleanlyWithItsLogLine) {
  ASSERT_EQ(PreloadArchive("Data.zarv", 0), 0);  // no file descriptor per open
  std::vector<void*> streams;
  streams.reserve(ARCHIVE_CACHE_MAX_OPEN_FILES);
  for (int i = 0; i < ARCHIVE_CACHE_MAX_OPEN_FILES; ++i) {
    void* s = StreamForward_Open(u"Data\\BasicData\\Ten.dat", 0, 1, 0);
    ASSERT_NE(s, nullptr) << i;
    streams.push_back(s);
  }
  EXPECT_EQ(ArchiveCache_State().openFileCount, ARCHIVE_CACHE_MAX_OPEN_FILES);
  EXPECT_EQ(temp_.Log().find("同時に開けるファイルの数が限界を超えました"), std::string::npos);
  EXPECT_EQ(StreamForward_Open(u"Data\\BasicData\\Ten.dat", 0, 1, 0), nullptr);
  EXPECT_EQ(StreamForward_Open(u"Data\\Only\\loose.txt", 0, 1, 0), nullptr);
  EXPECT_NE(temp_.Log().find("同時に開けるファイルの数が限界を超えました"), std::string::npos);
  EXPECT_EQ(ReferencesOf("data.zarv"), ARCHIVE_CACHE_MAX_OPEN_FILES + 1);

  // Closing one makes room again, in the slot it left.
  void* freed = streams[12345];
  ASSERT_EQ(StreamForward_Close(freed), 0);
  void* again = StreamForward_Open(u"Data\\Only\\loose.txt", 0, 1, 0);
  EXPECT_EQ(again, freed);
  EXPECT_EQ(StreamIsArchiveFile(again), 0);
  streams[12345] = again;
  uint8_t byte = 0;
  EXPECT_EQ(StreamForward_Read(&byte, 1, 1, streams[0]), 1u);
  EXPECT_EQ(byte, '0');
  for (void* s : streams) ASSERT_EQ(StreamForward_Close(s), 0);
  EXPECT_EQ(ArchiveCache_State().openFileCount, 0);
  EXPECT_EQ(ReferencesOf("data.zarv"), 1);
}

TEST_F(ArchiveGameFolder, PreloadReadsFromMemoryUntilReleased) {
  for (int async : {0, 1}) {
    ASSERT_EQ(PreloadArchive("Data.zarv", async), 0);
    ARCHIVE_CACHE& cache = ArchiveCache_State();
    ASSERT_EQ(cache.archiveCount, 1);
    int index = 0;
    while (cache.archives[index] == nullptr) ++index;
    EXPECT_EQ(cache.archives[index]->archive.inMemory, 1);
    EXPECT_EQ(cache.archives[index]->referenceCount, 1);
    // Resolutions name it in another case ("zarv" against the preload's "ZARV") and still find it.
    const auto opened = ReadThroughTable(u"data\\picture\\title.png");
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->bytes, kTitle);
    EXPECT_EQ(opened->archive, 1);
    EXPECT_EQ(cache.archiveCount, 1);
    EXPECT_EQ(cache.archives[index]->archive.archiveStream, nullptr);  // not streamed

    // A release of something never preloaded changes nothing; the real one closes the archive.
    EXPECT_EQ(ReleasePreloadedArchive("Other.zarv"), 0);
    EXPECT_EQ(cache.archiveCount, 1);
    EXPECT_EQ(ReleasePreloadedArchive((root_ / "Data.zarv").string().c_str()), 0);
    EXPECT_EQ(cache.archiveCount, 0);
    EXPECT_EQ(ReleasePreloadedArchive("Data.zarv"), 0);  // never below zero, never fails
  }
  EXPECT_EQ(PreloadArchive("Missing.zarv", 0), -1);
  EXPECT_EQ(PreloadArchive(nullptr, 0), -1);

  // Archives opened by resolutions stay cached without references until a release cleans them up.
  ASSERT_TRUE(ReadThroughTable(u"Data\\x.png").has_value());
  EXPECT_EQ(ArchiveCache_State().archiveCount, 1);
  EXPECT_EQ(ReleasePreloadedArchive("Never.zarv"), 0);
  EXPECT_EQ(ArchiveCache_State().archiveCount, 0);
}

TEST_F(ArchiveGameFolder, AFullCacheRefusesANewArchiveUnlessSomeAreUnused) {
  const Bytes image = WriteImage(Tree({{"A.TXT", Text("a")}}, 932), ArchiveWriterOptions{});
  ArchiveCache_Enter(__FILE__, __LINE__);
  std::vector<int> indexes;
  for (int i = 0; i < ARCHIVE_CACHE_MAX_ARCHIVES; ++i) {
    const std::u16string name = u"\\MEM\\" + Utf16(std::to_string(i)) + u".zarv";
    const int index = ArchiveCache_Open(name.c_str(), const_cast<uint8_t*>(image.data()), image.size(), 0, 0, -1);
    ASSERT_GE(index, 0) << i;
    indexes.push_back(index);
  }
  EXPECT_EQ(ArchiveCache_State().archiveCount, ARCHIVE_CACHE_MAX_ARCHIVES);
  EXPECT_EQ(ArchiveCache_Open(u"\\MEM\\more.zarv", const_cast<uint8_t*>(image.data()), image.size(), 0, 0, -1), -1);
  // The same path again, in another case, is the cached one.
  EXPECT_EQ(ArchiveCache_Open(u"\\mem\\7.ZARV", nullptr, 0, 0, 0, -1), indexes[7]);
  EXPECT_EQ(ArchiveCache_State().archives[indexes[7]]->referenceCount, 2);
  ArchiveCache_Leave();
  // A resolution cannot open Data.zarv now: the loose file is read instead.
  EXPECT_EQ(Read(u"Data\\x.png").archive, 0);

  ArchiveCache_Enter(__FILE__, __LINE__);
  ArchiveCache_Release(indexes[100]);
  ArchiveCache_Release(indexes[200]);
  ArchiveCache_Leave();
  EXPECT_EQ(Read(u"Data\\x.png").archive, 1);  // the unused ones were closed to make room
  EXPECT_EQ(ArchiveCache_State().archiveCount, ARCHIVE_CACHE_MAX_ARCHIVES - 1);
  ArchiveCache_Enter(__FILE__, __LINE__);
  EXPECT_EQ(ArchiveCache_ReleaseUnused(0), ARCHIVE_CACHE_MAX_ARCHIVES - 1);
  EXPECT_EQ(ArchiveCache_State().archiveCount, ARCHIVE_CACHE_MAX_ARCHIVES - 2);  // Data.zarv had no reference
  ArchiveCache_Leave();
}

TEST_F(ArchiveGameFolder, SettingsApplyToArchivesOpenedAfterwards) {
  WriteArchive("Pack.VFA", {{"A.TXT", Text("vfa a")}});
  ArchiveWriterOptions keyed;
  keyed.keyString = "The game's own key";
  WriteArchive("Keyed.zarv", {{"K.TXT", Text("keyed k")}}, keyed);

  // Without an extension (or with one too long to keep) archives are "VFA" files.
  EXPECT_FALSE(ReadThroughTable(u"Pack\\a.txt").has_value());
  for (const char* extension : {"", static_cast<const char*>(nullptr)}) {
    SetArchiveExtension(extension);
    EXPECT_EQ(Read(u"Pack\\a.txt").bytes, Text("vfa a"));
  }
  SetArchiveExtension(std::string(64, 'z').c_str());
  EXPECT_EQ(Read(u"Pack\\a.txt").bytes, Text("vfa a"));
  SetArchiveExtension("zarv");

  // An archive with a key of its own opens only once the key string is set; archives already cached keep the
  // key they were opened with.
  EXPECT_EQ(Read(u"Data\\x.png").archive, 1);
  EXPECT_EQ(Read(u"Keyed\\k.txt").archive, -2);
  SetArchiveKeyString("The game's own key");
  EXPECT_EQ(Read(u"Keyed\\k.txt").bytes, Text("keyed k"));
  EXPECT_EQ(Read(u"Data\\x.png").archive, 1);
  EXPECT_EQ(ReleasePreloadedArchive("Never.zarv"), 0);  // closes both: neither has a reference
  EXPECT_EQ(ArchiveCache_State().archiveCount, 0);
  EXPECT_EQ(Read(u"Data\\x.png").archive, 0);  // opened afresh with the wrong key: the loose file
  EXPECT_EQ(Read(u"Keyed\\k.txt").bytes, Text("keyed k"));
  SetArchiveKeyString(nullptr);
  EXPECT_EQ(Read(u"Data\\x.png").archive, 1);
  EXPECT_EQ(Read(u"Keyed\\k.txt").bytes, Text("keyed k"));
  EXPECT_NE(temp_.Log().find("VFA"), std::string::npos);  // the archive that did not open with a wrong key
}

TEST_F(ArchiveGameFolder, UnknownStreamsAndTheCurrentDirectory) {
  for (void* unknown : {static_cast<void*>(nullptr), reinterpret_cast<void*>(uintptr_t{0x1234}),
                        reinterpret_cast<void*>(uintptr_t{0xF0000000u | 77}),
                        reinterpret_cast<void*>(uintptr_t{0xF0000000u | 0x0FFFFFFF})}) {
    EXPECT_EQ(ArchiveFile_Tell(unknown), -1);
    EXPECT_EQ(ArchiveFile_Seek(unknown, 0, 0), -1);
    EXPECT_EQ(ArchiveFile_Eof(unknown), -1);
    EXPECT_EQ(ArchiveFile_IdleCheck(unknown), -1);
    EXPECT_EQ(ArchiveFile_IsArchiveFile(unknown), -1);
    uint8_t b;
    EXPECT_EQ(ArchiveFile_Read(&b, 1, 1, unknown), 0u);
    EXPECT_EQ(ArchiveFile_Close(unknown), -1);
  }
  void* s = StreamForward_Open(u"Data\\x.png", 0, 1, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(StreamForward_Close(s), 0);
  EXPECT_EQ(StreamIsArchiveFile(s), -1);
  EXPECT_EQ(StreamForward_Close(s), -1);

  // The current directory is the process's; an archive is never entered as one.
  char16_t dir[2048];
  EXPECT_EQ(StreamGetCurrentDir(dir, sizeof(dir)), 0);
  EXPECT_EQ(std::u16string(dir), Utf16(root_.string()));
  fs::remove_all(root_ / "Data");
  EXPECT_EQ(StreamChangeDir(u"Data"), 0);
  EXPECT_EQ(fs::current_path(), root_);
  fs::create_directories(root_ / "Other");
  EXPECT_EQ(StreamChangeDir(u"Other"), 0);
  EXPECT_EQ(fs::current_path(), root_ / "Other");
  EXPECT_EQ(GetFileSystemFunctions()->GetDir(dir), 0);
  EXPECT_EQ(std::u16string(dir), Utf16((root_ / "Other").string()));
  // Relative paths follow the current directory.
  EXPECT_EQ(Read(u"..\\Data\\X.png").bytes, kArchivedX);
}

TEST_F(ArchiveGameFolder, TheEndOfTheLayerClosesWhatIsStillOpen) {
  void* s = StreamForward_Open(u"Data\\x.png", 0, 1, 0);
  void* loose = StreamForward_Open(u"Data\\Only\\loose.txt", 0, 1, 0);
  FILE_FIND_INFO info;
  const intptr_t find = StreamFindFirst(u"Data\\Picture\\*", &info);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(loose, nullptr);
  ASSERT_NE(find, -1);
  EXPECT_EQ(TerminateArchive(), 0);
  EXPECT_EQ(TerminateArchive(), -1);
  EXPECT_EQ(StreamIsArchiveFile(s), -1);
  EXPECT_EQ(StreamIsArchiveFile(loose), -1);
  EXPECT_EQ(StreamFindNext(find, &info), -1);
  EXPECT_EQ(StreamFindClose(find), -1);
  EXPECT_EQ(ArchiveCache_State().archiveCount, 0);
  // Started again, it works as before; the settings stayed.
  EXPECT_EQ(InitializeArchive(), 0);
  EXPECT_EQ(InitializeArchive(), -1);
  EXPECT_EQ(Read(u"Data\\x.png").bytes, kArchivedX);
}

// Loader threads and the main thread open, read, find and close at once, across two archives (so the last
// archive changes all the time), a preloaded one and the disk.
TEST_F(ArchiveGameFolder, ThreadsOpenReadFindAndCloseTogether) {
  WriteArchive("Other.zarv", {{"O.TXT", Text("other o")}, {"Dir/P.BIN", Sample(4000, 21), ArchiveStorage::LzHuffman}});
  WriteArchive("Mem.zarv", {{"M.TXT", Text("memory m")}});
  ASSERT_EQ(PreloadArchive("Mem.zarv", 0), 0);
  struct Target {
    std::u16string path;
    Bytes bytes;
  };
  const std::vector<Target> targets = {
      {u"Data\\Picture\\Title.png", kTitle},     {u"Other\\Dir\\p.bin", Sample(4000, 21)},
      {u"data\\x.png", kArchivedX},              {u"OTHER\\o.txt", Text("other o")},
      {u"Mem\\m.txt", Text("memory m")},          {u"Data\\Only\\loose.txt", Text("only on disk")},
      {u"Data\\Sub\\Deep\\file.bin", Sample(5000, 15)},
  };
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        const Target& target = targets[static_cast<size_t>(t + i) % targets.size()];
        const auto opened = ReadThroughTable(target.path, (t + i) % 3 == 0 ? 1 : 0);
        if (!opened || opened->bytes != target.bytes) ++failures;
        if (i % 4 == 0) {
          const auto names = FindAll(t % 2 == 0 ? u"Data\\Picture\\*.png" : u"Other\\Dir\\*");
          const std::set<std::u16string> expected =
              t % 2 == 0 ? std::set<std::u16string>{u"Title.png", u"c.png"}
                         : std::set<std::u16string>{u"P.BIN", u".", u".."};
          if (names != expected) ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ArchiveCache_State().openFileCount, 0);
  EXPECT_EQ(ReferencesOf("data.zarv"), 0);
  EXPECT_EQ(ReferencesOf("other.zarv"), 0);
  EXPECT_EQ(ReferencesOf("mem.zarv"), 1);
}

}  // namespace
