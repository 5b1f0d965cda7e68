// The buffer layer: bookkeeping shared by both modes, the self-mixing play state, and volumes and pans turned
// into the mixer's gains.
#include "library/sound/sound_buffer.h"

#include "library/core/base_functions.h"
#include "library/core/tracked_memory.h"
#include "library/sound/sound_convert.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/windows/sound_output.h"
#include "library/sound/windows/wasapi_output.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>

// Zero selects platform buffers (PlatformMode); nonzero makes this layer keep the PCM and the play
// state itself.
std::atomic<int32_t> SelfMixingFlag{0};
LOCK_RECORD SoundMixLock;
POINTER_LIST_NODE SoundMixListHead, SoundMixListTail;
// Frames mixed at OutputSampleRate; SndBuf_Play converts it to a buffer's own rate to find its
// start time.
std::atomic<uint64_t> OutputFramesMixed{0};
std::atomic<uint64_t> MixPositionOfLastStartOrStop{0};
std::atomic<bool> RecordDeviceFramesAtStartOrStop{false};
std::atomic<uint64_t> DeviceFramesAtLastStartOrStop{0};
int32_t OutputSampleRate = 0;

namespace {

// The 8-bit table is built once per process, even across restarts of the layer.
std::once_flag tablesOnce;
// The mix lock lives from the first start of the layer to the sound system's end; a new start makes it again.
bool mixLockLive = false;

struct MixLockGuard {
  MixLockGuard() { SectionLockEnter(&SoundMixLock, __FILE__, __LINE__); }
  ~MixLockGuard() { SectionLockLeave(&SoundMixLock); }
};

// Under the mix lock, so that the mixer's position and the device's are read at one moment: the mixer cannot
// move meanwhile, and the device only takes what was mixed already.
void MarkStartOrStop() {
  // The device position is taken only when recording is enabled and the clock query succeeds;
  // otherwise the previous value stays.
  MixPositionOfLastStartOrStop = OutputFramesMixed.load();
  if (!RecordDeviceFramesAtStartOrStop.load(std::memory_order_relaxed)) return;
  uint64_t taken = 0;
  if (GetOutputClockPosition(&taken, nullptr) == 0) DeviceFramesAtLastStartOrStop = taken;
}

// dB of a linear gain as the buffer layer takes it: exactly 0 gives the most negative float.
float DecibelsOf(float gain) {
  // Example: gain 0.5 gives 20 x log10(0.5), about -6.02 dB.
  if (gain == 0.0f) return -FLT_MAX;
  return static_cast<float>(MathLog10D(gain)) * 20.0f;
}

// Hundredths of a decibel of a gain, truncated toward zero and kept in -10000..0.
int32_t LevelOf(float gain) {
  float hundredths = DecibelsOf(gain) * 100.0f;
  // Catches the overflowed -FLT_MAX x 100 and any NaN. Examples: gain 0.5 gives -602.06, returned
  // as -602; gain 2 gives +602, returned as 0.
  if (!(hundredths > -10000.0f)) return -10000;
  if (hundredths > 0.0f) return 0;
  return static_cast<int32_t>(hundredths);
}

bool PlatformMode() { return SelfMixingFlag.load() == 0; }

bool UsingXAudio2Output() { return UseXAudio2Output && XAudio2Output.engine; }

uint32_t OwnRate(const SOUNDBUFFER* b) { return b->format.nSamplesPerSec; }

}  // namespace

void SoundBufferLayerInitialize() {
  std::call_once(tablesOnce, [] {
    // Maps unsigned 8-bit to signed 16-bit: 0 to -32768, 128 to 128, 255 to 32767.
    for (int i = 0; i < 256; ++i) Sound8BitTable[i] = static_cast<int16_t>(i * 257 - 32768);
  });
  // While live a second start does nothing; after SoundBufferLayerTerminate the lock and mix list
  // are made anew.
  if (mixLockLive) return;
  SectionLockInitialize(&SoundMixLock);
  PointerListInitialize(&SoundMixListHead, &SoundMixListTail);
  mixLockLive = true;
}

void SoundBufferLayerTerminate() {
  if (!mixLockLive) return;
  SectionLockDelete(&SoundMixLock);
  mixLockLive = false;
}

WAVE_DATA_BLOCK* AllocWaveDataBlock(uint32_t size, int withSecondArea) {
  // The header comes first, then the PCM at the next multiple of 16; the second area (twice the PCM) after it.
  const size_t header = sizeof(WAVE_DATA_BLOCK);
  // Example: size 100 rounds to 112, so with the second area the total is header + 15 + 112 + 200
  // + 16; the 15 bytes are slack for aligning the PCM start.
  const size_t data = (static_cast<size_t>(size) + 15) & ~static_cast<size_t>(15);
  const size_t total = header + 15 + (withSecondArea ? data + 2 * static_cast<size_t>(size) + 16 : size);
  void* raw = TrackedAlloc(total, __FILE__, __LINE__);
  if (!raw) return nullptr;
  auto* block = new (raw) WAVE_DATA_BLOCK{};
  auto start = (reinterpret_cast<uintptr_t>(raw) + header + 15) & ~static_cast<uintptr_t>(15);
  block->data = reinterpret_cast<void*>(start);
  // start and data are both multiples of 16, so the second area is 16-aligned too.
  block->secondArea = withSecondArea ? reinterpret_cast<void*>(start + data) : nullptr;
  block->size = size;
  block->referenceCount.store(1);
  return block;
}

WAVE_DATA_BLOCK* RetainWaveDataBlock(WAVE_DATA_BLOCK* block) {
  block->referenceCount.fetch_add(1);
  return block;
}

void ReleaseWaveDataBlock(WAVE_DATA_BLOCK* block) {
  if (!block) return;
  // The last reference destroys the header and frees the whole allocation, which begins at the
  // header; a null block is ignored.
  if (block->referenceCount.fetch_sub(1) == 1) {
    block->~WAVE_DATA_BLOCK();
    TrackedFree(block);
  }
}

// Volume is in hundredths of a decibel: -2000 gives 10^-1 = 0.1, 0 gives 1.
float SoundGainOfVolume(float volume) { return MathPowF(10.0f, volume / 100.0f / 20.0f); }

float SoundPanGainOfPan(int32_t pan) {
  // The ends and the centre are exact; elsewhere the gain is 1 minus the gain of -|pan|, signed by
  // side. Example: pan 2000 gives 1 - 0.1 = 0.9; pan -2000 gives -0.9.
  if (pan == -10000) return -1.0f;
  if (pan == 10000) return 1.0f;
  if (pan == 0) return 0.0f;
  long double lowered = 1.0L - static_cast<long double>(SoundGainOfVolume(static_cast<float>(-std::abs(pan))));
  return static_cast<float>(pan > 0 ? lowered : -lowered);
}

int SndBuf_Create(SOUNDBUFFER* b, uint32_t bytes, const WAVEFORMATEX* format, SOUNDBUFFER* source, int ringFlag,
                  int secondFlag, int is3D) {
  // A buffer already valid is refused; valid is set only on success, so a failed create leaves it
  // reusable.
  if (b->valid) return -1;
  b->waveData = nullptr;
  b->ringFlag = ringFlag;
  b->secondCreationFlag = secondFlag;
  b->is3D = is3D;
  b->platformCycleState = 0;
  b->platformCycleTime = 0;
  if (!PlatformMode()) {
    // Self-mixing: a duplicate shares the source's PCM by reference, otherwise bytes are
    // allocated; in platform mode the platform makes the buffer.
    if (source) {
      b->waveData = source->waveData ? RetainWaveDataBlock(source->waveData) : nullptr;
    } else {
      b->waveData = AllocWaveDataBlock(bytes, 0);
      if (!b->waveData) return -1;
    }
  } else if (SndBufPlatform_Create(b, bytes, format, source, is3D) < 0) {
    return -1;
  }
  b->playing = 0;
  b->reportedPosition = 0;
  b->mixPosition = 0;
  b->exactPosition = 0.0;
  b->resamplingFlag = 0;
  b->loopFlag = 0;
  b->frequencySetFlag = 0;
  b->panGain = 0.0f;
  b->startValid = 0;
  b->startTime = 0;
  b->volumeGain = 1.0f;
  b->inMixList = 0;
  if (source) {
    b->pan = source->pan.load();
    for (int i = 0; i < 8; ++i) b->channelVolumes[i] = source->channelVolumes[i].load();
    b->frequency = source->frequency.load();
    b->length = source->length;
    b->format = source->format;
  } else {
    b->pan = 0;
    for (auto& v : b->channelVolumes) v = 0;
    // -1 means no frequency override, so the buffer plays at its own rate.
    b->frequency = -1;
    // Example: 176400 bytes at block align 4 give 44100 frames; no format or a zero align gives 0.
    b->length = format && format->nBlockAlign ? bytes / format->nBlockAlign : 0;
    if (format) b->format = *format;
  }
  if (source && PlatformMode() && UsingXAudio2Output()) {
    // A new voice starts at unit gains and ratio: it takes the source's volumes, pan and frequency now that the
    // record holds them.
    SndBufPlatform_ApplyVolume(b);
    const int32_t frequency = b->frequency.load();
    SndBufPlatform_SetFrequency(b, frequency > 0 ? frequency : 0);
  }
  if (!is3D) {
    b->valid = 1;
    return 0;
  }
  b->changed3D = 1;
  // A failed platform 3-D set-up drops this buffer's PCM reference and leaves it invalid.
  if (PlatformMode() && SndBufPlatform_Setup3D(b, source, is3D) < 0) {
    ReleaseWaveDataBlock(b->waveData);
    b->waveData = nullptr;
    return -1;
  }
  if (source) {
    for (int i = 0; i < 3; ++i) {
      b->position3D[i] = source->position3D[i];
      b->front[i] = source->front[i];
      b->top[i] = source->top[i];
      b->velocity3D[i] = source->velocity3D[i];
    }
    for (int i = 0; i < 4; ++i) b->coneValues[i] = source->coneValues[i];
    b->radius3D = source->radius3D;
    b->secondDistance = source->secondDistance;
  } else {
    const float front[3] = {0, 0, 1}, top[3] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
      b->position3D[i] = 0;
      b->front[i] = front[i];
      b->top[i] = top[i];
      b->velocity3D[i] = 0;
    }
  }
  b->valid = 1;
  return 0;
}

int SndBuf_CreateDuplicate(SOUNDBUFFER* b, SOUNDBUFFER* source, int is3D) {
  // Everything but the 3-D choice comes from the source, so no size or format is passed.
  return SndBuf_Create(b, 0, nullptr, source, source->ringFlag, source->secondCreationFlag, is3D);
}

int SndBuf_IsPlaying(SOUNDBUFFER* b) {
  if (!b->valid) return -1;
  // -1 when invalid; otherwise the platform's answer or the layer's own flag.
  if (PlatformMode()) return SndBufPlatform_IsPlaying(b);
  return b->playing.load();
}

int SndBuf_GetPosition(SOUNDBUFFER* b, uint32_t* playOffset, uint32_t* writeOffset) {
  if (!b->valid) return -1;
  const uint32_t align = b->format.nBlockAlign;
  if (PlatformMode()) {
    int r = SndBufPlatform_GetPosition(b, playOffset, writeOffset);
    // A platform result of 2 falls through to the layer's own bookkeeping; any other result is
    // final.
    if (r != 2) return r < 0 ? -1 : 0;
  }
  const uint32_t reported = static_cast<uint32_t>(b->reportedPosition.load());
  // Here the write offset is the reported frame position in bytes.
  if (writeOffset) *writeOffset = reported * align;
  if (!playOffset) return 0;
  if (PlatformMode()) {
    *playOffset = reported * align;
    return 0;
  }
  uint64_t clockPosition = 0, clockFrequency = 0;
  const int32_t frequency = b->frequency.load();
  // The clock estimate is used only while playing from a known start at the buffer's own rate,
  // never after a frequency was set, and only with a working output clock; otherwise the reported
  // position is given.
  if (!b->playing.load() || !b->startValid || b->frequencySetFlag == 1 ||
      (frequency > 0 && static_cast<uint32_t>(frequency) != OwnRate(b)) ||
      GetOutputClockPosition(&clockPosition, &clockFrequency) < 0 || clockFrequency == 0) {
    *playOffset = reported * align;
    return 0;
  }
  // Frames at the buffer's rate since the clock's origin. Example: rate 44100, clock 2000000 at
  // 1000000 Hz gives 88200; with start time 44100 and length 88200 frames, elapsed is 44100, and
  // block align 4 gives 176400 bytes.
  const int64_t estimate =
      DoubleToInt64(static_cast<double>(OwnRate(b)) * static_cast<double>(clockPosition) / static_cast<double>(clockFrequency));
  const int64_t startTime = b->startTime.load();
  if (static_cast<uint64_t>(startTime) > static_cast<uint64_t>(estimate)) {
    *playOffset = 0;
    return 0;
  }
  const uint64_t elapsed = static_cast<uint64_t>(estimate - startTime);
  // Past the end a looping buffer wraps by the length; a one-shot stays at its end.
  if (elapsed < b->length) {
    *playOffset = static_cast<uint32_t>(elapsed) * align;
  } else if (b->loopFlag.load()) {
    *playOffset = static_cast<uint32_t>(elapsed % b->length) * align;
  } else {
    *playOffset = b->length * align;
  }
  return 0;
}

int SndBuf_GetFrequency(SOUNDBUFFER* b, int32_t* rate) {
  if (!b->valid) return -1;
  if (PlatformMode()) {
    int r = SndBufPlatform_GetFrequency(b, rate);
    if (r != 2) return r < 0 ? -1 : 0;
  }
  const int32_t frequency = b->frequency.load();
  // An unset frequency (-1) reports the native rate.
  if (rate) *rate = frequency > 0 ? frequency : static_cast<int32_t>(OwnRate(b));
  return 0;
}

int SndBuf_GetPan(SOUNDBUFFER* b, int32_t* pan) {
  if (!b->valid) return -1;
  if (pan) *pan = b->pan.load();
  return 0;
}

int SndBuf_GetChannelVolume(SOUNDBUFFER* b, int channel, int32_t* volume) {
  if (!b->valid || channel < 0 || channel > 7) return -1;
  if (volume) *volume = b->channelVolumes[channel].load();
  return 0;
}

int SndBuf_Lock(SOUNDBUFFER* b, uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1, void** region2,
                uint32_t* bytes2) {
  if (!b->valid) return -1;
  if (PlatformMode()) {
    int r = SndBufPlatform_Lock(b, offset, bytes, region1, bytes1, region2, bytes2);
    if (r == -1) return -1;
    // -1 fails, 2 falls through to the layer's own regions, anything else means the platform
    // locked.
    if (r != 2) return 0;
  }
  if (!b->waveData) return -1;
  // The mixer reads the data under the mix lock: passing through it orders this writer after the reads of the
  // bytes it is about to overwrite.
  { MixLockGuard order; }
  const uint32_t align = b->format.nBlockAlign;
  const uint32_t first = offset / align;
  const uint32_t frames = bytes / align;
  auto* data = static_cast<uint8_t*>(b->waveData->data);
  // A range past the end splits in two. Example: length 100 frames, align 4, offset 360, bytes 80:
  // region 1 is 40 bytes at 360, region 2 is 40 bytes at the start.
  if (first + frames > b->length) {
    *region1 = data + offset;
    *bytes1 = (b->length - first) * align;
    *region2 = data;
    *bytes2 = (frames - (b->length - first)) * align;
  } else {
    *region1 = data + offset;
    *bytes1 = bytes;
    *region2 = nullptr;
    *bytes2 = 0;
  }
  return 0;
}

int SndBuf_Unlock(SOUNDBUFFER* b, void* region1, uint32_t bytes1, void* region2, uint32_t bytes2) {
  if (!b->valid) return -1;
  // Writes went straight into the PCM block, so nothing is copied.
  if (!PlatformMode()) {
    // Published to the mixer's next pass, which takes the mix lock.
    MixLockGuard order;
    return 0;
  }
  return SndBufPlatform_Unlock(b, region1, bytes1, region2, bytes2) < 0 ? -1 : 0;
}

int SndBuf_Play(SOUNDBUFFER* b, int loop) {
  if (!b->valid) return -1;
  // Stored in both modes; the position estimate and the players' resume read it.
  b->loopFlag = loop;
  if (PlatformMode()) return SndBufPlatform_Play(b, loop) < 0 ? -1 : 0;
  MixLockGuard guard;
  MarkStartOrStop();
  // Only a buffer joining the mix list gets a new start time; playing again while listed keeps the
  // old one.
  if (!b->inMixList) {
    PointerListAdd(&SoundMixListHead, &b->mixListNode, b);
    b->inMixList = 1;
    // The start time is the mixer's frame count at the buffer's rate less its mix position, so
    // estimate minus start time gives the frame reached. Example: 96000 mixed at 48000 Hz, own
    // rate 44100, mix position 1000: 88200 - 1000 = 87200.
    const double start = static_cast<double>(OutputFramesMixed.load()) * static_cast<double>(OwnRate(b)) /
                         static_cast<double>(static_cast<uint32_t>(OutputSampleRate));
    b->startTime = DoubleToInt64(start) - b->mixPosition.load();
    b->startValid = 1;
  }
  b->playing = 1;
  return 0;
}

int SndBuf_Stop(SOUNDBUFFER* b, int flag) {
  if (!b->valid) return -1;
  if (PlatformMode()) return SndBufPlatform_Stop(b, flag) < 0 ? -1 : 0;
  MixLockGuard guard;
  MarkStartOrStop();
  // The mix position stays, so a later play resumes from it.
  if (b->inMixList) {
    PointerListRemove(&b->mixListNode);
    b->inMixList = 0;
  }
  b->playing = 0;
  return 0;
}

int SndBuf_Release(SOUNDBUFFER* b) {
  if (!b->valid) return -1;
  if (b->playing.load() == 1) SndBuf_Stop(b, 0);
  SndBufPlatform_Release(b);
  if (b->waveData) {
    ReleaseWaveDataBlock(b->waveData);
    b->waveData = nullptr;
  }
  b->valid = 0;
  return 0;
}

int SndBuf_SetPosition(SOUNDBUFFER* b, uint32_t offset) {
  if (!b->valid || b->format.nBlockAlign == 0) return -1;
  const uint32_t frames = offset / b->format.nBlockAlign;
  // Offsets at or past the last frame are refused.
  if (frames >= b->length) return -1;
  if (PlatformMode()) return SndBufPlatform_SetPosition(b, offset) < 0 ? -1 : 0;
  MixLockGuard guard;
  // All three positions move together; clearing startValid makes position reads use the reported
  // frame until the buffer rejoins the mix list.
  b->reportedPosition = static_cast<int32_t>(frames);
  b->mixPosition = static_cast<int32_t>(frames);
  b->exactPosition = static_cast<double>(frames);
  const int32_t frequency = b->frequency.load();
  if (frequency < 0 || static_cast<uint32_t>(frequency) == OwnRate(b)) b->resamplingFlag = 0;
  b->startValid = 0;
  return 0;
}

int SndBuf_SetFrequency(SOUNDBUFFER* b, int32_t rate) {
  if (!b->valid) return -1;
  // 0 means the native rate and is stored as -1; the platform still receives 0.
  const int32_t frequency = rate == 0 ? -1 : rate;
  b->frequency = frequency;
  // A rate that differs from the buffer's own resamples from the current mix position.
  if (frequency > 0 && static_cast<uint32_t>(frequency) != OwnRate(b)) {
    b->exactPosition = static_cast<double>(b->mixPosition.load());
    b->resamplingFlag = 1;
  } else if (std::fabs(b->exactPosition.load() - b->mixPosition.load()) < 0.0001) {
    // A pending fraction keeps the buffer resampling until it is used up.
    b->resamplingFlag = 0;
  }
  // Always set, which keeps later position reads off the clock estimate.
  b->frequencySetFlag = 1;
  if (PlatformMode()) return SndBufPlatform_SetFrequency(b, rate) < 0 ? -1 : 0;
  return 0;
}

int SndBuf_SetPan(SOUNDBUFFER* b, int32_t pan) {
  if (!b->valid) return -1;
  b->pan = pan < -10000 ? -10000 : pan > 10000 ? 10000 : pan;
  return SndBuf_UpdateGains(b);
}

int SndBuf_SetChannelVolume(SOUNDBUFFER* b, int channel, int32_t volume) {
  if (!b->valid || channel < 0 || channel > 7) return -1;
  b->channelVolumes[channel] = volume;
  return SndBuf_UpdateGains(b);
}

int SndBuf_SetVolume(SOUNDBUFFER* b, int32_t volume) {
  if (!b->valid) return -1;
  for (auto& v : b->channelVolumes) v = volume;
  return SndBuf_UpdateGains(b);
}

int SndBuf_UpdateGains(SOUNDBUFFER* b) {
  if (!b->valid) return -1;
  if (PlatformMode()) return SndBufPlatform_ApplyVolume(b) < 0 ? -1 : 0;
  const int32_t pan = b->pan.load();
  if (!b->is3D) {
    const int32_t v0 = b->channelVolumes[0].load();
    // A 2-D buffer uses channel 0's volume alone; at or below -10000 it is silent.
    b->volumeGain = v0 <= -10000 ? 0.0f : SoundGainOfVolume(static_cast<float>(v0));
    b->panGain = SoundPanGainOfPan(pan);
    return 0;
  }
  float gL = SoundGainOfVolume(static_cast<float>(b->channelVolumes[0].load()));
  float gR = SoundGainOfVolume(static_cast<float>(b->channelVolumes[1].load()));
  const float q = b->pan3D.load();
  // A negative 3-D pan scales the left gain by q + 1, a positive one the right by 1 - q; each
  // side, times the 3-D gain, then becomes a level in -10000..0.
  if (q < 0) gL = (q + 1.0f) * gL;
  if (q > 0) gR = (1.0f - q) * gR;
  const float g3 = b->gain3D.load();
  const int32_t dL = LevelOf(g3 * gL);
  const int32_t dR = LevelOf(g3 * gR);
  const int32_t leftFactor = pan >= 0 ? 10000 - pan : 10000;
  const int32_t rightFactor = pan < 0 ? 10000 + pan : 10000;
  // Levels are lifted to 0..10000 and the plain pan fades the opposite side.
  const int32_t L = (dL + 10000) * leftFactor / 10000;
  const int32_t R = (dR + 10000) * rightFactor / 10000;
  int32_t C, V;
  // The louder side sets the volume and the ratio of the quieter side sets the pan. Example: L
  // 10000, R 8000: C = -10000 + 8000 = -2000 and V = 0, so volume gain 1 and pan gain -0.9.
  if (L > R) {
    C = -10000 - static_cast<int32_t>((-10000.0f / static_cast<float>(L)) * static_cast<float>(R));
    V = L - 10000;
  } else if (L < R) {
    C = 10000 - static_cast<int32_t>((10000.0f / static_cast<float>(R)) * static_cast<float>(L));
    V = R - 10000;
  } else {
    C = 0;
    V = L - 10000;
  }
  b->volumeGain = V <= -10000 ? 0.0f : SoundGainOfVolume(static_cast<float>(V));
  b->panGain = SoundPanGainOfPan(C);
  return 0;
}

int SndBuf_Apply3D(SOUNDBUFFER* b, int force) {
  if (!b->is3D || !b->valid) return -1;
  // Without force only a pending change is applied; the mark is cleared whatever the platform
  // returns.
  if (!force && !b->changed3D) return 0;
  SndBufPlatform_Apply3D(b);
  b->changed3D = 0;
  return 0;
}

namespace {

// The three 3-D setters: unchanged within 0.001 per component, else store, hand to the platform, and apply at
// once while the buffer plays.
int Change3D(SOUNDBUFFER* b, float* stored, const float* value, int count, int (*platformSet)(SOUNDBUFFER*, const float*),
             bool isRadius) {
  if (!b->is3D) return -1;
  bool same = true;
  // Every component must lie within 0.001 of the stored value to count as unchanged.
  for (int i = 0; i < count; ++i) same = same && std::fabs(value[i] - stored[i]) < 0.001f;
  if (same) return 0;
  // Stored before the platform call, so a failed call still keeps the new value.
  for (int i = 0; i < count; ++i) stored[i] = value[i];
  if (platformSet(b, value) < 0) return -1;
  b->changed3D = 1;
  const int playing = PlatformMode() ? SndBufPlatform_IsPlaying(b) : b->playing.load();
  // A valid buffer that is not playing keeps the change marked for a later SndBuf_Apply3D.
  if (b->valid && playing == 0) return 0;
  // A radius goes through SndBuf_Apply3D, which clears the mark even on failure; position and
  // velocity clear it only when the platform apply succeeds.
  if (isRadius) {
    SndBuf_Apply3D(b, 0);
  } else if (b->valid && b->changed3D && SndBufPlatform_Apply3D(b) >= 0) {
    b->changed3D = 0;
  }
  return 0;
}

}  // namespace

int SndBuf_Set3DPosition(SOUNDBUFFER* b, const float position[3]) {
  return Change3D(b, b->position3D, position, 3,
                  [](SOUNDBUFFER* s, const float* v) { return SndBufPlatform_Set3DPosition(s, v[0], v[1], v[2]); }, false);
}

int SndBuf_Set3DVelocity(SOUNDBUFFER* b, const float velocity[3]) {
  return Change3D(b, b->velocity3D, velocity, 3,
                  [](SOUNDBUFFER* s, const float* v) { return SndBufPlatform_Set3DVelocity(s, v[0], v[1], v[2]); }, false);
}

int SndBuf_Set3DRadius(SOUNDBUFFER* b, float radius) {
  return Change3D(b, &b->radius3D, &radius, 1,
                  [](SOUNDBUFFER* s, const float* v) { return SndBufPlatform_Set3DRadius(s, v[0]); }, true);
}

int SndBuf_FillFromConverter(SOUNDBUFFER_LOCK_FILL* fill, SOUND_CONVERTER* converter, uint32_t bytes) {
  int total = 0;
  // Fills region 1, then region 2, continuing from the counts kept in fill across calls. Example:
  // left1 100, left2 50, bytes 120: 100 bytes into region 1, 20 into region 2, leaving left2 30.
  while (bytes > 0) {
    const bool first = fill->left1 > 0;
    uint8_t* region = static_cast<uint8_t*>(first ? fill->region1 : fill->region2);
    uint32_t& written = first ? fill->written1 : fill->written2;
    uint32_t& left = first ? fill->left1 : fill->left2;
    // Stops when both regions are full or region 2 is absent.
    if (!region || left == 0) break;
    const uint32_t step = RunSoundConverter(converter, region + written, bytes < left ? bytes : left);
    // A step that gives nothing makes no progress, whether or not the converter reports its end.
    if (step == 0) break;
    written += step;
    left -= step;
    bytes -= step;
    total += static_cast<int>(step);
  }
  return total;
}
