// The archive layer's module state: the cache of open archives (reference-counted, at most 4096), the table of
// files open through the archive-aware set (at most 32768), the archive that the last path resolution found,
// and the settings the game makes at start-up (archive extension, key string, priority between a loose file
// and an archived one). Also the resolution of a path into an archive and a path inside it, and the preloading
// of whole archives into memory.
//
// One lock guards the cache, the open-file table, the last archive, the list of finds in progress and every
// archive's current directory (lookups move it and put it back): every operation of the archive-aware set that
// touches them takes it, so loader threads and the main thread can open, close and find at the same time. The
// settings have a guard of their own because the game makes them before the library (and the lock) starts.
#pragma once

#include "library/core/thread_lock.h"
#include "library/file/archive_reader.h"
#include "library/file/archive_stream.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr int ARCHIVE_CACHE_MAX_ARCHIVES = 4096;
inline constexpr int ARCHIVE_CACHE_MAX_OPEN_FILES = 32768;
// Units of an archive path the cache keeps, with its terminator; a longer path is refused rather than cut, so
// that two archives never share a cut name.
inline constexpr int ARCHIVE_CACHE_PATH_UNITS = 520;
// Units of the extension and bytes of the key string kept, with their terminators.
inline constexpr int ARCHIVE_EXTENSION_UNITS = 64;
inline constexpr int ARCHIVE_KEY_STRING_BYTES = 64;
// Bytes of the path inside an archive that a resolution produces, with its terminator.
inline constexpr int ARCHIVE_INNER_PATH_BYTES = 1536;
// Bytes of the full path a resolution works on.
inline constexpr int ARCHIVE_FULL_PATH_BYTES = 3072;
// The stream value of the archive-aware set: the open-file slot with the top four bits set.
inline constexpr uint32_t ARCHIVE_STREAM_TAG = 0xF0000000u;

struct ARCHIVE_CACHE_ENTRY {
  int32_t referenceCount;  // open files, finds and preloads that use the archive
  VFA_ARCHIVE archive;
  char16_t path[ARCHIVE_CACHE_PATH_UNITS];  // the path it was opened under
};

// A file open through the archive-aware set.
struct ARCHIVE_OPEN_FILE {
  int32_t archiveFlag;  // 1 inside an archive, 0 on disk
  void* plainStream;    // the plain-set stream (disk files)
  int32_t archiveIndex; // the cache slot of its archive (archive files)
  VFA_STREAM stream;    // archive files
};

// A find in progress through the archive-aware set; the find handle is its address.
struct ARCHIVE_FILE_FIND {
  int32_t archiveFlag;      // 1 inside an archive, 0 on disk
  int32_t archiveIndex;
  intptr_t innerFind;       // an ARCHIVE_FIND*, or the plain set's find handle
  ARCHIVE_FILE_FIND* prev;  // the live finds, so that a stale or foreign handle is refused
  ARCHIVE_FILE_FIND* next;
};

struct ARCHIVE_CACHE {
  std::atomic<int> initialised;
  LOCK_RECORD lock;
  ARCHIVE_CACHE_ENTRY* archives[ARCHIVE_CACHE_MAX_ARCHIVES];
  int archiveCount;
  // Slots are written under the lock; the operations of an open stream read their own slot without it.
  std::atomic<ARCHIVE_OPEN_FILE*> openFiles[ARCHIVE_CACHE_MAX_OPEN_FILES];
  int openFileCount;
  ARCHIVE_FILE_FIND* finds;
  // The archive the last resolution found: its file path, the bytes of its folder prefix (the path without
  // "." and the extension) and its slot; a prefix of 0 bytes means none.
  char16_t lastArchivePath[ARCHIVE_CACHE_PATH_UNITS];
  size_t lastPrefixBytes;
  int lastArchiveIndex;
};

// ---- Settings (made by the game before files are opened; they apply to archives opened afterwards) ----

// The extension of archive files without the dot, in the narrow format; an empty or null one, or one of 64 or
// more characters, clears it ("VFA" is then used). 0.
int SetArchiveExtension(const char* extension);
// Null: archives use the default key string. Else its first 63 bytes are kept. 0.
int SetArchiveKeyString(const char* keyString);
// 0: a path is looked for inside archives first; any other value: on disk first. 0.
int SetArchivePriority(int priority);
int GetArchivePriority();

// ---- Life of the cache ----

// Hands the archive-aware set to the file layer (so that archive mode uses it) and starts the cache: -1 when
// it was started already (the set is handed over all the same), else 0.
int InitializeArchive();
// -1 when not started. Else closes the files and finds still open through the set and every cached archive,
// forgets the last archive and deletes the lock; 0.
int TerminateArchive();
// Starts the cache when that has not happened yet (any thread may be first).
void ArchiveCache_EnsureInitialized();
// The module state (tests look at its counts).
ARCHIVE_CACHE& ArchiveCache_State();
// The cache's lock; recursive. ArchiveCache_Enter starts the cache first when needed.
void ArchiveCache_Enter(const char* sourcePath, int line);
void ArchiveCache_Leave();

// ---- The cache (callers hold the lock) ----

// The slot of the archive at `path`, its reference count grown by one: the hint's slot when it holds exactly
// this path, else a slot whose path matches ignoring case, else the archive is opened into a free slot (from
// `image` when given, into memory with `loadIntoMemory` and `asyncFlag`, else streamed) with the key string
// set at this moment. -1 when it cannot be opened or every slot holds a referenced archive.
int ArchiveCache_Open(const char16_t* path, void* image, uint64_t imageSize, int asyncFlag, int loadIntoMemory,
                      int indexHint);
// Drops one reference (never below 0).
void ArchiveCache_Release(int index);
// Closes every cached archive without references (every one with `all`); the number of used slots visited.
int ArchiveCache_ReleaseUnused(int all);
// The archive of a used slot, or null.
VFA_ARCHIVE* ArchiveCache_Archive(int index);

// Turns a path into the cache slot of the archive that stands for one of its folders (a reference is taken)
// and the path inside it, in the archive's name code page, into `inner` (ARCHIVE_INNER_PATH_BYTES bytes). The
// full path is upper-cased and walked folder by folder from its start; the archive named by the first folder
// prefix followed by "." and the extension wins, and is remembered so that later paths below the same folder
// skip the walk. The last part, the file's own name, is never taken for an archive. 0, or -1 when no archive
// stands for a folder of the path (or its inner path does not fit).
int ResolveArchivePath(const char16_t* path, int* archiveIndex, uint8_t* inner);

// ---- Preloading ----

// Opens the archive file (narrow path) into memory through the cache and keeps one reference until
// ReleasePreloadedArchive; later paths that resolve to it (matched ignoring case) read from memory. 0, or -1.
int PreloadArchive(const char* path, int asyncFlag);
// Drops one reference of the cached archive of exactly that (full, upper-cased) path, then closes every cached
// archive without references. 0, also when the path is not cached.
int ReleasePreloadedArchive(const char* path);
