// The library's code-page tables are built from the platform's MultiByteToWideChar: both must read every single
// byte and every lead/trail pair of each code page the same way.
#include "library/core/char_code.h"
#include "library/core/code_page_tables.h"
#include "platform/include/win_code_page.h"

#include <gtest/gtest.h>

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

}  // namespace
