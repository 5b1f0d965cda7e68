#include "runtime/game/game_sound.h"

#include "platform/include/platform_modules.h"
#include "runtime/game/game_environment.h"
#include "runtime/game/startup_messages.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_encoding.h"
#include "runtime/sound/midi_binding.h"
#include "runtime/sound/sound_library_calls.h"
#include "runtime/sound/sound_manager.h"

#include "platform/include/win_user.h"

namespace {

constexpr int kTitleRestartUpdates = 3;  // so that the one-unit fades end and the fading handles are released
constexpr int kMidiDeviceDefault = -1;
constexpr int kMidiDeviceOther = -1100;

// The row limits and ring indexes live in the environment record; the manager reads them there.
void ConnectSoundRows() { SoundRows = SoundRowPlaces{Environment.soundRowLimit, Environment.scratchRowIndex}; }

}  // namespace

void UpdateSoundManager() { SoundManager.Update(); }

void StopAndReleaseSceneSounds() {
  MidiStop();
  SoundManager.StopSounds(0);
  SoundManager.ReleaseSounds(true);
}

void StopAllGameSounds() {
  ConnectSoundRows();
  SoundManager.PlaySound(kSoundKindMusic, -1, 0, 0, -1);
  SoundManager.PlaySound(kSoundKindBackground, -1, 0, 0, -1);
  SoundManager.PlaySound(kSoundKindEffect, -1, 0, 0, -1);
  for (int i = 0; i < kTitleRestartUpdates; ++i) SoundManager.Update();
}

void RebuildSoundManager() {
  ConnectSoundRows();
  {
    Game_SoundManager fresh;
    SoundManager = fresh;
  }
  SoundManager.ResizeRowTables();
  SoundManager.Update();
}

void LoadMidiPlayer(int deviceSetting) {
  if (MidiPlayerBound()) return;
  HMODULE module = win::LoadLibraryW(Utf8ToWide((ExeFolder + "GuruGuruSMF4.dll").c_str()));
  if (!module) {
    ShowStartupMessage("実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。",
                       "初期化失敗", MB_OKCANCEL);
    MidiAvailable = 0;
    return;
  }
  BindMidiPlayer(module);
  OpenMidiDevice(deviceSetting == 0 ? kMidiDeviceDefault : kMidiDeviceOther);
}
