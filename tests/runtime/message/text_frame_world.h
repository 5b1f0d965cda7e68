// A 320 x 240 software screen with the test's text host installed and fresh text resources: the golden frames of
// the text renderer and of the message windows start here and leave the default host behind.
#pragma once

#include "library/graphics/text_screen_test_support.h"

#include "runtime/message/text_host.h"
#include "runtime/message/text_resources.h"

class TextFrameWorld : public TextScreenWorld {
 protected:
  void StartWithHost(TextHost* host) {
    StartScreen(320, 240, 32);
    InstallTextHost(host);
    TextResources = Game_TextResources();
    TextResources.ChooseFontFamilyForLanguage();
  }
  void TearDown() override {
    InstallTextHost(nullptr);
    TextResources = Game_TextResources();
    TextScreenWorld::TearDown();
  }
};
