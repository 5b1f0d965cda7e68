#include "runtime/shell/archive_probe.h"

#include "library/core/char_code.h"
#include "platform/include/win_file.h"
#include "platform/include/win_folder.h"
#include "platform/include/win_kernel.h"

#include <climits>
#include <cstdint>
#include <string>

namespace {

// The header bytes the probe looks at: the signature, the version and the flags, which end at byte 48.
constexpr int kHeaderBytes = 64;
constexpr DWORD kFlagsEnd = 48;

std::u16string Widen(const char* utf8) {
  const int needed = TranscodeString(utf8, -1, TEXT_ENCODING_UTF8, nullptr, INT_MAX, TEXT_ENCODING_UTF16LE);
  if (needed <= 0) return {};
  std::u16string wide(static_cast<size_t>(needed) / 2, u'\0');
  TranscodeString(utf8, -1, TEXT_ENCODING_UTF8, wide.data(), needed, TEXT_ENCODING_UTF16LE);
  wide.resize(static_cast<size_t>(needed) / 2 - 1);
  return wide;
}

int Classify(const uint8_t* header, DWORD got) {
  // A file that ends before the flags does not hold a header, whatever its first bytes say.
  if (got < kFlagsEnd) return ARCHIVE_PROBE_NOT_ARCHIVE;
  const unsigned signature = header[0] | (header[1] << 8);
  const unsigned version = header[2] | (header[3] << 8);
  const uint32_t flags = header[44] | (header[45] << 8) | (header[46] << 16) | (static_cast<uint32_t>(header[47]) << 24);
  if (signature != 0x5844) return ARCHIVE_PROBE_NOT_ARCHIVE;
  if (version != 8) return ARCHIVE_PROBE_OTHER_VERSION;
  switch (flags >> 16) {
    case 0: return ARCHIVE_PROBE_VERSION_8;
    case 300: return ARCHIVE_PROBE_VERSION_8_VARIANT;
    default: return ARCHIVE_PROBE_UNKNOWN_VARIANT;
  }
}

}  // namespace

int ProbeArchiveHeader(const char* path) {
  if (path == nullptr || path[0] == '\0') return ARCHIVE_PROBE_NOTHING;
  const std::u16string wide = Widen(path);
  if (wide.empty()) return ARCHIVE_PROBE_NOTHING;
  HANDLE file = win::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    uint8_t header[kHeaderBytes] = {};
    DWORD got = 0;
    if (!win::ReadFile(file, header, kHeaderBytes, &got, nullptr)) got = 0;
    win::CloseHandle(file);
    return Classify(header, got);
  }
  // No such file: is there a folder (or file) of the name without its extension? Only a '.' of the last part
  // starts an extension; one in a folder name does not.
  std::u16string stem = wide;
  const size_t dot = stem.find_last_of(u'.');
  const size_t separator = stem.find_last_of(u"\\/");
  if (dot != std::u16string::npos && (separator == std::u16string::npos || dot > separator)) stem.resize(dot);
  return win::PathFileExistsW(stem.c_str()) ? ARCHIVE_PROBE_FOLDER_ONLY : ARCHIVE_PROBE_NOTHING;
}
