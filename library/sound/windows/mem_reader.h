// The library's asynchronous DirectShow source over memory: D_CMemStream serves a file image (at a rate limit
// when asked), the I/O engine AsyncReadEngine completes read requests on one worker thread, and D_CMemReader
// offers them through its output pin D_CAsyncOutputPin, the pin a splitter pulls from. Positions and lengths are
// bytes; sample times carry byte positions × 10,000,000.
#pragma once

#include "library/core/thread_lock.h"
#include "platform/include/dshow_base_classes.h"

#include <cstdint>
#include <deque>

// A byte source for the engine. Virtual operations in their slot order.
class D_CAsyncStream {
 public:
  virtual ~D_CAsyncStream() = default;
  // S_FALSE (position left) for a negative position or one beyond the size.
  virtual HRESULT SetPointer(LONGLONG position) = 0;
  virtual HRESULT Read(BYTE* buffer, DWORD length, BOOL aligned, DWORD* read) = 0;
  // The total size; available: what may be read now.
  virtual LONGLONG Size(LONGLONG* available = nullptr) = 0;
  virtual DWORD Alignment() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

// A file image in memory (not owned). A rate limit (bytes per millisecond since creation) makes reads wait as a
// slow medium would; the largest limit never waits.
class D_CMemStream : public D_CAsyncStream {
 public:
  static constexpr uint32_t kNoRateLimit = 0xFFFFFFFFu;

  D_CMemStream(const BYTE* data, LONGLONG size, uint32_t rateLimit);
  ~D_CMemStream() override;
  HRESULT SetPointer(LONGLONG position) override;
  HRESULT Read(BYTE* buffer, DWORD length, BOOL aligned, DWORD* read) override;
  LONGLONG Size(LONGLONG* available = nullptr) override;
  DWORD Alignment() override { return 1; }
  void Lock() override;
  void Unlock() override;

 private:
  LOCK_RECORD lock_;
  const BYTE* data_;
  LONGLONG size_;
  LONGLONG position_ = 0;
  uint32_t rateLimit_;
  int creationTime_;  // milliseconds of the multimedia timer
};

class AsyncReadEngine;

struct AsyncReadRequest {
  AsyncReadEngine* engine;
  D_CAsyncStream* stream;
  LONGLONG position;
  BOOL aligned;
  LONG length;
  BYTE* buffer;
  IMediaSample* sample;
  DWORD_PTR user;
  HRESULT result;  // VFW_E_TIMEOUT until completed

  // Reads under the stream's lock; the result and the delivered length are recorded.
  HRESULT Complete();
};

// The I/O engine of D_CAsyncReader: a work list completed by one worker thread into a done list that
// WaitForNext hands back; a flush moves queued work straight to the done list.
class AsyncReadEngine {
 public:
  explicit AsyncReadEngine(D_CAsyncStream* stream);
  ~AsyncReadEngine();
  AsyncReadEngine(const AsyncReadEngine&) = delete;
  AsyncReadEngine& operator=(const AsyncReadEngine&) = delete;

  HRESULT Request(LONGLONG position, LONG length, BOOL aligned, BYTE* buffer, IMediaSample* sample, DWORD_PTR user);
  HRESULT WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user, LONG* delivered);
  HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer, LONG* delivered);
  HRESULT BeginFlush();
  HRESULT EndFlush();
  // Ends the worker (stop event, wait, close the handle).
  void CloseThread();

  D_CAsyncStream* Stream() const { return stream_; }
  bool IsAligned(LONGLONG value) const;

 private:
  static DWORD WorkerEntry(void* self);
  void Worker();
  HRESULT StartThread();
  AsyncReadRequest* TakeWork();
  AsyncReadRequest* TakeDone();

  D_CAsyncStream* stream_;
  LOCK_RECORD lock_;
  bool flushing_ = false;
  std::deque<AsyncReadRequest*> work_;
  std::deque<AsyncReadRequest*> done_;
  int inProgress_ = 0;
  bool waitingForFlush_ = false;
  HANDLE workEvent_ = nullptr;     // manual reset
  HANDLE doneEvent_ = nullptr;     // manual reset
  HANDLE allDoneEvent_ = nullptr;  // auto reset
  HANDLE stopEvent_ = nullptr;     // manual reset
  HANDLE thread_ = nullptr;
};

class D_CAsyncReader;

// The reader's output pin: the asynchronous-reader interface over the engine.
class D_CAsyncOutputPin : public D_IAsyncReader, public D_CBasePin {
 public:
  D_CAsyncOutputPin(HRESULT* result, D_CAsyncReader* reader, AsyncReadEngine* engine, D_CCritSec* lock);
  D_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(const GUID& interfaceId, void** object) override;

  HRESULT CheckMediaType(const D_CMediaType* type) override;
  HRESULT GetMediaType(int position, D_CMediaType* type) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* receivePin) override;

  HRESULT RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                           IMemAllocator** actual) override;
  HRESULT Request(IMediaSample* sample, DWORD_PTR user) override;
  HRESULT WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) override;
  HRESULT SyncReadAligned(IMediaSample* sample) override;
  HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
  HRESULT Length(LONGLONG* total, LONGLONG* available) override;
  // Both the pin's and the reader interface's flush go to the engine.
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  // Byte position and length of a sample's times, the end cut to the stream's aligned end.
  HRESULT ConvertTimes(IMediaSample* sample, LONGLONG* position, LONG* length);
  HRESULT InitAllocator(IMemAllocator** allocator);

  D_CAsyncReader* reader_;
  AsyncReadEngine* engine_;
  bool queriedForAsyncReader_ = false;
};

// A pull source filter with one output pin over a stream.
class D_CAsyncReader : public D_CBaseFilter {
 public:
  D_CAsyncReader(const char16_t* name, IUnknown* outer, D_CAsyncStream* stream, HRESULT* result);
  ~D_CAsyncReader() override;
  int GetPinCount() override { return 1; }
  D_CBasePin* GetPin(int index) override { return index == 0 ? &output_ : nullptr; }
  const D_CMediaType* OfferedType() const { return &mt_; }

 protected:
  D_CCritSec csFilter_;
  D_CAsyncStream* stream_;
  AsyncReadEngine engine_;
  D_CAsyncOutputPin output_;
  D_CMediaType mt_;
};

// "Mem Reader" over a D_CMemStream, offering the given media type (copied).
class D_CMemReader : public D_CAsyncReader {
 public:
  D_CMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE* type, HRESULT* result);
};

