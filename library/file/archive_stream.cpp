#include "library/file/archive_stream.h"

#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/file/archive_file_data.h"
#include "library/file/archive_lookup.h"
#include "library/file/archive_scramble.h"
#include "library/file/file_system.h"

#include <cstring>
#include <limits>

namespace {

const FILE_SYSTEM_FUNCTIONS& Plain() { return *GetPlainFileSystemFunctions(); }

uint8_t* AllocBytes(uint64_t size) {
  if (size > SIZE_MAX - 16) return nullptr;
  return static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(size == 0 ? 1 : size), __FILE__, __LINE__));
}

void FreeBytes(uint8_t** buffer) {
  if (*buffer != nullptr) TrackedFree(*buffer);
  *buffer = nullptr;
}

bool IsPacked(const VFA_FILE_ENTRY& e) {
  // A file of size 0 stores nothing, whatever its coding says: there is nothing to decode.
  return e.dataSize != 0 && (e.lzSize != VFA_NONE || e.huffmanSize != VFA_NONE);
}

// base + offset, saturating at the 64-bit limits.
int64_t AddClamped(int64_t base, int64_t offset) {
  if (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) return std::numeric_limits<int64_t>::max();
  if (offset < 0 && base < std::numeric_limits<int64_t>::min() - offset) return std::numeric_limits<int64_t>::min();
  return base + offset;
}

// Moves the stream's own file to an absolute archive position unless it is there already.
bool MoveFileStream(VFA_STREAM* s, uint64_t absolute) {
  if (static_cast<uint64_t>(Plain().Tell(s->fileStream)) == absolute) return true;
  return Plain().Seek(s->fileStream, static_cast<int64_t>(absolute), 0) == 0;
}

// De-keys bytes of the stored data that start `offset` bytes into it (key position S + offset).
void Dekey(VFA_STREAM* s, uint8_t* bytes, uint64_t length, uint64_t offset) {
  if (!s->noKey) Archive_XorKey(bytes, length, s->file.dataSize + offset, s->fileKey);
}

// Decodes the stored bytes in the work buffer (already de-keyed) into a decode buffer made for them; frees the
// work buffer.
bool DecodeWork(VFA_STREAM* s) {
  s->decodeBuffer = Archive_UnpackStoredDataToNew(s->archive, s->file, s->workBuffer, s->storedLength);
  FreeBytes(&s->workBuffer);
  return s->decodeBuffer != nullptr;
}

// Reads the whole stored data of a packed file into the work buffer and de-keys it, now.
bool FetchStoredNow(VFA_STREAM* s) {
  VFA_ARCHIVE* a = s->archive;
  if (a->inMemory) {
    std::memcpy(s->workBuffer, a->image + s->dataStart, s->storedLength);
    // An image loaded from a file was de-keyed whole when it was loaded; only a caller's image kept scrambled
    // still needs it.
    if (a->keepScrambled) Dekey(s, s->workBuffer, s->storedLength, 0);
    return true;
  }
  if (!MoveFileStream(s, s->dataStart)) return false;
  if (Archive_ReadKeyed(s->workBuffer, s->storedLength, s->fileStream, nullptr, 0) != s->storedLength) return false;
  Dekey(s, s->workBuffer, s->storedLength, 0);
  return true;
}

void Fail(VFA_STREAM* s) {
  FreeBytes(&s->decodeBuffer);
  FreeBytes(&s->workBuffer);
  if (s->fileStream != nullptr) Plain().Close(s->fileStream);
  std::memset(s, 0, sizeof(*s));
}

}  // namespace

int ArchiveStream_Open(VFA_STREAM* s, VFA_ARCHIVE* a, const void* path, int asyncFlag) {
  std::memset(s, 0, sizeof(*s));
  s->asyncFlag = asyncFlag ? 1 : 0;
  if (a == nullptr || path == nullptr || a->headerBlock == nullptr) return -1;
  Archive_WaitImage(a);
  uint64_t fileOffset, directoryOffset;
  if (!Archive_LookupFile(a, path, &fileOffset, &directoryOffset) || !Archive_GetFileEntry(a, fileOffset, &s->file) ||
      s->file.dataSize > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      !Archive_StoredSize(s->file, a->header.huffmanSpanKiB, &s->storedLength)) {
    std::memset(s, 0, sizeof(*s));
    return -1;
  }
  s->dataStart = a->header.dataOffset + s->file.dataOffset;
  // The open checked every file's data range; this guards against a record that did not come from it.
  if (s->dataStart < a->header.dataOffset || s->dataStart > a->archiveSize ||
      s->storedLength > a->archiveSize - s->dataStart) {
    std::memset(s, 0, sizeof(*s));
    return -1;
  }
  s->archive = a;
  s->noKey = a->noKey;
  if (!a->inMemory) {
    s->fileStream = Plain().Open(a->path, 0, 1, 0);
    if (s->fileStream == nullptr) {
      Fail(s);
      return -1;
    }
  }
  if (!s->noKey) Archive_MakeFileKey(a, directoryOffset, fileOffset, s->fileKey);
  if (!IsPacked(s->file)) return 0;

  // The decode buffer waits for the stored bytes: the size in the record is only a claim until they are decoded.
  s->workBuffer = AllocBytes(s->storedLength);
  if (s->workBuffer == nullptr) {
    Fail(s);
    return -1;
  }
  if (s->asyncFlag && !a->inMemory) {
    // Only the read is issued now; the idle check de-keys and decodes once it has completed.
    if (!MoveFileStream(s, s->dataStart)) {
      Fail(s);
      return -1;
    }
    Plain().Read(s->workBuffer, 1, static_cast<size_t>(s->storedLength), s->fileStream);
    s->pendingState = ARCHIVE_STREAM_PENDING_PACKED;
    return 0;
  }
  if (!FetchStoredNow(s) || !DecodeWork(s)) {
    Fail(s);
    return -1;
  }
  return 0;
}

int ArchiveStream_IdleCheck(VFA_STREAM* s) {
  switch (s->pendingState) {
    case ARCHIVE_STREAM_PENDING_PACKED:
      if (Plain().IdleCheck(s->fileStream) == 0) return 0;
      Dekey(s, s->workBuffer, s->storedLength, 0);
      if (!DecodeWork(s)) {
        // The open has already succeeded: a damaged file now reads as empty instead of as garbage.
        FreeBytes(&s->decodeBuffer);
        s->damaged = 1;
      }
      s->pendingState = ARCHIVE_STREAM_IDLE;
      return 1;
    case ARCHIVE_STREAM_PENDING_PLAIN:
      if (Plain().IdleCheck(s->fileStream) == 0) return 0;
      Dekey(s, s->pendingDestination, static_cast<uint64_t>(s->pendingLength),
            static_cast<uint64_t>(s->pendingPosition) - s->dataStart);
      s->pendingState = ARCHIVE_STREAM_IDLE;
      return 1;
    default:
      return 1;
  }
}

void ArchiveStream_WaitIdle(VFA_STREAM* s) {
  while (ArchiveStream_IdleCheck(s) == 0) SleepMilliSeconds(1);
}

size_t ArchiveStream_Read(VFA_STREAM* s, void* destination, size_t bytes) {
  if (s->pendingState != ARCHIVE_STREAM_IDLE) ArchiveStream_WaitIdle(s);
  if (s->eof) return 0;
  const int64_t size = static_cast<int64_t>(s->file.dataSize);
  if (s->position >= size || s->damaged) {
    s->eof = 1;
    return 0;
  }
  uint64_t n = static_cast<uint64_t>(size - s->position);
  if (bytes < n) n = bytes;
  auto* dst = static_cast<uint8_t*>(destination);
  const uint64_t offset = static_cast<uint64_t>(s->position);
  VFA_ARCHIVE* a = s->archive;
  if (s->decodeBuffer != nullptr) {
    std::memcpy(dst, s->decodeBuffer + offset, n);
  } else if (a->inMemory) {
    std::memcpy(dst, a->image + s->dataStart + offset, n);
    if (a->keepScrambled) Dekey(s, dst, n, offset);
  } else {
    if (!MoveFileStream(s, s->dataStart + offset)) return 0;
    if (s->asyncFlag) {
      Plain().Read(dst, 1, static_cast<size_t>(n), s->fileStream);
      s->pendingPosition = static_cast<int64_t>(s->dataStart + offset);
      s->pendingDestination = dst;
      s->pendingLength = static_cast<int64_t>(n);
      s->pendingState = ARCHIVE_STREAM_PENDING_PLAIN;
    } else {
      // What the back end really delivered counts (the archive file may have changed under us).
      n = Archive_ReadKeyed(dst, n, s->fileStream, nullptr, 0);
      Dekey(s, dst, n, offset);
    }
  }
  s->eof = 0;
  s->position += static_cast<int64_t>(n);
  return static_cast<size_t>(n);
}

int ArchiveStream_Seek(VFA_STREAM* s, int64_t offset, int origin) {
  ArchiveStream_WaitIdle(s);
  const int64_t size = static_cast<int64_t>(s->file.dataSize);
  int64_t target;
  switch (origin) {
    case 1: target = AddClamped(s->position, offset); break;
    case 2: target = AddClamped(size, offset); break;
    default: target = offset; break;
  }
  if (target < 0) target = 0;
  if (target > size) target = size;
  s->position = target;
  s->eof = 0;
  return 0;
}

int64_t ArchiveStream_Tell(VFA_STREAM* s) {
  ArchiveStream_WaitIdle(s);
  return s->position;
}

int ArchiveStream_Close(VFA_STREAM* s) {
  ArchiveStream_WaitIdle(s);
  FreeBytes(&s->decodeBuffer);
  FreeBytes(&s->workBuffer);
  if (s->fileStream != nullptr) Plain().Close(s->fileStream);
  std::memset(s, 0, sizeof(*s));
  return 0;
}
