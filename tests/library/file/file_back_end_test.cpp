// The file back end: the threaded form with its read-ahead worker (cache hits, seeks handed over, reads that
// report what really arrived, no thread left behind) and the temporary file.
#include "file_test_support.h"

#include "library/core/char_code.h"
#include "library/file/file_handle.h"
#include "library/file/file_system.h"
#include "library/file/plain_file_system.h"
#include "library/file/windows/file_win.h"
#include "platform/kernel/kernel_object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using file_test::Pattern;
using file_test::TempFolder;

// Threads of the process. The first thread a process starts may bring a helper thread of a sanitizer's run
// time with it; one started and joined beforehand keeps that out of the counts.
size_t ThreadCount() {
  static const bool warmedUp = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warmedUp;
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A thread that reported its end may still be leaving the system for a moment: wait up to 5 s for the count.
bool ThreadCountFallsTo(size_t expected) {
  for (int i = 0; i < 500; ++i) {
    if (ThreadCount() <= expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void Overwrite(const std::filesystem::path& p, size_t offset, const std::string& bytes) {
  std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ThreadedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
    contents_ = Pattern(300000, 3);
    folder_.Write("big.bin", contents_);
    path_ = folder_.Wide() + u"/big.bin";
  }
  std::string Read(void* s, size_t n) {
    std::string out(n, '\0');
    size_t got = PlainFile_Read(out.data(), 1, n, s);
    out.resize(got);
    return out;
  }
  TempFolder folder_;
  std::string contents_;
  std::u16string path_;
};

TEST_F(ThreadedFile, SecondReadIsServedFromTheReadAheadCache) {
  size_t threadsBefore = ThreadCount();
  void* s = PlainFile_Open(path_.c_str(), 1, 1, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(static_cast<READ_FILE_WIN*>(s)->threadHandle, nullptr);
  EXPECT_EQ(static_cast<READ_FILE_WIN*>(s)->threaded, 1);
  EXPECT_EQ(Read(s, 16), contents_.substr(0, 16));
  // While idle the worker reads ahead from position 16; then the file changes on disk under it.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Overwrite(folder_.path() / "big.bin", 16, std::string(64, 'Z'));
  // The next read starts at the cache position: it gets the bytes read ahead, not the new ones.
  EXPECT_EQ(Read(s, 16), contents_.substr(16, 16));
  // A read elsewhere discards the cache and reads the file itself.
  EXPECT_EQ(PlainFile_Seek(s, 40, 0), 0);
  EXPECT_EQ(Read(s, 8), std::string(8, 'Z'));
  EXPECT_EQ(PlainFile_Close(s), 0);
  EXPECT_TRUE(ThreadCountFallsTo(threadsBefore));
}

TEST_F(ThreadedFile, SeekThenReadWaitsForTheSeek) {
  void* s = PlainFile_Open(path_.c_str(), 1, 1, 0);
  ASSERT_NE(s, nullptr);
  const int64_t positions[] = {1000, 5, 299990, 131072, 131071};
  for (int64_t p : positions) {
    ASSERT_EQ(PlainFile_Seek(s, p, 0), 0);
    EXPECT_EQ(Read(s, 10), contents_.substr(static_cast<size_t>(p), 10)) << p;
  }
  // A long sequential read across the cache's size.
  ASSERT_EQ(PlainFile_Seek(s, 0, 0), 0);
  EXPECT_EQ(Read(s, 200000), contents_.substr(0, 200000));
  EXPECT_EQ(Read(s, 200000), contents_.substr(200000));
  EXPECT_EQ(PlainFile_Eof(s), 0);
  EXPECT_EQ(Read(s, 1), "");
  EXPECT_EQ(PlainFile_Eof(s), -1);
  PlainFile_Close(s);
}

TEST_F(ThreadedFile, AsynchronousReadArrivesByTheIdleCheck) {
  void* s = PlainFile_Open(path_.c_str(), 0, 1, 1);
  ASSERT_NE(s, nullptr);
  std::string buffer(5000, '\0');
  EXPECT_EQ(PlainFile_Read(buffer.data(), 1, buffer.size(), s), buffer.size());
  while (PlainFile_IdleCheck(s) != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(buffer, contents_.substr(0, 5000));
  PlainFile_Close(s);
}

TEST_F(ThreadedFile, ShortReadReportsTheBytesThatArrived) {
  for (int useCache : {1, 0}) {
    folder_.Write("shrink.bin", contents_.substr(0, 1000));
    std::u16string p = folder_.Wide() + u"/shrink.bin";
    void* s = PlainFile_Open(p.c_str(), useCache, 1, 0);
    ASSERT_NE(s, nullptr);
    std::filesystem::resize_file(folder_.path() / "shrink.bin", 400);
    std::string buffer(1000, '\0');
    EXPECT_EQ(PlainFile_Read(buffer.data(), 1, 1000, s), 400u) << "cache " << useCache;
    EXPECT_EQ(PlainFile_Tell(s), 400);
    EXPECT_EQ(buffer.substr(0, 400), contents_.substr(0, 400));
    PlainFile_Close(s);
  }
}

TEST_F(ThreadedFile, MissingFileLeavesNoThread) {
  size_t threadsBefore = ThreadCount();
  size_t handlesBefore = kernel::KernelOpenHandleCount();
  std::u16string missing = folder_.Wide() + u"/missing.bin";
  EXPECT_EQ(PlainFile_Open(missing.c_str(), 1, 1, 0), nullptr);
  EXPECT_EQ(PlainFile_Open(missing.c_str(), 0, 1, 1), nullptr);
  EXPECT_TRUE(ThreadCountFallsTo(threadsBefore));
  EXPECT_EQ(kernel::KernelOpenHandleCount(), handlesBefore);
  // A path too long for the worker's copy is refused rather than cut.
  std::u16string longPath = folder_.Wide() + u"/" + std::u16string(1600, u'a');
  READ_FILE_WIN file = {};
  EXPECT_EQ(File_Win_Open(&file, longPath.c_str(), 1), -1);
  EXPECT_TRUE(ThreadCountFallsTo(threadsBefore));
}

TEST_F(ThreadedFile, DirectFormShortReadToo) {
  folder_.Write("d.bin", contents_.substr(0, 100));
  std::u16string p = folder_.Wide() + u"/d.bin";
  void* s = PlainFile_Open(p.c_str(), 0, 1, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(static_cast<READ_FILE_WIN*>(s)->threaded, 0);
  std::filesystem::resize_file(folder_.path() / "d.bin", 30);
  std::string buffer(100, '\0');
  EXPECT_EQ(PlainFile_Read(buffer.data(), 10, 10, s), 3u);
  PlainFile_Close(s);
}

class TempFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    if (old) savedTmp_ = old, hadTmp_ = true;
    setenv("TMPDIR", folder_.Str().c_str(), 1);
  }
  void TearDown() override {
    if (hadTmp_) setenv("TMPDIR", savedTmp_.c_str(), 1);
    else unsetenv("TMPDIR");
  }
  // Entries of the temporary folder other than the log.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_.path())) {
      if (e.path().filename() != "Log.txt") names.push_back(e.path().filename().string());
    }
    return names;
  }
  static std::filesystem::path OsPath(const char16_t* libraryPath) {
    std::string s;
    for (const char16_t* p = libraryPath; *p; ++p) s.push_back(*p == u'\\' ? '/' : static_cast<char>(*p));
    return s;
  }
  TempFolder folder_;
  std::string savedTmp_;
  bool hadTmp_ = false;
};

TEST_F(TempFile, WithExtensionLeavesOnlyTheFinalName) {
  char16_t path[1024];
  HANDLE h = File_Win_MakeTempFile(path, sizeof path, u"mp4");
  ASSERT_NE(h, nullptr);
  std::u16string name = path;
  ASSERT_GE(name.size(), 4u);
  EXPECT_EQ(name.substr(name.size() - 4), u".mp4");
  std::filesystem::path os = OsPath(path);
  EXPECT_TRUE(std::filesystem::equivalent(os.parent_path(), folder_.path()));
  EXPECT_EQ(os.filename().string().substr(0, 3), "tmp");
  EXPECT_TRUE(std::filesystem::exists(os));
  EXPECT_EQ(std::filesystem::file_size(os), 0u);
  // The name the system made first is gone: one file, the final one.
  EXPECT_EQ(Entries(), std::vector<std::string>{os.filename().string()});
  size_t written = 0;
  EXPECT_EQ(WriteFileWrite(h, "abc", 3, &written), 0);
  EXPECT_EQ(written, 3u);
  EXPECT_NE(WriteFileClose(h), 0);
  EXPECT_EQ(TempFolder::ReadFile(os), "abc");
}

TEST_F(TempFile, WithoutExtensionAndWhenThePathDoesNotFit) {
  char16_t path[1024];
  HANDLE h = File_Win_MakeTempFile(path, sizeof path, nullptr);
  ASSERT_NE(h, nullptr);
  std::u16string name = path;
  EXPECT_EQ(name.substr(name.size() - 4), u".TMP");
  EXPECT_EQ(Entries().size(), 1u);
  WriteFileClose(h);
  std::filesystem::remove(OsPath(path));
  // A destination too small for the path: no handle, and nothing left behind.
  char16_t small[8];
  EXPECT_EQ(File_Win_MakeTempFile(small, sizeof small, u"mp4"), nullptr);
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
