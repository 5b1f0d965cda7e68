// "Music" handles: the playing query, stop, the per-frame update and the end of the current music.
#include "library/sound/music_handle.h"

#include "library/core/base_functions.h"
#include "library/core/tracked_memory.h"
#include "library/sound/sound_play.h"
#include "library/sound/windows/midi_output.h"
#include "library/sound/windows/sound_output.h"

// A handle of 0 means no current music; resetting assigns a value-initialised record.
CURRENT_MUSIC CurrentMusic{};

namespace {

// A valid "Music" record while an output runs, its pending load completed; null otherwise.
MUSIC_HANDLE_DATA* ResolveMusic(int handle) {
  if (!IsSoundOutputStarted() || HandleTypeOf(handle) != HANDLE_TYPE_MUSIC) return nullptr;
  if (!HandleGetRecordNoLock(handle)) return nullptr;
  // A load still pending is waited for; a nonzero wait result gives null.
  if (HandleIsASyncLoading(handle) > 0 && HandleWaitASyncLoad(handle) != 0) return nullptr;
  // Fetched again after the wait rather than reusing the first lookup.
  return reinterpret_cast<MUSIC_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
}

bool SoundIsCurrentMusic() { return CurrentMusic.handle != 0 && CurrentMusic.kind == kCurrentMusicKindSound; }

}  // namespace

int CheckMusicHandlePlaying(int handle) {
  MUSIC_HANDLE_DATA* music = ResolveMusic(handle);
  if (!music) return -1;
  // While the current music is a "Sound" handle, the answer is for that current music, not for the
  // handle passed.
  if (SoundIsCurrentMusic()) return CheckSoundHandlePlaying(CurrentMusic.handle);
  return GetMusicPlatformPlayState(music);
}

int StopMusicHandle(int handle) {
  MUSIC_HANDLE_DATA* music = ResolveMusic(handle);
  if (!music) return -1;
  if (SoundIsCurrentMusic()) {
    // This branch stops and deletes the current "Sound" handle and clears the current music; the
    // "Music" record passed is left as it is.
    StopSoundHandle(CurrentMusic.handle, 0);
    HandleDelete(CurrentMusic.handle);
    CurrentMusic = CURRENT_MUSIC{};
    return 0;
  }
  // Cleared first, so that the end of the stopped piece does not start it again.
  MidiOutput.mciPlayRequest = 0;
  if (StopMusicPlatform(music) < 0) return -1;
  music->playingFlag = 0;
  music->seenPlayingFlag = 0;
  return 0;
}

int ProcessMusicHandles() {
  if (!IsSoundOutputStarted()) return -1;
  const HANDLE_TYPE_TABLE& table = HandleTypeTables[HANDLE_TYPE_MUSIC];
  if (!table.initialised) return -1;
  // The sweep runs from the lowest to the highest used slot, also kept below the table's capacity.
  for (int slot = table.lowestUsedSlot; slot <= table.highestUsedSlot && slot < table.maxCount; ++slot) {
    // Acquire load of the slot, so a record stored by another thread is seen with its contents.
    HANDLE_COMMON_HEAD* head = std::atomic_ref<HANDLE_COMMON_HEAD*>(table.slots[slot]).load(std::memory_order_acquire);
    if (!head) continue;
    auto* music = reinterpret_cast<MUSIC_HANDLE_DATA*>(head);
    // The first failing update ends the sweep with -1; later slots are not updated in that frame.
    if (music->playingFlag && UpdateMusicPlayState(music) < 0) return -1;
  }
  return 0;
}

int TerminateCurrentMusic() {
  if (CurrentMusic.handle == 0) return 0;
  if (CurrentMusic.kind == kCurrentMusicKindSound) StopSoundHandle(CurrentMusic.handle, 0);
  else StopMusicHandle(CurrentMusic.handle);
  HandleDelete(CurrentMusic.handle);
  CurrentMusic = CURRENT_MUSIC{};
  return 0;
}

int InitMusicHandleData(HANDLE_COMMON_HEAD* record) {
  // New records start at full volume, 255.
  reinterpret_cast<MUSIC_HANDLE_DATA*>(record)->volume = 255;
  return 0;
}

int DeleteMusicHandleData(HANDLE_COMMON_HEAD* record) {
  auto* music = reinterpret_cast<MUSIC_HANDLE_DATA*>(record);
  // Stopped only when the query reports 1; any other answer, including -1, skips the stop.
  if (CheckMusicHandlePlaying(record->handle) == 1) StopMusicHandle(record->handle);
  ReleaseMusicSegment(music);
  if (music->midiData) {
    // The MIDI image is zeroed before it is freed; a negative size zeros nothing.
    MemFillBytes(music->midiData, 0, static_cast<size_t>(music->midiDataSize > 0 ? music->midiDataSize : 0));
    TrackedFree(music->midiData);
    music->midiData = nullptr;
  }
  return 0;
}

int DeleteAllMusicHandles() { return HandleDeleteAllOfType(HANDLE_TYPE_MUSIC); }
