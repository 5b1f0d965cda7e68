// The DirectDraw 7 object that serves the library's vertical-blank wait. The blanks are a timeline of the
// display's refresh period from the first wait on: each wait sleeps until the next point of it, so that frames
// paced by it keep the display's rhythm without a device.
#include "platform/include/platform_modules.h"
#include "platform/include/win_ddraw.h"
#include "platform/include/win_input.h"
#include "platform/user/window_registry.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<HRESULT (*)()> WaitHook{nullptr};

// One timeline for every object, as there is one display.
struct BlankTimeline {
  std::mutex lock;
  bool started = false;
  Clock::time_point origin;
};
BlankTimeline& Timeline() {
  static BlankTimeline timeline;
  return timeline;
}

HRESULT WaitForNextBlank() {
  if (HRESULT (*hook)() = WaitHook.load()) return hook();
  const int hertz = user::DisplayRefresh(0);
  const auto period = std::chrono::nanoseconds(1'000'000'000LL / (hertz > 0 ? hertz : 60));
  Clock::time_point next;
  {
    BlankTimeline& t = Timeline();
    std::lock_guard<std::mutex> guard(t.lock);
    const Clock::time_point now = Clock::now();
    if (!t.started) {
      t.started = true;
      t.origin = now;
    }
    next = t.origin + ((now - t.origin) / period + 1) * period;
  }
  std::this_thread::sleep_until(next);
  return DD_OK;
}

class DirectDraw final : public IDirectDraw7 {
 public:
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override {
    if (!object) return E_POINTER;
    if (!IsEqualGUID(interfaceId, IID_IDirectDraw7) && !IsEqualGUID(interfaceId, IID_IUnknown)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IDirectDraw7*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Initialize(GUID* driver) override {
    if (driver != nullptr) return DDERR_INVALIDPARAMS;
    initialised_ = true;
    return DD_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD) override { return initialised_ ? DD_OK : DDERR_NOTINITIALIZED; }
  HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override {
    if (!initialised_) return DDERR_NOTINITIALIZED;
    if (flags != DDWAITVB_BLOCKBEGIN || event != nullptr) return DDERR_INVALIDPARAMS;
    return WaitForNextBlank();
  }

 private:
  std::atomic<ULONG> references_{1};
  bool initialised_ = false;
};

HRESULT CreateDirectDraw(const GUID& interfaceId, void** object) {
  if (!IsEqualGUID(interfaceId, IID_IDirectDraw7) && !IsEqualGUID(interfaceId, IID_IUnknown)) return E_NOINTERFACE;
  *object = static_cast<IDirectDraw7*>(new DirectDraw());
  return S_OK;
}

}  // namespace

void PlatformSetVerticalBlankWait(HRESULT (*wait)()) { WaitHook.store(wait); }

PLATFORM_DEFINE_COM_CLASSES(DirectDrawClasses, PLATFORM_COM_CLASS{&CLSID_DirectDraw7, CreateDirectDraw});
