// Swap chains: a back buffer of the device, and Present as a flipped, stretched blit into the window.
#include "platform/d3d11/dxgi_objects.h"

#include "platform/gl/gl_context.h"
#include "platform/user/window_registry.h"

namespace dxgi {

// deviceObject_ keeps the concrete device for CreateTexture2D, while device_ holds the same device
// through a Ref.
SwapChain::SwapChain(d3d11::Device* device, const DXGI_SWAP_CHAIN_DESC& desc) : deviceObject_(device), desc_(desc) {
  device_.Reset(device);
}

// Releases the back buffer and detaches the window that the factory attached before making the
// chain.
SwapChain::~SwapChain() {
  if (backBuffer_) backBuffer_->Release();
  gl::ReleaseWindow(desc_.OutputWindow);
}

// The new texture is made before the old one is released. If creation fails, the chain keeps its
// old buffer and size; the recorded size changes only on success.
bool SwapChain::MakeBackBuffer(UINT width, UINT height) {
  D3D11_TEXTURE2D_DESC d{};
  d.Width = width;
  d.Height = height;
  d.MipLevels = 1;
  d.ArraySize = 1;
  d.Format = desc_.BufferDesc.Format;
  d.SampleDesc = {1, 0};
  d.Usage = D3D11_USAGE_DEFAULT;
  d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
  ID3D11Texture2D* texture = nullptr;
  if (deviceObject_->CreateTexture2D(&d, nullptr, &texture) != S_OK) return false;
  if (backBuffer_) backBuffer_->Release();
  backBuffer_ = static_cast<d3d11::Texture2D*>(texture);
  desc_.BufferDesc.Width = width;
  desc_.BufferDesc.Height = height;
  return true;
}

HRESULT SwapChain::Present(UINT syncInterval, UINT flags) {
  // Only flags 0 and sync intervals 0 to 4 pass. Any nonzero interval becomes 1, so 2, 3 or 4 sync
  // just like 1.
  if (flags != 0 || syncInterval > 4) return DXGI_ERROR_INVALID_CALL;
  if (!backBuffer_) return DXGI_ERROR_INVALID_CALL;
  // A window that is gone shows nothing; that is no failure of the device.
  gl::PresentTexture(desc_.OutputWindow, backBuffer_->store.name, static_cast<int>(backBuffer_->store.width),
                     static_cast<int>(backBuffer_->store.height), syncInterval ? 1 : 0);
  return S_OK;
}

HRESULT SwapChain::GetBuffer(UINT buffer, const GUID& interfaceId, void** surface) {
  if (!surface) return E_INVALIDARG;
  *surface = nullptr;
  // There is one buffer whatever BufferCount says, so only index 0 works. QueryInterface gives the
  // caller its own reference to it.
  if (buffer != 0 || !backBuffer_) return DXGI_ERROR_INVALID_CALL;
  return backBuffer_->QueryInterface(interfaceId, surface);
}

HRESULT SwapChain::SetFullscreenState(BOOL fullscreen, IDXGIOutput*) {
  // The target output is ignored, and Windowed changes only when the window switch succeeds.
  if (!gl::SetWindowFullscreen(desc_.OutputWindow, fullscreen != 0)) return DXGI_ERROR_INVALID_CALL;
  desc_.Windowed = fullscreen ? 0 : 1;
  return S_OK;
}

HRESULT SwapChain::GetDesc(DXGI_SWAP_CHAIN_DESC* desc) {
  if (!desc) return E_INVALIDARG;
  *desc = desc_;
  return S_OK;
}

HRESULT SwapChain::ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT flags) {
  // As on Windows, no reference to the old buffer may be held elsewhere.
  if (backBuffer_ && backBuffer_->References() > 1) return DXGI_ERROR_INVALID_CALL;
  // A count of 0 keeps the old count and DXGI_FORMAT_UNKNOWN keeps the old format. These fields,
  // and the flags, are written before the new buffer is made.
  if (bufferCount > 16) return DXGI_ERROR_INVALID_CALL;
  if (bufferCount != 0) desc_.BufferCount = bufferCount;
  if (format != DXGI_FORMAT_UNKNOWN) {
    if (format != DXGI_FORMAT_R8G8B8A8_UNORM && format != DXGI_FORMAT_B8G8R8A8_UNORM) return DXGI_ERROR_INVALID_CALL;
    desc_.BufferDesc.Format = format;
  }
  desc_.Flags = flags;
  // A zero dimension takes the window's client size, read under the registry lock. Unlike
  // CreateSwapChain, a window missing from the registry fails here.
  if (width == 0 || height == 0) {
    std::lock_guard<std::recursive_mutex> g(user::GetState().lock);
    user::Window* w = user::FindWindowRecord(desc_.OutputWindow);
    if (!w) return DXGI_ERROR_INVALID_CALL;
    const RECT client = user::ClientScreenRect(*w);
    if (width == 0) width = static_cast<UINT>(std::max(1, client.right - client.left));
    if (height == 0) height = static_cast<UINT>(std::max(1, client.bottom - client.top));
  }
  return MakeBackBuffer(width, height) ? S_OK : E_OUTOFMEMORY;
}

HRESULT SwapChain::GetContainingOutput(IDXGIOutput** output) {
  if (!output) return E_INVALIDARG;
  *output = nullptr;
  int display = 0;
  {
    std::lock_guard<std::recursive_mutex> g(user::GetState().lock);
    user::Window* w = user::FindWindowRecord(desc_.OutputWindow);
    if (!w) return DXGI_ERROR_INVALID_CALL;
    const RECT client = user::ClientScreenRect(*w);
    // The display is looked up at the client area's centre: a client rect from (0,0) to
    // (1920,1080) tests the point (960,540).
    display = user::DisplayAtPoint((client.left + client.right) / 2, (client.top + client.bottom) / 2, true);
  }
  // A negative index means no display holds that point.
  if (display < 0) return DXGI_ERROR_NOT_FOUND;
  *output = new Output(display);
  return S_OK;
}

}  // namespace dxgi
