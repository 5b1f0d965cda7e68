// D_SoundConvertMFByteStream: a read-only, seekable Media Foundation byte stream over a library stream, with a
// worker thread that performs asynchronous reads. Its lock keeps the library stream to one thread at a time: a
// seek or synchronous read asked for while an asynchronous read is pending is refused or ignored.
#pragma once

#include "library/core/thread_lock.h"
#include "library/file/file_system.h"
#include "platform/include/win_media_foundation.h"

#include <atomic>
#include <cstdint>

class D_SoundConvertMFByteStream final : public IMFByteStream {
 public:
  D_SoundConvertMFByteStream(STREAM_DATA* stream, int64_t length);
  // Creates the wake-up event and starts the worker: 0, or E_FAIL.
  HRESULT Initialize();

  HRESULT QueryInterface(const GUID& interfaceId, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetCapabilities(DWORD* capabilities) override;
  HRESULT GetLength(QWORD* length) override;
  HRESULT SetLength(QWORD length) override;
  HRESULT GetCurrentPosition(QWORD* position) override;
  HRESULT SetCurrentPosition(QWORD position) override;
  HRESULT IsEndOfStream(BOOL* end) override;
  HRESULT Read(BYTE* buffer, ULONG bytes, ULONG* read) override;
  HRESULT BeginRead(BYTE* buffer, ULONG bytes, IMFAsyncCallback* callback, IUnknown* state) override;
  HRESULT EndRead(IMFAsyncResult* result, ULONG* read) override;
  HRESULT Write(const BYTE* buffer, ULONG bytes, ULONG* written) override;
  HRESULT BeginWrite(const BYTE* buffer, ULONG bytes, IMFAsyncCallback* callback, IUnknown* state) override;
  HRESULT EndWrite(IMFAsyncResult* result, ULONG* written) override;
  HRESULT Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD flags, QWORD* position) override;
  HRESULT Flush() override;
  // Stops the worker and waits until it has ended; nothing when no worker was started.
  HRESULT Close() override;

  // 1 once the worker has ended (test seam).
  int WorkerEnded() const { return workerEndedFlag_.load(); }

 private:
  ~D_SoundConvertMFByteStream();
  static void MFByteStreamWorker(THREAD_RECORD* record, void* data);

  std::atomic<ULONG> referenceCount_{1};
  int readPendingFlag_ = 0;
  IMFAsyncResult* pendingResult_ = nullptr;
  BYTE* pendingBuffer_ = nullptr;
  ULONG pendingBytes_ = 0;
  int64_t pendingStartPosition_ = 0;
  ULONG pendingDelivered_ = 0;
  STREAM_DATA* stream_;
  int64_t length_;
  IMFAttributes* attributes_ = nullptr;
  LOCK_RECORD lock_;
  THREAD_RECORD worker_{};
  HANDLE wakeEvent_ = nullptr;
  std::atomic<int> stopFlag_{0};
  std::atomic<int> workerEndedFlag_{0};
  bool workerStarted_ = false;
};

// A new byte stream with reference count 1 (not yet initialised), or null.
D_SoundConvertMFByteStream* CreateSoundConvertMFByteStream(STREAM_DATA* stream, int64_t length);
