// The ASIO back end: the driver walk of the registry, the driver's start, and the buffer switch that the
// driver calls on its own thread to have each half-buffer mixed.
#pragma once

#include "platform/include/win_asio.h"

#include <cstdint>

// The user's choice of buffer size (frames) and rate; all 0 by default (the driver's preferred size, 44100 Hz).
struct ASIO_USER_SETTINGS {
  int32_t useFlag;
  int32_t bufferSize;
  int32_t sampleRate;
};
extern ASIO_USER_SETTINGS AsioUserSettings;
// The driver used, limited to the list (below 0 the first, beyond it the last).
extern int32_t AsioDriverIndex;

inline constexpr int kAsioMaxDrivers = 32;
struct ASIO_DRIVER_ENTRY {
  GUID classId;
  char16_t name[257];
  IASIO* driver;
};

// One ASIO sample type: its name as drivers spell it, container and valid bits, float and big-endian flags.
struct ASIO_SAMPLE_TYPE {
  const char16_t* name;
  int32_t bits;
  int32_t validBits;
  int32_t floatFlag;
  int32_t bigEndianFlag;
};
inline constexpr int kAsioSampleTypeCount = 34;
// Indexed by the ASIO sample type; unnamed rows are types that do not exist.
extern const ASIO_SAMPLE_TYPE ASIO_SAMPLE_TYPE_TABLE[kAsioSampleTypeCount];

struct ASIO_STATE {
  ASIO_DRIVER_ENTRY drivers[kAsioMaxDrivers];
  int32_t driverCount;
  int32_t driverUsed;  // -1 while none is loaded
  long minSize, maxSize, preferredSize, granularity;
  long bufferSize;  // frames in use
  ASIOBufferInfo buffers[2];
  ASIOCallbacks callbacks;
  int32_t bytesPerSample;
};
extern ASIO_STATE Asio;

// 0, or -1 after clearing UseAsioOutput and the self-mixing flag.
int StartAsioOutput();
int EndAsioOutput();
void AsioBufferSwitch(long halfBufferIndex, ASIOBool directProcess);
void AsioSampleRateDidChange(ASIOSampleRate rate);
