#include "library/file/archive_check.h"

#include "library/file/archive_format.h"

#include <unordered_set>
#include <vector>

namespace {

// A name that reads as a path of its own ("", ".", "..", a separator or a drive colon inside) would make a
// listing walk a folder twice or an extraction write outside its target; characters are those of the archive's
// code page, so a double-byte character's trail byte is never taken for a separator.
bool IsPlainName(const VFA_ARCHIVE* a, const ARCHIVE_NAME_RECORD& name) {
  const auto* p = static_cast<const uint8_t*>(name.name);
  size_t pos = 0;
  size_t dots = 0;
  size_t characters = 0;
  while (pos < name.nameBytes) {
    uint32_t code;
    const size_t n = Archive_NextChar(a->nameCodePage, p + pos, name.nameBytes - pos, &code);
    if (n == 0) return false;
    if (code == '/' || code == '\\' || code == ':') return false;
    if (code == '.') ++dots;
    ++characters;
    pos += n;
  }
  return characters != 0 && !(dots == characters && characters <= 2);
}

}  // namespace

bool Archive_CheckTables(const VFA_ARCHIVE* a, const char** reason) {
  *reason = nullptr;
  const uint64_t fileTableSize = a->headerBlockSize - a->header.fileTableOffset;
  VFA_DIRECTORY_ENTRY root;
  if (!Archive_GetDirectoryEntry(a, 0, &root)) {
    *reason = "root directory record";
    return false;
  }
  // Every file record belongs to one directory's list in a sound archive, so the lists together hold at most
  // as many records as the table has room for; this also bounds the work for a crafted archive.
  uint64_t recordsLeft = fileTableSize / VFA_FILE_ENTRY_SIZE;
  std::vector<uint64_t> pending{0};
  std::unordered_set<uint64_t> seen{0};
  while (!pending.empty()) {
    const uint64_t dirOffset = pending.back();
    pending.pop_back();
    VFA_DIRECTORY_ENTRY dir;
    if (!Archive_GetDirectoryEntry(a, dirOffset, &dir)) {
      *reason = "directory record";
      return false;
    }
    if (dir.entryCount > recordsLeft) {
      *reason = "directory entry count";
      return false;
    }
    recordsLeft -= dir.entryCount;
    if (dir.firstEntryOffset > fileTableSize ||
        (fileTableSize - dir.firstEntryOffset) / VFA_FILE_ENTRY_SIZE < dir.entryCount) {
      *reason = "directory entry list";
      return false;
    }
    if (dirOffset != 0) {
      // A subdirectory's own record names it; key strings and listings read that name.
      VFA_FILE_ENTRY own;
      ARCHIVE_NAME_RECORD ownName;
      if (!Archive_GetFileEntry(a, dir.fileEntryOffset, &own) || !Archive_GetNameRecord(a, own.nameOffset, &ownName)) {
        *reason = "directory's own record";
        return false;
      }
    }
    for (uint64_t i = 0; i < dir.entryCount; ++i) {
      const uint64_t fileOffset = dir.firstEntryOffset + i * VFA_FILE_ENTRY_SIZE;
      VFA_FILE_ENTRY e;
      ARCHIVE_NAME_RECORD name;
      Archive_GetFileEntry(a, fileOffset, &e);
      if (!Archive_GetNameRecord(a, e.nameOffset, &name)) {
        *reason = "name record";
        return false;
      }
      if (!IsPlainName(a, name)) {
        *reason = "entry name";
        return false;
      }
      if (e.attributes & VFA_ATTRIBUTE_DIRECTORY) {
        VFA_DIRECTORY_ENTRY child;
        // The parent link must lead back here, and no record may be reached twice: the directories form a
        // tree, so walks over it end.
        if (!seen.insert(e.dataOffset).second || !Archive_GetDirectoryEntry(a, e.dataOffset, &child) ||
            child.parentOffset != dirOffset) {
          *reason = "directory tree";
          return false;
        }
        pending.push_back(e.dataOffset);
        continue;
      }
      uint64_t stored;
      if (!Archive_StoredSize(e, a->header.huffmanSpanKiB, &stored)) {
        *reason = "file sizes";
        return false;
      }
      const uint64_t dataArea = a->header.dataOffset;
      if (stored != 0 && (dataArea > a->archiveSize || e.dataOffset > a->archiveSize - dataArea ||
                          stored > a->archiveSize - dataArea - e.dataOffset)) {
        *reason = "file data range";
        return false;
      }
    }
  }
  return true;
}
