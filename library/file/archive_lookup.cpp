/*
 * Resolves paths inside an open archive by matching each part's search form against the entries of
 * one directory record after another. Walk moves the archive's current directory as it enters
 * parts. Archive_ChangeDir keeps that move, while Archive_LookupFile always puts the directory
 * back. Archive_GetFileInfo converts a name into the archive's code page, looks it up, and reports
 * where the file's data lies. Directory offset 0 is the root.
 */
#include "library/file/archive_lookup.h"

#include "library/core/char_code.h"

#include <cstring>

namespace {

bool SameName(const VFA_ARCHIVE* a, const VFA_FILE_ENTRY& e, const ARCHIVE_SEARCH_NAME& name) {
  ARCHIVE_NAME_RECORD record;
  if (!Archive_GetNameRecord(a, e.nameOffset, &record)) return false;
  // The unit count and checksum are compared first, so most names that differ are rejected before
  // the byte comparison. The comparison covers padding too, since both search forms are
  // zero-padded to whole 4-byte units.
  return record.units == name.units && record.check == name.check &&
         std::memcmp(record.searchForm, name.bytes, size_t{name.units} * 4) == 0;
}

bool IsSeparator(uint32_t code) { return code == '\\' || code == '/'; }

// The next separator from pos: its byte position and length (end and 0 when there is none).
size_t NextSeparator(int codePage, const uint8_t* p, size_t pos, size_t end, size_t* sepBytes) {
  while (pos < end) {
    uint32_t code;
    // A double-byte character comes back with code 0xFFFFFFFF, so its second byte is never taken
    // for a separator. A partial unit at the end returns 0 and ends the scan as if no separator
    // followed.
    const size_t n = Archive_NextChar(codePage, p + pos, end - pos, &code);
    if (n == 0) break;
    if (IsSeparator(code)) {
      *sepBytes = n;
      return pos;
    }
    pos += n;
  }
  *sepBytes = 0;
  return end;
}

// Where a walk over a path's parts ended.
struct WalkEnd {
  bool entered;        // every part was entered
  size_t partStart;    // the part that was not a subdirectory
  size_t partEnd;
  bool partIsLast;     // nothing, not even a separator, follows it
};

void Walk(VFA_ARCHIVE* a, const uint8_t* p, size_t end, WalkEnd* w, ARCHIVE_SEARCH_NAME* lastName) {
  const int cp = a->nameCodePage;
  size_t pos = 0;
  *w = {true, 0, 0, false};
  while (pos < end) {
    size_t sepBytes;
    const size_t sep = NextSeparator(cp, p, pos, end, &sepBytes);
    // A leading separator, or an empty part such as the middle of "a//b", resets to the root. A
    // trailing separator leaves pos at end, so the walk finishes with entered still true.
    if (sep == pos) {
      a->currentDirectory = 0;
      pos += sepBytes;
      continue;
    }
    ARCHIVE_SEARCH_NAME name;
    const bool made = Archive_MakeSearchName(cp, p + pos, sep - pos, &name);
    // The search form is copied out before the lookup, so the caller gets the last part tried even
    // when the walk stops on it.
    if (made && lastName != nullptr) *lastName = name;
    const uint64_t child = made ? Archive_FindSubDir(a, a->currentDirectory, name) : VFA_NONE;
    // A name too long for a search form cannot be made, and it stops the walk just like a missing
    // subdirectory.
    if (child == VFA_NONE) {
      *w = {false, pos, sep, sep == end};
      return;
    }
    a->currentDirectory = child;
    pos = sep + sepBytes;
  }
}

size_t PathBytes(const VFA_ARCHIVE* a, const void* path) {
  // A path with no terminator within the limit is treated as exactly ARCHIVE_INNER_PATH_MAX bytes
  // long.
  return Archive_StringBytes(a->nameCodePage, path, ARCHIVE_INNER_PATH_MAX);
}

bool IsExactly(const VFA_ARCHIVE* a, const uint8_t* p, size_t bytes, const char* ascii) {
  size_t pos = 0;
  for (const char* c = ascii; *c != '\0'; ++c) {
    uint32_t code;
    const size_t n = Archive_NextChar(a->nameCodePage, p + pos, bytes - pos, &code);
    // A double-byte character has code 0xFFFFFFFF, which never equals an ASCII byte. The final pos
    // check rejects "..x" when matching "..".
    if (n == 0 || code != static_cast<uint8_t>(*c)) return false;
    pos += n;
  }
  return pos == bytes;
}

}  // namespace

uint64_t Archive_FindSubDir(const VFA_ARCHIVE* a, uint64_t directoryOffset, const ARCHIVE_SEARCH_NAME& name) {
  VFA_DIRECTORY_ENTRY dir;
  if (!Archive_GetDirectoryEntry(a, directoryOffset, &dir)) return VFA_NONE;
  for (uint64_t i = 0; i < dir.entryCount; ++i) {
    VFA_FILE_ENTRY e;
    if (!Archive_GetFileEntry(a, dir.firstEntryOffset + i * VFA_FILE_ENTRY_SIZE, &e)) break;
    // For a directory record, dataOffset is its entry in the directory table, so the result can
    // become the current directory.
    if ((e.attributes & VFA_ATTRIBUTE_DIRECTORY) && SameName(a, e, name)) return e.dataOffset;
  }
  return VFA_NONE;
}

uint64_t Archive_FindFileEntry(const VFA_ARCHIVE* a, uint64_t directoryOffset, const ARCHIVE_SEARCH_NAME& name) {
  VFA_DIRECTORY_ENTRY dir;
  if (!Archive_GetDirectoryEntry(a, directoryOffset, &dir)) return VFA_NONE;
  for (uint64_t i = 0; i < dir.entryCount; ++i) {
    const uint64_t offset = dir.firstEntryOffset + i * VFA_FILE_ENTRY_SIZE;
    VFA_FILE_ENTRY e;
    if (!Archive_GetFileEntry(a, offset, &e)) break;
    if (!(e.attributes & VFA_ATTRIBUTE_DIRECTORY) && SameName(a, e, name)) return offset;
  }
  return VFA_NONE;
}

int Archive_ChangeDir(VFA_ARCHIVE* a, const void* path, int restoreFlag, ARCHIVE_SEARCH_NAME* searchName) {
  if (a->headerBlock == nullptr || path == nullptr) return -1;
  Archive_WaitImage(a);
  const auto* p = static_cast<const uint8_t*>(path);
  const size_t bytes = PathBytes(a, path);
  if (IsExactly(a, p, bytes, ".")) return 0;
  if (IsExactly(a, p, bytes, "\\") || IsExactly(a, p, bytes, "/")) {
    a->currentDirectory = 0;
    return 0;
  }
  if (IsExactly(a, p, bytes, "..")) {
    VFA_DIRECTORY_ENTRY dir;
    // The root is offset 0 and has no parent, so ".." there fails without changing anything.
    if (a->currentDirectory == 0 || !Archive_GetDirectoryEntry(a, a->currentDirectory, &dir)) return -1;
    a->currentDirectory = dir.parentOffset;
    return 0;
  }
  const uint64_t before = a->currentDirectory;
  WalkEnd w;
  Walk(a, p, bytes, &w, searchName);
  if (w.entered) return 0;
  // The walk may have moved through several parts before failing. Without restoreFlag the caller
  // is left in the last directory entered.
  if (restoreFlag) a->currentDirectory = before;
  return -1;
}

bool Archive_LookupFile(VFA_ARCHIVE* a, const void* path, uint64_t* fileOffset, uint64_t* directoryOffset) {
  if (a->headerBlock == nullptr || path == nullptr) return false;
  Archive_WaitImage(a);
  const auto* p = static_cast<const uint8_t*>(path);
  const size_t bytes = PathBytes(a, path);
  const uint64_t before = a->currentDirectory;
  WalkEnd w;
  size_t sepBytes;
  if (NextSeparator(a->nameCodePage, p, 0, bytes, &sepBytes) == bytes) {
    // A single name is a file of the current directory, even when a subdirectory has the same name.
    w = {false, 0, bytes, true};
  } else {
    Walk(a, p, bytes, &w, nullptr);
  }
  uint64_t found = VFA_NONE;
  // Only the last part may name a file: "dir/a.png/x" does not open a.png.
  if (!w.entered && w.partIsLast) {
    ARCHIVE_SEARCH_NAME name;
    if (Archive_MakeSearchName(a->nameCodePage, p + w.partStart, w.partEnd - w.partStart, &name)) {
      found = Archive_FindFileEntry(a, a->currentDirectory, name);
    }
  }
  if (found != VFA_NONE) {
    if (fileOffset != nullptr) *fileOffset = found;
    if (directoryOffset != nullptr) *directoryOffset = a->currentDirectory;
  }
  a->currentDirectory = before;
  return found != VFA_NONE;
}

int Archive_GetFileInfo(VFA_ARCHIVE* a, int nameCodePage, const void* name, uint32_t* position, uint32_t* size) {
  if (a->headerBlock == nullptr || name == nullptr) return -1;
  // The extra 4 bytes leave room for a terminator of up to one 4-byte unit after a path of maximum
  // length.
  static thread_local uint8_t converted[ARCHIVE_INNER_PATH_MAX + 4];
  const void* inner = name;
  if (nameCodePage != a->nameCodePage) {
    if (TranscodeString(name, -1, nameCodePage, converted, sizeof(converted), a->nameCodePage) <= 0) return -1;
    inner = converted;
  }
  uint64_t fileOffset, directoryOffset;
  VFA_FILE_ENTRY e;
  if (!Archive_LookupFile(a, inner, &fileOffset, &directoryOffset) || !Archive_GetFileEntry(a, fileOffset, &e)) {
    return -1;
  }
  const uint64_t pos = a->header.dataOffset + e.dataOffset;
  // The results are 32-bit, so a file lying or ending its size beyond that range is reported as
  // not found.
  if (pos > UINT32_MAX || e.dataSize > UINT32_MAX) return -1;
  if (position != nullptr) *position = static_cast<uint32_t>(pos);
  if (size != nullptr) *size = static_cast<uint32_t>(e.dataSize);
  return 0;
}
