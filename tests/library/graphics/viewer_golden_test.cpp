// The picture viewer check: PNG, BMP and JPEG pictures packed into a generated .zarv archive, loaded as graphs
// through the archive layer, drawn rotated, scaled and blended in software, and the presented frame compared
// with a golden PNG.
#include "golden_png.h"
#include "graph_test_support.h"

#include "library/core/char_code.h"
#include "library/file/archive_cache.h"
#include "library/file/file_system.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/present.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/image/image_savers.h"
#include "tools/zarv-archive/archive_writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// A 40 x 30 picture: a red-to-blue gradient across, green rising downwards, a dark frame and a light diagonal,
// so that turns, mirrors and scales all show.
BASEIMAGE Picture(int seed) {
  BASEIMAGE image{};
  EXPECT_EQ(AllocXRGB8BaseImage(40, 30, &image), 0);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      int r = x * 6, g = y * 8, b = 240 - x * 6;
      if (x == 0 || y == 0 || x == 39 || y == 29) r = g = b = 16 * seed;
      if (x == y + 5) r = g = b = 230;
      SetBaseImagePixel(&image, x, y, r, g, b, 255);
    }
  }
  return image;
}

std::vector<uint8_t> Encoded(const char* format, int seed) {
  BASEIMAGE image = Picture(seed);
  const std::string name = std::string("encoded.") + format;
  const std::u16string wide(name.begin(), name.end());
  int result = -1;
  if (name.ends_with("png")) result = SaveBaseImageToPng(wide.c_str(), &image, -1);
  if (name.ends_with("bmp")) result = SaveBaseImageToBmp(wide.c_str(), &image);
  if (name.ends_with("jpg")) result = SaveBaseImageToJpeg(wide.c_str(), &image, 90, 0);
  EXPECT_EQ(result, 0) << name;
  ReleaseBaseImage(&image);
  std::ifstream in(name, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(name.c_str());
  return bytes;
}

class Viewer : public GraphWorld {
 protected:
  void SetUp() override {
    GraphWorld::SetUp();
    ArchiveWriterEntry root;
    ArchiveWriterEntry folder;
    folder.name = "Picture";
    folder.directory = true;
    const char* formats[] = {"png", "bmp", "jpg"};
    for (int i = 0; i < 3; ++i) {
      ArchiveWriterEntry file;
      file.name = std::string("view.") + formats[i];
      file.contents = Encoded(formats[i], i + 1);
      folder.children.push_back(file);
    }
    root.directory = true;
    root.children.push_back(folder);
    std::string error;
    ASSERT_TRUE(ArchiveWriteFile(root, ArchiveWriterOptions{}, "Data.zarv", &error)) << error;
    SetUseArchive(1);
    SetFileSystemFunctions(nullptr);
    SetArchiveExtension("zarv");
  }
  void TearDown() override {
    SelectDrawBlendMode(0, 255);
    SetArchiveExtension(nullptr);
    SetFileSystemFunctions(nullptr);
    GraphWorld::TearDown();
  }
};

TEST_F(Viewer, PicturesFromAnArchiveDrawnTurnedScaledAndBlended) {
  const int png = LoadGraphFromFile("Data/Picture/view.png", 1);
  const int bmp = LoadGraphFromFile("Data/Picture/view.bmp", 1);
  const int jpg = LoadGraphFromFile("Data/Picture/view.jpg", 1);
  ASSERT_GE(png, 0);
  ASSERT_GE(bmp, 0);
  ASSERT_GE(jpg, 0);
  // The loose folder does not exist: the pictures came out of the archive.
  EXPECT_EQ(LoadGraphFromFile("Data/Picture/missing.png", 1), -1);
  EXPECT_EQ(GraphPixel(png, 10, 10), GraphPixel(bmp, 10, 10));

  DrawGraphAt(4, 4, png, 0);
  DrawGraphRotatedF(80.0f, 30.0f, 1.0, 0.5, png, 0, 0, 0);
  DrawGraphRotatedAboutPoint(130, 30, 20, 15, 0.75, 1.25, -0.3, bmp, 0, 1, 0);
  DrawGraphStretched(4, 60, 64, 105, bmp, 0);
  SelectDrawBlendMode(1, 128);
  DrawGraphRotatedF(60.0f, 80.0f, 1.5, 2.0, jpg, 0, 0, 0);
  SelectDrawBlendMode(2, 200);
  DrawGraphTiledInRect(100, 70, 156, 116, 7, 3, 0.5, 0.25, jpg, 0);
  SelectDrawBlendMode(0, 255);

  ASSERT_EQ(PresentScreen(), 0);
  const PLATFORM_PRESENTED_FRAME frame = Presented();
  ASSERT_EQ(frame.width, 160);
  ASSERT_EQ(frame.height, 120);
  EXPECT_EQ(frame.pixels, ScreenPixels());
  EXPECT_TRUE(MatchesGoldenPng("viewer_160x120", frame.width, frame.height, frame.pixels));
}

}  // namespace
