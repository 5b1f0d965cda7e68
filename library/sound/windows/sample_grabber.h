// The library's sample grabber: an in-place transform filter that hands every sample of an accepted media type
// to a callback, optionally into a delivery buffer of the caller's through its own allocator.
#pragma once

#include "platform/include/dshow_base_classes.h"

inline constexpr GUID CLSID_D_CSampleGrabber{0x2FA4F053, 0x6D60, 0x4CB0, {0x95, 0x03, 0x8E, 0x89, 0x23, 0x4F, 0x3F, 0x73}};
inline constexpr GUID IID_D_IGrabberSample{0x6B652FFF, 0x11FE, 0x4FCE, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};
// A type the accepted media type refuses.
inline constexpr HRESULT kSampleGrabberTypeRefused = static_cast<HRESULT>(0x80040248u);

// (sample, start, stop, type-changed flag, user value) → the transform's result; start and stop include the
// input pin's segment start.
using SAMPLECALLBACK = HRESULT (*)(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                   BOOL typeChanged, void* user);

struct D_IGrabberSample : IUnknown {
  virtual HRESULT SetAcceptedMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT SetCallback(SAMPLECALLBACK callback, void* user) = 0;
  virtual HRESULT SetDeliveryBuffer(ALLOCATOR_PROPERTIES properties, BYTE* buffer) = 0;
};

class D_CSampleGrabberInPin;

// Samples that point into the pin's delivery buffer instead of memory of their own.
class D_CSampleGrabberAllocator : public D_CMemAllocator {
 public:
  explicit D_CSampleGrabberAllocator(D_CSampleGrabberInPin* pin);
  ~D_CSampleGrabberAllocator() override;
  HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;

 protected:
  HRESULT Alloc() override;
  void Free() override {}
  void DeleteSamples();

  D_CSampleGrabberInPin* pin_;
};

class D_CSampleGrabber;

class D_CSampleGrabberInPin : public D_CTransInPlaceInputPin {
 public:
  D_CSampleGrabberInPin(D_CSampleGrabber* filter, HRESULT* result);
  ~D_CSampleGrabberInPin() override;

  HRESULT GetAllocator(IMemAllocator** allocator) override;
  HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT GetMediaType(int position, D_CMediaType* type) override;
  HRESULT SetMediaType(const D_CMediaType* type) override;

  HRESULT SetDeliveryBuffer(ALLOCATOR_PROPERTIES properties, BYTE* buffer);
  const ALLOCATOR_PROPERTIES& DeliveryProperties() const { return deliveryProperties_; }
  BYTE* DeliveryBuffer() const { return deliveryBuffer_; }
  bool TypeChanged() const { return typeChanged_; }
  void ClearTypeChanged() { typeChanged_ = false; }

 private:
  D_CSampleGrabber* grabber_;
  bool typeChanged_ = false;
  D_CSampleGrabberAllocator* privateAllocator_ = nullptr;
  ALLOCATOR_PROPERTIES deliveryProperties_{};
  BYTE* deliveryBuffer_ = nullptr;
};

class D_CSampleGrabber : public D_CTransInPlaceFilter, public D_IGrabberSample {
 public:
  // Null with E_OUTOFMEMORY in result when the filter or its pin cannot be made.
  static D_CSampleGrabber* CreateInstance(IUnknown* outer, HRESULT* result);
  D_CSampleGrabber(IUnknown* outer, HRESULT* result, BOOL flag);
  D_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(const GUID& interfaceId, void** object) override;

  HRESULT CheckInputType(const D_CMediaType* type) override;
  HRESULT Transform(IMediaSample* sample) override;
  HRESULT Receive(IMediaSample* sample) override;

  HRESULT SetAcceptedMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT SetCallback(SAMPLECALLBACK callback, void* user) override;
  HRESULT SetDeliveryBuffer(ALLOCATOR_PROPERTIES properties, BYTE* buffer) override;

  const D_CMediaType& AcceptedType() const { return accepted_; }

 protected:
  void MakePins() override;

 private:
  D_CMediaType accepted_;
  SAMPLECALLBACK callback_ = nullptr;
  void* user_ = nullptr;
  D_CCritSec grabberLock_;  // accepted type, callback and transform
};
