// Pins of the DirectShow base classes: media-type agreement, allocator agreement and delivery.
#include "platform/include/dshow_base_classes.h"

// Pins are not aggregated, since outer is null, and lock_ is the lock the filter hands in.
D_CBasePin::D_CBasePin(D_CBaseFilter* filter, D_CCritSec* lock, const char16_t* name, PIN_DIRECTION direction)
    : D_CUnknown(nullptr), filter_(filter), lock_(lock), name_(name ? name : u""), direction_(direction) {}

D_CBasePin::~D_CBasePin() {
  if (connected_) connected_->Release();
}

HRESULT D_CBasePin::NonDelegatingQueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(interfaceId, IID_IPin)) return D_GetInterface(static_cast<IPin*>(this), object);
  return D_CUnknown::NonDelegatingQueryInterface(interfaceId, object);
}

// A pin keeps no count of its own: references land on the filter, so holding a pin keeps its
// filter alive.
ULONG D_CBasePin::NonDelegatingAddRef() { return filter_->AddRef(); }

ULONG D_CBasePin::NonDelegatingRelease() { return filter_->Release(); }

HRESULT D_CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  D_CAutoLock hold(lock_);
  if (connected_) return VFW_E_ALREADY_CONNECTED;
  if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
  // With a null type, partial stays an empty type whose zero GUIDs match every candidate in
  // MatchesPartial.
  D_CMediaType partial;
  if (type) partial = *type;
  return AgreeMediaType(receivePin, &partial);
}

HRESULT D_CBasePin::AttemptConnection(IPin* receivePin, const D_CMediaType* type) {
  // The steps run in order: check the peer, check the type, record the peer, store the type, let
  // the peer accept, then complete. From the point connected_ takes a reference, every failure is
  // undone further down.
  HRESULT r = CheckConnect(receivePin);
  if (FAILED(r)) {
    BreakConnect();
    return r;
  }
  if (CheckMediaType(type) != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  connected_ = receivePin;
  connected_->AddRef();
  r = SetMediaType(type);
  if (SUCCEEDED(r)) r = receivePin->ReceiveConnection(this, type);
  if (SUCCEEDED(r)) {
    r = CompleteConnect(receivePin);
    if (SUCCEEDED(r)) return S_OK;
    // The peer is told to disconnect only when its ReceiveConnection succeeded and the local
    // CompleteConnect then failed.
    receivePin->Disconnect();
  }
  BreakConnect();
  if (connected_) connected_->Release();
  connected_ = nullptr;
  return FAILED(r) ? r : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT D_CBasePin::TryMediaTypes(IPin* receivePin, const D_CMediaType* partial, IEnumMediaTypes* types) {
  if (!types) return E_FAIL;
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  // Reset makes each search start from the first type, even on an enumerator that has been used
  // before.
  types->Reset();
  for (;;) {
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 0;
    // The end of the list, or a partial fetch, ends the search with the last failure. If no
    // candidate matched partial, the result is VFW_E_NO_ACCEPTABLE_TYPES.
    if (types->Next(1, &type, &fetched) != S_OK || fetched != 1) return last;
    const D_CMediaType candidate(*type);
    // The candidate is a private copy, so the enumerator's CoTaskMem block is freed at once.
    D_DeleteMediaType(type);
    if (!candidate.MatchesPartial(partial)) continue;
    const HRESULT r = AttemptConnection(receivePin, &candidate);
    // The first candidate that connects wins, and later types are not tried.
    if (SUCCEEDED(r)) return r;
    last = r;
  }
}

HRESULT D_CBasePin::AgreeMediaType(IPin* receivePin, const D_CMediaType* partial) {
  // A fully given type (major, sub and format set) is tried as it is.
  const GUID none{};
  if (partial->IsValid() && !IsEqualGUID(partial->subtype, none) && !IsEqualGUID(partial->formattype, none)) {
    return AttemptConnection(receivePin, partial);
  }
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  // The input pin's types first, then our own.
  for (int pass = 0; pass < 2; ++pass) {
    IEnumMediaTypes* types = nullptr;
    // For an output pin, pass 0 uses receivePin's list: (true) == (true) gives theirs. For an
    // input pin, pass 0 gives (true) == (false), so its own list comes first.
    const bool theirs = (pass == 0) == (direction_ == PINDIR_OUTPUT);
    const HRESULT e = theirs ? receivePin->EnumMediaTypes(&types) : EnumMediaTypes(&types);
    // A side that cannot enumerate is passed over, and the other side's list is still tried.
    if (SUCCEEDED(e) && types) {
      const HRESULT r = TryMediaTypes(receivePin, partial, types);
      types->Release();
      if (SUCCEEDED(r)) return r;
      last = r;
    }
  }
  return last;
}

// This is the receiving side of AttemptConnection: the same checks and type store, but the
// connector is not called back. On failure, the reference to connector is dropped before
// BreakConnect runs.
HRESULT D_CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  D_CAutoLock hold(lock_);
  if (connected_) return VFW_E_ALREADY_CONNECTED;
  if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
  HRESULT r = CheckConnect(connector);
  if (FAILED(r)) {
    BreakConnect();
    return r;
  }
  const D_CMediaType mt(*type);
  if (CheckMediaType(&mt) != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  connected_ = connector;
  connected_->AddRef();
  r = SetMediaType(&mt);
  if (SUCCEEDED(r)) r = CompleteConnect(connector);
  if (SUCCEEDED(r)) return S_OK;
  connected_->Release();
  connected_ = nullptr;
  BreakConnect();
  return r;
}

HRESULT D_CBasePin::Disconnect() {
  D_CAutoLock hold(lock_);
  // Disconnecting while running or paused is refused, and an unconnected pin answers S_FALSE.
  if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
  if (!connected_) return S_FALSE;
  const HRESULT r = BreakConnect();
  // A failing BreakConnect leaves the pin connected.
  if (FAILED(r)) return r;
  connected_->Release();
  connected_ = nullptr;
  return S_OK;
}

HRESULT D_CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  D_CAutoLock hold(lock_);
  *pin = connected_;
  if (!connected_) return VFW_E_NOT_CONNECTED;
  connected_->AddRef();
  return S_OK;
}

HRESULT D_CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  D_CAutoLock hold(lock_);
  if (!connected_) {
    *type = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return D_CopyMediaType(type, &mt_);
}

HRESULT D_CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  // The caller owns the filter reference in pFilter and must release it, as FindPin does.
  info->pFilter = filter_;
  filter_->AddRef();
  info->dir = direction_;
  size_t i = 0;
  // Names are cut to 127 characters, in the same way as in QueryFilterInfo.
  for (; i < name_.size() && i < 127; ++i) info->achName[i] = name_[i];
  info->achName[i] = 0;
  return S_OK;
}

HRESULT D_CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

HRESULT D_CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  const D_CMediaType mt(*type);
  // Every answer other than S_OK, errors included, is reported as S_FALSE.
  return CheckMediaType(&mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT D_CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  *types = new D_CEnumMediaTypes(this);
  return S_OK;
}

HRESULT D_CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  // The segment values are stored without taking lock_.
  segmentStart_ = start;
  segmentStop_ = stop;
  rate_ = rate;
  return S_OK;
}

HRESULT D_CBasePin::GetMediaType(int position, D_CMediaType*) {
  // The base pin offers no types. Index 0 already answers VFW_S_NO_MORE_ITEMS, which ends
  // D_CEnumMediaTypes::Next because it is not S_OK.
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT D_CBasePin::SetMediaType(const D_CMediaType* type) {
  // mt_ takes its own copy of the format block, so the caller may free its type afterwards.
  mt_ = *type;
  return S_OK;
}

HRESULT D_CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION other;
  if (FAILED(pin->QueryDirection(&other))) return E_FAIL;
  // Two pins of the same direction cannot connect, and a peer that cannot report its direction
  // gives E_FAIL.
  return other == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT D_CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT D_CBasePin::BreakConnect() { return S_OK; }

D_CBaseOutputPin::D_CBaseOutputPin(D_CBaseFilter* filter, D_CCritSec* lock, const char16_t* name)
    : D_CBasePin(filter, lock, name, PINDIR_OUTPUT) {}

// Inside a destructor the virtual call resolves to D_CBaseOutputPin::BreakConnect, so allocator_
// and inputPin_ are released here even when a derived pin overrides BreakConnect.
D_CBaseOutputPin::~D_CBaseOutputPin() { BreakConnect(); }

HRESULT D_CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT r = D_CBasePin::CheckConnect(pin);
  if (FAILED(r)) return r;
  // The QueryInterface reference to the peer's IMemInputPin stays in inputPin_ until BreakConnect.
  // Any failure is reported as E_NOINTERFACE.
  r = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&inputPin_));
  return FAILED(r) ? E_NOINTERFACE : S_OK;
}

// Both connection paths run CheckConnect before CompleteConnect, so inputPin_ is already set here.
// The chosen allocator lands in allocator_.
HRESULT D_CBaseOutputPin::CompleteConnect(IPin*) { return DecideAllocator(inputPin_, &allocator_); }

HRESULT D_CBaseOutputPin::BreakConnect() {
  if (allocator_) {
    // The allocator is decommitted before the pin's reference is dropped.
    allocator_->Decommit();
    allocator_->Release();
    allocator_ = nullptr;
  }
  if (inputPin_) {
    inputPin_->Release();
    inputPin_ = nullptr;
  }
  return S_OK;
}

HRESULT D_CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
  auto* a = new D_CMemAllocator();
  return a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
}

HRESULT D_CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (!pin) return E_POINTER;
  *allocator = nullptr;
  ALLOCATOR_PROPERTIES wanted{};
  // The result is ignored: an input pin answering E_NOTIMPL leaves wanted zeroed, and a zero
  // alignment then becomes 1.
  pin->GetAllocatorRequirements(&wanted);
  if (wanted.cbAlign == 0) wanted.cbAlign = 1;
  // The input pin's allocator is tried first. If it cannot be sized or the pin rejects it, a new
  // allocator from InitAllocator gets the same request.
  HRESULT r = pin->GetAllocator(allocator);
  if (SUCCEEDED(r)) {
    r = DecideBufferSize(*allocator, &wanted);
    if (SUCCEEDED(r)) r = pin->NotifyAllocator(*allocator, 0);
    if (SUCCEEDED(r)) return S_OK;
  }
  // A failed attempt releases its reference, so the next attempt starts from null.
  if (*allocator) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  r = InitAllocator(allocator);
  if (SUCCEEDED(r)) {
    r = DecideBufferSize(*allocator, &wanted);
    if (SUCCEEDED(r)) r = pin->NotifyAllocator(*allocator, 0);
    if (SUCCEEDED(r)) return S_OK;
  }
  if (*allocator) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  // When both attempts fail, the last error is returned with *allocator null.
  return r;
}

void D_CBaseOutputPin::SetAllocator(IMemAllocator* allocator) {
  // The new allocator is AddRef'd before the old one is released, so passing the allocator already
  // held keeps it alive. Null clears it.
  if (allocator) allocator->AddRef();
  if (allocator_) allocator_->Release();
  allocator_ = allocator;
}

// D_CBaseFilter calls Active on pause and Inactive on stop. Without an allocator both fail with
// VFW_E_NO_ALLOCATOR, and that failure ends Pause.
HRESULT D_CBaseOutputPin::Active() { return allocator_ ? allocator_->Commit() : VFW_E_NO_ALLOCATOR; }

HRESULT D_CBaseOutputPin::Inactive() { return allocator_ ? allocator_->Decommit() : VFW_E_NO_ALLOCATOR; }

HRESULT D_CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                            DWORD flags) {
  if (!allocator_) return VFW_E_NO_ALLOCATOR;
  // The caller owns the sample reference that is returned.
  return allocator_->GetBuffer(sample, start, stop, flags);
}

HRESULT D_CBaseOutputPin::Deliver(IMediaSample* sample) {
  // Samples go through the IMemInputPin taken in CheckConnect, while the notifications below go
  // through the IPin in connected_.
  return inputPin_ ? inputPin_->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT D_CBaseOutputPin::DeliverEndOfStream() { return connected_ ? connected_->EndOfStream() : VFW_E_NOT_CONNECTED; }

HRESULT D_CBaseOutputPin::DeliverBeginFlush() { return connected_ ? connected_->BeginFlush() : VFW_E_NOT_CONNECTED; }

HRESULT D_CBaseOutputPin::DeliverEndFlush() { return connected_ ? connected_->EndFlush() : VFW_E_NOT_CONNECTED; }

HRESULT D_CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return connected_ ? connected_->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

D_CBaseInputPin::D_CBaseInputPin(D_CBaseFilter* filter, D_CCritSec* lock, const char16_t* name)
    : D_CBasePin(filter, lock, name, PINDIR_INPUT) {}

D_CBaseInputPin::~D_CBaseInputPin() {
  if (allocator_) allocator_->Release();
}

HRESULT D_CBaseInputPin::NonDelegatingQueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(interfaceId, IID_IMemInputPin)) return D_GetInterface(static_cast<IMemInputPin*>(this), object);
  return D_CBasePin::NonDelegatingQueryInterface(interfaceId, object);
}

HRESULT D_CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  D_CAutoLock hold(lock_);
  // The allocator is created on the first request. The pin keeps one reference in allocator_ and
  // the caller gets another.
  if (!allocator_) {
    auto* a = new D_CMemAllocator();
    a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&allocator_));
  }
  allocator_->AddRef();
  *allocator = allocator_;
  return S_OK;
}

HRESULT D_CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_POINTER;
  D_CAutoLock hold(lock_);
  // The allocator is AddRef'd first, so notifying the same allocator again does not destroy it.
  allocator->AddRef();
  if (allocator_) allocator_->Release();
  allocator_ = allocator;
  readOnly_ = readOnly != 0;
  return S_OK;
}

// Without requirements, DecideAllocator works from a zeroed request with alignment 1.
HRESULT D_CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT D_CBaseInputPin::CheckStreaming() {
  // Samples are refused while the filter is stopped and declined with S_FALSE during a flush.
  // Receive passes either answer on without looking at the sample.
  if (filter_->IsStopped()) return VFW_E_WRONG_STATE;
  if (flushing_.load()) return S_FALSE;
  return S_OK;
}

HRESULT D_CBaseInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  const HRESULT r = CheckStreaming();
  if (r != S_OK) return r;
  IMediaSample2* second = nullptr;
  // IMediaSample2 fills sampleProps_ in one call. Otherwise the same fields are built from the
  // IMediaSample getters.
  if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&second)))) {
    second->GetProperties(sizeof(sampleProps_), reinterpret_cast<BYTE*>(&sampleProps_));
    second->Release();
  } else {
    sampleProps_ = AM_SAMPLE2_PROPERTIES{};
    sampleProps_.cbData = sizeof(sampleProps_);
    sampleProps_.dwStreamId = AM_STREAM_MEDIA;
    sampleProps_.lActual = sample->GetActualDataLength();
    sampleProps_.cbBuffer = sample->GetSize();
    sample->GetPointer(&sampleProps_.pbBuffer);
    if (sample->GetTime(&sampleProps_.tStart, &sampleProps_.tStop) == S_OK) {
      // Only the time flags are set on this path, so AM_SAMPLE_TYPECHANGED is seen only on samples
      // that expose IMediaSample2.
      sampleProps_.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    }
  }
  // A type change must carry a type this pin accepts. Beyond that check, the base Receive does no
  // processing.
  if (sampleProps_.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
    if (!sampleProps_.pMediaType) return VFW_E_INVALIDMEDIATYPE;
    const D_CMediaType type(*sampleProps_.pMediaType);
    if (CheckMediaType(&type) != S_OK) return VFW_E_INVALIDMEDIATYPE;
  }
  return S_OK;
}

HRESULT D_CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (!samples || !processed) return E_POINTER;
  *processed = 0;
  HRESULT r = S_OK;
  // The loop stops at the first result other than S_OK, and *processed counts the successes. Three
  // samples with the second returning S_FALSE give *processed 1 and S_FALSE, and a count of 0
  // returns S_OK.
  while (count-- > 0) {
    r = Receive(samples[*processed]);
    if (r != S_OK) break;
    ++*processed;
  }
  return r;
}

HRESULT D_CBaseInputPin::BeginFlush() {
  // Only the flag is set here; CheckStreaming reads it.
  flushing_ = true;
  return S_OK;
}

HRESULT D_CBaseInputPin::EndFlush() {
  flushing_ = false;
  return S_OK;
}

HRESULT D_CBaseInputPin::BreakConnect() {
  if (allocator_) {
    allocator_->Decommit();
    allocator_->Release();
    allocator_ = nullptr;
  }
  return S_OK;
}

HRESULT D_CBaseInputPin::Inactive() {
  // Going inactive also ends any flush, so samples are not declined after the next pause.
  flushing_ = false;
  return allocator_ ? allocator_->Decommit() : S_OK;
}
