// The sound output inside library start-up and the pump: WASAPI on the headless device in the start-up log, and
// the pump doing the sound thread's refills whenever no sound thread runs.
#include "library/window/window_test_support.h"

#include "library/core/system_info_log.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_system.h"
#include "library/system/library_init.h"
#include "library/window/message_pump.h"
#include "library/window/upper_calls.h"

#include <algorithm>
#include <cstdlib>

namespace {

class SoundOutputStart : public WindowWorld {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    WindowWorld::SetUp();
  }
  bool LogHas(const std::string& text) const {
    auto lines = LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
};

int streamRefills = 0;
int CountRefill() { return ++streamRefills; }
int NoSoundThread() { return 0; }
int SoundThreadRuns() { return 1; }

TEST_F(SoundOutputStart, StartUpChoosesWasapiAndThePumpCoversAMissingThread) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_TRUE(LogHas("WASAPI の初期化を行います"));
  EXPECT_TRUE(LogHas("WASAPI の初期化は正常に終了しました"));
  EXPECT_FALSE(LogHas("DirectSound"));

  const SOUND_CALLS saved = SoundCalls;
  SoundCalls.ProcessStreamSounds = CountRefill;
  SoundCalls.IsSoundThreadRunning = NoSoundThread;
  streamRefills = 0;
  MessagePumpBody();
  EXPECT_GE(streamRefills, 1) << "no sound thread: the pump refills";
  if (LogicalProcessorCount() > 1) {
    SoundCalls.IsSoundThreadRunning = SoundThreadRuns;
    streamRefills = 0;
    MessagePumpBody();
    EXPECT_EQ(streamRefills, 0) << "the thread does it";
  }
  SoundCalls = saved;
  EXPECT_EQ(LibraryEnd(), 0);
}

// The library's heaps go at its end: sounds loaded and playing in one run must leave nothing that the next run
// would free, and the pause on deactivation reaches the real sound system.
TEST_F(SoundOutputStart, SoundsPlayAcrossALibraryRestart) {
  // One second of 16-bit stereo at 44100 Hz.
  std::vector<uint8_t> wave;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wave.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) wave.push_back(static_cast<uint8_t>(t[i]));
  };
  const uint32_t dataBytes = 44100 * 4;
  tag("RIFF");
  put(36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(44100, 4);
  put(176400, 4);
  put(4, 2);
  put(16, 2);
  tag("data");
  put(dataBytes, 4);
  wave.resize(wave.size() + dataBytes, 0x11);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(IsSoundSystemStarted(), 1);
    const int handle = LoadSoundFromMemoryImage(wave.data(), wave.size(), 3, -1);
    ASSERT_GE(handle, 0);
    EXPECT_GE(DuplicateSoundHandle(handle, 2), 0);
    EXPECT_EQ(PlaySoundHandle(handle, 3, 1), 0);
    EXPECT_EQ(SoundCalls.SetSoundHandlesPause(1), 0);
    EXPECT_EQ(CheckSoundHandlePlaying(handle), 1);
    EXPECT_EQ(SoundCalls.SetSoundHandlesPause(0), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(LibraryEnd(), 0);
    EXPECT_EQ(IsSoundSystemStarted(), 0);
  }
}

}  // namespace
