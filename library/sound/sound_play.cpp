// Plays, stops and queries of "Sound" handles. A PCM handle's plays take its buffers round robin, so that a
// sound effect can sound several times at once; a stream goes to the stream code.
#include "library/sound/sound_play.h"

#include "library/core/base_functions.h"
#include "library/core/clock.h"
#include "library/core/thread_lock.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_system.h"
#include "library/sound/stream_sound.h"
#include "library/sound/windows/platform_sound_buffer.h"
#include "library/sound/windows/sound_output.h"

// PlaySoundHandle calls WaitIfWindowInactive only when it is non-null, before the handle is
// resolved.
SOUND_WINDOW_CALLS SoundWindowCalls{};

namespace {

// The record of a usable handle: an output runs and the handle resolves.
SOUND_HANDLE_DATA* Usable(int handle, int loading = 0) {
  // Nothing resolves while no output runs; loading is passed on unchanged and defaults to 0.
  if (!IsSoundOutputStarted()) return nullptr;
  return ResolveSoundHandle(handle, loading);
}

// The buffer the getters read: the last played one of a PCM handle, the ring of a stream.
SOUNDBUFFER* QueryBuffer(int handle, SOUND_HANDLE_DATA* r) {
  // A stream answers from its ring buffer, and a failed claim gives null, which the getters turn
  // into -1. A PCM handle answers from the buffer that last took a play.
  if (r->kind == 1) {
    SOUNDBUFFER* ring = nullptr;
    return ClaimStreamRingBuffer(handle, r, &ring, 0) == 0 ? ring : nullptr;
  }
  return &r->buffers[r->currentBuffer];
}

// Returns the one-shot value once and clears its flag, so the next play falls back to the stored
// value.
template <class T>
T OneShot(uint8_t& flag, const T& oneShot, const T& stored) {
  if (!flag) return stored;
  flag = 0;
  return oneShot;
}

}  // namespace

// The in-list flags are tested under each list's own lock, so repeated plays never insert a node
// twice. The cycle lock is released before the playing lock is taken.
void JoinSoundPlayLists(int handle, SOUND_HANDLE_DATA* r) {
  if (r->is3D) {
    SectionLockEnter(&SoundSystem.cycleListLock, __FILE__, __LINE__);
    if (!r->inCycleList) {
      HandleListAdd(&SoundSystem.cycleListHead, &r->cycleListNode, handle, r);
      r->inCycleList = 1;
    }
    SectionLockLeave(&SoundSystem.cycleListLock);
  }
  SectionLockEnter(&SoundSystem.playingListLock, __FILE__, __LINE__);
  if (!r->inPlayingList) {
    HandleListAdd(&SoundSystem.playingListHead, &r->playingListNode, handle, r);
    r->inPlayingList = 1;
  }
  SectionLockLeave(&SoundSystem.playingListLock);
}

// The 128-bit product keeps samples × 1000 from overflowing. 44100 samples at 44100 Hz give 1000,
// and 100 samples give 2 (100000 / 44100, truncated).
int64_t SamplesToMilliSeconds(int sampleRate, int64_t samples) {
  if (sampleRate == 0) return 0;
  uint32_t product[4];
  MultiplyUnsigned64To128(static_cast<uint64_t>(samples), 1000, product);
  uint64_t result = 0;
  DivideUnsigned128By64(product, static_cast<uint64_t>(static_cast<uint32_t>(sampleRate)), &result);
  return static_cast<int64_t>(result);
}

void ApplySoundHandleValues(SOUND_HANDLE_DATA* r, SOUNDBUFFER* b) {
  // Each of the eight channels resolves its one-shot value, and a valid buffer refreshes its gains
  // after every channel.
  for (int channel = 0; channel < 8; ++channel) {
    const int32_t volume =
        OneShot(r->oneShotChannelVolumeFlag[channel], r->oneShotChannelVolume[channel], r->channelVolumeDb[channel]);
    if (b->valid) {
      b->channelVolumes[channel] = volume;
      SndBuf_UpdateGains(b);
    }
  }
  const int32_t pan = OneShot(r->oneShotPanFlag, r->oneShotPan, r->pan);
  if (b->valid) {
    // The pan is clamped to ±10000, so 12000 is stored as 10000.
    b->pan = pan < -10000 ? -10000 : pan > 10000 ? 10000 : pan;
    SndBuf_UpdateGains(b);
  }
  int32_t frequency = OneShot(r->oneShotFrequencyFlag, r->oneShotFrequency, r->frequency);
  if (r->rateScaleOn) {
    // The rate scale multiplies the chosen frequency: 22050 with a scale of 1.5 gives 33075.
    frequency = static_cast<int32_t>(static_cast<float>(static_cast<uint32_t>(frequency)) * r->rateScale);
  }
  SndBuf_SetFrequency(b, frequency);

  if (r->is3D) {
    float position3D[3], velocity3D[3];
    for (int i = 0; i < 3; ++i) {
      // The position and velocity flags cover all three axes, so they are cleared after the loop
      // rather than through OneShot.
      position3D[i] = r->oneShotPositionFlag ? r->oneShotPosition[i] : r->position3D[i];
      velocity3D[i] = r->oneShotVelocityFlag ? r->oneShotVelocity[i] : r->velocity3D[i];
    }
    r->oneShotPositionFlag = 0;
    r->oneShotVelocityFlag = 0;
    const float radius = OneShot(r->oneShotRadiusFlag, r->oneShotRadius, r->radius3D);
    SndBuf_Set3DPosition(b, position3D);
    SndBuf_Set3DRadius(b, radius);
    SndBuf_Set3DVelocity(b, velocity3D);
    // changed3D is cleared only when the platform apply succeeds, so a failed apply is tried again
    // on a later play.
    if (b->is3D && b->valid && b->changed3D && SndBufPlatform_Apply3D(b) >= 0) b->changed3D = 0;
  }
}

int PrepareNextSoundBuffer(SOUND_HANDLE_DATA* r, int restart) {
  uint32_t position = 0;
  // The previous buffer's position is read before currentBuffer moves, for restarts other than 1.
  SndBuf_GetPosition(&r->buffers[r->currentBuffer], &position, nullptr);
  // Round robin: with three buffers, index 2 moves to 0. The index has moved even when this call
  // returns 1 or -1.
  r->currentBuffer = r->currentBuffer + 1 >= r->bufferCount ? 0 : r->currentBuffer + 1;
  SOUNDBUFFER* b = &r->buffers[r->currentBuffer];
  const int playing = b->valid ? SndBuf_IsPlaying(b) : -1;
  if (playing == -1) return -1;
  if (playing) {
    if (!restart) return 1;
    SndBuf_Stop(b, 0);
  }
  // Restart 1 starts from the beginning; other values continue from where the previous buffer had
  // got to.
  SndBuf_SetPosition(b, restart == 1 ? 0 : position);
  ApplySoundHandleValues(r, b);
  return 0;
}

int PlaySoundHandle(int handle, int playType, int restart) {
  if (!IsSoundOutputStarted()) return -1;
  if (SoundWindowCalls.WaitIfWindowInactive) SoundWindowCalls.WaitIfWindowInactive();
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, 0);
  if (!r) return -1;
  if (r->kind == 1) return PlayStreamSoundHandle(handle, playType, restart);

  const int prepared = PrepareNextSoundBuffer(r, restart);
  // The next buffer is still sounding and no restart was asked, which counts as success without a
  // new play.
  if (prepared == 1) return 0;
  if (prepared < 0) return -1;
  if (SndBuf_Play(&r->buffers[r->currentBuffer], playType == 3 ? 1 : 0) < 0) return -1;
  JoinSoundPlayLists(handle, r);

  // A play type of 0 blocks. It polls the handle every millisecond and pumps messages, and stops
  // waiting when the pump reports that the program must end.
  if (playType == 0) {
    bool ending = ClockRunMessagePumpBody() != 0;
    while (!ending && CheckSoundHandlePlaying(handle) == 1) {
      SleepMilliSeconds(1);
      ending = ClockRunMessagePumpBody() != 0;
    }
  }
  return 0;
}

int StopSoundRecord(int handle, SOUND_HANDLE_DATA* r, int afterLoop) {
  if (r->kind == 1) return StopStreamSound(handle, afterLoop);
  // On these outputs, a stop after the loop only clears loopFlag, so the buffer plays to its end
  // and stops by itself.
  const bool clearLoopFlags = SelfMixingFlag.load() || UseXAudio2Output;
  for (int i = 0; i < r->bufferCount; ++i) {
    SOUNDBUFFER* b = &r->buffers[i];
    // Paused state is forgotten only for an immediate stop.
    if (!afterLoop) {
      r->paused[i] = 0;
      r->wasPlaying[i] = 0;
    }
    const int playing = SndBuf_IsPlaying(b);
    // A buffer that cannot report its state aborts the stop, and later buffers are left untouched.
    if (playing == -1) return -1;
    if (!playing) continue;
    if (!afterLoop) {
      SndBuf_Stop(b, 0);
    } else if (clearLoopFlags) {
      b->loopFlag = 0;
    } else {
      // Played again without looping, so that it plays on from where it was to its end.
      SndBuf_Stop(b, 0);
      SndBuf_Play(b, 0);
    }
  }
  return 0;
}

int StopSoundHandle(int handle, int afterLoop) {
  SOUND_HANDLE_DATA* r = Usable(handle);
  if (!r) return -1;
  return StopSoundRecord(handle, r, afterLoop);
}

int CheckSoundHandlePlaying(int handle) {
  SOUND_HANDLE_DATA* r = Usable(handle);
  if (!r) return -1;
  if (r->kind == 1) return CheckStreamSoundPlaying(handle);
  for (int i = 0; i < r->bufferCount; ++i) {
    // A paused buffer reports the playing state it had when it was paused.
    const int playing = r->paused[i].load() ? r->wasPlaying[i].load() : SndBuf_IsPlaying(&r->buffers[i]);
    if (playing != 0) return 1;
  }
  return 0;
}

int GetSoundHandleFrequency(int handle) {
  SOUND_HANDLE_DATA* r = Usable(handle);
  SOUNDBUFFER* b = r ? QueryBuffer(handle, r) : nullptr;
  int32_t rate = 0;
  if (!b || SndBuf_GetFrequency(b, &rate) < 0) return -1;
  return rate;
}

int GetSoundHandleChannelVolumeDb(int channel, int handle) {
  SOUND_HANDLE_DATA* r = Usable(handle);
  SOUNDBUFFER* b = r ? QueryBuffer(handle, r) : nullptr;
  int32_t volume = 0;
  // The stored value is offset by 10000, so -1500 is returned as 8500.
  if (!b || channel > 7 || SndBuf_GetChannelVolume(b, channel, &volume) < 0) return -1;
  return volume + 10000;
}

int GetSoundHandlePan(int handle) {
  SOUND_HANDLE_DATA* r = Usable(handle);
  SOUNDBUFFER* b = r ? QueryBuffer(handle, r) : nullptr;
  int32_t pan = 0;
  if (!b || SndBuf_GetPan(b, &pan) < 0) return -1;
  return pan;
}

int64_t GetSoundHandleCurrentPosition(int handle) {
  SOUND_HANDLE_DATA* r = Usable(handle);
  if (!r) return -1;
  if (r->kind == 1) return GetStreamSoundPlayBytes(handle);
  uint32_t position = 0;
  if (SndBuf_GetPosition(&r->buffers[r->currentBuffer], &position, nullptr) < 0) return -1;
  return static_cast<int64_t>(position);
}

int64_t GetSoundHandleCurrentTime(int handle) {
  SOUND_HANDLE_DATA* r = Usable(handle);
  if (!r) return -1;
  if (r->kind == 1) return GetStreamSoundCurrentTime(handle);
  uint32_t position = 0;
  // Bytes are turned into frames first. 88200 bytes with a blockAlign of 4 at 44100 Hz give 22050
  // frames, which is 500 ms.
  if (SndBuf_GetPosition(&r->buffers[r->currentBuffer], &position, nullptr) < 0 || !r->format.nBlockAlign) return -1;
  return SamplesToMilliSeconds(static_cast<int>(r->format.nSamplesPerSec), position / r->format.nBlockAlign);
}

int64_t GetSoundHandleTotalSamples(int handle, int loading) {
  SOUND_HANDLE_DATA* r = Usable(handle, loading);
  if (!r) return -1;
  if (r->kind == 1) return r->totalSamples;
  return r->format.nBlockAlign ? r->pcmBytes / r->format.nBlockAlign : 0;
}

int64_t GetSoundHandleTotalTime(int handle) {
  SOUND_HANDLE_DATA* r = Usable(handle);
  if (!r) return -1;
  // The handle is resolved again inside, with loading 0.
  const int64_t samples = GetSoundHandleTotalSamples(handle, 0);
  if (samples < 0) return -1;
  return SamplesToMilliSeconds(static_cast<int>(r->format.nSamplesPerSec), samples);
}
