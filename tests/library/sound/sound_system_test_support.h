// A world for the sound-system tests: a temporary folder as the current folder with the log in it, the output
// settings at their defaults, and a started sound system on SDL's headless device; everything is ended and put
// back afterwards.
#pragma once

#include "library/core/log.h"
#include "library/core/thread_lock.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_system.h"
#include "library/sound/windows/sound_output.h"
#include "library/sound/windows/wasapi_output.h"
#include "platform/include/win_com.h"
#include "tools/zarv-sound/sound_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace sound_test {

using sound_kit::Bytes;

class SoundSystemWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarv-soundsys-XXXXXX";
    folder_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    LogResetForTest();
    LogSetStderrEcho(0);
    std::u16string folder16(folder_.begin(), folder_.end());
    LogSetFolder(folder16.c_str());
    LogFileSetup();
    ResetSettings();
    if (startSystem_) {
      ASSERT_EQ(StartSoundSystem(), 0);
    }
  }
  void TearDown() override {
    ShutdownSoundSystem();
    PlatformHideComClass(CLSID_MMDeviceEnumerator, false);
    ResetSettings();
    LogResetForTest();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  static void ResetSettings() {
    MidiPlayMode = UseAsioOutput = UseWaveOutOutput = WasapiUnusable = UseXAudio2Output = 0;
    WasapiExclusiveMode = WasapiLatencySet = WasapiLatency = WasapiExclusiveRate = 0;
    DeviceChangedFlag = 0;
    SelfMixingFlag = 0;
    SoundCreateSettings = SOUND_CREATE_SETTINGS{};
    SoundCreateSettings.oggBytesPerSample = 2;
    SoundCreateSettings.pitchFactor = SoundCreateSettings.lengthFactor = 1.0f;
  }

  // 16-bit PCM of that many frames: a ramp, so that every frame differs.
  static Bytes Wave16(uint16_t channels, uint32_t rate, uint32_t frames) {
    std::vector<uint8_t> pcm(static_cast<size_t>(frames) * channels * 2);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7);
    return sound_kit::PcmWave(channels, rate, 16, pcm.data(), pcm.size());
  }
  static void WriteFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Loads a memory image with the current settings; the image must outlive a queued load.
  static int Load(const Bytes& image, int buffers) {
    return LoadSoundFromMemoryImage(image.data(), image.size(), buffers, -1);
  }
  static SOUND_HANDLE_DATA* Record(int handle) { return ResolveSoundHandle(handle, 1); }

  // Waits (at most about five seconds) until the condition holds; its last answer.
  template <class Condition>
  static bool WaitUntil(Condition condition) {
    for (int i = 0; i < 500; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
  }

  std::string LogText() const {
    std::ifstream in(folder_ + "/Log.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    std::erase(text, '\r');
    return text;
  }
  bool LogHas(const std::string& text) const { return LogText().find(text) != std::string::npos; }

  std::string folder_;
  std::filesystem::path previous_;
  bool startSystem_ = true;
};

}  // namespace sound_test
