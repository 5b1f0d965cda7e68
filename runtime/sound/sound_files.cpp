// Sounds named by file: the ten scratch rows per kind, the process-wide file tables, "INITIALIZE", the MIDI list
// and the Ogg loop tags.
#include "runtime/sound/sound_manager.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/database_model.h"
#include "runtime/data/game_folders.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/sound/midi_binding.h"
#include "runtime/sound/sound_library_calls.h"
#include "runtime/sound/sound_support.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace sound_detail;

namespace {

// Loop tags are only searched for in the first 1000 bytes of the file.
constexpr size_t kLoopTagWindow = 1000;
constexpr int kSoundBufferCount = 3;

// A decimal field: leading blanks, an optional sign, digits; the first other character ends it.
int ReadField(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  int64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // Clamps at INT_MAX so a long digit run cannot overflow; e.g. " -12x" gives -12 and "abc"
    // gives 0.
    value = std::min<int64_t>(value * 10 + (text[at++] - '0'), INT_MAX);
  }
  return static_cast<int>(negative ? -value : value);
}

// Unsigned digits from `at` up to the first non-digit or the end; no digits gives 0.
int DigitsAt(const unsigned char* image, size_t size, size_t at) {
  int64_t value = 0;
  while (at < size && image[at] >= '0' && image[at] <= '9') value = std::min<int64_t>(value * 10 + (image[at++] - '0'), INT_MAX);
  return static_cast<int>(value);
}

bool TagAt(const unsigned char* image, size_t size, size_t at, const char* tag) {
  const size_t n = std::strlen(tag);
  // Checks that the whole tag fits before the compare; callers pass `at` below `size`, so the
  // subtraction cannot wrap.
  return size - at >= n && std::memcmp(image + at, tag, n) == 0;
}

void SetMidiFlag(std::vector<int>& flags, int row, int value) {
  // Rows outside the flag table are ignored.
  if (row >= 0 && static_cast<size_t>(row) < flags.size()) flags[static_cast<size_t>(row)] = value;
}

}  // namespace

// The scan starts only within the window, but the digits may run past it up to `size`; a later tag
// of the same name overrides an earlier one.
void Game_SoundManager::ReadOggLoopTags(int handle, const unsigned char* image, size_t size) {
  int start = 0;
  int length = 0;
  const size_t window = std::min(size, kLoopTagWindow);
  for (size_t at = 0; at < window; ++at) {
    if (image[at] != 'L') continue;
    if (TagAt(image, size, at, "LOOPSTART=")) {
      start = DigitsAt(image, size, at + 10);
    } else if (TagAt(image, size, at, "LOOPLENGTH=")) {
      length = DigitsAt(image, size, at + 11);
    }
  }
  // A zero value leaves the tables as they were; e.g. LOOPSTART=44100 and LOOPLENGTH=88200 store a
  // start of 44100 and an end of 132300, the sum clamped at INT_MAX.
  if (start != 0) loopStarts[handle] = start;
  if (length != 0) loopEnds[handle] = static_cast<int>(std::min<int64_t>(int64_t{start} + length, INT_MAX));
}

void Game_SoundManager::PreloadMidi() {
  // Builds the flag table first if it has not been sized yet.
  if (midiFlags.empty()) ResizeRowTables();
  const int limit = RowLimit(kSoundKindMusic);
  for (int row = 0; row < limit; ++row) {
    const std::string file = ItemText(kSoundKindMusic, row, 0);
    const std::string path = DataFolderPath + file;
    // Non-MIDI rows are skipped and keep their flag.
    if (!EndsLikeMidi(path)) continue;
    std::vector<unsigned char> image;
    if (!ReadWholeFile(path, image)) {
      Report(LocalizeText("MIDI読み込みエラー"),
             FormatText(LocalizeText("[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"), 1, row, file.c_str()), false);
      // A missing file is marked -1 and reported.
      SetMidiFlag(midiFlags, row, -1);
      continue;
    }
    // The row is still marked 1 when the player is not available or the file is empty, even though
    // nothing is added.
    if (MidiAvailable == 1 && !image.empty()) {
      MidiAddListFromMemory(image.data(), static_cast<int>(image.size()), row + 1, path);
    }
    SetMidiFlag(midiFlags, row, 1);
  }
  // Set after the whole list has been walked, whatever each row gave.
  midiListLoaded = true;
}

int Game_SoundManager::ExecuteSoundCommand(int kind, int fade, int loop, int volume, int tempo, int position,
                                           std::string name) {
  // Stops music and background by playing number -1, then resets the whole manager.
  if (name == "INITIALIZE") {
    PlaySound(kSoundKindMusic, -1, 0, 0, -1);
    PlaySound(kSoundKindBackground, -1, 0, 0, -1);
    Reset();
    return kSoundRequestComplete;
  }
  if (kind < kSoundKindMusic || kind > kSoundKindEffect) return -1;
  // A negative fade counts as 0.
  fade = std::max(0, fade);
  // The next scratch-row offset for this kind, advanced only on success at the end.
  int& ring = SoundRows.scratchRowIndexes[kind];
  const int limit = RowLimit(kind);
  // A list missing from the database has no scratch rows: nothing may be written below row 0.
  if (limit < 0) return -1;
  LastFileVolume = volume;
  // Scratch rows lie directly after the list rows, e.g. a limit of 50 and ring 3 give row 53; the
  // database type grows to hold that row if needed.
  const int row = limit + ring;
  if (SystemDatabase.GetRowCount(kind + 1) <= row) SystemDatabase.SetRowCount(kind + 1, row + 1);

  // The name is the file on its first line, optionally followed by lines for volume, tempo and
  // loop that override the operands, e.g. "bgm.ogg\n80\n120" sets volume 80 and tempo 120 and
  // keeps the loop operand. Carriage returns are removed first.
  std::erase(name, '\r');
  const size_t firstLineFeed = name.find('\n');
  // An empty name, or one whose first line is empty or a single character, is refused.
  if (name.empty() || firstLineFeed == 0 || firstLineFeed == 1) return -1;
  const std::string file = name.substr(0, firstLineFeed);
  if (firstLineFeed != std::string::npos) {
    int* fields[3] = {&volume, &tempo, &loop};
    size_t at = firstLineFeed;
    for (int* field : fields) {
      if (at == std::string::npos) break;
      const size_t next = name.find('\n', at + 1);
      *field = ReadField(name.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
      at = next;
    }
  }
  // Recorded again because the name's volume line may have replaced the operand.
  LastFileVolume = volume;

  const std::string key = DataFolderPath + file;
  // A nonzero start position drops the file from both tables and deletes its handles, so
  // ResolveSoundFile below loads it afresh.
  if (position != 0) {
    for (auto& table : SoundFileTables) {
      auto it = table.find(key);
      if (it == table.end()) continue;
      GameSoundCalls.HandleDelete(it->second);
      table.erase(it);
    }
  }
  ResolveSoundFile(kind, row, file);
  auto& table = SoundFileTables[kind / 2];
  // Handle 0 when the file is MIDI or could not be loaded.
  const int handle = table.count(key) ? table[key] : 0;

  Game_SystemState& s = SystemState;
  // The same music again is retuned in place instead of restarted: MIDI is matched by file name
  // against the system state, streamed music by handle.
  if (kind == kSoundKindMusic &&
      (currentIsMidi ? file == s.musicFile : (handle != 0 && handle == music.currentHandle))) {
    Game_SoundChannel& c = music;
    // At least 1, e.g. fade 0 gives 1 and fade 30 gives 31.
    c.fadeCounter = c.fadeLength = std::max(1, fade + 1);
    c.fadeInStartVolume = c.fadeOutSourceVolume = c.targetVolume;
    // Scaled by the system music volume in percent, e.g. 80 at 50 gives 40.
    c.targetVolume = volume * s.musicVolume / 100;
    c.tempo = tempo;
    if (currentIsMidi) {
      // Tempo 100 becomes a factor of 1.0.
      MidiSetMasterTempo(static_cast<float>(tempo) / 100.0f);
      if (position != 0) {
        MidiStop();
        MidiPlay(1, currentMidiIdentifier, position, 0, 0);
      }
    } else {
      if (position != 0) {
        GameSoundCalls.StopSoundHandle(handle, 0);
        GameSoundCalls.SetSoundHandleCurrentTime(position, handle);
        GameSoundCalls.PlaySoundHandle(handle, kPlayLoop, kWhereItStands);
      }
      // Frequency scaled from the handle's base, e.g. 44100 at tempo 120 gives 52920.
      GameSoundCalls.SetSoundHandleFrequency(baseFrequencies[handle] * tempo / 100, handle);
    }
    s.musicParams[0] = c.targetVolume;
    s.musicParams[1] = tempo;
    return kSoundRequestComplete;
  }
  if (kind == kSoundKindBackground && handle == background.currentHandle) {
    Game_SoundChannel& c = background;
    c.fadeCounter = c.fadeLength = std::max(1, fade + 1);
    c.fadeInStartVolume = c.fadeOutSourceVolume = c.targetVolume;
    c.targetVolume = volume * s.backgroundSoundVolume / 100;
    c.tempo = tempo;
    GameSoundCalls.SetSoundHandleFrequency(baseFrequencies[handle] * tempo / 100, handle);
    s.backgroundSoundParams[0] = c.targetVolume;
    s.backgroundSoundParams[1] = tempo;
    return kSoundRequestComplete;
  }

  if (kind == kSoundKindEffect) {
    // An effect still playing in this row is kept in straySoundEffects, once, so it is not lost
    // when the row is overwritten.
    auto previous = handleTables[kind].find(row);
    if (previous != handleTables[kind].end() && previous->second != 0 &&
        GameSoundCalls.CheckSoundHandlePlaying(previous->second) == 1 &&
        std::find(straySoundEffects.begin(), straySoundEffects.end(), previous->second) == straySoundEffects.end()) {
      straySoundEffects.push_back(previous->second);
    }
  }
  handleTables[kind][row] = handle;
  const int type = kind + 1;
  SetDatabaseString(SystemDatabase, type, row, 0, file);
  const int values[3] = {volume, tempo, loop};
  // Effects store only volume and tempo in items 1-2; music and background also store loop in item
  // 3.
  const int items = kind == kSoundKindEffect ? 2 : 3;
  for (int item = 1; item <= items; ++item) {
    if (int32_t* cell = SystemDatabase.GetIntCell(type, row, item)) *cell = values[item - 1];
  }
  // Clears the file name of the row written by the call before (for ring 0, the last scratch row).
  SetDatabaseString(SystemDatabase, type, limit + (ring + kSoundScratchRows - 1) % kSoundScratchRows, 0, "");
  ring = (ring + 1) % kSoundScratchRows;
  return row;
}

// Loads a file into the file table at kind / 2 unless it is already there; MIDI music always goes
// on to the player's list instead.
void Game_SoundManager::ResolveSoundFile(int kind, int row, const std::string& file) {
  if (kind < kSoundKindMusic || kind > kSoundKindEffect) return;
  const std::string path = DataFolderPath + file;
  bool midi = false;
  if (kind != kSoundKindEffect) {
    midi = EndsLikeMidi(path);
    if (kind == kSoundKindMusic) SetMidiFlag(midiFlags, row, midi ? 1 : 0);
    // MIDI passes through so it is added again to the player's list; a streamed file already
    // loaded stops here.
    if (!midi && SoundFileTables[0].count(path)) return;
  } else if (SoundFileTables[1].count(path)) {
    return;
  }
  // The image warning does not stop the load.
  if (Contains(path, ".png") || Contains(path, ".PNG") || Contains(path, ".jpg") || Contains(path, ".JPG")) {
    Report(LocalizeText("音声ファイル読み込みエラー　強制終了の可能性があります"),
           FormatText(LocalizeText("ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"), path.c_str()), true);
  }
  std::vector<unsigned char> image;
  if (!ReadWholeFile(path, image)) {
    if (!path.empty()) {
      Report(LocalizeText("音声ファイル読み込みエラー"),
             FormatText(LocalizeText("ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), path.c_str()), false);
    }
    return;
  }
  // Effects are loaded ignoring loop information; music and background keep it.
  if (kind == kSoundKindEffect) {
    GameSoundCalls.SetCreateSoundIgnoreLoopInfo(1);
    GameSoundCalls.SetCreateSoundDataType(0);
  } else {
    GameSoundCalls.SetCreateSoundIgnoreLoopInfo(0);
    GameSoundCalls.SetCreateSoundDataType(2);
  }
  if (kind == kSoundKindMusic && midi) {
    // MIDI music gets no library handle, so nothing enters the file table for it.
    if (!image.empty()) MidiAddListFromMemory(image.data(), static_cast<int>(image.size()), row + 1, path);
    return;
  }
  // No MIDI piece may stay under the identifier of a row that now plays a streamed file.
  if (kind == kSoundKindMusic) MidiDeleteListItem(row + 1);
  const int handle = GameSoundCalls.LoadSoundFromMemoryImage(image.data(), image.size(), kSoundBufferCount, -1);
  // A failed load leaves the table without the file, so the caller finds handle 0.
  if (handle == -1) return;
  SoundFileTables[kind / 2][path] = handle;
  baseFrequencies[handle] = GameSoundCalls.GetSoundHandleFrequency(handle);
  // Only music reads loop tags here; LoadListedSound also reads them for background sounds.
  if (kind == kSoundKindMusic) ReadOggLoopTags(handle, image.data(), image.size());
}
