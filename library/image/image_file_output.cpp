/*
 * Keeps one output file's handle, its path and a failure flag that stays set. Opening removes any
 * old file and creates a new one, every write after a short one is refused, and closing deletes
 * the file unless every step succeeded.
 */
#include "library/image/image_file_output.h"

int OpenImageFileOutput(IMAGE_FILE_OUTPUT* output, const char16_t* path) {
  output->file = nullptr;
  output->path = path;
  output->failed = 0;
  if (path == nullptr) return -1;
  DeleteFileByPath(path);
  output->file = WriteFileOpen(path);
  return output->file == nullptr ? -1 : 0;
}

bool WriteImageFileOutput(IMAGE_FILE_OUTPUT* output, const void* data, size_t size) {
  if (output->failed != 0 || output->file == nullptr) return false;
  if (size == 0) return true;
  size_t written = 0;
  WriteFileWrite(output->file, data, size, &written);
  // Once failed is set, every later write returns false at once, so one check at close covers them
  // all.
  if (written != size) output->failed = 1;
  return output->failed == 0;
}

int CloseImageFileOutput(IMAGE_FILE_OUTPUT* output, bool succeeded) {
  if (output->file == nullptr) return -1;
  // The close flushes: a full disk may show only here.
  const bool closed = WriteFileClose(output->file) != 0;
  output->file = nullptr;
  if (succeeded && closed && output->failed == 0) return 0;
  DeleteFileByPath(output->path);
  return -1;
}
