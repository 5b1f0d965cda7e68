// Hands a string to a caller's buffer the way the Windows functions that fill a path buffer do.
#pragma once

#include "platform/include/windows_types.h"

#include <string>

namespace kernel {

// Copies text and its terminator when it fits: the length without the terminator; else the size needed with
// it, leaving the buffer alone.
template <class Char>
DWORD CopyOut(const std::basic_string<Char>& text, DWORD bufferLength, Char* buffer) {
  DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (!buffer || bufferLength < needed) return needed;
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return needed - 1;
}

}  // namespace kernel
