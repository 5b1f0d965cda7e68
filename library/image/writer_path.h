// The path a writer opens: the wide path, or the narrow one converted into the caller's buffer.
#pragma once

#include "library/core/char_code.h"

#include <cstddef>

inline constexpr size_t kWriterPathBytes = 1024;

inline const char16_t* ChooseWriterPath(const char16_t* path, const char* narrowPath, char16_t* buffer) {
  if (path != nullptr) return path;
  if (narrowPath == nullptr) return nullptr;
  if (TranscodeString(narrowPath, -1, GetNarrowTextEncoding(), buffer, int(kWriterPathBytes),
                      GetWideTextEncoding()) <= 0) {
    return nullptr;
  }
  return buffer;
}
