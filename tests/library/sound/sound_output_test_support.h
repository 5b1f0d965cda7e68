// A world for the output tests: the log in a temporary folder, every output setting at its default, and the
// output, the thread and the platform's test hooks put back afterwards.
#pragma once

#include "library/core/log.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/windows/sound_output.h"
#include "library/sound/windows/wasapi_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace sound_test {

class OutputWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // The headless device, whatever the caller chose: these tests count what the dummy device takes.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char pattern[] = "/tmp/zarv-sound-XXXXXX";
    folder_ = mkdtemp(pattern);
    LogResetForTest();
    LogSetStderrEcho(0);
    std::u16string folder16(folder_.begin(), folder_.end());
    LogSetFolder(folder16.c_str());
    LogFileSetup();
    ResetSettings();
  }
  void TearDown() override {
    EndSoundThread();
    EndSoundOutput();
    PlatformHideComClass(CLSID_MMDeviceEnumerator, false);
    PlatformReplaceComClass(CLSID_MMDeviceEnumerator, nullptr);
    PlatformReplaceComClass(CLSID_DirectSound, nullptr);
    ResetSettings();
    LogResetForTest();
    std::filesystem::remove_all(folder_);
  }
  static void ResetSettings() {
    MidiPlayMode = UseAsioOutput = UseWaveOutOutput = WasapiUnusable = UseXAudio2Output = 0;
    WasapiExclusiveMode = WasapiLatencySet = WasapiLatency = WasapiExclusiveRate = 0;
    DeviceChangedFlag = 0;
    SelfMixingFlag = 0;
  }

  std::string LogText() const {
    std::ifstream in(folder_ + "/Log.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // Lines end with CR LF in the file; the texts the tests look for carry "\n" only.
    std::string text = s.str();
    std::erase(text, '\r');
    return text;
  }
  bool LogHas(const std::string& text) const { return LogText().find(text) != std::string::npos; }
  size_t LogCount(const std::string& text) const {
    const std::string log = LogText();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  std::string folder_;
};

}  // namespace sound_test
