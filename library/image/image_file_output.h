// A file being written by an image saver. Every write is checked, and a file that could not be written whole is
// removed again, so that a full disk never leaves a truncated image behind that was reported as saved. Plain
// data only: the JPEG and PNG writers reach it from callbacks that may end in a long jump.
#pragma once

#include "library/file/file_handle.h"

#include <cstddef>

struct IMAGE_FILE_OUTPUT {
  HANDLE file;
  const char16_t* path;
  int failed;  // set by the first write that did not go through whole
};

// Deletes a file of that name and creates it new. 0, or -1 when it cannot be created.
int OpenImageFileOutput(IMAGE_FILE_OUTPUT* output, const char16_t* path);
// true when all size bytes were written; a failure is remembered in failed.
bool WriteImageFileOutput(IMAGE_FILE_OUTPUT* output, const void* data, size_t size);
// Closes the file. When succeeded is false, a write failed or the close fails, the file is deleted and -1 comes
// back; else 0. Harmless on an output that was never opened.
int CloseImageFileOutput(IMAGE_FILE_OUTPUT* output, bool succeeded);
