// The clocks of the platform layer: one monotonic clock from process start behind every time function.
#include "platform/include/platform_modules.h"
#include "platform/include/win_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(TimeFunctionsTest, CounterAndTimerAgree) {
  LARGE_INTEGER frequency{};
  ASSERT_TRUE(win::QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(10'000'000, frequency.QuadPart);

  LARGE_INTEGER first{}, second{};
  ASSERT_TRUE(win::QueryPerformanceCounter(&first));
  DWORD ms = win::timeGetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(win::QueryPerformanceCounter(&second));
  DWORD ms2 = win::timeGetTime();

  EXPECT_GE(second.QuadPart - first.QuadPart, 20 * 10'000);
  EXPECT_GE(ms2 - ms, 19u);
  // Counted from process start: the millisecond clock is the counter in other units. Each reading is taken
  // between two of the other clock, so a thread put aside between the calls cannot fail the comparison.
  LARGE_INTEGER counter{};
  const DWORD before = win::timeGetTime();
  ASSERT_TRUE(win::QueryPerformanceCounter(&counter));
  const DWORD after = win::timeGetTime();
  EXPECT_GE(counter.QuadPart / 10'000 + 1, static_cast<LONGLONG>(before));
  EXPECT_LE(counter.QuadPart / 10'000, static_cast<LONGLONG>(after) + 1);
  const DWORD timerBefore = win::timeGetTime();
  const DWORD ticks = win::GetTickCount();
  const DWORD timerAfter = win::timeGetTime();
  EXPECT_GE(ticks + 1, timerBefore);
  EXPECT_LE(ticks, timerAfter + 1);
  EXPECT_FALSE(win::QueryPerformanceCounter(nullptr));
}

TEST(TimeFunctionsTest, PeriodRequestsMustBalance) {
  TIMECAPS caps{};
  ASSERT_EQ(TIMERR_NOERROR, win::timeGetDevCaps(&caps, sizeof(caps)));
  EXPECT_EQ(1u, caps.wPeriodMin);
  EXPECT_EQ(TIMERR_NOCANDO, win::timeGetDevCaps(&caps, 2));
  int open = PlatformTimerPeriodRequests();
  EXPECT_EQ(TIMERR_NOERROR, win::timeBeginPeriod(caps.wPeriodMin));
  EXPECT_EQ(open + 1, PlatformTimerPeriodRequests());
  EXPECT_EQ(TIMERR_NOCANDO, win::timeBeginPeriod(0));
  EXPECT_EQ(TIMERR_NOERROR, win::timeEndPeriod(caps.wPeriodMin));
  EXPECT_EQ(open, PlatformTimerPeriodRequests());
  if (open == 0) {
    EXPECT_EQ(TIMERR_NOCANDO, win::timeEndPeriod(caps.wPeriodMin));
  }
}

TEST(TimeFunctionsTest, FoundByNameInTheirModules) {
  HMODULE winmm = win::LoadLibraryA("winmm.dll");
  HMODULE kernel = win::LoadLibraryA("kernel32.dll");
  ASSERT_NE(nullptr, winmm);
  ASSERT_NE(nullptr, kernel);
  for (const char* name : {"timeGetTime", "timeGetDevCaps", "timeBeginPeriod", "timeEndPeriod"}) {
    EXPECT_NE(nullptr, win::GetProcAddress(winmm, name)) << name;
  }
  for (const char* name : {"QueryPerformanceCounter", "QueryPerformanceFrequency", "GetTickCount"}) {
    EXPECT_NE(nullptr, win::GetProcAddress(kernel, name)) << name;
  }
  win::FreeLibrary(winmm);
  win::FreeLibrary(kernel);
}

}  // namespace
