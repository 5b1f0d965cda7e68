// The Windows-shaped file functions on Linux: files as kernel handles, '\\' paths and letter case, 64-bit file
// pointers, finds with Windows wildcards, temporary files.
#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"
#include "platform/kernel/file_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test works in its own fresh folder under the system temp directory. Host-side helpers use
// '/' and the exact case; WinRoot gives the same root in the form the win:: calls are handed.
class FileFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX inside templ's own buffer, so after the call templ holds the
    // name of the folder it created.
    std::string templ = (fs::temp_directory_path() / "zarv_filefn_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
  }
  // Removes everything the test left behind, including files made through the win:: calls.
  void TearDown() override { fs::remove_all(root_); }

  // Parent folders are made first, so a test can name a nested path such as
  // "Data/Picture/Face.png" in the exact case the host stores.
  void Write(const std::string& relative, const std::string& bytes) {
    fs::path p = fs::path(root_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) {
    std::ifstream in(fs::path(root_) / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The root in Windows' form, '\\' between parts.
  std::string WinRoot() const {
    std::string r = root_;
    std::replace(r.begin(), r.end(), '/', '\\');
    return r;
  }

  std::string root_;
};

// Every part of the opened path differs in case from the written one and uses '\\', so the open
// succeeds only if each part is resolved without regard to case.
TEST_F(FileFunctionsTest, OpensMixedCaseBackslashPathAndClosesThroughCloseHandle) {
  Write("Data/Picture/Face.png", "0123456789");
  // Counted relative to the start, so handles open elsewhere in the process don't disturb the
  // check.
  size_t handlesBefore = kernel::KernelOpenHandleCount();
  std::string path = WinRoot() + "\\data\\PICTURE\\face.PNG";
  HANDLE h = win::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(kernel::KernelOpenHandleCount(), handlesBefore + 1);
  char buffer[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(win::ReadFile(h, buffer, 4, &got, nullptr));
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // A read across the end delivers what is there; at the end it succeeds with 0 bytes.
  ASSERT_TRUE(win::ReadFile(h, buffer, 16, &got, nullptr));
  EXPECT_EQ(got, 6u);
  ASSERT_TRUE(win::ReadFile(h, buffer, 16, &got, nullptr));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(win::CloseHandle(h));
  EXPECT_EQ(kernel::KernelOpenHandleCount(), handlesBefore);
  // The closed handle value is stale now: the read is refused instead of touching a freed file.
  EXPECT_FALSE(win::ReadFile(h, buffer, 1, &got, nullptr));
  EXPECT_EQ(win::GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileFunctionsTest, MissingFileAndMissingFolderGiveTheirErrors) {
  std::string missingFile = root_ + "/nothing.bin";
  EXPECT_EQ(win::CreateFileA(missingFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), ERROR_FILE_NOT_FOUND);
  // Here a folder in the middle is missing, not just the last part, which is why the error differs
  // from the previous one.
  std::string missingFolder = root_ + "/no/such/file.bin";
  EXPECT_EQ(win::CreateFileA(missingFolder.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), ERROR_PATH_NOT_FOUND);
  // A folder is not a file.
  EXPECT_EQ(win::CreateFileA(root_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FileFunctionsTest, CreateDispositions) {
  std::string path = root_ + "/new.bin";
  HANDLE h = win::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(win::WriteFile(h, "abcdef", 6, &written, nullptr));
  EXPECT_EQ(written, 6u);
  win::CloseHandle(h);
  EXPECT_EQ(Read("new.bin"), "abcdef");
  // CREATE_NEW refuses an existing file, even under another letter case.
  std::string upper = root_ + "/NEW.BIN";
  EXPECT_EQ(win::CreateFileA(upper.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), ERROR_FILE_EXISTS);
  // CREATE_ALWAYS replaces it and says so.
  h = win::CreateFileA(upper.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), ERROR_ALREADY_EXISTS);
  win::CloseHandle(h);
  // CREATE_ALWAYS truncated the existing "new.bin" instead of making a second file named
  // "NEW.BIN".
  EXPECT_EQ(Read("new.bin"), "");
  EXPECT_FALSE(fs::exists(fs::path(root_) / "NEW.BIN"));
}

TEST_F(FileFunctionsTest, SetFilePointerUsesAll64Bits) {
  std::string path = root_ + "/sparse.bin";
  HANDLE h = win::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LONG high = 1;  // 2^32 + 5
  DWORD low = win::SetFilePointer(h, 5, &high, FILE_BEGIN);
  EXPECT_EQ(low, 5u);
  EXPECT_EQ(high, 1);
  DWORD written = 0;
  // The write at 2^32 + 5 makes the file 2^32 + 6 bytes long: low half 6, high half 1.
  ASSERT_TRUE(win::WriteFile(h, "x", 1, &written, nullptr));
  DWORD sizeHigh = 0;
  EXPECT_EQ(win::GetFileSize(h, &sizeHigh), 6u);
  EXPECT_EQ(sizeHigh, 1u);
  // Back by 2^32 from the current position (2^32 + 6) lands at 6.
  high = -1;
  // With high -1 and low 0 the 64-bit distance is -2^32.
  low = win::SetFilePointer(h, 0, &high, FILE_CURRENT);
  EXPECT_EQ(low, 6u);
  EXPECT_EQ(high, 0);
  // Before the start fails and keeps the position.
  EXPECT_EQ(win::SetFilePointer(h, -7, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(win::GetLastError(), ERROR_NEGATIVE_SEEK);
  // A successful call sets the last error to NO_ERROR, which clears the error the failed seek
  // left.
  EXPECT_EQ(win::SetFilePointer(h, 0, nullptr, FILE_CURRENT), 6u);
  EXPECT_EQ(win::GetLastError(), NO_ERROR);
  // Without a high half the low value is a signed distance: one back from the end (2^32 + 6).
  EXPECT_EQ(win::SetFilePointer(h, -1, nullptr, FILE_END), 5u);
  high = 0;
  // Reading the position back with a high half: low 5, high 1, i.e. 2^32 + 5.
  EXPECT_EQ(win::SetFilePointer(h, 0, &high, FILE_CURRENT), 5u);
  EXPECT_EQ(high, 1);
  // With a high half of 0, a low half of 0xFFFFFFFF is a positive distance.
  high = 0;
  // -1 as a DWORD is 0xFFFFFFFF; with high 0 the distance is 4294967295. The result equals
  // INVALID_SET_FILE_POINTER, so only the last error tells success from failure.
  EXPECT_EQ(win::SetFilePointer(h, -1, &high, FILE_BEGIN), 0xFFFFFFFFu);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(win::GetLastError(), NO_ERROR);
  win::CloseHandle(h);
}

TEST_F(FileFunctionsTest, DeleteFileResolvesCaseAndRefusesFolders) {
  Write("Save/Save01.sav", "s");
  std::string path = WinRoot() + "\\save\\SAVE01.SAV";
  EXPECT_TRUE(win::DeleteFileA(path.c_str()));
  EXPECT_FALSE(fs::exists(fs::path(root_) / "Save/Save01.sav"));
  // The file is gone, so a second delete fails.
  EXPECT_FALSE(win::DeleteFileA(path.c_str()));
  EXPECT_EQ(win::GetLastError(), ERROR_FILE_NOT_FOUND);
  // Each byte of the root is widened to one char16_t unit to build the wide path.
  std::u16string folder = u"";
  for (char c : root_ + "/Save") folder.push_back(static_cast<char16_t>(c));
  EXPECT_FALSE(win::DeleteFileW(folder.c_str()));
  EXPECT_TRUE(fs::exists(fs::path(root_) / "Save"));
}

// Collects every name a find yields, in the order the find yields it; a pattern matching nothing
// returns an empty list. The loop must end on ERROR_NO_MORE_FILES, and the handle must close
// cleanly.
std::vector<std::string> FindAll(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE h = win::FindFirstFileA(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileA has already filled data with the first entry, so it is taken before the first
  // FindNextFileA.
  do names.push_back(data.cFileName);
  while (win::FindNextFileA(h, &data));
  EXPECT_EQ(win::GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(win::FindClose(h));
  return names;
}

TEST_F(FileFunctionsTest, FindFollowsWindowsWildcardRules) {
  Write("Dir/a.txt", "1");
  Write("Dir/B.TXT", "22");
  Write("Dir/c.png", "333");
  Write("Dir/noext", "4444");
  Write("Dir/ab.txt.bak", "55555");
  fs::create_directories(fs::path(root_) / "Dir/Sub");
  // The folder is spelled in a different case and ends in '\\', so each pattern is appended as the
  // last part.
  const std::string dir = WinRoot() + "\\dir\\";
  struct Case {
    const char* pattern;
    std::vector<std::string> expected;
  };
  // Expected lists come in case-insensitive order with "." and ".." first, which the find's order
  // must match. "*.*" also matches names without a dot. "*." matches only names without an
  // extension. '?' stands for exactly one character.
  const Case cases[] = {
      {"*", {".", "..", "a.txt", "ab.txt.bak", "B.TXT", "c.png", "noext", "Sub"}},
      {"*.*", {".", "..", "a.txt", "ab.txt.bak", "B.TXT", "c.png", "noext", "Sub"}},
      {"*.txt", {"a.txt", "B.TXT"}},
      {"?.TXT", {"a.txt", "B.TXT"}},
      {"a*", {"a.txt", "ab.txt.bak"}},
      {"*.", {".", "..", "noext", "Sub"}},
      {"noext.*", {"noext"}},
      {"C.PNG", {"c.png"}},
      {"*.zip", {}},
  };
  for (const Case& c : cases) {
    // Streaming the pattern labels a failure with the case that broke.
    EXPECT_EQ(FindAll(dir + c.pattern), c.expected) << c.pattern;
  }
}

TEST_F(FileFunctionsTest, FindFillsSizeKindAndTimes) {
  Write("f/big.bin", std::string(3000, 'x'));
  fs::create_directories(fs::path(root_) / "f/folder");
  WIN32_FIND_DATAW data;
  std::u16string pattern;
  // The folder is written "F" here but stored as "f", so wide finds also resolve folder parts
  // regardless of case.
  for (char c : root_ + "/F/*.bin") pattern.push_back(static_cast<char16_t>(c));
  HANDLE h = win::FindFirstFileW(pattern.c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"big.bin");
  EXPECT_EQ(data.nFileSizeLow, 3000u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A recent write time: after 2020 (in 100 ns units since 1601).
  uint64_t written = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  EXPECT_GT(written, 132223104000000000ull);
  EXPECT_NE(data.ftCreationTime.dwHighDateTime, 0u);
  // Only big.bin matches "*.bin" (the folder does not), so the next call finds nothing.
  EXPECT_FALSE(win::FindNextFileW(h, &data));
  EXPECT_TRUE(win::FindClose(h));
  // The handle is gone after the first close, so a second close fails.
  EXPECT_FALSE(win::FindClose(h));

  // A pattern without wildcards names one entry; cFileName reports the stored case, "folder".
  std::string folderPattern = root_ + "/f/FOLDER";
  WIN32_FIND_DATAA narrow;
  h = win::FindFirstFileA(folderPattern.c_str(), &narrow);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(narrow.cFileName, "folder");
  EXPECT_NE(narrow.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  win::FindClose(h);

  // The folder in the pattern is missing, which gives a path error rather than a file error.
  std::string none = root_ + "/nowhere/*";
  EXPECT_EQ(win::FindFirstFileA(none.c_str(), &narrow), INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileFunctionsTest, TempFileNamesAreCreatedAndDistinct) {
  char tempPath[MAX_PATH];
  DWORD length = win::GetTempPathA(MAX_PATH, tempPath);
  ASSERT_GT(length, 0u);
  // The temp path ends in the host's '/' separator.
  EXPECT_EQ(tempPath[length - 1], '/');
  // The size needed counts the terminating null, one more than the length a success returns.
  EXPECT_EQ(win::GetTempPathA(1, tempPath), length + 1);  // too small: the size needed

  std::set<std::string> names;
  // With a unique number of 0 the call picks a number and creates the file; five calls must give
  // five distinct existing files.
  for (int i = 0; i < 5; ++i) {
    char name[MAX_PATH];
    UINT number = win::GetTempFileNameA(root_.c_str(), "tmpx", 0, name);
    ASSERT_NE(number, 0u);
    std::string n = name;
    EXPECT_TRUE(fs::exists(n)) << n;
    EXPECT_EQ(fs::path(n).filename().string().substr(0, 3), "tmp");
    EXPECT_EQ(n.substr(n.size() - 4), ".TMP");
    names.insert(n);
  }
  EXPECT_EQ(names.size(), 5u);
  // With a number given the name is only formed.
  char16_t wide[MAX_PATH];
  std::u16string folder;
  for (char c : root_) folder.push_back(static_cast<char16_t>(c));
  EXPECT_EQ(win::GetTempFileNameW(folder.c_str(), u"abc", 0x1F, wide), 0x1Fu);
  // 0x1F is written in hex after the prefix, with '/' between folder and name: folder +
  // "/abc1F.TMP".
  EXPECT_EQ(std::u16string(wide), folder + u"/abc1F.TMP");
  EXPECT_FALSE(fs::exists(root_ + "/abc1F.TMP"));
}

// Case folding reaches beyond ASCII (full-width and accented letters), and matching works on
// multi-byte names. A path whose parts don't exist is kept as given, with only its separators
// mapped.
TEST(FileNameRules, CaseFoldingAndPathResolution) {
  EXPECT_TRUE(kernel::FileNamesEqualIgnoringCase("Ａｂｃ.PNG", "ａＢｃ.png"));  // full-width letters
  EXPECT_TRUE(kernel::FileNamesEqualIgnoringCase("Ärger", "äRGER"));
  EXPECT_FALSE(kernel::FileNamesEqualIgnoringCase("a", "b"));
  EXPECT_TRUE(kernel::FileNameMatchesPattern("ファイル.dat", "*.DAT"));
  EXPECT_EQ(kernel::ResolveFilePath("a\\b\\c"), "a/b/c");  // nothing exists: kept, slashes mapped
}

// Each listed name must be found in the module LoadLibraryA returns; FreeLibrary balances the
// load.
TEST(FileModule, Kernel32ListsTheFileFunctions) {
  HMODULE k = win::LoadLibraryA("kernel32.dll");
  ASSERT_NE(k, nullptr);
  for (const char* name : {"CreateFileA", "CreateFileW", "ReadFile", "WriteFile", "SetFilePointer", "GetFileSize",
                           "DeleteFileA", "DeleteFileW", "FindFirstFileA", "FindFirstFileW", "FindNextFileA",
                           "FindNextFileW", "FindClose", "GetTempPathA", "GetTempPathW", "GetTempFileNameA",
                           "GetTempFileNameW", "GetLastError"}) {
    EXPECT_NE(win::GetProcAddress(k, name), nullptr) << name;
  }
  win::FreeLibrary(k);
}

}  // namespace
