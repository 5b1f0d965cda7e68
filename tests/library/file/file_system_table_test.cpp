// Installing file-system tables: the built-in set of each mode, a program's own table in wide or narrow
// strings, and the calls that go through the installed table.
#include "library/core/char_code.h"
#include "library/file/file_find_info.h"
#include "library/file/file_system.h"
#include "library/file/plain_file_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A stand-in archive-aware set: distinct functions, so the tests can tell which set is installed.
void* FakeArchiveOpen(const char16_t*, int, int, int) { return nullptr; }
// Returns 1 where the plain set has its own function, so calls through the installed table show
// which set answered.
int FakeArchiveIsArchive(void*) { return 1; }

// A copy of the plain set with only Open and IsArchiveFile replaced.
FILE_SYSTEM_FUNCTIONS MakeFakeArchiveSet() {
  FILE_SYSTEM_FUNCTIONS t = *GetPlainFileSystemFunctions();
  t.Open = FakeArchiveOpen;
  t.IsArchiveFile = FakeArchiveIsArchive;
  return t;
}

class FileSystemTable : public ::testing::Test {
 protected:
  void SetUp() override { SetNarrowTextEncoding(TEXT_ENCODING_UTF8); }
  // Unregisters the archive set, turns archive mode back on and installs the built-in table, so
  // the next test starts with nothing registered.
  void TearDown() override {
    RegisterArchiveFileSystemFunctions(nullptr);
    SetUseArchive(1);
    SetFileSystemFunctions(nullptr);
  }
};

TEST_F(FileSystemTable, BuiltInSetFollowsTheModeAndAProgramTableStays) {
  static const FILE_SYSTEM_FUNCTIONS archive = MakeFakeArchiveSet();
  SetFileSystemFunctions(nullptr);
  EXPECT_EQ(GetFileSystemFunctions()->Open, &PlainFile_Open);  // nothing registered yet: plain stands in
  // A built-in set, plain or archive, counts as the default.
  EXPECT_EQ(IsDefaultFileSystemFunctions(), 1);

  RegisterArchiveFileSystemFunctions(&archive);
  EXPECT_EQ(GetFileSystemFunctions()->Open, &FakeArchiveOpen);
  EXPECT_EQ(IsDefaultFileSystemFunctions(), 1);
  // The mode selects the set each time GetFileSystemFunctions is called: plain when archives are
  // off, and the registered archive set when they are on.
  SetUseArchive(0);
  EXPECT_EQ(GetFileSystemFunctions()->Open, &PlainFile_Open);
  SetUseArchive(1);
  EXPECT_EQ(GetFileSystemFunctions()->Open, &FakeArchiveOpen);

  // A program's own table survives mode changes; null then selects the built-in set of the mode.
  FILE_SYSTEM_FUNCTIONS own = *GetPlainFileSystemFunctions();
  own.Read = [](void*, size_t, size_t, void*) -> size_t { return 7; };
  SetFileSystemFunctions(&own);
  // A program's table is not the default, and it stays installed when the mode changes to plain.
  EXPECT_EQ(IsDefaultFileSystemFunctions(), 0);
  SetUseArchive(0);
  EXPECT_EQ(GetFileSystemFunctions()->Read, own.Read);
  SetFileSystemFunctions(nullptr);
  EXPECT_EQ(GetFileSystemFunctions()->Open, &PlainFile_Open);

  // IdleCheck and IsArchiveFile are not compared.
  FILE_SYSTEM_FUNCTIONS nearly = *GetPlainFileSystemFunctions();
  nearly.IsArchiveFile = FakeArchiveIsArchive;
  nearly.IdleCheck = [](void*) { return 0; };
  SetFileSystemFunctions(&nearly);
  // A copy of the plain set that differs only in those two entries therefore still counts as the
  // default.
  EXPECT_EQ(IsDefaultFileSystemFunctions(), 1);
}

TEST_F(FileSystemTable, ForwardingSetReadsTheInstalledTableAtEachCall) {
  FILE_SYSTEM_FUNCTIONS own = *GetPlainFileSystemFunctions();
  own.Tell = [](void*) -> int64_t { return 11; };
  own.IsArchiveFile = FakeArchiveIsArchive;
  // The forwarding set is taken before any table is installed. Later results change with each
  // install, so the forwarding set looks up the installed table at every call rather than copying
  // it.
  const STREAM_FUNCTIONS* forward = GetForwardStreamFunctions();
  SetFileSystemFunctions(&own);
  EXPECT_EQ(forward->Tell(nullptr), 11);
  // StreamIsArchiveFile answers through the installed table's IsArchiveFile, here the fake that
  // returns 1.
  EXPECT_EQ(StreamIsArchiveFile(nullptr), 1);
  own.Tell = [](void*) -> int64_t { return 22; };
  SetFileSystemFunctions(&own);
  EXPECT_EQ(forward->Tell(nullptr), 22);
}

// A program's table in narrow strings that records what it was given.
struct NarrowRecorder {
  std::string openedPath;
  std::string changedTo;
  std::string findPattern;
};
NarrowRecorder Recorded;

// Builds a narrow table that gives fixed answers: stream 0x1234, Tell 5, Read 3, and FindFirst
// handle 77 with one entry whose size exceeds 32 bits. GetDir and GetDirWithSize return different
// folders, so a test can tell which one served; withSizedGetDir decides whether the sized one is
// set at all.
NARROW_FILE_SYSTEM_FUNCTIONS MakeNarrowTable(bool withSizedGetDir) {
  NARROW_FILE_SYSTEM_FUNCTIONS t = {};
  t.Open = [](const char* path, int, int, int) -> void* {
    Recorded.openedPath = path;
    return reinterpret_cast<void*>(0x1234);
  };
  t.Close = [](void*) { return 0; };
  t.Tell = [](void*) -> int64_t { return 5; };
  t.Seek = [](void*, int64_t, int) { return 0; };
  t.Read = [](void*, size_t, size_t, void*) -> size_t { return 3; };
  t.Eof = [](void*) { return 0; };
  t.IdleCheck = [](void*) { return 1; };
  t.ChangeDir = [](const char* path) {
    Recorded.changedTo = path;
    return 0;
  };
  t.GetDir = [](char* buffer) {
    std::strcpy(buffer, "/ゲーム/GetDir");
    return 0;
  };
  if (withSizedGetDir) {
    t.GetDirWithSize = [](char* buffer, size_t) {
      std::strcpy(buffer, "/ゲーム/Sized");
      return 0;
    };
  }
  t.FindFirst = [](const char* pattern, FILE_FIND_INFO_NARROW* info) -> intptr_t {
    Recorded.findPattern = pattern;
    if (info) {
      std::strcpy(info->name, "ファイル.dat");
      info->directory = 0;
      info->size = 0x123456789LL;
      info->lastWriteTime = {2024, 5, 6, 7, 8, 9};
    }
    return 77;
  };
  t.FindNext = [](intptr_t, FILE_FIND_INFO_NARROW*) { return -1; };
  t.FindClose = [](intptr_t) { return 0; };
  return t;
}

TEST_F(FileSystemTable, NarrowTableIsReachedThroughAdapters) {
  FILE_SYSTEM_FUNCTIONS before = *GetFileSystemFunctions();
  NARROW_FILE_SYSTEM_FUNCTIONS narrow = MakeNarrowTable(true);
  EXPECT_EQ(SetFileSystemFunctionsNarrow(&narrow), 0);
  EXPECT_EQ(IsDefaultFileSystemFunctions(), 0);
  // Installing the narrow table keeps the IsArchiveFile of the table installed before.
  EXPECT_EQ(GetFileSystemFunctions()->IsArchiveFile, before.IsArchiveFile);  // kept

  // The wide path reaches the narrow Open as UTF-8, since the narrow encoding is set to UTF-8 in
  // SetUp.
  void* stream = StreamForward_Open(u"データ\\マップ.dat", 0, 1, 0);
  EXPECT_EQ(stream, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(Recorded.openedPath, "データ\\マップ.dat");
  EXPECT_EQ(StreamForward_Tell(stream), 5);
  EXPECT_EQ(StreamForward_Read(nullptr, 1, 3, stream), 3u);

  StreamChangeDir(u"/セーブ");
  EXPECT_EQ(Recorded.changedTo, "/セーブ");
  char16_t dir[64];
  StreamGetCurrentDir(dir, sizeof dir);
  // "Sized" shows that GetDirWithSize is used whenever the table provides it.
  EXPECT_EQ(std::u16string(dir), u"/ゲーム/Sized");

  FILE_FIND_INFO info = {};
  EXPECT_EQ(StreamFindFirst(u"*.dat", &info), 77);
  EXPECT_EQ(Recorded.findPattern, "*.dat");
  EXPECT_EQ(std::u16string(info.name), u"ファイル.dat");
  // Size 0x123456789 needs more than 32 bits, so the adapter must carry the full 64-bit value back
  // into the wide form.
  EXPECT_EQ(info.size, 0x123456789LL);
  EXPECT_EQ(info.lastWriteTime.year, 2024);
  EXPECT_EQ(info.lastWriteTime.second, 9);
  EXPECT_EQ(StreamFindNext(77, &info), -1);

  // Without a sized GetDir the plain one serves, and a small destination is cut and terminated.
  NARROW_FILE_SYSTEM_FUNCTIONS unsized = MakeNarrowTable(false);
  SetFileSystemFunctionsNarrow(&unsized);
  char16_t small[5];
  StreamGetCurrentDir(small, sizeof small);
  // With 5 units (10 bytes), "/ゲーム/GetDir" is cut to its first 4 units plus a terminator.
  EXPECT_EQ(std::u16string(small), u"/ゲーム");

  // A null narrow table puts the built-in set back, which counts as the default again.
  EXPECT_EQ(SetFileSystemFunctionsNarrow(nullptr), 0);
  EXPECT_EQ(IsDefaultFileSystemFunctions(), 1);
}

TEST_F(FileSystemTable, NarrowFindThroughAWideTable) {
  FILE_SYSTEM_FUNCTIONS own = *GetPlainFileSystemFunctions();
  own.FindFirst = [](const char16_t* pattern, FILE_FIND_INFO* info) -> intptr_t {
    if (std::u16string(pattern) != u"画像/*.png") return -1;
    std::u16string name = u"顔.png";
    name.copy(info->name, name.size());
    info->name[name.size()] = 0;
    info->directory = 1;
    info->size = 42;
    return 5;
  };
  SetFileSystemFunctions(&own);
  FILE_FIND_INFO_NARROW info = {};
  // The wide name and the other fields of the entry come back in the narrow form.
  EXPECT_EQ(StreamFindFirstNarrow("画像/*.png", &info), 5);
  EXPECT_STREQ(info.name, "顔.png");
  EXPECT_EQ(info.directory, 1);
  EXPECT_EQ(info.size, 42);
  EXPECT_EQ(StreamFindFirstNarrow("nothing", &info), -1);
}

}  // namespace
