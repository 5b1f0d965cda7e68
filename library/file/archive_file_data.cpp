#include "library/file/archive_file_data.h"

#include "library/core/tracked_memory.h"
#include "library/file/archive_huffman.h"
#include "library/file/archive_lookup.h"
#include "library/file/archive_lz.h"
#include "library/file/archive_scramble.h"
#include "library/file/file_system.h"

#include <cstring>

namespace {

struct OwnedBuffer {
  uint8_t* data = nullptr;
  explicit OwnedBuffer(uint64_t size) {
    if (size <= SIZE_MAX - 16) data = static_cast<uint8_t*>(TrackedAlloc(size == 0 ? 1 : size, __FILE__, __LINE__));
  }
  ~OwnedBuffer() {
    if (data != nullptr) TrackedFree(data);
  }
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;
};

}  // namespace

namespace {

// Undoes the codings of a file's stored bytes into the buffer that `destination(S)` gives. The destination is
// asked for only once S is known to be what the stored bytes decode to, or at most eight times their length
// (Huffman alone), so that a size claimed by a damaged record is never allocated before it is checked.
template <typename Destination>
int Unpack(const VFA_ARCHIVE* a, const VFA_FILE_ENTRY& e, const uint8_t* stored, uint64_t storedLength,
           Destination destination) {
  const uint64_t s = e.dataSize;
  uint64_t expectedStored;
  if (!Archive_StoredSize(e, a->header.huffmanSpanKiB, &expectedStored) || storedLength != expectedStored) return -1;
  if (s == 0) return destination(0) != nullptr ? 0 : -1;  // a file of size 0 stores nothing and decodes to nothing
  const bool lz = e.lzSize != VFA_NONE;
  const bool huffman = e.huffmanSize != VFA_NONE;
  if (!lz && !huffman) {
    uint8_t* dst = destination(s);
    if (dst == nullptr) return -1;
    std::memcpy(dst, stored, s);
    return 0;
  }
  const uint64_t xSize = lz ? e.lzSize : s;
  const uint8_t* x = stored;
  OwnedBuffer xBuffer(lz && huffman ? xSize : 0);
  if (huffman) {
    uint8_t* xOut = lz ? xBuffer.data : destination(s);
    if (xOut == nullptr) return -1;
    const uint64_t h = e.huffmanSize;
    if (!Archive_HuffmanIsPartial(xSize, a->header.huffmanSpanKiB)) {
      if (Archive_HuffmanDecode(stored, h, xOut, xSize) != static_cast<int64_t>(xSize)) return -1;
    } else {
      // The Huffman stream holds the head and the tail; the middle follows it as it was.
      const uint64_t span = uint64_t{a->header.huffmanSpanKiB} * 1024;
      OwnedBuffer ends(2 * span);
      if (ends.data == nullptr) return -1;
      if (Archive_HuffmanDecode(stored, h, ends.data, 2 * span) != static_cast<int64_t>(2 * span)) return -1;
      std::memcpy(xOut, ends.data, span);
      std::memcpy(xOut + xSize - span, ends.data + span, span);
      std::memcpy(xOut + span, stored + h, xSize - 2 * span);
    }
    x = xOut;
  }
  if (lz) {
    if (Archive_LzDecode(x, xSize, nullptr, 0) != static_cast<int64_t>(s) ||
        Archive_LzDecodedLength(x, xSize) != static_cast<int64_t>(s)) {
      return -1;
    }
    uint8_t* dst = destination(s);
    if (dst == nullptr || Archive_LzDecode(x, xSize, dst, s) != static_cast<int64_t>(s)) return -1;
  }
  return 0;
}

}  // namespace

int Archive_UnpackStoredData(const VFA_ARCHIVE* a, const VFA_FILE_ENTRY& e, const uint8_t* stored,
                             uint64_t storedLength, void* dst, uint64_t dstCapacity) {
  if (e.dataSize > dstCapacity) return -1;
  return Unpack(a, e, stored, storedLength, [dst](uint64_t) { return static_cast<uint8_t*>(dst); });
}

uint8_t* Archive_UnpackStoredDataToNew(const VFA_ARCHIVE* a, const VFA_FILE_ENTRY& e, const uint8_t* stored,
                                       uint64_t storedLength) {
  uint8_t* made = nullptr;
  auto allocate = [&made](uint64_t size) {
    if (made == nullptr && size <= SIZE_MAX - 16) {
      made = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(size == 0 ? 1 : size), __FILE__, __LINE__));
    }
    return made;
  };
  if (Unpack(a, e, stored, storedLength, allocate) != 0) {
    if (made != nullptr) TrackedFree(made);
    return nullptr;
  }
  return made;
}

bool Archive_ReadStoredData(VFA_ARCHIVE* a, uint64_t directoryOffset, uint64_t fileOffset, const VFA_FILE_ENTRY& e,
                            uint8_t* dst, uint64_t storedLength) {
  Archive_WaitImage(a);
  const uint64_t start = a->header.dataOffset + e.dataOffset;
  if (storedLength == 0) return true;
  if (start > a->archiveSize || storedLength > a->archiveSize - start) return false;
  uint8_t key[ARCHIVE_KEY_SIZE];
  bool descramble = !a->noKey;
  if (a->inMemory) {
    std::memcpy(dst, a->image + start, storedLength);
    descramble = descramble && a->keepScrambled;
  } else {
    if (GetPlainFileSystemFunctions()->Seek(a->archiveStream, static_cast<int64_t>(start), 0) != 0) return false;
    if (Archive_ReadKeyed(dst, storedLength, a->archiveStream, nullptr, 0) != storedLength) return false;
  }
  if (descramble) {
    Archive_MakeFileKey(a, directoryOffset, fileOffset, key);
    Archive_XorKey(dst, storedLength, e.dataSize, key);
  }
  return true;
}

int64_t Archive_ReadWholeFile(VFA_ARCHIVE* a, const void* path, void* dst, uint64_t dstCapacity) {
  uint64_t fileOffset, directoryOffset;
  VFA_FILE_ENTRY e;
  if (!Archive_LookupFile(a, path, &fileOffset, &directoryOffset) || !Archive_GetFileEntry(a, fileOffset, &e)) {
    return -1;
  }
  if (e.dataSize > static_cast<uint64_t>(INT64_MAX)) return -1;
  if (dst == nullptr) return static_cast<int64_t>(e.dataSize);
  uint64_t storedLength;
  if (e.dataSize > dstCapacity || !Archive_StoredSize(e, a->header.huffmanSpanKiB, &storedLength)) return -1;
  if (e.dataSize == 0) return 0;
  // An image held in memory and already descrambled is decoded where it lies: copying the stored bytes out
  // first cost as much as a third of the decode for a large file.
  Archive_WaitImage(a);
  const uint64_t start = a->header.dataOffset + e.dataOffset;
  if (a->inMemory && (a->noKey || !a->keepScrambled)) {
    if ((storedLength != 0 && (start > a->archiveSize || storedLength > a->archiveSize - start)) ||
        Archive_UnpackStoredData(a, e, a->image + start, storedLength, dst, dstCapacity) != 0) {
      return -1;
    }
    return static_cast<int64_t>(e.dataSize);
  }
  OwnedBuffer stored(storedLength);
  if (stored.data == nullptr || !Archive_ReadStoredData(a, directoryOffset, fileOffset, e, stored.data, storedLength) ||
      Archive_UnpackStoredData(a, e, stored.data, storedLength, dst, dstCapacity) != 0) {
    return -1;
  }
  return static_cast<int64_t>(e.dataSize);
}
