// "Mfplat.dll": start-up and asynchronous results. A result carries the caller's callback and state; invoking
// it calls the callback on the invoking thread (this platform has no work queues).
#include "platform/include/platform_modules.h"
#include "platform/include/win_media_foundation.h"

#include <atomic>
#include <new>

namespace {

// Counts MFStartup calls not yet matched by MFShutdown. It never goes below zero.
std::atomic<int> startCount{0};

// Holds one reference on each of its object, callback and state, and releases them in the
// destructor. It starts with one reference for its creator.
class AsyncResult final : public IMFAsyncResult {
 public:
  AsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state)
      : object_(object), callback_(callback), state_(state) {
    if (object_) object_->AddRef();
    if (callback_) callback_->AddRef();
    if (state_) state_->AddRef();
  }
  HRESULT QueryInterface(const GUID& id, void** object) override {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (!IsEqualGUID(id, IID_IMFAsyncResult)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IMFAsyncResult*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetState(IUnknown** state) override {
    if (!state) return E_POINTER;
    *state = state_;
    if (state_) state_->AddRef();
    return state_ ? S_OK : E_POINTER;
  }
  HRESULT GetStatus() override { return status_.load(); }
  HRESULT SetStatus(HRESULT status) override {
    status_ = status;
    return S_OK;
  }
  HRESULT GetObject(IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = object_;
    if (object_) object_->AddRef();
    return object_ ? S_OK : E_POINTER;
  }
  // Unlike GetState, this adds no reference, so the pointer is valid only while the result lives.
  IUnknown* GetStateNoAddRef() override { return state_; }
  IMFAsyncCallback* Callback() const { return callback_; }

 private:
  // Private, so only Release deletes it.
  ~AsyncResult() {
    if (object_) object_->Release();
    if (callback_) callback_->Release();
    if (state_) state_->Release();
  }
  std::atomic<ULONG> references_{1};
  std::atomic<HRESULT> status_{S_OK};
  IUnknown* object_;
  IMFAsyncCallback* callback_;
  IUnknown* state_;
};

}  // namespace

namespace win {

HRESULT MFStartup(ULONG version, DWORD) {
  // Only MF_VERSION is accepted; the flags are ignored.
  if (version != MF_VERSION) return E_INVALIDARG;
  ++startCount;
  return S_OK;
}

HRESULT MFShutdown() {
  int expected = startCount.load();
  // The compare-exchange retries until it lowers the count by one, or stops at zero so that extra
  // shutdowns do nothing.
  while (expected > 0 && !startCount.compare_exchange_weak(expected, expected - 1)) {
  }
  return S_OK;
}

HRESULT MFCreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state, IMFAsyncResult** result) {
  if (!result) return E_INVALIDARG;
  *result = new (std::nothrow) AsyncResult(object, callback, state);
  return *result ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFInvokeCallback(IMFAsyncResult* result) {
  if (!result) return E_INVALIDARG;
  // result must come from MFCreateAsyncResult, since it is cast to AsyncResult without a check.
  IMFAsyncCallback* callback = static_cast<AsyncResult*>(result)->Callback();
  if (!callback) return E_INVALIDARG;
  // The callback runs on the calling thread before this returns, and its HRESULT is passed back.
  return callback->Invoke(result);
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(MfplatAsyncExports, PLATFORM_EXPORT_FN(MFStartup), PLATFORM_EXPORT_FN(MFShutdown),
                        PLATFORM_EXPORT_FN(MFCreateAsyncResult), PLATFORM_EXPORT_FN(MFInvokeCallback));
