// A growable byte queue with peeking reads. The sound records keep one for streamed data; a network connection
// would keep one for received bytes. There is no write operation: a writer reserves room, copies its bytes at
// the end offset (wrapping at the capacity) and advances end and length itself.
#pragma once

// Stored bytes run from start, wrapping at the capacity back to offset 0, for length bytes. A start or end equal
// to the capacity means offset 0; every operation first replaces such a value by 0.
struct RING_BUFFER {
  unsigned char* data;  // from TrackedAlloc; null while empty
  int start;            // offset of the oldest stored byte
  int end;              // offset where the next byte will be written
  int length;           // bytes stored
  int capacity;         // bytes of storage
};

// Clears all five fields; 0.
int RingBufferInitialize(RING_BUFFER* buffer);
// Makes room so that length + bytes fit, growing to length * 3 / 2 + bytes + 1000. 0, or -1 when memory runs
// out, in which case the buffer is emptied (its bytes are lost) and the failure is logged.
int RingBufferReserve(RING_BUFFER* buffer, int bytes);
// Copies the count oldest bytes to destination; without peek also removes them. 0, or -1 (nothing copied) when
// fewer bytes are stored.
int RingBufferRead(RING_BUFFER* buffer, void* destination, int count, int peek);
// Frees the storage and clears the fields; 0.
int RingBufferTerminate(RING_BUFFER* buffer);
