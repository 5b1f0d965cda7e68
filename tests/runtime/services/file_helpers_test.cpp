// Moving folder contents, writing text files with CR LF, and the clipboard copy.
#include "runtime/services/file_helpers.h"

#include "platform/include/win_clipboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Each test works in its own folder under the system temp folder, named with a random number so
// that runs are unlikely to share files; TearDown removes the folder and everything left in it.
class FileHelperFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("zarv_files_" + std::to_string(rd()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // Parent folders are created first because an ofstream does not create them; binary mode writes
  // the content byte for byte, with no line-ending translation.
  void Put(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  // Reads in binary mode so that tests can compare exact bytes, including any CR LF pairs the
  // helper wrote.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path root_;
};

// Returns "<closed>" when the clipboard cannot be opened, which keeps that case apart from an
// empty text when no Unicode text is on it; the block is unlocked before the clipboard is closed.
std::u16string ClipboardText() {
  std::u16string text;
  if (!win::OpenClipboard(nullptr)) return u"<closed>";
  if (HANDLE block = win::GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const char16_t*>(win::GlobalLock(block));
    win::GlobalUnlock(block);
  }
  win::CloseClipboard();
  return text;
}

}  // namespace

// A file in the source replaces a file of the same name in the target ("old a" becomes "new a"),
// and a subfolder moves as a whole; the source folder itself and its dot-named entries stay.
TEST_F(FileHelperFolder, MoveFolderContentsMovesFilesAndFoldersAndKeepsDotNames) {
  Put(root_ / "dl" / "a.txt", "new a");
  Put(root_ / "dl" / "sub" / "b.txt", "b");
  Put(root_ / "dl" / ".keep", "stays");
  Put(root_ / "game" / "a.txt", "old a");
  EXPECT_TRUE(MoveFolderContents((root_ / "dl").string(), (root_ / "game").string()));
  EXPECT_EQ(Read(root_ / "game" / "a.txt"), "new a");
  EXPECT_EQ(Read(root_ / "game" / "sub" / "b.txt"), "b");
  EXPECT_FALSE(fs::exists(root_ / "dl" / "a.txt"));
  EXPECT_FALSE(fs::exists(root_ / "dl" / "sub"));
  EXPECT_TRUE(fs::exists(root_ / "dl" / ".keep"));
  EXPECT_TRUE(fs::is_directory(root_ / "dl"));
}

// Each refused call must leave the disk as it was, which the last two checks confirm: f.txt is
// still in Src, and no "inner" folder was created.
TEST_F(FileHelperFolder, MoveFolderContentsRefusesWhatCannotBeMoved) {
  Put(root_ / "Src" / "f.txt", "f");
  EXPECT_FALSE(MoveFolderContents("", (root_ / "x").string()));
  EXPECT_FALSE(MoveFolderContents((root_ / "Src").string(), ""));
  EXPECT_FALSE(MoveFolderContents((root_ / "missing").string(), (root_ / "x").string()));
  // The same folder named with other letters and separators.
  EXPECT_FALSE(MoveFolderContents((root_ / "Src").string() + "/", (root_ / "SRC").string() + "\\"));
  // Into itself: would never end.
  EXPECT_FALSE(MoveFolderContents((root_ / "Src").string(), (root_ / "Src" / "inner").string()));
  EXPECT_EQ(Read(root_ / "Src" / "f.txt"), "f");
  EXPECT_FALSE(fs::exists(root_ / "Src" / "inner"));
}

// The 20 bytes run up to "hidden" past the zero; each LF becomes CR LF, so an existing "\r\n"
// turns into "\r\r\n", and nothing after the zero is written.
TEST_F(FileHelperFolder, WriteTextFileWritesCrLfUpToTheFirstZero) {
  fs::path file = root_ / "DebugLog.txt";
  EXPECT_TRUE(WriteTextFile(std::string("one\ntwo\r\n\nend\0hidden", 20), file.string()));
  EXPECT_EQ(Read(file), "one\r\ntwo\r\r\n\r\nend");
  // "short" is shorter than the earlier content, so any leftover bytes would show if the file were
  // appended to rather than replaced.
  EXPECT_TRUE(WriteTextFile("short", file.string()));
  EXPECT_EQ(Read(file), "short");
}

// The parent folder does not exist and WriteTextFile does not create it; the failure is reported
// on stderr with the path in the message.
TEST_F(FileHelperFolder, WriteTextFileReportsAFileItCannotCreate) {
  std::string path = (root_ / "no_such_folder" / "x.txt").string();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteTextFile("text", path));
  std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("書き込みエラー"), std::string::npos) << shown;
  EXPECT_NE(shown.find(path + "に書き込めませんでした。"), std::string::npos) << shown;
}

// Uses the real system clipboard, so it can be disturbed by anything else that writes to the
// clipboard during the test.
TEST(CopyTextToClipboard, PutsUnicodeTextOnTheClipboard) {
  ASSERT_TRUE(CopyTextToClipboard("メッセージ\nline"));
  EXPECT_EQ(ClipboardText(), u"メッセージ\nline");
  // An empty text leaves the clipboard as it was.
  EXPECT_FALSE(CopyTextToClipboard(""));
  EXPECT_EQ(ClipboardText(), u"メッセージ\nline");
}

// This thread keeps the clipboard open until after join, so CopyTextToClipboard's attempt to open
// it on the other thread fails for the whole call; result starts as true, so a false can only come
// from that call.
TEST(CopyTextToClipboard, FailsWhileAnotherThreadHoldsTheClipboard) {
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  bool result = true;
  std::thread other([&result] { result = CopyTextToClipboard("x"); });
  other.join();
  win::CloseClipboard();
  EXPECT_FALSE(result);
}
