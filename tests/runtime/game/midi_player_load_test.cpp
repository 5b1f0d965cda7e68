// Start-up's load of the outside MIDI player: bound by name and its device opened with the device number that
// "Game.dat" chooses, or, without the module, message J and no MIDI.
#include "library/core/log.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_midi_player.h"
#include "runtime/game/game_sound.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/sound/midi_binding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>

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

// Without the module the library's log says why: the platform's own reason when it has one (no soundfont, or
// no FluidSynth in the build), and at least that the module did not load when it has none (a hidden module).
TEST_F(MidiPlayerLoad, WithoutTheModuleTheLogSaysWhy) {
  char pattern[] = "/tmp/zarv-midi-load-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const char* named = std::getenv("ZARV_MIDI_SOUNDFONT");
  const std::string namedBefore = named ? named : "";
  unsetenv("ZARV_MIDI_SOUNDFONT");
  const std::vector<std::string> noSoundFont = {folder + "/none.sf2"};
  struct Case {
    const char* name;
    bool hidden;
  };
  for (const Case& c : {Case{"no soundfont", false}, Case{"hidden", true}}) {
    SCOPED_TRACE(c.name);
    UnbindMidiPlayer();
    MidiAvailable = 1;
    LogResetForTest();
    LogSetStderrEcho(0);
    const std::u16string folder16(folder.begin(), folder.end());
    LogSetFolder(folder16.c_str());
    ASSERT_EQ(LogFileSetup(), 0);
    if (c.hidden) {
      PlatformMidiUseSoundFontCandidates(nullptr);
      PlatformHideModule("GuruGuruSMF4.dll", true);
    } else {
      PlatformMidiUseSoundFontCandidates(&noSoundFont);
    }
    const std::string why = PlatformMidiPlayerAbsentReason();
    if (!c.hidden) {
      EXPECT_FALSE(why.empty()) << "the platform knows why it has no module";
    }
    testing::internal::CaptureStderr();
    LoadMidiPlayer(0);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(MidiAvailable, 0);
    std::ifstream in(LogGetFilePathUtf8(), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("MIDI: GuruGuruSMF4.dll did not load"), std::string::npos) << log;
    if (!why.empty()) {
      EXPECT_NE(log.find("(" + why + ")"), std::string::npos) << log;
      EXPECT_EQ(shown.find(why), std::string::npos) << "the reason goes to the log, not the standard error";
    }
    PlatformUnhideAll();
  }
  PlatformMidiUseSoundFontCandidates(nullptr);
  if (!namedBefore.empty()) setenv("ZARV_MIDI_SOUNDFONT", namedBefore.c_str(), 1);
  LogResetForTest();
  std::filesystem::remove_all(folder);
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
