// The libjpeg error record shared by the JPEG loader and writer: libjpeg's standard error manager with its
// error exit replaced, followed by the jump buffer that the exit jumps to. Frames between the set jump point and
// libjpeg hold no C++ objects with destructors.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JPEG_ERROR_RECORD {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Sets up the record over jpeg_std_error with JpegErrorExit; the library's messages are not printed (a refusal
// is silent: the next loader is tried).
jpeg_error_mgr* InitJpegErrorRecord(JPEG_ERROR_RECORD* record);
// libjpeg's error exit: long jump to the record's jump buffer with 1; never returns.
[[noreturn]] void JpegErrorExit(j_common_ptr info);
