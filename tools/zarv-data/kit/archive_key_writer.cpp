/*
 * Builds an archive key file image step by step. Pseudo-random filler comes first, then the
 * extension index, seed and length bytes, the key bytes spread at a fixed stride and the check
 * byte. The XOR scrambling of the middle area is applied last, and the result is cut or
 * zero-padded to the requested size.
 */
#include "tools/zarv-data/kit/archive_key_writer.h"

#include <algorithm>

#include "runtime/data/archive_key_file.h"
#include "runtime/data/crt_random.h"

std::vector<uint8_t> MakeArchiveKeyFile(const std::string& key, const ArchiveKeyFileSettings& settings) {
  std::vector<uint8_t> file(static_cast<size_t>(kArchiveKeyFileSize), 0);
  uint32_t filler = settings.fillerSeed;
  for (uint8_t& b : file) {
    // A linear congruential step; bits 16 to 23 of each state make the filler byte, so equal
    // fillerSeeds give equal filler.
    filler = filler * 1103515245u + 12345u;
    b = static_cast<uint8_t>(filler >> 16);
  }
  file[kArchiveKeyExtensionOffset] = settings.extensionIndex;
  file[kArchiveKeySeedOffset] = settings.seed;
  // Keys longer than 255 bytes are cut to 255, the most the length byte can hold.
  const int32_t length = static_cast<int32_t>(std::min<size_t>(key.size(), 255));
  file[kArchiveKeyLengthOffset] = static_cast<uint8_t>(settings.lengthOverride >= 0 ? settings.lengthOverride : length);
  if (length > 0) {
    const int32_t stride = kArchiveKeySpread / length;
    for (int32_t k = 0; k < length; ++k) {
      file[static_cast<size_t>(kArchiveKeyFirstByte + k * stride)] = static_cast<uint8_t>(key[static_cast<size_t>(k)]);
    }
  }
  file[kArchiveKeyScrambleEnd] = settings.checkByte;
  // Scrambling comes last so it covers whatever was placed inside the range above; the dump
  // command reverses it with the same seed.
  CrtSrand(settings.seed);
  for (int32_t i = kArchiveKeyScrambleStart; i < kArchiveKeyScrambleEnd; ++i) {
    file[static_cast<size_t>(i)] ^= static_cast<uint8_t>((CrtRand() >> 12) & 0xFF);
  }
  // A negative size gives an empty file, a smaller one cuts the form, and a larger one pads with
  // zero bytes.
  file.resize(static_cast<size_t>(std::max<int32_t>(settings.size, 0)));
  return file;
}
