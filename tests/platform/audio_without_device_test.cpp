// A machine without a sound device: the audio client refuses to start, and the player is told once on standard
// error that the game plays on without sound (the library's own log of it is written only in test play).
#include "platform/include/platform_modules.h"
#include "platform/include/win_audio.h"
#include "platform/include/win_com.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// One client's start on the default endpoint; the HRESULT of Initialize.
HRESULT StartClient() {
  IMMDeviceEnumerator* enumerator = nullptr;
  if (win::CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                            reinterpret_cast<void**>(&enumerator)) != S_OK) {
    return E_FAIL;
  }
  IMMDevice* device = nullptr;
  HRESULT result = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
  enumerator->Release();
  if (result != S_OK) return result;
  IAudioClient* client = nullptr;
  result = device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client));
  device->Release();
  if (result != S_OK) return result;
  WAVEFORMATEX* format = nullptr;
  result = client->GetMixFormat(&format);
  if (result == S_OK) {
    result = client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 100000, 0, format, nullptr);
    win::CoTaskMemFree(format);
  }
  client->Release();
  return result;
}

TEST(AudioWithoutDevice, TheFirstRefusedStartSaysOnceThatTheGamePlaysWithoutSound) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  const HRESULT first = StartClient();
  const std::string said = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  const HRESULT second = StartClient();
  const std::string saidAgain = testing::internal::GetCapturedStderr();
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  EXPECT_NE(first, S_OK);
  EXPECT_NE(second, S_OK);
  EXPECT_NE(said.find("sound: no sound output could be opened"), std::string::npos) << said;
  EXPECT_NE(said.find("the game plays without sound"), std::string::npos) << said;
  EXPECT_EQ(saidAgain.find("without sound"), std::string::npos) << saidAgain;
  // With a driver that opens, the client starts as before.
  EXPECT_EQ(StartClient(), S_OK);
}

}  // namespace
