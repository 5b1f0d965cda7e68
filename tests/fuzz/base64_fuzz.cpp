// libFuzzer target: the Base64 expander of the library's packed texts, sized first and then decoded into a
// buffer of exactly that size and into the text itself (output never overtakes input).
#include "library/file/archive_base64.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const int64_t decoded = DecodeBase64(text, size, nullptr, 0);
  if (decoded < 0 || decoded > (int64_t{1} << 20)) return 0;
  std::vector<uint8_t> out(static_cast<size_t>(decoded));
  const int64_t again = DecodeBase64(text, size, out.data(), out.size());
  if (again >= 0 && again != decoded) __builtin_trap();
  if (static_cast<uint64_t>(decoded) <= size) {
    std::vector<char> inPlace(data, data + size);
    DecodeBase64(inPlace.data(), inPlace.size(), inPlace.data(), inPlace.size());
  }
  return 0;
}
