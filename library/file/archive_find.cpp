/*
 * Lists one directory of an open archive against a wildcard, with names and pattern compared
 * character by character in the archive's name code page. Archive_FindFirst upper-cases the
 * pattern by the search-name rule, splits off its directory part, resolves that directory and puts
 * the archive's current directory back, then copies the name pattern into a heap ARCHIVE_FIND.
 * Archive_FindNextEntry advances that record's nextIndex over the directory's file records and
 * then the dot entries, matching each record's search form, so both sides are compared in the same
 * upper-cased form.
 */
#include "library/file/archive_find.h"

#include "library/core/char_code.h"
#include "library/core/system_base.h"
#include "library/core/tracked_memory.h"
#include "library/file/archive_lookup.h"
#include "library/file/file_find_info.h"

#include <cstring>

namespace {

// One character: its bytes and, for a single unit, its code.
struct Char {
  size_t bytes;
  uint32_t code;
};

// Past the end of the text the character has 0 bytes, which the matcher takes as the end of the
// string.
Char At(int codePage, const uint8_t* p, size_t pos, size_t end) {
  Char c{0, 0};
  if (pos < end) c.bytes = Archive_NextChar(codePage, p + pos, end - pos, &c.code);
  return c;
}

// Characters compare by their raw bytes, so a two-byte character matches only the identical pair;
// the code is not used.
bool SameChar(const uint8_t* a, const Char& ca, const uint8_t* b, const Char& cb) {
  return ca.bytes == cb.bytes && std::memcmp(a, b, ca.bytes) == 0;
}

// Writes "." or ".." in the code page; returns its byte count.
size_t Dots(int codePage, int count, uint8_t* out) {
  // Example: with 2-byte units ".." takes 4 bytes; with 4-byte units it takes 8, the size of the
  // caller's buffer.
  const int unit = Archive_CodeUnitSize(codePage);
  for (int i = 0; i < count; ++i) Archive_PutUnit(codePage, out + i * unit, '.');
  return static_cast<size_t>(count * unit);
}

void ClearInfo(FILE_FIND_INFO* info) { std::memset(info, 0, sizeof(*info)); }

}  // namespace

bool Archive_MatchWildcard(int codePage, const uint8_t* name, size_t nameBytes, const uint8_t* pattern,
                           size_t patternBytes) {
  size_t n = 0, p = 0;
  while (true) {
    Char pc = At(codePage, pattern, p, patternBytes);
    if (pc.bytes != 0 && pc.code == '*') {
      while (pc.bytes != 0 && pc.code == '*') {
        p += pc.bytes;
        pc = At(codePage, pattern, p, patternBytes);
      }
      if (pc.bytes == 0) return true;  // a final '*' takes the rest of the name
      // Up to the first occurrence of the next pattern character; later occurrences are not tried.
      while (true) {
        const Char nc = At(codePage, name, n, nameBytes);
        if (nc.bytes == 0) return false;
        if (SameChar(name + n, nc, pattern + p, pc)) break;
        n += nc.bytes;
      }
      // The name now sits on the pattern character that follows the stars; the next round compares
      // it normally and advances both sides.
      continue;
    }
    const Char nc = At(codePage, name, n, nameBytes);
    // An exhausted pattern matches only an exhausted name: "A?" matches "AB" but not "ABC".
    if (pc.bytes == 0) return nc.bytes == 0;
    if (nc.bytes == 0) return false;
    // '?' consumes one whole name character, two bytes when the name has a double-byte character
    // there.
    if (!(pc.code == '?' && pc.bytes == static_cast<size_t>(Archive_CodeUnitSize(codePage))) &&
        !SameChar(name + n, nc, pattern + p, pc)) {
      return false;
    }
    n += nc.bytes;
    p += pc.bytes;
  }
}

void Archive_SplitFindPath(int codePage, const uint8_t* pattern, size_t patternBytes, size_t* directoryBytes,
                           size_t* nameStart) {
  *directoryBytes = 0;
  *nameStart = 0;
  size_t pos = 0;
  while (pos < patternBytes) {
    uint32_t code;
    const size_t n = Archive_NextChar(codePage, pattern + pos, patternBytes - pos, &code);
    if (n == 0) break;
    // Only a single-unit character counts as a separator, so a two-byte character whose trail byte
    // equals '\\' does not split the path; in a one-byte code page "DATA\\*.PNG" gives
    // directoryBytes 4 and nameStart 5.
    if (n == static_cast<size_t>(Archive_CodeUnitSize(codePage)) && (code == '\\' || code == '/' || code == ':')) {
      *directoryBytes = pos;
      *nameStart = pos + n;
    }
    pos += n;
  }
}

ARCHIVE_FIND* Archive_FindFirst(VFA_ARCHIVE* a, const void* pattern, FILE_FIND_INFO* info) {
  if (a->headerBlock == nullptr || pattern == nullptr) return nullptr;
  Archive_WaitImage(a);
  const int cp = a->nameCodePage;
  const int unit = Archive_CodeUnitSize(cp);
  const size_t bytes = Archive_StringBytes(cp, pattern, ARCHIVE_INNER_PATH_MAX);
  // Upper-cased copy of the whole pattern (the search form's rule, character by character).
  static thread_local ARCHIVE_SEARCH_NAME upper;
  if (!Archive_MakeSearchName(cp, pattern, bytes, &upper)) return nullptr;
  size_t directoryBytes, nameStart;
  Archive_SplitFindPath(cp, upper.bytes, bytes, &directoryBytes, &nameStart);
  // Keeps the name part small enough for find->pattern with room left for its zero unit.
  if (bytes - nameStart > ARCHIVE_FIND_PATTERN_MAX) return nullptr;

  uint64_t directory = a->currentDirectory;
  if (directoryBytes > 0) {
    uint8_t part[ARCHIVE_SEARCH_NAME_MAX + 4] = {};
    std::memcpy(part, upper.bytes, directoryBytes);
    // Archive_ChangeDir moves the archive's current directory to the target; the offset it reaches
    // is kept and the earlier value put back.
    const uint64_t before = a->currentDirectory;
    if (Archive_ChangeDir(a, part, 1, nullptr) != 0) return nullptr;
    directory = a->currentDirectory;
    a->currentDirectory = before;
  }
  auto* find = static_cast<ARCHIVE_FIND*>(TrackedAllocZero(sizeof(ARCHIVE_FIND), __FILE__, __LINE__));
  if (find == nullptr) return nullptr;
  find->archive = a;
  find->patternBytes = bytes - nameStart;
  std::memcpy(find->pattern, upper.bytes + nameStart, find->patternBytes);
  std::memset(find->pattern + find->patternBytes, 0, static_cast<size_t>(unit));
  find->directory = directory;
  find->nextIndex = 0;
  // The first match is fetched at once; a listing with no match is freed and reported as null
  // instead of being returned empty.
  if (Archive_FindNextEntry(find, info) != 0) {
    TrackedFree(find);
    return nullptr;
  }
  return find;
}

int Archive_FindNextEntry(ARCHIVE_FIND* find, FILE_FIND_INFO* info) {
  VFA_ARCHIVE* a = find->archive;
  const int cp = a->nameCodePage;
  VFA_DIRECTORY_ENTRY dir;
  if (!Archive_GetDirectoryEntry(a, find->directory, &dir)) return -1;
  // Example: a directory below the root with 3 records lists indices 0 to 2 as records, 3 as "."
  // and 4 as ".."; at the root the listing ends after ".".
  const uint64_t listed = dir.entryCount + (find->directory == 0 ? 1 : 2);
  for (; find->nextIndex < listed; ++find->nextIndex) {
    const uint64_t index = find->nextIndex;
    if (index >= dir.entryCount) {
      uint8_t dots[8];
      const int count = index == dir.entryCount ? 1 : 2;
      const size_t n = Dots(cp, count, dots);
      if (!Archive_MatchWildcard(cp, dots, n, find->pattern, find->patternBytes)) continue;
      if (info != nullptr) {
        ClearInfo(info);
        info->name[0] = u'.';
        info->name[1] = count == 2 ? u'.' : u'\0';
        info->directory = 1;
      }
      // nextIndex is advanced before returning so the next call resumes after this match.
      ++find->nextIndex;
      return 0;
    }
    VFA_FILE_ENTRY e;
    ARCHIVE_NAME_RECORD name;
    // A record or name that cannot be read is skipped instead of ending the listing.
    if (!Archive_GetFileEntry(a, dir.firstEntryOffset + index * VFA_FILE_ENTRY_SIZE, &e) ||
        !Archive_GetNameRecord(a, e.nameOffset, &name)) {
      continue;
    }
    const size_t formBytes = Archive_StringBytes(cp, name.searchForm, size_t{name.units} * 4);
    if (!Archive_MatchWildcard(cp, name.searchForm, formBytes, find->pattern, find->patternBytes)) continue;
    if (info != nullptr) {
      ClearInfo(info);
      // The name is converted from the archive code page into UTF-16 (code page 1200) for the
      // caller, while the 64-bit times are split into the low and high halves of FILETIME.
      TranscodeString(name.name, -1, cp, info->name, sizeof(info->name), 1200);
      info->directory = (e.attributes & VFA_ATTRIBUTE_DIRECTORY) ? 1 : 0;
      info->size = static_cast<int64_t>(e.dataSize);
      const FILETIME created{static_cast<DWORD>(e.creationTime), static_cast<DWORD>(e.creationTime >> 32)};
      const FILETIME written{static_cast<DWORD>(e.lastWriteTime), static_cast<DWORD>(e.lastWriteTime >> 32)};
      FileTimeToLocalDate(&created, &info->creationTime);
      FileTimeToLocalDate(&written, &info->lastWriteTime);
    }
    ++find->nextIndex;
    return 0;
  }
  return -1;
}

int Archive_FindClose(ARCHIVE_FIND* find) {
  if (find != nullptr) TrackedFree(find);
  return 0;
}
