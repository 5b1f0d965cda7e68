// The vertical-blank wait of the software present and of the minimised Direct3D 9 flip, through a DirectDraw 7
// object made only for it. The wait sleeps in 1 ms steps until shortly before the next blank is due and only
// then blocks, so that the processor is free for most of a frame; the blank period is measured once per device.
#include "library/core/clock.h"
#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "library/graphics/graphics_api.h"
#include "library/window/window.h"
#include "platform/include/win_ddraw.h"

#include <cstdint>

namespace {

constexpr uint64_t kPeriodNotMeasured = ~uint64_t{0};
// The run of steady intervals whose mean is the period, the most waits spent looking for it, and the gap
// (milliseconds) between the sleep and the blank.
constexpr int kSteadyIntervals = 10;
constexpr int kMaxMeasureWaits = 60;
constexpr uint64_t kUnmeasuredBudgetMs = 4;
constexpr uint64_t kWakeBeforeBlankMs = 3;

IDirectDraw7* DirectDrawObject = nullptr;
uint64_t VSyncPeriod = kPeriodNotMeasured;  // performance-counter ticks
uint64_t LastBlankTime = 0;

void WaitBlank() {
  // A failed wait is ignored: the caller goes on as after a blank.
  DirectDrawObject->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
}

}  // namespace

int DDraw7Api_Create() {
  WinAPI_EnsureLoaded();
  DDraw7Api_Release();
  LogWriteTextUTF16LE(u"DirectDraw オブジェクトの取得を行います....  ");
  auto create = WINAPI_FN(ole32, CoCreateInstance);
  void* object = nullptr;
  if (create == nullptr || FAILED(create(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, &object)) ||
      object == nullptr) {
    LogWriteTextWithErrorCodeUTF16LE(0x1020001, u"オブジェクトの取得に失敗しました\n");
    return -1;
  }
  DirectDrawObject = static_cast<IDirectDraw7*>(object);
  LogWriteTextUTF16LE(u"成功\n");
  LogWriteTextUTF16LE(u"引き続き初期化処理... ");
  if (FAILED(DirectDrawObject->Initialize(nullptr))) {
    LogWriteTextWithErrorCodeUTF16LE(0x1020002, u"DirectDrawオブジェクトの初期化に失敗しました\n");
    DDraw7Api_Release();
    return -1;
  }
  LogWriteTextUTF16LE(u"初期化に成功しました\n");
  DirectDrawObject->SetCooperativeLevel(GetMainWindowHwnd(), DDSCL_NORMAL);
  return 0;
}

int DDraw7Api_Release() {
  if (DirectDrawObject != nullptr) DirectDrawObject->Release();
  DirectDrawObject = nullptr;
  return 0;
}

int DDraw7Api_MeasureVSyncPeriod() {
  VSyncPeriod = kPeriodNotMeasured;
  if (DirectDrawObject != nullptr) {
    const int64_t tolerance = int64_t(PerfCountFromMilliSeconds(1));
    WaitBlank();
    uint64_t previousTime = GetPerformanceCount();
    int64_t previousInterval = 0;
    int steady = 0;
    uint64_t sum = 0;
    for (int i = 0; i < kMaxMeasureWaits && steady < kSteadyIntervals; ++i) {
      WaitBlank();
      const uint64_t now = GetPerformanceCount();
      const int64_t interval = int64_t(now - previousTime);
      const int64_t change = interval - previousInterval;
      if (change >= tolerance || change <= -tolerance) {
        steady = 0;
        sum = 0;
      } else {
        sum += uint64_t(interval);
        ++steady;
      }
      if (steady >= kSteadyIntervals) VSyncPeriod = sum / uint64_t(steady);
      ClockSleep(5);
      previousInterval = interval;
      previousTime = now;
    }
  }
  DDraw7Api_WaitVSync();
  return 0;
}

int DDraw7Api_WaitVSync() {
  if (DirectDrawObject == nullptr) return 0;
  WinAPI_EnsureLoaded();
  const uint64_t wake = PerfCountFromMilliSeconds(kWakeBeforeBlankMs);
  // A period of 3 ms or less (above 333 Hz) leaves nothing to sleep, rather than wrapping to a sleep of ages.
  const uint64_t budget = VSyncPeriod == kPeriodNotMeasured ? PerfCountFromMilliSeconds(kUnmeasuredBudgetMs)
                          : VSyncPeriod > wake                ? VSyncPeriod - wake
                                                              : 0;
  if (GetPerformanceCount() - LastBlankTime >= budget) {
    WaitBlank();
    LastBlankTime = GetPerformanceCount();
    ClockSleep(0);
    return 0;
  }
  ClockSleep(0);
  while (GetPerformanceCount() - LastBlankTime < budget) ClockSleep(1);
  WaitBlank();
  LastBlankTime = GetPerformanceCount();
  return 0;
}

void* Graphics_GetDirectDrawObject() { return DirectDrawObject; }
