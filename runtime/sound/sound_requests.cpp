// Requests: play, change and stop the music, the background sound and sound effects.
#include "runtime/sound/sound_manager.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/sound/midi_binding.h"
#include "runtime/sound/sound_library_calls.h"
#include "runtime/sound/sound_support.h"

#include <algorithm>

using namespace sound_detail;

namespace {

// PlaySound turns this value into -1, the stop request.
constexpr int kNoneRequested = 65535;  // what the event command writes for "no sound"
// A MIDI row's loop item is used as the key shift, clamped to -24 through 24 before MidiPlay gets
// it.
constexpr int kMidiKeyShiftLimit = 24;
// Set before a MIDI piece starts, so its fade-in begins from the player's silent level.
constexpr int kMidiSilent = -127;

// Uses find, so a lookup never adds a row. A row with no entry reads as 0, the same as a row that
// is not loaded.
int HandleOf(const std::map<int, int>& table, int row) {
  auto it = table.find(row);
  return it == table.end() ? 0 : it->second;
}

// A list item of 0 stands for 100 percent.
int OrHundred(int percent) { return percent != 0 ? percent : 100; }

}  // namespace

// Setting values 2 and 3 allow music and background sound, and 1 and 3 allow effects. A refused
// music or background request still records its number. For effects the `fade` argument becomes
// the queue delay, and `tag` is used only by effects.
void Game_SoundManager::PlaySound(int kind, int number, int fade, int position, int tag) {
  if (kind < kSoundKindMusic || kind > kSoundKindEffect) return;
  // A fade of -1 would make a fade of no length, which the frame update divides by.
  fade = std::max(0, fade);
  if (number == kNoneRequested) number = -1;
  const bool loopedAllowed = SoundKindsSetting == 2 || SoundKindsSetting == 3;
  const bool effectsAllowed = SoundKindsSetting == 1 || SoundKindsSetting == 3;
  if (kind == kSoundKindMusic && !loopedAllowed) {
    // Remembered, so that a later request of the same row finds it.
    if (number >= -1) SystemState.currentMusicNumber = number;
    return;
  }
  if (kind == kSoundKindBackground && !loopedAllowed) {
    if (number >= -1) SystemState.currentBackgroundSoundNumber = number;
    return;
  }
  if (kind == kSoundKindEffect && !effectsAllowed) return;
  // Loads the MIDI flags on the first allowed request, so that PlayMusic can read midiFlags.
  if (!midiListLoaded) PreloadMidi();
  if (kind == kSoundKindMusic) {
    PlayMusic(number, fade, position);
  } else if (kind == kSoundKindBackground) {
    PlayBackground(number, fade, position);
  } else {
    PlayEffect(number, fade, tag);
  }
}

// A nonzero loop item sets the loop-back point by time and takes precedence over the file's tags.
// Otherwise the Ogg loop-start tag, in samples, is used, or time 0 when there is none. The loop
// end is applied only when asked: music passes true, the background sound false.
void Game_SoundManager::ApplyLoopPoint(int handle, int loopValue, bool withLoopEnd) {
  if (loopValue != 0) {
    GameSoundCalls.SetSoundHandleLoopBackTime(loopValue, handle);
    return;
  }
  auto start = loopStarts.find(handle);
  if (start != loopStarts.end()) {
    GameSoundCalls.SetSoundHandleLoopBackSample(start->second, handle);
  } else {
    GameSoundCalls.SetSoundHandleLoopBackTime(0, handle);
  }
  auto end = loopEnds.find(handle);
  if (withLoopEnd && end != loopEnds.end()) GameSoundCalls.SetSoundHandleLoopTriggerSample(end->second, handle);
}

void Game_SoundManager::PlayMusic(int number, int fade, int position) {
  Game_SystemState& s = SystemState;
  Game_SoundChannel& c = music;
  const int kind = kSoundKindMusic;
  // Asking again for the row already playing never restarts it. A nonzero position seeks: MIDI is
  // stopped and replayed at that position, and a streamed handle is stopped, moved and resumed
  // where it stands. Only the list volume is refreshed.
  if (number == s.currentMusicNumber) {
    if (number < 0) return;
    if (position != 0) {
      if (currentIsMidi) {
        MidiStop();
        MidiPlay(1, currentMidiIdentifier, position, 0, 0);
      } else if (c.currentHandle != 0) {
        GameSoundCalls.StopSoundHandle(c.currentHandle, 0);
        GameSoundCalls.SetSoundHandleCurrentTime(position, c.currentHandle);
        GameSoundCalls.PlaySoundHandle(c.currentHandle, kPlayLoop, kWhereItStands);
      }
    }
    MusicListVolume = OrHundred(ItemInt(kind, number, 1));
    return;
  }

  const int rowHandle = number >= 0 ? HandleOf(handleTables[kind], number) : 0;
  // A piece still fading out from an earlier change is silenced and released at once. The
  // exception is the handle the new row uses, which is still needed.
  if (c.fadingOutHandle != 0 && c.fadingOutHandle != rowHandle) {
    GameSoundCalls.ChangeSoundHandleVolume(0, c.fadingOutHandle);
    ReleaseHandle(kind, c.fadingOutHandle);
  }
  if (previousWasMidi && !currentIsMidi) {
    MidiStop();
    GameSoundCalls.WaitMilliSeconds(1);
  }
  // Hands the current piece's MIDI state on, so that UpdateMusic knows whether it fades the MIDI
  // player or fadingOutHandle.
  previousWasMidi = currentIsMidi;
  c.fadingOutHandle = c.currentHandle;

  // A stop fades from the old target down to 0. With fade 0 the row's handle leaves the table at
  // once. It is deleted only for a game row below RowLimit; scratch-row handles stay with their
  // file table.
  if (number == -1) {
    c.fadeOutSourceVolume = c.targetVolume;
    currentIsMidi = false;
    c.targetVolume = 0;
    if (fade == 0 && s.currentMusicNumber >= 0) {
      const int row = s.currentMusicNumber;
      const int handle = HandleOf(handleTables[kind], row);
      handleTables[kind].erase(row);
      if (handle != 0) {
        baseFrequencies[handle] = 0;
        if (row < RowLimit(kind)) GameSoundCalls.HandleDelete(handle);
      }
    }
    s.currentMusicNumber = -1;
    c.currentHandle = 0;
    // Fade 0 gives counter 1 and length 1. The first update plays the source volume and steps the
    // counter to 0. The next update sets 0, stops and releases the handle, and the counter then
    // becomes -1. The extra 1 also keeps the length from being 0.
    c.fadeCounter = c.fadeLength = fade + 1;
    c.fadeInStartVolume = 0;
    s.musicFile.clear();
    return;
  }
  // Numbers below -1 are only recorded. No sound changes.
  if (number < -1) {
    s.currentMusicNumber = number;
    return;
  }

  s.currentMusicNumber = number;
  // Rows past the end of midiFlags count as streamed.
  const int flag = static_cast<size_t>(number) < midiFlags.size() ? midiFlags[number] : 0;
  const int volumeItem = ItemInt(kind, number, 1);
  const int tempoItem = ItemInt(kind, number, 2);
  const int loopItem = ItemInt(kind, number, 3);
  // A MIDI row needs MidiAvailable. The target is the list volume times the system music volume
  // over 100: 80 and 50 give 40. A tempo item of 0 or less means 100, sent to the player as a
  // factor of 1.0.
  if (flag == 1) {
    if (MidiAvailable == 0) return;
    currentIsMidi = true;
    c.currentHandle = 0;
    c.fadeOutSourceVolume = c.targetVolume;
    MidiSetMasterVolume(kMidiSilent);
    c.tempo = tempoItem > 0 ? tempoItem : 100;
    MidiSetMasterTempo(static_cast<float>(c.tempo) / 100.0f);
    MusicListVolume = OrHundred(volumeItem);
    c.targetVolume = MusicListVolume * s.musicVolume / 100;
    c.fadeInStartVolume = 0;
    c.fadeCounter = c.fadeLength = fade + 1;
    const int keyShift = std::clamp(loopItem, -kMidiKeyShiftLimit, kMidiKeyShiftLimit);
    currentMidiIdentifier = number + 1;
    MidiPlay(1, currentMidiIdentifier, position, 0, keyShift);
    // With a target of 0 the piece is paused at once. UpdateMusic restarts it when the target
    // becomes nonzero.
    if (c.targetVolume == 0) {
      MidiPause();
      MidiPaused = true;
    } else {
      MidiPaused = false;
    }
    s.musicFile = ItemText(kind, number, 0);
    s.musicParams[0] = MusicListVolume;
    s.musicParams[1] = c.tempo;
    s.musicParams[2] = 0;
    return;
  }
  // A row whose MIDI file is missing (flag -1) is recorded as current, but nothing plays.
  if (flag != 0) return;

  currentIsMidi = false;
  // The file table forgets the fading piece, so that a later request of the same file loads it afresh.
  if (c.fadingOutHandle != 0) ReleaseHandle(kSoundKindBackground, c.fadingOutHandle);
  // When loading fails, the raw list items are still recorded as the target and the parameters,
  // and the fade restarts, though no handle plays.
  if (!LoadListedSound(kind, number)) {
    c.fadeCounter = c.fadeLength = fade + 1;
    c.targetVolume = volumeItem;
    s.musicParams[0] = volumeItem;
    s.musicParams[1] = tempoItem;
    s.musicParams[2] = loopItem;
    return;
  }
  // The load succeeded but left no handle. The error is reported with the row's file name, and the
  // channel is set as stopped.
  const int handle = HandleOf(handleTables[kind], number);
  if (handle == 0) {
    Report(LocalizeText("サウンドデータを正常に読み込めませんでした"), ItemText(kind, number, 0), false);
    s.currentMusicNumber = -1;
    c.fadeOutSourceVolume = c.targetVolume;
    c.targetVolume = 0;
    c.currentHandle = 0;
    c.fadeInStartVolume = 0;
    MusicListVolume = 0;
    s.musicFile.clear();
    return;
  }
  c.currentHandle = handle;
  c.fadeOutSourceVolume = c.targetVolume;
  MusicListVolume = OrHundred(volumeItem);
  c.targetVolume = MusicListVolume * s.musicVolume / 100;
  c.fadeInStartVolume = 0;
  c.fadeCounter = c.fadeLength = fade + 1;
  ApplyLoopPoint(handle, loopItem, true);
  // Frequency -1 is passed when the tempo item is 0 or less. Otherwise it is scaled from the
  // loaded frequency: 44100 Hz at tempo 150 gives 66150.
  int frequency = -1;
  c.tempo = 100;
  if (tempoItem > 0) {
    frequency = baseFrequencies[handle] * tempoItem / 100;
    c.tempo = tempoItem;
  }
  GameSoundCalls.SetSoundHandleFrequency(frequency, handle);
  // When the new row shares the handle that was just playing, that handle keeps its volume and
  // place. UpdateMusic then clears fadingOutHandle because it equals currentHandle.
  if (c.fadingOutHandle != handle) GameSoundCalls.ChangeSoundHandleVolume(0, handle);
  if (position >= 1) {
    GameSoundCalls.SetSoundHandleCurrentTime(position, handle);
    GameSoundCalls.PlaySoundHandle(handle, kPlayLoop, kWhereItStands);
  } else if (c.fadingOutHandle != handle) {
    GameSoundCalls.PlaySoundHandle(handle, kPlayLoop, kFromTheTop);
  }
  s.musicFile = ItemText(kind, number, 0);
  s.musicParams[0] = MusicListVolume;
  s.musicParams[1] = c.tempo;
  s.musicParams[2] = loopItem;
}

void Game_SoundManager::PlayBackground(int number, int fade, int position) {
  Game_SystemState& s = SystemState;
  Game_SoundChannel& c = background;
  const int kind = kSoundKindBackground;
  // Unlike music, asking again for the same row does nothing, and a position is ignored.
  if (number == s.currentBackgroundSoundNumber) return;
  const int rowHandle = number >= 0 ? HandleOf(handleTables[kind], number) : 0;
  if (c.fadingOutHandle != 0 && c.fadingOutHandle != rowHandle) {
    GameSoundCalls.ChangeSoundHandleVolume(0, c.fadingOutHandle);
    ReleaseHandle(kind, c.fadingOutHandle);
  }
  c.fadingOutHandle = c.currentHandle;

  // Only -1 deletes at once. A row whose load left no handle takes the stop path without the
  // delete.
  bool deleteAtOnce = number == -1;
  if (number >= 0) {
    const int volumeItem = ItemInt(kind, number, 1);
    const int tempoItem = ItemInt(kind, number, 2);
    const int loopItem = ItemInt(kind, number, 3);
    if (!LoadListedSound(kind, number)) {
      c.fadeCounter = c.fadeLength = fade + 1;
      c.targetVolume = volumeItem;
      s.backgroundSoundParams[0] = volumeItem;
      s.backgroundSoundParams[1] = tempoItem;
      s.backgroundSoundParams[2] = loopItem;
      return;
    }
    const int handle = HandleOf(handleTables[kind], number);
    if (handle != 0) {
      s.currentBackgroundSoundNumber = number;
      c.currentHandle = handle;
      c.fadeOutSourceVolume = c.targetVolume;
      BackgroundSoundListVolume = OrHundred(volumeItem);
      // A background sound never starts silent from the system volume alone.
      c.targetVolume = std::max(1, BackgroundSoundListVolume * s.backgroundSoundVolume / 100);
      c.fadeInStartVolume = 0;
      c.fadeCounter = c.fadeLength = fade + 1;
      ApplyLoopPoint(handle, loopItem, false);
      int frequency = -1;
      c.tempo = 100;
      if (tempoItem != 0) {
        c.tempo = tempoItem;
        // A tempo of 50 halves the loaded frequency: 44100 becomes 22050.
        frequency = baseFrequencies[handle] * tempoItem / 100;
      }
      GameSoundCalls.SetSoundHandleFrequency(frequency, handle);
      if (position >= 1) {
        GameSoundCalls.SetSoundHandleCurrentTime(position, handle);
        GameSoundCalls.PlaySoundHandle(handle, kPlayLoop, kWhereItStands);
      } else {
        GameSoundCalls.PlaySoundHandle(handle, kPlayLoop, kFromTheTop);
      }
      // Starts silent. UpdateBackground raises the volume over the fade.
      GameSoundCalls.ChangeSoundHandleVolume(0, handle);
      s.backgroundSoundFile = ItemText(kind, number, 0);
      s.backgroundSoundParams[0] = volumeItem;
      s.backgroundSoundParams[1] = c.tempo;
      s.backgroundSoundParams[2] = loopItem;
      return;
    }
    deleteAtOnce = false;  // no handle: a stop without the immediate delete
  }

  c.fadeOutSourceVolume = c.targetVolume;
  c.targetVolume = 0;
  if (deleteAtOnce && fade == 0 && s.currentBackgroundSoundNumber >= 0) {
    const int row = s.currentBackgroundSoundNumber;
    const int handle = HandleOf(handleTables[kind], row);
    handleTables[kind].erase(row);
    if (handle != 0 && row < RowLimit(kind)) GameSoundCalls.HandleDelete(handle);
  }
  s.currentBackgroundSoundNumber = -1;
  c.currentHandle = 0;
  c.fadeCounter = c.fadeLength = fade + 1;
  c.fadeInStartVolume = 0;
  s.backgroundSoundFile.clear();
  // After a row that produced no handle, the list volume falls back to the last recorded
  // parameter. A -1 stop leaves it unchanged.
  if (number != -1) BackgroundSoundListVolume = s.backgroundSoundParams[0];
}

void Game_SoundManager::PlayEffect(int number, int delay, int tag) {
  const Game_SystemState& s = SystemState;
  const int kind = kSoundKindEffect;
  // While the system effect volume is 0 or less, every effect request is dropped, stops included.
  if (s.soundEffectVolume <= 0) return;
  if (number >= 0) LoadListedSound(kind, number);
  // A stop with delay 0 runs now. Otherwise a stop entry (handle -1) waits in the queue until
  // UpdateEffectQueue counts its delay down to 0.
  if (number == -1) {
    if (delay == 0) {
      StopSounds(tag);
    } else {
      queueHandles.push_back(-1);
      queueDelays.push_back(delay);
      queueLoopValues.push_back(-1);
      queueTags.push_back(tag);
    }
    return;
  }
  if (number < -1) return;
  const int handle = HandleOf(handleTables[kind], number);
  if (handle == 0) return;  // nothing loaded: nothing to queue
  int played = handle;
  // A tagged request plays its own duplicate, so that StopSounds can stop and delete it by tag.
  // Untagged requests share the row's handle. A failed duplicate returns -1 and nothing is queued.
  if (tag != 0) {
    played = GameSoundCalls.DuplicateSoundHandle(handle, 1);
    if (played == -1) return;
  }
  queueHandles.push_back(played);
  queueDelays.push_back(delay);
  queueLoopValues.push_back(ItemInt(kind, number, 3));
  queueTags.push_back(tag);
  const int volumeItem = ItemInt(kind, number, 1);
  // Item 50 at system volume 80 gives max(1, 40) = 40, which is 100 after the 2.5 factor. Item 0
  // uses the system volume unchanged.
  const int volume = volumeItem != 0 ? std::max(1, volumeItem * s.soundEffectVolume / 100) : s.soundEffectVolume;
  GameSoundCalls.ChangeSoundHandleVolume(static_cast<int>(volume * volumeFactor), played);
  const int tempoItem = ItemInt(kind, number, 2);
  auto base = baseFrequencies.find(handle);
  const int frequency = tempoItem != 0 ? (base == baseFrequencies.end() ? 0 : base->second) * tempoItem / 100 : -1;
  GameSoundCalls.SetSoundHandleFrequency(frequency, played);
}

// Tag -1 removes every queue entry, and any other tag removes only its own. Entries are erased in
// place, so the index moves on only past entries that are kept. Tags 0 and -1 also stop every
// loaded list row's handle and each stray effect, then forget the strays.
void Game_SoundManager::StopSounds(int tag) {
  for (size_t i = 0; i < queueHandles.size();) {
    if (tag != -1 && queueTags[i] != tag) {
      ++i;
      continue;
    }
    const int handle = queueHandles[i];
    if (handle != -1) {
      GameSoundCalls.StopSoundHandle(handle, 0);
      if (queueTags[i] != 0) GameSoundCalls.HandleDelete(handle);  // a separate instance
    }
    queueHandles.erase(queueHandles.begin() + static_cast<ptrdiff_t>(i));
    queueDelays.erase(queueDelays.begin() + static_cast<ptrdiff_t>(i));
    queueLoopValues.erase(queueLoopValues.begin() + static_cast<ptrdiff_t>(i));
    queueTags.erase(queueTags.begin() + static_cast<ptrdiff_t>(i));
  }
  if (tag != 0 && tag != -1) return;
  const int rows = ListRowCount(kSoundKindEffect);
  for (const auto& [row, handle] : handleTables[kSoundKindEffect]) {
    // Table entries for rows past the list's current row count are skipped.
    if (row < rows && handle != 0) GameSoundCalls.StopSoundHandle(handle, 0);
  }
  for (int handle : straySoundEffects) {
    if (GameSoundCalls.CheckSoundHandlePlaying(handle) == 1) GameSoundCalls.StopSoundHandle(handle, 0);
  }
  straySoundEffects.clear();
}
