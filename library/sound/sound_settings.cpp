// The create-sound settings, the volume curve and the volume, frequency and pan setters of "Sound" handles. Each
// setter stores the value in the handle, where every play applies it again, and hands it to every buffer now.
#include "library/sound/sound_settings.h"

#include "library/core/base_functions.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_system.h"
#include "library/sound/windows/sound_output.h"

int32_t SoundVolumeCurveType = 0;

namespace {

// Null when the output has not started or the handle does not resolve; each setter below turns
// that into -1.
SOUND_HANDLE_DATA* Checked(int handle) {
  if (!IsSoundOutputStarted()) return nullptr;
  return ResolveSoundHandle(handle, 0);
}

double CurveFactor() { return SoundVolumeCurveType != 0 ? 10.0 : 50.0; }

template <class Apply>
void EachBuffer(SOUND_HANDLE_DATA* r, Apply apply) {
  // Stops at whichever is smaller, bufferCount or kSoundHandleMaxBuffers, and skips slots not
  // marked valid.
  for (int i = 0; i < r->bufferCount && i < kSoundHandleMaxBuffers; ++i) {
    if (r->buffers[i].valid) apply(&r->buffers[i]);
  }
}

}  // namespace

int SetCreateSoundDataType(int type) {
  // The unsigned cast makes negative types fail as well.
  if (static_cast<uint32_t>(type) > 3) return -1;
  SoundCreateSettings.dataKind = type == 1 ? 0 : type;
  return 0;
}

int SetCreateSoundIgnoreLoopInfo(int flag) {
  SoundCreateSettings.ignoreLoop = flag;
  return 0;
}

int SetSoundVolumeCurveType(int type) {
  SoundVolumeCurveType = type;
  return 0;
}

int64_t MilliSecondsToSamples(int rate, uint64_t milliseconds) {
  uint32_t product[4];
  // The 128-bit product keeps rate x milliseconds from overflowing before the divide.
  MultiplyUnsigned64To128(static_cast<uint64_t>(static_cast<int64_t>(rate)), milliseconds, product);
  uint64_t samples = 0;
  DivideUnsigned128By64(product, 1000, &samples);
  return static_cast<int64_t>(samples);
}

int ChangeSoundHandleVolume(int volume, int handle) {
  SOUND_HANDLE_DATA* r = Checked(handle);
  if (!r) return -1;
  // A negative volume counts as 0, which goes straight to -10000 and never reaches log10 of zero.
  const int v = volume < 0 ? 0 : volume;
  int32_t db = -10000;
  if (v != 0) {
    // With the factor 50, volume 128 gives log10(128/255) ≈ -0.2993 x 5000 ≈ -1496, truncated
    // toward zero.
    db = static_cast<int32_t>(MathLog10D(static_cast<double>(v) / 255.0) * CurveFactor() * 100.0);
    // Very low volumes fall below silence: 1 at factor 50 gives about -12032, clamped to -10000.
    if (db < -10000) db = -10000;
  }
  EachBuffer(r, [db](SOUNDBUFFER* b) { SndBuf_SetVolume(b, db); });
  for (int i = 0; i < 8; ++i) {
    r->channelVolume[i] = v;
    r->channelVolumeDb[i] = db;
  }
  return 0;
}

int SetSoundHandleVolumeDb(int value, int handle) {
  SOUND_HANDLE_DATA* r = Checked(handle);
  if (!r) return -1;
  // Only the lower end is clamped: 10000 gives 0 dB, and larger values give positive dB.
  int32_t db = value - 10000;
  if (db < -10000) db = -10000;
  EachBuffer(r, [db](SOUNDBUFFER* b) { SndBuf_SetVolume(b, db); });
  // The exponent in single precision, the rest in double: 0 dB gives 256, not 255.
  const float exponent = static_cast<float>(db) / static_cast<float>(CurveFactor()) / 100.0f;
  // At -10000 with the factor 50 the exponent is -2, so the level is 0.01 x 256 ≈ 2.56, stored as
  // 2.
  const auto level = static_cast<int32_t>(static_cast<double>(MathPowF(10.0f, exponent)) / 0.9999999999 * 256.0);
  for (int i = 0; i < 8; ++i) {
    r->channelVolumeDb[i] = db;
    r->channelVolume[i] = level;
  }
  return 0;
}

int SetSoundHandleFrequency(int rate, int handle) {
  SOUND_HANDLE_DATA* r = Checked(handle);
  if (!r) return -1;
  const int32_t f = rate == -1 ? 0 : rate;
  // Only the buffers get the scaled rate; frequency keeps the unscaled value, and a rate of 0
  // stays 0 after scaling.
  const int32_t g = r->rateScaleOn ? static_cast<int32_t>(static_cast<float>(f) * r->rateScale) : f;
  // 0 plays every buffer at the data's own rate.
  EachBuffer(r, [g](SOUNDBUFFER* b) { SndBuf_SetFrequency(b, g); });
  r->frequency = f;
  return 0;
}

int SetSoundHandlePan(int pan, int handle) {
  SOUND_HANDLE_DATA* r = Checked(handle);
  if (!r) return -1;
  const int32_t p = pan < -10000 ? -10000 : pan > 10000 ? 10000 : pan;
  EachBuffer(r, [p](SOUNDBUFFER* b) { SndBuf_SetPan(b, p); });
  r->pan = p;
  return 0;
}
