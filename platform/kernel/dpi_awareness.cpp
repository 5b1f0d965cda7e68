/*
 * Keeps the process DPI awareness in a process-wide atomic value, which SetProcessDpiAwareness
 * stores and GetProcessDpiAwareness reads back. Each accepted set is counted, and
 * PlatformDpiAwarenessSetCount and PlatformDpiAwarenessReset read and clear that state.
 */
#include "platform/include/platform_modules.h"
#include "platform/include/win_shcore.h"

#include <atomic>

namespace {

std::atomic<int> awarenessValue{PROCESS_DPI_UNAWARE};
std::atomic<int> setCount{0};

}  // namespace

namespace win {

HRESULT SetProcessDpiAwareness(int awareness) {
  // A value outside the range is rejected without being counted or stored.
  if (awareness < PROCESS_DPI_UNAWARE || awareness > PROCESS_PER_MONITOR_DPI_AWARE) return E_INVALIDARG;
  setCount++;
  awarenessValue = awareness;
  return S_OK;
}

HRESULT GetProcessDpiAwareness(HANDLE process, int* awareness) {
  // Only a null process handle is accepted. Any other handle gives E_INVALIDARG.
  if (process || !awareness) return E_INVALIDARG;
  *awareness = awarenessValue;
  return S_OK;
}

}  // namespace win

int PlatformDpiAwarenessSetCount() { return setCount; }

void PlatformDpiAwarenessReset() {
  setCount = 0;
  awarenessValue = PROCESS_DPI_UNAWARE;
}

PLATFORM_DEFINE_EXPORTS(ShcoreDpiExports,
                        PLATFORM_EXPORT_FN(SetProcessDpiAwareness),
                        PLATFORM_EXPORT_FN(GetProcessDpiAwareness),
                        PLATFORM_EXPORT_FN(GetDpiForMonitor));
