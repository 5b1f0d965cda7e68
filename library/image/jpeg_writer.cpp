// The JPEG writer over libjpeg: a destination manager of our own writes 4096-byte blocks to the file and turns
// a failed write into libjpeg's error, which jumps back to the writer.
#include "library/core/tracked_memory.h"
#include "library/image/image_file_output.h"
#include "library/image/image_writers.h"
#include "library/image/jpeg_error.h"
#include "library/image/writer_path.h"
#include "library/image/writer_rows.h"

#include <jerror.h>

namespace {

constexpr const char* kSource = "UseCLib";
constexpr size_t kDestBufferBytes = 4096;

// manager must stay first: libjpeg holds &manager as info->dest, and the callbacks cast it back to
// the record.
struct JPEG_DEST_RECORD {
  jpeg_destination_mgr manager;
  IMAGE_FILE_OUTPUT* output;
  JOCTET* buffer;
};

// Called by jpeg_start_compress; the buffer comes from the image pool, so libjpeg frees it.
void JpegDestInit(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JPEG_DEST_RECORD*>(info->dest);
  dest->buffer = static_cast<JOCTET*>((*info->mem->alloc_small)(j_common_ptr(info), JPOOL_IMAGE, kDestBufferBytes));
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kDestBufferBytes;
}

boolean JpegDestEmpty(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JPEG_DEST_RECORD*>(info->dest);
  // libjpeg calls this only when the buffer is full, so all 4096 bytes go out; a failed write
  // jumps back to RunJpegWrite, which returns -1.
  if (!WriteImageFileOutput(dest->output, dest->buffer, kDestBufferBytes)) ERREXIT(info, JERR_FILE_WRITE);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kDestBufferBytes;
  return TRUE;
}

void JpegDestTerm(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JPEG_DEST_RECORD*>(info->dest);
  // Only the used part is written: with 1000 bytes still free, 3096 go out.
  const size_t held = kDestBufferBytes - dest->manager.free_in_buffer;
  if (held != 0 && !WriteImageFileOutput(dest->output, dest->buffer, held)) ERREXIT(info, JERR_FILE_WRITE);
}

// What one compression owns, outside the frame that sets the jump point.
struct JpegWrite {
  jpeg_compress_struct info;
  JPEG_ERROR_RECORD error;
  IMAGE_FILE_OUTPUT output;
  BASEIMAGE* image;
  int quality;
  uint8_t** rows;
  int rowCount;
};

int RunJpegWrite(JpegWrite* w) {
  w->info.err = InitJpegErrorRecord(&w->error);
  // Reached when any libjpeg call or callback below raises an error; the rows are freed and the
  // compressor is destroyed.
  if (setjmp(w->error.jump) != 0) {
    FreeWriterRows(w->rows, w->rowCount);
    w->rows = nullptr;
    jpeg_destroy_compress(&w->info);
    return -1;
  }
  jpeg_create_compress(&w->info);
  // Allocated once in the permanent pool and reused; the callbacks are set every time.
  if (w->info.dest == nullptr) {
    w->info.dest = static_cast<jpeg_destination_mgr*>(
        (*w->info.mem->alloc_small)(j_common_ptr(&w->info), JPOOL_PERMANENT, sizeof(JPEG_DEST_RECORD)));
  }
  auto* dest = reinterpret_cast<JPEG_DEST_RECORD*>(w->info.dest);
  dest->manager.init_destination = JpegDestInit;
  dest->manager.empty_output_buffer = JpegDestEmpty;
  dest->manager.term_destination = JpegDestTerm;
  dest->output = &w->output;
  // Negative sizes become 0, which libjpeg rejects at start, jumping back.
  w->info.image_width = JDIMENSION(w->image->width > 0 ? w->image->width : 0);
  w->info.image_height = JDIMENSION(w->image->height > 0 ? w->image->height : 0);
  // Three-component RGB, matching the 3 passed to MakeWriterRows below.
  w->info.input_components = 3;
  w->info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&w->info);
  jpeg_set_quality(&w->info, w->quality, TRUE);
  jpeg_start_compress(&w->info, TRUE);
  // Recorded before the rows exist, so the jump path frees the right count.
  w->rowCount = int(w->info.image_height);
  w->rows = MakeWriterRows(w->image, 3);
  if (w->rows == nullptr) ERREXIT(&w->info, JERR_OUT_OF_MEMORY);
  jpeg_write_scanlines(&w->info, w->rows, w->info.image_height);
  jpeg_finish_compress(&w->info);
  jpeg_destroy_compress(&w->info);
  FreeWriterRows(w->rows, w->rowCount);
  w->rows = nullptr;
  return 0;
}

}  // namespace

// Chooses the path (narrowPath converted when path is null), opens the file and runs the
// compression; CloseImageFileOutput is told whether it succeeded, and its result is returned.
int WriteJpegFile(const char16_t* path, const char* narrowPath, BASEIMAGE* image, int quality) {
  // Room for the converted narrow path.
  char16_t pathBuffer[kWriterPathBytes / sizeof(char16_t)];
  const char16_t* chosen = ChooseWriterPath(path, narrowPath, pathBuffer);
  if (chosen == nullptr || image == nullptr) return -1;
  auto* w = static_cast<JpegWrite*>(TrackedAllocZero(sizeof(JpegWrite), kSource, __LINE__));
  if (w == nullptr) return -1;
  if (OpenImageFileOutput(&w->output, chosen) != 0) {
    TrackedFree(w);
    return -1;
  }
  w->image = image;
  w->quality = quality;
  const int written = RunJpegWrite(w);
  const int result = CloseImageFileOutput(&w->output, written == 0);
  TrackedFree(w);
  return result;
}
