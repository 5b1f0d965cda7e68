// "File" handles: opening game-style names, whole-file reads, sizes by name, queued opens and reads through the
// loading pool, and the write-file forwarders with 64-bit seeks.
#include "file_test_support.h"

#include "library/core/async_load.h"
#include "library/core/char_code.h"
#include "library/core/handle.h"
#include "library/core/system_base.h"
#include "library/core/thread_lock.h"
#include "library/file/file_handle.h"
#include "library/file/file_system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

using file_test::Pattern;
using file_test::TempFolder;

int LiveFileHandles() { return HandleTypeTables[HANDLE_TYPE_FILE].initialised ? HandleTypeTables[HANDLE_TYPE_FILE].liveCount : 0; }

class FileHandles : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
    SetUseArchive(0);
    SetFileSystemFunctions(nullptr);
    SetASyncLoadSwitch(0);
  }
  void TearDown() override {
    SetASyncLoadSwitch(0);
    SetUseArchive(1);
    SetFileSystemFunctions(nullptr);
  }
  // The folder in the library's form: '\\' between parts.
  std::string WinFolder() const {
    std::string s = folder_.Str();
    for (char& c : s) if (c == '/') c = '\\';
    return s;
  }
  TempFolder folder_;
};

// The name differs from "Data/MapData/Map001.mps" in the case of every part and uses '\\' between
// parts, so both the size lookup and the open must find the file regardless of case and separator.
TEST_F(FileHandles, MixedCaseNameWithBackslashesIsFoundAndReadWhole) {
  const std::string contents = Pattern(70000, 1);
  folder_.Write("Data/MapData/Map001.mps", contents);
  std::string path = WinFolder() + "\\data\\MAPDATA\\map001.MPS";

  EXPECT_EQ(GetFileSizeByName(path.c_str()), 70000);
  int handle = OpenFileHandle(path.c_str(), 0);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(HandleTypeOf(handle), HANDLE_TYPE_FILE);
  std::string buffer(70000, '\0');
  EXPECT_EQ(ReadFileHandle(buffer.data(), 70000, handle), 70000);
  EXPECT_EQ(buffer, contents);
  // After all 70000 bytes have been read, a further read gives 0 rather than the -1 of a failed
  // read.
  EXPECT_EQ(ReadFileHandle(buffer.data(), 10, handle), 0);  // at the end
  int live = LiveFileHandles();
  // Deleting the handle lowers the live count by one, and a read through the stale handle number
  // then gives -1.
  EXPECT_EQ(HandleDelete(handle), 0);
  EXPECT_EQ(LiveFileHandles(), live - 1);
  EXPECT_EQ(ReadFileHandle(buffer.data(), 10, handle), -1);
}

// A missing file gives handle 0 and leaves the live count as it was. A size lookup gives -1 both
// for a missing name and for a null one, and a read through handle -1 also gives -1.
TEST_F(FileHandles, MissingFileGivesZeroAndNoHandle) {
  InitializeFileAccess();
  int live = LiveFileHandles();
  std::string path = folder_.Str() + "/none.dat";
  EXPECT_EQ(OpenFileHandle(path.c_str(), 0), 0);
  EXPECT_EQ(LiveFileHandles(), live);
  EXPECT_EQ(GetFileSizeByName(path.c_str()), -1);
  EXPECT_EQ(GetFileSizeByName(nullptr), -1);
  EXPECT_EQ(ReadFileHandle(nullptr, 1, -1), -1);
}

TEST_F(FileHandles, InitialiseAndTerminateOnceEach) {
  InitializeFileAccess();
  // A second initialisation reports -1. Termination likewise succeeds once and then gives -1;
  // after it, the record of the handle left open is gone.
  EXPECT_EQ(InitializeFileAccess(), -1);
  folder_.Write("a.txt", "a");
  std::string path = folder_.Str() + "/a.txt";
  int handle = OpenFileHandle(path.c_str(), 0);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(TerminateFileAccess(), 0);  // deletes the open handle with its stream
  EXPECT_EQ(TerminateFileAccess(), -1);
  EXPECT_EQ(HandleGetRecordNoLock(handle), nullptr);
  EXPECT_EQ(InitializeFileAccess(), 0);
  // Re-initialising after a termination succeeds again, and the log holds the line that reports
  // success.
  EXPECT_NE(folder_.Log().find("ファイルアクセス処理の初期化...成功"), std::string::npos);
}

TEST_F(FileHandles, DumpLogsSizeAndPositionAndKeepsThePosition) {
  folder_.Write("ten.bin", "0123456789");
  std::string path = folder_.Str() + "/ten.bin";
  int handle = OpenFileHandle(path.c_str(), 0);
  ASSERT_GT(handle, 0);
  char buffer[4];
  ASSERT_EQ(ReadFileHandle(buffer, 4, handle), 4);
  HANDLE_COMMON_HEAD* record = HandleGetRecordNoLock(handle);
  ASSERT_NE(record, nullptr);
  // Calls the file type's info callback directly. It logs the handle as 8 hex digits with size 10
  // and position 4, and the next read still returns "4567", so logging does not move the position.
  HandleTypeTables[HANDLE_TYPE_FILE].infoCallback(record);
  char expected[96];
  std::snprintf(expected, sizeof expected, "Handle:0x%08x Type:Normal    FileSize:10 CurrentPos:4",
                static_cast<unsigned>(handle));
  EXPECT_NE(folder_.Log().find(expected), std::string::npos) << folder_.Log();
  EXPECT_EQ(ReadFileHandle(buffer, 4, handle), 4);
  EXPECT_EQ(std::string(buffer, 4), "4567");
  HandleDelete(handle);
}

TEST_F(FileHandles, QueuedOpenAndReadThroughTheLoadingPool) {
  ASSERT_EQ(PrepareASyncLoad(GetCurrentThreadIdValue()), 0);
  ASSERT_EQ(CreateASyncLoadPool(2), 0);
  const std::string contents = Pattern(5000, 2);
  folder_.Write("Sound/Se.ogg", contents);
  std::string path = folder_.Str() + "/SOUND/se.OGG";

  SetASyncLoadSwitch(1);
  int handle = OpenFileHandle(path.c_str(), 0);
  ASSERT_GT(handle, 0);
  std::string buffer(5000, '\0');
  // The read first completes the queued open, then is queued itself.
  EXPECT_EQ(ReadFileHandle(buffer.data(), 5000, handle), 0);
  EXPECT_EQ(HandleWaitASyncLoad(handle), 0);
  EXPECT_EQ(HandleGetRecordNoLock(handle)->loadResult, 5000);
  EXPECT_EQ(buffer, contents);
  EXPECT_EQ(HandleDelete(handle), 0);

  // A queued open of a missing file deletes its handle; a read then fails.
  int live = LiveFileHandles();
  std::string missing = folder_.Str() + "/missing.ogg";
  // A queued open still returns a positive handle number, because the missing file is found only
  // when the open runs.
  int lost = OpenFileHandle(missing.c_str(), 0);
  ASSERT_GT(lost, 0);
  EXPECT_EQ(ReadFileHandle(buffer.data(), 10, lost), -1);
  EXPECT_EQ(LiveFileHandles(), live);

  // The switch goes off before the pool stops and the loading state is disposed, in reverse order
  // of setup.
  SetASyncLoadSwitch(0);
  StopASyncLoadPool();
  DisposeASyncLoad();
}

TEST_F(FileHandles, WriteFileForwarders) {
  folder_.Write("out.bin", "old contents");
  std::u16string path = folder_.Wide() + u"/out.bin";
  HANDLE h = WriteFileOpen(path.c_str());
  ASSERT_NE(h, nullptr);
  // Opening for writing empties the existing 12-byte file.
  EXPECT_EQ(std::filesystem::file_size(folder_.path() / "out.bin"), 0u);  // replaced
  size_t written = 0;
  EXPECT_EQ(WriteFileWrite(h, "ab", 2, &written), 0);
  EXPECT_EQ(written, 2u);
  // 2^32 + 5 from the start is 2^32 + 5, not 5.
  EXPECT_EQ(WriteFileSeek(h, (int64_t{1} << 32) + 5, 0), 0);
  EXPECT_EQ(WriteFileWrite(h, "z", 1, nullptr), 0);
  // Origin 2 counts from the end. The file is then 2^32 + 6 bytes long, so offset -1 lands at 2^32
  // + 5, and 'y' overwrites 'z' without changing the size.
  EXPECT_EQ(WriteFileSeek(h, -1, 2), 0);
  EXPECT_EQ(WriteFileWrite(h, "y", 1, nullptr), 0);
  EXPECT_NE(WriteFileClose(h), 0);
  EXPECT_EQ(std::filesystem::file_size(folder_.path() / "out.bin"), (uint64_t{1} << 32) + 6);
  EXPECT_EQ(DeleteFileByPath(path.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "out.bin"));
  // A path below a folder that does not exist gives null.
  EXPECT_EQ(WriteFileOpen(u"/no/such/folder/x.bin"), nullptr);
}

}  // namespace
