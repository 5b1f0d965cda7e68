// VFA_ARCHIVE: an open version-8 archive, streamed from its file (header block in memory, file data read on
// demand), loaded wholly into memory from its file, or over a memory image the caller holds.
//
// Every open checks the header, decodes the header block and then checks every table offset, record, name
// record and file data range against the header block and the archive's size, so that no later operation
// reads outside them; a damaged archive is refused with a log line. A VFA_ARCHIVE has no lock: lookups move
// its current directory and put it back, so calls on one archive must not overlap.
#pragma once

#include "library/file/archive_format.h"
#include "library/file/archive_key.h"

#include <cstddef>
#include <cstdint>

inline constexpr int ARCHIVE_PATH_MAX_UNITS = 1024;

struct VFA_ARCHIVE {
  VFA_HEADER header;             // the 64 header bytes as read
  int nameCodePage;              // validated code page of the names (932 for an archive opened from memory)
  void* archiveStream;           // plain-set stream of a streamed archive
  uint8_t* image;                // the whole archive (the two memory forms)
  uint8_t* headerBlock;          // decoded header block (own buffer)
  uint64_t headerBlockSize;
  const uint8_t* fileTable;      // pointers into the header block
  const uint8_t* directoryTable;
  const uint8_t* nameTable;
  uint64_t currentDirectory;     // offset of a directory record in the directory table; 0 is the root
  char16_t path[ARCHIVE_PATH_MAX_UNITS];
  int noKey;
  uint8_t key[ARCHIVE_KEY_SIZE];
  char keyString[ARCHIVE_KEY_STRING_MAX + 1];
  int keyStringLength;
  int inMemory;
  int callerImage;               // the image is (or copies) the caller's
  uint64_t imageSize;
  int copied;                    // the image is the reader's copy of the caller's image
  int keepScrambled;             // the caller's image stays scrambled; files are descrambled as they are read
  const void* callerImagePointer;
  int imagePending;              // an image loaded from a file still waits to be descrambled
  void* imageStream;
  uint64_t archiveSize;          // bytes of the archive file or image: every data range lies below it
};

// 0, or -1 (the archive is left empty). The key string (null: the default one) is cut to 63 bytes.
int Archive_OpenFromFile(VFA_ARCHIVE* archive, const char16_t* path, const char* keyString);
int Archive_OpenFromFileToMemory(VFA_ARCHIVE* archive, const char16_t* path, const char* keyString, int asyncFlag);
// With copyFlag the image is copied and the caller's bytes are never touched; else it is used in place,
// descrambled while open (unless keepScrambledFlag) and scrambled again by Archive_Close.
int Archive_OpenFromMemory(VFA_ARCHIVE* archive, void* image, uint64_t imageSize, int copyFlag,
                           int keepScrambledFlag, const char* keyString, const char16_t* path);
// 0 (also for an archive that is not open); the record is zero afterwards.
int Archive_Close(VFA_ARCHIVE* archive);
int Archive_Clear(VFA_ARCHIVE* archive);
// The damaged-archive line the last open on this thread wrote to the log (without its line feed), kept even while
// the log is off so that a tool can show it; empty when that open found no damage.
const char16_t* Archive_LastDamageMessage();
int Archive_CloseAndClear(VFA_ARCHIVE* archive);
// 1 when no image is pending (finishing it when its read is done), else 0.
int Archive_CheckAsyncHeader(VFA_ARCHIVE* archive);
// The memory image (after finishing a pending image), or null for a streamed archive.
uint8_t* Archive_GetFileImage(VFA_ARCHIVE* archive);
// Waits (yielding) until a pending image is finished; every operation that reads the archive calls it.
void Archive_WaitImage(VFA_ARCHIVE* archive);

// Records of an open archive, by their offsets in their tables. False when the offset lies outside the table
// (an open archive has been checked, so this only guards against offsets that did not come from it).
bool Archive_GetFileEntry(const VFA_ARCHIVE* archive, uint64_t fileOffset, VFA_FILE_ENTRY* entry);
bool Archive_GetDirectoryEntry(const VFA_ARCHIVE* archive, uint64_t directoryOffset, VFA_DIRECTORY_ENTRY* entry);

// A name record of the name table.
struct ARCHIVE_NAME_RECORD {
  uint16_t units;             // N
  uint16_t check;
  const uint8_t* searchForm;  // N * 4 bytes
  const uint8_t* name;        // the name as written, zero-terminated in the archive's code page
  size_t nameBytes;           // without the terminator
};
bool Archive_GetNameRecord(const VFA_ARCHIVE* archive, uint64_t nameOffset, ARCHIVE_NAME_RECORD* record);
