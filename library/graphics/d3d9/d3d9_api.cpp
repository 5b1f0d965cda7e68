// The Direct3D 9 call wrappers. They neither check results nor log: the caller decides.
#include "library/graphics/d3d9/d3d9_api.h"

#include "library/core/async_load.h"
#include "library/core/log.h"
#include "library/graphics/screen_settings.h"
#include "library/window/graphics_settings.h"
#include "library/window/window.h"

// Holds the Direct3D 9 objects in the one D3D9Module record and forwards each call to an
// interface. Object and adapter queries go to direct3D, device calls go through Device(), and the
// rest go to the resource passed in. Each _ASync twin wraps its plain call in a lambda that
// captures by reference, hands it to RunHereOrOnMainThread with asyncFlag != nullptr as the
// choice, and returns the lambda's result, so out-parameters land in the caller's variables. Only
// the Is...Created queries, the two buffer creators and the release functions look for null; the
// rest need their object created.
D3D9_MODULE_STATE D3D9Module{};

namespace {

// Reads D3D9Module.device at each call, so every wrapper sees the device current at that moment:
// null before creation and after D3D9Api_Device_Release.
IDirect3DDevice9* Device() { return D3D9Module.device; }

}  // namespace

// Adapter index for device and multisample queries. It is the chosen display when one was chosen
// with a non-negative index, else adapter 0; a chosen index of -1 falls back to 0.
UINT D3D9_SelectedAdapter() {
  return GraphicsSettings.displayChosen && GraphicsSettings.chosenDisplayIndex >= 0
             ? static_cast<UINT>(GraphicsSettings.chosenDisplayIndex)
             : 0;
}

// 1 when the window is in windowed mode or the full-screen resolution mode query returns 0.
// FindSampleCount passes this as the windowed argument, because a multisample answer can differ
// between windowed and full-screen devices.
int D3D9_IsWindowedDevice() { return IsWindowedMode() || QueryFullScreenResolutionMode() == 0 ? 1 : 0; }

// These three report 1 when their pointer in D3D9Module is set and 0 when it is null, so they are
// the checks to make before the unguarded wrappers.
int D3D9Api_IsDirect3DCreated() { return D3D9Module.direct3D != nullptr ? 1 : 0; }
int D3D9Api_IsDirect3DExCreated() { return D3D9Module.direct3DEx != nullptr ? 1 : 0; }
int D3D9Api_IsDeviceCreated() { return D3D9Module.device != nullptr ? 1 : 0; }
// Needs a created device. Any TestCooperativeLevel result other than D3D_OK counts as lost.
int D3D9Api_IsDeviceLost() { return Device()->TestCooperativeLevel() != D3D_OK ? 1 : 0; }

// Calls Release once and returns the reference count it reports, or 0 when there is no object.
// direct3DEx is cleared along with direct3D but gets no Release call of its own. A second call
// finds null and returns 0.
ULONG D3D9Api_Direct3D_Release() {
  if (D3D9Module.direct3D == nullptr) return 0;
  const ULONG left = D3D9Module.direct3D->Release();
  D3D9Module.direct3D = nullptr;
  D3D9Module.direct3DEx = nullptr;
  return left;
}

HRESULT D3D9Api_Direct3D_CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) {
  // Needs direct3D created. The HRESULT comes back unchanged, as with every query below.
  return D3D9Module.direct3D->CheckDepthStencilMatch(adapter, type, adapterFormat, renderTargetFormat, depthFormat);
}

HRESULT D3D9Api_Direct3D_CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                           D3DRESOURCETYPE resourceType, D3DFORMAT format) {
  return D3D9Module.direct3D->CheckDeviceFormat(adapter, type, adapterFormat, usage, resourceType, format);
}

HRESULT D3D9Api_Direct3D_GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) {
  return D3D9Module.direct3D->GetAdapterIdentifier(adapter, flags, identifier);
}

HMONITOR D3D9Api_Direct3D_GetAdapterMonitor(UINT adapter) { return D3D9Module.direct3D->GetAdapterMonitor(adapter); }

HRESULT D3D9Api_Direct3D_GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  return D3D9Module.direct3D->GetDeviceCaps(adapter, type, caps);
}

namespace {

// Lowers the count until the format takes it; levels gets its quality levels. -1 when exact and refused.
int FindSampleCount(D3DFORMAT format, D3DMULTISAMPLE_TYPE* samples, DWORD* levels, int exact) {
  // Read once before the loop, so every try asks about the same display mode.
  const BOOL windowed = D3D9_IsWindowedDevice();
  while (true) {
    // Example: asked for 8 where the format takes only 4, the tries go 8, 7, 6 and 5 (refused),
    // then 4 (accepted). *samples is left at 4 and *levels holds 4's quality levels.
    if (D3D9Module.direct3D->CheckDeviceMultiSampleType(D3D9_SelectedAdapter(), D3DDEVTYPE_HAL, format, windowed,
                                                        *samples, levels) == D3D_OK)
      return 0;
    // With exact set, the first refusal ends the search and *samples keeps the asked count.
    if (exact) return -1;
    *samples = static_cast<D3DMULTISAMPLE_TYPE>(*samples - 1);
    // Lowering to 0 means no multisampling and counts as success. The callers then set quality 0
    // themselves rather than read *levels.
    if (*samples == 0) return 0;
  }
}

}  // namespace

// Settles a sample count and quality for a colour format and writes them back. Returns 0 on
// success, and -1 only when exact is set and a format refuses the count.
int D3D9Api_Direct3D_CheckMultiSampleParam(D3DFORMAT format, D3DMULTISAMPLE_TYPE* samples, DWORD* quality,
                                           int exact) {
  DWORD colourLevels = 0;
  DWORD depthLevels = 0;
  // Pass 0 checks the colour format and pass 1 the D16 depth format, starting from the count pass
  // 0 settled on, so the final count is one both accept. colourLevels and depthLevels keep each
  // pass's quality levels.
  for (int pass = 0; pass < 2; ++pass) {
    // A count of 0 asks for no multisampling: quality is forced to 0 and nothing is checked.
    if (*samples == 0) {
      *quality = 0;
      return 0;
    }
    // In exact mode a refusal on either pass fails the whole call, with quality zeroed.
    if (FindSampleCount(pass == 0 ? format : D3DFMT_D16, samples, pass == 0 ? &colourLevels : &depthLevels, exact) <
        0) {
      *quality = 0;
      return -1;
    }
    // Lowering reached 0 in this pass, so there is no multisampling and the level counts are not
    // used.
    if (*samples == 0) {
      *quality = 0;
      return 0;
    }
  }
  // The quality must hold for both surfaces, so the smaller level count wins. Example: colour 4
  // levels, depth 2, asked quality 5 gives levels 2 and quality 1.
  const DWORD levels = colourLevels < depthLevels ? colourLevels : depthLevels;
  // Zero levels is handled first, because levels - 1 on an unsigned 0 would wrap to the largest
  // DWORD and no quality would ever be lowered.
  if (levels == 0) {
    *quality = 0;
  } else if (*quality > levels - 1) {
    *quality = levels - 1;
  }
  return 0;
}

// samples and quality are written through the caller's pointers whichever thread runs the check,
// and the check's 0 or -1 is returned.
int D3D9Api_Direct3D_CheckMultiSampleParam_ASync(D3DFORMAT format, D3DMULTISAMPLE_TYPE* samples, DWORD* quality,
                                                 int exact, void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] {
    return D3D9Api_Direct3D_CheckMultiSampleParam(format, samples, quality, exact);
  });
}

// Release's count travels through the runner as int and is cast back to ULONG; the object loses
// one reference whichever thread runs it.
ULONG D3D9Api_Release_ASync(IUnknown* object, void* asyncFlag) {
  return static_cast<ULONG>(
      RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return static_cast<int>(object->Release()); }));
}

// From here on the device wrappers call Device() without a null check and return the device's
// HRESULT as is.
HRESULT D3D9Api_Device_BeginScene() { return Device()->BeginScene(); }
HRESULT D3D9Api_Device_EndScene() { return Device()->EndScene(); }

HRESULT D3D9Api_Device_Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                             DWORD stencil) {
  return Device()->Clear(count, rects, flags, colour, z, stencil);
}

HRESULT D3D9Api_Device_ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) {
  return Device()->ColorFill(surface, rect, colour);
}

HRESULT D3D9Api_Device_ColorFill_ASync(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour,
                                       void* asyncFlag) {
  // Same arguments as the plain fill, plus asyncFlag choosing where it runs.
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return D3D9Api_Device_ColorFill(surface, rect, colour); });
}

HRESULT D3D9Api_Device_CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                         IDirect3DCubeTexture9** texture, HANDLE* shared) {
  return Device()->CreateCubeTexture(edge, levels, usage, format, pool, texture, shared);
}

HRESULT D3D9Api_Device_CreateCubeTexture_ASync(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                               IDirect3DCubeTexture9** texture, HANDLE* shared, void* asyncFlag) {
  // texture receives the new cube texture through the caller's pointer once the lambda has run.
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] {
    return D3D9Api_Device_CreateCubeTexture(edge, levels, usage, format, pool, texture, shared);
  });
}

HRESULT D3D9Api_Device_CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                 D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL discard,
                                                 IDirect3DSurface9** surface, HANDLE* shared) {
  // discard and the shared handle pointer are passed through untouched.
  return Device()->CreateDepthStencilSurface(width, height, format, samples, quality, discard, surface, shared);
}

HRESULT D3D9Api_Device_CreateDepthStencilSurface_ASync(UINT width, UINT height, D3DFORMAT format,
                                                       D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL discard,
                                                       IDirect3DSurface9** surface, HANDLE* shared, void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] {
    return D3D9Api_Device_CreateDepthStencilSurface(width, height, format, samples, quality, discard, surface,
                                                    shared);
  });
}

// Unlike the HRESULT wrappers, this returns 0 on D3D_OK and -1 for any failure or a missing
// device, and it passes no shared handle.
int D3D9Api_Device_CreateIndexBuffer_ASync(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** buffer, void* asyncFlag) {
  // The device is looked at again on the main thread: it may have gone while the request waited.
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] {
    // The null test is inside the lambda, so it runs on whichever thread creates the buffer.
    if (Device() == nullptr) return -1;
    return Device()->CreateIndexBuffer(length, usage, format, pool, buffer, nullptr) == D3D_OK ? 0 : -1;
  });
}

int D3D9Api_Device_CreateVertexBuffer_ASync(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** buffer, void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] {
    // Same device check and 0 or -1 result as the index-buffer creator.
    if (Device() == nullptr) return -1;
    return Device()->CreateVertexBuffer(length, usage, fvf, pool, buffer, nullptr) == D3D_OK ? 0 : -1;
  });
}

HRESULT D3D9Api_Device_CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                   IDirect3DSurface9** surface, HANDLE* shared) {
  // The surface lands in the pool given; GetRenderTargetData can copy into it from a render
  // target.
  return Device()->CreateOffscreenPlainSurface(width, height, format, pool, surface, shared);
}

HRESULT D3D9Api_Device_CreateOffscreenPlainSurface_ASync(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                         IDirect3DSurface9** surface, HANDLE* shared,
                                                         void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] {
    return D3D9Api_Device_CreateOffscreenPlainSurface(width, height, format, pool, surface, shared);
  });
}

HRESULT D3D9Api_Device_CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
  return Device()->CreatePixelShader(function, shader);
}

HRESULT D3D9Api_Device_CreatePixelShader_ASync(const DWORD* function, IDirect3DPixelShader9** shader,
                                               void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return D3D9Api_Device_CreatePixelShader(function, shader); });
}

HRESULT D3D9Api_Device_CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                          DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) {
  // samples and quality are usually the pair settled by D3D9Api_Direct3D_CheckMultiSampleParam.
  return Device()->CreateRenderTarget(width, height, format, samples, quality, lockable, surface, shared);
}

HRESULT D3D9Api_Device_CreateRenderTarget_ASync(UINT width, UINT height, D3DFORMAT format,
                                                D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL lockable,
                                                IDirect3DSurface9** surface, HANDLE* shared, void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] {
    return D3D9Api_Device_CreateRenderTarget(width, height, format, samples, quality, lockable, surface, shared);
  });
}

HRESULT D3D9Api_Device_CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) {
  // levels and usage go to the device unchanged.
  return Device()->CreateTexture(width, height, levels, usage, format, pool, texture, shared);
}

HRESULT D3D9Api_Device_CreateTexture_ASync(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                           D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared,
                                           void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] {
    return D3D9Api_Device_CreateTexture(width, height, levels, usage, format, pool, texture, shared);
  });
}

HRESULT D3D9Api_Device_CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                               IDirect3DVertexDeclaration9** declaration) {
  return Device()->CreateVertexDeclaration(elements, declaration);
}

HRESULT D3D9Api_Device_CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
  return Device()->CreateVertexShader(function, shader);
}

HRESULT D3D9Api_Device_CreateVertexShader_ASync(const DWORD* function, IDirect3DVertexShader9** shader,
                                                void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr,
                               [&] { return D3D9Api_Device_CreateVertexShader(function, shader); });
}

HRESULT D3D9Api_Device_CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                           D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                           HANDLE* shared) {
  // Has no _ASync twin, so it runs on the calling thread.
  return Device()->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, texture, shared);
}

HRESULT D3D9Api_Device_DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                            UINT startIndex, UINT primitiveCount) {
  // baseVertex is added to every index read from the bound index buffer before the vertex is
  // fetched.
  return Device()->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
}

HRESULT D3D9Api_Device_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                              UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                              const void* vertices, UINT stride) {
  // The vertex and index data are read from the caller's memory, so nothing needs to be bound with
  // SetStreamSource or SetIndices.
  return Device()->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, indices, indexFormat, vertices,
                                          stride);
}

HRESULT D3D9Api_Device_DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                       UINT stride) {
  return Device()->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
}

HRESULT D3D9Api_Device_GetBackBuffer(UINT chain, UINT buffer, D3DBACKBUFFER_TYPE type,
                                     IDirect3DSurface9** surface) {
  // The surface comes back with a reference the caller must release.
  return Device()->GetBackBuffer(chain, buffer, type, surface);
}

HRESULT D3D9Api_Device_GetDepthStencilSurface(IDirect3DSurface9** surface) {
  // Also returns a referenced surface the caller must release.
  return Device()->GetDepthStencilSurface(surface);
}
HRESULT D3D9Api_Device_GetDeviceCaps(D3DCAPS9* caps) { return Device()->GetDeviceCaps(caps); }
HRESULT D3D9Api_Device_GetMaterial(D3DMATERIAL9* material) { return Device()->GetMaterial(material); }

HRESULT D3D9Api_Device_GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
  // Copies a render target's pixels into a surface the CPU can lock, such as one from
  // CreateOffscreenPlainSurface.
  return Device()->GetRenderTargetData(renderTarget, destination);
}

HRESULT D3D9Api_Device_LightEnable(DWORD index, BOOL enable) { return Device()->LightEnable(index, enable); }

// Releases the swap chain and back buffer before the device, writing a log line just before the
// device's Release, then clears all four pointers; deviceEx is cleared without a Release of its
// own. Each release is guarded, so it can run with nothing created, and it always returns 0.
int D3D9Api_Device_Release() {
  if (D3D9Module.swapChain != nullptr) D3D9Module.swapChain->Release();
  if (D3D9Module.backBuffer != nullptr) D3D9Module.backBuffer->Release();
  if (D3D9Module.device != nullptr) {
    LogWriteTextUTF16LE(u"Direct3DDevice9 の解放 2\n");
    D3D9Module.device->Release();
  }
  D3D9Module.swapChain = nullptr;
  D3D9Module.backBuffer = nullptr;
  D3D9Module.device = nullptr;
  D3D9Module.deviceEx = nullptr;
  return 0;
}

HRESULT D3D9Api_Device_SetDepthStencilSurface(IDirect3DSurface9* surface) {
  return Device()->SetDepthStencilSurface(surface);
}
// Forwarded to the device unchanged.
HRESULT D3D9Api_Device_SetDialogBoxMode(BOOL enable) { return Device()->SetDialogBoxMode(enable); }
HRESULT D3D9Api_Device_SetFVF(DWORD fvf) { return Device()->SetFVF(fvf); }
HRESULT D3D9Api_Device_SetIndices(IDirect3DIndexBuffer9* buffer) { return Device()->SetIndices(buffer); }
HRESULT D3D9Api_Device_SetLight(DWORD index, const D3DLIGHT9* light) { return Device()->SetLight(index, light); }
HRESULT D3D9Api_Device_SetMaterial(const D3DMATERIAL9* material) { return Device()->SetMaterial(material); }
HRESULT D3D9Api_Device_SetPixelShader(IDirect3DPixelShader9* shader) { return Device()->SetPixelShader(shader); }

HRESULT D3D9Api_Device_SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) {
  return Device()->SetPixelShaderConstantB(start, data, count);
}
HRESULT D3D9Api_Device_SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  return Device()->SetPixelShaderConstantF(start, data, count);
}
HRESULT D3D9Api_Device_SetPixelShaderConstantI(UINT start, const int* data, UINT count) {
  return Device()->SetPixelShaderConstantI(start, data, count);
}
HRESULT D3D9Api_Device_SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  return Device()->SetRenderState(state, value);
}
HRESULT D3D9Api_Device_SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  // index selects the render-target slot.
  return Device()->SetRenderTarget(index, surface);
}
HRESULT D3D9Api_Device_SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  // sampler picks the sampler slot whose state changes.
  return Device()->SetSamplerState(sampler, type, value);
}
HRESULT D3D9Api_Device_SetScissorRect(const RECT* rect) { return Device()->SetScissorRect(rect); }
HRESULT D3D9Api_Device_SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  // offset and stride are in bytes and are passed through as given.
  return Device()->SetStreamSource(stream, buffer, offset, stride);
}
HRESULT D3D9Api_Device_SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
  // A null texture unbinds the sampler's slot.
  return Device()->SetTexture(sampler, texture);
}
HRESULT D3D9Api_Device_SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  return Device()->SetTextureStageState(stage, type, value);
}
HRESULT D3D9Api_Device_SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  // matrix is read by the device and is not kept by this wrapper.
  return Device()->SetTransform(state, matrix);
}
HRESULT D3D9Api_Device_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  return Device()->SetVertexDeclaration(declaration);
}
HRESULT D3D9Api_Device_SetVertexShader(IDirect3DVertexShader9* shader) { return Device()->SetVertexShader(shader); }
HRESULT D3D9Api_Device_SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
  // The vertex-shader constant setters mirror the pixel-shader ones above.
  return Device()->SetVertexShaderConstantB(start, data, count);
}
HRESULT D3D9Api_Device_SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  return Device()->SetVertexShaderConstantF(start, data, count);
}
HRESULT D3D9Api_Device_SetVertexShaderConstantI(UINT start, const int* data, UINT count) {
  return Device()->SetVertexShaderConstantI(start, data, count);
}
HRESULT D3D9Api_Device_SetViewport(const D3DVIEWPORT9* viewport) { return Device()->SetViewport(viewport); }

HRESULT D3D9Api_Device_StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                   const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) {
  // Null rectangles mean whole surfaces; the filter matters only when the two rectangles differ in
  // size.
  return Device()->StretchRect(source, sourceRect, destination, destinationRect, filter);
}

HRESULT D3D9Api_Device_UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                     IDirect3DSurface9* destination, const POINT* destinationPoint) {
  // A null destinationPoint places the copy at the destination's top-left corner.
  return Device()->UpdateSurface(source, sourceRect, destination, destinationPoint);
}

HRESULT D3D9Api_Device_UpdateSurface_ASync(IDirect3DSurface9* source, const RECT* sourceRect,
                                           IDirect3DSurface9* destination, const POINT* destinationPoint,
                                           void* asyncFlag) {
  // Both surfaces are passed through the same lambda, so their order is kept.
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] {
    return D3D9Api_Device_UpdateSurface(source, sourceRect, destination, destinationPoint);
  });
}

HRESULT D3D9Api_Device_UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) {
  // Copies to the destination only the texture regions the device has marked as changed.
  return Device()->UpdateTexture(source, destination);
}

HRESULT D3D9Api_Device_UpdateTexture_ASync(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination,
                                           void* asyncFlag) {
  // Same arguments as the plain update, plus asyncFlag choosing where it runs.
  return RunHereOrOnMainThread(asyncFlag != nullptr,
                               [&] { return D3D9Api_Device_UpdateTexture(source, destination); });
}

// The cube-map wrappers act on the texture passed in, not through Device(); face picks one of the
// six sides and level the mip level.
HRESULT D3D9Api_CubeTexture_GetCubeMapSurface_ASync(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face,
                                                    UINT level, IDirect3DSurface9** surface, void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr,
                               [&] { return texture->GetCubeMapSurface(face, level, surface); });
}

HRESULT D3D9Api_CubeTexture_LockRect_ASync(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                           D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags, void* asyncFlag) {
  // locked receives the pitch and data pointer; a null rect locks the whole face level.
  return RunHereOrOnMainThread(asyncFlag != nullptr,
                               [&] { return texture->LockRect(face, level, locked, rect, flags); });
}

HRESULT D3D9Api_CubeTexture_UnlockRect_ASync(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                             void* asyncFlag) {
  // Unlocks the same face and level a lock opened.
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return texture->UnlockRect(face, level); });
}

// Overloads for vertex and index buffers; the compiler picks one by the buffer's type, and each
// calls that buffer's own Lock.
HRESULT D3D9Api_Buffer_Lock(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, void** data, DWORD flags) {
  return buffer->Lock(offset, size, data, flags);
}
HRESULT D3D9Api_Buffer_Lock(IDirect3DIndexBuffer9* buffer, UINT offset, UINT size, void** data, DWORD flags) {
  return buffer->Lock(offset, size, data, flags);
}
HRESULT D3D9Api_Buffer_Lock_ASync(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, void** data, DWORD flags,
                                  void* asyncFlag) {
  // data receives the mapped pointer in the caller's variable once the lambda has run.
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return buffer->Lock(offset, size, data, flags); });
}
HRESULT D3D9Api_Buffer_Lock_ASync(IDirect3DIndexBuffer9* buffer, UINT offset, UINT size, void** data, DWORD flags,
                                  void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return buffer->Lock(offset, size, data, flags); });
}
// Unlock overloads match the Lock pairs above by buffer type.
HRESULT D3D9Api_Buffer_Unlock(IDirect3DVertexBuffer9* buffer) { return buffer->Unlock(); }
HRESULT D3D9Api_Buffer_Unlock(IDirect3DIndexBuffer9* buffer) { return buffer->Unlock(); }
// An unlock can run on the main thread through the runner, as the _ASync lock can.
HRESULT D3D9Api_Buffer_Unlock_ASync(IDirect3DVertexBuffer9* buffer, void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return buffer->Unlock(); });
}
HRESULT D3D9Api_Buffer_Unlock_ASync(IDirect3DIndexBuffer9* buffer, void* asyncFlag) {
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return buffer->Unlock(); });
}

// Fills desc from the surface itself, with no device needed.
HRESULT DirectXApi_GetDesc(IDirect3DSurface9* surface, D3DSURFACE_DESC* desc) { return surface->GetDesc(desc); }

HRESULT D3D9Api_Surface_LockRect(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  // A null rect locks the whole surface; locked receives pitch and pointer.
  return surface->LockRect(locked, rect, flags);
}
HRESULT D3D9Api_Surface_LockRect_ASync(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect,
                                       DWORD flags, void* asyncFlag) {
  // locked is filled in the caller's variable once the runner returns.
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return surface->LockRect(locked, rect, flags); });
}
HRESULT D3D9Api_Surface_UnlockRect(IDirect3DSurface9* surface) { return surface->UnlockRect(); }
HRESULT D3D9Api_Surface_UnlockRect_ASync(IDirect3DSurface9* surface, void* asyncFlag) {
  // Unlocks a surface a lock opened.
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return surface->UnlockRect(); });
}

HRESULT D3D9Api_Texture_GetSurfaceLevel(IDirect3DTexture9* texture, UINT level, IDirect3DSurface9** surface) {
  // The level surface comes back with a reference the caller must release.
  return texture->GetSurfaceLevel(level, surface);
}
HRESULT D3D9Api_Texture_GetSurfaceLevel_ASync(IDirect3DTexture9* texture, UINT level, IDirect3DSurface9** surface,
                                              void* asyncFlag) {
  // level is the mip level; surface is written through the caller's pointer once the lambda has
  // run.
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return texture->GetSurfaceLevel(level, surface); });
}
HRESULT D3D9Api_Texture_LockRect_ASync(IDirect3DTexture9* texture, UINT level, D3DLOCKED_RECT* locked,
                                       const RECT* rect, DWORD flags, void* asyncFlag) {
  // A null rect locks the whole mip level given by level.
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return texture->LockRect(level, locked, rect, flags); });
}
HRESULT D3D9Api_Texture_UnlockRect_ASync(IDirect3DTexture9* texture, UINT level, void* asyncFlag) {
  // Unlocks the mip level a texture lock opened.
  return RunHereOrOnMainThread(asyncFlag != nullptr, [&] { return texture->UnlockRect(level); });
}
