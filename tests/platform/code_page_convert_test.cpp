// The Windows-shaped code-page conversion: counts, buffer sizes, replacements, and its place in kernel32.
#include "platform/include/platform_modules.h"
#include "platform/include/win_code_page.h"
#include "platform/include/win_file.h"

#include <gtest/gtest.h>

#include <string>

TEST(MultiByteToWideChar, CountsBuffersAndTerminators) {
  // -1: up to and including the terminating 0.
  EXPECT_EQ(win::MultiByteToWideChar(932, 0, "\x82\xa0" "a", -1, nullptr, 0), 3);
  char16_t out[8] = {};
  EXPECT_EQ(win::MultiByteToWideChar(932, 0, "\x82\xa0" "a", -1, out, 8), 3);
  EXPECT_EQ(std::u16string(out), u"あa");
  // An explicit count converts exactly those bytes, zeros included, and adds no terminator.
  char16_t exact[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(win::MultiByteToWideChar(CP_UTF8, 0, "a\0b", 3, exact, 4), 3);
  EXPECT_EQ(exact[1], 0);
  EXPECT_EQ(exact[3], u'x');
  // Too small a buffer, no input, or an unknown code page give 0.
  EXPECT_EQ(win::MultiByteToWideChar(932, 0, "abc", 3, out, 2), 0);
  EXPECT_EQ(win::MultiByteToWideChar(932, 0, "abc", 0, out, 8), 0);
  EXPECT_EQ(win::MultiByteToWideChar(12345, 0, "abc", 3, out, 8), 0);
  // The "ANSI" code page is UTF-8.
  EXPECT_EQ(win::MultiByteToWideChar(CP_ACP, 0, "\xe3\x81\x82", 3, out, 8), 1);
  EXPECT_EQ(out[0], u'あ');
  EXPECT_EQ(win::GetACP(), CP_UTF8);
}

TEST(WideCharToMultiByte, ReportsTheDefaultCharacter) {
  char out[16] = {};
  BOOL usedDefault = TRUE_VALUE;
  EXPECT_EQ(win::WideCharToMultiByte(932, 0, u"あ", -1, out, 16, nullptr, &usedDefault), 3);
  EXPECT_STREQ(out, "\x82\xa0");
  EXPECT_EQ(usedDefault, FALSE_VALUE);
  EXPECT_EQ(win::WideCharToMultiByte(932, 0, u"€x", 2, out, 16, "*", &usedDefault), 2);
  EXPECT_EQ(std::string(out, 2), "*x");
  EXPECT_EQ(usedDefault, TRUE_VALUE);
  // The size query, and a buffer one byte short.
  EXPECT_EQ(win::WideCharToMultiByte(CP_UTF8, 0, u"日本", 2, nullptr, 0, nullptr, nullptr), 6);
  EXPECT_EQ(win::WideCharToMultiByte(CP_UTF8, 0, u"日本", 2, out, 5, nullptr, nullptr), 0);
  // A surrogate pair is one character: one default character when the code page lacks it.
  EXPECT_EQ(win::WideCharToMultiByte(1252, 0, u"\U0001F600", 2, out, 16, nullptr, nullptr), 1);
  EXPECT_EQ(out[0], '?');
}

TEST(CodePageConversion, IsFoundByNameInKernel32) {
  HMODULE kernel32 = win::LoadLibraryA("kernel32.dll");
  ASSERT_NE(kernel32, nullptr);
  EXPECT_NE(win::GetProcAddress(kernel32, "MultiByteToWideChar"), nullptr);
  EXPECT_NE(win::GetProcAddress(kernel32, "WideCharToMultiByte"), nullptr);
  EXPECT_NE(win::GetProcAddress(kernel32, "GlobalAlloc"), nullptr);
  EXPECT_NE(win::GetProcAddress(kernel32, "CreateDirectoryW"), nullptr);
  win::FreeLibrary(kernel32);
  HMODULE user32 = win::LoadLibraryA("User32");
  ASSERT_NE(user32, nullptr);
  EXPECT_NE(win::GetProcAddress(user32, "OpenClipboard"), nullptr);
  EXPECT_NE(win::GetProcAddress(user32, "MessageBoxW"), nullptr);
  win::FreeLibrary(user32);
}

// The code pages read the bytes glibc lacks as Windows does, write those characters back, and give U+30FB for
// what stays undecodable.
TEST(MultiByteToWideChar, ReadsWindowsEdgeBytesAndUserDefinedAreas) {
  struct Case {
    UINT codePage;
    std::string bytes;
    std::u16string wide;
  } cases[] = {
      {932, "\x80\xA0\xFD\xFF", u"\u0080\uF8F0\uF8F1\uF8F3"},
      {932, "\xF0\x40", u"\uE000"},
      {936, "\xAA\xA1", u"\uE000"},
      {936, "\xD7\xFA", u"\uE810"},
      {936, "\xFE\xA0", u"\uE864"},
      {936, "\x80\x41", u"\u20ACA"},  // the euro sign and A, not one two-byte code
      {950, "\x8D\xFE", u"\uF6B0"},
      {950, "\xFA\x40\xFF", u"\uE000\uF8F8"},
      {949, "\x80\xFF", u"\u0080\uF8F7"},
      {936, "\x80" "AB\xFF", u"\u20AC" "AB\uF8F5"},  // single-byte characters never take the next byte
      {950, "\x80\x80\xFF" "A", u"\u0080\u0080\uF8F8" "A"},
      {1252, "\x81\x8D\x8F\x90\x9D\x80", u"\u0081\u008D\u008F\u0090\u009D\u20AC"},
      {932, "\x85\x40" "a", u"\u30FB" "a"},  // an unassigned lead/trail pair is one default character
      {932, "\x82" "\x0A", u"\u30FB\n"},     // a lead byte without a trail byte, then the next character
  };
  for (const Case& c : cases) {
    char16_t out[16] = {};
    int n = win::MultiByteToWideChar(c.codePage, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), out, 16);
    EXPECT_EQ(std::u16string(out, n > 0 ? n : 0), c.wide) << c.codePage << " " << c.bytes;
    char back[32] = {};
    int m = win::WideCharToMultiByte(c.codePage, 0, c.wide.data(), static_cast<int>(c.wide.size()), back, 32,
                                     nullptr, nullptr);
    if (c.wide.find(u'\u30FB') == std::u16string::npos) {
      EXPECT_EQ(std::string(back, m > 0 ? m : 0), c.bytes) << c.codePage << " " << c.bytes;
    }
  }
  // Private-use characters of the user-defined areas write back as their codes.
  char back[4] = {};
  EXPECT_EQ(win::WideCharToMultiByte(936, 0, u"\uE000\uE864", 2, back, 4, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(back, 4), "\xAA\xA1\xFE\xA0");
}

TEST(MultiByteToWideChar, StrictFlagRefusesUndecodableInput) {
  struct Case {
    UINT codePage;
    std::string bytes;
    int units;  // 0: refused
  } cases[] = {
      {932, "\x82\xA0", 1}, {932, "\x82", 0},       {932, "\x85\x40", 0}, {936, "\x80\x41", 2},
      {949, "\xB0\xA1", 1}, {1252, "\x81", 1},      {CP_UTF8, "\xE3\x81\x82", 1},
      {CP_UTF8, "\xE3\x81", 0}, {CP_UTF8, "\xC0\x80", 0}, {CP_UTF8, "\xED\xA0\x80", 0},
  };
  for (const Case& c : cases) {
    char16_t out[8] = {};
    win::SetLastError(0);
    int n = win::MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                     static_cast<int>(c.bytes.size()), out, 8);
    EXPECT_EQ(n, c.units) << c.codePage << " " << c.bytes;
    if (c.units == 0) {
      EXPECT_EQ(win::GetLastError(), ERROR_NO_UNICODE_TRANSLATION) << c.codePage << " " << c.bytes;
    }
    // Without the flag the same input converts, with default characters.
    EXPECT_GT(win::MultiByteToWideChar(c.codePage, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), out, 8), 0);
  }
}
