// libFuzzer target: the names a picture show reads before loading anything, the shape keywords, gradient codes
// and cut prefixes, taken from game data. No read may leave the name, and what is read must be self-consistent.
#include "runtime/picture_table/picture_show_names.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  const PictureShapeKeyword shape = ReadShapeKeyword(name);
  if (shape.known != (shape.shapeKind >= 0)) __builtin_trap();
  if (shape.shapeKind == 3 && shape.setsDirection && (shape.direction < 1 || shape.direction > 4)) __builtin_trap();
  if ((shape.shapeKind == 4 || shape.shapeKind == 5) && (name.size() != 15 || shape.direction < 0)) __builtin_trap();
  if (HasCutPrefix(name)) {
    const PictureCutPrefix cut = ReadCutPrefix(name);
    if (cut.cutX < 0 || cut.cutY < 0) __builtin_trap();
    if (cut.closed && cut.file.size() >= name.size()) __builtin_trap();
    if (!cut.closed && !cut.file.empty()) __builtin_trap();
  }
  for (size_t position = 0; position <= size + 1; position += 7) {
    if (ReadDecimalAt(name, position) < 0) __builtin_trap();
  }
  return 0;
}
