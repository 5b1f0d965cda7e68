// The plain set on real files: whole-element reads, clamped seeks, the end flag, finds through the installed
// table, the current directory, and game-style paths ('\\', any letter case).
#include "file_test_support.h"

#include "library/core/char_code.h"
#include "library/file/file_find_info.h"
#include "library/file/file_system.h"
#include "library/file/plain_file_system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using file_test::TempFolder;

// Both set-up and tear-down pass null to the table setter, so every test starts and ends on the
// same table. Archive use is off during the test and back on afterwards. The folder member points
// the log into a temporary folder and removes it at the end.
class PlainFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
    SetUseArchive(0);
    SetFileSystemFunctions(nullptr);
  }
  void TearDown() override {
    SetUseArchive(1);
    SetFileSystemFunctions(nullptr);
  }
  TempFolder folder_;
};

TEST_F(PlainFileSystem, ReadsWholeElementsAndReportsTheEnd) {
  folder_.Write("ten.bin", "0123456789");
  std::u16string path = folder_.Wide() + u"/ten.bin";
  void* s = StreamForward_Open(path.c_str(), 0, 1, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(StreamIsArchiveFile(s), 0);
  char buffer[16] = {};
  // The file holds 10 bytes, so 4 x 3 yields 2 elements and the position stops at 8.
  EXPECT_EQ(StreamForward_Read(buffer, 4, 3, s), 2u);
  EXPECT_EQ(std::string(buffer, 8), "01234567");
  EXPECT_EQ(StreamForward_Tell(s), 8);
  EXPECT_EQ(StreamForward_Eof(s), 0);
  // Two bytes left: a 4-byte element is not delivered, and the end is reported.
  EXPECT_EQ(StreamForward_Read(buffer, 4, 1, s), 0u);
  // The plain set reports the end as -1, where the memory stream reports 1.
  EXPECT_EQ(StreamForward_Eof(s), -1);
  // The failed read leaves the position at 8, so the byte read that follows still gets "89".
  EXPECT_EQ(StreamForward_Tell(s), 8);
  EXPECT_EQ(StreamForward_Read(buffer, 1, 8, s), 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  // An element size of 0 delivers 0 elements.
  EXPECT_EQ(StreamForward_Read(buffer, 0, 8, s), 0u);
  EXPECT_EQ(StreamForward_IdleCheck(s), 1);
  EXPECT_EQ(StreamForward_Close(s), 0);
}

TEST_F(PlainFileSystem, SeeksClampAndRefuseAnUnknownOrigin) {
  folder_.Write("ten.bin", "0123456789");
  std::u16string path = folder_.Wide() + u"/ten.bin";
  void* s = StreamForward_Open(path.c_str(), 0, 1, 0);
  ASSERT_NE(s, nullptr);
  struct Case {
    int64_t offset;
    int origin;
    int result;
    int64_t position;
    char next;  // the byte read there ('-' for none)
  };
  // Each read advances by one. Offset -5 from the start clamps to 0 and reads '0'. Offset 15
  // clamps to 10 and reads nothing. Offset -3 from the end lands on 7 and reads '7', leaving the
  // position at 8. Offset 2 from there gives 10. Origin 7 fails and the position stays 10. Offset
  // -1000 from the current position clamps to 0.
  const Case cases[] = {
      {-5, 0, 0, 0, '0'}, {15, 0, 0, 10, '-'}, {-3, 2, 0, 7, '7'},
      {2, 1, 0, 10, '-'},  // from 8, after the byte read at 7
      {3, 7, -1, 10, '-'},  // an unknown origin fails and keeps the position
      {-1000, 1, 0, 0, '0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StreamForward_Seek(s, c.offset, c.origin), c.result);
    EXPECT_EQ(StreamForward_Tell(s), c.position);
    // Preset so that a read delivering nothing leaves the marker, and that marker is what '-'
    // expects.
    char b = '-';
    StreamForward_Read(&b, 1, 1, s);
    EXPECT_EQ(b, c.next) << c.offset << "/" << c.origin;
  }
  StreamForward_Close(s);
}

TEST_F(PlainFileSystem, MissingFileGivesANullStream) {
  std::u16string path = folder_.Wide() + u"/none.bin";
  EXPECT_EQ(StreamForward_Open(path.c_str(), 0, 1, 0), nullptr);
}

TEST_F(PlainFileSystem, GamePathsFindFilesInAnyCase) {
  folder_.Write("Data/BasicData/Game.dat", "GAME");
  std::u16string current = folder_.Wide();
  char16_t full[1024];
  // The stored path uses '\\' and letter cases that differ from the files on disk, yet the open
  // below finds the file.
  ASSERT_EQ(ConvertToFullPath(u"DATA\\basicdata\\GAME.DAT", full, sizeof full, current.c_str()), 0);
  void* s = StreamForward_Open(full, 0, 1, 0);
  ASSERT_NE(s, nullptr);
  char buffer[4];
  EXPECT_EQ(StreamForward_Read(buffer, 4, 1, s), 1u);
  EXPECT_EQ(std::string(buffer, 4), "GAME");
  StreamForward_Close(s);
}

TEST_F(PlainFileSystem, FindThroughTheInstalledTable) {
  folder_.Write("Pic/b.png", std::string(1500, 'b'));
  folder_.Write("Pic/A.PNG", "a");
  // A directory whose name matches the pattern is listed too, with size 0 and the directory flag
  // 1.
  std::filesystem::create_directories(folder_.path() / "Pic/Sub.png");
  std::u16string pattern = folder_.Wide() + u"\\pic\\*.png";
  FILE_FIND_INFO info;
  // Filled with 0xCC so that any field the find leaves unset shows up as garbage.
  std::memset(&info, 0xCC, sizeof info);
  intptr_t find = StreamFindFirst(pattern.c_str(), &info);
  ASSERT_NE(find, -1);
  std::vector<std::u16string> names;
  std::vector<int64_t> sizes;
  std::vector<int> dirs;
  do {
    names.push_back(info.name);
    sizes.push_back(info.size);
    dirs.push_back(info.directory);
    EXPECT_GE(info.lastWriteTime.year, 2020);
    EXPECT_GE(info.creationTime.year, 2020);
    EXPECT_GE(info.lastWriteTime.month, 1);
  } while (StreamFindNext(find, &info) == 0);
  EXPECT_EQ(StreamFindClose(find), 0);
  // The names come in case-insensitive order (a, b, s). Byte order would put "Sub.png" (0x53)
  // before "b.png" (0x62).
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A.PNG", u"b.png", u"Sub.png"}));
  EXPECT_EQ(sizes, (std::vector<int64_t>{1, 1500, 0}));
  EXPECT_EQ(dirs, (std::vector<int>{0, 0, 1}));

  std::u16string none = folder_.Wide() + u"/Pic/*.bmp";
  // A pattern that matches nothing gives -1 even with a null info pointer.
  EXPECT_EQ(StreamFindFirst(none.c_str(), nullptr), -1);
  // The narrow find reaches the same files.
  std::string narrowPattern = folder_.Str() + "/PIC/a.*";
  FILE_FIND_INFO_NARROW narrow = {};
  intptr_t nf = StreamFindFirstNarrow(narrowPattern.c_str(), &narrow);
  ASSERT_NE(nf, -1);
  EXPECT_STREQ(narrow.name, "A.PNG");
  // Only "A.PNG" matches "a.*", so the next call reports the end.
  EXPECT_EQ(StreamFindNextNarrow(nf, &narrow), -1);
  StreamFindClose(nf);
}

TEST_F(PlainFileSystem, CurrentDirectoryThroughTheTable) {
  char16_t saved[4096];
  // A positive result means the directory was read. It is kept so it can be restored at the end.
  ASSERT_GT(StreamGetCurrentDir(saved, sizeof saved), 0);
  folder_.Write("Sub/x.txt", "x");
  std::u16string sub = folder_.Wide() + u"/Sub";
  EXPECT_EQ(StreamChangeDir(sub.c_str()), 0);
  char16_t now[4096];
  StreamGetCurrentDir(now, sizeof now);
  std::string canonical = std::filesystem::canonical(folder_.path() / "Sub").string();
  // The comparison is against the canonical path, so a temporary folder reached through a symbolic
  // link still compares equal to the directory reported.
  EXPECT_EQ(std::u16string(now), file_test::Widen(canonical));
  // A relative path now resolves against it.
  void* s = StreamForward_Open(u"x.txt", 0, 1, 0);
  EXPECT_NE(s, nullptr);
  if (s) StreamForward_Close(s);
  // Too small a destination: empty, not garbage.
  char16_t tiny[3] = {u'#', u'#', u'#'};
  // Three units cannot hold the path: the result is 0 and the first unit is set to 0.
  EXPECT_EQ(StreamGetCurrentDir(tiny, sizeof tiny), 0);
  EXPECT_EQ(tiny[0], 0);
  // Restored so that relative paths in later tests resolve against the original directory.
  StreamChangeDir(saved);
}

}  // namespace
