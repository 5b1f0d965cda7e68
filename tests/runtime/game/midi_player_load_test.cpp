// Start-up's load of the outside MIDI player: bound by name and its device opened with the device number that
// "Game.dat" chooses, or, without the module, message J and no MIDI.
#include "platform/include/platform_modules.h"
#include "runtime/game/game_sound.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/sound/midi_binding.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> OpenedDevices;
int FakeOpenDevice(int device, HWND) {
  OpenedDevices.push_back(device);
  return 0;
}
const PLATFORM_EXPORT kFake[] = {{"GGS4OpenDevice", reinterpret_cast<FARPROC>(&FakeOpenDevice)}};
const PLATFORM_EXPORT_LIST kFakeList{kFake, 1};

class MidiPlayerLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    UnbindMidiPlayer();
    OpenedDevices.clear();
    MidiAvailable = 1;
  }
  void TearDown() override {
    UnbindMidiPlayer();
    PlatformSetTestExports("GuruGuruSMF4.dll", nullptr);
    PlatformUnhideAll();
    MidiAvailable = 1;
  }
};

TEST_F(MidiPlayerLoad, OpensTheDeviceThatTheSettingsByteChoosesOnce) {
  PlatformSetTestExports("GuruGuruSMF4.dll", &kFakeList);
  struct Case {
    int settingByte;
    int device;
  };
  for (const Case& c : {Case{0, -1}, Case{1, -1100}, Case{7, -1100}}) {
    UnbindMidiPlayer();
    LoadMidiPlayer(c.settingByte);
    ASSERT_FALSE(OpenedDevices.empty());
    EXPECT_EQ(OpenedDevices.back(), c.device);
  }
  LoadMidiPlayer(0);  // already loaded: nothing again
  EXPECT_EQ(OpenedDevices.size(), 3u);
  EXPECT_EQ(MidiAvailable, 1);
}

TEST_F(MidiPlayerLoad, WithoutTheModuleShowsMessageJAndPlaysNoMidi) {
  PlatformHideModule("GuruGuruSMF4.dll", true);
  testing::internal::CaptureStderr();
  LoadMidiPlayer(0);
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("GuruGuruSMF4.dll"), std::string::npos) << shown;
  EXPECT_EQ(MidiAvailable, 0);
  EXPECT_FALSE(MidiPlayerBound());
  EXPECT_EQ(OpenMidiDevice(-1), 15);
}

}  // namespace
