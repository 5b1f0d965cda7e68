// DirectMusic's start and end, MCI playback, and the platform operations on "Music" records.
#include "library/sound/windows/midi_output.h"

#include "library/core/clock.h"
#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "library/sound/music_handle.h"
#include "library/sound/sound_play.h"
#include "library/sound/windows/sound_output.h"

// Zero-initialised: there is no loader, performance or temporary file until the start and MCI code
// fill them.
MIDI_OUTPUT_STATE MidiOutput{};

namespace {

// Releases a COM object and nulls the pointer, so a second call does nothing.
template <class T>
void ReleaseObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Modes 1 and 2 play through DirectMusic and mode 0 through MCI; other values are neither.
bool DirectMusicMode() { return MidiPlayMode == 1 || MidiPlayMode == 2; }

// Deletes the file only when the flag says one was written, then clears the flag, so repeated
// stops do not delete twice.
void DeleteTempFile() {
  if (!MidiOutput.tempFileFlag) return;
  WinAPI_DeleteFileW(MidiOutput.tempFileName);
  MidiOutput.tempFileFlag = 0;
}

// Enumerates ports by index until EnumPort returns S_FALSE or fails, logging each port's class and
// description.
void LogPorts(IDirectMusic8* music) {
  for (DWORD index = 0;; ++index) {
    DMUS_PORTCAPS caps{};
    caps.dwSize = sizeof(caps);
    const HRESULT r = music->EnumPort(index, &caps);
    if (r == S_FALSE || FAILED(r)) break;
    // Forces a terminator into the description's last slot before printing.
    caps.wszDescription[127] = 0;
    LogWriteFormatUTF16LE(u"%s  Device%d:%s ", caps.dwClass == DMUS_PC_OUTPUTCLASS ? u"Output port" : u"Input port",
                          static_cast<int>(index), caps.wszDescription);
  }
}

}  // namespace

// Creates the loader and the performance, then a DirectMusic object used only to log ports, then
// initialises audio through the performance.
int StartDirectMusicOutput() {
  LogWriteTextUTF16LE(u"DirectSound8 の初期化を行います\n");
  // The output is DirectSound here, so XAudio2 output is turned off.
  UseXAudio2Output = 0;
  void* object = nullptr;
  if (FAILED(WinAPI_CoCreateInstanceOnMainThread(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC,
                                                 IID_IDirectMusicLoader8, &object, 0)) ||
      !object) {
    LogWriteTextUTF16LE(u"DirectMusicLoader8 オブジェクトの作成に失敗しました\n");
    LogWriteTextUTF16LE(u"前バージョンでの初期化処理に移ります\n");
    MidiPlayMode = 0;
    return 1;
  }
  MidiOutput.loader = static_cast<IDirectMusicLoader8*>(object);
  object = nullptr;
  if (FAILED(WinAPI_CoCreateInstanceOnMainThread(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC,
                                                 IID_IDirectMusicPerformance8, &object, 0)) ||
      !object) {
    ReleaseObject(MidiOutput.loader);
    LogWriteTextUTF16LE(u"DirectMusicPerformance オブジェクトの作成に失敗しました\n");
    MidiPlayMode = 0;
    return 1;
  }
  MidiOutput.performance = static_cast<IDirectMusicPerformance8*>(object);
  // From here a failure ends the sound system: the caller's start gives up and ends it.
  object = nullptr;
  if (FAILED(WinAPI_CoCreateInstanceOnMainThread(CLSID_DirectMusic, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectMusic,
                                                 &object, 0)) ||
      !object) {
    LogWriteTextUTF16LE(u"DirectMusic オブジェクトの取得に失敗しました\n");
    // The loader and performance stay in MidiOutput for EndMidiOutput to release.
    return -1;
  }
  auto* music = static_cast<IUnknown*>(object);
  void* music8 = nullptr;
  if (FAILED(music->QueryInterface(IID_IDirectMusic8, &music8)) || !music8) {
    music->Release();
    LogWriteTextUTF16LE(u"DirectMusic8 オブジェクトの取得に失敗しました\n");
    return -1;
  }
  LogPorts(static_cast<IDirectMusic8*>(music8));
  static_cast<IDirectMusic8*>(music8)->Release();
  music->Release();

  // Cleared first, so a failed InitAudio leaves no stale output object.
  SoundOutputObject = 0;
  void* directSound = nullptr;
  DMUS_AUDIOPARAMS parameters{};
  parameters.dwSize = sizeof(parameters);
  parameters.fInitNow = 1;
  parameters.dwValidData = DMUS_AUDIOPARAMS_FEATURES | DMUS_AUDIOPARAMS_SAMPLERATE;
  parameters.dwFeatures = DMUS_AUDIOF_ALL;
  parameters.dwSampleRate = 44100;
  // Mode 1 takes the shared stereo path with reverb and mode 2 the dynamic stereo path. Both use
  // 64 performance channels at 44100 Hz.
  const DWORD path = MidiPlayMode == 1 ? DMUS_APATH_SHARED_STEREOPLUSREVERB : DMUS_APATH_DYNAMIC_STEREO;
  if (FAILED(MidiOutput.performance->InitAudio(nullptr, &directSound, nullptr, path, 64, DMUS_AUDIOF_ALL,
                                                &parameters)) ||
      !directSound) {
    LogWriteTextUTF16LE(u"DirectMusicPerformanceオブジェクトの初期化に失敗しました\n");
    return -1;
  }
  SoundOutputObject = reinterpret_cast<uintptr_t>(directSound);
  return 0;
}

// Each step checks its object first, so this also runs when the start never got that far.
int EndMidiOutput() {
  DeleteTempFile();
  if (MidiOutput.performance) {
    MidiOutput.performance->Stop(nullptr, nullptr, 0, 0);
    MidiOutput.performance->CloseDown();
  }
  ReleaseObject(MidiOutput.performance);
  ReleaseObject(MidiOutput.loader);
  return 0;
}

int GetMusicPlatformPlayState(MUSIC_HANDLE_DATA* music) {
  // Mode 0 answers with the single MCI flag, whatever the handle; modes other than 0, 1 and 2 give
  // -1.
  if (MidiPlayMode == 0) return MidiOutput.mciPlayingFlag;
  if (DirectMusicMode()) return music->playingFlag;
  return -1;
}

// Polls DirectMusic. A handle is reported stopped only after it was once seen playing, so a
// segment that has not begun yet is not taken as finished.
int UpdateMusicPlayState(MUSIC_HANDLE_DATA* music) {
  if (!DirectMusicMode() || !MidiOutput.performance) return 0;
  const int playing = MidiOutput.performance->IsPlaying(music->platformObject, nullptr) == S_OK ? 1 : 0;
  if (music->seenPlayingFlag == 0) {
    if (playing) music->seenPlayingFlag = 1;
    return 0;
  }
  music->playingFlag = playing;
  return 0;
}

int StopMusicPlatform(MUSIC_HANDLE_DATA* music) {
  if (DirectMusicMode()) {
    if (MidiOutput.performance && music->platformObject) MidiOutput.performance->StopEx(music->platformObject, 0, 0);
  } else {
    // In MCI mode, ProcessMciMidiNotify sends MCI_STOP only when no play request is pending and
    // the flag says playing. Five message-pump passes then let pending window messages through.
    ProcessMciMidiNotify();
    for (int i = 0; i < 5; ++i) ClockRunMessagePumpBody();
  }
  DeleteTempFile();
  return 0;
}

// Unloads the segment from the performance, drops the loader's cached copy, then releases the
// handle's own reference.
int ReleaseMusicSegment(MUSIC_HANDLE_DATA* music) {
  IDirectMusicSegment8* segment = music->platformObject;
  if (!segment) return 0;
  if (MidiOutput.performance) segment->Unload(MidiOutput.performance);
  if (MidiOutput.loader) MidiOutput.loader->ReleaseObjectByUnknown(segment);
  segment->Release();
  music->platformObject = nullptr;
  return 0;
}

int ProcessMciMidiNotify() {
  WinAPI_EnsureLoaded();
  auto send = WINAPI_FN(winmm, mciSendCommandW);
  // Plays from the start with MCI_NOTIFY aimed at the main window, so the end of the piece posts a
  // notification back.
  if (MidiOutput.mciPlayRequest == 1) {
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(SoundWindowCalls.MainWindowHandle ? SoundWindowCalls.MainWindowHandle()
                                                                                    : nullptr);
    play.dwFrom = 0;
    if (send) send(MidiOutput.mciDevice, MCI_PLAY, MCI_NOTIFY | MCI_FROM, reinterpret_cast<DWORD_PTR>(&play));
    MidiOutput.mciPlayingFlag = 1;
  } else if (MidiOutput.mciPlayingFlag == 1) {
    MCI_GENERIC_PARMS stop{};
    if (send) send(MidiOutput.mciDevice, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&stop));
    MidiOutput.mciPlayingFlag = 0;
  }
  return 0;
}
