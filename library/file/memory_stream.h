// A stream over a block of memory that its creator owns. Image and sound loaders read the fields of a memory
// stream directly (data and size), and recognise one by its Read operation being MemStream_Read.
#pragma once

#include <cstddef>
#include <cstdint>

struct MEMORY_STREAM {
  const uint8_t* data;  // the creator's bytes; never freed here
  uint32_t size;        // bytes in data
  uint32_t position;    // 0..size
  int32_t eof;          // 1 once a read has met the end; cleared by a seek or a read that delivers
};

// A new stream at position 0 over size bytes at data (not copied). Null when memory runs out or the size does
// not fit the stream's 32-bit size.
MEMORY_STREAM* CreateMemStream(const void* data, size_t size);

int64_t MemStream_Tell(void* stream);
// Origin 0 from the start, 1 from the position, 2 from the end, any other value the start itself; the target is
// clamped to 0..size and the end-of-file flag cleared. Always 0.
int MemStream_Seek(void* stream, int64_t offset, int origin);
// Whole elements only: reads min(count, bytes left / elementSize) elements and returns that number. When fewer
// bytes than one element are left nothing is copied, the end-of-file flag is set and 0 is returned, as a plain
// file does; at the end likewise.
size_t MemStream_Read(void* buffer, size_t elementSize, size_t elementCount, void* stream);
int MemStream_Eof(void* stream);
// A memory stream never waits: always 1.
int MemStream_IdleCheck(void* stream);
// Frees the record (not the data); a null stream is ignored. 0.
int MemStream_Close(void* stream);
