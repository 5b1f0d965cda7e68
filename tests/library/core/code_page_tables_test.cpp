// The library's code-page tables are built from the platform's MultiByteToWideChar: both must read every single
// byte and every lead/trail pair of each code page the same way.
#include "library/core/char_code.h"
#include "library/core/code_page_tables.h"
#include "platform/include/win_code_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CodePageTables, AgreeWithThePlatformOnEveryCode) {
  for (int format : {932, 936, 949, 950, 1252}) {
    const CODE_PAGE_TABLE* table = CodePageTableGet(format);
    ASSERT_NE(table, nullptr) << format;
    int mapped = 0;
    for (unsigned code = 1; code < 65536; ++code) {
      unsigned lead = code >> 8, trail = code & 0xFF;
      if (code >= 256 && trail == 0) continue;
      char bytes[2] = {static_cast<char>(code < 256 ? code : lead), static_cast<char>(trail)};
      char16_t wide[4] = {};
      int n = win::MultiByteToWideChar(static_cast<UINT>(format), MB_ERR_INVALID_CHARS, bytes, code < 256 ? 1 : 2,
                                       wide, 4);
      // One character from the platform is the table's entry; anything else is no code of the table.
      uint16_t expected = n == 1 || (code < 256 && n > 0) ? wide[0] : 0;
      if (code >= 256 && format == 932 && !((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)))
        expected = 0;  // not a Shift_JIS lead byte: the table holds no two-byte codes there
      if (code >= 256 && lead < 0x80) expected = 0;
      ASSERT_EQ(table->forward[code], expected) << format << " " << std::hex << code;
      if (expected != 0) ++mapped;
      // What the table writes reads back as the same character on the platform.
      if (expected != 0) {
        uint16_t back = table->reverse[expected];
        char backBytes[2] = {static_cast<char>(back > 0xFF ? back >> 8 : back), static_cast<char>(back & 0xFF)};
        char16_t again[4] = {};
        ASSERT_EQ(win::MultiByteToWideChar(static_cast<UINT>(format), MB_ERR_INVALID_CHARS, backBytes,
                                           back > 0xFF ? 2 : 1, again, 4),
                  1)
            << format << " " << std::hex << code;
        ASSERT_EQ(again[0], expected) << format << " " << std::hex << code;
      }
    }
    EXPECT_GT(mapped, format == 1252 ? 250 : 7000) << format;
  }
}

// The bytes above 0x7F that 936, 949 and 950 map as characters of their own convert as one character both ways,
// in the library's converters and the platform's, wherever they stand: before a letter, before another such
// byte or at the end of the text.
TEST(CodePageTables, SingleByteCharactersAbove7FOfDoubleByteCodePages) {
  struct Case {
    int format;
    uint8_t byte;
    char16_t unit;
  } cases[] = {
      {936, 0x80, u'\u20AC'}, {936, 0xFF, u'\uF8F5'}, {949, 0x80, u'\u0080'},
      {949, 0xFF, u'\uF8F7'}, {950, 0x80, u'\u0080'}, {950, 0xFF, u'\uF8F8'},
  };
  // The list holds every such byte the tables know.
  for (int format : {936, 949, 950}) {
    const CODE_PAGE_TABLE* table = CodePageTableGet(format);
    ASSERT_NE(table, nullptr);
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
      bool listed = false;
      for (const Case& c : cases) listed = listed || (c.format == format && c.byte == byte);
      EXPECT_EQ(table->forward[byte] != 0, listed) << format << " " << std::hex << byte;
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << std::hex << int{c.byte});
    const char b = static_cast<char>(c.byte);
    for (const std::string& narrow : {std::string{b, 'A', 'B'}, std::string{b, b, 'A'}, std::string{'A', b}}) {
      std::u16string wide;
      for (char ch : narrow) wide += ch == b ? c.unit : static_cast<char16_t>(ch);

      char16_t viaLibrary[8] = {};
      ASSERT_EQ(TranscodeString(narrow.c_str(), -1, c.format, viaLibrary, sizeof(viaLibrary), 1200),
                static_cast<int>(2 * (wide.size() + 1)));
      EXPECT_EQ(std::u16string(viaLibrary), wide);
      char narrowBack[8] = {};
      ASSERT_EQ(TranscodeString(wide.c_str(), -1, 1200, narrowBack, sizeof(narrowBack), c.format),
                static_cast<int>(narrow.size() + 1));
      EXPECT_EQ(std::string(narrowBack), narrow);
      // The general path from UTF-8 and the character primitives agree.
      char utf8[16] = {};
      ASSERT_GT(TranscodeString(wide.c_str(), -1, 1200, utf8, sizeof(utf8), 65001), 0);
      std::memset(narrowBack, 0, sizeof(narrowBack));
      EXPECT_EQ(TranscodeString(utf8, -1, 65001, narrowBack, sizeof(narrowBack), c.format),
                static_cast<int>(narrow.size() + 1));
      EXPECT_EQ(std::string(narrowBack), narrow);
      EXPECT_EQ(CodeStrCharCount(narrow.c_str(), c.format), static_cast<int>(narrow.size()));

      char16_t viaPlatform[8] = {};
      ASSERT_EQ(win::MultiByteToWideChar(static_cast<UINT>(c.format), MB_ERR_INVALID_CHARS, narrow.data(),
                                         static_cast<int>(narrow.size()), viaPlatform, 8),
                static_cast<int>(wide.size()));
      EXPECT_EQ(std::u16string(viaPlatform, wide.size()), wide);
      char platformBack[8] = {};
      BOOL usedDefault = FALSE_VALUE;
      ASSERT_EQ(win::WideCharToMultiByte(static_cast<UINT>(c.format), 0, wide.data(), static_cast<int>(wide.size()),
                                         platformBack, 8, nullptr, &usedDefault),
                static_cast<int>(narrow.size()));
      EXPECT_EQ(std::string(platformBack, narrow.size()), narrow);
      EXPECT_EQ(usedDefault, FALSE_VALUE);
    }
  }
}

}  // namespace
