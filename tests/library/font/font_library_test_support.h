// Shared by the font-module tests: the test fonts, text formats, the "Font" handle type for each test, and the
// rasteriser's text DC around one glyph.
#pragma once

#include "font_test_config.h"
#include "library/core/char_code.h"
#include "library/font/font_handle.h"
#include "library/font/glyph_write_record.h"
#include "library/font/windows/font_win.h"
#include "platform/include/win_gdi.h"

#include <gtest/gtest.h>

class FontModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { font_test::UseTestFonts(); }
  void SetUp() override {
    TextEncodingSettingsReset();
    SetNarrowTextEncoding(65001);
    ASSERT_EQ(InitializeFontHandleType(), 0);
    RecordGlyphWrites(true);
  }
  void TearDown() override {
    RecordGlyphWrites(false);
    TerminateFontHandleType();
  }

  static FONT_HANDLE_DATA* Make(const char* name, int size, int type = FONTTYPE_NORMAL, int charSet = 7,
                               int thickness = -1, int edge = -1, int italic = 0) {
    int handle = MakeFontHandle(name, size, thickness, type, charSet, edge, italic, -1);
    EXPECT_GE(handle, 0);
    return GetFontHandleData(handle);
  }

  // Renders one glyph through the text DC; the glyph cache's last write shows what came out.
  static int Render(FONT_HANDLE_DATA* font, uint32_t code, uint32_t selector = 0) {
    if (Font_Win_GetCacheDC(font) != 0) return -1;
    FONT_GLYPH slot{};
    int result = Font_Win_RenderGlyph(font, &slot, code, selector, 0);
    Font_Win_ReleaseDC(font);
    return result;
  }
};
