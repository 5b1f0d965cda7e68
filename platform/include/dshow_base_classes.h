// The DirectShow base classes this platform offers to filters written on it: reference counting, media types,
// media samples and memory allocators, base pins and filters with their enumerators, and the transform and
// in-place transform filters. Written for this project from what the library's filters expect of them; a
// filter overrides the virtual operations named here and the connection, allocator and streaming protocol of
// the pins does the rest. On Windows these come as a static library linked into the program; here too.
#pragma once

#include "platform/include/win_dshow.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The lock of a filter and its pins: recursive, as the connection and state calls nest.
class D_CCritSec {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

class D_CAutoLock {
 public:
  explicit D_CAutoLock(D_CCritSec* lock) : lock_(lock) { lock_->Lock(); }
  ~D_CAutoLock() { lock_->Unlock(); }
  D_CAutoLock(const D_CAutoLock&) = delete;
  D_CAutoLock& operator=(const D_CAutoLock&) = delete;

 private:
  D_CCritSec* lock_;
};

// Reference counting with an optional outer object: when one is given, the public IUnknown operations go to it.
class D_CUnknown {
 public:
  explicit D_CUnknown(IUnknown* outer) : outer_(outer) {}
  virtual ~D_CUnknown() = default;
  D_CUnknown(const D_CUnknown&) = delete;
  D_CUnknown& operator=(const D_CUnknown&) = delete;

  virtual HRESULT NonDelegatingQueryInterface(const GUID& interfaceId, void** object);
  virtual ULONG NonDelegatingAddRef();
  virtual ULONG NonDelegatingRelease();

  HRESULT OwnerQueryInterface(const GUID& interfaceId, void** object) {
    return outer_ ? outer_->QueryInterface(interfaceId, object) : NonDelegatingQueryInterface(interfaceId, object);
  }
  ULONG OwnerAddRef() { return outer_ ? outer_->AddRef() : NonDelegatingAddRef(); }
  ULONG OwnerRelease() { return outer_ ? outer_->Release() : NonDelegatingRelease(); }

 protected:
  std::atomic<long> references_{0};

 private:
  IUnknown* outer_;
};

// The three IUnknown operations of a class built on D_CUnknown, one definition for all its interfaces.
#define D_DECLARE_IUNKNOWN                                                                                   \
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override {                                  \
    return OwnerQueryInterface(interfaceId, object);                                                         \
  }                                                                                                          \
  ULONG AddRef() override { return OwnerAddRef(); }                                                          \
  ULONG Release() override { return OwnerRelease(); }

// Hands out an interface with a reference added.
HRESULT D_GetInterface(IUnknown* interfacePointer, void** object);

// Media types. The format block is task memory, owned by the type.
void D_FreeMediaType(AM_MEDIA_TYPE& type);
HRESULT D_CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A type in task memory (for enumerators and IMediaSample::GetMediaType); null when memory runs out.
AM_MEDIA_TYPE* D_CreateMediaType(const AM_MEDIA_TYPE* source);
void D_DeleteMediaType(AM_MEDIA_TYPE* type);

class D_CMediaType : public AM_MEDIA_TYPE {
 public:
  D_CMediaType();
  D_CMediaType(const AM_MEDIA_TYPE& type);  // NOLINT: converts like the platform's own
  D_CMediaType(const D_CMediaType& type);
  D_CMediaType& operator=(const AM_MEDIA_TYPE& type);
  D_CMediaType& operator=(const D_CMediaType& type);
  ~D_CMediaType();

  bool IsValid() const;  // a major type is set
  bool MatchesPartial(const D_CMediaType* partial) const;  // null identifiers of the partial type match anything
  void InitMediaType();
  BYTE* AllocFormatBuffer(ULONG bytes);
  HRESULT SetFormat(const BYTE* format, ULONG bytes);
};
bool operator==(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

class D_CBaseAllocator;

// One sample of an allocator: a window on memory the allocator owns. The last Release hands it back.
class D_CMediaSample : public IMediaSample2 {
 public:
  D_CMediaSample(D_CBaseAllocator* allocator, BYTE* buffer, long bytes);
  virtual ~D_CMediaSample();
  D_CMediaSample(const D_CMediaSample&) = delete;
  D_CMediaSample& operator=(const D_CMediaSample&) = delete;

  HRESULT QueryInterface(const GUID& interfaceId, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetPointer(BYTE** buffer) override;
  long GetSize() override;
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT IsSyncPoint() override;
  HRESULT SetSyncPoint(BOOL flag) override;
  HRESULT IsPreroll() override;
  HRESULT SetPreroll(BOOL flag) override;
  long GetActualDataLength() override;
  HRESULT SetActualDataLength(long length) override;
  HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
  HRESULT SetMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT IsDiscontinuity() override;
  HRESULT SetDiscontinuity(BOOL flag) override;
  HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  HRESULT SetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  HRESULT GetProperties(DWORD bytes, BYTE* properties) override;
  HRESULT SetProperties(DWORD bytes, const BYTE* properties) override;

  // Points the sample at other memory (allocators whose memory is not their own).
  HRESULT SetPointer(BYTE* buffer, long bytes);
  // Clears times, flags and type before the sample is handed out again.
  void ResetForReuse();

 private:
  D_CBaseAllocator* allocator_;
  std::atomic<long> references_{0};
  BYTE* buffer_;
  long bytes_;
  long actual_;
  DWORD flags_ = 0;
  DWORD typeSpecificFlags_ = 0;
  DWORD streamId_ = AM_STREAM_MEDIA;
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME stop_ = 0;
  LONGLONG mediaStart_ = 0;
  LONGLONG mediaStop_ = 0;
  bool mediaTimeValid_ = false;
  AM_MEDIA_TYPE* mediaType_ = nullptr;
};

// An allocator's bookkeeping: properties, commit state, the free list and the wait for a free sample.
class D_CBaseAllocator : public D_CUnknown, public IMemAllocator {
 public:
  explicit D_CBaseAllocator(IUnknown* outer);
  ~D_CBaseAllocator() override;
  D_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(const GUID& interfaceId, void** object) override;

  HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT Commit() override;
  HRESULT Decommit() override;
  HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;
  HRESULT ReleaseBuffer(IMediaSample* sample) override;

 protected:
  // Makes the samples of the current properties (called by Commit under the lock).
  virtual HRESULT Alloc() = 0;
  // Frees the samples once all are back after a decommit (under the lock).
  virtual void Free() = 0;

  std::recursive_mutex lock_;
  std::condition_variable_any freeChanged_;
  std::vector<D_CMediaSample*> freeSamples_;
  long allocated_ = 0;  // samples made
  long count_ = 0;
  long size_ = 0;
  long alignment_ = 0;
  long prefix_ = 0;
  bool changed_ = false;
  bool committed_ = false;
  bool decommitInProgress_ = false;
};

// Samples in one block of memory of its own.
class D_CMemAllocator : public D_CBaseAllocator {
 public:
  explicit D_CMemAllocator(IUnknown* outer = nullptr);
  ~D_CMemAllocator() override;
  HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;

 protected:
  HRESULT Alloc() override;
  void Free() override;
  void ReallyFree();

  BYTE* memory_ = nullptr;
};

class D_CBaseFilter;

// A pin: the connection protocol (media-type agreement, direction checks) over the virtual checks of its filter.
// Pins share their filter's reference count.
class D_CBasePin : public D_CUnknown, public IPin {
 public:
  D_CBasePin(D_CBaseFilter* filter, D_CCritSec* lock, const char16_t* name, PIN_DIRECTION direction);
  ~D_CBasePin() override;
  D_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(const GUID& interfaceId, void** object) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override = 0;
  HRESULT EndFlush() override = 0;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // What a pin's owner overrides.
  virtual HRESULT CheckMediaType(const D_CMediaType* type) = 0;
  virtual HRESULT GetMediaType(int position, D_CMediaType* type);
  virtual HRESULT SetMediaType(const D_CMediaType* type);
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT CompleteConnect(IPin* receivePin);
  virtual HRESULT BreakConnect();
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }

  bool IsConnected() const { return connected_ != nullptr; }
  IPin* GetConnected() const { return connected_; }
  const D_CMediaType& CurrentMediaType() const { return mt_; }
  D_CBaseFilter* Filter() const { return filter_; }
  bool IsFlushing() const { return flushing_.load(); }
  REFERENCE_TIME CurrentStartTime() const { return segmentStart_; }

 protected:
  HRESULT AttemptConnection(IPin* receivePin, const D_CMediaType* type);
  HRESULT TryMediaTypes(IPin* receivePin, const D_CMediaType* partial, IEnumMediaTypes* types);
  HRESULT AgreeMediaType(IPin* receivePin, const D_CMediaType* partial);

  D_CBaseFilter* filter_;
  D_CCritSec* lock_;
  std::u16string name_;
  PIN_DIRECTION direction_;
  IPin* connected_ = nullptr;
  D_CMediaType mt_;
  std::atomic<bool> flushing_{false};
  REFERENCE_TIME segmentStart_ = 0;
  REFERENCE_TIME segmentStop_ = 0;
  double rate_ = 1.0;
};

// An output pin that delivers through the downstream pin's IMemInputPin with an agreed allocator.
class D_CBaseOutputPin : public D_CBasePin {
 public:
  D_CBaseOutputPin(D_CBaseFilter* filter, D_CCritSec* lock, const char16_t* name);
  ~D_CBaseOutputPin() override;

  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT EndOfStream() override { return E_UNEXPECTED; }
  HRESULT BeginFlush() override { return E_UNEXPECTED; }
  HRESULT EndFlush() override { return E_UNEXPECTED; }

  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
  virtual HRESULT InitAllocator(IMemAllocator** allocator);
  HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
  virtual HRESULT Deliver(IMediaSample* sample);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  IMemAllocator* Allocator() const { return allocator_; }
  IMemInputPin* InputPin() const { return inputPin_; }
  // Replaces the allocator (a reference is added to the new one).
  void SetAllocator(IMemAllocator* allocator);

 protected:
  IMemAllocator* allocator_ = nullptr;
  IMemInputPin* inputPin_ = nullptr;
};

// An input pin that receives samples through IMemInputPin.
class D_CBaseInputPin : public D_CBasePin, public IMemInputPin {
 public:
  D_CBaseInputPin(D_CBaseFilter* filter, D_CCritSec* lock, const char16_t* name);
  ~D_CBaseInputPin() override;
  D_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(const GUID& interfaceId, void** object) override;

  HRESULT GetAllocator(IMemAllocator** allocator) override;
  HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  // Checks the streaming state and reads the sample's properties; the owner then does the work.
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  HRESULT ReceiveCanBlock() override { return S_OK; }
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT BreakConnect() override;
  HRESULT Inactive() override;

  HRESULT CheckStreaming();
  IMemAllocator* PeekAllocator() const { return allocator_; }
  const AM_SAMPLE2_PROPERTIES& SampleProps() const { return sampleProps_; }

 protected:
  IMemAllocator* allocator_ = nullptr;
  bool readOnly_ = false;
  AM_SAMPLE2_PROPERTIES sampleProps_{};
};

// A filter: state, clock, graph membership and pin enumeration over GetPinCount and GetPin.
class D_CBaseFilter : public D_CUnknown, public IBaseFilter {
 public:
  D_CBaseFilter(const char16_t* name, IUnknown* outer, D_CCritSec* lock, const GUID& classId);
  ~D_CBaseFilter() override;
  D_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(const GUID& interfaceId, void** object) override;

  HRESULT GetClassID(GUID* classId) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
  HRESULT SetSyncSource(IReferenceClock* clock) override;
  HRESULT GetSyncSource(IReferenceClock** clock) override;
  HRESULT EnumPins(IEnumPins** pins) override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

  virtual int GetPinCount() = 0;
  virtual D_CBasePin* GetPin(int index) = 0;

  bool IsStopped() const { return state_.load() == State_Stopped; }
  FILTER_STATE State() const { return state_.load(); }
  D_CCritSec* FilterLock() const { return lock_; }

 protected:
  D_CCritSec* lock_;
  GUID classId_;
  std::atomic<FILTER_STATE> state_{State_Stopped};
  IReferenceClock* clock_ = nullptr;
  IFilterGraph* graph_ = nullptr;  // not referenced: the graph holds the filter
  std::u16string name_;
  REFERENCE_TIME start_ = 0;
};

// Enumerators over a filter's pins and over a pin's GetMediaType.
class D_CEnumPins : public IEnumPins {
 public:
  explicit D_CEnumPins(D_CBaseFilter* filter, int position = 0);
  virtual ~D_CEnumPins();
  D_CEnumPins(const D_CEnumPins&) = delete;
  D_CEnumPins& operator=(const D_CEnumPins&) = delete;
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumPins** copy) override;

 private:
  std::atomic<long> references_{1};
  D_CBaseFilter* filter_;
  int position_;
};

class D_CEnumMediaTypes : public IEnumMediaTypes {
 public:
  explicit D_CEnumMediaTypes(D_CBasePin* pin, int position = 0);
  virtual ~D_CEnumMediaTypes();
  D_CEnumMediaTypes(const D_CEnumMediaTypes&) = delete;
  D_CEnumMediaTypes& operator=(const D_CEnumMediaTypes&) = delete;
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumMediaTypes** copy) override;

 private:
  std::atomic<long> references_{1};
  D_CBasePin* pin_;
  int position_;
};

class D_CTransformFilter;

class D_CTransformInputPin : public D_CBaseInputPin {
 public:
  D_CTransformInputPin(D_CTransformFilter* filter, D_CCritSec* lock, const char16_t* name);
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT CheckMediaType(const D_CMediaType* type) override;
  HRESULT SetMediaType(const D_CMediaType* type) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 protected:
  D_CTransformFilter* transform_;
};

class D_CTransformOutputPin : public D_CBaseOutputPin {
 public:
  D_CTransformOutputPin(D_CTransformFilter* filter, D_CCritSec* lock, const char16_t* name);
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT CheckMediaType(const D_CMediaType* type) override;
  HRESULT SetMediaType(const D_CMediaType* type) override;
  HRESULT GetMediaType(int position, D_CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

 protected:
  D_CTransformFilter* transform_;
};

// A filter with one input and one output pin whose samples pass through Transform into new output samples.
class D_CTransformFilter : public D_CBaseFilter {
 public:
  D_CTransformFilter(const char16_t* name, IUnknown* outer, const GUID& classId);
  ~D_CTransformFilter() override;

  int GetPinCount() override { return 2; }
  D_CBasePin* GetPin(int index) override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT Stop() override;
  HRESULT Pause() override;

  // What a transform overrides.
  virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);
  virtual HRESULT CheckInputType(const D_CMediaType* type) = 0;
  virtual HRESULT CheckTransform(const D_CMediaType* in, const D_CMediaType* out) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  virtual HRESULT GetMediaType(int position, D_CMediaType* type) = 0;
  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  virtual HRESULT SetMediaType(PIN_DIRECTION, const D_CMediaType*) { return S_OK; }
  virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  D_CTransformInputPin* InputPin() const { return input_; }
  D_CTransformOutputPin* OutputPin() const { return output_; }

 protected:
  friend class D_CTransformInputPin;
  // Made on first use so that a derived filter can make its own pins instead.
  virtual void MakePins();

  D_CCritSec filterLock_;
  D_CCritSec receiveLock_;
  D_CTransformInputPin* input_ = nullptr;
  D_CTransformOutputPin* output_ = nullptr;
  bool streaming_ = false;
};

class D_CTransInPlaceFilter;

// The in-place input pin: passes the downstream allocator upstream so that samples can go through unchanged.
class D_CTransInPlaceInputPin : public D_CTransformInputPin {
 public:
  D_CTransInPlaceInputPin(D_CTransInPlaceFilter* filter, D_CCritSec* lock, const char16_t* name);
  HRESULT GetAllocator(IMemAllocator** allocator) override;
  HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT CheckMediaType(const D_CMediaType* type) override;

 protected:
  D_CTransInPlaceFilter* inPlace_;
};

class D_CTransInPlaceOutputPin : public D_CTransformOutputPin {
 public:
  D_CTransInPlaceOutputPin(D_CTransInPlaceFilter* filter, D_CCritSec* lock, const char16_t* name);
  HRESULT CheckMediaType(const D_CMediaType* type) override;
  HRESULT GetMediaType(int position, D_CMediaType* type) override;
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;

 protected:
  D_CTransInPlaceFilter* inPlace_;
};

// A transform that changes samples where they are: one type on both sides, one sample passed on.
class D_CTransInPlaceFilter : public D_CTransformFilter {
 public:
  D_CTransInPlaceFilter(const char16_t* name, IUnknown* outer, const GUID& classId);

  virtual HRESULT Transform(IMediaSample* sample) = 0;
  HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }
  HRESULT CheckTransform(const D_CMediaType* in, const D_CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetMediaType(int, D_CMediaType*) override { return E_UNEXPECTED; }
  HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin) override;
  HRESULT Receive(IMediaSample* sample) override;

  // True when the samples that arrive are not from the allocator the output delivers with.
  bool UsingDifferentAllocators() const;
  // A new output sample holding a copy of the sample (data, times, flags, type); null when none can be had.
  IMediaSample* Copy(IMediaSample* source);

 protected:
  void MakePins() override;
};

// A video renderer: one input pin named "In" that accepts what CheckMediaType accepts, tells the owner the
// agreed type through SetMediaType and hands every sample that arrives while the filter runs or is paused to
// DoRenderSample, on the upstream filter's streaming thread. Samples are drawn as they arrive: this platform's
// graphs deliver them at their time already, so the renderer keeps no schedule of its own.
class D_CBaseVideoRenderer;

class D_CRendererInputPin : public D_CBaseInputPin {
 public:
  D_CRendererInputPin(D_CBaseVideoRenderer* renderer, D_CCritSec* lock);
  HRESULT CheckMediaType(const D_CMediaType* type) override;
  HRESULT SetMediaType(const D_CMediaType* type) override;
  HRESULT Receive(IMediaSample* sample) override;

 private:
  D_CBaseVideoRenderer* renderer_;
};

class D_CBaseVideoRenderer : public D_CBaseFilter {
 public:
  D_CBaseVideoRenderer(const GUID& classId, const char16_t* name, IUnknown* outer, HRESULT* result);
  ~D_CBaseVideoRenderer() override;

  int GetPinCount() override { return 1; }
  D_CBasePin* GetPin(int index) override { return index == 0 ? &inputPin_ : nullptr; }

  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) { return type ? S_OK : E_POINTER; }
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;

  D_CRendererInputPin* InputPin() { return &inputPin_; }

 private:
  D_CCritSec rendererLock_;
  D_CRendererInputPin inputPin_;
};
