// The audio client on SDL's disk driver when nothing writes its ring: with a fill-in source the device plays what
// the source gives, with none it plays silence; a block being written holds the device until it is released, so
// that the frames keep the order in which they were made. The output's clock against the wall's tells a device
// thread that the machine held up.
#include "platform/include/platform_modules.h"
#include "platform/include/win_audio.h"
#include "platform/include/win_com.h"
#include "disk_audio_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each fill-in frame holds the count of frames filled in before it, so the output shows order and continuity.
std::atomic<uint32_t> filledIn{0};
void CountingFillIn(BYTE* block, UINT frames) {
  auto* out = reinterpret_cast<float*>(block);
  for (UINT i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = static_cast<float>(filledIn++ + 1);
}

class FillInDisk : public DiskAudioTest {
 protected:
  void SetUp() override {
    filledIn = 0;
    ASSERT_NO_FATAL_FAILURE(OpenDiskClient("fill", 0));
    ASSERT_EQ(client_->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&render_)), S_OK);
    ASSERT_EQ(client_->GetService(IID_IAudioFillInSource, reinterpret_cast<void**>(&fillIn_)), S_OK);
  }
  void TearDown() override {
    if (fillIn_) {
      fillIn_->SetFillInSource(nullptr);
      fillIn_->Release();
    }
    if (render_) render_->Release();
    CloseDiskClient();
  }

  // Queues `frames` frames of `value` as a play thread would.
  void Queue(UINT frames, float value) {
    BYTE* block = nullptr;
    ASSERT_EQ(render_->GetBuffer(frames, &block), S_OK);
    auto* out = reinterpret_cast<float*>(block);
    for (UINT i = 0; i < 2 * frames; ++i) out[i] = value;
    ASSERT_EQ(render_->ReleaseBuffer(frames, 0), S_OK);
  }

  IAudioRenderClient* render_ = nullptr;
  IAudioFillInSource* fillIn_ = nullptr;
};

TEST_F(FillInDisk, TheDevicePeriodIsSdlsBufferAndTheRingHoldsOne) {
  REFERENCE_TIME period = 0, minimum = 0;
  ASSERT_EQ(client_->GetDevicePeriod(&period, &minimum), S_OK);
  EXPECT_EQ(period, 100000) << "10 ms";
  EXPECT_EQ(minimum, 30000) << "3 ms";
  UINT frames = 0;
  ASSERT_EQ(client_->GetBufferSize(&frames), S_OK);
  EXPECT_EQ(frames, static_cast<UINT>((period * rate_ + 5000000) / 10000000)) << "one period at " << rate_;
}

TEST_F(FillInDisk, AStarvedDeviceTakesItsFramesFromTheSourceInOrderAfterWhatWasQueued) {
  ASSERT_EQ(fillIn_->SetFillInSource(&CountingFillIn), S_OK);
  Queue(100, -1.0f);
  ASSERT_EQ(client_->Start(), S_OK);
  Wait(static_cast<uint64_t>(rate_) / 5);
  ASSERT_EQ(client_->Stop(), S_OK);
  const std::vector<float> left = Left();
  ASSERT_GT(left.size(), static_cast<size_t>(rate_) / 10);
  // The queued frames first, then the fill-in's frames one after the other: nothing lost, nothing silent.
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(left[i], -1.0f) << i;
  // (Once paused, SDL writes silence of its own to the file.)
  size_t played = 100;
  while (played < left.size() && left[played] != 0.0f) ++played;
  ASSERT_GT(played, static_cast<size_t>(rate_) / 10) << "the device stopped early";
  for (size_t i = 100; i < played; ++i) ASSERT_EQ(left[i], static_cast<float>(i - 99)) << i;
  for (size_t i = played; i < left.size(); ++i) ASSERT_EQ(left[i], 0.0f) << i << ": sound after the pause";
}

TEST_F(FillInDisk, WithoutASourceTheStarvedDevicePlaysSilence) {
  ASSERT_EQ(fillIn_->SetFillInSource(nullptr), S_OK);
  ASSERT_EQ(client_->Start(), S_OK);
  Wait(static_cast<uint64_t>(rate_) / 10);
  ASSERT_EQ(client_->Stop(), S_OK);
  const std::vector<float> left = Left();
  ASSERT_FALSE(left.empty());
  for (float v : left) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(filledIn.load(), 0u);
}

TEST_F(FillInDisk, AStarvedDeviceKeepsTheRingFullSoThatItsLatencyStaysARing) {
  ASSERT_EQ(fillIn_->SetFillInSource(&CountingFillIn), S_OK);
  ASSERT_EQ(client_->Start(), S_OK);
  Wait(static_cast<uint64_t>(rate_) / 10);
  UINT size = 0;
  ASSERT_EQ(client_->GetBufferSize(&size), S_OK);
  // Nobody else writes the ring, yet it is found full: a starved callback filled it ahead. (SDL may call back
  // twice in a row for one buffer of its driver, and the second takes the ring without starving: empty until the
  // next starved call.)
  int full = 0;
  for (int i = 0; i < 20; ++i) {
    UINT queued = 0;
    ASSERT_EQ(client_->GetCurrentPadding(&queued), S_OK);
    EXPECT_LE(queued, size);
    full += queued == size;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(full, 1) << "the ring was never filled ahead";
  ASSERT_EQ(client_->Stop(), S_OK);
}

TEST_F(FillInDisk, ABlockBeingWrittenHoldsTheDeviceUntilItIsReleased) {
  ASSERT_EQ(client_->Start(), S_OK);
  Wait(static_cast<uint64_t>(rate_) / 20);
  // A slow writer: the device waits for its block rather than playing past it.
  BYTE* block = nullptr;
  ASSERT_EQ(render_->GetBuffer(64, &block), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const uint64_t held = Frames();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(Frames(), held) << "the device went on while a block was being written";
  auto* out = reinterpret_cast<float*>(block);
  for (int i = 0; i < 128; ++i) out[i] = -2.0f;
  ASSERT_EQ(render_->ReleaseBuffer(64, 0), S_OK);
  Wait(static_cast<uint64_t>(rate_) / 20);
  ASSERT_EQ(client_->Stop(), S_OK);
  const std::vector<float> left = Left();
  size_t written = 0;
  while (written < left.size() && left[written] != -2.0f) ++written;
  ASSERT_LE(written + 64, left.size()) << "the block never played";
  for (size_t i = written; i < written + 64; ++i) ASSERT_EQ(left[i], -2.0f) << i;
}

TEST_F(FillInDisk, AReleaseWithoutABufferIsRefused) {
  EXPECT_EQ(render_->ReleaseBuffer(16, 0), AUDCLNT_E_OUT_OF_ORDER);
  UINT frames = 0;
  ASSERT_EQ(client_->GetBufferSize(&frames), S_OK);
  BYTE* block = nullptr;
  EXPECT_EQ(render_->GetBuffer(frames + 1, &block), AUDCLNT_E_BUFFER_TOO_LARGE);
  EXPECT_EQ(render_->ReleaseBuffer(16, 0), AUDCLNT_E_OUT_OF_ORDER) << "a refused GetBuffer holds nothing";
}

// SDL's disk driver writes a buffer and then sleeps SDL_DISKAUDIODELAY milliseconds: at 100 ms for a buffer of a
// period or two (10 or 20 ms of sound) it stands for a device thread that a loaded machine wakes far too late.
// The output clock tells so: at most a fifth of a second of sound per second, where the wall's own clock would
// not show it.
class SlowDisk : public DiskAudioTest {
 protected:
  void SetUp() override {
    setenv("SDL_DISKAUDIODELAY", "100", 1);
    ASSERT_NO_FATAL_FAILURE(OpenDiskClient("slow", 0));
  }
  void TearDown() override {
    CloseDiskClient();
    unsetenv("SDL_DISKAUDIODELAY");
  }
};

TEST_F(SlowDisk, ADeviceThreadHeldUpReadsAsAnOutputClockBehindTheWall) {
  uint64_t output0 = 0, wall0 = 0;
  PlatformAudioOutputClock(&output0, &wall0);
  ASSERT_EQ(client_->Start(), S_OK);
  Wait(static_cast<uint64_t>(rate_) / 20);
  ASSERT_EQ(client_->Stop(), S_OK);
  uint64_t output = 0, wall = 0;
  PlatformAudioOutputClock(&output, &wall);
  ASSERT_GT(wall, wall0 + 200000) << "fewer than two of the driver's sleeps were measured";
  const double clock = static_cast<double>(output - output0) / static_cast<double>(wall - wall0);
  EXPECT_GT(clock, 0.0);
  EXPECT_LT(clock, 0.25) << "the output clock missed the driver's sleeps";
}

}  // namespace
