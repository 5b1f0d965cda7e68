// The vertical-blank wait on a clock the test drives: the measured period, the sleep budget before the blocking
// wait, displays that never settle, and the wait without a DirectDraw object.
#include "library/core/clock.h"
#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "library/graphics/graphics_api.h"
#include "platform/include/win_ddraw.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Microsecond counter; sleeps and blanks move it on and are written to a log ("s0", "s1", "s5", "B").
struct FakeDisplay {
  uint64_t now = 1'000'000;
  std::vector<uint64_t> intervals{16'667};  // cycled: the gaps between blanks
  uint64_t nextBlank = 1'016'667;
  size_t nextInterval = 0;
  std::vector<std::string> log;
};
FakeDisplay* Display = nullptr;

int ReadTimer(uint32_t* ms) {
  *ms = uint32_t(Display->now / 1000);
  return 1;
}
int ReadCounter(uint64_t* counts) {
  *counts = Display->now;
  return 1;
}
int ReadFrequency(uint64_t* perSecond) {
  *perSecond = 1'000'000;
  return 1;
}
void FakeSleep(int ms) {
  Display->now += uint64_t(ms) * 1000;
  Display->log.push_back("s" + std::to_string(ms));
}
HRESULT FakeBlank() {
  FakeDisplay& d = *Display;
  while (d.nextBlank <= d.now) {
    d.nextBlank += d.intervals[d.nextInterval++ % d.intervals.size()];
  }
  d.now = d.nextBlank;
  d.log.push_back("B");
  return DD_OK;
}

const CLOCK_SOURCE FakeSource{ReadTimer, ReadCounter, ReadFrequency, FakeSleep, nullptr, nullptr, false};

class VBlankWait : public ::testing::Test {
 protected:
  void SetUp() override {
    // The object's creation writes the library log into the current folder.
    home_ = std::filesystem::current_path();
    char folder[] = "/tmp/zarv_vblank_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    folder_ = folder;
    std::filesystem::current_path(folder_);
    // The log's folder is fixed at its first line: a case before this one may have fixed it elsewhere.
    LogResetForTest();
    Display = &display_;
    ClockSetSource(&FakeSource);
    PlatformSetVerticalBlankWait(FakeBlank);
  }
  void TearDown() override {
    DDraw7Api_Release();
    PlatformSetVerticalBlankWait(nullptr);
    ClockSetSource(nullptr);
    Display = nullptr;
    LogResetForTest();
    std::filesystem::current_path(home_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string LogText() const {
    std::ifstream in(folder_ / "Log.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The log from the next call on.
  std::vector<std::string> Drain() {
    std::vector<std::string> out;
    out.swap(display_.log);
    return out;
  }
  static std::vector<std::string> SleepsThenBlank(int ones) {
    std::vector<std::string> out{"s0"};
    out.insert(out.end(), size_t(ones), "s1");
    out.push_back("B");
    return out;
  }
  FakeDisplay display_;
  std::filesystem::path home_, folder_;
};

TEST_F(VBlankWait, SteadyDisplaySleepsUntilThreeMillisecondsBeforeTheBlank) {
  ASSERT_EQ(0, DDraw7Api_Create());
  ASSERT_NE(nullptr, Graphics_GetDirectDrawObject());
  const std::string log = LogText();
  for (const char* line : {"DirectDraw オブジェクトの取得を行います....  ", "成功", "引き続き初期化処理... ",
                           "初期化に成功しました"}) {
    EXPECT_NE(std::string::npos, log.find(line)) << line;
  }
  DDraw7Api_MeasureVSyncPeriod();
  // One blank to start from, the first interval compared with 0, then ten steady ones; each followed by Sleep(5);
  // then the measurement's own wait.
  std::vector<std::string> expected{"B"};
  for (int i = 0; i < 11; ++i) {
    expected.push_back("B");
    expected.push_back("s5");
  }
  const auto measuring = Drain();
  ASSERT_GE(measuring.size(), expected.size());
  EXPECT_EQ(expected, std::vector<std::string>(measuring.begin(), measuring.begin() + long(expected.size())));
  // Right after a blank: sleep until 16.667 - 3 ms have passed (14 steps of 1 ms), then block.
  DDraw7Api_WaitVSync();
  EXPECT_EQ(SleepsThenBlank(14), Drain());
}

TEST_F(VBlankWait, JitteringDisplayNeverGetsAPeriodAndSleepsFourMilliseconds) {
  display_.intervals = {16'000, 18'000};
  ASSERT_EQ(0, DDraw7Api_Create());
  DDraw7Api_MeasureVSyncPeriod();
  const auto measuring = Drain();
  // The first blank, 60 tries each with its Sleep(5), then the closing wait's blank.
  const auto count = [&](const char* what) { return std::count(measuring.begin(), measuring.end(), what); };
  EXPECT_EQ(1 + 60 + 1, count("B"));
  EXPECT_EQ(60, count("s5"));
  DDraw7Api_WaitVSync();
  EXPECT_EQ(SleepsThenBlank(4), Drain());
}

TEST_F(VBlankWait, LateCallBlocksAtOnceAndYieldsAfterTheBlank) {
  ASSERT_EQ(0, DDraw7Api_Create());
  DDraw7Api_MeasureVSyncPeriod();
  Drain();
  display_.now += 20'000;
  DDraw7Api_WaitVSync();
  EXPECT_EQ((std::vector<std::string>{"B", "s0"}), Drain());
}

TEST_F(VBlankWait, WithoutAnObjectTheWaitReturnsAtOnce) {
  DDraw7Api_Release();
  EXPECT_EQ(nullptr, Graphics_GetDirectDrawObject());
  DDraw7Api_MeasureVSyncPeriod();
  DDraw7Api_WaitVSync();
  EXPECT_TRUE(Drain().empty());
}

}  // namespace
