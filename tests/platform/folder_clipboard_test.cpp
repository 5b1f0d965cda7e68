// Folder functions, the no-replace rename, global memory, the in-process clipboard and Base64.
#include "platform/include/crt_functions.h"
#include "platform/include/win_clipboard.h"
#include "platform/include/win_crypt.h"
#include "platform/include/win_file.h"
#include "platform/include/win_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder under the temp directory, named with a random suffix. P joins a
// name to it; a name may carry '\\' and other case, for the win:: calls to resolve.
class PlatformFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("zarv_platform_folder_" + std::to_string(rd()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string P(const std::string& name) const { return (root_ / name).string(); }
  fs::path root_;
};

}  // namespace

TEST_F(PlatformFolder, CreateRemoveAndCopy) {
  EXPECT_TRUE(win::CreateDirectoryA(P("Save").c_str(), nullptr));
  EXPECT_FALSE(win::CreateDirectoryA(P("save").c_str(), nullptr));  // found without regard to case
  EXPECT_EQ(win::GetLastError(), ERROR_ALREADY_EXISTS);
  // The parent "none" is missing, and only one level is created.
  EXPECT_FALSE(win::CreateDirectoryA(P("none/deeper").c_str(), nullptr));
  EXPECT_EQ(win::GetLastError(), ERROR_PATH_NOT_FOUND);
  std::ofstream(P("Save/a.txt")) << "abc";
  // The source is given in other case with '\\'; fail-if-exists is TRUE, but b.txt doesn't exist
  // yet.
  EXPECT_TRUE(win::CopyFileA(P("SAVE\\A.TXT").c_str(), P("Save/b.txt").c_str(), TRUE_VALUE));
  EXPECT_FALSE(win::CopyFileA(P("Save/a.txt").c_str(), P("Save/b.txt").c_str(), TRUE_VALUE));
  EXPECT_EQ(win::GetLastError(), ERROR_FILE_EXISTS);
  // With fail-if-exists FALSE the copy overwrites b.txt; its size is 3, that of "abc".
  EXPECT_TRUE(win::CopyFileA(P("Save/a.txt").c_str(), P("Save/b.txt").c_str(), FALSE_VALUE));
  EXPECT_EQ(fs::file_size(P("Save/b.txt")), 3u);
  EXPECT_TRUE(win::PathIsDirectoryW(u"/"));
  EXPECT_TRUE(win::PathFileExistsA(P("save/b.txt").c_str()));
  EXPECT_FALSE(win::RemoveDirectoryA(P("Save").c_str()));  // not empty
  fs::remove(P("Save/a.txt"));
  fs::remove(P("Save/b.txt"));
  EXPECT_TRUE(win::RemoveDirectoryA(P("Save").c_str()));
  EXPECT_FALSE(fs::exists(P("Save")));
}

// rename returns -1 and leaves an existing target untouched (b keeps its 2 bytes); it returns 0
// when the target is free.
TEST_F(PlatformFolder, RenameNeverReplacesAFile) {
  std::ofstream(P("a")) << "1";
  std::ofstream(P("b")) << "22";
  EXPECT_EQ(crt::rename(P("a").c_str(), P("b").c_str()), -1);
  EXPECT_EQ(fs::file_size(P("b")), 2u);
  EXPECT_EQ(crt::rename(P("a").c_str(), P("c").c_str()), 0);
  EXPECT_FALSE(fs::exists(P("a")));
  EXPECT_EQ(crt::rename(P("missing").c_str(), P("d").c_str()), -1);
}

// The wide call returns the path length, below the buffer size, for an absolute path. With a
// 4-char buffer the narrow call returns 4 and keeps 3 characters plus a null.
TEST(ModuleFileName, LiesInTheStartFolderAndIsCutToTheBuffer) {
  char16_t name[1024];
  DWORD n = win::GetModuleFileNameW(nullptr, name, 1024);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, 1024u);
  EXPECT_EQ(name[0], u'/');
  char small[4];
  EXPECT_EQ(win::GetModuleFileNameA(nullptr, small, 4), 4u);
  EXPECT_EQ(small[3], '\0');
}

// GHND asks for zeroed memory, so the last byte reads 0. A second lock returns the same pointer
// and raises the lock count; GlobalFree returns null on success.
TEST(GlobalMemory, LocksCountAndZeroInit) {
  HGLOBAL block = win::GlobalAlloc(GHND, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(win::GlobalSize(block), 16u);
  auto* bytes = static_cast<unsigned char*>(win::GlobalLock(block));
  EXPECT_EQ(bytes[15], 0);
  EXPECT_EQ(win::GlobalLock(block), bytes);
  EXPECT_EQ(win::GlobalUnlock(block), TRUE_VALUE);   // one lock left
  EXPECT_EQ(win::GlobalUnlock(block), FALSE_VALUE);  // now unlocked
  EXPECT_EQ(win::GlobalFree(block), nullptr);
}

TEST(WinClipboard, NeedsToBeOpenAndOwnsWhatItIsGiven) {
  HGLOBAL refused = win::GlobalAlloc(GHND, 4);
  EXPECT_EQ(win::SetClipboardData(CF_UNICODETEXT, refused), nullptr);  // not open: the caller keeps the block
  win::GlobalFree(refused);
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  EXPECT_TRUE(win::EmptyClipboard());
  EXPECT_FALSE(win::IsClipboardFormatAvailable(CF_UNICODETEXT));
  HGLOBAL block = win::GlobalAlloc(GHND, 8);
  static_cast<char16_t*>(win::GlobalLock(block))[0] = u'Z';
  win::GlobalUnlock(block);
  // While the clipboard is open it takes the block and returns it; the test doesn't free this
  // block itself.
  EXPECT_EQ(win::SetClipboardData(CF_UNICODETEXT, block), block);
  EXPECT_TRUE(win::CloseClipboard());
  EXPECT_TRUE(win::IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(win::GetClipboardData(CF_UNICODETEXT), nullptr);  // closed
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  // Reading needs the clipboard open again; the block returned holds the 'Z' written before.
  HANDLE data = win::GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(static_cast<char16_t*>(win::GlobalLock(data))[0], u'Z');
  win::GlobalUnlock(data);
  // Emptying leaves no text behind for later users of the in-process clipboard.
  EXPECT_TRUE(win::EmptyClipboard());
  win::CloseClipboard();
}

// Four bytes make two groups of three, so 8 Base64 characters with "==" padding. The size query
// counts the terminating null (9); the conversion reports 8 without it, and a length of 8 is too
// small.
TEST(CryptBinaryToStringA, AsksForTheSizeThenConverts) {
  const BYTE bytes[] = {'M', 'a', 'n', 'M'};
  DWORD length = 0;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  ASSERT_TRUE(win::CryptBinaryToStringA(bytes, 4, flags, nullptr, &length));
  EXPECT_EQ(length, 9u);
  char out[9];
  ASSERT_TRUE(win::CryptBinaryToStringA(bytes, 4, flags, out, &length));
  EXPECT_EQ(length, 8u);
  EXPECT_STREQ(out, "TWFuTQ==");
  DWORD shortLength = 8;
  EXPECT_FALSE(win::CryptBinaryToStringA(bytes, 4, flags, out, &shortLength));
  // Without NOCRLF a line break ends the text.
  ASSERT_TRUE(win::CryptBinaryToStringA(bytes, 3, CRYPT_STRING_BASE64, nullptr, &length));
  // Three bytes give 4 characters plus a CR LF pair and the null: 4 + 2 + 1 = 7.
  EXPECT_EQ(length, 7u);
}
