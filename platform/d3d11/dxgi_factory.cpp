// The DXGI factory, adapter and outputs, and the entry points of "dxgi.dll".
#include "platform/d3d11/dxgi_objects.h"

#include "platform/gl/gl_context.h"
#include "platform/kernel/utf_convert.h"
#include "platform/user/window_registry.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace dxgi {
namespace {

class Adapter final : public d3d11::Object<IDXGIAdapter4> {
 public:
  HRESULT EnumOutputs(UINT output, IDXGIOutput** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // Outputs are numbered like the displays: with two displays, indexes 0 and 1 give an Output
    // and 2 gives DXGI_ERROR_NOT_FOUND. Any index gives DXGI_ERROR_NOT_FOUND when EnsureVideo
    // fails.
    if (!user::EnsureVideo() || output >= static_cast<UINT>(user::DisplayCount())) return DXGI_ERROR_NOT_FOUND;
    *out = new Output(static_cast<int>(output));
    return S_OK;
  }
  HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override {
    if (!desc) return E_INVALIDARG;
    *desc = {};
    // The renderer's name is converted to UTF-16 and at most 127 units are copied. The zeroed last
    // slot of Description therefore stays a terminator, even for a longer name.
    const std::u16string name = kernel::Utf8ToUtf16(gl::RendererName().c_str());
    for (size_t i = 0; i < name.size() && i < 127; ++i) desc->Description[i] = name[i];
    // GL does not tell its memory; the renderer shares the system's.
    desc->SharedSystemMemory = SIZE_T{512} << 20;
    return S_OK;
  }

 private:
  // Answers every adapter interface from IDXGIAdapter to IDXGIAdapter4, so a caller may query any
  // of them from the one object.
  bool Matches(const GUID& id) const override {
    return IsEqualGUID(id, IID_IDXGIAdapter) || IsEqualGUID(id, IID_IDXGIAdapter1) ||
           IsEqualGUID(id, IID_IDXGIAdapter2) || IsEqualGUID(id, IID_IDXGIAdapter3) ||
           IsEqualGUID(id, IID_IDXGIAdapter4);
  }
};

// Finds the shim's own device behind any IUnknown. The query checks that it is a D3D11 device, the
// reference that the query added is dropped at once, and dynamic_cast gives null for a device of
// another implementation. A null result thus covers a null pointer, a failed query and a foreign
// device alike.
d3d11::Device* DeviceOf(IUnknown* device) {
  if (!device) return nullptr;
  ID3D11Device* d = nullptr;
  if (device->QueryInterface(IID_ID3D11Device, reinterpret_cast<void**>(&d)) != S_OK) return nullptr;
  d->Release();  // the caller holds the device for the call
  return dynamic_cast<d3d11::Device*>(d);
}

class Factory final : public d3d11::Object<IDXGIFactory6> {
 public:
  HRESULT EnumAdapters(UINT adapter, IDXGIAdapter** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // The one adapter exists once the renderer is known (the context may wait for a device).
    if (adapter != 0 || !gl::EnsureContext()) return DXGI_ERROR_NOT_FOUND;
    *out = new Adapter();
    return S_OK;
  }
  HRESULT EnumAdapterByGpuPreference(UINT adapter, DXGI_GPU_PREFERENCE, const GUID& interfaceId,
                                     void** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    IDXGIAdapter* a = nullptr;
    const HRESULT r = EnumAdapters(adapter, &a);
    if (r != S_OK) return r;
    // The preference is ignored: the adapter comes from EnumAdapters and is then queried for the
    // asked interface. The temporary reference is released whatever the query gives, so a failed
    // query leaves the adapter freed.
    const HRESULT q = a->QueryInterface(interfaceId, out);
    a->Release();
    return q;
  }
  // Accepts any window and flags and does nothing with them.
  HRESULT MakeWindowAssociation(HWND, UINT) override { return S_OK; }
  HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    d3d11::Device* d = DeviceOf(device);
    if (!d || !desc || !desc->OutputWindow) return DXGI_ERROR_INVALID_CALL;
    // Only the two 8-bit UNORM channel orders pass; every other format gives
    // DXGI_ERROR_INVALID_CALL.
    if (desc->BufferDesc.Format != DXGI_FORMAT_R8G8B8A8_UNORM && desc->BufferDesc.Format != DXGI_FORMAT_B8G8R8A8_UNORM) {
      return DXGI_ERROR_INVALID_CALL;
    }
    // Multisampling is refused, and so is a buffer count of 0 or above 16.
    if (desc->SampleDesc.Count != 1 || desc->BufferCount < 1 || desc->BufferCount > 16) return DXGI_ERROR_INVALID_CALL;
    // Every check runs before AttachWindow, so a rejected description never attaches the window.
    // Once the window is attached, the only later failure releases the chain, whose destructor
    // detaches it.
    if (!gl::AttachWindow(desc->OutputWindow)) return DXGI_ERROR_INVALID_CALL;
    DXGI_SWAP_CHAIN_DESC made = *desc;
    // A size of 0 takes the window's client size.
    if (made.BufferDesc.Width == 0 || made.BufferDesc.Height == 0) {
      // The window registry is read under its lock. For a client rect from (100,50) to (900,650),
      // a zero size becomes 800 by 600, and an empty client area still gives 1. A window that is
      // not in the registry leaves the zero in place.
      std::lock_guard<std::recursive_mutex> g(user::GetState().lock);
      if (user::Window* w = user::FindWindowRecord(made.OutputWindow)) {
        const RECT client = user::ClientScreenRect(*w);
        if (made.BufferDesc.Width == 0) made.BufferDesc.Width = static_cast<UINT>(std::max(1, client.right - client.left));
        if (made.BufferDesc.Height == 0) made.BufferDesc.Height = static_cast<UINT>(std::max(1, client.bottom - client.top));
      }
    }
    // The chain is made from the completed copy, so its description holds the resolved size.
    auto* chain = new SwapChain(d, made);
    if (!chain->MakeBackBuffer(made.BufferDesc.Width, made.BufferDesc.Height)) {
      chain->Release();
      return E_OUTOFMEMORY;
    }
    // Fullscreen is entered only after the back buffer exists. Its result is not checked, and the
    // chain is returned either way.
    if (!made.Windowed) chain->SetFullscreenState(1, nullptr);
    *out = chain;
    return S_OK;
  }
  HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                 const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGIOutput*,
                                 IDXGISwapChain1** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!desc) return DXGI_ERROR_INVALID_CALL;
    // The DESC1 fields and the fullscreen description are folded into the older description, so
    // that CreateSwapChain does all the checking. Without a fullscreen description the chain is
    // windowed and the refresh rate stays zero.
    DXGI_SWAP_CHAIN_DESC d{};
    d.BufferDesc.Width = desc->Width;
    d.BufferDesc.Height = desc->Height;
    d.BufferDesc.Format = desc->Format;
    if (fullscreenDesc) d.BufferDesc.RefreshRate = fullscreenDesc->RefreshRate;
    d.SampleDesc = desc->SampleDesc;
    d.BufferUsage = desc->BufferUsage;
    d.BufferCount = desc->BufferCount;
    d.OutputWindow = window;
    d.Windowed = fullscreenDesc ? fullscreenDesc->Windowed : 1;
    d.SwapEffect = desc->SwapEffect;
    d.Flags = desc->Flags;
    IDXGISwapChain* chain = nullptr;
    const HRESULT r = CreateSwapChain(device, &d, &chain);
    *out = static_cast<IDXGISwapChain1*>(static_cast<SwapChain*>(chain));
    return r;
  }

 private:
  bool Matches(const GUID& id) const override {
    return IsEqualGUID(id, IID_IDXGIFactory) || IsEqualGUID(id, IID_IDXGIFactory1) ||
           IsEqualGUID(id, IID_IDXGIFactory2) || IsEqualGUID(id, IID_IDXGIFactory6);
  }
};

// The caller's reference comes from QueryInterface, and the Release drops this function's own
// hold. An interface id that the factory does not answer therefore leaves nothing alive.
HRESULT MakeFactory(const GUID& interfaceId, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* factory = new Factory();
  const HRESULT r = factory->QueryInterface(interfaceId, out);
  factory->Release();
  return r;
}

}  // namespace

// True only for the Adapter objects of this file, checked by dynamic_cast; a null or foreign
// adapter gives false.
bool IsOurAdapter(IDXGIAdapter* adapter) { return dynamic_cast<Adapter*>(adapter) != nullptr; }

HRESULT Output::GetDesc(DXGI_OUTPUT_DESC* desc) {
  if (!desc) return E_INVALIDARG;
  *desc = {};
  // Display index 0 gives the name \\.\DISPLAY1, so names count from 1 while indexes count from 0.
  const std::string name = "\\\\.\\DISPLAY" + std::to_string(display_ + 1);
  // Each char is widened to one UTF-16 unit; the zeroed struct supplies the terminator.
  for (size_t i = 0; i < name.size(); ++i) desc->DeviceName[i] = static_cast<char16_t>(name[i]);
  // Only the desktop rectangle is wanted here, so the second out pointer is null.
  user::DisplayBounds(display_, &desc->DesktopCoordinates, nullptr);
  desc->AttachedToDesktop = 1;
  desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
  desc->Monitor = user::MonitorHandle(display_);
  return S_OK;
}

// Blanks are counted on one timeline from the first wait at the display's refresh rate (60 Hz when unknown).
HRESULT Output::WaitForVBlank() {
  using Clock = std::chrono::steady_clock;
  // The static start is shared by every Output and set on the first wait by any of them, so all
  // waits fall on one grid.
  static const Clock::time_point start = Clock::now();
  const int refresh = user::DisplayRefresh(display_);
  const auto period = std::chrono::nanoseconds(1000000000LL / (refresh > 0 ? refresh : 60));
  const auto elapsed = Clock::now() - start;
  // elapsed / period is a whole count of periods. At 60 Hz the period is 16666666 ns; 40 ms after
  // start the count is 2, so the thread sleeps until 3 periods, about 50 ms after start.
  std::this_thread::sleep_until(start + (elapsed / period + 1) * period);
  return S_OK;
}

}  // namespace dxgi

namespace win {

HRESULT CreateDXGIFactory(const GUID& interfaceId, void** factory) { return dxgi::MakeFactory(interfaceId, factory); }
HRESULT CreateDXGIFactory1(const GUID& interfaceId, void** factory) { return dxgi::MakeFactory(interfaceId, factory); }
HRESULT CreateDXGIFactory2(UINT flags, const GUID& interfaceId, void** factory) {
  // Any bit but bit 0 is refused: flags 2 gives E_INVALIDARG, while 0 and 1 both make the same
  // factory.
  if (flags & ~1u) return E_INVALIDARG;  // only the debug flag exists
  return dxgi::MakeFactory(interfaceId, factory);
}

}  // namespace win
