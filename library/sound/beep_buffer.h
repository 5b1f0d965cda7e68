// The beep buffers: three looping half-second buffers (22050 frames of 16-bit mono at 44100 Hz) that a wave
// table would be played through. The sound system makes them at its start and releases them at its end; the
// stream pass refills a playing one 5512 frames (1/8 s) ahead of playback and carries out pending requests.
// Nothing in this system starts a beep, so they stay silent.
#pragma once

#include "library/sound/sound_buffer.h"

#include <cstdint>

inline constexpr int kBeepBufferCount = 3;
inline constexpr int32_t kBeepBufferFrames = 22050;
inline constexpr int32_t kBeepRefillFrames = 5512;
// A pending request is carried out this many milliseconds after it was made.
inline constexpr int32_t kBeepRequestDelayMs = 16;

struct BEEP_BUFFER {
  SOUNDBUFFER buffer;
  int32_t writePosition;  // next frame to write, 0..22049
  int32_t tablePosition;  // next sample of the wave table
  int32_t tableLength;    // samples
  int16_t* waveTable;     // owned (tracked)
  int32_t volumeResetPending;
  int32_t volumeResetTime;  // millisecond tick of the request
  int32_t stopPending;
  int32_t stopTime;
};

struct BEEP_STATE {
  BEEP_BUFFER buffers[kBeepBufferCount];
  int32_t playing;
  int32_t current;  // 0..2
  // 1 from the making of all three buffers to their release. Set under the "Sound" lock, cleared once the sound
  // thread has ended; the beep step reads it under that lock.
  int32_t made;
};
extern BEEP_STATE Beep;

int CreateBeepBuffers();
int RefillBeepBuffer(int index);
int ReleaseBeepBuffers();
// Whether a buffer whose next write is at writeFrame and whose playback is at playFrame needs a refill: the
// write lies at most 5512 frames ahead, going forward around the 22050 frames.
bool BeepBufferNeedsRefill(int32_t writeFrame, int32_t playFrame);
// The beep step of the stream pass, at the millisecond tick now; run under the "Sound" lock. Until the buffers are
// made it does nothing.
void ProcessBeepBuffers(int now);
