/*
 * Fixture helpers shared by the graph tests. SetUp starts a 160 x 120, 32-bit software screen on a
 * black background. QuadrantImage builds a red, green, blue and white quadrant picture.
 * WriteQuadrantPng saves that picture and returns its bytes for memory loads. GraphPixel reads a
 * graph's software pixels as 0xRRGGBB.
 */
#include "graph_test_support.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/image/image_savers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

void GraphWorld::SetUp() {
  SoftwareScreenWorld::SetUp();
  // The background is zeroed before the screen starts, so untouched screen pixels read 0.
  for (int& c : BackgroundColorRGBA) c = 0;
  StartScreen(160, 120, 32);
}

BASEIMAGE GraphWorld::QuadrantImage(int w, int h) {
  BASEIMAGE image{};
  EXPECT_EQ(AllocXRGB8BaseImage(w, h, &image), 0);
  // With an odd size, the right and bottom quadrants take the extra pixel. For example, w = 7
  // gives red in columns 0 to 2 and green in columns 3 to 6. The caller releases the image.
  FillBaseImageRect(&image, 0, 0, w / 2, h / 2, 255, 0, 0, 255);
  FillBaseImageRect(&image, w / 2, 0, w - w / 2, h / 2, 0, 255, 0, 255);
  FillBaseImageRect(&image, 0, h / 2, w / 2, h - h / 2, 0, 0, 255, 255);
  FillBaseImageRect(&image, w / 2, h / 2, w - w / 2, h - h / 2, 255, 255, 255, 255);
  return image;
}

std::string GraphWorld::WriteQuadrantPng(const std::string& name, int w, int h) {
  BASEIMAGE image = QuadrantImage(w, h);
  // Each byte becomes one UTF-16 unit, which gives the right name for ASCII paths.
  std::u16string wide(name.begin(), name.end());
  EXPECT_EQ(SaveBaseImageToPng(wide.c_str(), &image, -1), 0);
  ReleaseBaseImage(&image);
  std::ifstream in(name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

uint32_t GraphWorld::GraphPixel(int graph, int x, int y) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  // Masked pixels always have a top byte of 0, so 0xDEADBEEF can never match a real colour.
  if (!g || !g->softImage.body) return 0xDEADBEEF;
  const uint8_t* row = g->softImage.pixels + static_cast<ptrdiff_t>(y) * g->softImage.body->pitch;
  return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}
