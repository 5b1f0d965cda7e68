#include "library/file/file_path.h"

#include "library/core/char_code.h"
#include "library/file/file_system.h"

#include <string>
#include <vector>

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Length of a drive prefix ("C:", or any run of letters and digits followed by ':'), including the ':'; 0 when
// the text does not begin with one.
size_t DrivePrefixLength(const char16_t* text) {
  size_t n = 0;
  while (IsAsciiLetterOrDigit(text[n])) ++n;
  return (n > 0 && text[n] == u':') ? n + 1 : 0;
}

// Copies at most what fits (whole surrogate pairs only) and terminates. False when the text was cut or the
// destination cannot even hold the terminator. A null destination takes nothing and counts as fitting.
bool CopyBounded(char16_t* dest, size_t destBytes, const char16_t* src, size_t length) {
  if (!dest) return true;
  size_t capacity = destBytes / sizeof(char16_t);
  if (capacity == 0) return false;
  size_t n = length;
  bool cut = false;
  if (n > capacity - 1) {
    n = capacity - 1;
    cut = true;
    // Never leave half of a surrogate pair behind.
    if (n > 0 && src[n - 1] >= 0xD800 && src[n - 1] <= 0xDBFF) --n;
  }
  for (size_t i = 0; i < n; ++i) dest[i] = src[i];
  dest[n] = 0;
  return !cut;
}

size_t Length16(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Takes the last part off the output, never below floor (the drive or the root). The separator before the part
// goes with it.
void RemoveLastPart(std::u16string& out, size_t floor) {
  size_t i = out.size();
  while (i > floor && !IsSeparator(out[i - 1])) --i;
  if (i > floor && IsSeparator(out[i - 1])) --i;
  out.resize(i);
}

// Builds the full path of path against the current directory current (itself made full the same way). floor
// receives the length of the part of the output that ".." cannot remove.
void BuildFullPath(const char16_t* path, const char16_t* current, std::u16string& out, size_t& floor) {
  out.clear();
  floor = 0;
  const char16_t* p = path;
  size_t drive = DrivePrefixLength(p);
  if (IsSeparator(p[0]) && IsSeparator(p[1])) {
    // Two leading separators: one '\\' stands for them (a network path on Windows, the root on Linux).
    out = u"\\";
    floor = 1;
    p += 2;
  } else if (drive > 0) {
    out.assign(p, drive);
    floor = drive;
    p += drive;
    if (IsSeparator(*p)) ++p;
  } else if (IsSeparator(p[0])) {
    // Rooted: on the current directory's drive when it has one, else at the root of a Linux file system.
    size_t currentDrive = current ? DrivePrefixLength(current) : 0;
    if (currentDrive > 0) {
      out.assign(current, currentDrive);
      floor = currentDrive;
    } else {
      out = u"\\";
      floor = 1;
    }
    ++p;
  } else if (current && current[0]) {
    BuildFullPath(current, nullptr, out, floor);
  }

  while (*p) {
    const char16_t* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    size_t length = static_cast<size_t>(p - start);
    if (*p) ++p;
    if (length == 0) continue;
    if (length == 1 && start[0] == u'.') continue;
    if (length == 2 && start[0] == u'.' && start[1] == u'.') {
      RemoveLastPart(out, floor);
      continue;
    }
    if (!out.empty() && !IsSeparator(out.back())) out.push_back(u'\\');
    out.append(start, length);
  }
}

}  // namespace

int ConvertToFullPath(const char16_t* path, char16_t* dest, size_t destBytes, const char16_t* currentDir) {
  if (!dest || destBytes < sizeof(char16_t)) return -1;
  std::vector<char16_t> fetched;
  if (!currentDir) {
    fetched.assign(FILE_PATH_MAX_UNITS, 0);
    if (StreamGetCurrentDir(fetched.data(), fetched.size() * sizeof(char16_t)) < 0) fetched[0] = 0;
    fetched.back() = 0;
    currentDir = fetched.data();
  }
  if (!path) {
    if (CopyBounded(dest, destBytes, currentDir, Length16(currentDir))) return 0;
    dest[0] = 0;
    return -1;
  }
  std::u16string out;
  size_t floor = 0;
  BuildFullPath(path, currentDir, out, floor);
  // A cut path would name another file: hand back nothing instead.
  if (out.size() + 1 > destBytes / sizeof(char16_t)) {
    dest[0] = 0;
    return -1;
  }
  CopyBounded(dest, destBytes, out.c_str(), out.size());
  return 0;
}

int ConvertToFullPathNarrow(const char* path, char* dest, size_t destBytes, const char* currentDir) {
  if (!dest || destBytes < 1) return -1;
  dest[0] = 0;
  const int narrow = GetNarrowTextEncoding();
  auto toWide = [narrow](const char* text, std::vector<char16_t>& wide) -> bool {
    int need = TranscodeString(text, -1, narrow, nullptr, 0, TEXT_ENCODING_UTF16LE);
    if (need <= 0) return false;
    wide.assign(static_cast<size_t>(need) / sizeof(char16_t) + 1, 0);
    return TranscodeString(text, -1, narrow, wide.data(), static_cast<int>(wide.size() * sizeof(char16_t)),
                           TEXT_ENCODING_UTF16LE) > 0;
  };
  std::vector<char16_t> widePath, wideCurrent;
  if (path && !toWide(path, widePath)) return -1;
  if (currentDir && !toWide(currentDir, wideCurrent)) return -1;
  std::vector<char16_t> wideOut(FILE_PATH_MAX_UNITS * 2, 0);
  if (ConvertToFullPath(path ? widePath.data() : nullptr, wideOut.data(), wideOut.size() * sizeof(char16_t),
                        currentDir ? wideCurrent.data() : nullptr) != 0) {
    return -1;
  }
  int need = TranscodeString(wideOut.data(), -1, TEXT_ENCODING_UTF16LE, nullptr, 0, narrow);
  if (need <= 0 || static_cast<size_t>(need) > destBytes) return -1;
  if (TranscodeString(wideOut.data(), -1, TEXT_ENCODING_UTF16LE, dest, static_cast<int>(destBytes), narrow) <= 0) {
    dest[0] = 0;
    return -1;
  }
  return 0;
}

int SplitPathAtLastSeparator(const char16_t* path, char16_t* fileName, size_t fileNameBytes, char16_t* directory,
                             size_t directoryBytes) {
  if (!path) path = u"";
  size_t length = Length16(path);
  size_t split = length;  // index of the last separator, length when there is none
  for (size_t i = 0; i < length; ++i) {
    if (IsSeparator(path[i]) || path[i] == u':') split = i;
  }
  bool fits = true;
  if (split == length) {
    fits &= CopyBounded(fileName, fileNameBytes, path, length);
    fits &= CopyBounded(directory, directoryBytes, u"", 0);
  } else {
    fits &= CopyBounded(fileName, fileNameBytes, path + split + 1, length - split - 1);
    fits &= CopyBounded(directory, directoryBytes, path, split);
  }
  return fits ? 0 : -1;
}

int SplitBaseNameAndExtension(const char16_t* path, char16_t* baseName, size_t baseNameBytes, char16_t* extension,
                              size_t extensionBytes) {
  constexpr size_t kNameMax = 255;
  constexpr size_t kPieceMax = 127;
  if (!path) path = u"";
  size_t length = Length16(path);
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (IsSeparator(path[i]) || path[i] == u':') start = i + 1;
  }
  bool fits = true;
  size_t nameLength = length - start;
  if (nameLength > kNameMax) {
    nameLength = kNameMax;
    fits = false;
  }
  const char16_t* name = path + start;
  size_t dot = nameLength;
  for (size_t i = 0; i < nameLength; ++i) {
    if (name[i] == u'.') dot = i;
  }
  size_t baseLength = dot;
  const char16_t* ext = dot < nameLength ? name + dot + 1 : u"";
  size_t extLength = dot < nameLength ? nameLength - dot - 1 : 0;
  if (baseLength > kPieceMax) {
    baseLength = kPieceMax;
    fits = false;
  }
  if (extLength > kPieceMax) {
    extLength = kPieceMax;
    fits = false;
  }
  fits &= CopyBounded(baseName, baseNameBytes, name, baseLength);
  fits &= CopyBounded(extension, extensionBytes, ext, extLength);
  return fits ? 0 : -1;
}
