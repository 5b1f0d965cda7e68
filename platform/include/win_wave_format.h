// The Windows description of a PCM (or other) sound format. In files it is 18 bytes, little-endian, field by
// field; in memory it is a plain record that the library never copies to or from bytes whole.
#pragma once

#include "platform/include/windows_types.h"

inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;

// Bytes of the record as stored in a file ("fmt " chunk body, stream format blocks).
inline constexpr size_t kWaveFormatExStoredBytes = 18;

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;  // bytes per second
  WORD nBlockAlign;       // bytes per sample frame (all channels)
  WORD wBitsPerSample;
  WORD cbSize;            // bytes of format-specific data after the 18 stored bytes
};
