/*
 * Holds the archive layer's module state and maps file paths onto cached archives. Settings live
 * in their own struct under SetupGuard, and an open copies them whole. Each cache slot owns a heap
 * entry with a reference count; opens add references, releases drop them, and ReleaseUnused closes
 * those at zero. ResolveArchivePath tries each folder prefix plus "." and the extension as an
 * archive and remembers the first that opens, so later paths below it skip the walk. Preloading
 * wraps a cache open in ArchiveCache_Enter and ArchiveCache_Leave.
 */
#include "library/file/archive_cache.h"

#include "library/core/char_base_wrappers.h"
#include "library/core/char_code.h"
#include "library/core/tracked_memory.h"
#include "library/file/archive_file_system.h"
#include "library/file/archive_find.h"
#include "library/file/file_path.h"
#include "library/file/file_system.h"

#include <climits>
#include <cstring>
#include <mutex>

namespace {

// Zero until InitializeArchive runs, so initialised reads 0 and every slot is null before start.
constinit ARCHIVE_CACHE Cache{};

// The settings and the start of the cache: the game makes its settings before the library (and so the cache's
// lock) starts, and the first open of any thread may start the cache.
std::mutex SetupGuard;
// SettingsSnapshot copies this whole under SetupGuard, so an open sees the extension and key of
// one moment even while a setter runs.
struct ARCHIVE_SETTINGS {
  char16_t extension[ARCHIVE_EXTENSION_UNITS];  // empty: "VFA"
  int extensionLength;
  char keyString[ARCHIVE_KEY_STRING_BYTES];
  // 0 when the last key set was null; opens then pass a null key.
  int keyStringSet;
  int priority;
};
constinit ARCHIVE_SETTINGS Settings{};

ARCHIVE_SETTINGS SettingsSnapshot() {
  std::lock_guard<std::mutex> guard(SetupGuard);
  return Settings;
}

// Each setter and InitializeArchive hand the set to the file layer again.
void RegisterSet() { RegisterArchiveFileSystemFunctions(GetArchiveFileSystemFunctions()); }

size_t Units(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Refuses n >= 520 so that the terminator fits: a 519-unit path copies 520 units.
bool CopyPath(const char16_t* path, char16_t out[ARCHIVE_CACHE_PATH_UNITS]) {
  const size_t n = Units(path);
  if (n >= static_cast<size_t>(ARCHIVE_CACHE_PATH_UNITS)) return false;
  std::memcpy(out, path, (n + 1) * sizeof(char16_t));
  return true;
}

// Exact, case-sensitive comparison: the loop stops at a's end or the first difference, and the
// paths match only when both end there.
bool SamePath(const char16_t* a, const char16_t* b) {
  size_t i = 0;
  while (a[i] != 0 && a[i] == b[i]) ++i;
  return a[i] == b[i];
}

// The slot must hold an entry; the count drops with it so that archiveCount stays the number of
// used slots.
void CloseEntry(int index) {
  ARCHIVE_CACHE_ENTRY* entry = Cache.archives[index];
  Archive_Close(&entry->archive);
  TrackedFree(entry);
  Cache.archives[index] = nullptr;
  --Cache.archiveCount;
}

// A narrow path made wide, full and upper-cased, as preloads name archives. False when it does not fit.
bool PreparePreloadPath(const char* path, char16_t full[ARCHIVE_FULL_PATH_BYTES / 2]) {
  if (path == nullptr) return false;
  char16_t wide[ARCHIVE_FULL_PATH_BYTES / 2];
  const int needed = TranscodeString(path, -1, GetNarrowTextEncoding(), nullptr, INT_MAX, GetWideTextEncoding());
  // needed is compared with the buffer's size in bytes, and a zero or negative result refuses the
  // path.
  if (needed <= 0 || needed > static_cast<int>(sizeof(wide))) return false;
  TranscodeString(path, -1, GetNarrowTextEncoding(), wide, sizeof(wide), GetWideTextEncoding());
  if (ConvertToFullPath(wide, full, ARCHIVE_FULL_PATH_BYTES, nullptr) != 0) return false;
  WCharStrUpper(full);
  return true;
}

// Inner path (wide, from the full path) into the archive's name code page; false when it does not fit whole
// (a cut path could name another file).
bool ConvertInner(const char16_t* rest, int codePage, uint8_t* inner) {
  const int wide = GetWideTextEncoding();
  const int needed = TranscodeString(rest, -1, wide, nullptr, INT_MAX, codePage);
  if (needed <= 0 || needed > ARCHIVE_INNER_PATH_BYTES) return false;
  // The second conversion must produce exactly what the first measured, or the path is refused.
  return TranscodeString(rest, -1, wide, inner, ARCHIVE_INNER_PATH_BYTES, codePage) == needed;
}

}  // namespace

// ---- Settings ----

int SetArchiveExtension(const char* extension) {
  char16_t wide[ARCHIVE_EXTENSION_UNITS] = {};
  int units = 0;
  if (extension != nullptr && extension[0] != '\0') {
    const int needed =
        TranscodeString(extension, -1, GetNarrowTextEncoding(), nullptr, INT_MAX, GetWideTextEncoding());
    // If the measuring call reports 8, units is 8 / 2 - 1 = 3, which is the extension without its
    // terminator.
    units = needed / 2 - 1;
    if (units > 0 && units < ARCHIVE_EXTENSION_UNITS) {
      TranscodeString(extension, -1, GetNarrowTextEncoding(), wide, sizeof(wide), GetWideTextEncoding());
    } else {
      units = 0;
    }
  }
  {
    std::lock_guard<std::mutex> guard(SetupGuard);
    std::memset(Settings.extension, 0, sizeof(Settings.extension));
    // With units 0 nothing is copied, the extension stays all zero, and resolution falls back to
    // "VFA".
    std::memcpy(Settings.extension, wide, static_cast<size_t>(units) * sizeof(char16_t));
    Settings.extensionLength = units;
  }
  RegisterSet();
  return 0;
}

int SetArchiveKeyString(const char* keyString) {
  {
    std::lock_guard<std::mutex> guard(SetupGuard);
    std::memset(Settings.keyString, 0, sizeof(Settings.keyString));
    Settings.keyStringSet = keyString != nullptr ? 1 : 0;
    if (keyString != nullptr) {
      size_t n = 0;
      while (n < ARCHIVE_KEY_STRING_BYTES - 1 && keyString[n] != '\0') ++n;
      std::memcpy(Settings.keyString, keyString, n);
    }
  }
  RegisterSet();
  return 0;
}

int SetArchivePriority(int priority) {
  {
    std::lock_guard<std::mutex> guard(SetupGuard);
    Settings.priority = priority;
  }
  RegisterSet();
  return 0;
}

int GetArchivePriority() {
  std::lock_guard<std::mutex> guard(SetupGuard);
  return Settings.priority;
}

// ---- Life of the cache ----

ARCHIVE_CACHE& ArchiveCache_State() { return Cache; }

int InitializeArchive() {
  RegisterSet();
  std::lock_guard<std::mutex> guard(SetupGuard);
  // Two threads racing through ArchiveCache_EnsureInitialized are serialised by SetupGuard, and
  // the second one sees the flag and returns here.
  if (Cache.initialised.load(std::memory_order_acquire)) return -1;
  SectionLockInitialize(&Cache.lock);
  for (auto& slot : Cache.archives) slot = nullptr;
  for (auto& slot : Cache.openFiles) slot.store(nullptr, std::memory_order_relaxed);
  Cache.archiveCount = 0;
  Cache.openFileCount = 0;
  Cache.finds = nullptr;
  std::memset(Cache.lastArchivePath, 0, sizeof(Cache.lastArchivePath));
  Cache.lastPrefixBytes = 0;
  Cache.lastArchiveIndex = -1;
  // The release store comes last so that an acquire load that sees 1 also sees the fields reset
  // above.
  Cache.initialised.store(1, std::memory_order_release);
  return 0;
}

void ArchiveCache_EnsureInitialized() {
  // The unlocked check is repeated under SetupGuard inside InitializeArchive.
  if (!Cache.initialised.load(std::memory_order_acquire)) InitializeArchive();
}

int TerminateArchive() {
  if (!Cache.initialised.load(std::memory_order_acquire)) return -1;
  SectionLockEnter(&Cache.lock, __FILE__, __LINE__);
  // Files and finds still open would point at archives closed here: they are closed first, and their stream
  // values and find handles become unknown ones.
  ArchiveFile_CloseAll();
  // With all set to 1, archives are closed whatever their reference counts.
  ArchiveCache_ReleaseUnused(1);
  std::memset(Cache.lastArchivePath, 0, sizeof(Cache.lastArchivePath));
  Cache.lastPrefixBytes = 0;
  Cache.lastArchiveIndex = -1;
  SectionLockLeave(&Cache.lock);
  std::lock_guard<std::mutex> guard(SetupGuard);
  // Cleared under SetupGuard, the same guard InitializeArchive checks it under.
  Cache.initialised.store(0, std::memory_order_release);
  SectionLockDelete(&Cache.lock);
  return 0;
}

void ArchiveCache_Enter(const char* sourcePath, int line) {
  ArchiveCache_EnsureInitialized();
  SectionLockEnter(&Cache.lock, sourcePath, line);
}

void ArchiveCache_Leave() { SectionLockLeave(&Cache.lock); }

// ---- The cache ----

int ArchiveCache_Open(const char16_t* path, void* image, uint64_t imageSize, int asyncFlag, int loadIntoMemory,
                      int indexHint) {
  if (path == nullptr) return -1;
  // The hint counts only on an exact path match; the search below ignores case.
  if (indexHint >= 0 && indexHint < ARCHIVE_CACHE_MAX_ARCHIVES && Cache.archives[indexHint] != nullptr &&
      SamePath(Cache.archives[indexHint]->path, path)) {
    ++Cache.archives[indexHint]->referenceCount;
    return indexHint;
  }
  for (int i = 0; i < ARCHIVE_CACHE_MAX_ARCHIVES; ++i) {
    if (Cache.archives[i] != nullptr && WCharStrCompareNoCase(Cache.archives[i]->path, path) == 0) {
      ++Cache.archives[i]->referenceCount;
      return i;
    }
  }
  // When every slot is used, archives without references are closed first; -1 follows only if each
  // remaining one is referenced.
  if (Cache.archiveCount >= ARCHIVE_CACHE_MAX_ARCHIVES) ArchiveCache_ReleaseUnused(0);
  if (Cache.archiveCount >= ARCHIVE_CACHE_MAX_ARCHIVES) return -1;
  // archiveCount below the maximum means some slot is null, so this stops in range.
  int index = 0;
  while (Cache.archives[index] != nullptr) ++index;

  auto* entry = static_cast<ARCHIVE_CACHE_ENTRY*>(TrackedAllocZero(sizeof(ARCHIVE_CACHE_ENTRY), __FILE__, __LINE__));
  if (entry == nullptr) return -1;
  if (!CopyPath(path, entry->path)) {
    TrackedFree(entry);
    return -1;
  }
  // The key is taken at open time, so a later key change leaves this archive's key as it is.
  const ARCHIVE_SETTINGS settings = SettingsSnapshot();
  const char* key = settings.keyStringSet ? settings.keyString : nullptr;
  int result;
  if (image != nullptr) {
    // The caller's image is never changed: files are de-keyed as they are read.
    result = Archive_OpenFromMemory(&entry->archive, image, imageSize, 0, 1, key, path);
  } else if (loadIntoMemory) {
    result = Archive_OpenFromFileToMemory(&entry->archive, path, key, asyncFlag);
  } else {
    result = Archive_OpenFromFile(&entry->archive, path, key);
  }
  // On failure the slot stays null and the count is unchanged.
  if (result != 0) {
    TrackedFree(entry);
    return -1;
  }
  entry->referenceCount = 1;
  Cache.archives[index] = entry;
  ++Cache.archiveCount;
  return index;
}

void ArchiveCache_Release(int index) {
  if (index < 0 || index >= ARCHIVE_CACHE_MAX_ARCHIVES || Cache.archives[index] == nullptr) return;
  // A reference count reaching zero closes nothing here; ArchiveCache_ReleaseUnused does that.
  if (Cache.archives[index]->referenceCount > 0) --Cache.archives[index]->referenceCount;
}

// The result counts every used slot seen, including those closed in this pass.
int ArchiveCache_ReleaseUnused(int all) {
  int visited = 0;
  for (int i = 0; i < ARCHIVE_CACHE_MAX_ARCHIVES; ++i) {
    ARCHIVE_CACHE_ENTRY* entry = Cache.archives[i];
    if (entry == nullptr) continue;
    ++visited;
    if (all || entry->referenceCount <= 0) CloseEntry(i);
  }
  return visited;
}

VFA_ARCHIVE* ArchiveCache_Archive(int index) {
  if (index < 0 || index >= ARCHIVE_CACHE_MAX_ARCHIVES || Cache.archives[index] == nullptr) return nullptr;
  return &Cache.archives[index]->archive;
}

int ResolveArchivePath(const char16_t* path, int* archiveIndex, uint8_t* inner) {
  if (path == nullptr) return -1;
  char16_t full[ARCHIVE_FULL_PATH_BYTES / 2];
  if (ConvertToFullPath(path, full, sizeof(full), nullptr) != 0) return -1;
  WCharStrUpper(full);
  const size_t length = Units(full);

  // The common case, many files of one archive, skips the walk.
  const size_t lastUnits = Cache.lastPrefixBytes / sizeof(char16_t);
  // Fast path, with a last prefix of "C:\DATA\PACK" (12 units, 24 bytes) and a path of
  // "C:\DATA\PACK\A.TXT": the bytes match, unit 12 is a separator, and the inner path is "A.TXT".
  // length > lastUnits makes sure unit 12 exists.
  if (lastUnits > 0 && length > lastUnits &&
      std::memcmp(full, Cache.lastArchivePath, Cache.lastPrefixBytes) == 0 && IsSeparator(full[lastUnits])) {
    // This takes a reference. If the hinted slot was closed meanwhile, the archive is found by
    // name or opened again from lastArchivePath.
    const int index = ArchiveCache_Open(Cache.lastArchivePath, nullptr, 0, 0, 0, Cache.lastArchiveIndex);
    if (index < 0) return -1;
    // A failed conversion drops the reference just taken.
    if (!ConvertInner(full + lastUnits + 1, Cache.archives[index]->archive.nameCodePage, inner)) {
      ArchiveCache_Release(index);
      return -1;
    }
    // The slot may differ from the old hint after a reopen.
    Cache.lastArchiveIndex = index;
    *archiveIndex = index;
    return 0;
  }

  const ARCHIVE_SETTINGS settings = SettingsSnapshot();
  const char16_t* extension = settings.extensionLength > 0 ? settings.extension : u"VFA";
  const size_t extensionUnits = Units(extension);
  size_t partStart = 0;
  // The first character always belongs to the first part (a root separator or a drive).
  for (size_t i = 1; i < length; ++i) {
    // Each separator at i ends a folder prefix full[0..i). "C:\DATA\X.TXT" tries "C:.VFA", then
    // "C:\DATA.VFA", and never the last part.
    if (!IsSeparator(full[i])) continue;
    if (i == partStart) return -1;  // an empty part ends the walk
    partStart = i + 1;
    char16_t candidate[ARCHIVE_CACHE_PATH_UNITS];
    // The prefix, dot, extension and terminator must fit in 520 units. With i = 510 and a 3-unit
    // extension, 514 fits.
    if (i + 1 + extensionUnits >= static_cast<size_t>(ARCHIVE_CACHE_PATH_UNITS)) return -1;
    std::memcpy(candidate, full, i * sizeof(char16_t));
    candidate[i] = u'.';
    std::memcpy(candidate + i + 1, extension, extensionUnits * sizeof(char16_t));
    candidate[i + 1 + extensionUnits] = 0;
    const int index = ArchiveCache_Open(candidate, nullptr, 0, 0, 0, -1);
    // An archive that cannot be opened moves the walk to the next deeper folder.
    if (index < 0) continue;
    // Failure here ends the resolution rather than trying deeper folders.
    if (!ConvertInner(full + i + 1, Cache.archives[index]->archive.nameCodePage, inner)) {
      ArchiveCache_Release(index);
      return -1;
    }
    std::memcpy(Cache.lastArchivePath, candidate, sizeof(candidate));
    // The prefix holds i units without "." and the extension, which is what the fast path
    // compares.
    Cache.lastPrefixBytes = i * sizeof(char16_t);
    Cache.lastArchiveIndex = index;
    *archiveIndex = index;
    return 0;
  }
  return -1;
}

// ---- Preloading ----

int PreloadArchive(const char* path, int asyncFlag) {
  char16_t full[ARCHIVE_FULL_PATH_BYTES / 2];
  if (!PreparePreloadPath(path, full)) return -1;
  ArchiveCache_Enter(__FILE__, __LINE__);
  // When the archive is already cached, this only adds a reference; an archive opened streamed
  // stays streamed.
  const int index = ArchiveCache_Open(full, nullptr, 0, asyncFlag, 1, -1);
  ArchiveCache_Leave();
  return index >= 0 ? 0 : -1;
}

int ReleasePreloadedArchive(const char* path) {
  char16_t full[ARCHIVE_FULL_PATH_BYTES / 2];
  const bool prepared = PreparePreloadPath(path, full);
  ArchiveCache_Enter(__FILE__, __LINE__);
  if (prepared) {
    for (int i = 0; i < ARCHIVE_CACHE_MAX_ARCHIVES; ++i) {
      // Exact match, whereas ArchiveCache_Open matched ignoring case.
      if (Cache.archives[i] != nullptr && SamePath(Cache.archives[i]->path, full)) {
        ArchiveCache_Release(i);
        break;
      }
    }
  }
  // Runs even when the path could not be prepared, and closes every archive without references,
  // not only this one.
  ArchiveCache_ReleaseUnused(0);
  ArchiveCache_Leave();
  return 0;
}
