/*
 * Fills the shared error record: libjpeg's standard manager, messages silenced, and an exit that
 * long-jumps with 1 to the record's jump buffer.
 */
#include "library/image/jpeg_error.h"

namespace {

void QuietOutputMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* InitJpegErrorRecord(JPEG_ERROR_RECORD* record) {
  jpeg_error_mgr* manager = jpeg_std_error(&record->manager);
  manager->error_exit = JpegErrorExit;
  manager->output_message = QuietOutputMessage;
  return manager;
}

void JpegErrorExit(j_common_ptr info) {
  (*info->err->output_message)(info);
  std::longjmp(reinterpret_cast<JPEG_ERROR_RECORD*>(info->err)->jump, 1);
}
