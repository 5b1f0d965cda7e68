// A software screen for golden frames with text: the test's own fonts, a black background and UTF-8 narrow
// strings. Each test starts the screen itself (StartScreen) at the size it wants.
#pragma once

#include "font_test_config.h"
#include "library/graphics/screen_test_support.h"

#include "library/core/char_code.h"
#include "library/graphics/draw_settings.h"

class TextScreenWorld : public SoftwareScreenWorld {
 protected:
  static void SetUpTestSuite() { font_test::UseTestFonts(); }
  void SetUp() override {
    SoftwareScreenWorld::SetUp();
    for (int& c : BackgroundColorRGBA) c = 0;
    SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
  }
};
