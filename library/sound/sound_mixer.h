// The self-mixing mixer: sums every playing buffer of the mix list into one output block, with gains,
// resampling, loops and a peak limiter, and writes it in the output's sample format. The self-mixing back ends
// (WASAPI here) call it from their own thread whenever the device wants frames.
#pragma once

#include <cstdint>

// The output format as the back end set it.
struct SOUND_MIX_OUTPUT_FORMAT {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;  // the output rate, Hz
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;  // container bits
  uint16_t extraSize;
  uint16_t validBitsPerSample;
  int32_t floatFlag;      // 1: IEEE float samples
  int32_t bigEndianFlag;  // 1: integer samples are written most significant byte first
};
extern SOUND_MIX_OUTPUT_FORMAT SoundMixOutputFormat;

// The limiter: after a clipped frame it holds the gain at floor and releases it linearly to 1 over
// releaseFrames frames (half the output rate).
struct SOUND_MIX_LIMITER {
  int32_t active;
  float floor;
  int32_t counter;
  int32_t releaseFrames;
};
extern SOUND_MIX_LIMITER SoundMixLimiter;

// Entry i = i x 257 - 32768: 8-bit unsigned samples as 16-bit values.
extern int16_t Sound8BitTable[256];

// Mixes frames frames into out1 (left) and out2 (right), each advancing by stride bytes per frame. -1 without
// touching anything while self-mixing is off, else 0.
int MixSoundBuffers(uint8_t* out1, uint8_t* out2, uint32_t stride, uint32_t frames);
// Prepares a zeroed work buffer of frames frame pairs, float or integer; 0, or -1 (logged) without memory.
int SetupMixWorkBuffer(int floatFlag, uint32_t frames);
// Frees the work buffer (sound shutdown).
void FreeMixWorkBuffer();
