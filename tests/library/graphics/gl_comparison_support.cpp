/*
 * Helpers for comparison screens: StartComparisonScreen starts the library on a screen of the
 * given size, EraseComparisonScreen clears it to grey, ReadScreen copies the draw target into a
 * soft image and returns its pixels, and CompareCell counts the pixels that differ between two
 * such read-backs. ReadScreenAndEnd ends the library, so it must be the last call of a run.
 */
#include "gl_comparison_support.h"

#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/soft_image.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/system/library_init.h"
#include "library/window/window_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Only the three colour bytes are compared and the top byte is ignored: 0x102030 against 0x132030
// differs by 3 in red, so tolerance 2 fails.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8) {
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > tolerance) return false;
  }
  return true;
}

}  // namespace

bool StartComparisonScreen(const std::string& title, int width, int height, int apiKind) {
  SetScreenModeParams(width, height, 32, 60);
  if (StartWindowedLibrary(title) != 0) {
    ADD_FAILURE() << "the library did not start";
    return false;
  }
  EXPECT_EQ(GraphicsApiKind, apiKind);
  return true;
}

void EraseComparisonScreen() {
  SelectDrawBlendMode(0, 255);
  // 60 is 0x3C in each channel, which reads back as kComparisonBlank.
  for (int& v : BackgroundColorRGBA) v = 60;
  EraseDrawTarget();
}

std::vector<uint32_t> ReadScreen(int width, int height) {
  SetDrawClipRect(0, 0, width, height);
  const int soft = MakeSoftImageXRGB8(width, height);
  EXPECT_EQ(CopyDrawTargetToSoftImage(0, 0, width, height, soft), 0);
  std::vector<uint32_t> out;
  SOFTIMAGE_HANDLE_DATA* copy = GetSoftImageHandleData(soft);
  EXPECT_NE(copy, nullptr);
  BASEIMAGE* image = copy ? &copy->image : nullptr;
  // When the soft image has no data, the loop never runs and the result is empty.
  for (int y = 0; image && y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int r = 0, g = 0, b = 0, a = 0;
      GetBaseImagePixel(image, x, y, &r, &g, &b, &a);
      // Alpha is dropped so that pixels compare directly with kComparisonBlank.
      out.push_back(static_cast<uint32_t>(r << 16 | g << 8 | b));
    }
  }
  DeleteSoftImageHandle(soft);
  return out;
}

std::vector<uint32_t> ReadScreenAndEnd(int width, int height) {
  std::vector<uint32_t> out = ReadScreen(width, height);
  LibraryEnd();
  return out;
}

int CompareCell(const std::vector<uint32_t>& soft, const std::vector<uint32_t>& device, int width, int cx, int cy,
                int size, std::string* picture, int tolerance) {
  int differing = 0;
  for (int y = cy; y < cy + size; ++y) {
    for (int x = cx; x < cx + size; ++x) {
      // Both vectors must hold at least (cy + size) rows of width pixels; the index is not
      // checked.
      const size_t i = static_cast<size_t>(y) * width + x;
      const bool same = Near(soft[i], device[i], tolerance);
      differing += same ? 0 : 1;
      const bool softBlank = soft[i] == kComparisonBlank, deviceBlank = device[i] == kComparisonBlank;
      *picture += same ? (softBlank ? '.' : 'x') : softBlank ? '+' : deviceBlank ? '-' : '!';
    }
    *picture += '\n';
  }
  return differing;
}
