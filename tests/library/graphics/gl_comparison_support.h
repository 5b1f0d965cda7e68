// A GPU back end drawing over the OpenGL shim (Mesa's llvmpipe) compared with the software renderer: the fixture
// that runs the shim for a test and puts the erase colour back, the start of a comparison screen, its read-back
// and the per-cell comparison every such test makes.
#pragma once

#include "library/graphics/draw_settings.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// World is the back end's window world; UseShim turns its shim on and off; UninstallFake takes its recording fake
// out, so that the test reaches the shim.
template <class World, void (*UseShim)(bool), void (*UninstallFake)()>
class OnGLWorld : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    UninstallFake();
    std::copy(BackgroundColorRGBA, BackgroundColorRGBA + 4, background_);
  }
  void TearDown() override {
    std::copy(background_, background_ + 4, BackgroundColorRGBA);
    UseShim(false);
    World::TearDown();
  }
  int background_[4] = {};
};

// The grey every comparison screen is erased to, as read back.
constexpr uint32_t kComparisonBlank = 0x3C3C3C;

// Starts the library windowed on a width x height 32-bit screen and checks the graphics interface it chose; a
// library that did not start fails the test and returns false (the comparison then fails on the sizes).
bool StartComparisonScreen(const std::string& title, int width, int height, int apiKind);
// Erases the screen to the comparison grey, in blend mode 0.
void EraseComparisonScreen();
// The draw target's width x height pixels as 0x00RRGGBB, row by row (the draw area is left on the whole screen).
std::vector<uint32_t> ReadScreen(int width, int height);
// The same, then ends the library.
std::vector<uint32_t> ReadScreenAndEnd(int width, int height);
// The pixels of the size x size cell at (cx, cy) of two screens width pixels wide whose channels differ by more
// than tolerance; picture gets the cell drawn as text: '.' both blank, 'x' both drawn alike, '+' only the device
// drew the pixel, '-' only the software renderer, '!' both, differently.
int CompareCell(const std::vector<uint32_t>& soft, const std::vector<uint32_t>& device, int width, int cx, int cy,
                int size, std::string* picture, int tolerance = 2);
