// A test that plays through the default audio device on SDL's disk driver and reads back what the device took.
#pragma once

#include "platform/include/win_audio.h"
#include "platform/include/win_com.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

class DiskAudioTest : public ::testing::Test {
 protected:
  // Opens the shared-mode client with its clock, the device writing into a scratch folder named after prefix;
  // a buffer duration of 0 takes the device period. Call through ASSERT_NO_FATAL_FAILURE.
  void OpenDiskClient(const std::string& prefix, REFERENCE_TIME bufferDuration) {
    std::string pattern = "/tmp/zarv-" + prefix + "-XXXXXX";
    folder_ = mkdtemp(pattern.data());
    file_ = folder_ + "/disk.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    IMMDeviceEnumerator* enumerator = nullptr;
    ASSERT_EQ(win::CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                    reinterpret_cast<void**>(&enumerator)), S_OK);
    IMMDevice* device = nullptr;
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device), S_OK);
    enumerator->Release();
    ASSERT_EQ(device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client_)), S_OK);
    device->Release();
    if (bufferDuration == 0) {
      REFERENCE_TIME minimum = 0;
      ASSERT_EQ(client_->GetDevicePeriod(&bufferDuration, &minimum), S_OK);
    }
    WAVEFORMATEX* format = nullptr;
    ASSERT_EQ(client_->GetMixFormat(&format), S_OK);
    rate_ = static_cast<int>(format->nSamplesPerSec);
    ASSERT_EQ(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, bufferDuration, 0, format, nullptr), S_OK);
    win::CoTaskMemFree(format);
    ASSERT_EQ(client_->GetService(IID_IAudioClock, reinterpret_cast<void**>(&clock_)), S_OK);
  }
  // Releases the clock and the client and puts the dummy driver back; the scratch folder goes.
  void CloseDiskClient() {
    if (clock_) clock_->Release();
    if (client_) {
      client_->Stop();
      client_->Release();
    }
    clock_ = nullptr;
    client_ = nullptr;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  uint64_t Frames() const {
    ULONGLONG position = 0;
    clock_->GetPosition(&position, nullptr);
    return position;
  }
  // Waits until the device took `frames` more frames; answers the count when the wait began.
  uint64_t Wait(uint64_t frames) const {
    const uint64_t from = Frames();
    for (int i = 0; i < 2000 && Frames() < from + frames; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return from;
  }
  // The left channel of what the device wrote (32-bit float stereo).
  std::vector<float> Left() const {
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> left(bytes.size() / 8);
    for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.data() + 8 * i, 4);
    return left;
  }

  std::string folder_, file_;
  IAudioClient* client_ = nullptr;
  IAudioClock* clock_ = nullptr;
  int rate_ = 44100;
};
