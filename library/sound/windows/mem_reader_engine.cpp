// The memory reader's I/O engine: one worker thread completes queued reads; WaitForNext hands them back.
#include "library/core/winapi_table.h"
#include "library/sound/windows/mem_reader.h"
#include "platform/include/win_file.h"

#include <new>

namespace {

HRESULT FromLastError() {
  const DWORD error = WINAPI_FN(kernel32, GetLastError)();
  // HRESULT_FROM_WIN32: facility 7 with the failure bit; 0 still means a failure here.
  return error == 0 ? E_FAIL : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}

}  // namespace

// Runs one read against the shared stream and stores the outcome in result. A full read gives
// S_OK. A short read gives S_FALSE with length cut to the bytes got. A failed SetPointer gives
// S_FALSE with length 0. Any other failure of the stream is passed on.
HRESULT AsyncReadRequest::Complete() {
  // The stream lock spans the seek and the read, so a SyncRead on a caller's thread cannot move
  // the pointer between them.
  stream->Lock();
  HRESULT r = stream->SetPointer(position);
  if (r == S_OK) {
    DWORD got = 0;
    r = stream->Read(buffer, static_cast<DWORD>(length), aligned, &got);
    // Reading up to the end counts as success; the sample, when there is one, is marked
    // discontinuous.
    if (r == VFW_S_STREAM_END_READ) {
      if (sample) sample->SetDiscontinuity(1);
      r = S_OK;
    }
    if (SUCCEEDED(r)) {
      // For example, a length of 4096 with 1000 bytes got gives S_FALSE and length 1000.
      r = static_cast<LONG>(got) < length ? S_FALSE : S_OK;
      length = static_cast<LONG>(got);
    }
  } else {
    // A position outside the stream delivers nothing.
    length = 0;
    r = S_FALSE;
  }
  stream->Unlock();
  result = r;
  return r;
}

// Creates four events, all unsignalled: work, done and stop are manual-reset, and allDone is
// auto-reset. No worker thread exists yet; the first Request starts it.
AsyncReadEngine::AsyncReadEngine(D_CAsyncStream* stream) : stream_(stream) {
  SectionLockInitialize(&lock_);
  WinAPI_EnsureLoaded();
  auto create = WINAPI_FN(kernel32, CreateEventA);
  workEvent_ = create(nullptr, 1, 0, nullptr);
  doneEvent_ = create(nullptr, 1, 0, nullptr);
  allDoneEvent_ = create(nullptr, 0, 0, nullptr);
  stopEvent_ = create(nullptr, 1, 0, nullptr);
}

// The flush comes first so that no request is still in the worker's hands. Only after the thread
// is joined are both queues owned here alone, so they can be deleted.
AsyncReadEngine::~AsyncReadEngine() {
  BeginFlush();
  CloseThread();
  for (AsyncReadRequest* r : work_) delete r;
  for (AsyncReadRequest* r : done_) delete r;
  work_.clear();
  done_.clear();
  auto close = WINAPI_FN(kernel32, CloseHandle);
  for (HANDLE h : {workEvent_, doneEvent_, allDoneEvent_, stopEvent_}) {
    if (h) close(h);
  }
  SectionLockDelete(&lock_);
}

// An alignment of 0 or 1 means no requirement. With 512, for example, 1024 passes and 1000 fails.
bool AsyncReadEngine::IsAligned(LONGLONG value) const {
  const LONGLONG align = stream_->Alignment();
  return align <= 1 || value % align == 0;
}

// The worker receives this engine as its argument, so the engine must outlive the thread;
// CloseThread joins it.
HRESULT AsyncReadEngine::StartThread() {
  DWORD id = 0;
  thread_ = WINAPI_FN(kernel32, CreateThread)(nullptr, 0, &AsyncReadEngine::WorkerEntry, this, 0, &id);
  return thread_ ? S_OK : FromLastError();
}

// Queues an asynchronous read. Its result starts as VFW_E_TIMEOUT and stays that way if a flush
// hands it back unread.
HRESULT AsyncReadEngine::Request(LONGLONG position, LONG length, BOOL aligned, BYTE* buffer, IMediaSample* sample,
                                 DWORD_PTR user) {
  // Alignment is demanded only when the caller asks for it, and then of the position, the length
  // and the buffer address each.
  if (aligned && (!IsAligned(position) || !IsAligned(length) ||
                  !IsAligned(static_cast<LONGLONG>(reinterpret_cast<uintptr_t>(buffer))))) {
    return VFW_E_BADALIGN;
  }
  if (length < 0) return E_INVALIDARG;
  auto* request = new (std::nothrow)
      AsyncReadRequest{this, stream_, position, aligned, length, buffer, sample, user, VFW_E_TIMEOUT};
  if (!request) return E_OUTOFMEMORY;
  SectionLockEnter(&lock_, __FILE__, __LINE__);
  // While a flush runs, no work is accepted until EndFlush.
  if (flushing_) {
    SectionLockLeave(&lock_);
    delete request;
    return VFW_E_WRONG_STATE;
  }
  work_.push_back(request);
  // Setting the manual-reset event before the thread exists is harmless: the worker finds it set
  // at its first wait.
  WINAPI_FN(kernel32, SetEvent)(workEvent_);
  HRESULT r = S_OK;
  // The thread is started lazily under the lock, so two callers never both start it.
  if (!thread_) {
    r = StartThread();
    // The request is unqueued and freed. The event is reset only if no earlier request still
    // waits.
    if (FAILED(r)) {
      work_.pop_back();
      delete request;
      if (work_.empty()) WINAPI_FN(kernel32, ResetEvent)(workEvent_);
    }
  }
  SectionLockLeave(&lock_);
  return r;
}

DWORD AsyncReadEngine::WorkerEntry(void* self) {
  static_cast<AsyncReadEngine*>(self)->Worker();
  return 0;
}

// Pops the oldest request and counts it as in progress under the same lock, so BeginFlush sees
// each request either queued or in progress.
AsyncReadRequest* AsyncReadEngine::TakeWork() {
  SectionLockEnter(&lock_, __FILE__, __LINE__);
  AsyncReadRequest* request = nullptr;
  if (!work_.empty()) {
    request = work_.front();
    work_.pop_front();
    ++inProgress_;
  }
  // The manual-reset event must be cleared once the queue is empty, or the worker would keep
  // waking.
  if (work_.empty()) WINAPI_FN(kernel32, ResetEvent)(workEvent_);
  SectionLockLeave(&lock_);
  return request;
}

// Runs until stopEvent_ is set or the wait fails. Stop is listed first, so it wins when both
// events are set.
void AsyncReadEngine::Worker() {
  auto wait = WINAPI_FN(kernel32, WaitForMultipleObjects);
  const HANDLE events[2] = {stopEvent_, workEvent_};
  for (;;) {
    if (wait(2, events, 0, INFINITE) != WAIT_OBJECT_0 + 1) return;
    AsyncReadRequest* request = TakeWork();
    if (!request) continue;
    // Outside the engine's lock: requests may be queued while the read runs.
    request->Complete();
    SectionLockEnter(&lock_, __FILE__, __LINE__);
    done_.push_back(request);
    WINAPI_FN(kernel32, SetEvent)(doneEvent_);
    // The last read in progress wakes a BeginFlush that is waiting for it.
    if (--inProgress_ == 0 && waitingForFlush_) WINAPI_FN(kernel32, SetEvent)(allDoneEvent_);
    SectionLockLeave(&lock_);
  }
}

// The caller must hold lock_, as WaitForNext does.
AsyncReadRequest* AsyncReadEngine::TakeDone() {
  AsyncReadRequest* request = nullptr;
  if (!done_.empty()) {
    request = done_.front();
    done_.pop_front();
  }
  // A running flush keeps the event set so that every waiter wakes and learns of it.
  if (done_.empty() && !flushing_) WINAPI_FN(kernel32, ResetEvent)(doneEvent_);
  return request;
}

// Blocks for up to timeout for the oldest finished request. It hands back the request's sample,
// user value and delivered byte count, then deletes the request.
HRESULT AsyncReadEngine::WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user, LONG* delivered) {
  *sample = nullptr;
  *user = 0;
  *delivered = 0;
  for (;;) {
    const DWORD w = WINAPI_FN(kernel32, WaitForSingleObject)(doneEvent_, timeout);
    if (w == WAIT_TIMEOUT) return VFW_E_TIMEOUT;
    if (w != WAIT_OBJECT_0) return E_FAIL;
    SectionLockEnter(&lock_, __FILE__, __LINE__);
    AsyncReadRequest* request = TakeDone();
    if (!request) {
      // A flush with nothing left to hand back ends the wait with VFW_E_WRONG_STATE. While
      // BeginFlush still waits for reads in progress, the loop waits again.
      const bool wrongState = flushing_ && !waitingForFlush_;
      SectionLockLeave(&lock_);
      if (wrongState) return VFW_E_WRONG_STATE;
      continue;
    }
    SectionLockLeave(&lock_);
    // For example, with a stream size of 10000, a read at 9000 for 2000 bytes that got 1000 gives
    // 9000+1000 = 10000, so S_OK.
    HRESULT r = request->result;
    if (r == S_FALSE) {
      // Short reads are fine only at the very end of the stream.
      r = request->position + request->length == stream_->Size() ? S_OK : E_FAIL;
    }
    *sample = request->sample;
    *user = request->user;
    *delivered = request->length;
    delete request;
    return r;
  }
}

// Reads on the caller's thread without queueing. Alignment is worked out rather than demanded, so
// an unaligned buffer still reads.
HRESULT AsyncReadEngine::SyncRead(LONGLONG position, LONG length, BYTE* buffer, LONG* delivered) {
  if (length < 0) return E_INVALIDARG;
  const BOOL aligned = IsAligned(position) && IsAligned(length) &&
                       IsAligned(static_cast<LONGLONG>(reinterpret_cast<uintptr_t>(buffer)));
  AsyncReadRequest request{this, stream_, position, aligned, length, buffer, nullptr, 0, VFW_E_TIMEOUT};
  const HRESULT r = request.Complete();
  if (delivered) *delivered = request.length;
  return r;
}

// Moves each queued request into done_ unread, then waits with the lock released for the reads in
// progress. Finally it sets doneEvent_ so every waiter returns.
HRESULT AsyncReadEngine::BeginFlush() {
  SectionLockEnter(&lock_, __FILE__, __LINE__);
  flushing_ = true;
  while (!work_.empty()) {
    done_.push_back(work_.front());
    work_.pop_front();
  }
  WINAPI_FN(kernel32, ResetEvent)(workEvent_);
  while (inProgress_ > 0) {
    waitingForFlush_ = true;
    SectionLockLeave(&lock_);
    // allDoneEvent_ is auto-reset; inProgress_ is checked again under the lock after each wake.
    WINAPI_FN(kernel32, WaitForSingleObject)(allDoneEvent_, INFINITE);
    SectionLockEnter(&lock_, __FILE__, __LINE__);
  }
  waitingForFlush_ = false;
  WINAPI_FN(kernel32, SetEvent)(doneEvent_);
  SectionLockLeave(&lock_);
  return S_OK;
}

HRESULT AsyncReadEngine::EndFlush() {
  SectionLockEnter(&lock_, __FILE__, __LINE__);
  flushing_ = false;
  // The event stays set only while finished requests remain to be collected.
  if (done_.empty()) WINAPI_FN(kernel32, ResetEvent)(doneEvent_);
  else WINAPI_FN(kernel32, SetEvent)(doneEvent_);
  SectionLockLeave(&lock_);
  return S_OK;
}

// Stops and joins the worker. Resetting stopEvent_ lets a later Request start a worker that does
// not quit at once.
void AsyncReadEngine::CloseThread() {
  if (!thread_) return;
  WINAPI_FN(kernel32, SetEvent)(stopEvent_);
  WINAPI_FN(kernel32, WaitForSingleObject)(thread_, INFINITE);
  WINAPI_FN(kernel32, CloseHandle)(thread_);
  thread_ = nullptr;
  WINAPI_FN(kernel32, ResetEvent)(stopEvent_);
}
