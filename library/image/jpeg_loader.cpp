// The JPEG loader over libjpeg, fed from the loader's stream through a source manager of our own.
#include "library/core/tracked_memory.h"
#include "library/image/image_loaders.h"
#include "library/image/jpeg_error.h"
#include "library/image/pixel_format.h"

#include <jerror.h>

#include <cstring>

namespace {

// Tag passed with __LINE__ to the tracked allocator for each allocation made here.
constexpr const char* kSource = "UseCLib";
constexpr size_t kSourceBufferBytes = 4096;

// manager must stay the first member: libjpeg is handed &manager as info->src, and every callback
// casts that pointer back to the whole record.
struct JPEG_SOURCE_RECORD {
  jpeg_source_mgr manager;
  JOCTET* buffer;
  boolean startOfFile;
  STREAM_DATA* stream;
  int64_t streamSize;  // end minus the position at set-up
};

// Lets the first refill tell an empty file, which is an error, from a truncated one, which is only
// a warning.
void JpegSourceInit(j_decompress_ptr info) {
  reinterpret_cast<JPEG_SOURCE_RECORD*>(info->src)->startOfFile = TRUE;
}

boolean JpegSourceFill(j_decompress_ptr info) {
  auto* source = reinterpret_cast<JPEG_SOURCE_RECORD*>(info->src);
  STREAM_DATA* s = source->stream;
  // streamSize was measured from position 0 (LoadJpegImageCore rewinds before set-up), so it
  // compares directly with Tell's absolute position.
  const int64_t left = source->streamSize - s->functions.Tell(s->stream);
  // At most a full buffer, never past the measured end: 10,000 bytes left asks 4096, 300 asks 300,
  // none asks 0 and skips the read.
  size_t want = left > int64_t(kSourceBufferBytes - 1) ? kSourceBufferBytes : left > 0 ? size_t(left) : 0;
  size_t got = want == 0 ? 0 : s->functions.Read(source->buffer, 1, want, s->stream);
  if (got == 0) {
    // Jumps through JpegErrorExit back into RunJpegLoad, which returns -1.
    if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
    WARNMS(info, JWRN_JPEG_EOF);
    // A fake end-of-image marker lets a truncated file still give the picture decoded so far.
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = got;
  source->startOfFile = FALSE;
  return TRUE;
}

// Drains whole buffers, refilling each time, until the count fits in the current one: with 100
// bytes buffered and 5000 to skip, it refills twice (4900, then 804 left) and leaves 3292 bytes in
// the buffer.
void JpegSourceSkip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* manager = info->src;
  while (count > long(manager->bytes_in_buffer)) {
    count -= long(manager->bytes_in_buffer);
    JpegSourceFill(info);
  }
  manager->next_input_byte += count;
  manager->bytes_in_buffer -= size_t(count);
}

void JpegSourceTerm(j_decompress_ptr) {}

void SetJpegStreamSource(j_decompress_ptr info, STREAM_DATA* stream) {
  // The record and its 4096-byte buffer come once per decompress object from the permanent pool,
  // which jpeg_destroy_decompress frees.
  if (info->src == nullptr) {
    auto* record = static_cast<JPEG_SOURCE_RECORD*>(
        (*info->mem->alloc_small)(j_common_ptr(info), JPOOL_PERMANENT, sizeof(JPEG_SOURCE_RECORD)));
    record->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(j_common_ptr(info), JPOOL_PERMANENT, kSourceBufferBytes));
    info->src = &record->manager;
  }
  auto* record = reinterpret_cast<JPEG_SOURCE_RECORD*>(info->src);
  record->manager.init_source = JpegSourceInit;
  record->manager.fill_input_buffer = JpegSourceFill;
  record->manager.skip_input_data = JpegSourceSkip;
  record->manager.resync_to_restart = jpeg_resync_to_restart;
  record->manager.term_source = JpegSourceTerm;
  record->stream = stream;
  // Bytes from here to the end, found by seeking to the end (whence 2) and back to the saved
  // position (whence 0).
  const int64_t here = stream->functions.Tell(stream->stream);
  stream->functions.Seek(stream->stream, 0, 2);
  record->streamSize = stream->functions.Tell(stream->stream) - here;
  stream->functions.Seek(stream->stream, here, 0);
  record->manager.bytes_in_buffer = 0;
  record->manager.next_input_byte = nullptr;
}

// What one decompression owns; it lives outside the frame that sets the jump point, so that its values are
// sound after a jump.
struct JpegLoad {
  jpeg_decompress_struct info;
  JPEG_ERROR_RECORD error;
  STREAM_DATA* stream;
  BASEIMAGE* image;
  int getFormatOnly;
  int exifMode;
  void* exifBuffer;
  uint32_t exifBufferSize;
  uint8_t* pixels;
};

// Gray is copied, three samples are stored in reverse order, and four samples collapse to three.
void ConvertScanline(const JSAMPLE* in, uint8_t* out, int components, JDIMENSION width) {
  if (components == 1) {
    std::memcpy(out, in, width);
  } else if (components == 3) {
    for (JDIMENSION x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  } else {
    // CMYK as stored by Adobe (inverted): the black sample scales the other three.
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
      // Example: samples 200, 100, 50 with black 128 give 25, 50, 100.
      out[0] = uint8_t(in[3] * in[2] / 255);
      out[1] = uint8_t(in[3] * in[1] / 255);
      out[2] = uint8_t(in[3] * in[0] / 255);
    }
  }
}

// Only the first saved marker counts, and it must be APP1 starting with kExif's six bytes. A null
// buffer asks the size and gets the length; a smaller buffer gets -1; otherwise the marker,
// signature included, is copied.
int ReadExif(JpegLoad* load) {
  const jpeg_saved_marker_ptr marker = load->info.marker_list;
  static constexpr uint8_t kExif[6] = {0x45, 0x78, 0x69, 0x66, 0x00, 0x00};
  if (marker == nullptr || marker->marker != JPEG_APP0 + 1 || marker->data_length < 6 ||
      std::memcmp(marker->data, kExif, 6) != 0) {
    return -1;
  }
  const uint32_t length = marker->data_length;
  if (load->exifBuffer == nullptr) return int(length);
  if (load->exifBufferSize < length) return -1;
  std::memcpy(load->exifBuffer, marker->data, length);
  return int(length);
}

// Runs the decompression; a libjpeg error jumps back here. Only load's fields are read after a jump.
int RunJpegLoad(JpegLoad* load) {
  load->info.err = InitJpegErrorRecord(&load->error);
  // Nonzero only after JpegErrorExit jumps back from any libjpeg call below.
  if (setjmp(load->error.jump) != 0) {
    jpeg_destroy_decompress(&load->info);
    TrackedFree(load->pixels);
    load->pixels = nullptr;
    return -1;
  }
  jpeg_create_decompress(&load->info);
  // A progressive file keeps all its coefficients in memory: libjpeg stops (with an error) beyond the cap.
  load->info.mem->max_memory_to_use = long(kBaseImageMaxBytes);
  SetJpegStreamSource(&load->info, load->stream);
  if (load->exifMode == 1) jpeg_save_markers(&load->info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&load->info, TRUE);
  // EXIF mode stops after the header, decoding no pixels.
  if (load->exifMode == 1) {
    const int result = ReadExif(load);
    jpeg_destroy_decompress(&load->info);
    return result;
  }
  BASEIMAGE* image = load->image;
  // Sizes only: no pixels, pitch 0, and the format field is left untouched.
  if (load->getFormatOnly != 0) {
    image->width = int32_t(load->info.image_width);
    image->height = int32_t(load->info.image_height);
    image->pitch = 0;
    image->pixels = nullptr;
    jpeg_destroy_decompress(&load->info);
    return 0;
  }
  // Sizes come from the file: refused before libjpeg allocates its buffers for them.
  if (uint64_t(load->info.image_width) * load->info.image_height * 4 > kBaseImageMaxBytes) {
    jpeg_destroy_decompress(&load->info);
    return -1;
  }
  jpeg_start_decompress(&load->info);
  const int components = load->info.output_components;
  // Any other component count jumps back with a colour-space error.
  if (components != 1 && components != 3 && components != 4) ERREXIT(&load->info, JERR_BAD_J_COLORSPACE);
  const int outComponents = components == 4 ? 3 : components;
  const JDIMENSION width = load->info.output_width;
  const JDIMENSION height = load->info.output_height;
  // Example: 1000 wide with 3 components gives a 3000-byte pitch; 800 rows need 2,400,000 bytes.
  const uint64_t pitch = uint64_t(width) * uint64_t(outComponents);
  if (pitch * height > kBaseImageMaxBytes) ERREXIT(&load->info, JERR_WIDTH_OVERFLOW);
  // Raw samples for one row, four per pixel for CMYK, from libjpeg's image pool.
  JSAMPARRAY scanline =
      (*load->info.mem->alloc_sarray)(j_common_ptr(&load->info), JPOOL_IMAGE, width * JDIMENSION(components), 1);
  load->pixels = static_cast<uint8_t*>(TrackedAlloc(size_t(pitch * height) + 1, kSource, __LINE__));
  if (load->pixels == nullptr) ERREXIT(&load->info, JERR_OUT_OF_MEMORY);
  while (load->info.output_scanline < height) {
    const JDIMENSION row = load->info.output_scanline;
    // A row that does not arrive counts as an error and jumps back.
    if (jpeg_read_scanlines(&load->info, scanline, 1) != 1) ERREXIT(&load->info, JERR_INPUT_EOF);
    // The row index was taken before the read, which advances output_scanline.
    ConvertScanline(scanline[0], load->pixels + size_t(row) * size_t(pitch), components, width);
  }
  jpeg_finish_decompress(&load->info);
  image->width = int32_t(width);
  image->height = int32_t(height);
  image->pitch = int32_t(pitch);
  if (outComponents == 1) SetPixelFormatGray(&image->format);
  else SetPixelFormatRGB8(&image->format);
  // Ownership moves to the image; clearing the field leaves the load holding nothing to free.
  image->pixels = load->pixels;
  load->pixels = nullptr;
  jpeg_destroy_decompress(&load->info);
  return 0;
}

}  // namespace

// A first byte other than 0xFF is refused so the next loader can try; the stream is rewound to 0
// either way, which the source's size measurement relies on. Load state is a zeroed heap block
// outside RunJpegLoad's frame.
int LoadJpegImageCore(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly, int exifMode, void* buffer,
                      uint32_t bufferSize) {
  uint8_t first = 0;
  const size_t got = stream->functions.Read(&first, 1, 1, stream->stream);
  stream->functions.Seek(stream->stream, 0, 0);
  if (got != 1 || first != 0xFF) return -1;
  JpegLoad* load = static_cast<JpegLoad*>(TrackedAllocZero(sizeof(JpegLoad), kSource, __LINE__));
  if (load == nullptr) return -1;
  load->stream = stream;
  load->image = image;
  load->getFormatOnly = getFormatOnly;
  load->exifMode = exifMode;
  load->exifBuffer = buffer;
  load->exifBufferSize = bufferSize;
  const int result = RunJpegLoad(load);
  TrackedFree(load);
  return result;
}

int LoadJpegImage(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly) {
  return LoadJpegImageCore(stream, image, getFormatOnly, 0, nullptr, 0);
}
