// libFuzzer target: the library's formatted scan engine. The input holds a format and the text scanned with it
// (split at the first zero byte); the first byte chooses the character format of both. Results go to buffers
// large enough for anything the format can store, with every argument a pointer of the widest kind.
#include "library/core/char_code.h"
#include "library/core/format_scan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A width is always given to %s, %c and %[ by a format worth scanning; without one the buffer must hold the
// whole input, which these do (each is larger than any input the fuzzer makes).
constexpr size_t kSlotBytes = 8192;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 2048) return 0;
  static const int kFormats[] = {65001, 932, 1200, 1252};
  const int format = kFormats[data[0] % 4];
  const int unit = FormatCodeUnitBytes(format);
  const uint8_t* rest = data + 1;
  const size_t restSize = size - 1;
  const void* zero = std::memchr(rest, 0, restSize);
  const size_t formatBytes = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - rest) : restSize;
  // Both strings end in a whole zero unit of their format.
  // Eight result pointers are passed: a format that could ask for more is not a scan a caller can make.
  size_t percents = 0;
  for (size_t i = 0; i < formatBytes; ++i) percents += rest[i] == '%' ? 1 : 0;
  if (percents > 8) return 0;
  std::vector<uint8_t> pattern(rest, rest + formatBytes);
  pattern.resize(pattern.size() + 4, 0);
  std::vector<uint8_t> input(rest + (formatBytes < restSize ? formatBytes + 1 : restSize), rest + restSize);
  input.resize(input.size() + 4, 0);
  if (unit == 2) {
    pattern.resize(pattern.size() + pattern.size() % 2, 0);
    input.resize(input.size() + input.size() % 2, 0);
  }
  static std::vector<uint8_t> slots(kSlotBytes * 8);
  std::memset(slots.data(), 0, slots.size());
  uint8_t* s = slots.data();
  CodeSScanf(format, 0, format, 1200, input.data(), pattern.data(), s, s + kSlotBytes, s + 2 * kSlotBytes,
             s + 3 * kSlotBytes, s + 4 * kSlotBytes, s + 5 * kSlotBytes, s + 6 * kSlotBytes, s + 7 * kSlotBytes);
  return 0;
}
