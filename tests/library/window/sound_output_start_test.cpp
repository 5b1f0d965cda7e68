// The sound output inside library start-up and the pump: WASAPI on the headless device in the start-up log, and
// the pump doing the sound thread's refills whenever no sound thread runs.
#include "library/window/window_test_support.h"

#include "library/core/system_info_log.h"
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

}  // namespace
