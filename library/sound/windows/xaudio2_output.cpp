// The XAudio2 back end's start, tail and end.
#include "library/sound/windows/xaudio2_output.h"

#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/windows/platform_sound_buffer.h"
#include "library/sound/windows/sound_output.h"
#include "platform/include/platform_modules.h"

#include <bit>

XAUDIO2_STATE XAudio2State{};
std::atomic<int> XAudio2Ready{0};

namespace {

// The engine lives in XAudio2Output, which is shared with the rest of the sound code; this file
// keeps only the version-specific state.
IXAudio2* Engine() { return XAudio2Output.engine; }

// The function pointers point into these libraries, so they are cleared with them.
void FreeLibraries() {
  XAUDIO2_STATE& x = XAudio2State;
  if (x.xaudio28) win::FreeLibrary(x.xaudio28);
  if (x.x3daudio17) win::FreeLibrary(x.x3daudio17);
  x.xaudio28 = x.x3daudio17 = nullptr;
  x.create = nullptr;
  x.createVolumeMeter = x.createReverb = nullptr;
  x.x3dInitialize = nullptr;
  x.x3dCalculate = nullptr;
}

// Every step checks for null, so this works after a partial start as well as a full one. Voices
// are destroyed before the engine is released, and version returns to 0.
void ReleaseAll() {
  XAUDIO2_STATE& x = XAudio2State;
  if (x.masteringVoice28) x.masteringVoice28->DestroyVoice();
  if (x.masteringVoice27) x.masteringVoice27->DestroyVoice();
  x.masteringVoice28 = x.masteringVoice27 = nullptr;
  if (IXAudio2* engine = Engine()) engine->Release();
  XAudio2Output = XAUDIO2_OUTPUT{};
  SoundOutputObject = 0;
  FreeLibraries();
  x.version = 0;
}

// Undoes whatever the start made and the log indent, then clears UseXAudio2Output so another
// output can be tried.
int Fail() {
  ReleaseAll();
  LogIndentDecrease();
  UseXAudio2Output = 0;
  return -1;
}

// X3DAudioCalculate with the instance of this output.
void Calculate(const X3DAUDIO_LISTENER* listener, const X3DAUDIO_EMITTER* emitter, DWORD flags,
               X3DAUDIO_DSP_SETTINGS* settings) {
  // Does nothing until the X3DAudio functions have been found.
  if (XAudio2State.x3dCalculate) XAudio2State.x3dCalculate(XAudio2State.x3dInstance, listener, emitter, flags, settings);
}

// With 2.8, the engine, the effect factories and X3DAudio all come from the one library. If
// XAudio2Create is missing, the result is E_NOTIMPL and the start fails.
int Start28() {
  XAUDIO2_STATE& x = XAudio2State;
  LogWriteTextUTF16LE(u"XAudio2_8.dll を使用します\n");
  x.create = reinterpret_cast<XAudio2CreateFunction>(win::GetProcAddress(x.xaudio28, "XAudio2Create"));
  x.createVolumeMeter = win::GetProcAddress(x.xaudio28, "CreateAudioVolumeMeter");
  x.createReverb = win::GetProcAddress(x.xaudio28, "CreateAudioReverb");
  x.x3dInitialize = reinterpret_cast<X3DAudioInitializeFunction>(win::GetProcAddress(x.xaudio28, "X3DAudioInitialize"));
  x.x3dCalculate = reinterpret_cast<X3DAudioCalculateFunction>(win::GetProcAddress(x.xaudio28, "X3DAudioCalculate"));
  LogWriteTextUTF16LE(u"XAudio2 インターフェースの取得と初期化を行います....  ");
  IXAudio2* engine = nullptr;
  const HRESULT r = x.create ? x.create(&engine, 0, XAUDIO2_ANY_PROCESSOR) : E_NOTIMPL;
  if (FAILED(r) || !engine) {
    LogWriteTextUTF16LE(u"初期化に失敗しました\n");
    LogWriteFormatUTF16LE(u"エラーコード %x", static_cast<unsigned>(r));
    return Fail();
  }
  XAudio2Output.engine = engine;
  // Set as soon as the engine exists, so a later Fail clears it through ReleaseAll.
  SoundOutputObject = reinterpret_cast<uintptr_t>(engine);
  LogWriteTextUTF16LE(u"成功 Ver2.8\n");
  // The mastering voice runs at OutputSampleRate with the default channel count.
  if (FAILED(engine->CreateMasteringVoice(&x.masteringVoice28, XAUDIO2_DEFAULT_CHANNELS,
                                          static_cast<UINT>(OutputSampleRate), 0, nullptr, nullptr,
                                          AudioCategory_GameEffects)) ||
      !x.masteringVoice28) {
    x.masteringVoice28 = nullptr;
    LogWriteTextUTF16LE(u"XAudio2MasteringVoiceの作成に失敗しました\n");
    return Fail();
  }
  XAudio2Output.masteringVoice = x.masteringVoice28;
  // version is set only on success; StartXAudio2Output and XAudio2OutputTail branch on it.
  x.version = 8;
  return 0;
}

// 2.7 is a COM class created on the main thread and then initialized. X3DAudio comes from its own
// library, and failing to load that library fails the whole output.
int Start27() {
  XAUDIO2_STATE& x = XAudio2State;
  LogWriteTextUTF16LE(u"XAudio2 インターフェースの取得を行います....  ");
  void* object = nullptr;
  if (FAILED(WinAPI_CoCreateInstanceOnMainThread(CLSID_XAudio2_7, nullptr, CLSCTX_ALL, IID_IXAudio2_7, &object, 0)) ||
      !object) {
    SoundOutputObject = 0;
    LogWriteTextUTF16LE(u"XAudio2インターフェースの取得に失敗しました\n");
    return Fail();
  }
  auto* engine = static_cast<IXAudio2_7*>(object);
  XAudio2Output.engine = engine;
  // SoundOutputObject holds the engine as its IXAudio2 base.
  SoundOutputObject = reinterpret_cast<uintptr_t>(static_cast<IXAudio2*>(engine));
  LogWriteFormatUTF16LE(u"成功 Ver2.%d\n", 7);
  LogWriteTextUTF16LE(u"引き続きインターフェースの初期化処理...  ");
  const HRESULT r = engine->Initialize(0, XAUDIO2_ANY_PROCESSOR);
  if (FAILED(r)) {
    LogWriteTextUTF16LE(u"初期化に失敗しました\n");
    LogWriteFormatUTF16LE(u"エラーコード %x", static_cast<unsigned>(r));
    return Fail();
  }
  LogWriteTextUTF16LE(u"成功\n");
  LogWriteTextUTF16LE(u"X3DAudio.DLL の読み込み中... ");
  x.x3daudio17 = win::LoadLibraryA("X3DAudio1_7.dll");
  if (!x.x3daudio17) {
    LogWriteTextUTF16LE(u"失敗、X3DAudio、XAudio2は使用しません\n");
    return Fail();
  }
  LogWriteTextUTF16LE(u"成功\n");
  // With 2.7, create and the effect factories stay null.
  x.x3dInitialize = reinterpret_cast<X3DAudioInitializeFunction>(win::GetProcAddress(x.x3daudio17, "X3DAudioInitialize"));
  x.x3dCalculate = reinterpret_cast<X3DAudioCalculateFunction>(win::GetProcAddress(x.x3daudio17, "X3DAudioCalculate"));
  if (FAILED(engine->CreateMasteringVoice27(&x.masteringVoice27, XAUDIO2_DEFAULT_CHANNELS,
                                            static_cast<UINT>(OutputSampleRate), 0, 0, nullptr)) ||
      !x.masteringVoice27) {
    x.masteringVoice27 = nullptr;
    LogWriteTextUTF16LE(u"XAudio2MasteringVoiceの作成に失敗しました\n");
    return Fail();
  }
  XAudio2Output.masteringVoice = x.masteringVoice27;
  x.version = 7;
  return 0;
}

}  // namespace

int StartXAudio2Output() {
  LogWriteTextUTF16LE(u"XAudio2 の初期化を行います\n");
  LogIndentIncrease();
  XAudio2State.xaudio28 = win::LoadLibraryA("XAudio2_8.dll");
  // 2.8 is used whenever its library loads; otherwise 2.7 is tried.
  if ((XAudio2State.xaudio28 ? Start28() : Start27()) < 0) return -1;
  // The presets are converted for the running version. XAudio2Ready is raised only after this
  // loop.
  for (int i = 0; i < kReverbPresetCount; ++i) {
    if (XAudio2State.version == 8) ConvertReverbPreset28(&ReverbPresetTable[i], &ReverbPresetNative[i]);
    else ConvertReverbPreset27(&ReverbPresetTable[i], &ReverbPresetNative[i]);
  }
  XAudio2Ready = 1;
  return 0;
}

// For 2.8 the channel count is the number of set bits in the mask, so 0x3 gives 2. For 2.7 it
// comes from device 0's details. With neither, both stay 0.
void XAudio2OutputTail() {
  XAUDIO2_STATE& x = XAudio2State;
  DWORD mask = 0;
  UINT channels = 0;
  if (x.version == 7) {
    XAUDIO2_DEVICE_DETAILS details{};
    static_cast<IXAudio2_7*>(XAudio2Output.engine)->GetDeviceDetails(0, &details);
    LogIndentIncrease();
    LogWriteFormatUTF16LE(u"Device Name : %s", details.DisplayName);
    LogWriteFormatUTF16LE(u"チャンネル数:%d", static_cast<int>(details.OutputFormat.nChannels));
    LogWriteFormatUTF16LE(u"ビット精度:%dbit", static_cast<int>(details.OutputFormat.wBitsPerSample));
    LogWriteFormatUTF16LE(u"サンプリングレート:%dHz", static_cast<int>(details.OutputFormat.nSamplesPerSec));
    LogIndentDecrease();
    mask = details.OutputChannelMask;
    channels = details.OutputFormat.nChannels;
  } else if (x.masteringVoice28) {
    x.masteringVoice28->GetChannelMask(&mask);
    channels = static_cast<UINT>(std::popcount(mask));
  }
  XAudio2Output.channelMask = mask;
  XAudio2Output.channels = channels;
  if (x.x3dInitialize) x.x3dInitialize(mask, X3DAUDIO_SPEED_OF_SOUND, x.x3dInstance);
  // calculate is published only when X3DAudioCalculate was found.
  XAudio2Output.calculate = x.x3dCalculate ? Calculate : nullptr;
}

int EndXAudio2Output() {
  ReleaseAll();
  return 0;
}
