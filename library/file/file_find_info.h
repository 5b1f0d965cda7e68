// The find result of the file layer, wide and narrow.
#pragma once

#include "library/core/system_base.h"

#include <cstdint>

inline constexpr int FILE_FIND_NAME_UNITS = 260;

struct FILE_FIND_INFO {
  char16_t name[FILE_FIND_NAME_UNITS];  // with its terminator
  int32_t directory;                    // 1 for a directory, else 0
  int64_t size;
  DATE_RECORD creationTime;  // local time
  DATE_RECORD lastWriteTime;
};

struct FILE_FIND_INFO_NARROW {
  char name[FILE_FIND_NAME_UNITS];  // the library's narrow format
  int32_t directory;
  int64_t size;
  DATE_RECORD creationTime;
  DATE_RECORD lastWriteTime;
};

// The name converted between the narrow and the wide format (cut at the last whole character that fits), the
// other fields copied. 0.
int FindInfoNarrowToWide(const FILE_FIND_INFO_NARROW* source, FILE_FIND_INFO* destination);
int FindInfoWideToNarrow(const FILE_FIND_INFO* source, FILE_FIND_INFO_NARROW* destination);
