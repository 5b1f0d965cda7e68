#include "runtime/game/game_sound.h"

#include "library/core/log.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_midi_player.h"
#include "runtime/data/database_model.h"
#include "runtime/data/game_folders.h"
#include "runtime/game/game_environment.h"
#include "runtime/picture/system_state.h"
#include "runtime/game/startup_messages.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_encoding.h"
#include "runtime/services/text_helpers.h"
#include "runtime/sound/midi_binding.h"
#include "runtime/sound/sound_library_calls.h"
#include "runtime/sound/sound_manager.h"

#include "platform/include/win_user.h"

#include <array>

namespace {

constexpr int kTitleRestartUpdates = 3;  // so that the one-unit fades end and the fading handles are released
constexpr int kMidiDeviceDefault = -1;
constexpr int kMidiDeviceOther = -1100;
// A music or background sound played by file name (saved with its number -3 or a scratch row).
constexpr int kSoundPlayedByName = -3;
// No current number: the next request of any number, the same one included, is played.
constexpr int kNoCurrentSound = -100;
// The fade (frames) with which the kept sounds come back.
constexpr int kKeptSoundFade = 20;

// The row a kept sound of `kind` is requested with: its listed row, or, for a sound played by file name, the
// first scratch row with the file written into it and its handle recorded there; -1 when nothing is to play.
int KeptSoundRow(int kind, int number) {
  const int limit = Environment.soundRowLimit[kind];
  if (number != kSoundPlayedByName && number < limit) return number;
  Game_SystemState& s = SystemState;
  const std::string& file = kind == kSoundKindMusic ? s.musicFile : s.backgroundSoundFile;
  // A list missing from the database has no scratch rows to write into.
  if (file.empty() || limit < 0) return -1;
  const int type = kind + 1;
  const int row = limit;
  if (SystemDatabase.GetRowCount(type) <= row) SystemDatabase.SetRowCount(type, row + 1);
  SetDatabaseString(SystemDatabase, type, row, 0, file);
  const std::array<int32_t, 3>& kept = kind == kSoundKindMusic ? s.musicParams : s.backgroundSoundParams;
  for (int item = 1; item <= 3; ++item) {
    if (int32_t* cell = SystemDatabase.GetIntCell(type, row, item)) *cell = kept[static_cast<size_t>(item - 1)];
  }
  SoundManager.ResolveSoundFile(kind, row, file);
  const auto loaded = SoundFileTables[0].find(DataFolderPath + file);
  SoundManager.handleTables[kind][row] = loaded != SoundFileTables[0].end() ? loaded->second : 0;
  int& ring = Environment.scratchRowIndex[kind];
  ring = (ring + 1) % kSoundScratchRows;
  return row;
}

// The row limits and ring indexes live in the environment record; the manager reads them there.
void ConnectSoundRows() { SoundRows = SoundRowPlaces{Environment.soundRowLimit, Environment.scratchRowIndex}; }

}  // namespace

void UpdateSoundManager() { SoundManager.Update(); }

void StopAndReleaseSceneSounds() {
  MidiStop();
  SoundManager.StopSounds(0);
  SoundManager.ReleaseSounds(true);
}

void ReleaseIdleMapSounds() { SoundManager.ReleaseSounds(false); }

void RequestKeptSoundsAgain() {
  ConnectSoundRows();
  Game_SystemState& s = SystemState;
  const int numbers[2] = {s.currentMusicNumber, s.currentBackgroundSoundNumber};
  s.currentMusicNumber = kNoCurrentSound;
  s.currentBackgroundSoundNumber = kNoCurrentSound;
  const int rows[2] = {KeptSoundRow(kSoundKindMusic, numbers[0]), KeptSoundRow(kSoundKindBackground, numbers[1])};
  SoundManager.PlaySound(kSoundKindMusic, rows[0], kKeptSoundFade, 0, 0);
  SoundManager.PlaySound(kSoundKindBackground, rows[1], kKeptSoundFade, 0, 0);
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
    // The platform cannot reach this log itself, so it is asked why the module is missing.
    const char* why = PlatformMidiPlayerAbsentReason();
    LogWriteText(FormatText("MIDI: GuruGuruSMF4.dll did not load%s%s%s; MIDI music is not played\n", *why ? " (" : "",
                            why, *why ? ")" : "").c_str());
    ShowStartupMessage("実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。",
                       "初期化失敗", MB_OKCANCEL);
    MidiAvailable = 0;
    return;
  }
  BindMidiPlayer(module);
  const int opened = OpenMidiDevice(deviceSetting == 0 ? kMidiDeviceDefault : kMidiDeviceOther);
  if (opened != 0) LogWriteText(FormatText("MIDI: the MIDI device did not open (error %d)\n", opened).c_str());
}
