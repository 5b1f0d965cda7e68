// The Windows-shaped code-page conversion: counts, buffer sizes, replacements, and its place in kernel32.
#include "platform/include/platform_modules.h"
#include "platform/include/win_code_page.h"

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
