// Decoding one 1280x720 PNG with the library's own decoder beside libpng, in one run. The file is written by
// libpng at set-up (its default filter choice, so every row filter appears) from an image of gradients with
// noise, once as truecolour and once with alpha. libpng is asked for the same output as ours (blue first, 8
// bits), so both do the whole job: inflate, unfilter and write the pixels.
#include "bench/bench_ratio.h"
#include "library/file/file_system.h"
#include "library/file/memory_stream.h"
#include "library/image/image_loaders.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// libpng write callback: appends each chunk of output to the vector given through
// png_set_write_fn.
void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Uses a fixed seed, so the image and file are the same on every run. Channel 0 is a horizontal
// ramp plus noise from -4 to 4: at x = 640 it is 640*255/1280 = 127, giving 123 to 131. At x = 0 a
// noise of -3 wraps through uint8_t to 253. Channel 2 is a checkerboard of 40-pixel squares, and
// alpha falls along the diagonals.
std::vector<uint8_t> MakePng(int channels) {
  std::mt19937 rng(1280720);
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * channels);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &pixels[(size_t(y) * kWidth + x) * channels];
      const int noise = int(rng() % 9) - 4;
      p[0] = uint8_t(x * 255 / kWidth + noise);
      p[1] = uint8_t(y * 255 / kHeight + noise);
      p[2] = uint8_t(((x / 40 + y / 40) & 1) ? 200 : 60);
      if (channels == 4) p[3] = uint8_t(255 - (x + y) % 256);
    }
  }
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Any libpng error while writing aborts, since no benchmark can run without the file.
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, &file, WriteToVector, nullptr);
  png_set_IHDR(png, info, kWidth, kHeight, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, &pixels[size_t(y) * kWidth * channels]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

const std::vector<uint8_t>& File(int channels) {
  // Both files are encoded once, on the first call, outside every timed loop.
  static const std::vector<uint8_t> rgb = MakePng(3), rgba = MakePng(4);
  return channels == 4 ? rgba : rgb;
}

void Ours(benchmark::State& state, int channels) {
  const std::vector<uint8_t>& file = File(channels);
  // Each iteration wraps the same bytes in a new memory stream and releases the image afterwards,
  // so allocation and release are timed along with the decode.
  for (auto _ : state) {
    STREAM_DATA stream{*GetMemStreamFunctions(), CreateMemStream(file.data(), file.size())};
    BASEIMAGE image{};
    if (LoadPngImageFast(&stream, &image, 0) != 0) state.SkipWithError("the built-in decoder refused the file");
    benchmark::DoNotOptimize(image.pixels);
    ReleaseBaseImage(&image);
    MemStream_Close(stream.stream);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Read cursor over the file in memory. position never passes size.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // Refuses to read past the end: png_error jumps back to the setjmp in Libpng.
  if (r->size - r->position < length) png_error(png, "short");
  std::memcpy(out, r->data + r->position, length);
  r->position += length;
}

void Libpng(benchmark::State& state, int channels) {
  const std::vector<uint8_t>& file = File(channels);
  // The output rows are allocated once, outside the timed loop, and every iteration decodes into
  // the same buffer.
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * channels);
  std::vector<png_bytep> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) rows[size_t(y)] = &pixels[size_t(y) * kWidth * channels];
  for (auto _ : state) {
    Reader reader{file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when libpng reports an error; the structs are destroyed before the
    // benchmark stops.
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      state.SkipWithError("libpng failed");
      break;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    // Blue-first output matches the built-in decoder. png_read_update_info must come after the
    // transform so that libpng applies it.
    png_set_bgr(png);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void OursRgb(benchmark::State& s) { Ours(s, 3); }
void LibpngRgb(benchmark::State& s) { Libpng(s, 3); }
void OursRgba(benchmark::State& s) { Ours(s, 4); }
void LibpngRgba(benchmark::State& s) { Libpng(s, 4); }

BENCHMARK(OursRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpngRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(OursRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpngRgba)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // One ratio line for each colour type, each naming the built-in decoder's run first and libpng's
  // second.
  return bench::RunWithRatios(argc, argv,
                              {{"libpng/built-in, 1280x720 RGB", "OursRgb", "LibpngRgb", 0},
                               {"libpng/built-in, 1280x720 RGBA", "OursRgba", "LibpngRgba", 0}});
}
