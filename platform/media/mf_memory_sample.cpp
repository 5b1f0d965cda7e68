/*
 * Wraps a byte vector as a media buffer, and that buffer as a one-buffer sample with a time stamp.
 * Both are reference-counted and deleted on their last Release. The sample owns one reference to
 * its buffer and lends it out with an added reference. Neither object answers QueryInterface.
 */
#include "platform/media/mf_memory_sample.h"

#include <atomic>
#include <new>
#include <utility>

namespace {

class MemoryBuffer final : public IMFMediaBuffer {
 public:
  explicit MemoryBuffer(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}
  HRESULT QueryInterface(const GUID&, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // There is no real locking. data points into the vector, and the max and current lengths are
  // both its size. The pointer stays valid while the buffer lives, since the vector is never
  // resized.
  HRESULT Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) override {
    if (!data) return E_INVALIDARG;
    *data = bytes_.data();
    if (maxLength) *maxLength = static_cast<DWORD>(bytes_.size());
    if (currentLength) *currentLength = static_cast<DWORD>(bytes_.size());
    return S_OK;
  }
  HRESULT Unlock() override { return S_OK; }
  HRESULT GetCurrentLength(DWORD* length) override {
    if (!length) return E_INVALIDARG;
    *length = static_cast<DWORD>(bytes_.size());
    return S_OK;
  }

 private:
  ~MemoryBuffer() = default;
  std::atomic<ULONG> references_{1};
  std::vector<BYTE> bytes_;
};

class MemorySample final : public IMFSample {
 public:
  // Takes over the buffer's creation reference and releases it in the destructor.
  MemorySample(MemoryBuffer* buffer, int64_t time) : buffer_(buffer), time_(time) {}
  HRESULT QueryInterface(const GUID&, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetSampleTime(LONGLONG* time) override {
    if (!time) return E_POINTER;
    *time = time_;
    return S_OK;
  }
  HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) override {
    if (!buffer) return E_POINTER;
    buffer_->AddRef();
    *buffer = buffer_;
    return S_OK;
  }
  // Only index 0 exists. *buffer is cleared first, so any other index leaves it null.
  HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = nullptr;
    return index == 0 ? ConvertToContiguousBuffer(buffer) : E_INVALIDARG;
  }

 private:
  ~MemorySample() { buffer_->Release(); }
  std::atomic<ULONG> references_{1};
  MemoryBuffer* buffer_;
  int64_t time_;
};

}  // namespace

IMFSample* MakeMemorySample(std::vector<BYTE> bytes, int64_t time) {
  auto* buffer = new (std::nothrow) MemoryBuffer(std::move(bytes));
  if (!buffer) return nullptr;
  auto* sample = new (std::nothrow) MemorySample(buffer, time);
  // The buffer is released so that a failed sample allocation leaks nothing.
  if (!sample) buffer->Release();
  return sample;
}
