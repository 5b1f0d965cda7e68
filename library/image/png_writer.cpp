// The PNG writer over libpng; a failed write raises libpng's error, which jumps back to the writer.
#include "library/core/tracked_memory.h"
#include "library/image/image_file_output.h"
#include "library/image/image_writers.h"
#include "library/image/writer_path.h"
#include "library/image/writer_rows.h"

#include <png.h>

#include <csetjmp>

namespace {

constexpr const char* kSource = "UseCLib";

// A failed output write goes through png_error to RunPngWrite's jump point.
void PngFileWrite(png_structp png, png_bytep bytes, png_size_t length) {
  auto* output = static_cast<IMAGE_FILE_OUTPUT*>(png_get_io_ptr(png));
  if (!WriteImageFileOutput(output, bytes, length)) png_error(png, "Write Error");
}

void PngFileFlush(png_structp) {}

[[noreturn]] void PngQuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuietWarning(png_structp, png_const_charp) {}

struct PngWrite {
  png_structp png;
  png_infop info;
  IMAGE_FILE_OUTPUT output;
  BASEIMAGE* image;
  int level;
  uint8_t** rows;
  int rowCount;
};

int RunPngWrite(PngWrite* w) {
  // After any png_error, frees the rows made so far using rowCount and returns -1; WritePngFile
  // then destroys the structs and closes the output as failed.
  if (setjmp(png_jmpbuf(w->png)) != 0) {
    FreeWriterRows(w->rows, w->rowCount);
    w->rows = nullptr;
    return -1;
  }
  png_set_write_fn(w->png, &w->output, PngFileWrite, PngFileFlush);
  png_set_filter(w->png, 0, PNG_ALL_FILTERS);
  png_set_compression_level(w->png, w->level);
  const bool alpha = w->image->format.alphaWidth != 0;
  // A non-positive size becomes 0, which libpng's header check refuses through the error handler,
  // so the write returns -1.
  const png_uint_32 width = png_uint_32(w->image->width > 0 ? w->image->width : 0);
  const png_uint_32 height = png_uint_32(w->image->height > 0 ? w->image->height : 0);
  // Output is always 8-bit RGB or RGBA; alphaWidth alone decides which, and MakeWriterRows is
  // asked for 3 or 4 bytes per pixel to match.
  png_set_IHDR(w->png, w->info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w->png, w->info);
  // rowCount is set before the rows are made, so the jump path frees them with the right count.
  w->rowCount = int(height);
  w->rows = MakeWriterRows(w->image, alpha ? 4 : 3);
  if (w->rows == nullptr) png_error(w->png, "Out of memory");
  png_write_image(w->png, w->rows);
  png_write_end(w->png, nullptr);
  FreeWriterRows(w->rows, w->rowCount);
  w->rows = nullptr;
  return 0;
}

}  // namespace

int WritePngFile(const char16_t* path, const char* narrowPath, BASEIMAGE* image, int level) {
  char16_t pathBuffer[kWriterPathBytes / sizeof(char16_t)];
  const char16_t* chosen = ChooseWriterPath(path, narrowPath, pathBuffer);
  if (chosen == nullptr || image == nullptr) return -1;
  auto* w = static_cast<PngWrite*>(TrackedAllocZero(sizeof(PngWrite), kSource, __LINE__));
  if (w == nullptr) return -1;
  if (OpenImageFileOutput(&w->output, chosen) != 0) {
    TrackedFree(w);
    return -1;
  }
  w->image = image;
  w->level = level;
  int written = -1;
  w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngQuietError, PngQuietWarning);
  if (w->png != nullptr) w->info = png_create_info_struct(w->png);
  if (w->png != nullptr && w->info != nullptr) written = RunPngWrite(w);
  png_destroy_write_struct(w->png != nullptr ? &w->png : nullptr, w->info != nullptr ? &w->info : nullptr);
  // The close is told whether every row was written. Its return value becomes the function's
  // result, so a finished write still fails if the close does.
  const int result = CloseImageFileOutput(&w->output, written == 0);
  TrackedFree(w);
  return result;
}
