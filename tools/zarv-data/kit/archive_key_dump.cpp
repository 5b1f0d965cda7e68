/*
 * Reads an archive key file, undoes the XOR scrambling of its middle area with the CRT-style
 * generator seeded from the file's seed byte, and checks the key length, extension index and check
 * byte. It then asks the runtime's DecodeArchiveKeyFile for its own verdict. Only when the local
 * checks and the runtime both accept the file does it print the fields, the offsets of the key
 * bytes and whether the file's name is one the runtime searches for. Every refusal goes to
 * standard error with exit code 1. The unscrambling repeats the one in MakeArchiveKeyFile, so seed
 * handling and range must stay the same in both.
 */
#include "tools/zarv-data/kit/archive_key_dump.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "runtime/data/archive_key_file.h"
#include "runtime/data/crt_random.h"
#include "runtime/services/text_encoding.h"
#include "tools/zarv-data/kit/database_dump.h"
#include "tools/zarv-data/kit/kit_files.h"

namespace {

// The runtime reads no key file of 16 MiB or more.
constexpr uintmax_t kMaxKeyFileBytes = (16u << 20) - 1;

// Folds only A to Z; bytes of 0x80 and up pass unchanged, so non-ASCII letters compare byte for
// byte.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The runtime's search position of a file name (1 to 40, names compared in any letter case as the file back end
// does), or 0 when the runtime never looks for it.
int CandidatePosition(const std::string& fileName) {
  // Counts with base names outer and extensions inner, so each base takes a run of consecutive
  // positions, one per extension, and the first matching pair wins.
  int position = 0;
  for (const char* base : kArchiveKeyBaseNames) {
    for (const char16_t* extension : kArchiveKeyExtensions) {
      ++position;
      // Both sides are lowered on each comparison; the wide extension is converted to UTF-8 before
      // it is joined to the base name.
      if (LowerAscii(fileName) == LowerAscii(base + std::string(WideToUtf8(extension)))) return position;
    }
  }
  return 0;
}

// Formats as 0x followed by at least two uppercase hex digits, so a check byte of 0x95 prints as
// "0x95".
std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", value);
  return text;
}

}  // namespace

int RunDumpKeyCommand(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  // The size limit keeps files the runtime would not read out of memory.
  if (!ReadInspectedFile(path, kMaxKeyFileBytes, bytes, error)) {
    std::fprintf(stderr, "zarv-data: %s\n", error.c_str());
    return 1;
  }
  // Longer files pass; only the fixed offsets inside the first kArchiveKeyFileSize bytes are
  // looked at.
  if (bytes.size() < static_cast<size_t>(kArchiveKeyFileSize)) {
    std::fprintf(stderr, "zarv-data: %s has %zu bytes, fewer than the %d of an archive key file\n", path.c_str(),
                 bytes.size(), kArchiveKeyFileSize);
    return 1;
  }
  // The fields as the runtime sees them, after removing the scrambling of the middle area.
  std::vector<uint8_t> plain = bytes;
  // The seed is taken from the stored bytes before any unscrambling, because the generator has to
  // start from it.
  const uint8_t seed = plain[kArchiveKeySeedOffset];
  CrtSrand(seed);
  // Each byte in [start, end) is XORed with bits 12 to 19 of the next generator value, the same
  // stream the writer applies, so a second XOR restores the plain bytes; the byte at the end
  // offset, the check byte, is outside the range.
  for (int32_t i = kArchiveKeyScrambleStart; i < kArchiveKeyScrambleEnd; ++i) {
    plain[static_cast<size_t>(i)] ^= static_cast<uint8_t>((CrtRand() >> 12) & 0xFF);
  }
  // Length and extension index come from the unscrambled copy; as single bytes they range from 0
  // to 255.
  const int32_t length = plain[kArchiveKeyLengthOffset];
  const int32_t extensionIndex = plain[kArchiveKeyExtensionOffset];
  const uint8_t checkByte = plain[kArchiveKeyScrambleEnd];
  std::string faults;
  // Joins fault texts with "; " so every failed check is reported in one message.
  const auto fault = [&faults](const std::string& text) { faults += (faults.empty() ? "" : "; ") + text; };
  if (length > kArchiveKeyMaxLength) {
    fault("its key length " + std::to_string(length) + " is above " + std::to_string(kArchiveKeyMaxLength));
  }
  if (extensionIndex > 7) fault("its extension index " + std::to_string(extensionIndex) + " is above 7");
  if (checkByte != kArchiveKeyCheckByte) {
    fault("its check byte is " + Hex(checkByte) + ", not " + Hex(kArchiveKeyCheckByte));
  }

  std::string key;
  std::string extension;
  // The runtime decodes the raw, still scrambled bytes on its own; its refusal counts even when
  // every local check passed.
  const bool valid = DecodeArchiveKeyFile(std::string(bytes.begin(), bytes.end()), key, extension);
  if (!faults.empty() || !valid) {
    // When only the runtime refuses, no specific reason is known here.
    if (faults.empty()) faults = "the runtime refuses it";
    std::fprintf(stderr, "zarv-data: %s is no valid archive key file: %s\n", path.c_str(), faults.c_str());
    return 1;
  }

  std::string out = "key file: " + std::to_string(bytes.size()) + " bytes\n";
  out += "seed " + std::to_string(seed) + "\n";
  out += "extension " + std::to_string(extensionIndex) + " " + QuotedDumpText(extension) + "\n";
  // Integer division: if the spread were 1000 and the length 8, key bytes would sit 125 apart; a
  // zero length gives stride 0 and no offsets.
  const int32_t stride = length > 0 ? kArchiveKeySpread / length : 0;
  out += "key length " + std::to_string(length) + ", stride " + std::to_string(stride) + "\n";
  out += "key " + QuotedDumpText(key) + (length == 0 ? " (empty: the runtime takes it as no key file)" : "") + "\n";
  out += "offsets [";
  // Key byte k sits at the first byte plus k times the stride, the same positions the writer
  // fills.
  for (int32_t k = 0; k < length; ++k) out += (k == 0 ? "" : " ") + std::to_string(kArchiveKeyFirstByte + k * stride);
  out += "]\ncheck byte " + Hex(checkByte) + " at " + std::to_string(kArchiveKeyScrambleEnd) + "\n";
  // Only the last path component is matched, so folders do not matter; u8path takes the path as
  // UTF-8.
  const std::string fileName = std::filesystem::u8path(path).filename().string();
  // 0 means no base and extension pair matched.
  const int position = CandidatePosition(fileName);
  out += "name " + QuotedDumpText(fileName);
  out += position > 0 ? ": the runtime's candidate " + std::to_string(position) + " of 40\n"
                      : std::string(": not looked for by the runtime (it tries Game, List, Data2, GameFile, "
                                    "BasicData2 with .zarv, .data, .pak, .bin, .assets, .content, .res, .resource)\n");
  std::fputs(out.c_str(), stdout);
  return 0;
}
