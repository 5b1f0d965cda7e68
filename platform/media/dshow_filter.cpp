// The base filter of the DirectShow base classes and the enumerators of pins and media types.
#include "platform/include/dshow_base_classes.h"

D_CBaseFilter::D_CBaseFilter(const char16_t* name, IUnknown* outer, D_CCritSec* lock, const GUID& classId)
    : D_CUnknown(outer), lock_(lock), classId_(classId), name_(name ? name : u"") {}

D_CBaseFilter::~D_CBaseFilter() {
  // clock_ holds the reference taken in SetSyncSource, and it is dropped here.
  if (clock_) clock_->Release();
}

HRESULT D_CBaseFilter::NonDelegatingQueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  // Both interface ids are answered with the same IBaseFilter pointer, so the single AddRef inside
  // D_GetInterface covers either one.
  if (IsEqualGUID(interfaceId, IID_IBaseFilter) || IsEqualGUID(interfaceId, IID_IMediaFilter)) {
    return D_GetInterface(static_cast<IBaseFilter*>(this), object);
  }
  return D_CUnknown::NonDelegatingQueryInterface(interfaceId, object);
}

HRESULT D_CBaseFilter::GetClassID(GUID* classId) {
  if (!classId) return E_POINTER;
  *classId = classId_;
  return S_OK;
}

HRESULT D_CBaseFilter::Stop() {
  D_CAutoLock hold(lock_);
  HRESULT result = S_OK;
  // Stopping a filter that is already stopped skips the pins and still returns S_OK, and state_ is
  // set to stopped on both paths.
  if (state_.load() != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      D_CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        const HRESULT r = pin->Inactive();
        // Every connected pin is made inactive even after one fails, and only the first failure is
        // reported: if pins 0 and 1 both fail, the code from pin 0 comes back.
        if (FAILED(r) && SUCCEEDED(result)) result = r;
      }
    }
  }
  state_ = State_Stopped;
  return result;
}

HRESULT D_CBaseFilter::Pause() {
  D_CAutoLock hold(lock_);
  // Pins are activated only on the stopped-to-paused step, so pausing a running filter only
  // changes state_. The first pin whose Active fails ends the call with state_ unchanged, while
  // earlier pins stay active.
  if (state_.load() == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      D_CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        const HRESULT r = pin->Active();
        if (FAILED(r)) return r;
      }
    }
  }
  state_ = State_Paused;
  return S_OK;
}

HRESULT D_CBaseFilter::Run(REFERENCE_TIME start) {
  D_CAutoLock hold(lock_);
  // Run from stopped passes through Pause first, so the pins are active before state_ becomes
  // running. From paused, only start_ and state_ change.
  if (state_.load() == State_Stopped) {
    const HRESULT r = Pause();
    if (FAILED(r)) return r;
  }
  start_ = start;
  state_ = State_Running;
  return S_OK;
}

HRESULT D_CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  // state_ is read without lock_, and the timeout argument is ignored.
  if (!state) return E_POINTER;
  *state = state_.load();
  return S_OK;
}

HRESULT D_CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  D_CAutoLock hold(lock_);
  // The new clock is AddRef'd before the old one is released, so passing the clock already held
  // does not destroy it between the two calls. A null clock clears clock_.
  if (clock) clock->AddRef();
  if (clock_) clock_->Release();
  clock_ = clock;
  return S_OK;
}

HRESULT D_CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  D_CAutoLock hold(lock_);
  *clock = clock_;
  // The caller receives its own reference, or null with S_OK when no clock is set.
  if (clock_) clock_->AddRef();
  return S_OK;
}

HRESULT D_CBaseFilter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  *pins = new D_CEnumPins(this);
  return S_OK;
}

HRESULT D_CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  *pin = nullptr;
  for (int i = 0; i < GetPinCount(); ++i) {
    D_CBasePin* p = GetPin(i);
    PIN_INFO info{};
    // QueryPinInfo AddRefs the filter into info.pFilter, so that reference is released straight
    // away. Pins that are null or fail the query are skipped.
    if (!p || FAILED(p->QueryPinInfo(&info))) continue;
    info.pFilter->Release();
    // Names must match exactly, case included. The first match wins and the caller gets an
    // AddRef'd pin, while no match leaves *pin null with VFW_E_NOT_FOUND.
    if (std::u16string(info.achName) == id) {
      *pin = p;
      p->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT D_CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  size_t i = 0;
  // At most 127 characters are copied and the terminator goes right after them, so a 200-character
  // name arrives cut to 127 characters with the terminator at index 127.
  for (; i < name_.size() && i < 127; ++i) info->achName[i] = name_[i];
  info->achName[i] = 0;
  // The caller gets its own reference to graph_, while JoinFilterGraph stores the graph without
  // calling AddRef.
  info->pGraph = graph_;
  if (graph_) graph_->AddRef();
  return S_OK;
}

HRESULT D_CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  D_CAutoLock hold(lock_);
  graph_ = graph;
  // A null name keeps the current name, and a null graph clears graph_.
  if (name) name_ = name;
  return S_OK;
}

D_CEnumPins::D_CEnumPins(D_CBaseFilter* filter, int position) : filter_(filter), position_(position) {
  // Holding the filter keeps GetPin and GetPinCount callable for the enumerator's whole life.
  filter_->AddRef();
}

D_CEnumPins::~D_CEnumPins() { filter_->Release(); }

HRESULT D_CEnumPins::QueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(interfaceId, IID_IEnumPins)) return D_GetInterface(this, object);
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG D_CEnumPins::AddRef() { return static_cast<ULONG>(++references_); }

ULONG D_CEnumPins::Release() {
  const long left = --references_;
  // The enumerator deletes itself when the last reference is released.
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT D_CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (!pins) return E_POINTER;
  ULONG n = 0;
  // position_ moves past null pins too, so they are skipped rather than ending the run. Getting
  // fewer pins than count returns S_FALSE: with two pins and count 3, fetched is 2.
  while (n < count && position_ < filter_->GetPinCount()) {
    D_CBasePin* pin = filter_->GetPin(position_++);
    if (!pin) continue;
    pin->AddRef();
    pins[n++] = pin;
  }
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

HRESULT D_CEnumPins::Skip(ULONG count) {
  const int left = filter_->GetPinCount() - position_;
  // A negative remainder is clamped to 0 before the unsigned compare, so a position past the end
  // cannot become a huge ULONG. Too few pins returns S_FALSE without moving: at position 1 of 2
  // pins, Skip(2) leaves the position at 1.
  if (static_cast<ULONG>(left < 0 ? 0 : left) < count) return S_FALSE;
  position_ += static_cast<int>(count);
  return S_OK;
}

HRESULT D_CEnumPins::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT D_CEnumPins::Clone(IEnumPins** copy) {
  if (!copy) return E_POINTER;
  *copy = new D_CEnumPins(filter_, position_);
  return S_OK;
}

D_CEnumMediaTypes::D_CEnumMediaTypes(D_CBasePin* pin, int position) : pin_(pin), position_(position) {
  pin_->AddRef();
}

D_CEnumMediaTypes::~D_CEnumMediaTypes() { pin_->Release(); }

HRESULT D_CEnumMediaTypes::QueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(interfaceId, IID_IEnumMediaTypes)) return D_GetInterface(this, object);
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG D_CEnumMediaTypes::AddRef() { return static_cast<ULONG>(++references_); }

ULONG D_CEnumMediaTypes::Release() {
  const long left = --references_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT D_CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (!types) return E_POINTER;
  ULONG n = 0;
  while (n < count) {
    D_CMediaType type;
    // Any result other than S_OK ends the run, including VFW_S_NO_MORE_ITEMS. position_ advances
    // before the copy is made, so a type whose copy fails is not offered again.
    if (pin_->GetMediaType(position_, &type) != S_OK) break;
    ++position_;
    // Each entry is a CoTaskMem block from D_CreateMediaType, and the caller frees it with
    // D_DeleteMediaType, as TryMediaTypes does.
    types[n] = D_CreateMediaType(&type);
    if (!types[n]) break;
    ++n;
  }
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

HRESULT D_CEnumMediaTypes::Skip(ULONG count) {
  // position_ first moves by the full count, then the last skipped index is probed. From position
  // 0, Skip(3) asks for index 2 and returns S_FALSE if the pin has fewer than three types, with
  // position_ still moved to 3.
  position_ += static_cast<int>(count);
  D_CMediaType type;
  return pin_->GetMediaType(position_ - 1, &type) == S_OK ? S_OK : S_FALSE;
}

HRESULT D_CEnumMediaTypes::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT D_CEnumMediaTypes::Clone(IEnumMediaTypes** copy) {
  if (!copy) return E_POINTER;
  *copy = new D_CEnumMediaTypes(pin_, position_);
  return S_OK;
}
