// Graphs from image files on the software renderer and on both Direct3D back ends over the OpenGL shims (Mesa's
// llvmpipe). A load through the loading pool (the asynchronous switch on) makes its textures through the main
// thread and must show exactly the pixels of a direct load, and those must be the file's. A device graph saved as
// DDS gives back every face and level it was loaded from.
#include "d3d11/d3d11_world.h"
#include "d3d9/d3d9_world.h"
#include "gl_comparison_support.h"

#include "library/core/handle.h"
#include "library/core/system_base.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graph_save.h"
#include "library/graphics/graphics_api.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/image/dds_file.h"
#include "library/image/image_load.h"
#include "library/image/image_savers.h"
#include "library/system/library_init.h"
#include "platform/d3d11/fake/fake_device.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 16;  // every file's picture is kSide x kSide
constexpr int kWidth = 2 * kSide;  // direct load on the left, queued load on the right
// Each file's band: the pictures, and below them each drawn at half size (a mip level on a device).
constexpr int kBand = kSide + kSide / 2;

// Every texel differs from its neighbours and from the same texel of the other cube faces, and red never equals
// blue, so a swap of the two shows.
uint32_t Texel(int x, int y, int face = 0) {
  const uint32_t r = 8 + 15 * x, g = 4 + 15 * y, b = (40 + 7 * x + 11 * y + 37 * face) & 0xFF;
  return r << 16 | g << 8 | b;
}

// Each level keeps the top level's texel of its top-left corner.
uint32_t LevelTexel(int x, int y, int level, int face) { return Texel(x << level, y << level, face); }

void Fill(BASEIMAGE* image, int level, int face = 0) {
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const uint32_t t = LevelTexel(x, y, level, face);
      SetBaseImagePixel(image, x, y, t >> 16 & 0xFF, t >> 8 & 0xFF, t & 0xFF, 255);
    }
  }
}

int WritePicture(const char16_t* path, int (*save)(const char16_t*, BASEIMAGE*)) {
  BASEIMAGE image{};
  if (AllocXRGB8BaseImage(kSide, kSide, &image) < 0) return -1;
  Fill(&image, 0);
  const int result = save(path, &image);
  ReleaseBaseImage(&image);
  return result;
}

// An ARGB8 DDS file of side x side texels: six faces for a cube, each with that many levels.
int WriteDds(const char16_t* path, int side, int faces, int levels) {
  std::vector<BASEIMAGE> images;
  for (int face = 0; face < faces; ++face) {
    for (int level = 0; level < levels; ++level) {
      BASEIMAGE image{};
      if (AllocARGB8BaseImage(std::max(1, side >> level), std::max(1, side >> level), &image) < 0) break;
      Fill(&image, level, face);
      images.push_back(image);
    }
  }
  const bool made = images.size() == static_cast<size_t>(faces * levels);
  const int result = made ? SaveBaseImageToDds(path, images.data(), faces == 6 ? 1 : 0, levels) : -1;
  for (BASEIMAGE& image : images) ReleaseBaseImage(&image);
  return result;
}

// The whole chain of levels, 16 x 16 down to 1 x 1.
int WriteDdsWithLevels(const char16_t* path) { return WriteDds(path, kSide, 1, 5); }

struct FILE_KIND {
  const char* name;
  const char16_t* file;
  int (*write)(const char16_t* path);
};

const FILE_KIND kFiles[] = {
    {"PNG", u"picture.png", [](const char16_t* p) { return WritePicture(p, [](const char16_t* q, BASEIMAGE* i) {
                                                       return SaveBaseImageToPng(q, i, 6);
                                                     }); }},
    {"BMP", u"picture.bmp", [](const char16_t* p) { return WritePicture(p, SaveBaseImageToBmp); }},
    {"DDS with mip levels", u"picture.dds", WriteDdsWithLevels},
};

struct BACK_END {
  const char* id;  // the test's name
  int apiKind;
  void (*use)(bool on);
};

const BACK_END kBackEnds[] = {
    {"Software", GRAPHICS_API_NONE, [](bool) {}},
    {"Direct3D11", GRAPHICS_API_D3D11, [](bool on) { PlatformUseDirect3D11Shim(on); }},
    {"Direct3D9", GRAPHICS_API_D3D9,
     [](bool on) {
       PlatformUseDirect3D9Shim(on);
       SetAllowDirect3D11(on ? 0 : 1);
       if (!on) D3D9ForgetBackEnd();
     }},
};

void PrintTo(const BACK_END& backEnd, std::ostream* out) { *out << backEnd.id; }

class GraphFilesOnGL : public D3D11World, public ::testing::WithParamInterface<BACK_END> {
 protected:
  void SetUp() override {
    D3D11World::SetUp();
    // The shims, not the recording fakes: the back ends draw for real.
    d3d11fake::Uninstall();
    d3d9fake::Uninstall();
  }
  void TearDown() override {
    GetParam().use(false);
    D3D9ForgetBackEnd();
    d3d9fake::Reset();
    D3D11World::TearDown();
  }
};

using GraphQueuedLoadOnGL = GraphFilesOnGL;
using GraphDdsRoundTripOnGL = GraphFilesOnGL;

// Each file is loaded at once and through the pool into its own band of the screen: both drawn at full size
// and at half size.
TEST_P(GraphQueuedLoadOnGL, QueuedLoadsShowTheFilesPixelsAsDirectLoadsDo) {
  const BACK_END& backEnd = GetParam();
  constexpr int kFileCount = static_cast<int>(std::size(kFiles));
  for (const FILE_KIND& file : kFiles) ASSERT_EQ(file.write(file.file), 0) << file.name;
  backEnd.use(true);
  ASSERT_TRUE(StartComparisonScreen(title_, kWidth, kBand * kFileCount, backEnd.apiKind));
  int direct[kFileCount], queued[kFileCount];
  for (int i = 0; i < kFileCount; ++i) direct[i] = LoadGraphFromWideFile(kFiles[i].file, 0, 0, 0);
  SetASyncLoadSwitch(1);
  for (int i = 0; i < kFileCount; ++i) queued[i] = LoadGraphFromWideFile(kFiles[i].file, 0, 0, 0);
  SetASyncLoadSwitch(0);
  // As a game waits for all its queued loads: the main thread serves the pool's requests meanwhile.
  for (int i = 0; i < kFileCount; ++i) EXPECT_EQ(HandleWaitASyncLoad(queued[i]), 0) << kFiles[i].name;
  EraseComparisonScreen();
  for (int i = 0; i < kFileCount; ++i) {
    const int top = i * kBand;
    DrawGraphAt(0, top, direct[i], 0);
    DrawGraphAt(kSide, top, queued[i], 0);
    DrawGraphStretched(0, top + kSide, kSide / 2, top + kBand, direct[i], 0);
    DrawGraphStretched(kSide, top + kSide, kSide + kSide / 2, top + kBand, queued[i], 0);
  }
  const std::vector<uint32_t> screen = ReadScreenAndEnd(kWidth, kBand * kFileCount);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kWidth * kBand * kFileCount));
  for (int i = 0; i < kFileCount; ++i) {
    SCOPED_TRACE(kFiles[i].name);
    int wrongDirect = 0, queuedUnlikeDirect = 0;
    for (int y = 0; y < kBand; ++y) {
      const uint32_t* row = &screen[static_cast<size_t>(i * kBand + y) * kWidth];
      for (int x = 0; x < kSide; ++x) {
        if (y < kSide && row[x] != Texel(x, y)) ++wrongDirect;
        if (row[kSide + x] != row[x]) ++queuedUnlikeDirect;
      }
    }
    const uint32_t* top = &screen[static_cast<size_t>(i * kBand) * kWidth];
    EXPECT_EQ(wrongDirect, 0) << "first pixel 0x" << std::hex << top[0] << ", file 0x" << Texel(0, 0);
    EXPECT_EQ(queuedUnlikeDirect, 0) << "first pixel 0x" << std::hex << top[kSide] << ", direct 0x" << top[0];
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, GraphQueuedLoadOnGL, ::testing::ValuesIn(kBackEnds),
                         [](const ::testing::TestParamInfo<BACK_END>& info) { return std::string(info.param.id); });

struct DDS_CASE {
  const char* name;
  int faces, levels;
};

const DDS_CASE kDdsCases[] = {
    {"mip levels", 1, 4},
    {"cube", 6, 1},
    // Down to 2 x 2: a 1 x 1 level is padded to 8 bytes in the file, which the reader takes as the next face's.
    {"cube with mip levels", 6, 3},
};

// Each file is loaded as a graph, the graph saved as DDS and the saved file read back: every texel of every face
// and level must be the loaded file's.
TEST_P(GraphDdsRoundTripOnGL, SavedGraphsGiveBackEveryFaceAndLevel) {
  constexpr int kCube = 8;
  GetParam().use(true);
  ASSERT_TRUE(StartComparisonScreen(title_, kCube, kCube, GetParam().apiKind));
  for (const DDS_CASE& c : kDdsCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(WriteDds(u"loaded.dds", kCube, c.faces, c.levels), 0);
    const int graph = LoadGraphFromWideFile(u"loaded.dds", 0, 0, 0);
    ASSERT_GE(graph, 0);
    EXPECT_EQ(SaveGraphToWideFile(graph, 0, 0, kCube, kCube, u"saved.dds", GRAPH_SAVE_DDS, 80, 1, -1), 0);
    DeleteGraphHandle(graph);
    BASEIMAGE saved{};
    if (LoadBaseImageOrDIBDefault(u"saved.dds", nullptr, 0, 0, 0, 0, 1, &saved, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "the saved file cannot be read";
      continue;
    }
    EXPECT_EQ(saved.cubeFaceCount, c.faces == 6 ? 6 : 0);
    EXPECT_EQ(saved.mipCount, c.levels > 1 ? c.levels : 0);
    const int bytes = saved.format.bytesPerPixel;
    int wrong = 0, first = -1;
    uint32_t firstSeen = 0, firstWanted = 0;
    uint8_t* at = static_cast<uint8_t*>(saved.pixels);
    for (int face = 0; face < c.faces && saved.width == kCube && saved.height == kCube; ++face) {
      for (int level = 0; level < c.levels; ++level) {
        BASEIMAGE view = saved;
        view.width = view.height = std::max(1, kCube >> level);
        view.pitch = view.width * bytes;
        view.pixels = at;
        view.mipCount = view.cubeFaceCount = 0;
        for (int y = 0; y < view.height; ++y) {
          for (int x = 0; x < view.width; ++x) {
            int r = 0, g = 0, b = 0, a = 0;
            GetBaseImagePixel(&view, x, y, &r, &g, &b, &a);
            const uint32_t seen = static_cast<uint32_t>(r << 16 | g << 8 | b);
            if (seen == LevelTexel(x, y, level, face)) continue;
            if (wrong++ == 0) first = face * 100 + level, firstSeen = seen, firstWanted = LevelTexel(x, y, level, face);
          }
        }
        at += static_cast<size_t>(view.height) * view.pitch;
      }
    }
    EXPECT_EQ(wrong, 0) << "first at face * 100 + level " << first << ": 0x" << std::hex << firstSeen
                        << " for 0x" << firstWanted;
    ReleaseBaseImage(&saved);
  }
  LibraryEnd();
}

INSTANTIATE_TEST_SUITE_P(BackEnds, GraphDdsRoundTripOnGL, ::testing::ValuesIn(kBackEnds + 1, std::end(kBackEnds)),
                         [](const ::testing::TestParamInfo<BACK_END>& info) { return std::string(info.param.id); });

}  // namespace
