// The memory stream, the memory reader filter and its asynchronous output pin.
#include "library/sound/windows/mem_reader.h"

#include "library/core/clock.h"
#include "platform/include/win_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// A byte position p travels as the time p × 10,000,000. Example: a start time of 40,960,000,000 is
// byte 4096.
constexpr LONGLONG kUnitsPerByte = 10000000;  // sample times carry byte positions in 100-ns units

// Example: start 0x7FFFFFF0 and a tick that has wrapped to 0x10 give 0x80000020 & 0x7FFFFFFF =
// 0x20, which is 32 ms.
int MillisecondsSince(int start) {
  // The tick wraps at 2^31 milliseconds; the difference stays right across one wrap.
  return (GetMilliSecondTick() - start) & 0x7FFFFFFF;
}

}  // namespace

// A negative size is clamped to 0. The creation tick is the starting point for the rate limit.
D_CMemStream::D_CMemStream(const BYTE* data, LONGLONG size, uint32_t rateLimit)
    : data_(data), size_(size < 0 ? 0 : size), rateLimit_(rateLimit), creationTime_(GetMilliSecondTick()) {
  SectionLockInitialize(&lock_);
}

D_CMemStream::~D_CMemStream() { SectionLockDelete(&lock_); }

// A position equal to the size is accepted, and the next read there delivers 0 bytes.
HRESULT D_CMemStream::SetPointer(LONGLONG position) {
  if (position < 0 || position > size_) return S_FALSE;
  position_ = position;
  return S_OK;
}

// Copies at most the bytes left after the position; the aligned flag is ignored. Under a rate
// limit it first sleeps until the end of the read is due, while still holding the lock, so other
// reads wait as well.
HRESULT D_CMemStream::Read(BYTE* buffer, DWORD length, BOOL, DWORD* read) {
  SectionLockEnter(&lock_, __FILE__, __LINE__);
  const LONGLONG left = size_ - position_;
  const DWORD n = static_cast<DWORD>(std::min<LONGLONG>(length, left < 0 ? 0 : left));
  // A limit of 0 would divide by zero: it counts as no limit, like the largest.
  if (rateLimit_ != kNoRateLimit && rateLimit_ != 0) {
    // Example: a limit of 1000 bytes/ms, position 0 and 50,000 bytes make the read due at 50 ms;
    // if 20 ms have passed, it sleeps 30 ms.
    const LONGLONG due = (position_ + n) / rateLimit_;  // milliseconds after creation
    const LONGLONG elapsed = MillisecondsSince(creationTime_);
    if (elapsed < due) ClockSleep(static_cast<int>(std::min<LONGLONG>(due - elapsed, INT_MAX)));
  }
  if (n != 0) std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  if (read) *read = n;
  SectionLockLeave(&lock_);
  return S_OK;
}

LONGLONG D_CMemStream::Size(LONGLONG* available) {
  if (available) {
    if (rateLimit_ == kNoRateLimit || rateLimit_ == 0) {
      *available = size_;
    } else {
      // The bytes reached so far are the limit times the elapsed milliseconds, capped at the size.
      // Example: 1000 bytes/ms × 30 ms gives 30,000. 128 bits keep the product from overflowing.
      const __int128 reached = static_cast<__int128>(rateLimit_) * MillisecondsSince(creationTime_);
      *available = reached < size_ ? static_cast<LONGLONG>(reached) : size_;
    }
  }
  return size_;
}

// The same lock that Read takes.
void D_CMemStream::Lock() { SectionLockEnter(&lock_, __FILE__, __LINE__); }

void D_CMemStream::Unlock() { SectionLockLeave(&lock_); }

D_CAsyncOutputPin::D_CAsyncOutputPin(HRESULT* result, D_CAsyncReader* reader, AsyncReadEngine* engine,
                                     D_CCritSec* lock)
    : D_CBasePin(reader, lock, u"Output", PINDIR_OUTPUT), reader_(reader), engine_(engine) {
  if (result) *result = S_OK;
}

// Remembers that the peer asked for the asynchronous-reader interface; CompleteConnect depends on
// this.
HRESULT D_CAsyncOutputPin::NonDelegatingQueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(interfaceId, IID_IAsyncReader)) {
    queriedForAsyncReader_ = true;
    return D_GetInterface(static_cast<D_IAsyncReader*>(this), object);
  }
  return D_CBasePin::NonDelegatingQueryInterface(interfaceId, object);
}

HRESULT D_CAsyncOutputPin::CheckMediaType(const D_CMediaType* type) {
  D_CAutoLock hold(lock_);
  const D_CMediaType* offered = reader_->OfferedType();
  // The major type must match. A null subtype in the offered type accepts any subtype; otherwise
  // the subtypes must match too.
  if (!IsEqualGUID(offered->majortype, type->majortype)) return S_FALSE;
  if (!IsEqualGUID(offered->subtype, GUID{}) && !IsEqualGUID(offered->subtype, type->subtype)) return S_FALSE;
  return S_OK;
}

HRESULT D_CAsyncOutputPin::GetMediaType(int position, D_CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  // Only one type is offered, at position 0.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *type = *reader_->OfferedType();
  return S_OK;
}

HRESULT D_CAsyncOutputPin::CheckConnect(IPin* pin) {
  // The flag is cleared at the start of each connection, so a query from an earlier peer does not
  // count.
  queriedForAsyncReader_ = false;
  return D_CBasePin::CheckConnect(pin);
}

HRESULT D_CAsyncOutputPin::CompleteConnect(IPin* receivePin) {
  // A pull source serves only peers that read through the asynchronous-reader interface.
  if (!queriedForAsyncReader_) return E_FAIL;
  return D_CBasePin::CompleteConnect(receivePin);
}

HRESULT D_CAsyncOutputPin::InitAllocator(IMemAllocator** allocator) {
  auto* a = new (std::nothrow) D_CMemAllocator();
  if (!a) return E_OUTOFMEMORY;
  return a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
}

HRESULT D_CAsyncOutputPin::RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                            IMemAllocator** actual) {
  if (!properties || !actual) return E_POINTER;
  *actual = nullptr;
  const long align = static_cast<long>(engine_->Stream()->Alignment());
  // cbAlign is forced to a multiple of the stream's alignment. With the memory stream's alignment
  // of 1, a cbAlign of 0 becomes 1 and any other value is kept.
  if (properties->cbAlign == 0 || properties->cbAlign % align != 0) properties->cbAlign = align;
  // An allocator is accepted only if it takes the properties and reports a nonzero alignment that
  // is a multiple of the stream's.
  auto accepts = [&](IMemAllocator* allocator) {
    ALLOCATOR_PROPERTIES got{};
    return SUCCEEDED(allocator->SetProperties(properties, &got)) && got.cbAlign != 0 && got.cbAlign % align == 0;
  };
  if (preferred && accepts(preferred)) {
    // The caller receives its own reference to the preferred allocator.
    preferred->AddRef();
    *actual = preferred;
    return S_OK;
  }
  IMemAllocator* own = nullptr;
  if (FAILED(InitAllocator(&own))) return E_OUTOFMEMORY;
  if (accepts(own)) {
    *actual = own;
    return S_OK;
  }
  own->Release();
  // Neither the preferred nor the pin's own allocator gave a usable alignment; the own allocator
  // is released.
  return VFW_E_BADALIGN;
}

HRESULT D_CAsyncOutputPin::ConvertTimes(IMediaSample* sample, LONGLONG* position, LONG* length) {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  HRESULT r = sample->GetTime(&start, &stop);
  if (FAILED(r)) return r;
  *position = start / kUnitsPerByte;
  LONGLONG bytes = (stop - start) / kUnitsPerByte;
  const LONGLONG total = engine_->Stream()->Size();
  // Example: with size 1000 and alignment 1, a request for 200 bytes at byte 900 is cut to 100
  // bytes, and the stop time is set to byte 1000 so the sample's times match.
  if (*position + bytes > total) {
    const LONGLONG align = engine_->Stream()->Alignment();
    // Rounds the size up to the alignment: a size of 1000 with alignment 512 gives 1024.
    const LONGLONG alignedEnd = (total + align - 1) / align * align;
    if (*position + bytes > alignedEnd) {
      bytes = std::max<LONGLONG>(alignedEnd - *position, 0);
      stop = (*position + bytes) * kUnitsPerByte;
      sample->SetTime(&start, &stop);
    }
  }
  // The read goes into the sample: a length it cannot hold would write past its buffer.
  if (*position < 0 || bytes < 0 || bytes > sample->GetSize()) return E_INVALIDARG;
  *length = static_cast<LONG>(bytes);
  return S_OK;
}

// Queues the read into the sample's own buffer; the completed sample comes back through
// WaitForNext.
HRESULT D_CAsyncOutputPin::Request(IMediaSample* sample, DWORD_PTR user) {
  if (!sample) return E_POINTER;
  LONGLONG position = 0;
  LONG length = 0;
  HRESULT r = ConvertTimes(sample, &position, &length);
  if (FAILED(r)) return r;
  BYTE* buffer = nullptr;
  r = sample->GetPointer(&buffer);
  if (FAILED(r)) return r;
  return engine_->Request(position, length, 1, buffer, sample, user);
}

HRESULT D_CAsyncOutputPin::WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) {
  if (!sample || !user) return E_POINTER;
  LONG delivered = 0;
  const HRESULT r = engine_->WaitForNext(timeout, sample, user, &delivered);
  // Whenever a sample comes back, its data length is set to the bytes delivered, whatever the
  // result.
  if (*sample) (*sample)->SetActualDataLength(delivered);
  return r;
}

HRESULT D_CAsyncOutputPin::SyncReadAligned(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  LONGLONG position = 0;
  LONG length = 0;
  HRESULT r = ConvertTimes(sample, &position, &length);
  if (FAILED(r)) return r;
  BYTE* buffer = nullptr;
  r = sample->GetPointer(&buffer);
  if (FAILED(r)) return r;
  LONG delivered = 0;
  r = engine_->SyncRead(position, length, buffer, &delivered);
  sample->SetActualDataLength(delivered);
  return r;
}

// Reads raw bytes at any position with no sample checks and discards the delivered count.
HRESULT D_CAsyncOutputPin::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
  if (!buffer) return E_POINTER;
  return engine_->SyncRead(position, length, buffer, nullptr);
}

HRESULT D_CAsyncOutputPin::Length(LONGLONG* total, LONGLONG* available) {
  if (!total || !available) return E_POINTER;
  *total = engine_->Stream()->Size(available);
  return S_OK;
}

HRESULT D_CAsyncOutputPin::BeginFlush() { return engine_->BeginFlush(); }

HRESULT D_CAsyncOutputPin::EndFlush() { return engine_->EndFlush(); }

// The engine is built before output_, whose constructor takes the engine's address; this follows
// the member declaration order.
D_CAsyncReader::D_CAsyncReader(const char16_t* name, IUnknown* outer, D_CAsyncStream* stream, HRESULT* result)
    : D_CBaseFilter(name, outer, &csFilter_, GUID{}),
      stream_(stream),
      engine_(stream),
      output_(result, this, &engine_, &csFilter_) {}

D_CAsyncReader::~D_CAsyncReader() = default;

D_CMemReader::D_CMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE* type, HRESULT* result)
    : D_CAsyncReader(u"Mem Reader", nullptr, stream, result) {
  // The reader keeps its own copy of the type, and this copy is what the output pin offers and
  // checks against.
  mt_ = *type;
}
