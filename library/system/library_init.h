// The frame of the media library: the one call that brings every module up in a fixed order and the one that
// takes them down again, the COM apartment of the main thread, and the window half of start-up and shutdown
// (memory report, clock choice, screen-saver switch, double-start check, main window, IME, loading threads).
// Start-up and shutdown run under the library-wide API lock; every step logs one indentation level deeper, so
// that Log.txt shows the sequence as a tree.
#pragma once

#include "library/core/library_state.h"

#include <cstdint>

// Library error codes, stored as the last error together with their message.
inline constexpr int kLibraryError24BitColor = 0x1010001;
inline constexpr int kLibraryErrorAlreadyRunning = 0x1010002;
inline constexpr int kLibraryErrorWindowCreation = 0x1010003;
inline constexpr int kLibraryErrorASyncLoadThreads = 0x1010004;

// 0 started (or already started), -1 failed.
int LibraryInitialize();
// 0 (also when not started).
int LibraryEnd();
int LibraryInitializeBody();
int LibraryEndBody();

int StartComApartment();
int EndComApartment();
int WindowSideInitialize();
int WindowSideTerminate();

