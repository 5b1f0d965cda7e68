// Full paths and path splitting: Windows drives, Linux roots, "..", repeated separators, and outputs that are
// always bounded and terminated.
#include "library/core/char_code.h"
#include "library/file/file_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fills destUnits + 1 units with '#' but passes only destUnits units, in bytes (9 units are 18
// bytes). The extra unit must still hold '#' afterwards. The result is read up to its terminator,
// so a failed call that empties the destination reads as "".
std::u16string Full(const char16_t* path, const char16_t* current, size_t destUnits = 1024, int* result = nullptr) {
  std::vector<char16_t> dest(destUnits + 1, u'#');
  int r = ConvertToFullPath(path, dest.data(), destUnits * sizeof(char16_t), current);
  if (result) *result = r;
  EXPECT_EQ(dest[destUnits], u'#') << "wrote past the destination";
  return std::u16string(dest.data());
}

// A current directory, the path given, and the full path expected from them.
struct FullPathCase {
  const char16_t* current;
  const char16_t* path;
  const char16_t* expected;
};

TEST(ConvertToFullPath, WindowsDrives) {
  // Results use '\\' between parts, and "." and ".." are resolved, with ".." never climbing above
  // the drive. A drive root with nothing after it comes back as "C:". "D:z" is rooted at the root
  // of D:. An empty path gives the current directory without its trailing separator.
  const FullPathCase cases[] = {
      {u"C:\\x\\", u"a/./b/../c", u"C:\\x\\a\\c"},
      {u"C:\\x\\", u"\\y", u"C:\\y"},
      {u"C:\\x\\", u"D:z", u"D:\\z"},
      {u"C:\\x\\", u"C:\\", u"C:"},
      {u"C:\\x\\", u"C:\\..", u"C:"},
      {u"C:\\x\\", u"..\\..\\..\\q", u"C:\\q"},
      {u"C:\\x\\", u"", u"C:\\x"},
      {u"C:\\x\\", u"a//b\\\\c/", u"C:\\x\\a\\b\\c"},
      {u"C:\\x\\", u"Data\\Picture\\a.png", u"C:\\x\\Data\\Picture\\a.png"},
      {u"C:/x/y", u"../z", u"C:\\x\\z"},
  };
  for (const FullPathCase& c : cases) {
    EXPECT_EQ(Full(c.path, c.current), c.expected)
        << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
  }
}

TEST(ConvertToFullPath, LinuxRoots) {
  // A current directory that starts with '/' gives a result rooted at '\\'. The root on its own
  // stays "\\", and repeated separators collapse, a leading "//" included. An empty current
  // directory leaves a relative path relative.
  const FullPathCase cases[] = {
      {u"/home/user/game", u"Data/Map.dat", u"\\home\\user\\game\\Data\\Map.dat"},
      {u"/home/user/game/", u"Data\\BasicData\\Game.dat", u"\\home\\user\\game\\Data\\BasicData\\Game.dat"},
      {u"/home/user/game", u"/etc/x", u"\\etc\\x"},
      {u"/home/user/game", u"../../../../../x", u"\\x"},
      {u"/home/user/game", u"/", u"\\"},
      {u"/home/user/game", u"/..", u"\\"},
      {u"/home/user/game", u"..", u"\\home\\user"},
      {u"/home/user/game", u"//srv//share/a", u"\\srv\\share\\a"},
      {u"/home/user/game", u"./a/./", u"\\home\\user\\game\\a"},
      {u"/home//user/./game/../game2", u"b", u"\\home\\user\\game2\\b"},
      {u"/", u"a", u"\\a"},
      {u"", u"a/b", u"a\\b"},
  };
  for (const FullPathCase& c : cases) {
    EXPECT_EQ(Full(c.path, c.current), c.expected)
        << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
  }
}

TEST(ConvertToFullPath, NullPathGivesTheCurrentDirectory) {
  // A null path returns the current directory exactly as given, with its trailing separator and
  // '/' kept, unlike an empty path, which normalises it.
  EXPECT_EQ(Full(nullptr, u"C:\\x\\"), u"C:\\x\\");
  EXPECT_EQ(Full(nullptr, u"/home/u"), u"/home/u");
}

TEST(ConvertToFullPath, OutputIsBoundedAndNeverCut) {
  // "C:\x\abc" needs 9 units with the terminator.
  int result = 0;
  // The 8 characters plus a terminator fit exactly into 9 units and the call gives 0. With 8 units
  // the output is left empty and the call gives -1 instead of returning a cut path.
  EXPECT_EQ(Full(u"abc", u"C:\\x", 9, &result), u"C:\\x\\abc");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Full(u"abc", u"C:\\x", 8, &result), u"");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Full(nullptr, u"C:\\long\\folder", 4, &result), u"");
  EXPECT_EQ(result, -1);
  char16_t one[1] = {u'#'};
  // A 1-byte destination cannot hold even one char16_t, so nothing is written.
  EXPECT_EQ(ConvertToFullPath(u"a", one, 1, u"C:\\"), -1);  // not even room for a terminator
  EXPECT_EQ(one[0], u'#');
}

TEST(ConvertToFullPathNarrow, Utf8AndShiftJisKeepTheirCharacters) {
  SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
  char dest[256];
  // The ".." drops "データ", and the result is rooted at "\\ゲーム".
  ASSERT_EQ(ConvertToFullPathNarrow("データ/../マップ/a.dat", dest, sizeof dest, "/ゲーム"), 0);
  EXPECT_STREQ(dest, "\\ゲーム\\マップ\\a.dat");
  // Too small: empty, failure.
  EXPECT_EQ(ConvertToFullPathNarrow("データ", dest, 8, "/ゲーム"), -1);
  EXPECT_STREQ(dest, "");

  // In Shift_JIS the second byte of 表 (0x95 0x5C) is the byte of '\\': it must not split the name.
  SetNarrowTextEncoding(TEXT_ENCODING_SHIFT_JIS);
  ASSERT_EQ(ConvertToFullPathNarrow("\x95\x5C\\a", dest, sizeof dest, "C:\\"), 0);
  EXPECT_STREQ(dest, "C:\\\x95\x5C\\a");
  // Puts UTF-8 back so that the Shift_JIS setting does not carry into later tests.
  SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
}

// The path, then the two pieces expected: the name and the folder for SplitPathAtLastSeparator, or
// the base name and the extension for SplitBaseNameAndExtension.
struct SplitCase {
  const char16_t* path;
  const char16_t* first;
  const char16_t* second;
};

TEST(SplitPathAtLastSeparator, Table) {
  // The split happens at the last '\\', '/' or ':', and the separator goes into neither piece. So
  // "C:file" gives folder "C", a trailing separator leaves the name empty, and "/abs" leaves the
  // folder empty.
  const SplitCase cases[] = {
      {u"dir\\sub/file.txt", u"file.txt", u"dir\\sub"},
      {u"C:file", u"file", u"C"},
      {u"file", u"file", u""},
      {u"dir\\", u"", u"dir"},
      {u"/abs", u"abs", u""},
      {u"", u"", u""},
  };
  for (const SplitCase& c : cases) {
    char16_t name[64], dir[64];
    EXPECT_EQ(SplitPathAtLastSeparator(c.path, name, sizeof name, dir, sizeof dir), 0);
    EXPECT_EQ(std::u16string(name), c.first);
    EXPECT_EQ(std::u16string(dir), c.second);
  }
  char16_t name[64];
  // With a null folder and size 0, only the name is filled in.
  EXPECT_EQ(SplitPathAtLastSeparator(u"a\\b", name, sizeof name, nullptr, 0), 0);
  EXPECT_EQ(std::u16string(name), u"b");
}

TEST(SplitPathAtLastSeparator, CutsToFitAndAlwaysTerminates) {
  char16_t name[4] = {u'#', u'#', u'#', u'#'};
  char16_t dir[3] = {u'#', u'#', u'#'};
  // Each piece is cut to its size less one unit for the terminator: 4 units keep "nam" and 3 keep
  // "lo". The call reports -1 when anything was cut.
  EXPECT_EQ(SplitPathAtLastSeparator(u"long\\name.txt", name, sizeof name, dir, sizeof dir), -1);
  EXPECT_EQ(std::u16string(name), u"nam");
  EXPECT_EQ(std::u16string(dir), u"lo");
  // A surrogate pair is never split.
  char16_t small[3];
  // "a" followed by the pair needs 4 units with the terminator, but only 3 are given, so the whole
  // pair is left out.
  SplitPathAtLastSeparator(u"d\\a\U0001F600", small, sizeof small, nullptr, 0);
  EXPECT_EQ(std::u16string(small), u"a");
}

TEST(SplitBaseNameAndExtension, Table) {
  // Only the last '.' of the name part counts, and a dot in a folder name is ignored. A leading
  // dot leaves the base name empty, and a trailing dot leaves the extension empty.
  const SplitCase cases[] = {
      {u"dir\\a.b.ogv", u"a.b", u"ogv"},
      {u"noext", u"noext", u""},
      {u"dir.d/noext", u"noext", u""},
      {u".hidden", u"", u"hidden"},
      {u"a.", u"a", u""},
      {u"C:\\movie\\Opening.MP4", u"Opening", u"MP4"},
  };
  for (const SplitCase& c : cases) {
    char16_t base[64], ext[64];
    EXPECT_EQ(SplitBaseNameAndExtension(c.path, base, sizeof base, ext, sizeof ext), 0);
    EXPECT_EQ(std::u16string(base), c.first);
    EXPECT_EQ(std::u16string(ext), c.second);
  }
}

TEST(SplitBaseNameAndExtension, PiecesAreLimitedAndBounded) {
  std::u16string longExt = u"a." + std::u16string(200, u'e');
  std::vector<char16_t> base(300), ext(300);
  // The 200-unit extension comes back as 127 units even though the buffer holds 300, so the
  // extension has its own limit apart from the buffer size.
  EXPECT_EQ(SplitBaseNameAndExtension(longExt.c_str(), base.data(), base.size() * 2, ext.data(), ext.size() * 2), -1);
  EXPECT_EQ(std::u16string(base.data()), u"a");
  EXPECT_EQ(std::u16string(ext.data()).size(), 127u);

  char16_t tinyBase[3], tinyExt[2];
  // A 3-unit base keeps "ab" and a 2-unit extension keeps "p".
  EXPECT_EQ(SplitBaseNameAndExtension(u"abcdef.png", tinyBase, sizeof tinyBase, tinyExt, sizeof tinyExt), -1);
  EXPECT_EQ(std::u16string(tinyBase), u"ab");
  EXPECT_EQ(std::u16string(tinyExt), u"p");
}

}  // namespace
