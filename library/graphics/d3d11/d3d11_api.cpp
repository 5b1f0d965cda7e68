// The call wrappers, the live-object counters and their dump.
#include "library/graphics/d3d11/d3d11_api.h"

#include "library/core/log.h"

#include <algorithm>

// Zero-initialised, so every device, context and factory pointer reads null until set elsewhere;
// the wrappers below read these pointers again on each call.
D3D11_MODULE_STATE D3D11Module{};
// One counter per object kind, raised by each successful counted create and lowered by each
// counted release, so it holds creates minus releases rather than COM reference counts.
int D3D11ObjectCounts[D3D11_OBJECT_KIND_COUNT] = {};

namespace {

// Neither accessor checks for null: every context or device wrapper needs the module's immediate
// context or device to be set first.
ID3D11DeviceContext* Context() { return D3D11Module.immediateContext; }
ID3D11Device* Device() { return D3D11Module.device; }

// Only S_OK raises the counter; a failure, or another success code such as S_FALSE, leaves the
// count unchanged. The result is returned untouched so callers still see the real HRESULT.
HRESULT Counted(HRESULT result, D3D11_OBJECT_KIND kind) {
  if (result == S_OK) ++D3D11ObjectCounts[kind];
  return result;
}

// The counter falls on every call, whatever reference count Release returns, so an object that
// still holds other references is already off the count after one counted release. The result is
// Release's remaining reference count.
template <class T>
ULONG CountedRelease(T* object, D3D11_OBJECT_KIND kind) {
  --D3D11ObjectCounts[kind];
  return object->Release();
}

}  // namespace

// Each reports 1 when its pointer in D3D11Module is non-null and 0 otherwise; nothing is created
// here.
int D3D11Api_IsDeviceCreated() { return D3D11Module.device ? 1 : 0; }
int D3D11Api_IsFactoryCreated() { return D3D11Module.factory ? 1 : 0; }
int D3D11Api_IsFactory6Available() { return D3D11Module.factory6 ? 1 : 0; }

// ---- Context ----

void D3D11Api_Context_CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const* instances, UINT count) {
  // Each context wrapper forwards its arguments unchanged to the module's immediate context; the
  // forms without _ASync run on the calling thread.
  Context()->CSSetShader(shader, instances, count);
}

void D3D11Api_Context_ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) {
  Context()->ClearDepthStencilView(view, flags, depth, stencil);
}

void D3D11Api_Context_ClearDepthStencilView_ASync(ID3D11DepthStencilView* view, UINT flags, float depth,
                                                  uint8_t stencil, int asyncFlag) {
  // asyncFlag is reduced to a bool for RunHereOrOnMainThread; the lambda captures the arguments by
  // reference and its int result is what that call returns. Every _ASync wrapper below follows
  // this pattern.
  RunHereOrOnMainThread(asyncFlag != 0, [&] {
    D3D11Api_Context_ClearDepthStencilView(view, flags, depth, stencil);
    return 0;
  });
}

void D3D11Api_Context_ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) {
  Context()->ClearRenderTargetView(view, colour);
}

void D3D11Api_Context_ClearRenderTargetView_ASync(ID3D11RenderTargetView* view, const float colour[4], int asyncFlag) {
  RunHereOrOnMainThread(asyncFlag != 0, [&] {
    D3D11Api_Context_ClearRenderTargetView(view, colour);
    return 0;
  });
}

void D3D11Api_Context_CopyResource(ID3D11Resource* destination, ID3D11Resource* source) {
  Context()->CopyResource(destination, source);
}

void D3D11Api_Context_CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                                            UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                            const D3D11_BOX* box) {
  // A null box copies the whole source subresource; x, y and z place it in the destination
  // subresource.
  Context()->CopySubresourceRegion(destination, destinationSubresource, x, y, z, source, sourceSubresource, box);
}

void D3D11Api_Context_DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const* instances, UINT count) {
  Context()->DSSetShader(shader, instances, count);
}

void D3D11Api_Context_Draw(UINT vertexCount, UINT firstVertex) { Context()->Draw(vertexCount, firstVertex); }

void D3D11Api_Context_DrawIndexed(UINT indexCount, UINT firstIndex, INT baseVertex) {
  Context()->DrawIndexed(indexCount, firstIndex, baseVertex);
}

void D3D11Api_Context_GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const* instances, UINT count) {
  Context()->GSSetShader(shader, instances, count);
}

void D3D11Api_Context_HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const* instances, UINT count) {
  Context()->HSSetShader(shader, instances, count);
}

void D3D11Api_Context_IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) {
  Context()->IASetIndexBuffer(buffer, format, offset);
}

void D3D11Api_Context_IASetInputLayout(ID3D11InputLayout* layout) { Context()->IASetInputLayout(layout); }

void D3D11Api_Context_IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
  Context()->IASetPrimitiveTopology(topology);
}

void D3D11Api_Context_IASetVertexBuffers(UINT firstSlot, UINT count, ID3D11Buffer* const* buffers,
                                         const UINT* strides, const UINT* offsets) {
  Context()->IASetVertexBuffers(firstSlot, count, buffers, strides, offsets);
}

// Returns the context's HRESULT; on success mapped describes the CPU-visible data, which stays
// valid until the matching Unmap.
HRESULT D3D11Api_Context_Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                             D3D11_MAPPED_SUBRESOURCE* mapped) {
  return Context()->Map(resource, subresource, type, flags, mapped);
}

HRESULT D3D11Api_Context_Map_ASync(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                                   D3D11_MAPPED_SUBRESOURCE* mapped, int asyncFlag) {
  // The HRESULT is turned into int to fit the lambda's int result and back to HRESULT on return;
  // both are 32-bit, so the value survives the round trip.
  return RunHereOrOnMainThread(asyncFlag != 0, [&] {
    return static_cast<int>(D3D11Api_Context_Map(resource, subresource, type, flags, mapped));
  });
}

void D3D11Api_Context_OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT sampleMask) {
  Context()->OMSetBlendState(state, blendFactor, sampleMask);
}

void D3D11Api_Context_OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilReference) {
  Context()->OMSetDepthStencilState(state, stencilReference);
}

void D3D11Api_Context_OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                         ID3D11DepthStencilView* depthView) {
  Context()->OMSetRenderTargets(count, views, depthView);
}

void D3D11Api_Context_PSSetConstantBuffers(UINT firstSlot, UINT count, ID3D11Buffer* const* buffers) {
  Context()->PSSetConstantBuffers(firstSlot, count, buffers);
}

void D3D11Api_Context_PSSetSamplers(UINT firstSlot, UINT count, ID3D11SamplerState* const* samplers) {
  Context()->PSSetSamplers(firstSlot, count, samplers);
}

void D3D11Api_Context_PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT count) {
  Context()->PSSetShader(shader, instances, count);
}

void D3D11Api_Context_PSSetShaderResources(UINT firstSlot, UINT count, ID3D11ShaderResourceView* const* views) {
  Context()->PSSetShaderResources(firstSlot, count, views);
}

void D3D11Api_Context_RSSetState(ID3D11RasterizerState* state) { Context()->RSSetState(state); }

// The viewports replace the whole set bound before, count entries from the array.
void D3D11Api_Context_RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) {
  Context()->RSSetViewports(count, viewports);
}

void D3D11Api_Context_ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource,
                                         ID3D11Resource* source, UINT sourceSubresource, DXGI_FORMAT format) {
  Context()->ResolveSubresource(destination, destinationSubresource, source, sourceSubresource, format);
}

// Calls the context's Unmap directly inside the lambda; the subresource index has to be the one
// that was mapped.
void D3D11Api_Context_Unmap_ASync(ID3D11Resource* resource, UINT subresource, int asyncFlag) {
  RunHereOrOnMainThread(asyncFlag != 0, [&] {
    Context()->Unmap(resource, subresource);
    return 0;
  });
}

void D3D11Api_Context_UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box,
                                        const void* data, UINT rowPitch, UINT depthPitch) {
  // A null box writes the whole subresource from data, using the given row and depth pitches.
  Context()->UpdateSubresource(resource, subresource, box, data, rowPitch, depthPitch);
}

void D3D11Api_Context_UpdateSubresource_ASync(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box,
                                              const void* data, UINT rowPitch, UINT depthPitch, int asyncFlag) {
  RunHereOrOnMainThread(asyncFlag != 0, [&] {
    D3D11Api_Context_UpdateSubresource(resource, subresource, box, data, rowPitch, depthPitch);
    return 0;
  });
}

void D3D11Api_Context_VSSetConstantBuffers(UINT firstSlot, UINT count, ID3D11Buffer* const* buffers) {
  Context()->VSSetConstantBuffers(firstSlot, count, buffers);
}

void D3D11Api_Context_VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT count) {
  Context()->VSSetShader(shader, instances, count);
}

// Unlike the wrappers above, these two act on the context passed in, which may be a deferred one
// rather than the module's immediate context.
void D3D11Api_Context_ClearState(ID3D11DeviceContext* context) { context->ClearState(); }
void D3D11Api_Context_Flush(ID3D11DeviceContext* context) { context->Flush(); }

// ---- Device ----

HRESULT D3D11Api_Device_CheckFormatSupport(DXGI_FORMAT format, UINT* support) {
  return Device()->CheckFormatSupport(format, support);
}

HRESULT D3D11Api_Device_CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels) {
  return Device()->CheckMultisampleQualityLevels(format, sampleCount, levels);
}

// Counted as a blend state only when creation returns S_OK; every counted creator below follows
// this pattern with its own kind.
HRESULT D3D11Api_Device_CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
  return Counted(Device()->CreateBlendState(desc, state), D3D11_OBJECT_BLEND_STATE);
}

HRESULT D3D11Api_Device_CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                     ID3D11Buffer** buffer) {
  return Counted(Device()->CreateBuffer(desc, initialData, buffer), D3D11_OBJECT_BUFFER);
}

HRESULT D3D11Api_Device_CreateBuffer_ASync(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                           ID3D11Buffer** buffer, int asyncFlag) {
  // The async form calls the counted creator, so the counter moves once whichever way it runs.
  return RunHereOrOnMainThread(asyncFlag != 0,
                                       [&] { return D3D11Api_Device_CreateBuffer(desc, initialData, buffer); });
}

// Deferred contexts are created without any counter change.
HRESULT D3D11Api_Device_CreateDeferredContext(UINT flags, ID3D11DeviceContext** context) {
  return Device()->CreateDeferredContext(flags, context);
}

HRESULT D3D11Api_Device_CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                                ID3D11DepthStencilState** state) {
  return Counted(Device()->CreateDepthStencilState(desc, state), D3D11_OBJECT_DEPTH_STENCIL_STATE);
}

HRESULT D3D11Api_Device_CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                               ID3D11DepthStencilView** view) {
  return Counted(Device()->CreateDepthStencilView(resource, desc, view), D3D11_OBJECT_DEPTH_STENCIL_VIEW);
}

HRESULT D3D11Api_Device_CreateDepthStencilView_ASync(ID3D11Resource* resource,
                                                     const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                                     ID3D11DepthStencilView** view, int asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != 0,
                                       [&] { return D3D11Api_Device_CreateDepthStencilView(resource, desc, view); });
}

// Geometry shaders go to the device with no counter change; their release below also skips the
// counter, so the two stay matched.
HRESULT D3D11Api_Device_CreateGeometryShader(const void* code, SIZE_T codeSize, ID3D11ClassLinkage* linkage,
                                             ID3D11GeometryShader** shader) {
  return Device()->CreateGeometryShader(code, codeSize, linkage, shader);
}

HRESULT D3D11Api_Device_CreateGeometryShader_ASync(const void* code, SIZE_T codeSize, ID3D11ClassLinkage* linkage,
                                                   ID3D11GeometryShader** shader, int asyncFlag) {
  return RunHereOrOnMainThread(
      asyncFlag != 0, [&] { return D3D11Api_Device_CreateGeometryShader(code, codeSize, linkage, shader); });
}

HRESULT D3D11Api_Device_CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                                          const void* shaderCode, SIZE_T codeSize, ID3D11InputLayout** layout) {
  return Counted(Device()->CreateInputLayout(elements, count, shaderCode, codeSize, layout),
                 D3D11_OBJECT_INPUT_LAYOUT);
}

HRESULT D3D11Api_Device_CreatePixelShader(const void* code, SIZE_T codeSize, ID3D11ClassLinkage* linkage,
                                          ID3D11PixelShader** shader) {
  return Counted(Device()->CreatePixelShader(code, codeSize, linkage, shader), D3D11_OBJECT_PIXEL_SHADER);
}

HRESULT D3D11Api_Device_CreatePixelShader_ASync(const void* code, SIZE_T codeSize, ID3D11ClassLinkage* linkage,
                                                ID3D11PixelShader** shader, int asyncFlag) {
  return RunHereOrOnMainThread(
      asyncFlag != 0, [&] { return D3D11Api_Device_CreatePixelShader(code, codeSize, linkage, shader); });
}

HRESULT D3D11Api_Device_CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) {
  return Counted(Device()->CreateRasterizerState(desc, state), D3D11_OBJECT_RASTERIZER_STATE);
}

HRESULT D3D11Api_Device_CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                               ID3D11RenderTargetView** view) {
  return Counted(Device()->CreateRenderTargetView(resource, desc, view), D3D11_OBJECT_RENDER_TARGET_VIEW);
}

HRESULT D3D11Api_Device_CreateRenderTargetView_ASync(ID3D11Resource* resource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                     ID3D11RenderTargetView** view, int asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != 0,
                                       [&] { return D3D11Api_Device_CreateRenderTargetView(resource, desc, view); });
}

HRESULT D3D11Api_Device_CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) {
  return Counted(Device()->CreateSamplerState(desc, state), D3D11_OBJECT_SAMPLER_STATE);
}

HRESULT D3D11Api_Device_CreateShaderResourceView(ID3D11Resource* resource,
                                                 const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                 ID3D11ShaderResourceView** view) {
  return Counted(Device()->CreateShaderResourceView(resource, desc, view), D3D11_OBJECT_SHADER_RESOURCE_VIEW);
}

HRESULT D3D11Api_Device_CreateShaderResourceView_ASync(ID3D11Resource* resource,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                       ID3D11ShaderResourceView** view, int asyncFlag) {
  return RunHereOrOnMainThread(
      asyncFlag != 0, [&] { return D3D11Api_Device_CreateShaderResourceView(resource, desc, view); });
}

HRESULT D3D11Api_Device_CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                        ID3D11Texture2D** texture) {
  return Counted(Device()->CreateTexture2D(desc, initialData, texture), D3D11_OBJECT_TEXTURE2D);
}

HRESULT D3D11Api_Device_CreateTexture2D_ASync(const D3D11_TEXTURE2D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Texture2D** texture,
                                              int asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != 0,
                                       [&] { return D3D11Api_Device_CreateTexture2D(desc, initialData, texture); });
}

HRESULT D3D11Api_Device_CreateTexture3D_ASync(const D3D11_TEXTURE3D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Texture3D** texture,
                                              int asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != 0, [&] {
    // In this file the 3-D texture create exists only in this async form, with the counting done
    // inside the lambda under D3D11_OBJECT_TEXTURE3D, the kind its releases lower.
    return Counted(Device()->CreateTexture3D(desc, initialData, texture), D3D11_OBJECT_TEXTURE3D);
  });
}

HRESULT D3D11Api_Device_CreateVertexShader(const void* code, SIZE_T codeSize, ID3D11ClassLinkage* linkage,
                                           ID3D11VertexShader** shader) {
  return Counted(Device()->CreateVertexShader(code, codeSize, linkage, shader), D3D11_OBJECT_VERTEX_SHADER);
}

HRESULT D3D11Api_Device_CreateVertexShader_ASync(const void* code, SIZE_T codeSize, ID3D11ClassLinkage* linkage,
                                                 ID3D11VertexShader** shader, int asyncFlag) {
  return RunHereOrOnMainThread(
      asyncFlag != 0, [&] { return D3D11Api_Device_CreateVertexShader(code, codeSize, linkage, shader); });
}

namespace {

// Lowers *count until the format has quality levels at it; with exactOnly the first count must do. 1: a count
// of 1 was reached (no multisampling), 0: *levels holds the levels at *count, -1: exactOnly and refused.
int LowerUntilLevels(DXGI_FORMAT format, UINT* count, UINT* levels, int exactOnly) {
  // Each pass asks about the current *count; *levels is zeroed first so a failed call cannot leave
  // a stale non-zero value that would pass the test.
  for (;;) {
    *levels = 0;
    // Success needs both S_OK and at least one quality level; a count the format does not support
    // reports zero levels.
    if (D3D11Api_Device_CheckMultisampleQualityLevels(format, *count, levels) == S_OK && *levels != 0) return 0;
    // With exactOnly no lower count is tried, so the caller learns the requested count itself is
    // unusable.
    if (exactOnly) return -1;
    // Count 1 is never queried: starting at 4 with no levels at 4, 3 or 2, the count goes to 3,
    // then 2, then 1, and the function returns 1 with *count set to 1.
    if (--*count <= 1) {
      *count = 1;
      return 1;
    }
  }
}

}  // namespace

// Picks the highest sample count at or below *count that both the format and a 16-bit depth format
// support, and clamps *quality to a level both have there. Returns 0 when done, also when it falls
// back to 1 sample with quality 0, and -1 only when exactOnly refuses the requested count.
int D3D11Api_Device_ClampMultisample(DXGI_FORMAT format, UINT* count, UINT* quality, int exactOnly) {
  // Zero or one sample means no multisampling, and quality 0 is the only level then.
  if (*count <= 1) {
    *count = 1;
    *quality = 0;
    return 0;
  }
  UINT colourLevels = 0;
  UINT depthLevels = 0;
  // Each pass lowers the count for the colour format, then for the depth format from there; the
  // loop repeats while the colour format has no levels at the count the depth pass settled on.
  for (;;) {
    int step = LowerUntilLevels(format, count, &colourLevels, exactOnly);
    // The depth pass starts at the count the colour pass accepted, so it can only keep or lower
    // it.
    if (step == 0) step = LowerUntilLevels(DXGI_FORMAT_D16_UNORM, count, &depthLevels, exactOnly);
    // A negative step can come from either pass, and only with exactOnly set.
    if (step < 0) {
      *quality = 0;
      return -1;
    }
    // A count of 1 from either pass ends the search with no multisampling.
    if (step > 0) {
      *quality = 0;
      return 0;
    }
    // The depth pass may have lowered the count below the one the colour levels were found for: the quality
    // must be one the colour format has at the final count, so its levels are asked for again there.
    colourLevels = 0;
    // On success colourLevels now belongs to the final count, which the clamp at the end relies
    // on.
    if (D3D11Api_Device_CheckMultisampleQualityLevels(format, *count, &colourLevels) == S_OK && colourLevels != 0) {
      break;
    }
    if (exactOnly) {
      *quality = 0;
      return -1;
    }
    // Otherwise the count drops by one and the loop restarts with the colour pass from there;
    // reaching 1 ends with no multisampling.
    if (--*count <= 1) {
      *count = 1;
      *quality = 0;
      return 0;
    }
  }
  // Quality levels are numbered from 0, so the highest usable one is one below the smaller level
  // count; both counts are non-zero on this path, so the subtraction cannot wrap. Example: 8
  // samples with quality 5 are asked for, the colour format has 4 levels at 8, the depth format
  // supports only 4 samples with 2 levels. The depth pass lowers the count to 4, colour reports 3
  // levels at 4, so most = min(3, 2) - 1 = 1 and quality becomes 1.
  const UINT most = std::min(colourLevels, depthLevels) - 1;
  if (*quality > most) *quality = most;
  return 0;
}

int D3D11Api_Device_ClampMultisample_ASync(DXGI_FORMAT format, UINT* count, UINT* quality, int exactOnly,
                                           int asyncFlag) {
  return RunHereOrOnMainThread(
      asyncFlag != 0, [&] { return D3D11Api_Device_ClampMultisample(format, count, quality, exactOnly); });
}

// Creates count pixel shaders from the matching code entries with no class linkage, each counted.
// Returns -1 at the first creation that does not give S_OK; shaders made before it stay in their
// slots and on the counter, so the caller must release them. Returns 0 when all succeed, including
// when count is 0 or below.
int D3D11Api_Device_CreatePixelShaders(const D3D11_SHADER_CODE* codes, ID3D11PixelShader** shaders, int count) {
  for (int i = 0; i < count; ++i) {
    if (D3D11Api_Device_CreatePixelShader(codes[i].code, codes[i].size, nullptr, &shaders[i]) != S_OK) return -1;
  }
  return 0;
}

// ---- Objects ----

void D3D11Api_View_GetDesc(ID3D11RenderTargetView* view, D3D11_RENDER_TARGET_VIEW_DESC* desc) { view->GetDesc(desc); }
// These getters only fill the caller's descriptor; none of them changes a counter.
void D3D11Api_Texture2D_GetDesc(ID3D11Texture2D* texture, D3D11_TEXTURE2D_DESC* desc) { texture->GetDesc(desc); }
void D3D11Api_Buffer_GetDesc(ID3D11Buffer* buffer, D3D11_BUFFER_DESC* desc) { buffer->GetDesc(desc); }
// GetResource hands back a reference to the view's resource that the caller must release, and that
// reference is not added to any counter.
void D3D11Api_View_GetResource(ID3D11View* view, ID3D11Resource** resource) { view->GetResource(resource); }
HRESULT D3D11Api_Adapter_GetDesc(IDXGIAdapter* adapter, DXGI_ADAPTER_DESC* desc) { return adapter->GetDesc(desc); }

HRESULT D3D11Api_Adapter_EnumOutputs(IDXGIAdapter* adapter, UINT output, IDXGIOutput** out) {
  return adapter->EnumOutputs(output, out);
}

HRESULT D3D11Api_Output_GetDesc(IDXGIOutput* output, DXGI_OUTPUT_DESC* desc) { return output->GetDesc(desc); }
HRESULT D3D11Api_Output_WaitForVBlank(IDXGIOutput* output) { return output->WaitForVBlank(); }

HRESULT D3D11Api_DXGIDevice1_SetMaximumFrameLatency(IDXGIDevice1* device, UINT frames) {
  return device->SetMaximumFrameLatency(frames);
}

HRESULT D3D11Api_SwapChain_GetBuffer(IDXGISwapChain* swapChain, UINT buffer, const GUID& interfaceId, void** out) {
  // The swap-chain buffer is counted as a 2-D texture on S_OK, so releasing it through
  // D3D11Api_ReleaseTexture2D keeps that counter balanced.
  return Counted(swapChain->GetBuffer(buffer, interfaceId, out), D3D11_OBJECT_TEXTURE2D);
}

HRESULT D3D11Api_SwapChain_GetContainingOutput(IDXGISwapChain* swapChain, IDXGIOutput** output) {
  return swapChain->GetContainingOutput(output);
}

HRESULT DirectXApi_GetDesc(IDXGISwapChain* swapChain, DXGI_SWAP_CHAIN_DESC* desc) { return swapChain->GetDesc(desc); }

HRESULT D3D11Api_SwapChain_Present(IDXGISwapChain* swapChain, UINT syncInterval, UINT flags) {
  return swapChain->Present(syncInterval, flags);
}

HRESULT D3D11Api_SwapChain_ResizeBuffers(IDXGISwapChain* swapChain, UINT bufferCount, UINT width, UINT height,
                                         DXGI_FORMAT format, UINT flags) {
  return swapChain->ResizeBuffers(bufferCount, width, height, format, flags);
}

HRESULT D3D11Api_SwapChain_SetFullscreenState(IDXGISwapChain* swapChain, BOOL fullscreen, IDXGIOutput* target) {
  return swapChain->SetFullscreenState(fullscreen, target);
}

// QueryInterface and this plain Release go through IUnknown with no counter change; objects from
// the counted creators need their counted release to keep D3D11ObjectCounts right.
HRESULT DirectXApi_QueryInterface(IUnknown* object, const GUID& interfaceId, void** out) {
  return object->QueryInterface(interfaceId, out);
}

// Returns the remaining reference count.
ULONG DirectXApi_Release(IUnknown* object) { return object->Release(); }

// ---- Factory ----

HRESULT D3D11Api_Factory_CreateSwapChain(DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain) {
  // The swap chain is created on the module's device, so both the factory and the device must be
  // set; none of the factory wrappers checks for null.
  return D3D11Module.factory->CreateSwapChain(D3D11Module.device, desc, swapChain);
}

HRESULT D3D11Api_Factory_EnumAdapters(UINT adapter, IDXGIAdapter** out) {
  return D3D11Module.factory->EnumAdapters(adapter, out);
}

HRESULT D3D11Api_Factory_MakeWindowAssociation(HWND window, UINT flags) {
  return D3D11Module.factory->MakeWindowAssociation(window, flags);
}

// Unlike CreateSwapChain above, the device comes from the caller, and the call goes through
// factory2.
HRESULT D3D11Api_Factory2_CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                 const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc,
                                                 IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain) {
  return D3D11Module.factory2->CreateSwapChainForHwnd(device, window, desc, fullscreenDesc, restrictToOutput,
                                                      swapChain);
}

// factory6 may be null; D3D11Api_IsFactory6Available reports whether this call can be made.
HRESULT D3D11Api_Factory6_EnumAdapterByGpuPreference(UINT adapter, DXGI_GPU_PREFERENCE preference,
                                                     const GUID& interfaceId, void** out) {
  return D3D11Module.factory6->EnumAdapterByGpuPreference(adapter, preference, interfaceId, out);
}

// ---- Counted releases ----

ULONG D3D11Api_ReleaseBlendState(ID3D11BlendState* o) { return CountedRelease(o, D3D11_OBJECT_BLEND_STATE); }
ULONG D3D11Api_ReleaseBuffer(ID3D11Buffer* o) { return CountedRelease(o, D3D11_OBJECT_BUFFER); }

ULONG D3D11Api_ReleaseBuffer_ASync(ID3D11Buffer* o, int asyncFlag) {
  // The remaining reference count passes through int and back to ULONG to fit the shared
  // int-returning path.
  return static_cast<ULONG>(
      RunHereOrOnMainThread(asyncFlag != 0, [&] { return static_cast<int>(D3D11Api_ReleaseBuffer(o)); }));
}

ULONG D3D11Api_ReleaseDepthStencilState(ID3D11DepthStencilState* o) {
  return CountedRelease(o, D3D11_OBJECT_DEPTH_STENCIL_STATE);
}

ULONG D3D11Api_ReleaseDepthStencilView(ID3D11DepthStencilView* o) {
  return CountedRelease(o, D3D11_OBJECT_DEPTH_STENCIL_VIEW);
}

// The void async form drops the count that Release returned.
void D3D11Api_ReleaseDepthStencilView_ASync(ID3D11DepthStencilView* o, int asyncFlag) {
  RunHereOrOnMainThread(asyncFlag != 0, [&] { return static_cast<int>(D3D11Api_ReleaseDepthStencilView(o)); });
}

// Uncounted, matching the geometry-shader creators above.
ULONG D3D11Api_ReleaseGeometryShader(ID3D11GeometryShader* o) { return o->Release(); }
ULONG D3D11Api_ReleaseInputLayout(ID3D11InputLayout* o) { return CountedRelease(o, D3D11_OBJECT_INPUT_LAYOUT); }
ULONG D3D11Api_ReleasePixelShader(ID3D11PixelShader* o) { return CountedRelease(o, D3D11_OBJECT_PIXEL_SHADER); }

ULONG D3D11Api_ReleasePixelShader_ASync(ID3D11PixelShader* o, int asyncFlag) {
  return static_cast<ULONG>(
      RunHereOrOnMainThread(asyncFlag != 0, [&] { return static_cast<int>(D3D11Api_ReleasePixelShader(o)); }));
}

ULONG D3D11Api_ReleaseRasterizerState(ID3D11RasterizerState* o) {
  return CountedRelease(o, D3D11_OBJECT_RASTERIZER_STATE);
}

ULONG D3D11Api_ReleaseRenderTargetView(ID3D11RenderTargetView* o) {
  return CountedRelease(o, D3D11_OBJECT_RENDER_TARGET_VIEW);
}

ULONG D3D11Api_ReleaseSamplerState(ID3D11SamplerState* o) { return CountedRelease(o, D3D11_OBJECT_SAMPLER_STATE); }

ULONG D3D11Api_ReleaseShaderResourceView(ID3D11ShaderResourceView* o) {
  return CountedRelease(o, D3D11_OBJECT_SHADER_RESOURCE_VIEW);
}

ULONG D3D11Api_ReleaseTexture2D(ID3D11Texture2D* o) { return CountedRelease(o, D3D11_OBJECT_TEXTURE2D); }

ULONG D3D11Api_ReleaseTexture2D_ASync(ID3D11Texture2D* o, int asyncFlag) {
  return static_cast<ULONG>(
      RunHereOrOnMainThread(asyncFlag != 0, [&] { return static_cast<int>(D3D11Api_ReleaseTexture2D(o)); }));
}

ULONG D3D11Api_ReleaseTexture3D(ID3D11Texture3D* o) { return CountedRelease(o, D3D11_OBJECT_TEXTURE3D); }

ULONG D3D11Api_ReleaseTexture3D_ASync(ID3D11Texture3D* o, int asyncFlag) {
  return static_cast<ULONG>(
      RunHereOrOnMainThread(asyncFlag != 0, [&] { return static_cast<int>(D3D11Api_ReleaseTexture3D(o)); }));
}

ULONG D3D11Api_ReleaseVertexShader(ID3D11VertexShader* o) { return CountedRelease(o, D3D11_OBJECT_VERTEX_SHADER); }

ULONG D3D11Api_ReleaseVertexShader_ASync(ID3D11VertexShader* o, int asyncFlag) {
  return static_cast<ULONG>(
      RunHereOrOnMainThread(asyncFlag != 0, [&] { return static_cast<int>(D3D11Api_ReleaseVertexShader(o)); }));
}

// ---- Dump ----

void D3D11Api_DumpObjects() {
  // Indexed by the kind value, so the strings have to stay in the order of the kind enumeration,
  // one per kind.
  static const char16_t* const kLines[D3D11_OBJECT_KIND_COUNT] = {
      u"ID3D11Buffer : %d",           u"ID3D11Texture1D : %d",         u"ID3D11Texture2D : %d",
      u"ID3D11Texture3D : %d",        u"ID3D11ShaderResourceView : %d", u"ID3D11RenderTargetView : %d",
      u"ID3D11DepthStencilView : %d", u"ID3D11InputLayout : %d",       u"ID3D11VertexShader : %d",
      u"ID3D11PixelShader : %d",      u"ID3D11BlendState : %d",        u"ID3D11DepthStencilState : %d",
      u"ID3D11RasterizerState : %d",  u"ID3D11SamplerState : %d",
  };
  // A heading line is written first, then one line for each kind with a positive count.
  LogWriteTextUTF16LE(u"Direct3D11 のオブジェクト数を出力\n");
  int total = 0;
  for (int i = 0; i < D3D11_OBJECT_KIND_COUNT; ++i) {
    // Zero and negative counters are skipped, so a kind released more often than it was counted
    // neither prints nor lowers the total.
    if (D3D11ObjectCounts[i] <= 0) continue;
    LogWriteFormatUTF16LE(kLines[i], D3D11ObjectCounts[i]);
    total += D3D11ObjectCounts[i];
  }
  // The total sums only the printed counters: 3 buffers and 2 textures give two lines and a total
  // of 5.
  LogWriteFormatUTF16LE(u"Direct3D11 のオブジェクト合計数 : %d", total);
}
