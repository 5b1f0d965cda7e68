// The temporary folder and temporary file names in Windows' shape.
#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"
#include "platform/kernel/file_object.h"
#include "platform/kernel/string_copy_out.h"
#include "platform/kernel/utf_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// TMPDIR is used only when it is set, not empty and names a folder; otherwise "/tmp". The result
// always ends in '/', so TMPDIR="/var/tmp" gives "/var/tmp/".
std::string TempFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = (env && *env) ? env : "/tmp";
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) folder = "/tmp";
  if (folder.back() != '/') folder.push_back('/');
  return folder;
}

// folder + separator + up to three prefix characters + the number in hexadecimal + ".TMP".
std::string TempName(const std::string& folder, const std::u32string& prefix, UINT number) {
  std::string name = folder;
  // A folder already ending in '/' or '\\' gets no second separator.
  if (!name.empty() && name.back() != '/' && name.back() != '\\') name.push_back('/');
  std::u16string prefix16;
  // At most three code points of the prefix are kept, written as UTF-16 so Utf16ToUtf8 can encode
  // them; above 0xFFFF a surrogate pair is built, e.g. U+1F600 becomes 0xD83D 0xDE00.
  for (size_t i = 0; i < prefix.size() && i < 3; ++i) {
    char32_t c = prefix[i];
    if (c < 0x10000) {
      prefix16.push_back(static_cast<char16_t>(c));
    } else {
      prefix16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      prefix16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  name += kernel::Utf16ToUtf8(prefix16.c_str());
  char hex[16];
  // Upper-case hex without leading zeros: 0x1A2B gives "1A2B.TMP". The number is at most 0xFFFF
  // here, so the buffer is ample.
  std::snprintf(hex, sizeof hex, "%X.TMP", number);
  name += hex;
  return name;
}

// Joins each valid surrogate pair into one code point (0xD83D 0xDE00 gives 0x1F600); an unpaired
// surrogate is kept as its own value.
std::u32string CodePoints(const std::u16string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The name's number and the file itself when unique is 0; 0 and no file on failure.
UINT MakeTempName(const std::string& folder, const std::u32string& prefix, UINT unique, std::string& name) {
  // With a caller's number only its low 16 bits count, and no file is created or checked.
  if (unique != 0) {
    name = TempName(folder, prefix, unique & 0xFFFF);
    win::SetLastError(NO_ERROR);
    return unique & 0xFFFF;
  }
  // Shared by all threads, so two calls in the same clock tick still start at different numbers.
  static std::atomic<UINT> counter{0};
  UINT start = static_cast<UINT>(
      (std::chrono::steady_clock::now().time_since_epoch().count() / 1000 + getpid() + counter++) & 0xFFFF);
  // Resolved once, so the returned name carries the folder in the form Linux opens.
  std::string osFolder = kernel::ResolveFilePath(folder);
  // Tries each 16-bit number once, wrapping from start; 0 is skipped because 0 reports failure.
  for (UINT k = 0; k < 0x10000; ++k) {
    UINT number = ((start + k) & 0xFFFF);
    if (number == 0) continue;
    std::string candidate = TempName(osFolder, prefix, number);
    // O_EXCL makes creation fail when the name exists, so the file is reserved even if another
    // process picks the same number.
    int fd = open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      name = candidate;
      win::SetLastError(NO_ERROR);
      return number;
    }
    // Only EEXIST moves on to the next number; ENOENT means the folder itself is missing, hence
    // path not found.
    if (errno != EEXIST) {
      win::SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : kernel::FileErrorFromErrno(errno));
      return 0;
    }
  }
  // Every number in the folder is taken.
  win::SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

}  // namespace

namespace win {

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) { return kernel::CopyOut(TempFolder(), bufferLength, buffer); }

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  return kernel::CopyOut(kernel::Utf8ToUtf16(TempFolder().c_str()), bufferLength, buffer);
}

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name) {
  if (!folder || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string made;
  // The prefix goes through UTF-16 to code points so the three-character limit counts characters,
  // not bytes.
  UINT number = MakeTempName(folder, CodePoints(kernel::Utf8ToUtf16(prefix ? prefix : "")), unique, made);
  if (number == 0) return 0;
  // MAX_PATH counts the terminator; a file this call created is removed so the failure leaves
  // nothing behind.
  if (made.size() + 1 > MAX_PATH) {
    if (unique == 0) unlink(made.c_str());
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  made.copy(name, made.size());
  name[made.size()] = 0;
  return number;
}

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name) {
  if (!folder || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string made;
  UINT number = MakeTempName(kernel::Utf16ToUtf8(folder), CodePoints(prefix ? std::u16string(prefix) : u""), unique,
                             made);
  if (number == 0) return 0;
  std::u16string wide = kernel::Utf8ToUtf16(made.c_str());
  // Here the length is measured in UTF-16 units, as the caller's buffer holds them.
  if (wide.size() + 1 > MAX_PATH) {
    if (unique == 0) unlink(made.c_str());
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  wide.copy(name, wide.size());
  name[wide.size()] = 0;
  return number;
}

}  // namespace win
