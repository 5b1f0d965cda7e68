// The manager's life, loading of listed sounds and the releases.
#include "runtime/sound/sound_manager.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/database_model.h"
#include "runtime/data/game_folders.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/sound/sound_library_calls.h"
#include "runtime/sound/sound_support.h"

#include <algorithm>

using namespace sound_detail;

namespace {
// Storage behind SoundRows: the row limit and scratch ring index for each kind, zero at start.
int OwnRowLimits[3] = {};
int OwnScratchRowIndexes[3] = {};
// Data types passed to SetCreateSoundDataType: 2 for looped kinds, 0 for effects.
constexpr int kStreamFromMemory = 2;
constexpr int kDecodeIntoMemory = 0;
constexpr int kSoundBufferCount = 3;
// The MIDI flags cover the music list plus 20 rows, so rows just past the list also have a flag.
constexpr int kMidiFlagRowsBeyondList = 20;
}  // namespace

Game_SoundManager SoundManager;
// Maps file path to handle; music and background share index 0 and effects use index 1, chosen by
// kind / 2.
std::map<std::string, int> SoundFileTables[2];
SoundRowPlaces SoundRows{OwnRowLimits, OwnScratchRowIndexes};
int MusicListVolume = 0;
int BackgroundSoundListVolume = 0;
bool MidiPaused = false;
int LastFileVolume = 0;

Game_SoundManager::Game_SoundManager() {
  SoundFileTables[0].clear();
  SoundFileTables[1].clear();
}

Game_SoundManager::~Game_SoundManager() {
  // Deletes every library handle, but only when the entry is set.
  if (GameSoundCalls.DeleteAllSoundHandles) GameSoundCalls.DeleteAllSoundHandles();
  SoundFileTables[0].clear();
  SoundFileTables[1].clear();
}

bool Game_SoundManager::ResizeRowTables() {
  // All flags start at 0, meaning not MIDI.
  midiFlags.assign(static_cast<size_t>(ListRowCount(kSoundKindMusic) + kMidiFlagRowsBeyondList), 0);
  volumeFactor = 2.5;
  return true;
}

bool Game_SoundManager::Reset() {
  // Flags rebuilt to the current list size before every handle is deleted.
  midiFlags.assign(static_cast<size_t>(ListRowCount(kSoundKindMusic) + kMidiFlagRowsBeyondList), 0);
  ReleaseSounds(true);
  for (Game_SoundChannel* c : {&music, &background}) {
    // Both channels return to no handle, no fade (-1), volume 100 and tempo 100.
    c->fadingOutHandle = c->currentHandle = 0;
    c->fadeCounter = c->fadeLength = -1;
    c->targetVolume = 100;
    c->tempo = 100;
  }
  midiListLoaded = false;
  currentIsMidi = false;
  SoundFileTables[0].clear();
  SoundFileTables[1].clear();
  queueHandles.clear();
  queueDelays.clear();
  queueLoopValues.clear();
  queueTags.clear();
  straySoundEffects.clear();
  return true;
}

// Returns true for cases with nothing to load (negative row, kind turned off, row beyond the
// limit, already loaded) and false for a bad kind, a MIDI row or a failed load.
bool Game_SoundManager::LoadListedSound(int kind, int row) {
  if (kind < kSoundKindMusic || kind > kSoundKindEffect) return false;
  if (row < 0) return true;
  // Setting 2 allows music and background, 1 effects, 3 both; any other value allows neither.
  const bool loopedAllowed = SoundKindsSetting == 2 || SoundKindsSetting == 3;
  const bool effectsAllowed = SoundKindsSetting == 1 || SoundKindsSetting == 3;
  if (kind != kSoundKindEffect ? !loopedAllowed : !effectsAllowed) return true;
  // The row limit first: a row beyond the list has no MIDI flag (it would lie past the flags' end).
  if (row >= RowLimit(kind)) return true;
  // MIDI rows are played by the MIDI player, not loaded here.
  if (kind == kSoundKindMusic && static_cast<size_t>(row) < midiFlags.size() && midiFlags[row] == 1) return false;
  if (kind == kSoundKindEffect) {
    GameSoundCalls.SetCreateSoundIgnoreLoopInfo(1);
    GameSoundCalls.SetCreateSoundDataType(kDecodeIntoMemory);
  } else {
    GameSoundCalls.SetCreateSoundIgnoreLoopInfo(0);
    GameSoundCalls.SetCreateSoundDataType(kStreamFromMemory);
  }
  auto known = handleTables[kind].find(row);
  // An existing nonzero handle for the row is reused.
  if (known != handleTables[kind].end() && known->second != 0) return true;

  const std::string file = ItemText(kind, row, 0);
  const std::string path = DataFolderPath + file;
  std::vector<unsigned char> image;
  if (!ReadWholeFile(path, image)) {
    // An empty file name gets its own message, naming the type and row.
    std::string text2 = file.empty()
        ? FormatText(LocalizeText("ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。"),
                     kind + 1, row)
        : FormatText(LocalizeText("ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"), kind + 1, row, path.c_str());
    Report(LocalizeText("音声ファイル読み込みエラー"), text2, true);
    return false;
  }
  // A MIDI file listed for background or effects is refused.
  if (kind != kSoundKindMusic && (Contains(file, ".mid") || Contains(file, ".MID"))) {
    Report(LocalizeText(kind == kSoundKindBackground ? "音声ファイル読み込みエラー  BGSにMIDIが設定されています"
                                                     : "音声ファイル読み込みエラー　SEにMIDIが設定されています"),
           file, true);
    return false;
  }
  int handle = GameSoundCalls.LoadSoundFromMemoryImage(image.data(), image.size(), kSoundBufferCount, -1);
  if (handle == -1) return false;
  handleTables[kind][row] = handle;
  baseFrequencies[handle] = GameSoundCalls.GetSoundHandleFrequency(handle);
  if (kind != kSoundKindEffect) ReadOggLoopTags(handle, image.data(), image.size());
  return true;
}

bool Game_SoundManager::ForgetHandleInFileTable(int kind, int handle) {
  // Removes every entry holding the handle from the file table at kind / 2; true if any was
  // removed.
  return std::erase_if(SoundFileTables[kind / 2], [handle](const auto& entry) { return entry.second == handle; }) > 0;
}

void Game_SoundManager::ReleaseHandle(int kind, int handle) {
  if (handle == 0 || kind < kSoundKindMusic || kind > kSoundKindEffect) return;
  // A handle a channel is playing now is never released.
  if (kind == kSoundKindMusic && handle == music.currentHandle) return;
  if (kind == kSoundKindBackground && handle == background.currentHandle) return;
  const int rows = ListRowCount(kind);
  bool deleted = false;
  for (auto it = handleTables[kind].begin(); it != handleTables[kind].end(); ++it) {
    // Scratch rows at or beyond the list count are not searched.
    if (it->first >= rows || it->second != handle) continue;
    baseFrequencies[handle] = 0;
    handleTables[kind].erase(it);
    GameSoundCalls.StopSoundHandle(handle, 0);
    GameSoundCalls.HandleDelete(handle);
    deleted = true;
    // Leaving the loop right after the erase keeps the invalidated iterator from being advanced.
    break;
  }
  const bool inFileTable = ForgetHandleInFileTable(kind, handle);
  // A file-played music or background sound stopped without a fade has left its scratch row already; the file
  // table held its last reference, and a handle forgotten there would stay loaded until the game ends. It goes
  // with the entry unless a channel plays it or a row, a file table or the queue still names it.
  if (!deleted && inFileTable && !HandleStillNamed(handle)) {
    baseFrequencies[handle] = 0;
    GameSoundCalls.StopSoundHandle(handle, 0);
    GameSoundCalls.HandleDelete(handle);
  }
}

bool Game_SoundManager::HandleStillNamed(int handle) const {
  // A fading-out handle is not counted: releasing it is what ends its fade.
  if (music.currentHandle == handle || background.currentHandle == handle) return true;
  for (const auto& table : handleTables) {
    for (const auto& entry : table) {
      if (entry.second == handle) return true;
    }
  }
  for (const auto& table : SoundFileTables) {
    for (const auto& entry : table) {
      if (entry.second == handle) return true;
    }
  }
  // A handle still waiting in the queue also counts as named.
  return std::find(queueHandles.begin(), queueHandles.end(), handle) != queueHandles.end();
}

bool Game_SoundManager::ReleaseSound(int kind, int row) {
  if (row < 0 || kind < kSoundKindMusic || kind > kSoundKindEffect) return false;
  auto it = handleTables[kind].find(row);
  if (it == handleTables[kind].end() || it->second == 0) return false;
  const int handle = it->second;
  // Refuses, returning false, to release a handle its channel is playing.
  if (kind == kSoundKindMusic && handle == music.currentHandle) return false;
  if (kind == kSoundKindBackground && handle == background.currentHandle) return false;
  GameSoundCalls.StopSoundHandle(handle, 0);
  GameSoundCalls.HandleDelete(handle);
  baseFrequencies[handle] = 0;
  handleTables[kind].erase(it);
  // Rows at or beyond the limit are scratch rows filled by file requests.
  if (row >= RowLimit(kind)) {
    // A file-played sound: the file is loaded afresh next time.
    auto& table = SoundFileTables[kind / 2];
    auto file = table.find(DataFolderPath + ItemText(kind, row, 0));
    if (file != table.end()) {
      // A different handle stored for the same file is deleted too; the same handle is not deleted
      // twice.
      if (file->second != handle) {
        GameSoundCalls.StopSoundHandle(file->second, 0);
        GameSoundCalls.HandleDelete(file->second);
      }
      table.erase(file);
    }
  }
  return true;
}

bool Game_SoundManager::ReleaseSounds(bool all) {
  for (int kind = kSoundKindMusic; kind <= kSoundKindEffect; ++kind) {
    const int rows = ListRowCount(kind);
    for (auto it = handleTables[kind].begin(); it != handleTables[kind].end();) {
      const int handle = it->second;
      // Scratch rows and empty handles are kept in both modes.
      bool keep = it->first >= rows || handle == 0;
      if (!keep && !all) {
        // When not releasing all, a playing handle, or an effect still in the queue, is kept.
        keep = GameSoundCalls.CheckSoundHandlePlaying(handle) == 1 ||
               (kind == kSoundKindEffect &&
                std::find(queueHandles.begin(), queueHandles.end(), handle) != queueHandles.end());
      }
      if (keep) {
        ++it;
        continue;
      }
      GameSoundCalls.HandleDelete(handle);
      baseFrequencies[handle] = 0;
      it = handleTables[kind].erase(it);
      // Kinds 0 and 2 pick the two file tables through kind / 2, so the handle leaves both.
      ForgetHandleInFileTable(0, handle);
      ForgetHandleInFileTable(2, handle);
    }
  }
  if (all) {
    // Releasing all deletes every library handle at once and empties both file tables.
    GameSoundCalls.DeleteAllSoundHandles();
    SoundFileTables[0].clear();
    SoundFileTables[1].clear();
  }
  return true;
}

void PlaySystemSoundEffect(int row) {
  // Rows with an empty file name play nothing; otherwise the effect plays with fade 0, position 0
  // and tag -1.
  if (row >= 0 && !ItemText(kSoundKindEffect, row, 0).empty()) SoundManager.PlaySound(kSoundKindEffect, row, 0, 0, -1);
}
