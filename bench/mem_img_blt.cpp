// The software blit against pixman on the same buffers: a 32-bit blend by a constant alpha (mode 1 at 128 beside
// OVER with a solid 50 % mask), the saturating add (mode 2 at 255 beside ADD) and the plain copy (mode 0 beside
// SRC), on a 640x480 screen and on a 32x32 sprite; the blend and the add also on the scalar route and on 16-bit
// images, and the blend with a blend image and from a 16-bit source with alpha on both routes. Items are pixels,
// so the report's rate is pixels per second.
#include "bench_ratio.h"

#include "library/graphics/software/mem_img_blt.h"
#include "library/image/mem_img_route.h"
#include "library/image/mem_img.h"
#include "library/image/mem_img_state.h"

#include <pixman.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Each value sets both sides of a pair: in Ours it picks the blend mode and its parameter, in
// Pixman the operator and whether the half mask is used, so paired benchmarks do the same kind of
// work.
enum class Work { Blend, Add, Copy };
// What the blit reads besides a plain source: nothing, a blend image, or a source with alpha (four-byte texels
// on a 16-bit image).
enum class Extra { None, BlendImage, Alpha };

// A source and a destination image of one size with random pixels, and pixman images over the same memory.
struct Buffers {
  // The two MEMIMGs own the pixel memory; the pixman images below only point into it.
  MEMIMG source{}, dest{};
  pixman_image_t* pixmanSource = nullptr;
  pixman_image_t* pixmanDest = nullptr;
  // A solid fill whose alpha is 0x8080 of 0xFFFF, just over half, so OVER through it weighs the
  // source by about 50 %, close to mode 1 at 128.
  pixman_image_t* halfMask = nullptr;
  int width, height;

  // One generator with a fixed seed fills the source first and then the destination, so the two
  // images differ from each other but hold the same pixels on every run.
  Buffers(int w, int h, int format = MEMIMG_FORMAT_32BIT) : width(w), height(h) {
    CreateMemImgSimple(&source, w, h, format);
    CreateMemImgSimple(&dest, w, h, format);
    std::mt19937 random(7);
    for (MEMIMG* image : {&source, &dest}) {
      for (int y = 0; y < h; ++y) {
        // Rows start a pitch apart, which can be more than the width in bytes; the 64-bit product
        // keeps y times pitch from overflowing int.
        uint8_t* row = image->pixels + int64_t(y) * image->body->pitch;
        for (int x = 0; x < w; ++x) {
          // The top byte is cleared, which the x8r8g8b8 views ignore anyway.
          const uint32_t v = random() & 0x00FFFFFF;
          // A 16-bit pixel takes only two of the value's four bytes.
          if (format == MEMIMG_FORMAT_16BIT) std::memcpy(row + 2 * x, &v, 2);
          else std::memcpy(row + 4 * x, &v, 4);
        }
      }
    }
    // The views use the MEMIMG's pitch as their stride, so pixman reads and writes exactly the
    // pixels MemImg_Blt does.
    pixmanSource = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, reinterpret_cast<uint32_t*>(source.pixels),
                                            source.body->pitch);
    pixmanDest = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, reinterpret_cast<uint32_t*>(dest.pixels),
                                          dest.body->pitch);
    // Colour channels are zero and only the alpha matters, as a mask.
    const pixman_color_t half{0, 0, 0, 0x8080};
    halfMask = pixman_image_create_solid_fill(&half);
  }
  // The pixman views are dropped before the MEMIMG memory they point into is released.
  ~Buffers() {
    pixman_image_unref(halfMask);
    pixman_image_unref(pixmanSource);
    pixman_image_unref(pixmanDest);
    ReleaseMemImg(&source);
    ReleaseMemImg(&dest);
  }
};

// route: the vector route the processor has (-1), or a cap such as MEMIMG_ROUTE_SCALAR.
// format: the images' format index (32-bit, or the R5G6B5 of a 16-bit screen).
void Ours(benchmark::State& state, Work work, int size, int route = -1, int format = MEMIMG_FORMAT_32BIT,
          Extra extra = Extra::None) {
  // Size 0 gives the 640 x 480 screen; any other value gives the 32 x 32 sprite.
  const int w = size == 0 ? 640 : 32, h = size == 0 ? 480 : 32;
  Buffers buffers(w, h, format);
  // Both stay empty unless `extra` asks for them, and they are released at the end under the same
  // conditions.
  MEMIMG blend{}, alpha{};
  std::mt19937 random(11);
  if (extra == Extra::BlendImage) {
    // A single-channel image holding one random byte per pixel, so the blend weight changes from
    // pixel to pixel.
    CreateMemImgSimple(&blend, w, h, MEMIMG_FORMAT_SINGLE8);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) blend.pixels[int64_t(y) * blend.body->pitch + x] = uint8_t(random());
    }
  }
  if (extra == Extra::Alpha) {
    // Each pixel of this image gets four random bytes, so its alpha varies across the image even
    // when the image's format is 16-bit.
    SetupMemImg(&alpha, w, h, -1, 0, format, 0, 1, 0, nullptr);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t v = random();
        std::memcpy(alpha.pixels + int64_t(y) * alpha.body->pitch + 4 * x, &v, 4);
      }
    }
  }
  // With Extra::Alpha this image takes the plain source's place; the destination is still the
  // Buffers one.
  const MEMIMG* source = extra == Extra::Alpha ? &alpha : &buffers.source;
  const MEMIMG* blendImage = extra == Extra::BlendImage ? &blend : nullptr;
  // A negative route raises the cap to AVX2, so the processor's best route is used. The old cap is
  // kept and put back afterwards, because all the benchmarks run in one process and the next one
  // must not inherit this cap.
  const int savedCap = SetMemImgBltRouteCapForTest(route < 0 ? MEMIMG_ROUTE_AVX2 : route);
  InitializeMemImgTables();
  const RECT area{0, 0, w, h};
  // The draw area covers the whole destination, so nothing of the blit is clipped.
  SetMemImgDrawArea(&area);
  SetMemImgDrawState(0xFFFFFF);
  // Blend maps to mode 1 at 128, Add to mode 2 at 255, and Copy to mode 0 with 255.
  SetMemImgBlendMode(work == Work::Blend ? 1 : work == Work::Add ? 2 : 0, work == Work::Blend ? 128 : 255);
  for (auto _ : state) {
    // The destination is never reset, so each blend or add works on the previous iteration's
    // output. ClobberMemory keeps these writes from being optimised away.
    MemImg_Blt(&buffers.dest, source, 0, 0, 0, blendImage);
    benchmark::ClobberMemory();
  }
  SetMemImgBltRouteCapForTest(savedCap);
  if (extra == Extra::BlendImage) ReleaseMemImg(&blend);
  if (extra == Extra::Alpha) ReleaseMemImg(&alpha);
  // Items are pixels: 640 x 480 gives 307,200 per iteration, and 32 x 32 gives 1,024.
  state.SetItemsProcessed(state.iterations() * w * h);
}

// Always runs on 32-bit buffers, the only layout its x8r8g8b8 views describe.
void Pixman(benchmark::State& state, Work work, int size) {
  const int w = size == 0 ? 640 : 32, h = size == 0 ? 480 : 32;
  Buffers buffers(w, h);
  const pixman_op_t op = work == Work::Blend ? PIXMAN_OP_OVER : work == Work::Add ? PIXMAN_OP_ADD : PIXMAN_OP_SRC;
  // Only the blend goes through the half mask; ADD and SRC run with no mask.
  pixman_image_t* mask = work == Work::Blend ? buffers.halfMask : nullptr;
  for (auto _ : state) {
    // Source, mask and destination all start at 0,0, and the whole w x h area is composited, the
    // same rectangle MemImg_Blt covers.
    pixman_image_composite32(op, buffers.pixmanSource, mask, buffers.pixmanDest, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

// The names set here are the keys that main's ratio entries look up, so a renamed benchmark must
// be renamed there as well.
BENCHMARK_CAPTURE(Ours, blend, Work::Blend, 0)->Name("blend32-640x480/ours-mode1");
BENCHMARK_CAPTURE(Pixman, over, Work::Blend, 0)->Name("blend32-640x480/pixman-over");
BENCHMARK_CAPTURE(Ours, add, Work::Add, 0)->Name("add32-640x480/ours-mode2");
BENCHMARK_CAPTURE(Pixman, add, Work::Add, 0)->Name("add32-640x480/pixman-add");
BENCHMARK_CAPTURE(Ours, blend, Work::Blend, 0, MEMIMG_ROUTE_SCALAR)->Name("blend32-640x480/ours-mode1-scalar");
BENCHMARK_CAPTURE(Ours, add, Work::Add, 0, MEMIMG_ROUTE_SCALAR)->Name("add32-640x480/ours-mode2-scalar");
BENCHMARK_CAPTURE(Ours, blend, Work::Blend, 0, MEMIMG_ROUTE_SSE2)->Name("blend32-640x480/ours-mode1-sse2");
BENCHMARK_CAPTURE(Ours, add, Work::Add, 0, MEMIMG_ROUTE_SSE2)->Name("add32-640x480/ours-mode2-sse2");
BENCHMARK_CAPTURE(Ours, blend16, Work::Blend, 0, -1, MEMIMG_FORMAT_16BIT)->Name("blend16-640x480/ours-mode1");
BENCHMARK_CAPTURE(Ours, add16, Work::Add, 0, -1, MEMIMG_FORMAT_16BIT)->Name("add16-640x480/ours-mode2");
BENCHMARK_CAPTURE(Ours, blendImage, Work::Blend, 0, -1, MEMIMG_FORMAT_32BIT, Extra::BlendImage)
    ->Name("blendimage32-640x480/ours-mode1");
BENCHMARK_CAPTURE(Ours, blendImage, Work::Blend, 0, MEMIMG_ROUTE_SCALAR, MEMIMG_FORMAT_32BIT, Extra::BlendImage)
    ->Name("blendimage32-640x480/ours-mode1-scalar");
BENCHMARK_CAPTURE(Ours, alpha16, Work::Blend, 0, -1, MEMIMG_FORMAT_16BIT, Extra::Alpha)
    ->Name("alpha16-640x480/ours-mode1");
BENCHMARK_CAPTURE(Ours, alpha16, Work::Blend, 0, MEMIMG_ROUTE_SCALAR, MEMIMG_FORMAT_16BIT, Extra::Alpha)
    ->Name("alpha16-640x480/ours-mode1-scalar");
BENCHMARK_CAPTURE(Ours, copy, Work::Copy, 0)->Name("copy32-640x480/ours-mode0");
BENCHMARK_CAPTURE(Pixman, src, Work::Copy, 0)->Name("copy32-640x480/pixman-src");
BENCHMARK_CAPTURE(Ours, blend, Work::Blend, 1)->Name("blend32-32x32/ours-mode1");
BENCHMARK_CAPTURE(Pixman, over, Work::Blend, 1)->Name("blend32-32x32/pixman-over");
BENCHMARK_CAPTURE(Ours, add, Work::Add, 1)->Name("add32-32x32/ours-mode2");
BENCHMARK_CAPTURE(Pixman, add, Work::Add, 1)->Name("add32-32x32/pixman-add");
BENCHMARK_CAPTURE(Ours, copy, Work::Copy, 1)->Name("copy32-32x32/ours-mode0");
BENCHMARK_CAPTURE(Pixman, src, Work::Copy, 1)->Name("copy32-32x32/pixman-src");

}  // namespace

// Each entry gives a label and the two benchmark names that make up its ratio. A name that matches
// no Name() registered above finds no result.
int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {
                                  {"mode 1 / OVER, 640x480", "blend32-640x480/ours-mode1",
                                   "blend32-640x480/pixman-over", 0},
                                  {"mode 2 / ADD, 640x480", "add32-640x480/ours-mode2", "add32-640x480/pixman-add", 0},
                                  {"mode 0 / SRC, 640x480", "copy32-640x480/ours-mode0", "copy32-640x480/pixman-src",
                                   0},
                                  {"mode 1 vector / scalar route, 640x480", "blend32-640x480/ours-mode1",
                                   "blend32-640x480/ours-mode1-scalar", 0},
                                  {"mode 2 vector / scalar route, 640x480", "add32-640x480/ours-mode2",
                                   "add32-640x480/ours-mode2-scalar", 0},
                                  {"mode 1 SSE2 route / OVER, 640x480", "blend32-640x480/ours-mode1-sse2",
                                   "blend32-640x480/pixman-over", 0},
                                  {"mode 2 SSE2 route / ADD, 640x480", "add32-640x480/ours-mode2-sse2",
                                   "add32-640x480/pixman-add", 0},
                                  {"16-bit mode 1 / 32-bit scalar route, 640x480", "blend16-640x480/ours-mode1",
                                   "blend32-640x480/ours-mode1-scalar", 0},
                                  {"16-bit mode 2 / 32-bit scalar route, 640x480", "add16-640x480/ours-mode2",
                                   "add32-640x480/ours-mode2-scalar", 0},
                                  {"mode 1 with a blend image, vector / scalar route, 640x480",
                                   "blendimage32-640x480/ours-mode1", "blendimage32-640x480/ours-mode1-scalar", 0},
                                  {"16-bit mode 1 from alpha, vector / scalar route, 640x480",
                                   "alpha16-640x480/ours-mode1", "alpha16-640x480/ours-mode1-scalar", 0},
                                  {"mode 1 / OVER, 32x32", "blend32-32x32/ours-mode1", "blend32-32x32/pixman-over", 0},
                                  {"mode 2 / ADD, 32x32", "add32-32x32/ours-mode2", "add32-32x32/pixman-add", 0},
                                  {"mode 0 / SRC, 32x32", "copy32-32x32/ours-mode0", "copy32-32x32/pixman-src", 0},
                              });
}
