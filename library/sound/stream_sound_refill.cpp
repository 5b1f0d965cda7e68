// The ring of a stream and its refill: the first fill, the refill a lead ahead of playback in steps, loop jumps
// and passes over the entries, the end in silence; and the play position carried across the jumps.
#include "library/core/clock.h"
#include "library/core/thread_lock.h"
#include "library/sound/beep_buffer.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_system.h"
#include "library/sound/stream_sound.h"
#include "library/sound/windows/sound_output.h"

#include <cstring>

namespace {

// The handle whose buffer 0 is the ring (a stream sharing another's ring: that one). Its ringBytes is the size.
SOUND_HANDLE_DATA* RingOwner(SOUND_HANDLE_DATA* r) {
  return r->ringSource != -1 ? ResolveSoundHandle(r->ringSource, 1) : r;
}

// Bytes from `from` forward to `to` around a ring of `ring` bytes.
uint32_t Forward(uint32_t from, uint32_t to, uint32_t ring) { return to >= from ? to - from : to + ring - from; }

// The play position lies in the stretch from guardPos forward to writePos (both ends included): at most one
// lead of data is ahead of it, so the refill may write.
bool InRefillWindow(const SOUND_HANDLE_DATA* r, uint32_t play) {
  const auto guard = static_cast<uint32_t>(r->guardPos), write = static_cast<uint32_t>(r->writePos);
  if (r->guardPos < 0 || r->writePos < 0) return false;
  return guard <= write ? (guard <= play && play <= write) : (play >= guard || play <= write);
}

// Strictly inside the stretch from `from` forward to `to`.
bool StrictlyInside(uint32_t play, uint32_t from, uint32_t to) {
  return from <= to ? (from < play && play < to) : (play > from || play < to);
}

// The ring offset of the next byte the fill writes.
uint32_t NextRingOffset(const SOUNDBUFFER_LOCK_FILL* fill, uint32_t ring) {
  if (fill->left1 > 0 || !fill->region2) return (fill->writeOffset + fill->written1) % ring;
  return fill->written2;
}

void ResetToBeginning(SOUND_HANDLE_DATA* r) {
  r->dataEnded = 0;
  r->loopJumpPending = 0;
  r->entryBytePos = 0;
  r->playBytePos = 0;
  r->currentEntryPlays = 0;
  r->currentEntry = 0;
  r->streamStarted = 0;
}

// Writes the entries into the locked regions until they are full, the data waits for playback or ends.
void FillFromEntries(SOUND_HANDLE_DATA* r, SOUNDBUFFER_LOCK_FILL* fill, uint32_t play) {
  const int64_t align = r->format.nBlockAlign;
  while (fill->left1 + fill->left2 > 0 && !r->dataEnded) {
    const int entry = r->currentEntry;
    STREAM_ENTRY* e = &r->entries[entry];
    const int64_t remaining = fill->left1 + fill->left2;
    int64_t limit = remaining;
    bool reachesTrigger = false;
    if (e->loopTriggerSample != -1 && r->entryBytePos + remaining > e->loopTriggerSample * align) {
      reachesTrigger = true;
      limit = e->loopTriggerSample * align - r->entryBytePos;
      if (limit < 0) limit = 0;
    }
    const int n = limit > 0 ? SndBuf_FillFromConverter(fill, &e->converter, static_cast<uint32_t>(limit)) : 0;
    if (n > 0) r->entryBytePos += n;
    if (n == 0) {
      if (!IsSoundConverterAtEnd(&e->converter) && !reachesTrigger) break;  // nothing now
      if (AdvanceStreamEntry(r, fill, play) < 0) break;
    }
    // The jump itself is written by the next refill.
    if (r->currentEntry == entry && e->loopTriggerSample != -1 && r->entryBytePos >= e->loopTriggerSample * align) {
      break;
    }
  }
}

}  // namespace

void FillStreamSilence(SOUND_HANDLE_DATA* r, SOUNDBUFFER_LOCK_FILL* fill, uint32_t bytes) {
  // 8-bit samples are unsigned around 128; the value written is 127.
  const int value = r->format.wBitsPerSample == 8 ? 127 : 0;
  uint32_t n = bytes < fill->left1 ? bytes : fill->left1;
  if (n && fill->region1) {
    std::memset(static_cast<uint8_t*>(fill->region1) + fill->written1, value, n);
    fill->written1 += n;
    fill->left1 -= n;
    bytes -= n;
  }
  n = bytes < fill->left2 ? bytes : fill->left2;
  if (n && fill->region2) {
    std::memset(static_cast<uint8_t*>(fill->region2) + fill->written2, value, n);
    fill->written2 += n;
    fill->left2 -= n;
  }
}

int AdvanceStreamEntry(SOUND_HANDLE_DATA* r, SOUNDBUFFER_LOCK_FILL* fill, uint32_t play) {
  const int64_t align = r->format.nBlockAlign;
  const uint32_t ring = RingOwner(r) ? RingOwner(r)->ringBytes : r->ringBytes;
  r->currentEntryPlays += 1;
  STREAM_ENTRY* e = &r->entries[r->currentEntry];
  if (r->stopAfterLoop == 0 && e->loopCount == -1) {
    // One jump at a time: the play position can follow only the jump playback has not reached yet.
    if (r->loopJumpPending) return -1;
    r->entryBytePos = e->loopBackSample * align;
    r->loopJumpTarget = r->entryBytePos;
    r->loopJumpPending = 1;
    r->loopJumpRingPos = NextRingOffset(fill, ring);
    SeekSoundConverter(&e->converter, e->loopBackSample);
    return 0;
  }
  if (r->stopAfterLoop == 1 || r->currentEntryPlays > e->loopCount) {
    const bool last = r->currentEntry + 1 >= r->entryCount;
    if (last && r->streamPlayType == 3 && r->loopJumpPending) return -1;
    r->currentEntryPlays = 0;
    r->currentEntry += 1;
    if (r->currentEntry >= r->entryCount) {
      r->endReached = 1;
      if (r->streamPlayType == 3) {
        r->currentEntry = 0;
        r->loopJumpTarget = 0;
        r->loopJumpPending = 1;
        r->loopJumpRingPos = NextRingOffset(fill, ring);
        r->entryBytePos = 0;
        SeekSoundConverter(&r->entries[0].converter, 0);
        return 0;
      }
      r->currentEntry = r->entryCount - 1;
      r->dataEnded = 1;
      r->endRingPos = NextRingOffset(fill, ring);
      r->endPlayPos = play;
      FillStreamSilence(r, fill, static_cast<uint32_t>(StreamRingSizes(r->format.nAvgBytesPerSec, align, r->fileStreaming).step));
      return 0;
    }
    r->entryBytePos = 0;
    SeekSoundConverter(&r->entries[r->currentEntry].converter, 0);
    return 0;
  }
  r->entryBytePos = 0;
  SeekSoundConverter(&e->converter, 0);
  return 0;
}

int UpdateStreamPlayPosition(int handle, int64_t ringPlayPos, int loading) {
  if (!IsSoundOutputStarted()) return -1;
  SoundLockGuard lock;
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, loading);
  if (!r) return -1;
  SOUNDBUFFER* ring = nullptr;
  if (r->kind != 1 || ClaimStreamRingBuffer(handle, r, &ring, 0) < 0 || !r->streamStarted) return 0;
  SOUND_HANDLE_DATA* owner = RingOwner(r);
  if (!owner || owner->ringBytes == 0) return 0;
  uint32_t pos = static_cast<uint32_t>(ringPlayPos);
  if (ringPlayPos < 0 && SndBuf_GetPosition(ring, &pos, nullptr) < 0) return -1;
  const uint32_t last = r->lastRingPlayPos;
  if (pos == last) return 0;
  const uint32_t jump = r->loopJumpRingPos;
  const bool passed = pos > last ? (last < jump && jump <= pos) : (jump > last || jump <= pos);
  if (r->loopJumpPending && passed) {
    r->playBytePos = r->loopJumpTarget + Forward(jump, pos, owner->ringBytes);
    r->loopJumpPending = 0;
  } else {
    r->playBytePos += Forward(last, pos, owner->ringBytes);
  }
  r->lastRingPlayPos = pos;
  return 0;
}

int StartStreamSound(int handle, int loading) {
  if (!IsSoundSystemStarted() || !IsSoundOutputStarted()) return -1;
  SoundLockGuard lock;
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, loading);
  if (!r || r->kind != 1) return 0;
  if (!loading && CheckStreamSoundPlaying(handle) == 1) return 0;
  SOUNDBUFFER* ring = nullptr;
  if (ClaimStreamRingBuffer(handle, r, &ring, 0) < 0 || r->streamStarted) return 0;
  SndBuf_SetPosition(ring, 0);
  r->writePos = -800;
  r->guardPos = -1;
  r->lastRingPlayPos = 0;
  r->dataEnded = 0;
  if (r->format.nBlockAlign) {
    SeekSoundConverter(&r->entries[r->currentEntry].converter, r->entryBytePos / r->format.nBlockAlign);
  }
  r->streamStarted = 1;
  RefillStreamSound(handle, loading);
  return 0;
}

int RefillStreamSound(int handle, int loading) {
  if (!IsSoundSystemStarted() || !IsSoundOutputStarted()) return -1;
  SoundLockGuard lock;
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, loading);
  if (!r) return -1;
  SOUNDBUFFER* ring = nullptr;
  if (r->kind != 1 || ClaimStreamRingBuffer(handle, r, &ring, 0) < 0 || !r->streamStarted) return 0;
  SOUND_HANDLE_DATA* owner = RingOwner(r);
  if (!owner || owner->ringBytes == 0 || !r->format.nAvgBytesPerSec) return -1;
  const uint32_t ringBytes = owner->ringBytes;
  const int64_t avg = r->format.nAvgBytesPerSec, align = r->format.nBlockAlign;
  const STREAM_RING_SIZES sizes = StreamRingSizes(r->format.nAvgBytesPerSec, r->format.nBlockAlign, r->fileStreaming);
  uint32_t play = 0;
  SndBuf_GetPosition(ring, &play, nullptr);
  UpdateStreamPlayPosition(handle, play, loading);

  const bool firstFill = r->writePos == -800;
  uint32_t offset = firstFill ? 0 : static_cast<uint32_t>(r->writePos);
  int64_t bytes = 0;
  if (r->dataEnded) {
    if (StrictlyInside(play, r->endRingPos, r->endPlayPos)) {
      // Playback has passed the end into the silence: stopped, and the next play starts from the beginning.
      SndBuf_Stop(ring, 0);
      ResetToBeginning(r);
      return 0;
    }
    if (!InRefillWindow(r, play)) return -1;
    bytes = sizes.step;
  } else if (SndBuf_IsPlaying(ring) == 0) {
    // A stopped stream keeps its ring as it is.
    if (!firstFill) return 0;
    bytes = sizes.firstFill;
  } else if (firstFill) {
    bytes = sizes.firstFill;
  } else {
    if (!InRefillWindow(r, play)) return -1;
    const int64_t ahead512 = static_cast<int64_t>(Forward(play, offset, ringBytes)) * 512 / avg;
    bytes = ahead512 < sizes.target512 ? (sizes.target512 - ahead512) * avg / 512 / align * align : sizes.step;
  }
  if (bytes > ringBytes) bytes = ringBytes;

  SOUNDBUFFER_LOCK_FILL fill{};
  fill.writeOffset = offset;
  if (bytes > 0 && SndBuf_Lock(ring, offset, static_cast<uint32_t>(bytes), &fill.region1, &fill.size1, &fill.region2,
                               &fill.size2) == 0) {
    fill.left1 = fill.region1 ? fill.size1 : 0;
    fill.left2 = fill.region2 ? fill.size2 : 0;
    if (r->dataEnded) {
      FillStreamSilence(r, &fill, static_cast<uint32_t>(bytes));
    } else {
      FillFromEntries(r, &fill, play);
    }
    SndBuf_Unlock(ring, fill.region1, fill.size1, fill.region2, fill.size2);
  }
  // Silence written after an end counts too: it is in the ring ahead of playback.
  const int64_t written = static_cast<int64_t>(fill.written1) + fill.written2;
  if (firstFill) {
    r->writePos = static_cast<int32_t>(written % ringBytes);
    r->guardPos = 0;
    return 0;
  }
  int64_t write = r->writePos + written;
  if (write >= ringBytes) write -= ringBytes;
  r->writePos = static_cast<int32_t>(write);
  int64_t guard = write - sizes.lead;
  if (guard < 0) guard += ringBytes;
  r->guardPos = static_cast<int32_t>(guard);
  return 0;
}

int ProcessStreamSounds() {
  if (!IsSoundOutputStarted()) return -1;
  if (!IsSoundSystemStarted()) return 0;
  SoundLockGuard lock;
  SectionLockEnter(&SoundSystem.streamListLock, __FILE__, __LINE__);
  for (HANDLE_LIST_NODE* node = SoundSystem.streamListHead.next; node && node != &SoundSystem.streamListTail;
       node = node->next) {
    auto* r = static_cast<SOUND_HANDLE_DATA*>(node->data);
    // A stream still being loaded is filled by its own load; waiting for it here would hold the locks it needs.
    if (r->streamStarted && r->head.pendingLoads == 0) RefillStreamSound(node->handle, 0);
  }
  SectionLockLeave(&SoundSystem.streamListLock);
  ProcessBeepBuffers(GetMilliSecondTick());
  return 0;
}
