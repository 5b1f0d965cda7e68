#include "library/file/archive_key.h"

#include "library/file/archive_crc32.h"

#include <cstring>
#include <vector>

void Archive_MakeKey(const void* keyString, size_t length, uint8_t key[ARCHIVE_KEY_SIZE]) {
  const auto* s = static_cast<const uint8_t*>(keyString);
  static const uint8_t kEmpty[1] = {0};
  if (s == nullptr) s = kEmpty;
  if (length == 0) length = std::strlen(reinterpret_cast<const char*>(s));

  // Short key strings are lengthened with the default one, and then measured again up to the first zero, so a
  // zero inside the given bytes still ends the string.
  std::vector<uint8_t> lengthened;
  if (length < 4) {
    lengthened.assign(s, s + length);
    lengthened.insert(lengthened.end(), ARCHIVE_DEFAULT_KEY_STRING,
                      ARCHIVE_DEFAULT_KEY_STRING + sizeof(ARCHIVE_DEFAULT_KEY_STRING));
    s = lengthened.data();
    length = std::strlen(reinterpret_cast<const char*>(s));
  }

  std::vector<uint8_t> even, odd;
  even.reserve(length / 2 + 1);
  odd.reserve(length / 2 + 1);
  for (size_t i = 0; i < length; ++i) (i % 2 == 0 ? even : odd).push_back(s[i]);
  const uint32_t c1 = Archive_Crc32(even.data(), even.size());
  const uint32_t c2 = Archive_Crc32(odd.data(), odd.size());
  for (int i = 0; i < 4; ++i) key[i] = static_cast<uint8_t>(c1 >> (8 * i));
  for (int i = 0; i < 3; ++i) key[4 + i] = static_cast<uint8_t>(c2 >> (8 * i));
}

void Archive_XorKey(void* data, uint64_t length, uint64_t position, const uint8_t key[ARCHIVE_KEY_SIZE]) {
  auto* p = static_cast<uint8_t*>(data);
  // 56 bytes is a whole number of both 7-byte keys and 8-byte words, so the repeated key can be XORed a word
  // at a time once the key phase is known.
  uint8_t pattern[56 + 8];
  const unsigned phase = static_cast<unsigned>(position % ARCHIVE_KEY_SIZE);
  for (unsigned i = 0; i < sizeof(pattern); ++i) pattern[i] = key[(phase + i) % ARCHIVE_KEY_SIZE];

  uint64_t i = 0;
  while (i + 56 <= length) {
    for (int w = 0; w < 7; ++w) {
      uint64_t a, b;
      std::memcpy(&a, p + i + 8 * w, 8);
      std::memcpy(&b, pattern + 8 * w, 8);
      a ^= b;
      std::memcpy(p + i + 8 * w, &a, 8);
    }
    i += 56;
  }
  for (unsigned j = 0; i < length; ++i, ++j) p[i] ^= pattern[j];
}
