// The output choice: one table of back ends tried in order, one loop that runs it, the DirectSound start, tail
// and end, and the null back end that answers -1 when nothing starts.
#include "library/sound/windows/sound_output.h"

#include "library/core/base_functions.h"
#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/windows/asio_output.h"
#include "library/sound/windows/midi_output.h"
#include "library/sound/windows/platform_sound_buffer.h"
#include "library/sound/windows/wasapi_output.h"
#include "library/sound/windows/wave_out_output.h"
#include "library/sound/windows/xaudio2_output.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_dsound.h"

// Read by StartSoundOutput. The values 1 and 2 start DirectMusic first, 0 goes straight to the
// back-end table, and any other value starts no output.
int MidiPlayMode = 0;
// ASIO and waveOut are tried only while their flag is non-zero.
int UseAsioOutput = 0;
int UseWaveOutOutput = 0;
// Inverted sense: WASAPI is wanted while this is 0, and a failed WASAPI start sets it to 1.
int WasapiUnusable = 0;
int UseXAudio2Output = 0;
// Adds DSBCAPS_LOCSOFTWARE to the primary buffer, and places the silent buffer in software instead
// of DSBCAPS_STATIC.
int UseSoftwareDirectSoundBuffers = 0;

std::atomic<uintptr_t> SoundOutputObject{0};
WAVEFORMATEXTENSIBLE SoundOutputFormat{};
IDirectSoundBuffer* PrimarySoundBuffer = nullptr;
IDirectSoundBuffer* SilentBuffer = nullptr;

namespace {

// The table entry whose end EndSoundOutput calls. It is set only when StartSoundOutput made a
// choice.
const SOUND_OUTPUT_BACKEND* runningOutput = nullptr;

IDirectSound* DirectSoundObject() {
  uintptr_t o = SoundOutputObject.load();
  // The values 0 and the marker 1 are not objects, and under XAudio2 the value is an IXAudio2. So
  // only a larger value, with XAudio2 off, is taken as IDirectSound.
  return o > kSelfMixingOutputMarker && !UseXAudio2Output ? reinterpret_cast<IDirectSound*>(o) : nullptr;
}

void ReleaseDirectSound() {
  if (IDirectSound* ds = DirectSoundObject()) ds->Release();
  // Cleared on every failure, so that the end never releases the object a second time.
  SoundOutputObject = 0;
}

template <class T>
void ReleaseObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

int StartWasapiBackend() {
  if (StartWasapiOutput() < 0) return -1;
  // WASAPI has no object to store here, so the marker stands for it and IsSoundOutputStarted
  // reports 1.
  SoundOutputObject = kSelfMixingOutputMarker;
  return 0;
}
int EndWasapiBackend() {
  StopWasapiOutput();
  SelfMixingFlag = 0;
  SoundOutputObject = 0;
  return 0;
}

int StartDirectSound() {
  LogWriteTextUTF16LE(u"DirectSound の初期化を行います\n");
  LogWriteTextUTF16LE(u"DirectSound インターフェースの取得を行います....  ");
  void* object = nullptr;
  // A call that succeeds but hands back a null pointer is treated as a failure too.
  if (FAILED(WinAPI_CoCreateInstanceOnMainThread(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, &object, 0)) ||
      !object) {
    SoundOutputObject = 0;
    LogWriteTextUTF16LE(u"DirectSoundインターフェースの取得に失敗しました\n");
    return -1;
  }
  auto* ds = static_cast<IDirectSound*>(object);
  // Published before Initialize so that ReleaseDirectSound can find and release it on each later
  // failure.
  SoundOutputObject = reinterpret_cast<uintptr_t>(ds);
  LogWriteTextUTF16LE(u"成功\n");
  LogWriteTextUTF16LE(u"引き続きインターフェースの初期化処理...  ");
  HRESULT r = ds->Initialize(nullptr);
  if (FAILED(r)) {
    LogWriteTextUTF16LE(u"初期化に失敗しました\n");
    LogWriteFormatUTF16LE(u"エラーコード %x", static_cast<unsigned>(r));
    ReleaseDirectSound();
    return -1;
  }
  LogWriteTextUTF16LE(u"成功\n");
  // The desktop window, when the platform has one.
  HWND desktop = nullptr;
  // GetDesktopWindow is taken from the WinAPI table. When it is absent, the cooperative level is
  // set with a null window.
  if (auto getDesktop = reinterpret_cast<HWND (*)()>(WinAPI.user32.GetDesktopWindow)) desktop = getDesktop();
  if (FAILED(ds->SetCooperativeLevel(desktop, DSSCL_PRIORITY))) {
    LogWriteTextUTF16LE(u"DirectSoundの協調レベルの設定に失敗しました\n");
    ReleaseDirectSound();
    return -1;
  }
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(DSBUFFERDESC);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | (UseSoftwareDirectSoundBuffers ? DSBCAPS_LOCSOFTWARE : 0);
  // A failed creation nulls the pointer, so EndDirectSound never releases a buffer that was never
  // set.
  if (FAILED(ds->CreateSoundBuffer(&desc, &PrimarySoundBuffer, nullptr)) || !PrimarySoundBuffer) {
    PrimarySoundBuffer = nullptr;
    LogWriteTextUTF16LE(u"DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
    ReleaseDirectSound();
    return -1;
  }
  DSCAPS caps{};
  caps.dwSize = sizeof(DSCAPS);
  ds->GetCaps(&caps);
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = (caps.dwFlags & DSCAPS_PRIMARYSTEREO) ? 2 : 1;
  format.wBitsPerSample = (caps.dwFlags & DSCAPS_PRIMARY16BIT) ? 16 : 8;
  // The format follows the caps. For example, the stereo and 16-bit flags with a 48000 Hz maximum
  // give 2 channels, 16 bits, 44100 Hz, a 4-byte block and 176400 bytes a second. Missing flags
  // fall back to mono or 8 bits.
  format.nSamplesPerSec = caps.dwMaxSecondarySampleRate < 44100 ? caps.dwMaxSecondarySampleRate : 44100;
  format.nBlockAlign = static_cast<WORD>(format.wBitsPerSample / 8 * format.nChannels);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  // A rejected format is only logged. The start still returns 0, and the primary buffer keeps its
  // own format.
  if (FAILED(PrimarySoundBuffer->SetFormat(&format))) {
    LogWriteTextUTF16LE(u"DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
  }
  return 0;
}

const char16_t* OkNo(DWORD flags, DWORD bit) { return (flags & bit) ? u"OK" : u"NO"; }

// Logs the device's capabilities, but only when DSound.DLL loads and exports
// DirectSoundEnumerateW. Each return path undoes both indent increases.
void LogDirectSoundDevice(IDirectSound* ds) {
  DSCAPS caps{};
  caps.dwSize = sizeof(DSCAPS);
  ds->GetCaps(&caps);
  LogIndentIncrease();
  LogWriteTextUTF16LE(u"DirectSound デバイスを列挙します\n");
  LogIndentIncrease();
  // The module is loaded only for this check and is freed on both of the later paths.
  HMODULE module = win::LoadLibraryA("DSound.DLL");
  if (!module) {
    LogWriteTextUTF16LE(u"DSOUND.DLL のロードに失敗しました\n");
    LogIndentDecrease();
    LogIndentDecrease();
    return;
  }
  // No DirectSound module exists on this platform; a module with the enumerator would be walked here.
  if (!win::GetProcAddress(module, "DirectSoundEnumerateW")) {
    win::FreeLibrary(module);
    LogWriteTextUTF16LE(u"DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
    LogIndentDecrease();
    LogIndentDecrease();
    return;
  }
  LogIndentDecrease();
  LogWriteFormatUTF16LE(u"最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
                        caps.dwMaxSecondarySampleRate / 1000.0, caps.dwMinSecondarySampleRate / 1000.0);
  LogWriteFormatUTF16LE(u"総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n", caps.dwTotalHwMemBytes / 1024.0,
                        caps.dwFreeHwMemBytes / 1024.0);
  LogWriteTextUTF16LE(u"利用可能サンプリング精度\n");
  LogWriteFormatUTF16LE(u"  Primary    16bit = %s  8bit = %s ", OkNo(caps.dwFlags, DSCAPS_PRIMARY16BIT),
                        OkNo(caps.dwFlags, DSCAPS_PRIMARY8BIT));
  LogWriteFormatUTF16LE(u"  Secondary  16bit = %s  8bit = %s \n", OkNo(caps.dwFlags, DSCAPS_SECONDARY16BIT),
                        OkNo(caps.dwFlags, DSCAPS_SECONDARY8BIT));
  LogWriteTextUTF16LE(u"利用可能チャンネル\n");
  LogWriteFormatUTF16LE(u"  Primary    MONO = %s   STEREO = %s ", OkNo(caps.dwFlags, DSCAPS_PRIMARYMONO),
                        OkNo(caps.dwFlags, DSCAPS_PRIMARYSTEREO));
  LogWriteFormatUTF16LE(u"  Secondary  MONO = %s   STEREO = %s \n", OkNo(caps.dwFlags, DSCAPS_SECONDARYMONO),
                        OkNo(caps.dwFlags, DSCAPS_SECONDARYSTEREO));
  LogIndentDecrease();
  win::FreeLibrary(module);
}

// While DirectSound runs, creates a secondary buffer that loops silence, then logs the device.
// With no IDirectSound object it does nothing.
void DirectSoundTail() {
  IDirectSound* ds = DirectSoundObject();
  if (!ds) return;
  // 16-bit mono at 22050 Hz gives a 2-byte block and 44100 bytes a second, so the 18000-byte
  // buffer below holds about 0.41 s.
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(DSBUFFERDESC);
  desc.dwBufferBytes = 9000 * 2;  // 9000 frames of 16-bit mono
  desc.lpwfxFormat = &format;
  const DWORD place = UseSoftwareDirectSoundBuffers ? DSBCAPS_LOCSOFTWARE : DSBCAPS_STATIC;
  desc.dwFlags = place | DSBCAPS_FULL_CONTROL;
  if (FAILED(ds->CreateSoundBuffer(&desc, &SilentBuffer, nullptr)) || !SilentBuffer) {
    SilentBuffer = nullptr;
    // A second try with fewer control flags. If it also fails, the failure is logged and the tail
    // goes on without a silent buffer.
    desc.dwFlags = place | DSBCAPS_PAN_VOLUME;
    if (FAILED(ds->CreateSoundBuffer(&desc, &SilentBuffer, nullptr)) || !SilentBuffer) {
      SilentBuffer = nullptr;
      LogWriteTextUTF16LE(u"無音バッファの作成に失敗しました\n");
    }
  }
  if (SilentBuffer) {
    void* r1 = nullptr;
    void* r2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    // Lock may split the region in two, and both parts are zeroed before Unlock so that the loop
    // plays silence. A failed lock releases the buffer, leaving SilentBuffer null.
    if (FAILED(SilentBuffer->Lock(0, desc.dwBufferBytes, &r1, &b1, &r2, &b2, 0))) {
      LogWriteTextUTF16LE(u"無音バッファのロックに失敗しました\n");
      ReleaseObject(SilentBuffer);
    } else {
      if (r1) MemFillBytes(r1, 0, b1);
      if (r2) MemFillBytes(r2, 0, b2);
      SilentBuffer->Unlock(r1, b1, r2, b2);
      SilentBuffer->Play(0, 0, DSBPLAY_LOOPING);
    }
  }
  LogDirectSoundDevice(ds);
}

// Each buffer is stopped before it is released, and both buffers go before the DirectSound object
// that made them.
int EndDirectSound() {
  if (PrimarySoundBuffer) PrimarySoundBuffer->Stop();
  ReleaseObject(PrimarySoundBuffer);
  if (SilentBuffer) SilentBuffer->Stop();
  ReleaseObject(SilentBuffer);
  ReleaseDirectSound();
  LogWriteTextUTF16LE(u"DirectSound の終了処理は正常に終了しました\n");
  return 0;
}

int WantAsio() { return UseAsioOutput; }
int WantWaveOut() { return UseWaveOutOutput; }
// Wanted while WASAPI has not been marked unusable. A failed exclusive start only clears the
// exclusive setting, so WASAPI is wanted again and is tried in shared mode.
int WantWasapi() { return WasapiUnusable == 0; }
int WantXAudio2() { return UseXAudio2Output; }
// DirectSound is always wanted, so the choice always ends either at a start or at the last-resort
// failure.
int Always() { return 1; }

}  // namespace

// Order matters, because each pass takes the first wanted entry. selfMixing is 1 for the three
// entries the mixer feeds, and lastResort is set only on DirectSound.
const SOUND_OUTPUT_BACKEND SoundOutputBackends[] = {
    {"ASIO", WantAsio, StartAsioOutput, EndAsioOutput, 1, 0},
    {"waveOut", WantWaveOut, StartWaveOutOutput, EndWaveOutOutput, 1, 0},
    {"WASAPI", WantWasapi, StartWasapiBackend, EndWasapiBackend, 1, 0},
    {"XAudio2", WantXAudio2, StartXAudio2Output, EndXAudio2Output, 0, 0},
    {"DirectSound", Always, StartDirectSound, EndDirectSound, 0, 1},
};
const int SoundOutputBackendCount = sizeof(SoundOutputBackends) / sizeof(SoundOutputBackends[0]);

const SOUND_OUTPUT_BACKEND* GetRunningSoundOutput() { return runningOutput; }

int StartSoundOutput() {
  // Refuses a second start while either an object or the marker is held; EndSoundOutput clears it.
  if (SoundOutputObject.load() != 0) return -1;
  WinAPI_EnsureLoaded();
  SoundBufferLayerInitialize();
  const SOUND_OUTPUT_BACKEND* chosen = nullptr;
  if (MidiPlayMode == 1 || MidiPlayMode == 2) {
    // DirectMusic made the DirectSound object: that object is the output. Without its loader or performance
    // the choice goes on in MCI mode; a later failure ends the start (the sound system then ends).
    const int midi = StartDirectMusicOutput();
    if (midi < 0) {
      EndMidiOutput();
      SoundOutputObject = 0;
      return -1;
    }
    // When DirectMusic returns 0, the DirectSound entry is taken as chosen without calling its
    // start, because the object already exists. A positive result leaves chosen null.
    if (midi == 0) chosen = &SoundOutputBackends[SoundOutputBackendCount - 1];
  }
  // Any other mode starts nothing.
  if (!chosen && MidiPlayMode != 0) return -1;
  // Each pass tries only the first wanted entry. Example with only WASAPI exclusive set: pass 1
  // fails and clears WasapiExclusiveMode, pass 2 fails in shared mode and sets WasapiUnusable, and
  // pass 3 reaches XAudio2 if its flag is set, otherwise DirectSound.
  for (bool again = !chosen; again && !chosen;) {
    again = false;
    for (int i = 0; i < SoundOutputBackendCount; ++i) {
      const SOUND_OUTPUT_BACKEND& b = SoundOutputBackends[i];
      if (!b.wanted()) continue;
      if (b.start() == 0) {
        chosen = &b;
      } else if (!b.lastResort) {
        again = true;  // the failed back end cleared its setting: choose again from the top
      }
      break;
    }
  }
  // Reached when the loop ends without a choice, which happens once a last-resort start has
  // failed.
  if (!chosen) {
    // The null back end: no output, every sound operation answers -1.
    runningOutput = nullptr;
    SoundOutputObject = 0;
    return -1;
  }
  runningOutput = chosen;
  // The tail only when the settings say that no self-mixing back end runs.
  if (!UseWaveOutOutput && !UseAsioOutput && WasapiUnusable) {
    if (UseXAudio2Output) XAudio2OutputTail();
    else DirectSoundTail();
  }
  // Runs after every successful start, whatever the back end.
  InitializeX3DAudioListener();
  return 0;
}

int EndSoundOutput() {
  // Ends MIDI output even when none was started, then ends the chosen back end. With the null back
  // end, only the clearing below runs.
  EndMidiOutput();
  if (runningOutput) runningOutput->end();
  runningOutput = nullptr;
  SoundOutputObject = 0;
  // The library's heaps go at its end: a work buffer kept past it would be freed again by the next start.
  FreeMixWorkBuffer();
  return 0;
}

// Reports 1 for the self-mixing marker as well as for a real object.
int IsSoundOutputStarted() { return SoundOutputObject.load() != 0 ? 1 : 0; }
