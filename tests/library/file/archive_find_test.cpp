// Wildcard matching and directory listings of an archive.
#include "archive_test_support.h"
#include "library/core/char_code.h"
#include "library/file/archive_find.h"
#include "library/file/archive_reader.h"
#include "library/file/file_find_info.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace archive_test;

// The name and the pattern go in as byte spans with their sizes, read in code page 932, so nothing
// depends on a terminating zero.
bool Match(const std::string& name, const std::string& pattern) {
  return Archive_MatchWildcard(932, reinterpret_cast<const uint8_t*>(name.data()), name.size(),
                               reinterpret_cast<const uint8_t*>(pattern.data()), pattern.size());
}

// Each case runs through Match, and a failure names both strings. For example, "TITLE.PNG" against
// "T?TLE.PN" fails because the name has a byte left after the pattern runs out.
TEST(ArchiveWildcard, StarStopsAtTheFirstOccurrence) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"A.B.PNG", "*.PNG", false},  // '*' stops at the first '.', and later ones are not tried
      {"A.B.PNG", "*PNG", true},
      {"A.B.PNG", "*", true},
      {"A.B.PNG", "A.*", true},
      {"A.B.PNG", "***.B.PNG", true},
      {"TITLE.PNG", "*.PNG", true},
      {"TITLE.PNG", "T?TLE.PNG", true},
      {"TITLE.PNG", "T?TLE.PN", false},
      {"TITLE.PNG", "TITLE.PNG?", false},
      {"TITLE.PNG", "*.JPG", false},
      {"", "*", true},
      {"", "", true},
      {"A", "", false},
      {"\x83\x5C" "A.TXT", "?A.TXT", true},       // '?' takes a whole double-byte character
      {"\x83\x5C" "A.TXT", "*A.TXT", true},
      {"\x83\x41" "X", "*A*", false},             // the trail byte 0x41 is not the letter A
  };
  for (const Case& c : cases) EXPECT_EQ(Match(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

// SetUp builds the sample tree in code page 932, writes it to image_, and opens archive_ from that
// memory; TearDown closes it.
class ArchiveFind : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<TreeFile> files;
    root_ = SampleTree(932, &files);
    image_ = WriteImage(root_, {});
    // Archive_Clear gives archive_ its starting state before the open fills it.
    Archive_Clear(&archive_);
    ASSERT_EQ(Archive_OpenFromMemory(&archive_, image_.data(), image_.size(), 0, 0, nullptr, nullptr), 0);
  }
  void TearDown() override { Archive_Close(&archive_); }

  // Every name a listing reports, as UTF-8.
  std::vector<std::string> List(const std::string& patternUtf8, std::vector<FILE_FIND_INFO>* infos = nullptr) {
    std::vector<std::string> names;
    // The pattern is turned into the archive's own form in code page 932, so it can be compared
    // with the stored name bytes.
    const std::string pattern = ArchivePath(patternUtf8, 932);
    FILE_FIND_INFO info;
    ARCHIVE_FIND* find = Archive_FindFirst(&archive_, pattern.data(), &info);
    // A null find means nothing matched or the folder is absent; the empty result is what the
    // "*.jpg" and "Nowhere" cases expect.
    if (find == nullptr) return names;
    // Archive_FindFirst has already filled info with the first entry, so the loop records it
    // before asking for the next one.
    do {
      char utf8[1024];
      TranscodeString(info.name, -1, 1200, utf8, sizeof(utf8), 65001);
      names.push_back(utf8);
      if (infos != nullptr) infos->push_back(info);
    } while (Archive_FindNextEntry(find, &info) == 0);
    Archive_FindClose(find);
    return names;
  }

  TempFolder temp_;
  ArchiveWriterEntry root_;
  Bytes image_;
  VFA_ARCHIVE archive_;
};

TEST_F(ArchiveFind, RootListsEntriesAndOneDot) {
  // A vector is compared, so the order must match too; the root reports "." but no "..".
  EXPECT_EQ(List("*"), (std::vector<std::string>{"Readme.txt", "empty.bin", "Plain.dat", "lz.bin", "Picture",
                                                 "データ", "Sound", "."}));
}

TEST_F(ArchiveFind, SubdirectoryListsBothDotsAndNamesAsWritten) {
  std::vector<FILE_FIND_INFO> infos;
  // The lowercase "picture" still reaches the folder written as "Picture".
  const auto names = List("picture\\*", &infos);
  EXPECT_EQ(names, (std::vector<std::string>{"Title.PNG", "a.b.png", "ハーフ", ".", ".."}));
  ASSERT_EQ(infos.size(), 5u);
  EXPECT_EQ(infos[0].directory, 0);
  EXPECT_EQ(infos[0].size, 10000);
  EXPECT_GE(infos[0].lastWriteTime.year, 2022);
  EXPECT_EQ(infos[2].directory, 1);
  EXPECT_EQ(infos[3].directory, 1);
  // The dot entries report no size and a zero year.
  EXPECT_EQ(infos[3].size, 0);
  EXPECT_EQ(infos[3].lastWriteTime.year, 0);
  // The listing leaves the current directory where it was.
  EXPECT_EQ(archive_.currentDirectory, 0u);
}

TEST_F(ArchiveFind, PatternsAreMatchedWithoutCase) {
  // Title.PNG matches "*.png" in spite of its case, while a.b.png needs "*png".
  EXPECT_EQ(List("Picture/*.png"), (std::vector<std::string>{"Title.PNG"}));
  EXPECT_EQ(List("Picture/*png"), (std::vector<std::string>{"Title.PNG", "a.b.png"}));
  EXPECT_EQ(List("データ/*.TXT"), (std::vector<std::string>{"ャMixedCase.Txt"}));
  // '?' takes the N of "end", and '*' takes "ogg".
  EXPECT_EQ(List("Sound/BGM/Deep/E?D.*"), (std::vector<std::string>{"end.ogg"}));
  EXPECT_TRUE(List("Picture/*.jpg").empty());
  EXPECT_TRUE(List("Nowhere/*").empty());
}

}  // namespace
