// The sample grabber filter, its input pin and the allocator over a caller's delivery buffer.
#include "library/sound/windows/sample_grabber.h"

#include <new>

D_CSampleGrabberAllocator::D_CSampleGrabberAllocator(D_CSampleGrabberInPin* pin) : D_CMemAllocator(nullptr), pin_(pin) {}

// Calls Decommit before DeleteSamples. The samples point into the pin's delivery buffer, and Free
// is empty, so only the sample objects are deleted here and the buffer's memory is left alone.
D_CSampleGrabberAllocator::~D_CSampleGrabberAllocator() {
  Decommit();
  DeleteSamples();
}

// Deletes only the samples on the free list, then sets allocated_ to zero.
void D_CSampleGrabberAllocator::DeleteSamples() {
  for (D_CMediaSample* s : freeSamples_) delete s;
  freeSamples_.clear();
  allocated_ = 0;
}

// The request must match the delivery buffer's alignment and prefix exactly. It may ask for no
// more buffers or bytes than the buffer holds. The stored properties then replace the request.
// Example: stored 1 buffer of 4096 bytes, request 1 of 2048 bytes; this passes, and actual reports
// 4096.
HRESULT D_CSampleGrabberAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  // allocated_ counts every sample made, while the free list holds only returned ones. A
  // difference means a sample is still held elsewhere.
  if (allocated_ != static_cast<long>(freeSamples_.size())) return VFW_E_BUFFERS_OUTSTANDING;
  const ALLOCATOR_PROPERTIES& stored = pin_->DeliveryProperties();
  if (request->cbAlign != stored.cbAlign) return VFW_E_BADALIGN;
  if (request->cbPrefix != stored.cbPrefix || request->cBuffers > stored.cBuffers ||
      request->cbBuffer > stored.cbBuffer) {
    return E_FAIL;
  }
  // The delivery buffer decides: the actual properties are the stored ones.
  ALLOCATOR_PROPERTIES fixed = stored;
  return D_CBaseAllocator::SetProperties(&fixed, actual);
}

HRESULT D_CSampleGrabberAllocator::Alloc() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (count_ <= 0 || size_ <= 0 || alignment_ <= 0) return VFW_E_SIZENOTSET;
  // Keeps the existing samples when the properties have not changed since they were made.
  if (!changed_ && allocated_ != 0) return S_OK;
  BYTE* buffer = pin_->DeliveryBuffer();
  if (!buffer) return E_OUTOFMEMORY;
  DeleteSamples();
  // Each sample is its prefix and data, rounded up to the alignment, one after another in the buffer.
  const int64_t stride = (static_cast<int64_t>(size_) + prefix_ + alignment_ - 1) / alignment_ * alignment_;
  for (long i = 0; i < count_; ++i) {
    auto* sample = new (std::nothrow) D_CMediaSample(this, buffer + prefix_ + i * stride, size_);
    // On failure, the samples made so far stay on the free list and in allocated_.
    if (!sample) return E_OUTOFMEMORY;
    freeSamples_.push_back(sample);
    ++allocated_;
  }
  changed_ = false;
  return S_OK;
}

// Always reports S_OK.
D_CSampleGrabberInPin::D_CSampleGrabberInPin(D_CSampleGrabber* filter, HRESULT* result)
    : D_CTransInPlaceInputPin(filter, filter->FilterLock(), u"Input"), grabber_(filter) {
  if (result) *result = S_OK;
}

D_CSampleGrabberInPin::~D_CSampleGrabberInPin() {
  if (privateAllocator_) privateAllocator_->NonDelegatingRelease();
}

// Only a single buffer is allowed. Each call replaces any earlier allocator with a new one over
// the new buffer. The pin keeps one non-delegating reference to it, which is dropped here or in
// the destructor.
HRESULT D_CSampleGrabberInPin::SetDeliveryBuffer(ALLOCATOR_PROPERTIES properties, BYTE* buffer) {
  if (properties.cBuffers != 1) return E_INVALIDARG;
  if (!buffer) return E_POINTER;
  deliveryProperties_ = properties;
  deliveryBuffer_ = buffer;
  if (privateAllocator_) privateAllocator_->NonDelegatingRelease();
  privateAllocator_ = new (std::nothrow) D_CSampleGrabberAllocator(this);
  if (!privateAllocator_) return E_OUTOFMEMORY;
  privateAllocator_->NonDelegatingAddRef();
  return S_OK;
}

// The private allocator comes first. Otherwise the pin borrows the downstream input pin's
// allocator and also hands it to the output pin. Only when there is no downstream pin does it fall
// back to the base allocator.
HRESULT D_CSampleGrabberInPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  if (privateAllocator_) {
    *allocator = privateAllocator_;
    privateAllocator_->AddRef();
    return S_OK;
  }
  D_CTransformOutputPin* out = grabber_->OutputPin();
  if (out->IsConnected() && out->InputPin()) {
    const HRESULT r = out->InputPin()->GetAllocator(allocator);
    if (SUCCEEDED(r)) out->SetAllocator(*allocator);
    return r;
  }
  return D_CBaseInputPin::GetAllocator(allocator);
}

// With a delivery buffer set, upstream must use the private allocator. Any other allocator is
// refused, and the in-place pin's own handling is bypassed.
HRESULT D_CSampleGrabberInPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (privateAllocator_) {
    if (allocator != static_cast<IMemAllocator*>(privateAllocator_)) return E_FAIL;
    return D_CBaseInputPin::NotifyAllocator(allocator, readOnly);
  }
  return D_CTransInPlaceInputPin::NotifyAllocator(allocator, readOnly);
}

// The order of answers is: the delivery properties, then the downstream pin's requirements, then
// E_NOTIMPL.
HRESULT D_CSampleGrabberInPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  if (deliveryBuffer_) {
    *properties = deliveryProperties_;
    return S_OK;
  }
  D_CTransformOutputPin* out = grabber_->OutputPin();
  if (out->IsConnected() && out->InputPin()) return out->InputPin()->GetAllocatorRequirements(properties);
  return E_NOTIMPL;
}

// When the output is connected, the types on offer are those of the pin downstream. Otherwise
// GetMediaType's single type is offered.
HRESULT D_CSampleGrabberInPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  D_CTransformOutputPin* out = grabber_->OutputPin();
  if (out->IsConnected()) return out->GetConnected()->EnumMediaTypes(types);
  *types = new (std::nothrow) D_CEnumMediaTypes(this);
  return *types ? S_OK : E_OUTOFMEMORY;
}

// Offers one type, at position 0, that carries only the accepted major type.
HRESULT D_CSampleGrabberInPin::GetMediaType(int position, D_CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  type->InitMediaType();
  type->majortype = grabber_->AcceptedType().majortype;
  return S_OK;
}

// Every new connection type raises the flag. Transform passes it to the callback once and then
// clears it.
HRESULT D_CSampleGrabberInPin::SetMediaType(const D_CMediaType* type) {
  typeChanged_ = true;
  return D_CTransInPlaceInputPin::SetMediaType(type);
}

D_CSampleGrabber* D_CSampleGrabber::CreateInstance(IUnknown* outer, HRESULT* result) {
  HRESULT r = S_OK;
  auto* grabber = new (std::nothrow) D_CSampleGrabber(outer, &r, 0);
  if (!grabber) r = E_OUTOFMEMORY;
  // A grabber that was built but reported a failure is deleted, so the caller gets null along with
  // the failure code.
  if (grabber && FAILED(r)) {
    delete grabber;
    grabber = nullptr;
  }
  if (result) *result = r;
  return grabber;
}

// The creator's flag changes nothing this filter does, so it is not kept.
D_CSampleGrabber::D_CSampleGrabber(IUnknown* outer, HRESULT* result, BOOL /*flag*/)
    : D_CTransInPlaceFilter(u"SampleGrabber", outer, CLSID_D_CSampleGrabber) {
  D_CSampleGrabber::MakePins();
  // Reports E_OUTOFMEMORY when either pin is missing.
  if (result) *result = input_ && output_ ? S_OK : E_OUTOFMEMORY;
}

// Makes only the pins that do not exist yet. The input pin's result is not checked.
void D_CSampleGrabber::MakePins() {
  HRESULT r = S_OK;
  if (!input_) input_ = new (std::nothrow) D_CSampleGrabberInPin(this, &r);
  if (!output_) output_ = new (std::nothrow) D_CTransInPlaceOutputPin(this, &filterLock_, u"Output");
}

HRESULT D_CSampleGrabber::NonDelegatingQueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(interfaceId, IID_D_IGrabberSample)) {
    return D_GetInterface(static_cast<D_IGrabberSample*>(this), object);
  }
  return D_CTransInPlaceFilter::NonDelegatingQueryInterface(interfaceId, object);
}

// A zero GUID acts as a wildcard, checked in order: major type, then subtype, and the format type
// only when a subtype is set. Example: accepted major M with a zero subtype admits every subtype
// and format of M.
HRESULT D_CSampleGrabber::CheckInputType(const D_CMediaType* type) {
  D_CAutoLock hold(&grabberLock_);
  const GUID none{};
  if (IsEqualGUID(accepted_.majortype, none)) return S_OK;
  if (!IsEqualGUID(accepted_.majortype, type->majortype)) return kSampleGrabberTypeRefused;
  if (!IsEqualGUID(accepted_.subtype, none)) {
    if (!IsEqualGUID(accepted_.subtype, type->subtype)) return kSampleGrabberTypeRefused;
    if (!IsEqualGUID(accepted_.formattype, none) && !IsEqualGUID(accepted_.formattype, type->formattype)) {
      return kSampleGrabberTypeRefused;
    }
  }
  return S_OK;
}

// Samples not on the media stream go downstream without the callback. When the two pins use
// different allocators, the callback sees a copy, and that copy is what gets delivered and then
// released.
HRESULT D_CSampleGrabber::Receive(IMediaSample* sample) {
  if (input_->SampleProps().dwStreamId != AM_STREAM_MEDIA) {
    return output_->IsConnected() ? output_->Deliver(sample) : S_OK;
  }
  IMediaSample* copy = nullptr;
  if (UsingDifferentAllocators()) {
    copy = Copy(sample);
    if (!copy) return E_UNEXPECTED;
    sample = copy;
  }
  HRESULT r = Transform(sample);
  // Delivery happens only on exactly S_OK, so a callback returning S_FALSE drops the sample.
  if (r == S_OK && output_->IsConnected()) r = output_->Deliver(sample);
  if (copy) copy->Release();
  return r;
}

// GetTime's result is ignored, so a sample without times reports 0 plus the segment start.
// Example: sample start 100 with a segment start of 5000 reaches the callback as 5100.
HRESULT D_CSampleGrabber::Transform(IMediaSample* sample) {
  D_CAutoLock hold(&grabberLock_);
  if (!callback_) return S_OK;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  sample->GetTime(&start, &stop);
  auto* pin = static_cast<D_CSampleGrabberInPin*>(input_);
  start += pin->CurrentStartTime();
  stop += pin->CurrentStartTime();
  // The callback runs under grabberLock_, so SetCallback and SetAcceptedMediaType wait until it
  // returns.
  const HRESULT r = callback_(sample, &start, &stop, pin->TypeChanged() ? 1 : 0, user_);
  pin->ClearTypeChanged();
  return r;
}

HRESULT D_CSampleGrabber::SetAcceptedMediaType(const AM_MEDIA_TYPE* type) {
  D_CAutoLock hold(&grabberLock_);
  // A null type resets the filter to the empty type, which CheckInputType treats as accepting
  // everything.
  if (!type) {
    accepted_.InitMediaType();
    return S_OK;
  }
  accepted_ = *type;
  return S_OK;
}

HRESULT D_CSampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (!input_ || !input_->IsConnected()) return VFW_E_NOT_CONNECTED;
  return input_->ConnectionMediaType(type);
}

HRESULT D_CSampleGrabber::SetCallback(SAMPLECALLBACK callback, void* user) {
  D_CAutoLock hold(&grabberLock_);
  callback_ = callback;
  user_ = user;
  return S_OK;
}

HRESULT D_CSampleGrabber::SetDeliveryBuffer(ALLOCATOR_PROPERTIES properties, BYTE* buffer) {
  // Refused once either pin is connected, because the allocator is settled during connection.
  if (input_->IsConnected() || output_->IsConnected()) return E_INVALIDARG;
  return static_cast<D_CSampleGrabberInPin*>(input_)->SetDeliveryBuffer(properties, buffer);
}
