// The soft-sound players' refill, end detection and pause. Everything here holds the "SoftSound" type's lock.
#include "library/sound/soft_sound_player.h"

#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/sound/soft_sound.h"
#include "library/sound/sound_system.h"
#include "library/sound/windows/platform_sound_buffer.h"
#include "library/sound/windows/sound_output.h"

#include <cstring>

namespace {

// Holds the type's lock for the guard's scope, so every return below leaves it.
class SoftSoundLock {
 public:
  SoftSoundLock() { SectionLockEnter(SoftSoundHandleLock(), __FILE__, __LINE__); }
  ~SoftSoundLock() { SectionLockLeave(SoftSoundHandleLock()); }
  SoftSoundLock(const SoftSoundLock&) = delete;
  SoftSoundLock& operator=(const SoftSoundLock&) = delete;
};

// Visits every record between the head and tail sentinels; the caller must hold the type's lock.
template <class Step>
void ForEachPlayer(Step step) {
  for (HANDLE_LIST_NODE* n = SoundSystem.softSoundPlayerListHead.next; n && n != &SoundSystem.softSoundPlayerListTail;
       n = n->next) {
    step(static_cast<SOFTSOUND_HANDLE_DATA*>(n->data));
  }
}

// Passed when the play position went by the stop position since the last refill, wrapping included.
bool PassedStop(int32_t last, int32_t play, int32_t stop) {
  // Example: last 1000, play 3000, stop 2000 passes. A backward move means playback wrapped, so a
  // stop at or after last, or at or before play, counts; no move never passes.
  if (play > last) return last <= stop && stop <= play;
  if (play < last) return stop >= last || stop <= play;
  return false;
}

// In the ring interval from `from` forward to `to`, both ends included.
bool InRing(int32_t position, int32_t from, int32_t to) {
  // Example: from 40000 to 200 wraps, so 100 lies inside and 20000 does not.
  return from <= to ? (position >= from && position <= to) : (position >= from || position <= to);
}

// Queued PCM first, then silence: 127 for 8-bit formats, 0 for 16-bit; other depths keep what the buffer held.
void FillRegion(SOFTSOUND_HANDLE_DATA* r, uint8_t* region, uint32_t bytes, uint32_t* takenBytesLeft) {
  uint32_t fromQueue = bytes < *takenBytesLeft ? bytes : *takenBytesLeft;
  if (fromQueue > 0) {
    // A queue holding fewer bytes than promised leaves the region as it was.
    RingBufferRead(&r->queue, region, static_cast<int>(fromQueue), 0);
    *takenBytesLeft -= fromQueue;
  }
  const uint32_t silent = bytes - fromQueue;
  if (silent == 0) return;
  if (r->format.wBitsPerSample == 8) std::memset(region + fromQueue, 127, silent);
  else if (r->format.wBitsPerSample == 16) std::memset(region + fromQueue, 0, silent);
}

// Refills once playback comes within one refill margin of the write position. Example: margin
// 1000, block align 4, write 5000: threshold 4000; play 4600 gives ahead 600 and wanted (600 +
// 1000) / 4 = 400 frames, 1600 bytes.
void RefillPlayer(SOFTSOUND_HANDLE_DATA* r) {
  const int32_t blockAlign = r->format.nBlockAlign;
  const int32_t size = r->bufferBytes;
  if (blockAlign <= 0 || size <= 0) return;
  uint32_t playOffset = 0, writeOffset = 0;
  if (SndBuf_GetPosition(&r->buffer, &playOffset, &writeOffset) < 0) return;
  const auto play = static_cast<int32_t>(playOffset);

  // Once endFlag is set the last play position stops moving until new PCM clears the end.
  if (r->stopPosition >= 0 && r->endFlag == 0) {
    if (PassedStop(r->lastPlayPosition, play, r->stopPosition)) r->endFlag = 1;
    else r->lastPlayPosition = play;
  }

  int32_t threshold = r->writePosition - r->refillMargin;
  // Wrap example: write 300, margin 1000, size 176400 give threshold 175700, and play 175900 then
  // yields ahead 200.
  if (threshold < 0) threshold += size;
  if (!InRing(play, threshold, r->writePosition)) return;

  const int32_t ahead = ((play - threshold) % size + size) % size;
  const int32_t wanted = (ahead + r->refillMargin) / blockAlign;
  int32_t taken = 0, silent = 0;
  // A short queue gives only what it holds, with no silence this pass; silence is written only
  // when the queue is empty, so taken and silent are never both nonzero.
  if (wanted <= r->queuedFrames) taken = wanted;
  else if (r->queuedFrames > 0) taken = r->queuedFrames;
  else silent = wanted;
  const auto lockBytes = static_cast<uint32_t>((taken + silent) * blockAlign);
  if (lockBytes == 0) return;

  void* region1 = nullptr;
  void* region2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  if (SndBuf_Lock(&r->buffer, static_cast<uint32_t>(r->writePosition), lockBytes, &region1, &bytes1, &region2,
                  &bytes2) < 0) {
    return;
  }
  // Taken is 0 here, so the stop lands on the current write position, and end detection measures
  // from the present play position.
  if (silent > 0 && r->stopPosition < 0) {
    int32_t stop = r->writePosition + taken * blockAlign;
    if (stop > size) stop -= size;
    r->stopPosition = stop;
    r->lastPlayPosition = play;
    r->endFlag = 0;
  }
  // PCM arriving after the end was detected clears the end state, so the stop is looked for
  // afresh.
  if (r->endFlag && taken > 0) {
    r->endFlag = 0;
    r->lastPlayPosition = 0;
    r->stopPosition = -1;
  }
  r->queuedFrames -= taken;
  uint32_t takenBytes = static_cast<uint32_t>(taken * blockAlign);
  if (region1) FillRegion(r, static_cast<uint8_t*>(region1), bytes1, &takenBytes);
  if (region2) FillRegion(r, static_cast<uint8_t*>(region2), bytes2, &takenBytes);
  SndBuf_Unlock(&r->buffer, region1, bytes1, region2, bytes2);
  // Moves by what the lock actually granted, wrapping within the buffer.
  r->writePosition += static_cast<int32_t>(bytes1 + bytes2);
  if (r->writePosition >= size) r->writePosition -= size;
}

bool BufferUsable(SOFTSOUND_HANDLE_DATA* r) {
  return r->buffer.valid && (SelfMixingFlag.load() || SndBufPlatform_HasObject(&r->buffer) > 0);
}

// A player whose pending set-up is complete; called before the type's lock is taken, since completing a
// queued set-up waits for work that takes that lock.
bool IsPlayer(int handle) {
  SOFTSOUND_HANDLE_DATA* r = ResolveSoftSound(handle, 1);
  return r && r->playerFlag;
}
// Looked up again under the lock, so a handle deleted since IsPlayer gives null rather than a
// stale record.
SOFTSOUND_HANDLE_DATA* PlayerOf(int handle) {
  SOFTSOUND_HANDLE_DATA* r = ResolveSoftSound(handle, 0);
  return r && r->playerFlag ? r : nullptr;
}

}  // namespace

// -1 before output starts; 0 with nothing done before the sound system starts.
int ProcessSoftSoundPlayers() {
  if (!IsSoundOutputStarted()) return -1;
  if (!IsSoundSystemStarted()) return 0;
  SoftSoundLock lock;
  ForEachPlayer([](SOFTSOUND_HANDLE_DATA* r) {
    if (r->playingFlag == 1) RefillPlayer(r);
  });
  return 0;
}

int SetSoftSoundPlayersPause(int pause) {
  if (!IsSoundSystemStarted() || !IsSoundOutputStarted()) return -1;
  SoftSoundLock lock;
  ForEachPlayer([pause](SOFTSOUND_HANDLE_DATA* r) {
    // Records whether the buffer was playing and stops only those that were; unusable or already
    // paused players are skipped.
    if (pause) {
      if (!BufferUsable(r) || r->pausedFlag) return;
      const int playing = SndBuf_IsPlaying(&r->buffer);
      if (playing < 0) return;
      r->pausedFlag = 1;
      r->wasPlayingFlag = playing ? 1 : 0;
      if (playing) SndBuf_Stop(&r->buffer, 0);
      return;
    }
    // A never-started player just drops its paused mark; a started one replays, with its own loop
    // flag, only if it played when paused.
    if (r->playingFlag == 0) {
      r->pausedFlag = 0;
      return;
    }
    if (!BufferUsable(r)) return;
    if (r->pausedFlag && r->wasPlayingFlag) SndBuf_Play(&r->buffer, r->buffer.loopFlag.load());
    r->pausedFlag = 0;
  });
  return 0;
}

int AddSoftSoundPlayerPcm(int handle, const void* pcm, int64_t frames) {
  if (!IsPlayer(handle)) return -1;
  SoftSoundLock lock;
  SOFTSOUND_HANDLE_DATA* r = PlayerOf(handle);
  if (!r || !pcm || frames < 0) return -1;
  const int64_t bytes = frames * r->format.nBlockAlign;
  // The queue counts in int: cap what one call adds.
  if (bytes > 0x3FFFFFFF || r->queuedFrames + frames > 0x3FFFFFFF) return -1;
  const int n = static_cast<int>(bytes);
  if (n == 0) return 0;
  if (RingBufferReserve(&r->queue, n) < 0) {
    r->queuedFrames = 0;
    return -1;
  }
  // The bytes go straight into the ring's storage, wrapping at capacity. Example: capacity 100,
  // end 90, n 30: 10 bytes at 90, 20 at 0, end becomes 20.
  RING_BUFFER& q = r->queue;
  if (q.end >= q.capacity) q.end = 0;
  const int first = n < q.capacity - q.end ? n : q.capacity - q.end;
  std::memcpy(q.data + q.end, pcm, static_cast<size_t>(first));
  std::memcpy(q.data, static_cast<const uint8_t*>(pcm) + first, static_cast<size_t>(n - first));
  q.end = (q.end + n) % q.capacity;
  q.length += n;
  r->queuedFrames += static_cast<int32_t>(frames);
  return 0;
}

int StartSoftSoundPlayer(int handle) {
  if (!IsPlayer(handle)) return -1;
  SoftSoundLock lock;
  SOFTSOUND_HANDLE_DATA* r = PlayerOf(handle);
  if (!r) return -1;
  // Set before playing, so refill and resume treat the player as started even if SndBuf_Play
  // fails.
  r->playingFlag = 1;
  return SndBuf_Play(&r->buffer, 1) < 0 ? -1 : 0;
}
