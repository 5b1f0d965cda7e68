// What every area may ask of the library as a whole: whether it has started or is starting, its main thread and
// the memory and current folder it found at start-up. Library start-up (the system area) fills the record; the
// areas below it only read it, so that none of them has to link the start-up.
#pragma once

#include <cstdint>

struct LIBRARY_STATE {
  int startedFlag;
  int initialisingFlag;
  int comFlag;
  int performanceCounterFlag;
  uint64_t counterFrequency;
  uint32_t mainThreadId;
  uint64_t totalPhysicalMemory;
  uint64_t freePhysicalMemory;
  char16_t savedCurrentFolder[3072 / sizeof(char16_t)];
};
extern LIBRARY_STATE Library;

int GetLibraryStartedFlag();
int GetLibraryInitializingFlag();
uint32_t GetLibraryMainThreadId();
uint64_t GetTotalPhysicalMemory();
uint64_t GetFreePhysicalMemory();
// The current folder saved at start-up (set back at the end).
const char16_t* GetSavedCurrentFolder();
