// Loop points and play positions of "Sound" handles. A loop point turns a sound decoded into memory into a
// stream; the loop cores and the stream position core hold the "Sound" lock, so they never interleave with a
// refill. Samples below -1 and positions below 0 are refused: they would seek before the data.
#include "library/core/log.h"
#include "library/core/thread_lock.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_settings.h"
#include "library/sound/sound_system.h"
#include "library/sound/stream_sound.h"
#include "library/sound/windows/sound_output.h"

namespace {

SOUND_HANDLE_DATA* Checked(int handle, int loading) {
  if (!IsSoundOutputStarted()) return nullptr;
  return ResolveSoundHandle(handle, loading);
}

bool Running() { return IsSoundSystemStarted() && IsSoundOutputStarted(); }

// Steps shared by both loop cores up to the conversion: the record of a handle that may take the sample, made a
// stream when it was PCM, or null. cleared: the sample was -1 and the caller only clears.
SOUND_HANDLE_DATA* LoopTarget(int64_t sample, int handle, int loading, bool* cleared) {
  *cleared = false;
  SOUND_HANDLE_DATA* r = Checked(handle, loading);
  if (!r || sample < -1) return nullptr;
  if (sample != -1 && sample >= GetSoundHandleTotalSamples(handle, loading)) return nullptr;
  if (sample == -1) {
    *cleared = true;
    return r;
  }
  if (r->kind == 0) {
    // A sound still loading is the load's own: it cannot be replaced under it.
    if (loading || ConvertSoundHandleToStream(handle) < 0) return nullptr;
    r = Checked(handle, 0);
  }
  return r;
}

// The rate of the handle's format, or -1.
int RateOf(int handle, int loading) {
  SOUND_HANDLE_DATA* r = Checked(handle, loading);
  return r ? static_cast<int>(r->format.nSamplesPerSec) : -1;
}

}  // namespace

int SetLoopBackSampleCore(int64_t sample, int handle, int loading) {
  if (!Running()) return -1;
  SoundLockGuard lock;
  bool cleared = false;
  SOUND_HANDLE_DATA* r = LoopTarget(sample, handle, loading, &cleared);
  if (!r) return -1;
  if (cleared) {
    // The entry plays through once.
    r->entries[0].loopBackSample = 0;
    r->entries[0].loopCount = 0;
    return 0;
  }
  if (r->entryCount > 1) {
    LogWriteTextUTF16LE(u"二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません\n");
    return -1;
  }
  r->entries[0].loopBackSample = sample;
  SetSoundConverterLoopBackSample(&r->entries[0].converter, sample);
  r->entries[0].loopCount = -1;
  return 0;
}

int SetLoopTriggerSampleCore(int64_t sample, int handle, int loading) {
  if (!Running()) return -1;
  SoundLockGuard lock;
  bool cleared = false;
  SOUND_HANDLE_DATA* r = LoopTarget(sample, handle, loading, &cleared);
  if (!r) return -1;
  if (cleared) {
    r->entries[0].loopTriggerSample = -1;
    return 0;
  }
  if (r->entryCount > 1) {
    LogWriteTextUTF16LE(u"二つ以上の音声ファイルから作成されたサウンドハンドルにループ開始位置を指定する事は出来ません\n");
    return -1;
  }
  r->entries[0].loopTriggerSample = sample;
  if (r->entryBytePos > sample * r->format.nBlockAlign) {
    // Data from beyond the new trigger is already in the ring: refill from where playback is. The handle's own
    // load is not waited for.
    UpdateStreamPlayPosition(handle, -1, loading);
    SetStreamSoundPositionCore(r->playBytePos, handle, loading);
  }
  return 0;
}

int SetLoopBackTimeCore(int64_t milliseconds, int handle, int loading) {
  const int rate = RateOf(handle, loading);
  if (rate < 0 || milliseconds < -1) return -1;
  return SetLoopBackSampleCore(
      milliseconds == -1 ? -1 : MilliSecondsToSamples(rate, static_cast<uint64_t>(milliseconds)), handle, loading);
}

int SetLoopTriggerTimeCore(int64_t milliseconds, int handle, int loading) {
  const int rate = RateOf(handle, loading);
  if (rate < 0 || milliseconds < -1) return -1;
  return SetLoopTriggerSampleCore(
      milliseconds == -1 ? -1 : MilliSecondsToSamples(rate, static_cast<uint64_t>(milliseconds)), handle, loading);
}

int ApplyLoopSamplesAtLoad(int64_t start, int64_t end, int handle, int loading) {
  if (start >= end) return -1;
  if (SetLoopBackSampleCore(start, handle, loading) < 0) return -1;
  return SetLoopTriggerSampleCore(end, handle, loading);
}

int ApplyLoopTimesAtLoad(int64_t startMs, int64_t endMs, int handle, int loading) {
  if (startMs >= endMs) return -1;
  if (SetLoopBackTimeCore(startMs, handle, loading) < 0) return -1;
  return SetLoopTriggerTimeCore(endMs, handle, loading);
}

int SetSoundHandleLoopBackTime(int64_t milliseconds, int handle) { return SetLoopBackTimeCore(milliseconds, handle, 0); }
int SetSoundHandleLoopBackSample(int64_t sample, int handle) { return SetLoopBackSampleCore(sample, handle, 0); }
int SetSoundHandleLoopTriggerSample(int64_t sample, int handle) { return SetLoopTriggerSampleCore(sample, handle, 0); }

int SetStreamSoundPositionCore(int64_t bytes, int handle, int loading) {
  // The handle's own load neither plays nor may be waited for.
  const int wasPlaying = loading ? 0 : CheckStreamSoundPlaying(handle);
  if (!loading) StopStreamSound(handle, 0);
  if (!Running()) return -1;
  int result = 0;
  {
    SoundLockGuard lock;
    SOUND_HANDLE_DATA* r = Checked(handle, loading);
    if (!r) return -1;
    if (bytes < 0 || !r->format.nBlockAlign || bytes / r->format.nBlockAlign > r->totalSamples ||
        r->entryCount > 1) {
      result = -1;
    } else {
      r->currentEntryPlays = 0;
      r->loopJumpPending = 0;
      r->currentEntry = 0;
      r->playBytePos = r->entryBytePos = bytes;
      // The next play rewinds the converter to this point.
      r->streamStarted = 0;
    }
  }
  if (wasPlaying == 1) {
    SOUND_HANDLE_DATA* r = Checked(handle, loading);
    if (r) PlayStreamSoundHandle(handle, r->streamPlayType, 0);
  }
  return result;
}

int SetStreamSoundCurrentPosition(int64_t bytes, int handle) { return SetStreamSoundPositionCore(bytes, handle, 0); }

int SetStreamSoundCurrentTime(int64_t milliseconds, int handle) {
  SOUND_HANDLE_DATA* r = Checked(handle, 0);
  if (!r || milliseconds < 0) return -1;
  const int64_t samples = MilliSecondsToSamples(static_cast<int>(r->format.nSamplesPerSec), static_cast<uint64_t>(milliseconds));
  return SetStreamSoundCurrentPosition(samples * r->format.nBlockAlign, handle);
}

int SetSoundHandleCurrentPosition(int64_t bytes, int handle) {
  SOUND_HANDLE_DATA* r = Checked(handle, 0);
  if (!r) return -1;
  if (r->kind == 1) return SetStreamSoundCurrentPosition(bytes, handle);
  return SndBuf_SetPosition(&r->buffers[r->currentBuffer], static_cast<uint32_t>(bytes)) < 0 ? -1 : 0;
}

int SetSoundHandleCurrentTime(int64_t milliseconds, int handle) {
  SOUND_HANDLE_DATA* r = Checked(handle, 0);
  if (!r) return -1;
  if (r->kind == 1) return SetStreamSoundCurrentTime(milliseconds, handle);
  const int64_t samples = MilliSecondsToSamples(static_cast<int>(r->format.nSamplesPerSec), static_cast<uint64_t>(milliseconds));
  return SndBuf_SetPosition(&r->buffers[r->currentBuffer], static_cast<uint32_t>(samples * r->format.nBlockAlign)) < 0 ? -1
                                                                                                                   : 0;
}
