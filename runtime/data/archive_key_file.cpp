/*
 * Finds and decodes the archive key file. ReadArchiveKeyFile builds candidate paths in the chosen
 * folder and takes the first one that exists. ReadKeyFileBytes loads that file whole.
 * DecodeArchiveKeyFile unscrambles its own copy of the bytes with the random sequence seeded from
 * one stored byte, checks the length, the extension index and the check byte, and picks the key
 * bytes spread evenly through the body. Nothing is kept between calls, and a failure at any step
 * yields the empty key.
 */
#include "runtime/data/archive_key_file.h"

#include <vector>

#include "platform/include/win_file.h"
#include "platform/include/win_folder.h"
#include "runtime/data/crt_random.h"
#include "runtime/data/game_folders.h"
#include "runtime/services/path_helpers.h"
#include "runtime/services/text_encoding.h"

namespace {

// Reads the whole file into `bytes`. It gives false when the file does not open, is 16 MiB or
// more, or reads short. A zero-length file succeeds with empty bytes, which the decoder then
// rejects as too short.
bool ReadKeyFileBytes(const std::u16string& path, std::string& bytes) {
  HANDLE file = win::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = win::GetFileSize(file, &high);
  // A key file is small; anything of 16 MiB or more is not one.
  bool ok = size != INVALID_FILE_SIZE && high == 0 && size < (16u << 20);
  if (ok) {
    bytes.assign(size, '\0');
    DWORD read = 0;
    ok = size == 0 || (win::ReadFile(file, bytes.data(), size, &read, nullptr) && read == size);
  }
  // The handle is closed whether or not the read succeeded.
  win::CloseHandle(file);
  return ok;
}

}  // namespace

bool DecodeArchiveKeyFile(std::string bytes, std::string& key, std::string& archiveExtension) {
  if (bytes.size() < static_cast<size_t>(kArchiveKeyFileSize)) return false;
  // Bytes are read as unsigned, so the length and extension index range over 0-255 and never go
  // negative. Writes go to `bytes`, the function's own copy taken by value.
  auto at = [&bytes](int32_t offset) -> uint8_t& { return reinterpret_cast<uint8_t&>(bytes[static_cast<size_t>(offset)]); };
  // The seed, length and extension offsets all lie below the scrambled range, so they are used
  // exactly as stored.
  CrtSrand(at(kArchiveKeySeedOffset));
  for (int32_t i = kArchiveKeyScrambleStart; i < kArchiveKeyScrambleEnd; ++i) {
    // Each byte in [start, end) is XORed with bits 12-19 of the next random value, so the scramble
    // depends on the seed and on this exact order of calls.
    at(i) ^= static_cast<uint8_t>((CrtRand() >> 12) & 0xFF);
  }
  const int32_t length = at(kArchiveKeyLengthOffset);
  const int32_t extensionIndex = at(kArchiveKeyExtensionOffset);
  // Both values are 0-255 here, so only the upper bounds need checking.
  if (length > kArchiveKeyMaxLength || extensionIndex > 7 || at(kArchiveKeyScrambleEnd) != kArchiveKeyCheckByte) {
    return false;
  }
  key.clear();
  if (length > 0) {
    // For a length of 5 the stride is 22705 / 5 = 4541, so the key comes from offsets 30, 4571,
    // 9112, 13653 and 18194. Even at length 127 the last offset, 22458, stays below the check
    // byte.
    const int32_t stride = kArchiveKeySpread / length;
    for (int32_t k = 0; k < length; ++k) key.push_back(static_cast<char>(at(kArchiveKeyFirstByte + k * stride)));
  }
  archiveExtension = WideToUtf8(kArchiveKeyExtensions[extensionIndex]);
  return true;
}

std::string ReadArchiveKeyFile(int place, std::string& archiveExtension) {
  if (place != -1 && place != 0) return std::string();
  std::u16string folder = GetExeFolderWide();
  if (place == 0) {
    std::string dataFolder = DataFolderPath;
    if (!dataFolder.empty()) dataFolder.pop_back();  // the name ends in "/"
    // The data folder is appended with its trailing slash replaced by a backslash.
    folder += Utf8ToWide(dataFolder.c_str());
    folder += u"\\";
  }
  // The first candidate that exists; when none does, the last one, whose opening then fails.
  std::u16string path;
  for (const char* base : kArchiveKeyBaseNames) {
    for (const char16_t* extension : kArchiveKeyExtensions) {
      path = folder + Utf8ToWide(base) + extension;
      // The goto leaves `path` holding the candidate that was found.
      if (win::PathFileExistsW(path.c_str())) goto found;
    }
  }
found:
  std::string bytes;
  if (!ReadKeyFileBytes(path, bytes)) return std::string();
  std::string key;
  std::string extension;
  if (!DecodeArchiveKeyFile(std::move(bytes), key, extension)) return std::string();
  // The caller's extension changes only after a successful decode.
  archiveExtension = extension;
  return key;
}
