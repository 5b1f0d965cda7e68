// The DXGI side of the shim: the factory, its one adapter (the GL renderer), one output per SDL display, and
// swap chains whose back buffer is a texture of the device.
#pragma once

#include "platform/d3d11/d3d11_objects.h"
#include "platform/include/win_dxgi.h"

namespace dxgi {

// Whether the adapter is one this platform made (D3D11CreateDevice takes no other).
bool IsOurAdapter(IDXGIAdapter* adapter);

class Output final : public d3d11::Object<IDXGIOutput1> {
 public:
  explicit Output(int display) : display_(display) {}
  HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override;
  HRESULT WaitForVBlank() override;

 private:
  bool Matches(const GUID& id) const override {
    return IsEqualGUID(id, IID_IDXGIOutput) || IsEqualGUID(id, IID_IDXGIOutput1);
  }
  int display_;
};

class SwapChain final : public d3d11::Object<IDXGISwapChain1> {
 public:
  // Makes the back buffer; false when the device cannot.
  SwapChain(d3d11::Device* device, const DXGI_SWAP_CHAIN_DESC& desc);
  bool MakeBackBuffer(UINT width, UINT height);
  HRESULT Present(UINT syncInterval, UINT flags) override;
  HRESULT GetBuffer(UINT buffer, const GUID& interfaceId, void** surface) override;
  HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) override;
  HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override;
  HRESULT ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT flags) override;
  HRESULT GetContainingOutput(IDXGIOutput** output) override;

 private:
  ~SwapChain() override;
  bool Matches(const GUID& id) const override {
    return IsEqualGUID(id, IID_IDXGISwapChain) || IsEqualGUID(id, IID_IDXGISwapChain1);
  }
  d3d11::Ref<ID3D11Device> device_;
  d3d11::Device* deviceObject_;
  DXGI_SWAP_CHAIN_DESC desc_;
  d3d11::Texture2D* backBuffer_ = nullptr;
};

}  // namespace dxgi
