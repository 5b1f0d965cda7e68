// The ASIO driver interface in the shape the library's ASIO output uses it: our own declarations. A driver is
// an in-process class named by the registry; none exists on this platform, so the ASIO branch is reached only
// through test fakes.
#pragma once

#include "platform/include/win_com.h"
#include "platform/include/windows_types.h"

using ASIOBool = long;
using ASIOError = long;
using ASIOSampleRate = double;
using ASIOSampleType = long;
inline constexpr ASIOError ASE_OK = 0;
inline constexpr ASIOBool ASIOTrue = 1;
inline constexpr ASIOBool ASIOFalse = 0;

struct ASIOBufferInfo {
  ASIOBool isInput;
  long channelNum;
  void* buffers[2];  // the driver's two half-buffers
};

struct ASIOChannelInfo {
  long channel;
  ASIOBool isInput;
  ASIOBool isActive;
  long channelGroup;
  ASIOSampleType type;
  char name[32];
};

struct ASIOTime;
struct ASIOCallbacks {
  void (*bufferSwitch)(long halfBufferIndex, ASIOBool directProcess);
  void (*sampleRateDidChange)(ASIOSampleRate rate);
  long (*asioMessage)(long selector, long value, void* message, double* opt);
  ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* parameters, long halfBufferIndex, ASIOBool directProcess);
};

struct IASIO : IUnknown {
  virtual ASIOBool init(void* systemHandle) = 0;
  virtual ASIOError start() = 0;
  virtual ASIOError stop() = 0;
  virtual ASIOError getBufferSize(long* minSize, long* maxSize, long* preferredSize, long* granularity) = 0;
  virtual ASIOError getSampleRate(ASIOSampleRate* rate) = 0;
  virtual ASIOError setSampleRate(ASIOSampleRate rate) = 0;
  virtual ASIOError getChannelInfo(ASIOChannelInfo* info) = 0;
  virtual ASIOError createBuffers(ASIOBufferInfo* infos, long channels, long bufferSize,
                                  ASIOCallbacks* callbacks) = 0;
  virtual ASIOError disposeBuffers() = 0;
  virtual ASIOError outputReady() = 0;

 protected:
  ~IASIO() = default;
};
