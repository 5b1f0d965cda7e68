#include "library/file/archive_reader.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/file/archive_check.h"
#include "library/file/archive_huffman.h"
#include "library/file/archive_lz.h"
#include "library/file/archive_scramble.h"
#include "library/file/file_system.h"

#include <cstring>
#include "library/core/thread_lock.h"

namespace {

const FILE_SYSTEM_FUNCTIONS& Plain() { return *GetPlainFileSystemFunctions(); }

void* AllocBytes(uint64_t size) {
  if (size > SIZE_MAX - 16) return nullptr;
  return TrackedAlloc(static_cast<size_t>(size == 0 ? 1 : size), __FILE__, __LINE__);
}

thread_local std::u16string lastDamaged;

void LogDamaged(const VFA_ARCHIVE* a, const char* reason) {
  std::u16string line = u"VFA アーカイブが壊れているため開けません : ";
  for (const char* p = reason; *p != '\0'; ++p) line += static_cast<char16_t>(*p);
  if (a->path[0] != 0) {
    line += u" : ";
    line += a->path;
  }
  lastDamaged = line;
  line += u"\n";
  LogWriteTextUTF16LE(line.c_str());
}

void KeepPath(VFA_ARCHIVE* a, const char16_t* path) {
  std::memset(a->path, 0, sizeof(a->path));
  if (path == nullptr) return;
  for (int i = 0; i < ARCHIVE_PATH_MAX_UNITS - 1 && path[i] != 0; ++i) a->path[i] = path[i];
}

void KeepKey(VFA_ARCHIVE* a, const char* keyString) {
  if (keyString == nullptr) keyString = ARCHIVE_DEFAULT_KEY_STRING;
  size_t n = std::strlen(keyString);
  if (n > ARCHIVE_KEY_STRING_MAX) n = ARCHIVE_KEY_STRING_MAX;
  std::memset(a->keyString, 0, sizeof(a->keyString));
  std::memcpy(a->keyString, keyString, n);
  a->keyStringLength = static_cast<int>(n);
  Archive_MakeKey(a->keyString, n, a->key);
}

// Takes the header from its 64 bytes; false for a wrong signature or version.
bool TakeHeader(VFA_ARCHIVE* a, const uint8_t bytes[VFA_HEADER_SIZE]) {
  Archive_ReadHeader(bytes, &a->header);
  if (a->header.signature != VFA_SIGNATURE || a->header.version != VFA_VERSION) return false;
  a->noKey = (a->header.flags & VFA_FLAG_NO_KEY) ? 1 : 0;
  a->nameCodePage = Archive_ValidateCodePage(a->header.codePage);
  return true;
}

// Where the stored header block lies: [offset, offset + length) of the archive.
bool StoredBlockRange(const VFA_ARCHIVE* a, uint64_t* offset, uint64_t* length) {
  const uint64_t start = a->header.headerBlockOffset;
  if (start < VFA_HEADER_SIZE || start > a->archiveSize) return false;
  *offset = start;
  if (a->header.flags & VFA_FLAG_PLAIN_HEADER) {
    if (a->header.headerBlockSize > a->archiveSize - start) return false;
    *length = a->header.headerBlockSize;
  } else {
    *length = a->archiveSize - start;
  }
  return true;
}

// The bytes of a compressed stored block that hold its Huffman header at most.
constexpr uint64_t kBlockHeadBytes = 1024;

// A compressed block runs to the end of the file, and its Huffman header's stream size is not to be trusted (a
// writer may leave it 0). What decoding can use is bounded by the decoded sizes instead: the Huffman stream
// yields the LZ stream, which can be no longer than two bytes per header-block byte (an escaped escape byte)
// plus its header, and each of its bytes takes at most the longest code the weights make. `head` (the first
// `headLength` stored bytes, still scrambled) gives the Huffman header, so that whatever follows the stream (a
// gigabyte of anything) is never read as part of it.
void CutToDecodableLength(const VFA_ARCHIVE* a, const uint8_t* head, uint64_t headLength, uint64_t* length) {
  if (a->header.flags & VFA_FLAG_PLAIN_HEADER) return;
  uint8_t plain[kBlockHeadBytes];
  const uint64_t n = headLength < kBlockHeadBytes ? headLength : kBlockHeadBytes;
  std::memcpy(plain, head, n);
  if (!a->noKey) Archive_XorKey(plain, n, 0, a->key);
  ARCHIVE_HUFFMAN_HEADER header;
  // An unreadable Huffman header fails the decoding.
  if (!Archive_HuffmanReadHeader(plain, n, &header)) {
    *length = n;
    return;
  }
  const uint64_t lzLimit = uint64_t(a->header.headerBlockSize) * 2 + ARCHIVE_LZ_HEADER_SIZE;
  const uint64_t needed =
      Archive_HuffmanMaxStreamSize(header, header.decodedSize < lzLimit ? header.decodedSize : lzLimit);
  if (needed < *length) *length = needed;
}

// Decodes the stored header block (its bytes in `stored`, descrambled here in place) into the archive's own
// header-block buffer. Sizes from the stream are checked against what its bytes can decode to before any
// buffer is allocated for them.
const char* DecodeHeaderBlock(VFA_ARCHIVE* a, uint8_t* stored, uint64_t storedLength) {
  if (!a->noKey) Archive_XorKey(stored, storedLength, 0, a->key);
  const uint64_t blockSize = a->header.headerBlockSize;
  const bool plain = (a->header.flags & VFA_FLAG_PLAIN_HEADER) != 0;
  if (plain) {
    uint8_t* block = static_cast<uint8_t*>(AllocBytes(blockSize));
    if (block == nullptr) return "out of memory";
    std::memcpy(block, stored, blockSize);
    a->headerBlock = block;
    a->headerBlockSize = blockSize;
    return nullptr;
  }
  const int64_t lzSize = Archive_HuffmanDecode(stored, storedLength, nullptr, 0);
  if (lzSize < 0 || static_cast<uint64_t>(lzSize) > Archive_HuffmanMaxDecodedSize(storedLength) ||
      blockSize > Archive_LzMaxDecodedSize(static_cast<uint64_t>(lzSize))) {
    return "header block sizes";
  }
  uint8_t* lz = static_cast<uint8_t*>(AllocBytes(static_cast<uint64_t>(lzSize)));
  if (lz == nullptr) return "out of memory";
  // The block is allocated only once its LZ codes are known to give exactly the size the header claims.
  uint8_t* block = nullptr;
  bool ok = Archive_HuffmanDecode(stored, storedLength, lz, static_cast<uint64_t>(lzSize)) == lzSize &&
            Archive_LzDecode(lz, static_cast<uint64_t>(lzSize), nullptr, 0) == static_cast<int64_t>(blockSize) &&
            Archive_LzDecodedLength(lz, static_cast<uint64_t>(lzSize)) == static_cast<int64_t>(blockSize);
  if (ok) {
    block = static_cast<uint8_t*>(AllocBytes(blockSize));
    if (block == nullptr) {
      TrackedFree(lz);
      return "out of memory";
    }
    ok = Archive_LzDecode(lz, static_cast<uint64_t>(lzSize), block, blockSize) == static_cast<int64_t>(blockSize);
  }
  TrackedFree(lz);
  if (!ok) {
    if (block != nullptr) TrackedFree(block);
    return "header block coding";
  }
  a->headerBlock = block;
  a->headerBlockSize = blockSize;
  return nullptr;
}

// Sets the table pointers and checks the tables; false (logged) for a damaged archive.
bool TakeTables(VFA_ARCHIVE* a) {
  const char* reason = nullptr;
  if (a->header.fileTableOffset > a->headerBlockSize || a->header.directoryTableOffset > a->headerBlockSize) {
    reason = "table offsets";
  } else {
    a->nameTable = a->headerBlock;
    a->fileTable = a->headerBlock + a->header.fileTableOffset;
    a->directoryTable = a->headerBlock + a->header.directoryTableOffset;
    a->currentDirectory = 0;
    Archive_CheckTables(a, &reason);
  }
  if (reason != nullptr) {
    LogDamaged(a, reason);
    return false;
  }
  return true;
}

// Builds the header block from an image held in memory (never changing the image).
bool HeaderBlockFromImage(VFA_ARCHIVE* a) {
  uint64_t offset, length;
  if (!StoredBlockRange(a, &offset, &length)) {
    LogDamaged(a, "header block range");
    return false;
  }
  CutToDecodableLength(a, a->image + offset, length, &length);
  uint8_t* stored = static_cast<uint8_t*>(AllocBytes(length));
  if (stored == nullptr) return false;
  std::memcpy(stored, a->image + offset, length);
  const char* reason = DecodeHeaderBlock(a, stored, length);
  TrackedFree(stored);
  if (reason != nullptr) {
    LogDamaged(a, reason);
    return false;
  }
  return TakeTables(a);
}

// Opens the archive file with the plain set and takes its size; null on failure.
void* OpenArchiveFile(VFA_ARCHIVE* a, const char16_t* path) {
  if (path == nullptr) return nullptr;
  void* stream = Plain().Open(path, 0, 1, 0);
  if (stream == nullptr) return nullptr;
  if (Plain().Seek(stream, 0, 2) != 0) {
    Plain().Close(stream);
    return nullptr;
  }
  const int64_t size = Plain().Tell(stream);
  if (size < 0 || Plain().Seek(stream, 0, 0) != 0) {
    Plain().Close(stream);
    return nullptr;
  }
  a->archiveSize = static_cast<uint64_t>(size);
  return stream;
}

// Reads exactly `length` bytes at `offset`.
bool ReadAt(void* stream, uint64_t offset, void* dst, uint64_t length) {
  if (Plain().Seek(stream, static_cast<int64_t>(offset), 0) != 0) return false;
  return Archive_ReadKeyed(dst, length, stream, nullptr, 0) == length;
}

void FreeOwned(VFA_ARCHIVE* a) {
  if (a->headerBlock != nullptr) TrackedFree(a->headerBlock);
  a->headerBlock = nullptr;
}

// Whether the header block is there and holds `size` bytes at `offset` into the table that starts at
// `tableOffset` in it.
bool TableHolds(const VFA_ARCHIVE* a, uint64_t tableOffset, uint64_t offset, uint64_t size) {
  if (a->headerBlock == nullptr) return false;
  const uint64_t tableSize = a->headerBlockSize - tableOffset;
  return offset <= tableSize && tableSize - offset >= size;
}

}  // namespace

const char16_t* Archive_LastDamageMessage() { return lastDamaged.c_str(); }

int Archive_Clear(VFA_ARCHIVE* archive) {
  std::memset(archive, 0, sizeof(*archive));
  return 0;
}

namespace {

// The start of both ways to open: refuses an archive that is open already, keeps path and key and opens the
// file. Null on failure, with the archive cleared unless it was open already.
void* StartOpen(VFA_ARCHIVE* a, const char16_t* path, const char* keyString) {
  if (a->archiveStream != nullptr || a->image != nullptr) return nullptr;
  lastDamaged.clear();
  Archive_Clear(a);
  KeepPath(a, path);
  KeepKey(a, keyString);
  void* stream = OpenArchiveFile(a, path);
  if (stream == nullptr) Archive_Clear(a);
  return stream;
}

}  // namespace

int Archive_OpenFromFile(VFA_ARCHIVE* a, const char16_t* path, const char* keyString) {
  void* stream = StartOpen(a, path, keyString);
  if (stream == nullptr) return -1;
  uint8_t bytes[VFA_HEADER_SIZE];
  bool ok = a->archiveSize >= VFA_HEADER_SIZE && ReadAt(stream, 0, bytes, VFA_HEADER_SIZE) && TakeHeader(a, bytes);
  uint64_t offset = 0, length = 0;
  if (ok && !StoredBlockRange(a, &offset, &length)) {
    LogDamaged(a, "header block range");
    ok = false;
  }
  if (ok && !(a->header.flags & VFA_FLAG_PLAIN_HEADER)) {
    uint8_t head[kBlockHeadBytes];
    const uint64_t headLength = length < kBlockHeadBytes ? length : kBlockHeadBytes;
    ok = ReadAt(stream, offset, head, headLength);
    if (ok) CutToDecodableLength(a, head, headLength, &length);
  }
  if (ok) {
    uint8_t* stored = static_cast<uint8_t*>(AllocBytes(length));
    ok = stored != nullptr && ReadAt(stream, offset, stored, length);
    if (ok) {
      const char* reason = DecodeHeaderBlock(a, stored, length);
      if (reason != nullptr) {
        LogDamaged(a, reason);
        ok = false;
      }
    }
    if (stored != nullptr) TrackedFree(stored);
  }
  if (ok) ok = TakeTables(a);
  if (!ok) {
    Plain().Close(stream);
    FreeOwned(a);
    Archive_Clear(a);
    return -1;
  }
  a->archiveStream = stream;
  a->inMemory = 0;
  a->imagePending = 0;
  return 0;
}

int Archive_OpenFromFileToMemory(VFA_ARCHIVE* a, const char16_t* path, const char* keyString, int asyncFlag) {
  void* stream = StartOpen(a, path, keyString);
  if (stream == nullptr) return -1;
  uint8_t* image = a->archiveSize >= VFA_HEADER_SIZE ? static_cast<uint8_t*>(AllocBytes(a->archiveSize)) : nullptr;
  bool ok = image != nullptr && ReadAt(stream, 0, image, VFA_HEADER_SIZE) && TakeHeader(a, image) &&
            ReadAt(stream, VFA_HEADER_SIZE, image + VFA_HEADER_SIZE, a->archiveSize - VFA_HEADER_SIZE);
  if (ok) {
    a->image = image;
    a->imageSize = a->archiveSize;
    ok = HeaderBlockFromImage(a);
  }
  if (!ok) {
    Plain().Close(stream);
    if (image != nullptr) TrackedFree(image);
    FreeOwned(a);
    Archive_Clear(a);
    return -1;
  }
  a->inMemory = 1;
  a->callerImage = 0;
  a->imagePending = 1;
  a->imageStream = stream;
  if (!asyncFlag) {
    while (Archive_CheckAsyncHeader(a) == 0) SleepMilliSeconds(0);
  }
  return 0;
}

int Archive_OpenFromMemory(VFA_ARCHIVE* a, void* image, uint64_t imageSize, int copyFlag, int keepScrambledFlag,
                           const char* keyString, const char16_t* path) {
  if (a->archiveStream != nullptr || a->image != nullptr) return -1;
  lastDamaged.clear();
  Archive_Clear(a);
  KeepPath(a, path);
  KeepKey(a, keyString);
  if (image == nullptr || imageSize < VFA_HEADER_SIZE) {
    Archive_Clear(a);
    return -1;
  }
  if (!TakeHeader(a, static_cast<const uint8_t*>(image))) {
    Archive_Clear(a);
    return -1;
  }
  a->archiveSize = imageSize;
  a->imageSize = imageSize;
  if (copyFlag) {
    uint8_t* copy = static_cast<uint8_t*>(AllocBytes(imageSize));
    if (copy == nullptr) {
      Archive_Clear(a);
      return -1;
    }
    std::memcpy(copy, image, imageSize);
    a->image = copy;
    a->copied = 1;
    a->callerImagePointer = image;
    keepScrambledFlag = 0;
  } else {
    a->image = static_cast<uint8_t*>(image);
  }
  a->keepScrambled = keepScrambledFlag ? 1 : 0;
  if (!HeaderBlockFromImage(a)) {
    if (a->copied) TrackedFree(a->image);
    FreeOwned(a);
    Archive_Clear(a);
    return -1;
  }
  a->inMemory = 1;
  a->callerImage = 1;
  if (!a->noKey && !a->keepScrambled) Archive_DecodeTree(a, 0);
  return 0;
}

int Archive_CheckAsyncHeader(VFA_ARCHIVE* a) {
  if (!a->imagePending) return 1;
  if (Plain().IdleCheck(a->imageStream) == 0) return 0;
  Plain().Close(a->imageStream);
  a->imageStream = nullptr;
  a->imagePending = 0;
  if (!a->noKey) Archive_DecodeTree(a, 0);
  return 1;
}

void Archive_WaitImage(VFA_ARCHIVE* a) {
  while (Archive_CheckAsyncHeader(a) == 0) SleepMilliSeconds(0);
}

uint8_t* Archive_GetFileImage(VFA_ARCHIVE* a) {
  Archive_WaitImage(a);
  return a->inMemory ? a->image : nullptr;
}

int Archive_Close(VFA_ARCHIVE* a) {
  if (a->headerBlock == nullptr && a->archiveStream == nullptr && a->image == nullptr) {
    Archive_Clear(a);
    return 0;
  }
  Archive_WaitImage(a);
  if (a->inMemory && a->callerImage && !a->copied && !a->noKey && !a->keepScrambled) {
    // The caller's image was descrambled in place; scrambling it again hands it back as it was given.
    Archive_DecodeTree(a, 0);
  }
  FreeOwned(a);
  if (a->archiveStream != nullptr) Plain().Close(a->archiveStream);
  if (a->image != nullptr && (!a->callerImage || a->copied)) TrackedFree(a->image);
  Archive_Clear(a);
  return 0;
}

int Archive_CloseAndClear(VFA_ARCHIVE* a) {
  Archive_Close(a);
  return Archive_Clear(a);
}

bool Archive_GetFileEntry(const VFA_ARCHIVE* a, uint64_t fileOffset, VFA_FILE_ENTRY* entry) {
  if (!TableHolds(a, a->header.fileTableOffset, fileOffset, VFA_FILE_ENTRY_SIZE)) return false;
  Archive_ReadFileEntry(a->fileTable + fileOffset, entry);
  return true;
}

bool Archive_GetDirectoryEntry(const VFA_ARCHIVE* a, uint64_t directoryOffset, VFA_DIRECTORY_ENTRY* entry) {
  if (!TableHolds(a, a->header.directoryTableOffset, directoryOffset, VFA_DIRECTORY_ENTRY_SIZE)) return false;
  Archive_ReadDirectoryEntry(a->directoryTable + directoryOffset, entry);
  return true;
}

bool Archive_GetNameRecord(const VFA_ARCHIVE* a, uint64_t nameOffset, ARCHIVE_NAME_RECORD* record) {
  if (a->headerBlock == nullptr) return false;
  const uint64_t size = a->headerBlockSize;
  if (nameOffset > size || size - nameOffset < 4) return false;
  const uint8_t* p = a->nameTable + nameOffset;
  record->units = static_cast<uint16_t>(p[0] | (p[1] << 8));
  record->check = static_cast<uint16_t>(p[2] | (p[3] << 8));
  const uint64_t searchBytes = uint64_t{record->units} * 4;
  if (size - nameOffset - 4 < searchBytes) return false;
  record->searchForm = p + 4;
  record->name = p + 4 + searchBytes;
  const uint64_t rest = size - nameOffset - 4 - searchBytes;
  const int unit = Archive_CodeUnitSize(a->nameCodePage);
  const size_t n = Archive_StringBytes(a->nameCodePage, record->name, static_cast<size_t>(rest));
  // The written name must end with a whole zero unit inside the block.
  if (n + static_cast<uint64_t>(unit) > rest) return false;
  record->nameBytes = n;
  return true;
}
