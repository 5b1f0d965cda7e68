// VFA_STREAM: one file inside an open VFA_ARCHIVE, read like a file. Plain stored files are read on demand and
// de-keyed as their bytes arrive; packed files (LZ, Huffman or both) are decoded whole when the stream opens and
// reads copy from that buffer. A stream of a streamed archive holds its own handle on the archive file, so that
// several streams of one archive read independently; with the asynchronous flag its reads are issued to the
// back end and finished by ArchiveStream_IdleCheck.
#pragma once

#include "library/file/archive_reader.h"

#include <cstddef>
#include <cstdint>

// What an asynchronous stream still has to finish.
enum : int32_t {
  ARCHIVE_STREAM_IDLE = 0,
  ARCHIVE_STREAM_PENDING_PACKED = 1,  // the stored bytes of a packed file are being read
  ARCHIVE_STREAM_PENDING_PLAIN = 2,   // a read of plain data waits to be de-keyed
};

struct VFA_STREAM {
  VFA_ARCHIVE* archive;
  VFA_FILE_ENTRY file;          // the file's record
  uint64_t storedLength;        // bytes its data takes in the archive
  uint64_t dataStart;           // archive offset of its stored data (data area + data offset)
  uint8_t* decodeBuffer;        // S bytes of a packed file; null for a plain file
  uint8_t* workBuffer;          // stored bytes waiting to be decoded; null when none
  void* fileStream;             // the stream's own plain-set stream of the archive file (streamed archives)
  int32_t noKey;                // copied from the archive
  uint8_t fileKey[ARCHIVE_KEY_SIZE];
  int32_t eof;                  // set when a read finds the position at the end
  int32_t damaged;              // a packed file decoded at an idle check turned out damaged: reads give nothing
  int64_t position;             // 0..S
  int32_t asyncFlag;
  int32_t pendingState;         // ARCHIVE_STREAM_*
  int64_t pendingPosition;      // absolute archive position of the last asynchronous read
  uint8_t* pendingDestination;
  int64_t pendingLength;
};

// Opens the file at `path` (the archive's name code page, from the archive's current directory). The caller
// keeps the archive's lookups from overlapping (the archive-aware layer holds its lock). 0, or -1 when the file
// is not found, the archive file cannot be opened again, its data is damaged or memory runs out (the record is
// then zero).
int ArchiveStream_Open(VFA_STREAM* stream, VFA_ARCHIVE* archive, const void* path, int asyncFlag);
// Bytes delivered, at most `bytes` and never past the end; 0 at the end (the end-of-file flag is then set).
size_t ArchiveStream_Read(VFA_STREAM* stream, void* destination, size_t bytes);
// Origin 1 from the position, 2 from the end, any other value from the start; the target is clamped to 0..S and
// the end-of-file flag cleared. 0.
int ArchiveStream_Seek(VFA_STREAM* stream, int64_t offset, int origin);
int64_t ArchiveStream_Tell(VFA_STREAM* stream);
// 1 when nothing is pending (finishing the pending work when its read has completed), else 0.
int ArchiveStream_IdleCheck(VFA_STREAM* stream);
// Waits (1 ms sleeps) until nothing is pending.
void ArchiveStream_WaitIdle(VFA_STREAM* stream);
// Frees the buffers, closes the stream's own archive file and zero-fills the record. 0.
int ArchiveStream_Close(VFA_STREAM* stream);
