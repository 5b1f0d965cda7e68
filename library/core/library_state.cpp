/*
 * Defines the one library state record and plain getters that read its fields directly, with no
 * locking or checks.
 */
#include "library/core/library_state.h"

// Value-initialised, so every flag and count reads 0 and the folder is empty until something
// writes them.
LIBRARY_STATE Library{};

int GetLibraryStartedFlag() { return Library.startedFlag; }
int GetLibraryInitializingFlag() { return Library.initialisingFlag; }
uint32_t GetLibraryMainThreadId() { return Library.mainThreadId; }
uint64_t GetTotalPhysicalMemory() { return Library.totalPhysicalMemory; }
uint64_t GetFreePhysicalMemory() { return Library.freePhysicalMemory; }
const char16_t* GetSavedCurrentFolder() { return Library.savedCurrentFolder; }
