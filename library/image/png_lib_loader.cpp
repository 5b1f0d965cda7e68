// The PNG loader over libpng: every PNG file that the library's own decoder refuses (interlaced files above
// all) comes here.
#include "library/core/tracked_memory.h"
#include "library/image/image_loaders.h"
#include "library/image/pixel_format.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

// Tag passed with __LINE__ to the tracked allocator for each block this loader takes.
constexpr const char* kSource = "UseCLib";
constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The I/O pointer handed to libpng; streamSize is how many bytes may be read from the set-up
// position.
struct PNG_READ_RECORD {
  STREAM_DATA* stream;
  int64_t streamSize;  // end minus the position at set-up
};

// A request for more bytes than remain raises png_error, which jumps back to RunPngLoad's setjmp
// instead of returning. A zero-length request only does the bound check.
void PngStreamRead(png_structp png, png_bytep destination, png_size_t length) {
  auto* record = static_cast<PNG_READ_RECORD*>(png_get_io_ptr(png));
  STREAM_DATA* s = record->stream;
  const int64_t left = record->streamSize - s->functions.Tell(s->stream);
  if (left < 0 || uint64_t(left) < length) png_error(png, "Read Error");
  if (length != 0 && s->functions.Read(destination, length, 1, s->stream) != 1) png_error(png, "Read Error");
}

// Measures the stream by seeking to its end (origin 2) and back to the starting point (origin 0),
// so libpng starts where the caller left the stream. LoadPngImageLib rewinds to 0 first, so "here"
// is 0 and streamSize matches the absolute Tell used in PngStreamRead. Always returns 0.
int SetPngStreamRead(png_structp png, PNG_READ_RECORD* record, STREAM_DATA* stream) {
  record->stream = stream;
  const int64_t here = stream->functions.Tell(stream->stream);
  stream->functions.Seek(stream->stream, 0, 2);
  record->streamSize = stream->functions.Tell(stream->stream) - here;
  stream->functions.Seek(stream->stream, here, 0);
  png_set_read_fn(png, record, PngStreamRead);
  return 0;
}

// libpng's messages are not printed: a refusal only hands the data to the next loader.
[[noreturn]] void PngQuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped; only errors change the outcome.
void PngQuietWarning(png_structp, png_const_charp) {}

// libpng allocates the whole stated length of a text, profile, palette-suggestion, Exif or calibration chunk, or
// of a chunk it does not know, before reading it, so a few bytes of file can make it ask for gigabytes. The loader
// reads none of them: libpng skips their bytes instead, through a small buffer of its own.
void SkipUnreadChunks(png_structp png) {
  // The names sit in 5-byte steps (four letters and a terminator), so sizeof / 5 counts them: 40
  // bytes give 8 names.
  static const png_byte kUnread[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
  // The first call marks every unknown chunk to be skipped; the second adds the listed known ones.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnread, int(sizeof(kUnread) / 5));
}

// What one load owns, outside the frame that sets the jump point.
struct PngLoad {
  png_structp png;
  png_infop info;
  PNG_READ_RECORD record;
  STREAM_DATA* stream;
  BASEIMAGE* image;
  int getFormatOnly;
  png_bytep decoded;    // libpng's block
  png_bytepp rows;      // row pointers into it
  uint8_t* pixels;      // rows as read, then as converted
  // The ARGB8 buffer that ConvertRows builds; it is non-null only between beginArgb and
  // finishArgb.
  uint8_t* converted;
};

void SetArgb8Fields(PIXELFORMAT* format) { SetPixelFormatARGB8(format); }

// When wide, reads two bytes high byte first, so bytes 0x12 0x34 give 0x1234; otherwise reads one
// byte.
uint16_t Sample(const uint8_t* row, size_t index, bool wide) {
  return wide ? uint16_t(row[index * 2] << 8 | row[index * 2 + 1]) : row[index];
}

// The rows as read into the image's final layout. A 16-bit image with a colour key arrives unstripped, so that
// the key is compared on the whole sample value; only the high bytes are kept.
int ConvertRows(PngLoad* load, int colorType, int bitDepth, size_t rowBytes, int channels) {
  BASEIMAGE* image = load->image;
  const int width = image->width, height = image->height;
  // For a palette image, tRNS carries per-entry alphas; for grey or truecolour, it carries a key
  // colour.
  const bool hasKey = png_get_valid(load->png, load->info, PNG_INFO_tRNS) != 0;
  // Matches RunPngLoad, which skips png_set_strip_16 only for 16-bit keyed grey or RGB, so only
  // those rows hold two-byte samples here.
  const bool wide = bitDepth == 16 && hasKey;
  // Switches the format and pitch to four bytes per pixel even when only the format is asked for.
  // It fails only when the allocation does, and the allocation carries one spare byte.
  auto beginArgb = [&]() -> bool {
    SetArgb8Fields(&image->format);
    image->pitch = width * 4;
    if (load->getFormatOnly != 0) return true;
    load->converted = static_cast<uint8_t*>(TrackedAlloc(size_t(width) * 4 * size_t(height) + 1, kSource, __LINE__));
    return load->converted != nullptr;
  };
  // Puts the converted rows in place of the read ones, so that the pixels field alone owns the
  // result when RunPngLoad hands it over or its error path frees it.
  auto finishArgb = [&]() {
    if (load->getFormatOnly != 0) return;
    TrackedFree(load->pixels);
    load->pixels = load->converted;
    load->converted = nullptr;
  };
  // Palette indices stay as read, one byte per pixel after png_set_packing. Only the first count
  // entries get colours, and alpha is written only when tRNS is present, with entries past
  // alphaCount made opaque.
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    SetPixelFormatPAL8Blank(&image->format);
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(load->png, load->info, &palette, &count);
    if (count > 256) count = 256;
    for (int i = 0; i < count; ++i) {
      image->format.palette[i] = PALETTE_ENTRY{palette[i].blue, palette[i].green, palette[i].red, 0};
    }
    if (hasKey) {
      png_bytep alphas = nullptr;
      int alphaCount = 0;
      png_get_tRNS(load->png, load->info, &alphas, &alphaCount, nullptr);
      for (int i = 0; i < count; ++i) image->format.palette[i].alpha = i < alphaCount ? alphas[i] : 255;
      image->format.alphaWidth = 8;
      image->format.alphaShift = 24;
      image->format.alphaMask = 0xff000000u;
    }
    return 0;
  }
  if (colorType == PNG_COLOR_TYPE_GRAY) {
    if (!hasKey) {
      SetPixelFormatGray(&image->format);
      if (load->getFormatOnly == 0 && bitDepth < 8) {
        // Packing leaves raw values from 0 to 2^depth - 1; the multiplier stretches them to
        // 0..255. For example, 2-bit 3 × 85 = 255 and 4-bit 15 × 17 = 255.
        const int scale = bitDepth == 1 ? 255 : bitDepth == 2 ? 85 : 17;
        for (int y = 0; y < height; ++y) {
          uint8_t* row = load->pixels + size_t(y) * rowBytes;
          for (int x = 0; x < width; ++x) row[x] = uint8_t(row[x] * scale);
        }
      }
      return 0;
    }
    if (!beginArgb()) return -1;
    if (load->getFormatOnly != 0) return 0;
    png_color_16p key = nullptr;
    png_get_tRNS(load->png, load->info, nullptr, nullptr, &key);
    // The key is compared on the raw sample v before scaling. For example, a 2-bit sample 1
    // matches a key grey of 1 and shows as grey 85. Wide samples keep their high byte instead of
    // being scaled.
    const int scale = bitDepth == 1 ? 255 : bitDepth == 2 ? 85 : bitDepth == 4 ? 17 : 1;
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = load->pixels + size_t(y) * rowBytes;
      uint8_t* out = load->converted + size_t(y) * size_t(width) * 4;
      for (int x = 0; x < width; ++x, out += 4) {
        const uint16_t v = Sample(in, size_t(x), wide);
        const uint8_t grey = wide ? uint8_t(v >> 8) : uint8_t(v * scale);
        out[0] = out[1] = out[2] = grey;
        out[3] = key != nullptr && v == key->gray ? 0 : 255;
      }
    }
    finishArgb();
    return 0;
  }
  // After stripping, each pixel is two bytes, grey then alpha; the grey fills all three colour
  // bytes.
  if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (!beginArgb()) return -1;
    if (load->getFormatOnly != 0) return 0;
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = load->pixels + size_t(y) * rowBytes;
      uint8_t* out = load->converted + size_t(y) * size_t(width) * 4;
      for (int x = 0; x < width; ++x, in += 2, out += 4) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = in[1];
      }
    }
    finishArgb();
    return 0;
  }
  // Truecolour, with or without alpha: libpng has put the samples in the order blue, green, red.
  if (channels == 4) {
    SetArgb8Fields(&image->format);
    return 0;
  }
  // Without a key, 3-byte B, G, R rows are used as read.
  if (!hasKey) {
    SetPixelFormatRGB8(&image->format);
    return 0;
  }
  if (!beginArgb()) return -1;
  if (load->getFormatOnly != 0) return 0;
  png_color_16p key = nullptr;
  png_get_tRNS(load->png, load->info, nullptr, nullptr, &key);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = load->pixels + size_t(y) * rowBytes;
    uint8_t* out = load->converted + size_t(y) * size_t(width) * 4;
    for (int x = 0; x < width; ++x, out += 4) {
      // Indices count samples, not bytes, so a wide pixel steps six bytes. The key is compared on
      // the full 16-bit values before only the high bytes are kept.
      const uint16_t b = Sample(in, size_t(x) * 3, wide);
      const uint16_t g = Sample(in, size_t(x) * 3 + 1, wide);
      const uint16_t r = Sample(in, size_t(x) * 3 + 2, wide);
      out[0] = uint8_t(wide ? b >> 8 : b);
      out[1] = uint8_t(wide ? g >> 8 : g);
      out[2] = uint8_t(wide ? r >> 8 : r);
      out[3] = key != nullptr && b == key->blue && g == key->green && r == key->red ? 0 : 255;
    }
  }
  finishArgb();
  return 0;
}

int RunPngLoad(PngLoad* load) {
  // Every png_error lands here with a nonzero value, whether from the read callback, from libpng
  // itself or from the checks below. The path releases the buffers this load may hold, clears
  // their fields and returns -1; LoadPngImageLib still destroys the libpng structs.
  if (setjmp(png_jmpbuf(load->png)) != 0) {
    png_free(load->png, load->decoded);
    load->decoded = nullptr;
    TrackedFree(load->rows);
    TrackedFree(load->pixels);
    TrackedFree(load->converted);
    load->rows = nullptr;
    load->pixels = load->converted = nullptr;
    return -1;
  }
  SetPngStreamRead(load->png, &load->record, load->stream);
  SkipUnreadChunks(load->png);
  // The stream was rewound, so libpng reads and checks all eight signature bytes itself.
  png_set_sig_bytes(load->png, 0);
  png_read_info(load->png, load->info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(load->png, load->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  const bool keyed = png_get_valid(load->png, load->info, PNG_INFO_tRNS) != 0;
  // Sixteen-bit keyed grey or RGB stays unstripped so that ConvertRows compares the key on whole
  // samples.
  if (!(bitDepth == 16 && keyed && (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB))) {
    png_set_strip_16(load->png);
  }
  // Packing expands 1-, 2- and 4-bit pixels to one byte each; png_set_bgr puts truecolour samples
  // blue first.
  png_set_packing(load->png);
  png_set_packswap(load->png);
  png_set_bgr(load->png);
  // Lets png_read_image run every interlace pass into the full rows.
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(load->png);
  // Refreshes the info so that rowBytes and channels describe the rows after the transforms above.
  png_read_update_info(load->png, load->info);
  const size_t rowBytes = png_get_rowbytes(load->png, load->info);
  const int channels = png_get_channels(load->png, load->info);
  // Sizes come from the file: the rows as read and the ARGB8 conversion both stay under the cap.
  const uint64_t readBytes = uint64_t(rowBytes) * height;
  // The ARGB8 size is checked as well, because ConvertRows may build four bytes per pixel from a
  // much smaller read. For example, 10000 × 10000 keyed 1-bit grey reads 10^8 bytes but converts
  // to 4 × 10^8.
  if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX) || readBytes > kBaseImageMaxBytes ||
      uint64_t(width) * 4 * height > kBaseImageMaxBytes) {
    png_error(load->png, "Too large");
  }
  BASEIMAGE* image = load->image;
  image->width = int32_t(width);
  image->height = int32_t(height);
  // ConvertRows overwrites this pitch whenever it switches to ARGB8.
  image->pitch = int32_t(rowBytes);
  if (load->getFormatOnly == 0) {
    // One more pointer than rows is allocated; only the first height entries are filled.
    load->rows = static_cast<png_bytepp>(TrackedAlloc(sizeof(png_bytep) * (size_t(height) + 1), kSource, __LINE__));
    if (load->rows == nullptr) png_error(load->png, "Out of memory");
    // png_malloc reports failure through png_error rather than by returning null, so the loop can
    // fill the row pointers straight away.
    load->decoded = static_cast<png_bytep>(png_malloc(load->png, png_alloc_size_t(readBytes) + 1));
    for (png_uint_32 y = 0; y < height; ++y) load->rows[y] = load->decoded + size_t(y) * rowBytes;
    png_read_image(load->png, load->rows);
    // Copies into tracked memory so that the image's pixels come from the same allocator as the
    // rest of the library; the libpng block is then released.
    load->pixels = static_cast<uint8_t*>(TrackedAlloc(size_t(readBytes) + 1, kSource, __LINE__));
    if (load->pixels == nullptr) png_error(load->png, "Out of memory");
    std::memcpy(load->pixels, load->decoded, size_t(readBytes));
    png_free(load->png, load->decoded);
    load->decoded = nullptr;
    TrackedFree(load->rows);
    load->rows = nullptr;
    // Reads the chunks after the image data up to IEND.
    png_read_end(load->png, nullptr);
  }
  // ConvertRows fails only on allocation; raising png_error sends that case through the same
  // cleanup path.
  if (ConvertRows(load, colorType, bitDepth, rowBytes, channels) != 0) png_error(load->png, "Out of memory");
  image->pixels = load->pixels;
  load->pixels = nullptr;
  return 0;
}

}  // namespace

int LoadPngImageLib(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly) {
  uint8_t signature[8] = {};
  // Reads 8 bytes and rewinds to 0 whatever the outcome, so non-PNG data goes on to the next
  // loader without libpng being set up.
  const size_t got = stream->functions.Read(signature, 1, 8, stream->stream);
  stream->functions.Seek(stream->stream, 0, 0);
  if (got != 8 || std::memcmp(signature, kSignature, 8) != 0) return -1;
  PngLoad* load = static_cast<PngLoad*>(TrackedAllocZero(sizeof(PngLoad), kSource, __LINE__));
  if (load == nullptr) return -1;
  load->stream = stream;
  load->image = image;
  load->getFormatOnly = getFormatOnly;
  load->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngQuietError, PngQuietWarning);
  if (load->png != nullptr) load->info = png_create_info_struct(load->png);
  int result = -1;
  if (load->png != nullptr && load->info != nullptr) result = RunPngLoad(load);
  // A null pointer is passed for each struct that was never created.
  png_destroy_read_struct(load->png != nullptr ? &load->png : nullptr, load->info != nullptr ? &load->info : nullptr,
                          nullptr);
  TrackedFree(load);
  // On failure, the image is zeroed so that no width, height or format set partway through is left
  // behind.
  if (result != 0) std::memset(image, 0, sizeof(*image));
  return result;
}
