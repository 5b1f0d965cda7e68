// The WAV writer filter: PCM in, a RIFF WAVE file out through the downstream pin's IStream. Listed in the
// library's filter template table; no path of the library creates it.
#pragma once

#include "platform/include/dshow_base_classes.h"

#include <cstdint>

inline constexpr GUID CLSID_D_CWavDestFilter{0x3C78B8E2, 0x6C4D, 0x11D1, {0xAD, 0xE2, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}};

class D_CWavDestFilter;

class D_CWavDestOutputPin : public D_CTransformOutputPin {
 public:
  D_CWavDestOutputPin(D_CWavDestFilter* filter, HRESULT* result);
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT CheckMediaType(const D_CMediaType* type) override;
};

class D_CWavDestFilter : public D_CTransformFilter {
 public:
  D_CWavDestFilter(IUnknown* outer, HRESULT* result);

  HRESULT CheckInputType(const D_CMediaType* type) override;
  HRESULT CheckTransform(const D_CMediaType* in, const D_CMediaType* out) override;
  HRESULT GetMediaType(int position, D_CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;

 protected:
  void MakePins() override;

 private:
  uint32_t bytesWritten_ = 0;
  uint32_t headerSize_ = 0;  // bytes before the data: the format block + 28
};

// One entry of the library's filter template table.
struct D_FILTER_TEMPLATE {
  const char16_t* name;
  const GUID* classId;
};
extern const D_FILTER_TEMPLATE D_FilterTemplates[];
extern const int D_FilterTemplateCount;
