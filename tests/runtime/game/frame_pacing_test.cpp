#include "runtime/game/frame_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Time passes only when the code waits or pumps, or when the test says a frame's work took so long.
class FakeClock : public FrameClock {
 public:
  int NowMilliseconds() override { return static_cast<int>(micro_ / 1000); }
  uint64_t NowMicroseconds() override { return micro_; }
  void WaitMilliseconds(int milliseconds) override {
    waited_ += milliseconds;
    micro_ += static_cast<uint64_t>(milliseconds) * 1000;
  }
  int PumpMessages() override {
    micro_ += 50;
    ++pumps_;
    return 0;
  }
  int WaitUntilMicroseconds(uint64_t micro) override {
    if (micro > micro_) waited_ += static_cast<int>((micro - micro_ + 999) / 1000);
    micro_ = std::max(micro_, micro);
    return 0;
  }
  void Work(int milliseconds) { micro_ += static_cast<uint64_t>(milliseconds) * 1000; }
  int waited_ = 0;
  int pumps_ = 0;

 private:
  uint64_t micro_ = 1000000;
};

// Runs frames whose work takes the given times, as the frame loop does, and gives whether each was drawn.
std::vector<bool> RunFrames(const std::vector<int>& work, int measuredFps, float step, int frameTimeUnit = 1) {
  FakeClock clock;
  FramePacing pacing;
  int waitBalance = 0;
  BeginFramePacing(pacing, frameTimeUnit, clock);
  std::vector<bool> drawn;
  for (int w : work) {
    PaceFrame(pacing, measuredFps, step, waitBalance, clock);
    StartPacedFrame(pacing, step, clock);
    clock.Work(w);
    // What the frame's update leaves behind when it draws.
    pacing.flipPending = pacing.drawDue;
    if (pacing.drawDue) pacing.skipAccumulator = 0.0f;
    drawn.push_back(pacing.drawDue);
  }
  return drawn;
}

TEST(FramePacing, FrameTimesFollowTheUnit) {
  struct Case {
    int unit, normal, three;
  };
  const Case cases[] = {{1, 17, 50}, {2, 33, 100}, {3, 50, 149}};
  for (const Case& c : cases) {
    EXPECT_EQ(NormalFrameTime(c.unit), c.normal);
    EXPECT_EQ(ThreeFrameTime(c.unit), c.three);
  }
}

TEST(FramePacing, ASlowFrameIsFollowedByAnUndrawnOneNeverTwo) {
  // Below 54 measured frames: a 40 ms frame in a 60-frame game.
  std::vector<bool> drawn = RunFrames({5, 5, 40, 5, 5, 5}, 30, 1.0f);
  EXPECT_EQ(drawn, (std::vector<bool>{true, true, true, false, true, true}));

  // Every frame slow: every other frame is drawn, never two undrawn in a row.
  drawn = RunFrames(std::vector<int>(20, 40), 30, 1.0f);
  for (size_t i = 1; i < drawn.size(); ++i) EXPECT_TRUE(drawn[i] || drawn[i - 1]) << "frame " << i;
  int undrawn = 0;
  for (bool d : drawn) undrawn += d ? 0 : 1;
  EXPECT_GT(undrawn, 5);
}

TEST(FramePacing, OnTimeFramesAreHeldToThreeFrameTimes) {
  // 30 frames per second below the full-speed rate: any three frames in a row last 100 ms together.
  FakeClock clock;
  FramePacing pacing;
  int waitBalance = 0;
  BeginFramePacing(pacing, 2, clock);
  std::vector<uint64_t> starts;
  for (int i = 0; i < 12; ++i) {
    PaceFrame(pacing, 30, 1.0f, waitBalance, clock);
    StartPacedFrame(pacing, 1.0f, clock);
    starts.push_back(clock.NowMicroseconds());
    clock.Work(5);
    pacing.flipPending = pacing.drawDue;
    EXPECT_TRUE(pacing.drawDue);
  }
  for (size_t i = 4; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 3], 100000u) << "frame " << i;
}

TEST(FramePacing, FullSpeedHoldsTheFrameAndSkipsByTheSetting) {
  struct Case {
    float step;
    int drawnEvery;
  };
  const Case cases[] = {{1.0f, 1}, {0.5f, 2}, {0.25f, 4}};
  for (const Case& c : cases) {
    std::vector<bool> drawn = RunFrames(std::vector<int>(16, 2), 60, c.step);
    int count = 0;
    for (bool d : drawn) count += d ? 1 : 0;
    EXPECT_EQ(count, 16 / c.drawnEvery) << c.step;
    for (size_t i = 1; i < drawn.size() && c.drawnEvery > 1; ++i) {
      EXPECT_FALSE(drawn[i] && drawn[i - 1]) << c.step << " frame " << i;
    }
  }
  // Each full-speed frame starts at least 16,650 µs after the previous one, and no more than a millisecond later;
  // the end of the frame is slept after one pump, not spent pumping.
  FakeClock clock;
  FramePacing pacing;
  int waitBalance = 0;
  BeginFramePacing(pacing, 1, clock);
  StartPacedFrame(pacing, 1.0f, clock);
  uint64_t previous = clock.NowMicroseconds();
  for (int i = 0; i < 5; ++i) {
    clock.Work(3);
    const int pumps = clock.pumps_;
    PaceFrame(pacing, 60, 1.0f, waitBalance, clock);
    EXPECT_EQ(clock.pumps_ - pumps, 1);
    StartPacedFrame(pacing, 1.0f, clock);
    EXPECT_GT(clock.NowMicroseconds() - previous, kFullSpeedFrameMicro);
    EXPECT_LT(clock.NowMicroseconds() - previous, kFullSpeedFrameMicro + 1000);
    previous = clock.NowMicroseconds();
  }
}

}  // namespace
