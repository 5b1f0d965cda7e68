// Image filters on a started software screen: each kernel's pixel table on small graphs, the dispatcher's
// clipping and refusals, the in-place down-scale, and a result drawn onto the back screen.
#include "graph_test_support.h"

#include "library/core/handle.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/shader_handle.h"
#include "library/image/base_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, rows top to bottom

class ImageFilter : public GraphWorld {
 protected:
  // A graph with an alpha channel holding the pixels exactly.
  static int MakeGraph(const Pixels& pixels, int w, int h) {
    BASEIMAGE image{};
    EXPECT_EQ(AllocARGB8BaseImage(w, h, &image), 0);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch);
      for (int x = 0; x < w; ++x) row[x] = pixels[y * w + x];
    }
    const int graph = MakeGraphFromImageDataDefault(&image);
    ReleaseBaseImage(&image);
    EXPECT_GE(graph, 0);
    return graph;
  }
  static Pixels Read(int graph) {
    BASEIMAGE image{};
    if (ImageFilter_ReadGraphRect(graph, &image, nullptr) != 0) return {};
    Pixels out;
    for (int y = 0; y < image.height; ++y) {
      auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(image.pixels) + y * image.pitch);
      out.insert(out.end(), row, row + image.width);
    }
    ReleaseBaseImage(&image);
    return out;
  }
};

// White, (10, 20, 30) at alpha 128, red, and (0, 128, 255) at alpha 0.
const Pixels kQuad = {0xFFFFFFFF, 0x800A141E, 0xFFFF0000, 0x000080FF};

struct KernelCase {
  const char* name;
  int type;
  std::vector<FILTER_ARG> args;
  Pixels expected;
};

TEST_F(ImageFilter, ColourKernelsOnTwoByTwo) {
  const KernelCase cases[] = {
      {"mono, no tint: white becomes 254", FILTER_MONO, {0, 0}, {0xFFFEFEFE, 0x80121212, 0xFF4C4C4C, 0x00686868}},
      {"mono, red tint", FILTER_MONO, {0, 255}, {0xFFFFA3FE, 0x80C40012, 0xFFFE004C, 0x00FF0D68}},
      {"clip above 128 with a fill", FILTER_BRIGHT_CLIP, {5, 128, 1, 0x00FF00, 200},
       {0xC800FF00, 0x800A141E, 0xFFFF0000, 0x000080FF}},
      {"clip below 100 without fill keeps the destination", FILTER_BRIGHT_CLIP, {2, 100, 0}, kQuad},
      {"clip above 255 clips nothing", FILTER_BRIGHT_CLIP, {5, 255, 1, 0, 0}, kQuad},
      {"clip below 255 clips everything", FILTER_BRIGHT_CLIP, {2, 255, 1, 0x010203, 9},
       {0x09010203, 0x09010203, 0x09010203, 0x09010203}},
      {"rescale 0..255 rebuilds the lightness", FILTER_BRIGHT_SCALE, {0, 255},
       {0xFFFEFEFE, 0x800A141D, 0xFFFD0000, 0x00007FFD}},
      {"rescale 50..200", FILTER_BRIGHT_SCALE, {50, 200}, {0xFFFEFEFE, 0x80000000, 0xFFFF0303, 0x000382FF}},
      {"hue +400 degrees acts as +180", FILTER_HSB, {0, 400, 0, 0}, {0xFFFEFEFE, 0x801D140A, 0xFF00FDFD, 0x00FD7E00}},
      {"hue +180 degrees", FILTER_HSB, {0, 180, 0, 0}, {0xFFFEFEFE, 0x801D140A, 0xFF00FDFD, 0x00FD7E00}},
      {"saturation -255 greys", FILTER_HSB, {0, 0, -255, 0}, {0xFFFEFEFE, 0x80141414, 0xFF7F7F7F, 0x007F7F7F}},
      {"absolute hue 120", FILTER_HSB, {1, 120, 0, 0}, {0xFFFEFEFE, 0x800A1D0A, 0xFF00FD00, 0x0000FD00}},
      {"brightness 64", FILTER_HSB, {0, 0, 0, 64}, {0xFFFEFEFE, 0x80464D54, 0xFFFD3E3E, 0x003E9EFD}},
      {"invert", FILTER_INVERT, {}, {0xFF000000, 0x80F5EBE1, 0xFF00FFFF, 0x00FF7F00}},
      {"levels, identity", FILTER_LEVEL, {0, 255, 100, 0, 255}, {0xFFFEFEFE, 0x8009131D, 0xFFFE0000, 0x00007FFE}},
      {"levels 20..200 into 10..240", FILTER_LEVEL, {20, 200, 100, 10, 240},
       {0xFFEFEFEF, 0x800A0A16, 0xFFEF0A0A, 0x000A93EF}},
      {"levels, output low above high is constant", FILTER_LEVEL, {0, 255, 100, 200, 100},
       {0xFF646464, 0x80646464, 0xFF646464, 0x00646464}},
      {"two-tone at 100", FILTER_TWO_COLOR, {100, 0x112233, 10, 0x445566, 20},
       {0x14445566, 0x0A112233, 0x0A112233, 0x14445566}},
      {"replace red", FILTER_REPLACEMENT, {255, 0, 0, 255, 1, 2, 3, 4}, {0xFFFFFFFF, 0x800A141E, 0x04010203, 0x000080FF}},
      {"to premultiplied: 255 at alpha 255 becomes 254", FILTER_PREMUL_ALPHA, {},
       {0xFFFEFEFE, 0x80050A0F, 0xFFFE0000, 0x00000000}},
      {"to straight", FILTER_INTERP_ALPHA, {}, {0xFFFFFFFF, 0x8013273B, 0xFFFF0000, 0x00000000}},
      {"invert on premultiplied colour", FILTER_INVERT + 18, {}, {0xFF000000, 0x80766C62, 0xFF00FFFF, 0x00000000}},
      {"replace on premultiplied colour compares straight", FILTER_PMA_REPLACEMENT, {19, 39, 59, 128, 200, 100, 50, 128},
       {0xFFFFFFFF, 0x80643219, 0xFFFF0000, 0x000080FF}},
  };
  ASSERT_EQ(Read(MakeGraph(kQuad, 2, 2)), kQuad);  // the graph keeps every byte, alpha 0 included
  for (const KernelCase& c : cases) {
    const int graph = MakeGraph(kQuad, 2, 2);
    IMAGE_FILTER_REQUEST q{};
    q.source = q.destination = graph;
    q.blendGraph = -1;
    q.type = c.type;
    q.x2 = q.y2 = 2;
    EXPECT_EQ(ImageFilter_Run(q, c.args.data(), static_cast<int>(c.args.size())), 0) << c.name;
    EXPECT_EQ(Read(graph), c.expected) << c.name;
    DeleteGraphHandle(graph);
  }
}

TEST_F(ImageFilter, GradientLookupMapsLuminanceThroughTheTopRow) {
  // A 1-pixel gradient maps every pixel to its one colour, alpha included.
  const int one = MakeGraph({0x40123456}, 1, 1);
  const int graph = MakeGraph(kQuad, 2, 2);
  EXPECT_EQ(FilterGraphInPlace(graph, FILTER_GRADIENT_MAP, {one, 0}), 0);
  EXPECT_EQ(Read(graph), Pixels(4, 0x40123456));
  // Four entries: index Y >> 12 picks entry (i * 4) >> 8; reversed, the table runs backwards.
  const int ramp = MakeGraph({0xFF000000, 0xFF550000, 0xFFAA0000, 0xFFFF0000}, 4, 1);
  const int grey = MakeGraph({0xFF000000, 0xFF505050, 0xFFA0A0A0, 0xFFFFFFFF}, 4, 1);
  EXPECT_EQ(FilterGraphInPlace(grey, FILTER_GRADIENT_MAP, {ramp, 0}), 0);
  EXPECT_EQ(Read(grey), (Pixels{0xFF000000, 0xFF550000, 0xFFAA0000, 0xFFFF0000}));
  const int grey2 = MakeGraph({0xFF000000, 0xFF505050, 0xFFA0A0A0, 0xFFFFFFFF}, 4, 1);
  EXPECT_EQ(FilterGraphInPlace(grey2, FILTER_GRADIENT_MAP, {ramp, 1}), 0);
  EXPECT_EQ(Read(grey2), (Pixels{0xFFFF0000, 0xFFAA0000, 0xFF550000, 0xFF000000}));
  // A gradient that is no graph: the kernel refuses, nothing changes, the run itself completes.
  const int kept = MakeGraph(kQuad, 2, 2);
  EXPECT_EQ(FilterGraphInPlace(kept, FILTER_GRADIENT_MAP, {-1, 0}), 0);
  EXPECT_EQ(Read(kept), kQuad);
}

TEST_F(ImageFilter, GaussBlurOnFourByFour) {
  // One bright pixel at (1, 1), all four channels: size 8, strength 1.0, weights 26152, 15862, 3539, 290.
  Pixels dot(16, 0);
  dot[1 * 4 + 1] = 0xFFFFFFFF;
  const int graph = MakeGraph(dot, 4, 4);
  EXPECT_EQ(FilterGraphGaussBlur(graph, 8, 100), 0);
  const int expected[4][4] = {{3, 12, 3, 3}, {11, 40, 11, 11}, {3, 12, 3, 3}, {3, 12, 3, 3}};
  const Pixels out = Read(graph);
  ASSERT_EQ(out.size(), 16u);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint32_t v = static_cast<uint32_t>(expected[y][x]);
      EXPECT_EQ(out[y * 4 + x], v << 24 | v << 16 | v << 8 | v) << x << "," << y;
    }
  }
  // A uniform image loses only the truncation of the weights; strength 0 copies unchanged.
  const int uniform = MakeGraph(Pixels(16, 0xC8C8C8C8), 4, 4);
  EXPECT_EQ(FilterGraphGaussBlur(uniform, 8, 100), 0);
  EXPECT_EQ(Read(uniform), Pixels(16, 0xC6C6C6C6));
  const int same = MakeGraph(dot, 4, 4);
  EXPECT_EQ(FilterGraphGaussBlur(same, 32, 0), 0);
  EXPECT_EQ(Read(same), dot);
}

TEST_F(ImageFilter, DownScaleAveragesBlocksAndClearsTheRestInPlace) {
  // 4 x 4 by 2: each 2 x 2 block averaged, alpha too (255, 255, 0, 0 gives 127).
  const Pixels source = {0xFF000000, 0xFF040404, 0xFF101010, 0xFF101010,  //
                         0x00080808, 0x000C0C0C, 0xFF101010, 0xFF101010,  //
                         0xFF202020, 0xFF202020, 0x00000000, 0x00000000,  //
                         0xFF202020, 0xFF202020, 0x00000000, 0x00000000};
  const int graph = MakeGraph(source, 4, 4);
  EXPECT_EQ(FilterGraphInPlace(graph, FILTER_DOWN_SCALE, {2}), 0);
  const Pixels out = Read(graph);
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[0], 0x7F060606u);
  EXPECT_EQ(out[1], 0xFF101010u);
  EXPECT_EQ(out[4], 0xFF202020u);
  EXPECT_EQ(out[5], 0x00000000u);
  // The rest of the source rectangle is transparent black.
  for (int i : {2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) EXPECT_EQ(out[i], 0u) << i;
  // 5 x 5 by 2 into another graph: 2 x 2 from the top-left 4 x 4; factor 3 means 4.
  const int five = MakeGraph(Pixels(25, 0xFF404040), 5, 5);
  const int target = MakeGraph(Pixels(16, 0xFF0000FF), 4, 4);
  EXPECT_EQ(FilterGraphIntoGraph(five, target, FILTER_DOWN_SCALE, {2}), 0);
  EXPECT_EQ(Read(target), (Pixels{0xFF404040, 0xFF404040, 0xFF0000FF, 0xFF0000FF, 0xFF404040, 0xFF404040,
                                  0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF,
                                  0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}));
  const int small = MakeGraph(Pixels(4, 0xFF0000FF), 2, 2);
  EXPECT_EQ(FilterGraphIntoGraph(five, small, FILTER_DOWN_SCALE, {3}), 0);
  EXPECT_EQ(Read(small), (Pixels{0xFF404040, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}));
}

TEST_F(ImageFilter, YuvToRgbLayoutsAndAlphaFromTheRightHalf) {
  // Y in the blue bytes; U in blue, V in green of the UV graph.
  const int y = MakeGraph({0xFF000064, 0xFF0000FF, 0xFF000032, 0xFF0000C8, 0xFF000064, 0xFF000064, 0xFF000064,
                           0xFF000064},
                          4, 2);
  // 2 x 1 UV for a 4 x 2 source: each sample colours a 2 x 2 block.
  const int uv = MakeGraph({0xFF008080, 0xFF003CC8}, 2, 1);
  const int out = MakeGraph(Pixels(8, 0), 4, 2);
  EXPECT_EQ(FilterGraphIntoGraph(y, out, FILTER_Y2UV1_TO_RGB, {uv}), 0);
  EXPECT_EQ(Read(out), (Pixels{0xFF646464, 0xFFFFFFFF, 0xFF0049B1, 0xFF68DFFF, 0xFF646464, 0xFF646464, 0xFF047BE3,
                               0xFF047BE3}));
  // A UV graph of 3/4 of the source width is refused before any pass; types 13 and 15 have no UV graph.
  const int wrong = MakeGraph(Pixels(6, 0), 3, 2);
  EXPECT_EQ(FilterGraphIntoGraph(y, out, FILTER_Y2UV1_TO_RGB, {wrong}), -1);
  EXPECT_EQ(FilterGraphIntoGraph(y, out, FILTER_YUV_TO_RGB), 0);
  // Alpha variant on an 8 x 4 source: the result is 4 x 4 and alpha of (0, 0) comes from source (4, 0).
  Pixels eight(32, 0xFF000080);
  eight[4] = 0xFF000080;
  const int picture = MakeGraph(eight, 8, 4);
  Pixels uvs(32, 0xFF008080);
  uvs[4] = 0xFF00C880;  // V 200 for the mask half
  const int uvFull = MakeGraph(uvs, 8, 4);
  const int result = MakeGraph(Pixels(16, 0), 4, 4);
  EXPECT_EQ(FilterGraphRectIntoGraph(picture, result, 0, 0, 4, 4, 0, 0, FILTER_Y2UV1_TO_RGB_RRA, {uvFull}), 0);
  const Pixels r = Read(result);
  ASSERT_EQ(r.size(), 16u);
  EXPECT_EQ(r[0], 0xE4808080u);  // the red formula on Y 128 with V 200: 228
  EXPECT_EQ(r[1], 0x80808080u);
  // The whole graph as rectangle is not the left half: refused by the kernel, destination untouched.
  const int untouched = MakeGraph(Pixels(64, 0x11223344), 8, 8);
  EXPECT_EQ(FilterGraphIntoGraph(picture, untouched, FILTER_Y2UV1_TO_RGB_RRA, {uvFull}), 0);
  EXPECT_EQ(Read(untouched), Pixels(64, 0x11223344));
}

TEST_F(ImageFilter, PixelsNoBlockCoversAreWrittenAsTransparentBlackNotAsStaleMemory) {
  // A 3 x 2 source with a 1 x 1 UV graph: one 2 x 2 block; the third column is covered by none.
  const int y = MakeGraph(Pixels(6, 0xFF000080), 3, 2);
  const int uv = MakeGraph({0xFF008080}, 1, 1);
  const int out = MakeGraph(Pixels(6, 0x11223344), 3, 2);
  // Work images of this size are made from memory that held something else just before.
  BASEIMAGE dirty[3]{};
  for (BASEIMAGE& d : dirty) {
    ASSERT_EQ(AllocARGB8BaseImage(3, 2, &d), 0);
    std::memset(d.pixels, 0xAB, static_cast<size_t>(d.pitch) * 2);
  }
  for (BASEIMAGE& d : dirty) ReleaseBaseImage(&d);
  EXPECT_EQ(FilterGraphIntoGraph(y, out, FILTER_Y2UV1_TO_RGB, {uv}), 0);
  EXPECT_EQ(Read(out), (Pixels{0xFF808080, 0xFF808080, 0, 0xFF808080, 0xFF808080, 0}));
  // A down-scale of a rectangle smaller than one block reduces to nothing and writes nothing.
  const int tiny = MakeGraph(Pixels(4, 0xFF404040), 2, 2);
  EXPECT_EQ(FilterGraphIntoGraph(tiny, out, FILTER_DOWN_SCALE, {4}), 0);
  EXPECT_EQ(Read(out)[0], 0xFF808080u);
}

TEST_F(ImageFilter, DispatcherRefusesAndClips) {
  const int graph = MakeGraph(Pixels(16, 0xFF102030), 4, 4);
  EXPECT_EQ(FilterGraphInPlace(-1, FILTER_INVERT), -1);           // no graph
  EXPECT_EQ(FilterGraphInPlace(-2, FILTER_INVERT), -1);           // the screen is no source
  EXPECT_EQ(FilterGraphInPlace(graph, FILTER_TYPE_MAX + 1), -1);  // type 29
  EXPECT_EQ(FilterGraphRectIntoGraph(graph, graph, 2, 0, 2, 4, 0, 0, FILTER_INVERT), -1);  // x2 <= x1
  EXPECT_EQ(FilterGraphRectIntoGraph(graph, 12345, 0, 0, 4, 4, 0, 0, FILTER_INVERT), -1);  // no destination
  // A shadow map is a source and destination like a graph, but only a device can read it: the software blur
  // runs and changes nothing. Once deleted it is refused.
  const int map = HandleNew(SHADOWMAP_HANDLE_TYPE, 0);
  ASSERT_GT(map, 0);
  GetShadowMapHandleData(map)->width = GetShadowMapHandleData(map)->height = 8;
  EXPECT_EQ(FilterGraphInPlace(map, FILTER_GAUSS, {8, 100}), 0);
  EXPECT_EQ(FilterGraphIntoGraph(graph, map, FILTER_INVERT), 0);
  EXPECT_EQ(Read(graph), Pixels(16, 0xFF102030));
  HandleDelete(map);
  EXPECT_EQ(FilterGraphInPlace(map, FILTER_GAUSS, {8, 100}), -1);
  // Wholly right of the source, or at the destination's edge: nothing to do, nothing changed.
  EXPECT_EQ(FilterGraphRectIntoGraph(graph, graph, 10, 0, 14, 4, 0, 0, FILTER_INVERT), 0);
  EXPECT_EQ(FilterGraphRectIntoGraph(graph, graph, 0, 0, 4, 4, 4, 0, FILTER_INVERT), 0);
  EXPECT_EQ(Read(graph), Pixels(16, 0xFF102030));
  // (-1, -1) into (0, 0): source (0, 0) onward lands at (1, 1), cut to the destination.
  const int source = MakeGraph(Pixels(16, 0xFF000000), 4, 4);
  const int destination = MakeGraph(Pixels(16, 0xFF0000FF), 4, 4);
  EXPECT_EQ(FilterGraphRectIntoGraph(source, destination, -1, -1, 4, 4, 0, 0, FILTER_INVERT), 0);
  const Pixels d = Read(destination);
  for (int yy = 0; yy < 4; ++yy) {
    for (int xx = 0; xx < 4; ++xx) {
      EXPECT_EQ(d[yy * 4 + xx], xx >= 1 && yy >= 1 ? 0xFFFFFFFFu : 0xFF0000FFu) << xx << "," << yy;
    }
  }
  // A negative destination position moves the source rectangle instead.
  const int moved = MakeGraph(Pixels(16, 0xFF0000FF), 4, 4);
  const int pattern = MakeGraph({0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
                                 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
                                 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000},
                                4, 4);
  EXPECT_EQ(FilterGraphRectIntoGraph(pattern, moved, 0, 0, 4, 4, -1, -1, FILTER_INVERT), 0);
  EXPECT_EQ(Read(moved)[0], 0xFF000000u);  // source (1, 1) inverted
  EXPECT_EQ(Read(moved)[15], 0xFF0000FFu);
  // A missing argument reads as 0 and a double where an int is read is converted, never garbage.
  const int typed = MakeGraph(kQuad, 2, 2);
  EXPECT_EQ(FilterGraphInPlace(typed, FILTER_MONO, {0.0}), 0);
  EXPECT_EQ(Read(typed), (Pixels{0xFFFEFEFE, 0x80121212, 0xFF4C4C4C, 0x00686868}));
}

TEST_F(ImageFilter, ResultOntoTheBackScreenIsCopiedAndTheBlendModeComesBack) {
  SelectDrawBlendMode(1, 77);
  const int graph = MakeGraph(Pixels(4, 0x00FFFFFF), 2, 2);  // alpha 0: a blend would leave the screen black
  EXPECT_EQ(FilterGraphRectIntoGraph(graph, -2, 0, 0, 2, 2, 5, 6, FILTER_INVERT), 0);
  EXPECT_EQ(ScreenPixel(5, 6), 0x000000u);
  const int white = MakeGraph(Pixels(4, 0x00000000), 2, 2);
  EXPECT_EQ(FilterGraphRectIntoGraph(white, -2, 0, 0, 2, 2, 5, 6, FILTER_INVERT), 0);
  EXPECT_EQ(ScreenPixel(5, 6), 0xFFFFFFu);
  EXPECT_EQ(ScreenPixel(6, 7), 0xFFFFFFu);
  EXPECT_EQ(ScreenPixel(7, 8), 0x000000u);
  int mode = 0, param = 0;
  QueryDrawBlendMode(&mode, &param);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(param, 77);
}

TEST_F(ImageFilter, WithoutADeviceEveryDispatcherDoesNothingAndOnePassRuns) {
  GRAPHFILTER_INFO info{};
  info.destination = 42;
  EXPECT_EQ(ImageFilter_Api_MonoTint(&info, 0.1f, 0.2f), 0);
  EXPECT_EQ(ImageFilter_Api_AmbientOcclusion(&info, 0, nullptr, 0, 0.0f, 0), 0);
  EXPECT_EQ(ImageFilter_Api_PlanPasses(&info, nullptr), 0);
  EXPECT_EQ(info.passCount, 1);
  int source = 7, passDestination = 0;
  EXPECT_EQ(ImageFilter_Api_RoutePass(&info, &source, &passDestination), 0);
  EXPECT_EQ(passDestination, 42);
  EXPECT_EQ(source, 7);
  EXPECT_EQ(ImageFilter_ResetShaderHandles(), 0);
  EXPECT_EQ(ImageFilterShaderHandles[0], -1);
  EXPECT_EQ(ImageFilterShaderHandles[IMAGE_FILTER_SHADER_SLOTS - 1], -1);
  // The device-only scalers do nothing in software and succeed.
  const int graph = MakeGraph(kQuad, 2, 2);
  EXPECT_EQ(FilterGraphInPlace(graph, FILTER_BICUBIC_SCALE, {4, 4}), 0);
  EXPECT_EQ(Read(graph), kQuad);
}

}  // namespace

namespace {

// Image blends run through the dispatcher with the blend flag: each pixel of the result against the formulas,
// with the weight k = floor(ratio x 256) x blend alpha / 65536.
TEST_F(ImageFilter, BlendKernelsMixTheBlendGraphIntoTheSource) {
  const Pixels source = {0xFF102030, 0xFFC08040, 0x80405060, 0xFF000000};
  const Pixels blend = {0xFF0A0B0C, 0xFFFFFFFF, 0x40806040, 0x00FFFFFF};
  const int src = MakeGraph(source, 2, 2), bl = MakeGraph(blend, 2, 2), dst = MakeGraph(Pixels(4, 0), 2, 2);
  auto run = [&](int type, int ratio, std::initializer_list<FILTER_ARG> args) {
    IMAGE_FILTER_REQUEST q{};
    q.blendFlag = 1;
    q.source = src;
    q.blendGraph = bl;
    q.destination = dst;
    q.blendRatio = ratio;
    q.type = type;
    q.x2 = 2, q.y2 = 2;
    EXPECT_EQ(ImageFilter_Run(q, args.begin(), static_cast<int>(args.size())), 0) << type;
    return Read(dst);
  };
  auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
  // Add at full ratio: s + (min(255, s + d) - s) x k, alpha kept.
  const Pixels added = run(4, 255, {});
  ASSERT_EQ(added.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const int k = 256 * channel(blend[i], 24);
    for (int shift : {0, 8, 16}) {
      const int s = channel(source[i], shift), d = channel(blend[i], shift);
      EXPECT_EQ(channel(added[i], shift), s + (std::min(255, s + d) - s) * k / 65536);
    }
    EXPECT_EQ(channel(added[i], 24), channel(source[i], 24));
  }
  // Channel selection 2, 1, 0, 3 swaps red and blue and keeps the alpha; 7 takes the blend graph's alpha.
  const Pixels swapped = run(1, 255, {2, 1, 0, 3});
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(swapped[i], (source[i] & 0xFF00FF00u) | (source[i] >> 16 & 0xFF) | (source[i] & 0xFF) << 16) << i;
  }
  const Pixels alphaFromBlend = run(1, 255, {0, 1, 2, 7});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(alphaFromBlend[i], (source[i] & 0xFFFFFF) | (blend[i] & 0xFF000000u)) << i;
  // Normal with alpha channel at half ratio: w = 128 x a_d / 256, D = 256w + (256 - w) a_s.
  const Pixels normal = run(14, 128, {});
  const float ratio = 128 / 255.0f;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const int as = channel(source[i], 24), w = static_cast<int>(ratio * 256.0f) * channel(blend[i], 24) / 256;
    const int den = w * 256 + (256 - w) * as;
    EXPECT_EQ(channel(normal[i], 24), den / 256);
    for (int shift : {0, 8, 16}) {
      const int s = channel(source[i], shift), d = channel(blend[i], shift);
      EXPECT_EQ(channel(normal[i], shift), std::min(255, (s * as * (256 - w) + d * w * 256) / den));
    }
  }
  // A blend type past 33 or a blend graph that is not one is refused.
  IMAGE_FILTER_REQUEST bad{};
  bad.blendFlag = 1, bad.source = src, bad.blendGraph = bl, bad.destination = dst, bad.type = 34, bad.x2 = bad.y2 = 2;
  EXPECT_EQ(ImageFilter_Run(bad, nullptr, 0), -1);
  bad.type = 0, bad.blendGraph = -1;
  EXPECT_EQ(ImageFilter_Run(bad, nullptr, 0), -1);
}

}  // namespace
