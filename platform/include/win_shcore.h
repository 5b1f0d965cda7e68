// shcore.dll's DPI-awareness functions. There is no display scaling to negotiate here: the process's
// awareness is only recorded.
#pragma once

#include "platform/include/windows_types.h"

inline constexpr int PROCESS_DPI_UNAWARE = 0;
inline constexpr int PROCESS_SYSTEM_DPI_AWARE = 1;
inline constexpr int PROCESS_PER_MONITOR_DPI_AWARE = 2;

namespace win {

HRESULT SetProcessDpiAwareness(int awareness);
// process must be null (the calling process).
HRESULT GetProcessDpiAwareness(HANDLE process, int* awareness);

}  // namespace win

// Test hooks: how many times SetProcessDpiAwareness was called, and forgetting the recorded state.
int PlatformDpiAwarenessSetCount();
void PlatformDpiAwarenessReset();
