/*
 * Derives the keys of single files and descrambles stored archive bytes with them. A file's key
 * string is the archive's key string followed by the search forms of the file's name and of each
 * enclosing directory, innermost first, appended in whole characters while they fit in 2040 bytes.
 * Archive_MakeFileKey turns that string into a 7-byte key. Archive_DecodeTree walks the
 * directories of an in-memory image and XORs each file's stored bytes with its own key, while
 * Archive_ReadKeyed descrambles bytes as they are read from a stream.
 */
#include "library/file/archive_scramble.h"

#include "library/file/file_system.h"

#include <cstring>
#include "library/core/thread_lock.h"
#include <vector>

namespace {

// Appends the search form of a name record (up to its first zero unit) in whole characters while they fit.
void AppendSearchForm(const VFA_ARCHIVE* a, uint64_t nameOffset, uint8_t* out, int* length) {
  ARCHIVE_NAME_RECORD name;
  if (!Archive_GetNameRecord(a, nameOffset, &name)) return;
  const size_t formBytes = size_t{name.units} * 4;
  const size_t bytes = Archive_StringBytes(a->nameCodePage, name.searchForm, formBytes);
  size_t pos = 0;
  while (pos < bytes) {
    uint32_t code;
    const size_t n = Archive_NextChar(a->nameCodePage, name.searchForm + pos, bytes - pos, &code);
    // The first character that would push the string past 2040 bytes ends the appending, so a
    // character is never split; n == 0 ends a walk that cannot advance.
    if (n == 0 || *length + static_cast<int>(n) > ARCHIVE_FILE_KEY_STRING_MAX) break;
    std::memcpy(out + *length, name.searchForm + pos, n);
    *length += static_cast<int>(n);
    pos += n;
  }
}

}  // namespace

uint64_t Archive_ReadKeyed(void* dst, uint64_t length, void* stream, const uint8_t* key, uint64_t keyPosition) {
  const FILE_SYSTEM_FUNCTIONS& plain = *GetPlainFileSystemFunctions();
  while (plain.IdleCheck(stream) == 0) SleepMilliSeconds(1);
  // The position is taken before the read, so descrambling starts at the key position of the first
  // byte read.
  if (keyPosition == VFA_NONE) keyPosition = static_cast<uint64_t>(plain.Tell(stream));
  if (length == 0) return 0;
  const size_t got = plain.Read(dst, 1, static_cast<size_t>(length), stream);
  // Only the bytes actually read are descrambled; after a short read the rest of dst is left as it
  // was.
  if (key != nullptr) Archive_XorKey(dst, got, keyPosition, key);
  return got;
}

int Archive_BuildFileKeyString(const VFA_ARCHIVE* a, uint64_t directoryOffset, uint64_t fileOffset,
                               uint8_t out[ARCHIVE_FILE_KEY_STRING_BUFFER]) {
  std::memset(out, 0, ARCHIVE_FILE_KEY_STRING_BUFFER);
  int length = a->keyStringLength;
  std::memcpy(out, a->keyString, static_cast<size_t>(length));
  VFA_FILE_ENTRY file;
  if (Archive_GetFileEntry(a, fileOffset, &file)) AppendSearchForm(a, file.nameOffset, out, &length);
  // The directories of an open archive form a tree (checked at open); the count only guards a bad offset.
  uint64_t guard = a->headerBlockSize / VFA_DIRECTORY_ENTRY_SIZE + 1;
  uint64_t d = directoryOffset;
  // Offset 0 is the root, which adds nothing to the key string, so the walk stops there.
  while (d != 0 && guard-- > 0) {
    VFA_DIRECTORY_ENTRY dir;
    VFA_FILE_ENTRY own;
    if (!Archive_GetDirectoryEntry(a, d, &dir) || !Archive_GetFileEntry(a, dir.fileEntryOffset, &own)) break;
    AppendSearchForm(a, own.nameOffset, out, &length);
    d = dir.parentOffset;
  }
  return length;
}

void Archive_MakeFileKey(const VFA_ARCHIVE* a, uint64_t directoryOffset, uint64_t fileOffset,
                         uint8_t key[ARCHIVE_KEY_SIZE]) {
  uint8_t keyString[ARCHIVE_FILE_KEY_STRING_BUFFER];
  const int length = Archive_BuildFileKeyString(a, directoryOffset, fileOffset, keyString);
  Archive_MakeKey(keyString, static_cast<size_t>(length), key);
}

int Archive_DecodeTree(VFA_ARCHIVE* a, uint64_t directoryOffset) {
  if (!a->inMemory || a->image == nullptr || a->noKey) return -1;
  // Directories are visited with an explicit stack, and the guard caps the number visited.
  std::vector<uint64_t> pending{directoryOffset};
  uint64_t guard = a->headerBlockSize / VFA_DIRECTORY_ENTRY_SIZE + 1;
  while (!pending.empty() && guard-- > 0) {
    const uint64_t dirOffset = pending.back();
    pending.pop_back();
    VFA_DIRECTORY_ENTRY dir;
    if (!Archive_GetDirectoryEntry(a, dirOffset, &dir)) continue;
    for (uint64_t i = 0; i < dir.entryCount; ++i) {
      const uint64_t fileOffset = dir.firstEntryOffset + i * VFA_FILE_ENTRY_SIZE;
      VFA_FILE_ENTRY e;
      // Entries lie at rising offsets, so once one falls outside the file table, so do all that
      // follow it.
      if (!Archive_GetFileEntry(a, fileOffset, &e)) break;
      if (e.attributes & VFA_ATTRIBUTE_DIRECTORY) {
        pending.push_back(e.dataOffset);
        continue;
      }
      uint64_t stored;
      // Empty files and entries whose stored size cannot be worked out are left untouched.
      if (e.dataSize == 0 || !Archive_StoredSize(e, a->header.huffmanSpanKiB, &stored)) continue;
      uint8_t key[ARCHIVE_KEY_SIZE];
      // dirOffset is the directory whose list holds the file, and the key string's directory chain
      // starts there.
      Archive_MakeFileKey(a, dirOffset, fileOffset, key);
      Archive_XorKey(a->image + a->header.dataOffset + e.dataOffset, stored, e.dataSize, key);
    }
  }
  return 0;
}
