// The Media Foundation byte stream over a library stream, and its worker.
#include "library/sound/windows/media_foundation_byte_stream.h"

#include "library/core/winapi_table.h"

#include <new>

namespace {

// The worker waits in 16 ms slices, so it sees stopFlag_ within about that time even when no read
// arrives.
constexpr DWORD kWorkerWaitMilliseconds = 16;
constexpr int kCloseSleepMilliseconds = 2;

}  // namespace

D_SoundConvertMFByteStream::D_SoundConvertMFByteStream(STREAM_DATA* stream, int64_t length)
    : stream_(stream), length_(length) {
  SectionLockInitialize(&lock_);
  WinAPI_EnsureLoaded();
  if (auto create = WINAPI_FN(mfplat, MFCreateAttributes)) create(&attributes_, 0);
}

// Close runs first, so the worker has ended before the lock it uses is deleted.
D_SoundConvertMFByteStream::~D_SoundConvertMFByteStream() {
  Close();
  if (attributes_) attributes_->Release();
  if (pendingResult_) pendingResult_->Release();
  SectionLockDelete(&lock_);
}

D_SoundConvertMFByteStream* CreateSoundConvertMFByteStream(STREAM_DATA* stream, int64_t length) {
  return new (std::nothrow) D_SoundConvertMFByteStream(stream, length);
}

// Creates an auto-reset, initially unsignaled wake event, then the worker. It must run before
// BeginRead, which fails while wakeEvent_ is null.
HRESULT D_SoundConvertMFByteStream::Initialize() {
  WinAPI_EnsureLoaded();
  auto createEvent = WINAPI_FN(kernel32, CreateEventA);
  if (!createEvent) return E_FAIL;
  wakeEvent_ = createEvent(nullptr, 0, 0, nullptr);
  if (!wakeEvent_) return E_FAIL;
  if (StartLibraryThread(&worker_, &D_SoundConvertMFByteStream::MFByteStreamWorker, this) < 0) {
    WINAPI_FN(kernel32, CloseHandle)(wakeEvent_);
    wakeEvent_ = nullptr;
    return E_FAIL;
  }
  workerStarted_ = true;
  // The new thread suspends itself first: a resume that comes before that is lost, so it is repeated.
  while (ThreadResume(&worker_) != 1) SleepMilliSeconds(0);
  return S_OK;
}

// Waits until the event is signaled or a stop is asked for. It ends, setting workerEndedFlag_ for
// Close, on a stop, on a failed wait, or when woken with no read pending. Otherwise it copies the
// pending request under the lock, reads, stores the count, and invokes the caller's callback.
void D_SoundConvertMFByteStream::MFByteStreamWorker(THREAD_RECORD*, void* data) {
  auto* self = static_cast<D_SoundConvertMFByteStream*>(data);
  WinAPI_EnsureLoaded();
  auto wait = WINAPI_FN(kernel32, WaitForSingleObject);
  for (;;) {
    DWORD woke = WAIT_TIMEOUT;
    while (!self->stopFlag_.load()) {
      woke = wait(self->wakeEvent_, kWorkerWaitMilliseconds);
      if (woke != WAIT_TIMEOUT) break;
    }
    SectionLockEnter(&self->lock_, __FILE__, __LINE__);
    if (woke != WAIT_OBJECT_0 || self->stopFlag_.load() || !self->readPendingFlag_) {
      SectionLockLeave(&self->lock_);
      self->workerEndedFlag_ = 1;
      return;
    }
    BYTE* buffer = self->pendingBuffer_;
    const ULONG bytes = self->pendingBytes_;
    IMFAsyncResult* result = self->pendingResult_;
    SectionLockLeave(&self->lock_);

    // Outside the lock: while the read is pending nobody else uses the library stream.
    const size_t read = self->stream_->functions.Read(buffer, 1, bytes, self->stream_->stream);
    SectionLockEnter(&self->lock_, __FILE__, __LINE__);
    self->pendingDelivered_ = static_cast<ULONG>(read);
    SectionLockLeave(&self->lock_);
    // The callback runs with the lock released. EndRead, which the caller answers it with, takes
    // the lock itself.
    WINAPI_FN(mfplat, MFInvokeCallback)(result);
  }
}

HRESULT D_SoundConvertMFByteStream::QueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (IsEqualGUID(interfaceId, IID_IMFByteStream)) {
    AddRef();
    *object = static_cast<IMFByteStream*>(this);
    return S_OK;
  }
  // IMFAttributes is answered by the separate attributes object, and only when MFCreateAttributes
  // succeeded.
  if (IsEqualGUID(interfaceId, IID_IMFAttributes) && attributes_) {
    attributes_->AddRef();
    *object = attributes_;
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG D_SoundConvertMFByteStream::AddRef() { return ++referenceCount_; }

ULONG D_SoundConvertMFByteStream::Release() {
  const ULONG left = --referenceCount_;
  if (left == 0) delete this;
  return left;
}

// Readable and seekable only; the write methods below return E_NOTIMPL.
HRESULT D_SoundConvertMFByteStream::GetCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_INVALIDARG;
  *capabilities = MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE;
  return S_OK;
}

// Reports the length given at construction, not one measured from the stream.
HRESULT D_SoundConvertMFByteStream::GetLength(QWORD* length) {
  if (!length) return E_INVALIDARG;
  *length = static_cast<QWORD>(length_);
  return S_OK;
}

HRESULT D_SoundConvertMFByteStream::SetLength(QWORD) { return E_NOTIMPL; }

HRESULT D_SoundConvertMFByteStream::GetCurrentPosition(QWORD* position) {
  if (!position) return E_INVALIDARG;
  SectionLockEnter(&lock_, __FILE__, __LINE__);
  *position = static_cast<QWORD>(stream_->functions.Tell(stream_->stream));
  SectionLockLeave(&lock_);
  return S_OK;
}

HRESULT D_SoundConvertMFByteStream::SetCurrentPosition(QWORD position) {
  return Seek(msoBegin, static_cast<LONGLONG>(position), 0, nullptr);
}

HRESULT D_SoundConvertMFByteStream::IsEndOfStream(BOOL* end) {
  if (!end) return E_INVALIDARG;
  SectionLockEnter(&lock_, __FILE__, __LINE__);
  *end = stream_->functions.Tell(stream_->stream) >= length_ ? 1 : 0;
  SectionLockLeave(&lock_);
  return S_OK;
}

// A synchronous read is refused while an asynchronous one is pending, because the worker owns the
// stream until EndRead.
HRESULT D_SoundConvertMFByteStream::Read(BYTE* buffer, ULONG bytes, ULONG* read) {
  SectionLockEnter(&lock_, __FILE__, __LINE__);
  if (readPendingFlag_) {
    SectionLockLeave(&lock_);
    return E_FAIL;
  }
  const size_t got = stream_->functions.Read(buffer, 1, bytes, stream_->stream);
  SectionLockLeave(&lock_);
  if (read) *read = static_cast<ULONG>(got);
  return S_OK;
}

// Only one read may be pending. The request is stored under the lock, then the event wakes the
// worker.
HRESULT D_SoundConvertMFByteStream::BeginRead(BYTE* buffer, ULONG bytes, IMFAsyncCallback* callback, IUnknown* state) {
  SectionLockEnter(&lock_, __FILE__, __LINE__);
  if (readPendingFlag_ || !wakeEvent_) {
    SectionLockLeave(&lock_);
    return E_FAIL;
  }
  IMFAsyncResult* result = nullptr;
  const HRESULT made = WINAPI_FN(mfplat, MFCreateAsyncResult)(nullptr, callback, state, &result);
  if (FAILED(made)) {
    SectionLockLeave(&lock_);
    return made;
  }
  pendingResult_ = result;
  pendingBuffer_ = buffer;
  pendingBytes_ = bytes;
  pendingStartPosition_ = stream_->functions.Tell(stream_->stream);
  pendingDelivered_ = 0;
  readPendingFlag_ = 1;
  WINAPI_FN(kernel32, SetEvent)(wakeEvent_);
  SectionLockLeave(&lock_);
  return S_OK;
}

// Only the result of the pending read is accepted. Clearing the flag lets the next BeginRead, Read
// or Seek use the stream.
HRESULT D_SoundConvertMFByteStream::EndRead(IMFAsyncResult* result, ULONG* read) {
  SectionLockEnter(&lock_, __FILE__, __LINE__);
  if (!readPendingFlag_ || result != pendingResult_) {
    SectionLockLeave(&lock_);
    return E_FAIL;
  }
  if (read) *read = pendingDelivered_;
  pendingResult_->Release();
  pendingResult_ = nullptr;
  readPendingFlag_ = 0;
  SectionLockLeave(&lock_);
  return S_OK;
}

HRESULT D_SoundConvertMFByteStream::Write(const BYTE*, ULONG, ULONG*) { return E_NOTIMPL; }
HRESULT D_SoundConvertMFByteStream::BeginWrite(const BYTE*, ULONG, IMFAsyncCallback*, IUnknown*) { return E_NOTIMPL; }
HRESULT D_SoundConvertMFByteStream::EndWrite(IMFAsyncResult*, ULONG*) { return E_NOTIMPL; }
HRESULT D_SoundConvertMFByteStream::Flush() { return E_NOTIMPL; }

// Origins map to the library's Seek codes, begin to 0 and current to 1; seeking from the end is
// refused.
HRESULT D_SoundConvertMFByteStream::Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD, QWORD* position) {
  if (origin != msoBegin && origin != msoCurrent) return E_INVALIDARG;
  SectionLockEnter(&lock_, __FILE__, __LINE__);
  // While a read is pending the stream belongs to the worker: the seek succeeds without moving.
  if (!readPendingFlag_) {
    stream_->functions.Seek(stream_->stream, offset, origin == msoBegin ? 0 : 1);
    if (position) *position = static_cast<QWORD>(stream_->functions.Tell(stream_->stream));
  }
  SectionLockLeave(&lock_);
  return S_OK;
}

// Does nothing unless the worker was started. Because workerStarted_ is cleared at the end, a
// second call, such as the destructor's, returns at once.
HRESULT D_SoundConvertMFByteStream::Close() {
  if (!workerStarted_) return S_OK;
  SectionLockEnter(&lock_, __FILE__, __LINE__);
  stopFlag_ = 1;
  SectionLockLeave(&lock_);
  while (!workerEndedFlag_.load()) SleepMilliSeconds(kCloseSleepMilliseconds);
  WINAPI_FN(kernel32, CloseHandle)(wakeEvent_);
  wakeEvent_ = nullptr;
  ThreadCloseHandle(&worker_);
  workerStarted_ = false;
  return S_OK;
}
