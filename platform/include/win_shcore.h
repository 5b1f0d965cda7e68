// shcore.dll's DPI-awareness functions. There is no display scaling to negotiate here: the process's
// awareness is only recorded.
#pragma once

#include "platform/include/windows_types.h"

struct HMONITOR__;
using HMONITOR = HMONITOR__*;

inline constexpr int PROCESS_DPI_UNAWARE = 0;
inline constexpr int PROCESS_SYSTEM_DPI_AWARE = 1;
inline constexpr int PROCESS_PER_MONITOR_DPI_AWARE = 2;
inline constexpr int MDT_EFFECTIVE_DPI = 0;

namespace win {

HRESULT SetProcessDpiAwareness(int awareness);
// process must be null (the calling process).
HRESULT GetProcessDpiAwareness(HANDLE process, int* awareness);
// The monitor's DPI (every type gives the display's DPI as the desktop reports it); E_INVALIDARG for an unknown
// monitor or null outputs.
HRESULT GetDpiForMonitor(HMONITOR monitor, int dpiType, UINT* dpiX, UINT* dpiY);

}  // namespace win

// Test hooks: how many times SetProcessDpiAwareness was called, and forgetting the recorded state.
int PlatformDpiAwarenessSetCount();
void PlatformDpiAwarenessReset();
