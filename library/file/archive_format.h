// The version-8 VFA archive format: the header, the file and directory records, name records and the
// character rules of archive names. Records are read and written field by field, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t VFA_SIGNATURE = 0x5844;  // "DX"
inline constexpr uint16_t VFA_VERSION = 8;
inline constexpr int VFA_HEADER_SIZE = 64;
inline constexpr int VFA_FILE_ENTRY_SIZE = 72;
inline constexpr int VFA_DIRECTORY_ENTRY_SIZE = 32;
inline constexpr uint64_t VFA_NONE = ~uint64_t{0};
inline constexpr uint32_t VFA_FLAG_NO_KEY = 1;        // nothing is scrambled
inline constexpr uint32_t VFA_FLAG_PLAIN_HEADER = 2;  // the header block is stored without compression
inline constexpr uint64_t VFA_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint8_t VFA_HUFFMAN_WHOLE = 255;     // Huffman span: code the whole stream
inline constexpr int VFA_DEFAULT_CODE_PAGE = 932;

struct VFA_HEADER {
  uint16_t signature;
  uint16_t version;
  uint32_t headerBlockSize;      // decoded size of the header block
  uint64_t dataOffset;           // file offset of the data area
  uint64_t headerBlockOffset;    // file offset of the stored header block
  uint64_t fileTableOffset;      // inside the header block
  uint64_t directoryTableOffset; // inside the header block
  uint32_t codePage;
  uint32_t flags;
  uint8_t huffmanSpanKiB;
  uint8_t reserved[15];
};

struct VFA_FILE_ENTRY {
  uint64_t nameOffset;   // name record in the name table
  uint64_t attributes;   // Windows attributes; VFA_ATTRIBUTE_DIRECTORY marks a directory
  uint64_t creationTime; // FILETIME values
  uint64_t lastAccessTime;
  uint64_t lastWriteTime;
  uint64_t dataOffset;   // file: stored data from the data area; directory: its record in the directory table
  uint64_t dataSize;     // S, the contents' size
  uint64_t lzSize;       // L, or VFA_NONE
  uint64_t huffmanSize;  // H, or VFA_NONE
};

struct VFA_DIRECTORY_ENTRY {
  uint64_t fileEntryOffset;  // the directory's own file record (not used for the root)
  uint64_t parentOffset;     // VFA_NONE for the root
  uint64_t entryCount;
  uint64_t firstEntryOffset; // in the file table; the entries' records follow one another
};

void Archive_ReadHeader(const uint8_t bytes[VFA_HEADER_SIZE], VFA_HEADER* header);
void Archive_WriteHeader(const VFA_HEADER& header, uint8_t bytes[VFA_HEADER_SIZE]);
void Archive_ReadFileEntry(const uint8_t bytes[VFA_FILE_ENTRY_SIZE], VFA_FILE_ENTRY* entry);
void Archive_WriteFileEntry(const VFA_FILE_ENTRY& entry, uint8_t bytes[VFA_FILE_ENTRY_SIZE]);
void Archive_ReadDirectoryEntry(const uint8_t bytes[VFA_DIRECTORY_ENTRY_SIZE], VFA_DIRECTORY_ENTRY* entry);
void Archive_WriteDirectoryEntry(const VFA_DIRECTORY_ENTRY& entry, uint8_t bytes[VFA_DIRECTORY_ENTRY_SIZE]);

// The code page that names are read in: the header's value when it is one the format allows, else 932.
int Archive_ValidateCodePage(uint32_t codePage);
// Bytes per code unit of a code page: 2 for UTF-16, 4 for UTF-32, else 1.
int Archive_CodeUnitSize(int codePage);
// Bytes of the character at p (at most `available` bytes are looked at); its code in *code when it is a single
// unit, else 0xFFFFFFFF (a two-byte character of a double-byte code page). 0 when no whole unit is available.
size_t Archive_NextChar(int codePage, const uint8_t* p, size_t available, uint32_t* code);
// Bytes of a zero-terminated string in the code page, without the terminator, looking at most `limit` bytes;
// `limit` when no terminator lies inside.
size_t Archive_StringBytes(int codePage, const void* text, size_t limit);
// Writes `code` (a single-unit character) at p in the code page's unit size and byte order.
void Archive_PutUnit(int codePage, uint8_t* p, uint32_t code);

// Longest search form kept (bytes, padding included).
inline constexpr int ARCHIVE_SEARCH_NAME_MAX = 1536;

// A name in its search form: 'a'-'z' made upper case (character by character, so the second byte of a
// double-byte character never changes), then 1 to 4 zero bytes up to whole 4-byte units.
struct ARCHIVE_SEARCH_NAME {
  uint16_t units;  // N: name bytes / 4 + 1
  uint16_t check;  // sum of the upper-cased name bytes, modulo 65536
  uint32_t nameBytes;
  uint8_t bytes[ARCHIVE_SEARCH_NAME_MAX];
};

// Builds the search form of the `nameBytes` bytes at `name`. False when it would not fit.
bool Archive_MakeSearchName(int codePage, const void* name, size_t nameBytes, ARCHIVE_SEARCH_NAME* out);

// Bytes the file's data takes in the data area, following its S, L and H and the archive's Huffman span.
// False when the sizes contradict one another or could not be decoded from the bytes stored (a packed size
// too large for its stream), so that a reader never allocates for a size the file cannot hold.
bool Archive_StoredSize(const VFA_FILE_ENTRY& entry, uint8_t huffmanSpanKiB, uint64_t* stored);
// Whether the Huffman stream of X (X bytes) codes only its head and tail (the partial form).
bool Archive_HuffmanIsPartial(uint64_t xSize, uint8_t huffmanSpanKiB);
