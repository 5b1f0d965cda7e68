// The Direct3D 11 back end's one way into Direct3D 11 and DXGI: a plain function per interface method over the
// module state, so that callers never hold the device, the immediate context or the factory; a count of every
// object kind the back end makes, kept by the creating and releasing wrappers and written to the log when the
// device ends; and _ASync variants that a loader thread calls with its flag set, which run the method on the
// main thread (the device is single-threaded) and wait for it.
#pragma once

#include "library/core/async_load.h"
#include "platform/include/win_d3d11.h"

#include <type_traits>

// The module state: one instance per process, everything null and 0 before the first set-up.
struct D3D11_MODULE_STATE {
  HMODULE d3d11Module;
  HMODULE dxgiModule;
  IDXGIFactory* factory;    // the IDXGIFactory2, else the IDXGIFactory1, else a plain IDXGIFactory
  IDXGIFactory1* factory1;  // the same object when it came from that entry point (never released apart)
  IDXGIFactory2* factory2;
  IDXGIFactory6* factory6;  // from QueryInterface on the factory; null when the system has none
  IDXGIAdapter* adapter;
  IDXGIAdapter1* adapter1;
  IDXGIAdapter2* adapter2;
  IDXGIAdapter3* adapter3;
  IDXGIAdapter4* adapter4;
  IDXGIDevice1* dxgiDevice1;
  ID3D11Device* device;
  ID3D11DeviceContext* immediateContext;
  ID3D11DeviceContext* deferredContext;
  D3D_FEATURE_LEVEL featureLevel;
  int adapterIndex;  // kept between device creations
  // Creation settings; nothing sets them, so all stay 0.
  int minimumFeatureLevel;     // 0: none asked
  int useWarp;
  int bgraSupport;
  int deferredContextWanted;
  int desktopComposition;      // 2 keeps desktop composition off
  // The lookup volume texture that maps a colour to the same hue and saturation at full brightness.
  ID3D11Texture3D* lookupVolumeTexture;
  ID3D11ShaderResourceView* lookupVolumeView;
};
extern D3D11_MODULE_STATE D3D11Module;

// The live-object counters, in the order the dump prints them.
enum D3D11_OBJECT_KIND : int {
  D3D11_OBJECT_BUFFER,
  D3D11_OBJECT_TEXTURE1D,  // no wrapper makes one-dimensional textures: stays 0
  D3D11_OBJECT_TEXTURE2D,
  D3D11_OBJECT_TEXTURE3D,
  D3D11_OBJECT_SHADER_RESOURCE_VIEW,
  D3D11_OBJECT_RENDER_TARGET_VIEW,
  D3D11_OBJECT_DEPTH_STENCIL_VIEW,
  D3D11_OBJECT_INPUT_LAYOUT,
  D3D11_OBJECT_VERTEX_SHADER,
  D3D11_OBJECT_PIXEL_SHADER,
  D3D11_OBJECT_BLEND_STATE,
  D3D11_OBJECT_DEPTH_STENCIL_STATE,
  D3D11_OBJECT_RASTERIZER_STATE,
  D3D11_OBJECT_SAMPLER_STATE,
  D3D11_OBJECT_KIND_COUNT
};
// +1 when a creating wrapper's method returned S_OK, -1 when a releasing wrapper is called. Never reset: they
// run on across device re-creations. Changed on the main thread only.
extern int D3D11ObjectCounts[D3D11_OBJECT_KIND_COUNT];

// ---- Module queries ----
int D3D11Api_IsDeviceCreated();
int D3D11Api_IsFactoryCreated();
int D3D11Api_IsFactory6Available();

// ---- Context methods (the immediate context) ----
void D3D11Api_Context_CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const* instances, UINT count);
void D3D11Api_Context_ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil);
void D3D11Api_Context_ClearDepthStencilView_ASync(ID3D11DepthStencilView* view, UINT flags, float depth,
                                                  uint8_t stencil, int asyncFlag);
void D3D11Api_Context_ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]);
void D3D11Api_Context_ClearRenderTargetView_ASync(ID3D11RenderTargetView* view, const float colour[4], int asyncFlag);
void D3D11Api_Context_CopyResource(ID3D11Resource* destination, ID3D11Resource* source);
void D3D11Api_Context_CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                                            UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                            const D3D11_BOX* box);
void D3D11Api_Context_DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const* instances, UINT count);
void D3D11Api_Context_Draw(UINT vertexCount, UINT firstVertex);
void D3D11Api_Context_DrawIndexed(UINT indexCount, UINT firstIndex, INT baseVertex);
void D3D11Api_Context_GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const* instances, UINT count);
void D3D11Api_Context_HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const* instances, UINT count);
void D3D11Api_Context_IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset);
void D3D11Api_Context_IASetInputLayout(ID3D11InputLayout* layout);
void D3D11Api_Context_IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
void D3D11Api_Context_IASetVertexBuffers(UINT firstSlot, UINT count, ID3D11Buffer* const* buffers,
                                         const UINT* strides, const UINT* offsets);
HRESULT D3D11Api_Context_Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                             D3D11_MAPPED_SUBRESOURCE* mapped);
HRESULT D3D11Api_Context_Map_ASync(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                                   D3D11_MAPPED_SUBRESOURCE* mapped, int asyncFlag);
void D3D11Api_Context_OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT sampleMask);
void D3D11Api_Context_OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilReference);
void D3D11Api_Context_OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                         ID3D11DepthStencilView* depthView);
void D3D11Api_Context_PSSetConstantBuffers(UINT firstSlot, UINT count, ID3D11Buffer* const* buffers);
void D3D11Api_Context_PSSetSamplers(UINT firstSlot, UINT count, ID3D11SamplerState* const* samplers);
void D3D11Api_Context_PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT count);
void D3D11Api_Context_PSSetShaderResources(UINT firstSlot, UINT count, ID3D11ShaderResourceView* const* views);
void D3D11Api_Context_RSSetState(ID3D11RasterizerState* state);
void D3D11Api_Context_RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports);
void D3D11Api_Context_ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource,
                                         ID3D11Resource* source, UINT sourceSubresource, DXGI_FORMAT format);
void D3D11Api_Context_Unmap_ASync(ID3D11Resource* resource, UINT subresource, int asyncFlag);
void D3D11Api_Context_UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box,
                                        const void* data, UINT rowPitch, UINT depthPitch);
void D3D11Api_Context_UpdateSubresource_ASync(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box,
                                              const void* data, UINT rowPitch, UINT depthPitch, int asyncFlag);
void D3D11Api_Context_VSSetConstantBuffers(UINT firstSlot, UINT count, ID3D11Buffer* const* buffers);
void D3D11Api_Context_VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT count);
// The device's release: every binding undone, then the queued work sent.
void D3D11Api_Context_ClearState(ID3D11DeviceContext* context);
void D3D11Api_Context_Flush(ID3D11DeviceContext* context);

// ---- Device methods; a creation raises its counter on S_OK ----
HRESULT D3D11Api_Device_CheckFormatSupport(DXGI_FORMAT format, UINT* support);
HRESULT D3D11Api_Device_CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels);
HRESULT D3D11Api_Device_CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state);
HRESULT D3D11Api_Device_CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                     ID3D11Buffer** buffer);
HRESULT D3D11Api_Device_CreateBuffer_ASync(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                           ID3D11Buffer** buffer, int asyncFlag);
HRESULT D3D11Api_Device_CreateDeferredContext(UINT flags, ID3D11DeviceContext** context);
HRESULT D3D11Api_Device_CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state);
HRESULT D3D11Api_Device_CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                               ID3D11DepthStencilView** view);
HRESULT D3D11Api_Device_CreateDepthStencilView_ASync(ID3D11Resource* resource,
                                                     const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                                     ID3D11DepthStencilView** view, int asyncFlag);
HRESULT D3D11Api_Device_CreateGeometryShader(const void* code, SIZE_T codeSize, ID3D11ClassLinkage* linkage,
                                             ID3D11GeometryShader** shader);
HRESULT D3D11Api_Device_CreateGeometryShader_ASync(const void* code, SIZE_T codeSize, ID3D11ClassLinkage* linkage,
                                                   ID3D11GeometryShader** shader, int asyncFlag);
HRESULT D3D11Api_Device_CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                                          const void* shaderCode, SIZE_T codeSize, ID3D11InputLayout** layout);
HRESULT D3D11Api_Device_CreatePixelShader(const void* code, SIZE_T codeSize, ID3D11ClassLinkage* linkage,
                                          ID3D11PixelShader** shader);
HRESULT D3D11Api_Device_CreatePixelShader_ASync(const void* code, SIZE_T codeSize, ID3D11ClassLinkage* linkage,
                                                ID3D11PixelShader** shader, int asyncFlag);
HRESULT D3D11Api_Device_CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state);
HRESULT D3D11Api_Device_CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                               ID3D11RenderTargetView** view);
HRESULT D3D11Api_Device_CreateRenderTargetView_ASync(ID3D11Resource* resource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                     ID3D11RenderTargetView** view, int asyncFlag);
HRESULT D3D11Api_Device_CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state);
HRESULT D3D11Api_Device_CreateShaderResourceView(ID3D11Resource* resource,
                                                 const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                 ID3D11ShaderResourceView** view);
HRESULT D3D11Api_Device_CreateShaderResourceView_ASync(ID3D11Resource* resource,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                       ID3D11ShaderResourceView** view, int asyncFlag);
HRESULT D3D11Api_Device_CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                        ID3D11Texture2D** texture);
HRESULT D3D11Api_Device_CreateTexture2D_ASync(const D3D11_TEXTURE2D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Texture2D** texture,
                                              int asyncFlag);
HRESULT D3D11Api_Device_CreateTexture3D_ASync(const D3D11_TEXTURE3D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Texture3D** texture,
                                              int asyncFlag);
HRESULT D3D11Api_Device_CreateVertexShader(const void* code, SIZE_T codeSize, ID3D11ClassLinkage* linkage,
                                           ID3D11VertexShader** shader);
HRESULT D3D11Api_Device_CreateVertexShader_ASync(const void* code, SIZE_T codeSize, ID3D11ClassLinkage* linkage,
                                                 ID3D11VertexShader** shader, int asyncFlag);

// The sample count and quality of a multisampled render target of the format that also works with a 16-bit
// depth buffer: the count is lowered until both the format and the depth format have quality levels at it
// (with exactOnly: -1, quality 0 and the count left, when the asked count does not work), and the quality is
// capped below the levels of both at the final count. 0 or -1.
int D3D11Api_Device_ClampMultisample(DXGI_FORMAT format, UINT* count, UINT* quality, int exactOnly);
int D3D11Api_Device_ClampMultisample_ASync(DXGI_FORMAT format, UINT* count, UINT* quality, int exactOnly,
                                           int asyncFlag);

// One byte block of shader code.
struct D3D11_SHADER_CODE {
  const void* code;
  SIZE_T size;
};
// Pixel shaders for each code of the list; -1 at the first failure (the shaders made so far stay), else 0.
int D3D11Api_Device_CreatePixelShaders(const D3D11_SHADER_CODE* codes, ID3D11PixelShader** shaders, int count);

// ---- Methods of an object the caller passes ----
void D3D11Api_View_GetDesc(ID3D11RenderTargetView* view, D3D11_RENDER_TARGET_VIEW_DESC* desc);
void D3D11Api_Texture2D_GetDesc(ID3D11Texture2D* texture, D3D11_TEXTURE2D_DESC* desc);
void D3D11Api_Buffer_GetDesc(ID3D11Buffer* buffer, D3D11_BUFFER_DESC* desc);
void D3D11Api_View_GetResource(ID3D11View* view, ID3D11Resource** resource);
HRESULT D3D11Api_Adapter_GetDesc(IDXGIAdapter* adapter, DXGI_ADAPTER_DESC* desc);
HRESULT D3D11Api_Adapter_EnumOutputs(IDXGIAdapter* adapter, UINT output, IDXGIOutput** out);
HRESULT D3D11Api_Output_GetDesc(IDXGIOutput* output, DXGI_OUTPUT_DESC* desc);
HRESULT D3D11Api_Output_WaitForVBlank(IDXGIOutput* output);
HRESULT D3D11Api_DXGIDevice1_SetMaximumFrameLatency(IDXGIDevice1* device, UINT frames);
// Raises the ID3D11Texture2D counter on S_OK.
HRESULT D3D11Api_SwapChain_GetBuffer(IDXGISwapChain* swapChain, UINT buffer, const GUID& interfaceId, void** out);
HRESULT D3D11Api_SwapChain_GetContainingOutput(IDXGISwapChain* swapChain, IDXGIOutput** output);
HRESULT DirectXApi_GetDesc(IDXGISwapChain* swapChain, DXGI_SWAP_CHAIN_DESC* desc);
HRESULT D3D11Api_SwapChain_Present(IDXGISwapChain* swapChain, UINT syncInterval, UINT flags);
HRESULT D3D11Api_SwapChain_ResizeBuffers(IDXGISwapChain* swapChain, UINT bufferCount, UINT width, UINT height,
                                         DXGI_FORMAT format, UINT flags);
HRESULT D3D11Api_SwapChain_SetFullscreenState(IDXGISwapChain* swapChain, BOOL fullscreen, IDXGIOutput* target);
HRESULT DirectXApi_QueryInterface(IUnknown* object, const GUID& interfaceId, void** out);
// IUnknown::Release of any interface, uncounted; the remaining reference count.
ULONG DirectXApi_Release(IUnknown* object);

// ---- Factory methods (the module's factory) ----
HRESULT D3D11Api_Factory_CreateSwapChain(DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain);
HRESULT D3D11Api_Factory_EnumAdapters(UINT adapter, IDXGIAdapter** out);
HRESULT D3D11Api_Factory_MakeWindowAssociation(HWND window, UINT flags);
HRESULT D3D11Api_Factory2_CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                 const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc,
                                                 IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain);
HRESULT D3D11Api_Factory6_EnumAdapterByGpuPreference(UINT adapter, DXGI_GPU_PREFERENCE preference,
                                                     const GUID& interfaceId, void** out);

// ---- Counted releases: the counter is lowered first, then Release's result (the references left) ----
ULONG D3D11Api_ReleaseBlendState(ID3D11BlendState* object);
ULONG D3D11Api_ReleaseBuffer(ID3D11Buffer* object);
ULONG D3D11Api_ReleaseBuffer_ASync(ID3D11Buffer* object, int asyncFlag);
ULONG D3D11Api_ReleaseDepthStencilState(ID3D11DepthStencilState* object);
ULONG D3D11Api_ReleaseDepthStencilView(ID3D11DepthStencilView* object);
void D3D11Api_ReleaseDepthStencilView_ASync(ID3D11DepthStencilView* object, int asyncFlag);
ULONG D3D11Api_ReleaseGeometryShader(ID3D11GeometryShader* object);
ULONG D3D11Api_ReleaseInputLayout(ID3D11InputLayout* object);
ULONG D3D11Api_ReleasePixelShader(ID3D11PixelShader* object);
ULONG D3D11Api_ReleasePixelShader_ASync(ID3D11PixelShader* object, int asyncFlag);
ULONG D3D11Api_ReleaseRasterizerState(ID3D11RasterizerState* object);
ULONG D3D11Api_ReleaseRenderTargetView(ID3D11RenderTargetView* object);
ULONG D3D11Api_ReleaseSamplerState(ID3D11SamplerState* object);
ULONG D3D11Api_ReleaseShaderResourceView(ID3D11ShaderResourceView* object);
ULONG D3D11Api_ReleaseTexture2D(ID3D11Texture2D* object);
ULONG D3D11Api_ReleaseTexture2D_ASync(ID3D11Texture2D* object, int asyncFlag);
ULONG D3D11Api_ReleaseTexture3D(ID3D11Texture3D* object);
ULONG D3D11Api_ReleaseTexture3D_ASync(ID3D11Texture3D* object, int asyncFlag);
ULONG D3D11Api_ReleaseVertexShader(ID3D11VertexShader* object);
ULONG D3D11Api_ReleaseVertexShader_ASync(ID3D11VertexShader* object, int asyncFlag);

// Writes every counter above 0 and their total to the log.
void D3D11Api_DumpObjects();
