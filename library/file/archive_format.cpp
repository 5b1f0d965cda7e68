/*
 * Converts the archive's on-disk records to and from their structs as little-endian fields at
 * fixed byte offsets, steps through text one character at a time in the archive's code page,
 * builds the upper-cased search form of names, and works out how many bytes a file occupies in the
 * archive from its LZ and Huffman sizes. The character functions report a two-byte character of a
 * double-byte code page with the code 0xFFFFFFFF, so no ASCII test ever matches part of it.
 */
#include "library/file/archive_format.h"

#include "library/file/archive_huffman.h"
#include "library/file/archive_lz.h"

#include <cstring>

namespace {

// Byte i supplies bits 8i to 8i+7: bytes 34 12 read as 2 bytes give 0x1234.
uint64_t Get(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

void Put(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Every code page not listed gets false, so its text is read one byte per character.
bool IsLeadByte(int codePage, uint8_t b) {
  switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    default: return false;
  }
}

}  // namespace

// Byte 48 holds the span in KiB used by partial Huffman coding; the reserved bytes start at 49.
void Archive_ReadHeader(const uint8_t b[VFA_HEADER_SIZE], VFA_HEADER* h) {
  h->signature = static_cast<uint16_t>(Get(b + 0, 2));
  h->version = static_cast<uint16_t>(Get(b + 2, 2));
  h->headerBlockSize = static_cast<uint32_t>(Get(b + 4, 4));
  h->dataOffset = Get(b + 8, 8);
  h->headerBlockOffset = Get(b + 16, 8);
  h->fileTableOffset = Get(b + 24, 8);
  h->directoryTableOffset = Get(b + 32, 8);
  h->codePage = static_cast<uint32_t>(Get(b + 40, 4));
  h->flags = static_cast<uint32_t>(Get(b + 44, 4));
  h->huffmanSpanKiB = b[48];
  std::memcpy(h->reserved, b + 49, sizeof(h->reserved));
}

void Archive_WriteHeader(const VFA_HEADER& h, uint8_t b[VFA_HEADER_SIZE]) {
  Put(b + 0, h.signature, 2);
  Put(b + 2, h.version, 2);
  Put(b + 4, h.headerBlockSize, 4);
  Put(b + 8, h.dataOffset, 8);
  Put(b + 16, h.headerBlockOffset, 8);
  Put(b + 24, h.fileTableOffset, 8);
  Put(b + 32, h.directoryTableOffset, 8);
  Put(b + 40, h.codePage, 4);
  Put(b + 44, h.flags, 4);
  b[48] = h.huffmanSpanKiB;
  std::memcpy(b + 49, h.reserved, sizeof(h.reserved));
}

void Archive_ReadFileEntry(const uint8_t b[VFA_FILE_ENTRY_SIZE], VFA_FILE_ENTRY* e) {
  e->nameOffset = Get(b + 0, 8);
  e->attributes = Get(b + 8, 8);
  e->creationTime = Get(b + 16, 8);
  e->lastAccessTime = Get(b + 24, 8);
  e->lastWriteTime = Get(b + 32, 8);
  e->dataOffset = Get(b + 40, 8);
  e->dataSize = Get(b + 48, 8);
  e->lzSize = Get(b + 56, 8);
  e->huffmanSize = Get(b + 64, 8);
}

void Archive_WriteFileEntry(const VFA_FILE_ENTRY& e, uint8_t b[VFA_FILE_ENTRY_SIZE]) {
  Put(b + 0, e.nameOffset, 8);
  Put(b + 8, e.attributes, 8);
  Put(b + 16, e.creationTime, 8);
  Put(b + 24, e.lastAccessTime, 8);
  Put(b + 32, e.lastWriteTime, 8);
  Put(b + 40, e.dataOffset, 8);
  Put(b + 48, e.dataSize, 8);
  Put(b + 56, e.lzSize, 8);
  Put(b + 64, e.huffmanSize, 8);
}

void Archive_ReadDirectoryEntry(const uint8_t b[VFA_DIRECTORY_ENTRY_SIZE], VFA_DIRECTORY_ENTRY* e) {
  e->fileEntryOffset = Get(b + 0, 8);
  e->parentOffset = Get(b + 8, 8);
  e->entryCount = Get(b + 16, 8);
  e->firstEntryOffset = Get(b + 24, 8);
}

void Archive_WriteDirectoryEntry(const VFA_DIRECTORY_ENTRY& e, uint8_t b[VFA_DIRECTORY_ENTRY_SIZE]) {
  Put(b + 0, e.fileEntryOffset, 8);
  Put(b + 8, e.parentOffset, 8);
  Put(b + 16, e.entryCount, 8);
  Put(b + 24, e.firstEntryOffset, 8);
}

// A code page not in the list is replaced by VFA_DEFAULT_CODE_PAGE instead of being rejected.
int Archive_ValidateCodePage(uint32_t codePage) {
  switch (codePage) {
    case 932: case 936: case 949: case 950: case 1200: case 1201: case 1252:
    case 32764: case 32766: case 32767: case 65001:
      return static_cast<int>(codePage);
    default:
      return VFA_DEFAULT_CODE_PAGE;
  }
}

// Code pages 1200 and 1201 use 2-byte units, 32766 and 32767 use 4-byte units, and all others one
// byte.
int Archive_CodeUnitSize(int codePage) {
  if (codePage == 1200 || codePage == 1201) return 2;
  if (codePage == 32766 || codePage == 32767) return 4;
  return 1;
}

size_t Archive_NextChar(int codePage, const uint8_t* p, size_t available, uint32_t* code) {
  const int unit = Archive_CodeUnitSize(codePage);
  // Fewer bytes than one unit give 0, which every caller here takes as the end of the text.
  if (available < static_cast<size_t>(unit)) return 0;
  switch (codePage) {
    case 1200: *code = p[0] | (p[1] << 8); return 2;
    case 1201: *code = (p[0] << 8) | p[1]; return 2;
    case 32766: *code = static_cast<uint32_t>(Get(p, 4)); return 4;
    case 32767: *code = (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; return 4;
    default: break;
  }
  // A lead byte forms a two-byte character only when a nonzero byte follows it; a lead byte at the
  // end or before a zero byte is read as one byte.
  if (IsLeadByte(codePage, p[0]) && available >= 2 && p[1] != 0) {
    *code = 0xFFFFFFFFu;
    return 2;
  }
  *code = p[0];
  return 1;
}

size_t Archive_StringBytes(int codePage, const void* text, size_t limit) {
  const auto* p = static_cast<const uint8_t*>(text);
  size_t pos = 0;
  while (pos < limit) {
    uint32_t code;
    const size_t n = Archive_NextChar(codePage, p + pos, limit - pos, &code);
    if (n == 0) return limit;
    // Only a whole zero unit ends the string: UTF-16LE "AB" followed by a zero unit gives 4; with
    // no terminator within limit, limit is returned.
    if (n == static_cast<size_t>(Archive_CodeUnitSize(codePage)) && code == 0) return pos;
    pos += n;
  }
  return limit;
}

void Archive_PutUnit(int codePage, uint8_t* p, uint32_t code) {
  switch (codePage) {
    case 1200: Put(p, code, 2); return;
    case 1201: p[0] = static_cast<uint8_t>(code >> 8); p[1] = static_cast<uint8_t>(code); return;
    case 32766: Put(p, code, 4); return;
    case 32767:
      p[0] = static_cast<uint8_t>(code >> 24); p[1] = static_cast<uint8_t>(code >> 16);
      p[2] = static_cast<uint8_t>(code >> 8); p[3] = static_cast<uint8_t>(code);
      return;
    default: p[0] = static_cast<uint8_t>(code); return;
  }
}

bool Archive_MakeSearchName(int codePage, const void* name, size_t nameBytes, ARCHIVE_SEARCH_NAME* out) {
  // Rounds up to 4-byte units with at least one zero byte after the name: 8 bytes give 3 units and
  // 12 zeroed bytes, 5 bytes give 2 units and 8.
  const size_t units = nameBytes / 4 + 1;
  if (units * 4 > sizeof(out->bytes) || units > 0xFFFF) return false;
  const auto* src = static_cast<const uint8_t*>(name);
  std::memset(out->bytes, 0, units * 4);
  std::memcpy(out->bytes, src, nameBytes);
  size_t pos = 0;
  while (pos < nameBytes) {
    uint32_t code;
    const size_t n = Archive_NextChar(codePage, out->bytes + pos, nameBytes - pos, &code);
    if (n == 0) break;
    // Only ASCII a to z is upper-cased; two-byte characters carry 0xFFFFFFFF and keep their bytes.
    if (code >= 'a' && code <= 'z') Archive_PutUnit(codePage, out->bytes + pos, code - ('a' - 'A'));
    pos += n;
  }
  uint32_t sum = 0;
  // check is the byte sum of the upper-cased name, kept to its low 16 bits.
  for (size_t i = 0; i < nameBytes; ++i) sum += out->bytes[i];
  out->units = static_cast<uint16_t>(units);
  out->check = static_cast<uint16_t>(sum);
  out->nameBytes = static_cast<uint32_t>(nameBytes);
  return true;
}

bool Archive_HuffmanIsPartial(uint64_t xSize, uint8_t huffmanSpanKiB) {
  if (huffmanSpanKiB == VFA_HUFFMAN_WHOLE) return false;
  // With a span of 16 KiB, sizes up to 32768 are coded whole and 32769 or more partially.
  return xSize > uint64_t{2} * huffmanSpanKiB * 1024;
}

bool Archive_StoredSize(const VFA_FILE_ENTRY& e, uint8_t huffmanSpanKiB, uint64_t* stored) {
  const uint64_t s = e.dataSize;
  uint64_t x = s;
  if (e.lzSize != VFA_NONE) {
    // The LZ size must at least hold its header and be able to decode to the data size.
    if (e.lzSize < ARCHIVE_LZ_HEADER_SIZE || s > Archive_LzMaxDecodedSize(e.lzSize)) return false;
    x = e.lzSize;
  }
  if (e.huffmanSize == VFA_NONE) {
    *stored = x;
    return true;
  }
  const uint64_t h = e.huffmanSize;
  if (h > VFA_NONE / 8) return false;
  if (!Archive_HuffmanIsPartial(x, huffmanSpanKiB)) {
    if (x > Archive_HuffmanMaxDecodedSize(h)) return false;
    *stored = h;
    return true;
  }
  // head is the Huffman-coded span at both ends together; the middle x - head bytes are stored as
  // they are, so with a 16 KiB span, x = 100000 and h = 20000 the result is 20000 + 67232 = 87232.
  const uint64_t head = uint64_t{2} * huffmanSpanKiB * 1024;
  // The second test keeps h + (x - head) from exceeding VFA_NONE.
  if (head > Archive_HuffmanMaxDecodedSize(h) || x - head > VFA_NONE - h) return false;
  *stored = h + (x - head);
  return true;
}
