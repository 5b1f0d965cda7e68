// The transform and in-place transform filters of the DirectShow base classes with their pins.
#include "platform/include/dshow_base_classes.h"

#include <algorithm>
#include <cstring>

D_CTransformInputPin::D_CTransformInputPin(D_CTransformFilter* filter, D_CCritSec* lock, const char16_t* name)
    : D_CBaseInputPin(filter, lock, name), transform_(filter) {}

HRESULT D_CTransformInputPin::CheckConnect(IPin* pin) {
  // Each hook asks the filter with PINDIR_INPUT first and runs the base pin's step only when the
  // filter agrees.
  const HRESULT r = transform_->CheckConnect(PINDIR_INPUT, pin);
  return FAILED(r) ? r : D_CBaseInputPin::CheckConnect(pin);
}

HRESULT D_CTransformInputPin::BreakConnect() {
  // The filter's result is ignored, so the pin's allocator is always released.
  transform_->BreakConnect(PINDIR_INPUT);
  return D_CBaseInputPin::BreakConnect();
}

HRESULT D_CTransformInputPin::CompleteConnect(IPin* receivePin) {
  const HRESULT r = transform_->CompleteConnect(PINDIR_INPUT, receivePin);
  return FAILED(r) ? r : D_CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT D_CTransformInputPin::CheckMediaType(const D_CMediaType* type) {
  HRESULT r = transform_->CheckInputType(type);
  if (r != S_OK) return r;
  D_CTransformOutputPin* out = transform_->OutputPin();
  // Once the output is connected, a new input type must also convert to the output's current type,
  // not only pass CheckInputType.
  if (out && out->IsConnected()) r = transform_->CheckTransform(type, &out->CurrentMediaType());
  return r;
}

HRESULT D_CTransformInputPin::SetMediaType(const D_CMediaType* type) {
  const HRESULT r = D_CBaseInputPin::SetMediaType(type);
  return FAILED(r) ? r : transform_->SetMediaType(PINDIR_INPUT, type);
}

HRESULT D_CTransformInputPin::Receive(IMediaSample* sample) {
  // receiveLock_ is held for the whole sample, so D_CTransformFilter::Stop waits on it until the
  // sample is delivered or dropped.
  D_CAutoLock hold(&transform_->receiveLock_);
  const HRESULT r = D_CBaseInputPin::Receive(sample);
  // S_FALSE during a flush and VFW_E_WRONG_STATE while stopped are returned without calling the
  // filter.
  return r == S_OK ? transform_->Receive(sample) : r;
}

HRESULT D_CTransformInputPin::EndOfStream() {
  D_CAutoLock hold(&transform_->receiveLock_);
  // End of stream is sent under the same lock, so it cannot overtake a sample in flight, and it is
  // declined during a flush.
  const HRESULT r = CheckStreaming();
  return r == S_OK ? transform_->EndOfStream() : r;
}

HRESULT D_CTransformInputPin::BeginFlush() {
  // The flag is set before the flush goes downstream. receiveLock_ is not taken, so a flush can
  // begin while a sample is being processed.
  D_CBaseInputPin::BeginFlush();
  return transform_->BeginFlush();
}

HRESULT D_CTransformInputPin::EndFlush() {
  D_CBaseInputPin::EndFlush();
  return transform_->EndFlush();
}

HRESULT D_CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  D_CBasePin::NewSegment(start, stop, rate);
  return transform_->NewSegment(start, stop, rate);
}

D_CTransformOutputPin::D_CTransformOutputPin(D_CTransformFilter* filter, D_CCritSec* lock, const char16_t* name)
    : D_CBaseOutputPin(filter, lock, name), transform_(filter) {}

HRESULT D_CTransformOutputPin::CheckConnect(IPin* pin) {
  const HRESULT r = transform_->CheckConnect(PINDIR_OUTPUT, pin);
  return FAILED(r) ? r : D_CBaseOutputPin::CheckConnect(pin);
}

HRESULT D_CTransformOutputPin::BreakConnect() {
  transform_->BreakConnect(PINDIR_OUTPUT);
  return D_CBaseOutputPin::BreakConnect();
}

HRESULT D_CTransformOutputPin::CompleteConnect(IPin* receivePin) {
  const HRESULT r = transform_->CompleteConnect(PINDIR_OUTPUT, receivePin);
  return FAILED(r) ? r : D_CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT D_CTransformOutputPin::CheckMediaType(const D_CMediaType* type) {
  D_CTransformInputPin* in = transform_->InputPin();
  // Output types are judged against the input's current type, so while the input is unconnected
  // E_INVALIDARG rejects every type.
  if (!in || !in->IsConnected()) return E_INVALIDARG;
  return transform_->CheckTransform(&in->CurrentMediaType(), type);
}

HRESULT D_CTransformOutputPin::SetMediaType(const D_CMediaType* type) {
  const HRESULT r = D_CBaseOutputPin::SetMediaType(type);
  return FAILED(r) ? r : transform_->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT D_CTransformOutputPin::GetMediaType(int position, D_CMediaType* type) {
  D_CTransformInputPin* in = transform_->InputPin();
  // E_UNEXPECTED is not S_OK, so the output's enumerator offers nothing until the input connects.
  if (!in || !in->IsConnected()) return E_UNEXPECTED;
  return transform_->GetMediaType(position, type);
}

HRESULT D_CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  return transform_->DecideBufferSize(allocator, request);
}

D_CTransformFilter::D_CTransformFilter(const char16_t* name, IUnknown* outer, const GUID& classId)
    : D_CBaseFilter(name, outer, &filterLock_, classId) {}

D_CTransformFilter::~D_CTransformFilter() {
  // The pins count their references on this filter, so the filter deletes them directly.
  delete input_;
  delete output_;
}

void D_CTransformFilter::MakePins() {
  // Pins are created on the first GetPin or FindPin call rather than in the constructor, so an
  // override of MakePins is the one that runs.
  input_ = new D_CTransformInputPin(this, &filterLock_, u"XForm In");
  output_ = new D_CTransformOutputPin(this, &filterLock_, u"XForm Out");
}

D_CBasePin* D_CTransformFilter::GetPin(int index) {
  if (!input_) MakePins();
  if (index == 0) return input_;
  if (index == 1) return output_;
  return nullptr;
}

HRESULT D_CTransformFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!input_) MakePins();
  return D_CBaseFilter::FindPin(id, pin);
}

HRESULT D_CTransformFilter::Stop() {
  D_CAutoLock hold(&filterLock_);
  if (state_.load() == State_Stopped) return S_OK;
  // The input is made inactive first, outside receiveLock_. Taking receiveLock_ then waits for any
  // Receive in progress before the output allocator is decommitted and StopStreaming runs.
  if (input_) input_->Inactive();
  {
    // Waits for a sample in flight to finish before streaming stops.
    D_CAutoLock receiving(&receiveLock_);
    if (output_ && output_->IsConnected()) output_->Inactive();
    if (streaming_) StopStreaming();
    streaming_ = false;
  }
  // The results of Inactive and StopStreaming are dropped, and Stop returns S_OK.
  state_ = State_Stopped;
  return S_OK;
}

HRESULT D_CTransformFilter::Pause() {
  D_CAutoLock hold(&filterLock_);
  const HRESULT r = D_CBaseFilter::Pause();
  if (FAILED(r)) return r;
  // StartStreaming runs once per stopped-to-paused step, and only with a connected input.
  // streaming_ makes Stop call StopStreaming only after StartStreaming succeeded. If
  // StartStreaming fails, the base call has already set state_ to paused.
  if (!streaming_ && input_ && input_->IsConnected()) {
    const HRESULT s = StartStreaming();
    if (FAILED(s)) return s;
    streaming_ = true;
  }
  return S_OK;
}

HRESULT D_CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT D_CTransformFilter::Receive(IMediaSample* sample) {
  // With nothing downstream, the sample is consumed and dropped with S_OK.
  if (!output_->IsConnected()) return S_OK;
  IMediaSample* out = nullptr;
  // Each input sample gets a fresh buffer from the output pin's allocator, and a pin without one
  // returns VFW_E_NO_ALLOCATOR.
  HRESULT r = output_->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(r)) return r;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  // Any GetTime result other than VFW_E_SAMPLE_TIME_NOT_SET counts as having times, and they are
  // copied.
  if (sample->GetTime(&start, &stop) != VFW_E_SAMPLE_TIME_NOT_SET) out->SetTime(&start, &stop);
  out->SetSyncPoint(sample->IsSyncPoint() == S_OK);
  out->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
  // S_OK delivers the output sample, S_FALSE drops it as a success, and any other code is
  // returned. out is released on every path.
  r = Transform(sample, out);
  if (r == S_OK) r = output_->Deliver(out);
  else if (r == S_FALSE) r = S_OK;
  out->Release();
  return r;
}

// Each notification is forwarded only when the output is connected, and answers S_OK otherwise.
HRESULT D_CTransformFilter::EndOfStream() { return output_->IsConnected() ? output_->DeliverEndOfStream() : S_OK; }

HRESULT D_CTransformFilter::BeginFlush() { return output_->IsConnected() ? output_->DeliverBeginFlush() : S_OK; }

HRESULT D_CTransformFilter::EndFlush() { return output_->IsConnected() ? output_->DeliverEndFlush() : S_OK; }

HRESULT D_CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return output_->IsConnected() ? output_->DeliverNewSegment(start, stop, rate) : S_OK;
}

D_CTransInPlaceInputPin::D_CTransInPlaceInputPin(D_CTransInPlaceFilter* filter, D_CCritSec* lock,
                                                 const char16_t* name)
    : D_CTransformInputPin(filter, lock, name), inPlace_(filter) {}

HRESULT D_CTransInPlaceInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  D_CTransformOutputPin* out = transform_->OutputPin();
  // With the output connected, upstream is offered the downstream pin's allocator, so the buffers
  // upstream fills can go downstream unchanged.
  if (out->IsConnected() && out->InputPin()) return out->InputPin()->GetAllocator(allocator);
  return D_CBaseInputPin::GetAllocator(allocator);
}

HRESULT D_CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  const HRESULT r = D_CBaseInputPin::NotifyAllocator(allocator, readOnly);
  if (FAILED(r)) return r;
  // The downstream pin takes the same allocator when it can; otherwise samples are copied across.
  D_CTransformOutputPin* out = transform_->OutputPin();
  // A downstream failure is not reported, and this call returns S_OK once the local pin has stored
  // the allocator.
  if (out->IsConnected() && out->InputPin() && SUCCEEDED(out->InputPin()->NotifyAllocator(allocator, readOnly))) {
    out->SetAllocator(allocator);
  }
  return S_OK;
}

HRESULT D_CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  D_CTransformOutputPin* out = transform_->OutputPin();
  // Upstream sees downstream's buffer requirements. With nothing downstream the answer is
  // E_NOTIMPL, as in the base input pin.
  if (out->IsConnected() && out->InputPin()) return out->InputPin()->GetAllocatorRequirements(properties);
  return E_NOTIMPL;
}

HRESULT D_CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** types) {
  D_CTransformOutputPin* out = transform_->OutputPin();
  // Once the output is connected, the input offers the downstream pin's types, because one type
  // passes through both sides.
  if (out->IsConnected()) return out->GetConnected()->EnumMediaTypes(types);
  return D_CBasePin::EnumMediaTypes(types);
}

HRESULT D_CTransInPlaceInputPin::CheckMediaType(const D_CMediaType* type) {
  const HRESULT r = transform_->CheckInputType(type);
  if (r != S_OK) return r;
  D_CTransformOutputPin* out = transform_->OutputPin();
  // With a connected output, the downstream pin must also accept the type. Its S_FALSE becomes
  // this pin's answer and rejects the type.
  if (out->IsConnected()) return out->GetConnected()->QueryAccept(type);
  return S_OK;
}

D_CTransInPlaceOutputPin::D_CTransInPlaceOutputPin(D_CTransInPlaceFilter* filter, D_CCritSec* lock,
                                                   const char16_t* name)
    : D_CTransformOutputPin(filter, lock, name), inPlace_(filter) {}

HRESULT D_CTransInPlaceOutputPin::CheckMediaType(const D_CMediaType* type) {
  const HRESULT r = transform_->CheckInputType(type);
  if (r != S_OK) return r;
  // One type on both sides once the input is connected.
  D_CTransformInputPin* in = transform_->InputPin();
  // Equality here is operator== on AM_MEDIA_TYPE: major type, subtype and format type, plus the
  // format bytes.
  if (in->IsConnected() && !(in->CurrentMediaType() == *type)) return S_FALSE;
  return S_OK;
}

HRESULT D_CTransInPlaceOutputPin::GetMediaType(int position, D_CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  D_CTransformInputPin* in = transform_->InputPin();
  // At most one type is offered, the input's current type at position 0. Position 1 gives
  // VFW_S_NO_MORE_ITEMS, as does every position before the input connects.
  if (!in->IsConnected() || position > 0) return VFW_S_NO_MORE_ITEMS;
  *type = in->CurrentMediaType();
  return S_OK;
}

HRESULT D_CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (!pin) return E_POINTER;
  // The upstream allocator first, so that samples pass without a copy.
  IMemAllocator* upstream = transform_->InputPin()->PeekAllocator();
  if (upstream && SUCCEEDED(pin->NotifyAllocator(upstream, 0))) {
    // The upstream pointer gets its own reference before it is handed out. Without one, or when
    // downstream refuses it, the base choice runs, and the two sides then use different
    // allocators, so Receive copies.
    upstream->AddRef();
    *allocator = upstream;
    return S_OK;
  }
  return D_CBaseOutputPin::DecideAllocator(pin, allocator);
}

D_CTransInPlaceFilter::D_CTransInPlaceFilter(const char16_t* name, IUnknown* outer, const GUID& classId)
    : D_CTransformFilter(name, outer, classId) {}

void D_CTransInPlaceFilter::MakePins() {
  // These pins replace the plain transform pins, because GetPin and FindPin call this override.
  input_ = new D_CTransInPlaceInputPin(this, &filterLock_, u"Input");
  output_ = new D_CTransInPlaceOutputPin(this, &filterLock_, u"Output");
}

HRESULT D_CTransInPlaceFilter::CheckTransform(const D_CMediaType* in, const D_CMediaType*) {
  // The output type is not checked here. D_CTransInPlaceOutputPin::CheckMediaType demands that it
  // equal the input type.
  return CheckInputType(in);
}

HRESULT D_CTransInPlaceFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES wanted = *request;
  IMemAllocator* upstream = input_ ? input_->PeekAllocator() : nullptr;
  // An upstream allocator's properties replace the whole request, so the requirements passed in
  // are dropped. For example, an upstream allocator reporting 0 buffers of 0 bytes becomes 1
  // buffer of 4096 bytes aligned to 1.
  if (upstream) upstream->GetProperties(&wanted);
  // At least one buffer of at least the upstream size; 4096 bytes when nobody said.
  if (wanted.cBuffers < 1) wanted.cBuffers = 1;
  if (wanted.cbBuffer < 1) wanted.cbBuffer = 4096;
  if (wanted.cbAlign < 1) wanted.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  // The properties the allocator settles on are not checked.
  return allocator->SetProperties(&wanted, &actual);
}

// Any connection is accepted, with no filter-level step.
HRESULT D_CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

bool D_CTransInPlaceFilter::UsingDifferentAllocators() const {
  // This compares pointers. A copy is needed whenever the output uses an allocator other than the
  // one upstream notified, including when upstream notified none and the output has one.
  return input_->PeekAllocator() != output_->Allocator();
}

IMediaSample* D_CTransInPlaceFilter::Copy(IMediaSample* source) {
  IMediaSample* out = nullptr;
  if (FAILED(output_->GetDeliveryBuffer(&out, nullptr, nullptr, 0)) || !out) return nullptr;
  BYTE* from = nullptr;
  BYTE* to = nullptr;
  source->GetPointer(&from);
  out->GetPointer(&to);
  // Data longer than the output buffer is cut: 6000 bytes into a 4096-byte buffer copies 4096 and
  // sets that as the actual length.
  const long length = std::min(source->GetActualDataLength(), out->GetSize());
  if (length > 0) std::memcpy(to, from, static_cast<size_t>(length));
  out->SetActualDataLength(length);
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  if (source->GetTime(&start, &stop) != VFW_E_SAMPLE_TIME_NOT_SET) out->SetTime(&start, &stop);
  LONGLONG mediaStart = 0;
  LONGLONG mediaStop = 0;
  if (source->GetMediaTime(&mediaStart, &mediaStop) == S_OK) out->SetMediaTime(&mediaStart, &mediaStop);
  out->SetSyncPoint(source->IsSyncPoint() == S_OK);
  out->SetPreroll(source->IsPreroll() == S_OK);
  out->SetDiscontinuity(source->IsDiscontinuity() == S_OK);
  AM_MEDIA_TYPE* type = nullptr;
  // The sample's type arrives as a CoTaskMem copy, which is freed here after SetMediaType.
  if (source->GetMediaType(&type) == S_OK) {
    out->SetMediaType(type);
    D_DeleteMediaType(type);
  }
  // The caller owns the returned sample reference.
  return out;
}

HRESULT D_CTransInPlaceFilter::Receive(IMediaSample* sample) {
  IMediaSample* copy = nullptr;
  if (UsingDifferentAllocators()) {
    copy = Copy(sample);
    // A failed copy returns E_UNEXPECTED without transforming anything.
    if (!copy) return E_UNEXPECTED;
    sample = copy;
  }
  // Transform works on the buffer in place. When no copy was made, the upstream sample itself goes
  // downstream.
  HRESULT r = Transform(sample);
  if (r == S_OK) r = output_->IsConnected() ? output_->Deliver(sample) : S_OK;
  else if (r == S_FALSE) r = S_OK;
  // The copy is released only after Deliver, which is the point where downstream has taken what it
  // needs.
  if (copy) copy->Release();
  return r;
}
