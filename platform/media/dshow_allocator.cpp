// Media samples and the memory allocators of the DirectShow base classes.
#include "platform/include/dshow_base_classes.h"

#include <cstdlib>
#include <cstring>

// The actual length starts at the full buffer size; the destructor frees only the media type, not
// the buffer.
D_CMediaSample::D_CMediaSample(D_CBaseAllocator* allocator, BYTE* buffer, long bytes)
    : allocator_(allocator), buffer_(buffer), bytes_(bytes), actual_(bytes) {}

D_CMediaSample::~D_CMediaSample() { D_DeleteMediaType(mediaType_); }

HRESULT D_CMediaSample::QueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  // Both interfaces are answered through the one IMediaSample2 base.
  if (IsEqualGUID(interfaceId, IID_IMediaSample) || IsEqualGUID(interfaceId, IID_IMediaSample2)) {
    return D_GetInterface(static_cast<IMediaSample2*>(this), object);
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG D_CMediaSample::AddRef() { return static_cast<ULONG>(++references_); }

// When a decommit is pending, ReleaseBuffer may free the allocator's samples and drop its
// reference once this is the last sample back.
ULONG D_CMediaSample::Release() {
  const long left = --references_;
  // The allocator keeps the object: the last release hands it back instead of destroying it.
  if (left == 0 && allocator_) allocator_->ReleaseBuffer(this);
  return static_cast<ULONG>(left);
}

HRESULT D_CMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = buffer_;
  return S_OK;
}

long D_CMediaSample::GetSize() { return bytes_; }

HRESULT D_CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!(flags_ & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
  if (start) *start = start_;
  // Without a valid stop, the stop is reported as start + 1 with VFW_S_NO_MORE_ITEMS: a start of
  // 100 gives a stop of 101.
  if (stop) *stop = (flags_ & AM_SAMPLE_STOPVALID) ? stop_ : start_ + 1;
  return (flags_ & AM_SAMPLE_STOPVALID) ? S_OK : VFW_S_NO_MORE_ITEMS;
}

HRESULT D_CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  // Both flags are cleared first, and a stop is kept only together with a start, so passing a stop
  // alone leaves no time set.
  flags_ &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
  if (start) {
    start_ = *start;
    flags_ |= AM_SAMPLE_TIMEVALID;
    if (stop) {
      stop_ = *stop;
      flags_ |= AM_SAMPLE_STOPVALID;
    }
  }
  return S_OK;
}

HRESULT D_CMediaSample::IsSyncPoint() { return (flags_ & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }

HRESULT D_CMediaSample::SetSyncPoint(BOOL flag) {
  flags_ = flag ? (flags_ | AM_SAMPLE_SPLICEPOINT) : (flags_ & ~AM_SAMPLE_SPLICEPOINT);
  return S_OK;
}

HRESULT D_CMediaSample::IsPreroll() { return (flags_ & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }

HRESULT D_CMediaSample::SetPreroll(BOOL flag) {
  flags_ = flag ? (flags_ | AM_SAMPLE_PREROLL) : (flags_ & ~AM_SAMPLE_PREROLL);
  return S_OK;
}

long D_CMediaSample::GetActualDataLength() { return actual_; }

HRESULT D_CMediaSample::SetActualDataLength(long length) {
  if (length < 0 || length > bytes_) return VFW_E_BUFFER_OVERFLOW;
  actual_ = length;
  return S_OK;
}

HRESULT D_CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  if (!(flags_ & AM_SAMPLE_TYPECHANGED) || !mediaType_) return S_FALSE;
  *type = D_CreateMediaType(mediaType_);
  return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT D_CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
  D_DeleteMediaType(mediaType_);
  mediaType_ = nullptr;
  if (!type) {
    flags_ &= ~AM_SAMPLE_TYPECHANGED;
    return S_OK;
  }
  mediaType_ = D_CreateMediaType(type);
  if (!mediaType_) return E_OUTOFMEMORY;
  flags_ |= AM_SAMPLE_TYPECHANGED;
  return S_OK;
}

HRESULT D_CMediaSample::IsDiscontinuity() { return (flags_ & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE; }

HRESULT D_CMediaSample::SetDiscontinuity(BOOL flag) {
  flags_ = flag ? (flags_ | AM_SAMPLE_DATADISCONTINUITY) : (flags_ & ~AM_SAMPLE_DATADISCONTINUITY);
  return S_OK;
}

HRESULT D_CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
  if (!mediaTimeValid_) return VFW_E_MEDIA_TIME_NOT_SET;
  if (start) *start = mediaStart_;
  if (stop) *stop = mediaStop_;
  return S_OK;
}

HRESULT D_CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
  // Both ends are needed; a single null makes the media time unset.
  mediaTimeValid_ = start && stop;
  if (mediaTimeValid_) {
    mediaStart_ = *start;
    mediaStop_ = *stop;
  }
  return S_OK;
}

HRESULT D_CMediaSample::GetProperties(DWORD bytes, BYTE* properties) {
  if (!properties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES p{};
  p.cbData = static_cast<DWORD>(sizeof(p));
  p.dwTypeSpecificFlags = typeSpecificFlags_;
  p.dwSampleFlags = flags_;
  p.lActual = actual_;
  p.tStart = start_;
  p.tStop = stop_;
  p.dwStreamId = streamId_;
  // The pointer is the sample's own copy, not a new one.
  p.pMediaType = (flags_ & AM_SAMPLE_TYPECHANGED) ? mediaType_ : nullptr;
  p.pbBuffer = buffer_;
  p.cbBuffer = bytes_;
  // A caller's buffer shorter than the struct receives only its leading bytes.
  std::memcpy(properties, &p, bytes < sizeof(p) ? bytes : sizeof(p));
  return S_OK;
}

HRESULT D_CMediaSample::SetProperties(DWORD bytes, const BYTE* properties) {
  if (!properties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES p{};
  std::memcpy(&p, properties, bytes < sizeof(p) ? bytes : sizeof(p));
  // The length is checked before any field changes, so a refused call leaves the sample as it was.
  if (p.lActual < 0 || p.lActual > bytes_) return VFW_E_BUFFER_OVERFLOW;
  typeSpecificFlags_ = p.dwTypeSpecificFlags;
  // The type-changed flag is stripped and set again only by SetMediaType, and only when the type
  // is copied.
  flags_ = p.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED;
  actual_ = p.lActual;
  start_ = p.tStart;
  stop_ = p.tStop;
  streamId_ = p.dwStreamId;
  if (p.dwSampleFlags & AM_SAMPLE_TYPECHANGED) return SetMediaType(p.pMediaType);
  return S_OK;
}

HRESULT D_CMediaSample::SetPointer(BYTE* buffer, long bytes) {
  if (bytes < 0) return VFW_E_BUFFER_OVERFLOW;
  buffer_ = buffer;
  bytes_ = bytes;
  actual_ = bytes;
  return S_OK;
}

// GetBuffer calls this before handing a sample out; start_ and stop_ keep their values, but with
// the flags cleared GetTime reports them as not set.
void D_CMediaSample::ResetForReuse() {
  flags_ = 0;
  typeSpecificFlags_ = 0;
  streamId_ = AM_STREAM_MEDIA;
  mediaTimeValid_ = false;
  actual_ = bytes_;
  D_DeleteMediaType(mediaType_);
  mediaType_ = nullptr;
}

D_CBaseAllocator::D_CBaseAllocator(IUnknown* outer) : D_CUnknown(outer) {}

D_CBaseAllocator::~D_CBaseAllocator() = default;

HRESULT D_CBaseAllocator::NonDelegatingQueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(interfaceId, IID_IMemAllocator)) return D_GetInterface(static_cast<IMemAllocator*>(this), object);
  return D_CUnknown::NonDelegatingQueryInterface(interfaceId, object);
}

HRESULT D_CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  // Properties can change only while every sample is in the free list; changed_ makes the next
  // Alloc rebuild them.
  if (allocated_ != static_cast<long>(freeSamples_.size())) return VFW_E_BUFFERS_OUTSTANDING;
  *actual = *request;
  count_ = request->cBuffers;
  size_ = request->cbBuffer;
  alignment_ = request->cbAlign;
  prefix_ = request->cbPrefix;
  changed_ = true;
  return S_OK;
}

HRESULT D_CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  *properties = ALLOCATOR_PROPERTIES{count_, size_, alignment_, prefix_};
  return S_OK;
}

// The reference taken here is dropped by Decommit, or by ReleaseBuffer when the last sample
// returns after a decommit.
HRESULT D_CBaseAllocator::Commit() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (committed_) return S_OK;
  decommitInProgress_ = false;
  const HRESULT r = Alloc();
  if (FAILED(r)) return r;
  committed_ = true;
  // Held for the samples: the allocator lives as long as its samples are out.
  NonDelegatingAddRef();
  return S_OK;
}

HRESULT D_CBaseAllocator::Decommit() {
  bool release = false;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!committed_) return S_OK;
    committed_ = false;
    // If samples are still out, freeing waits for ReleaseBuffer to take back the last one.
    if (allocated_ == static_cast<long>(freeSamples_.size())) {
      Free();
      release = true;
    } else {
      decommitInProgress_ = true;
    }
    // Waiters in GetBuffer wake, see the allocator uncommitted and return VFW_E_NOT_COMMITTED.
    freeChanged_.notify_all();
  }
  // The reference is dropped after the lock is let go, so the lock is not held by an object that
  // may be ending.
  if (release) NonDelegatingRelease();
  return S_OK;
}

HRESULT D_CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  std::unique_lock<std::recursive_mutex> hold(lock_);
  for (;;) {
    if (!committed_) return VFW_E_NOT_COMMITTED;
    if (!freeSamples_.empty()) break;
    // The wait blocks until a sample is returned or the allocator is decommitted; the time and
    // flag arguments are not used.
    freeChanged_.wait(hold);
  }
  // The most recently returned sample is reused first.
  D_CMediaSample* s = freeSamples_.back();
  freeSamples_.pop_back();
  s->ResetForReuse();
  s->AddRef();
  *sample = s;
  return S_OK;
}

HRESULT D_CBaseAllocator::ReleaseBuffer(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  bool release = false;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // The sample must be a D_CMediaSample of this allocator, because the cast is unchecked.
    freeSamples_.push_back(static_cast<D_CMediaSample*>(sample));
    freeChanged_.notify_one();
    if (decommitInProgress_ && allocated_ == static_cast<long>(freeSamples_.size())) {
      decommitInProgress_ = false;
      Free();
      release = true;
    }
  }
  if (release) NonDelegatingRelease();
  return S_OK;
}

D_CMemAllocator::D_CMemAllocator(IUnknown* outer) : D_CBaseAllocator(outer) {}

// ReallyFree then deletes the samples and the block that Free keeps.
D_CMemAllocator::~D_CMemAllocator() {
  Decommit();
  ReallyFree();
}

HRESULT D_CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  // Alignments are powers of two; 0 means 1.
  const long align = request->cbAlign == 0 ? 1 : request->cbAlign;
  // An alignment of 12 fails because 12 & 11 = 8.
  if (align < 0 || (align & (align - 1)) != 0) return VFW_E_BADALIGN;
  if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
  ALLOCATOR_PROPERTIES adjusted = *request;
  adjusted.cbAlign = align;
  // Each sample's prefix and data together fill whole alignment units.
  const int64_t unit = (static_cast<int64_t>(adjusted.cbBuffer) + adjusted.cbPrefix + align - 1) / align * align;
  // The limit keeps unit, and so the adjusted cbBuffer, within a long.
  if (unit > 0x7FFFFFFF) return E_INVALIDARG;
  adjusted.cbBuffer = static_cast<long>(unit - adjusted.cbPrefix);
  return D_CBaseAllocator::SetProperties(&adjusted, actual);
}

HRESULT D_CMemAllocator::Alloc() {
  if (count_ <= 0 || size_ <= 0 || alignment_ <= 0) return VFW_E_SIZENOTSET;
  // Memory that already exists is kept unless the properties changed.
  if (!changed_ && memory_) return S_OK;
  if (allocated_ != static_cast<long>(freeSamples_.size())) return VFW_E_BUFFERS_OUTSTANDING;
  ReallyFree();
  const int64_t unit = static_cast<int64_t>(size_) + prefix_;
  // One block holds every sample, plus one spare alignment so the start can be moved up: 112 * 3 +
  // 16 = 352 bytes.
  const int64_t total = unit * count_ + alignment_;
  if (total > 0x7FFFFFFFLL) return E_OUTOFMEMORY;
  memory_ = static_cast<BYTE*>(std::malloc(static_cast<size_t>(total)));
  if (!memory_) return E_OUTOFMEMORY;
  const uintptr_t base = reinterpret_cast<uintptr_t>(memory_);
  // The start moves up to the next multiple of the alignment: a base ending in 8 moves by (16 - 8)
  // % 16 = 8, and an aligned base by (16 - 0) % 16 = 0.
  BYTE* aligned = memory_ + ((alignment_ - static_cast<long>(base % static_cast<uintptr_t>(alignment_))) % alignment_);
  for (long i = 0; i < count_; ++i) {
    // Each sample's prefix bytes come just before its buffer inside its unit.
    auto* sample = new D_CMediaSample(this, aligned + i * unit + prefix_, size_);
    freeSamples_.push_back(sample);
    ++allocated_;
  }
  changed_ = false;
  return S_OK;
}

void D_CMemAllocator::Free() {}  // the memory stays for the next commit

// Only samples in the free list are deleted; Alloc calls this only after checking that none are
// out.
void D_CMemAllocator::ReallyFree() {
  for (D_CMediaSample* s : freeSamples_) delete s;
  freeSamples_.clear();
  allocated_ = 0;
  std::free(memory_);
  memory_ = nullptr;
}
