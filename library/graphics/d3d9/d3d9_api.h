// The Direct3D 9 back end's one way into Direct3D 9: a plain function per interface method over the module state,
// so that callers never hold the Direct3D object or the device. The _ASync forms take the caller's
// asynchronous-load data pointer last: null runs the method here (the main thread), anything else hands the call
// to the main thread and waits for it, since the device may be used on the main thread only.
#pragma once

#include "platform/include/win_d3d9.h"

// The back end's objects: one instance per process, all null and 0 before the first start-up.
struct D3D9_MODULE_STATE {
  HMODULE module;                    // "d3d9.dll"
  IDirect3D9* direct3D;              // the Ex object when one was obtained
  IDirect3D9Ex* direct3DEx;          // set only when Direct3DCreate9Ex succeeded
  IDirect3DDevice9* device;          // the Ex device when one was made
  IDirect3DDevice9Ex* deviceEx;      // set only by CreateDeviceEx
  IDirect3DSwapChain9* swapChain;    // swap chain 0
  IDirect3DSurface9* backBuffer;     // back buffer 0
  int mixedVertexProcessing;         // the HAL reports vertex and pixel shader 2.0 or more
  DWORD halVertexShaderVersion;      // of the HAL capabilities read before the device was made
  int sceneOpen;                     // between BeginScene and EndScene
  IDirect3DSurface9* depthBuffer;    // the Z buffer
  int depthBufferBits;
  // What the circle and oval drawers add to the start and the end x of every filled span, so that the device
  // lights the same pixels as the software renderer (measured once at start-up).
  float spanStartOffset, spanEndOffset;
  IDirect3DVolumeTexture9* brightnessLookup;  // colour to the same hue at full brightness, for the model shaders
  IDirect3DVertexDeclaration9* fixedDeclarations[12];
  IDirect3DVertexDeclaration9* modelDeclarations[54];
};
extern D3D9_MODULE_STATE D3D9Module;

// The adapter of every IDirect3D9 call: the selected display's, else adapter 0.
UINT D3D9_SelectedAdapter();
// The device is windowed: window mode, or full screen in resolution mode 0 (over the desktop).
int D3D9_IsWindowedDevice();

// ---- Liveness ----
int D3D9Api_IsDirect3DCreated();
int D3D9Api_IsDirect3DExCreated();
int D3D9Api_IsDeviceCreated();
// 1 when TestCooperativeLevel answers anything but D3D_OK (lost, or lost and ready for a reset); needs a device.
int D3D9Api_IsDeviceLost();

// ---- The module and the Direct3D object (bodies with the device creation) ----
int D3D9Api_LoadDLL();
int D3D9Api_FreeDLL();
int D3D9Api_Direct3D_Create();
int D3D9Api_Direct3D_CreateDevice();
// Releases the Direct3D object (and so the Ex object); 0 when there is none.
ULONG D3D9Api_Direct3D_Release();
HRESULT D3D9Api_Direct3D_CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat);
HRESULT D3D9Api_Direct3D_CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                           D3DRESOURCETYPE resourceType, D3DFORMAT format);
HRESULT D3D9Api_Direct3D_GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier);
HMONITOR D3D9Api_Direct3D_GetAdapterMonitor(UINT adapter);
HRESULT D3D9Api_Direct3D_GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps);
// The sample count is lowered until both the colour format and a 16-bit depth format take it (with exact: -1,
// quality 0, when the asked count does not work); the quality is capped below both level counts. 0 or -1.
int D3D9Api_Direct3D_CheckMultiSampleParam(D3DFORMAT format, D3DMULTISAMPLE_TYPE* samples, DWORD* quality,
                                           int exact);
int D3D9Api_Direct3D_CheckMultiSampleParam_ASync(D3DFORMAT format, D3DMULTISAMPLE_TYPE* samples, DWORD* quality,
                                                 int exact, void* asyncFlag);

// ---- Any object ----
ULONG D3D9Api_Release_ASync(IUnknown* object, void* asyncFlag);

// ---- Device methods ----
HRESULT D3D9Api_Device_BeginScene();
HRESULT D3D9Api_Device_EndScene();
HRESULT D3D9Api_Device_Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                             DWORD stencil);
HRESULT D3D9Api_Device_ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour);
HRESULT D3D9Api_Device_ColorFill_ASync(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour,
                                       void* asyncFlag);
HRESULT D3D9Api_Device_CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                         IDirect3DCubeTexture9** texture, HANDLE* shared);
HRESULT D3D9Api_Device_CreateCubeTexture_ASync(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                               IDirect3DCubeTexture9** texture, HANDLE* shared, void* asyncFlag);
HRESULT D3D9Api_Device_CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                 D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL discard,
                                                 IDirect3DSurface9** surface, HANDLE* shared);
HRESULT D3D9Api_Device_CreateDepthStencilSurface_ASync(UINT width, UINT height, D3DFORMAT format,
                                                       D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL discard,
                                                       IDirect3DSurface9** surface, HANDLE* shared, void* asyncFlag);
// 0 on success, -1 on failure or without a device (also when the device went away while the request waited).
int D3D9Api_Device_CreateIndexBuffer_ASync(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** buffer, void* asyncFlag);
int D3D9Api_Device_CreateVertexBuffer_ASync(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** buffer, void* asyncFlag);
HRESULT D3D9Api_Device_CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                   IDirect3DSurface9** surface, HANDLE* shared);
HRESULT D3D9Api_Device_CreateOffscreenPlainSurface_ASync(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                         IDirect3DSurface9** surface, HANDLE* shared,
                                                         void* asyncFlag);
HRESULT D3D9Api_Device_CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader);
HRESULT D3D9Api_Device_CreatePixelShader_ASync(const DWORD* function, IDirect3DPixelShader9** shader,
                                               void* asyncFlag);
HRESULT D3D9Api_Device_CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                          DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared);
HRESULT D3D9Api_Device_CreateRenderTarget_ASync(UINT width, UINT height, D3DFORMAT format,
                                                D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL lockable,
                                                IDirect3DSurface9** surface, HANDLE* shared, void* asyncFlag);
HRESULT D3D9Api_Device_CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared);
HRESULT D3D9Api_Device_CreateTexture_ASync(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                           D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared,
                                           void* asyncFlag);
HRESULT D3D9Api_Device_CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                               IDirect3DVertexDeclaration9** declaration);
HRESULT D3D9Api_Device_CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader);
HRESULT D3D9Api_Device_CreateVertexShader_ASync(const DWORD* function, IDirect3DVertexShader9** shader,
                                                void* asyncFlag);
HRESULT D3D9Api_Device_CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                           D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                           HANDLE* shared);
HRESULT D3D9Api_Device_DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                            UINT startIndex, UINT primitiveCount);
HRESULT D3D9Api_Device_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                              UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                              const void* vertices, UINT stride);
HRESULT D3D9Api_Device_DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                       UINT stride);
HRESULT D3D9Api_Device_GetBackBuffer(UINT chain, UINT buffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface);
HRESULT D3D9Api_Device_GetDepthStencilSurface(IDirect3DSurface9** surface);
HRESULT D3D9Api_Device_GetDeviceCaps(D3DCAPS9* caps);
HRESULT D3D9Api_Device_GetMaterial(D3DMATERIAL9* material);
HRESULT D3D9Api_Device_GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination);
HRESULT D3D9Api_Device_LightEnable(DWORD index, BOOL enable);
// Releases swap chain 0, back buffer 0 and the device, and clears them. 0.
int D3D9Api_Device_Release();
HRESULT D3D9Api_Device_SetDepthStencilSurface(IDirect3DSurface9* surface);
HRESULT D3D9Api_Device_SetDialogBoxMode(BOOL enable);
HRESULT D3D9Api_Device_SetFVF(DWORD fvf);
HRESULT D3D9Api_Device_SetIndices(IDirect3DIndexBuffer9* buffer);
HRESULT D3D9Api_Device_SetLight(DWORD index, const D3DLIGHT9* light);
HRESULT D3D9Api_Device_SetMaterial(const D3DMATERIAL9* material);
HRESULT D3D9Api_Device_SetPixelShader(IDirect3DPixelShader9* shader);
HRESULT D3D9Api_Device_SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count);
HRESULT D3D9Api_Device_SetPixelShaderConstantF(UINT start, const float* data, UINT count);
HRESULT D3D9Api_Device_SetPixelShaderConstantI(UINT start, const int* data, UINT count);
HRESULT D3D9Api_Device_SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
HRESULT D3D9Api_Device_SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
HRESULT D3D9Api_Device_SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
HRESULT D3D9Api_Device_SetScissorRect(const RECT* rect);
HRESULT D3D9Api_Device_SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
HRESULT D3D9Api_Device_SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture);
HRESULT D3D9Api_Device_SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
HRESULT D3D9Api_Device_SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
HRESULT D3D9Api_Device_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
HRESULT D3D9Api_Device_SetVertexShader(IDirect3DVertexShader9* shader);
HRESULT D3D9Api_Device_SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count);
HRESULT D3D9Api_Device_SetVertexShaderConstantF(UINT start, const float* data, UINT count);
HRESULT D3D9Api_Device_SetVertexShaderConstantI(UINT start, const int* data, UINT count);
HRESULT D3D9Api_Device_SetViewport(const D3DVIEWPORT9* viewport);
HRESULT D3D9Api_Device_StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                   const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter);
HRESULT D3D9Api_Device_UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                     IDirect3DSurface9* destination, const POINT* destinationPoint);
HRESULT D3D9Api_Device_UpdateSurface_ASync(IDirect3DSurface9* source, const RECT* sourceRect,
                                           IDirect3DSurface9* destination, const POINT* destinationPoint,
                                           void* asyncFlag);
HRESULT D3D9Api_Device_UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination);
HRESULT D3D9Api_Device_UpdateTexture_ASync(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination,
                                           void* asyncFlag);

// ---- Methods of an object the caller passes ----
HRESULT D3D9Api_CubeTexture_GetCubeMapSurface_ASync(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face,
                                                    UINT level, IDirect3DSurface9** surface, void* asyncFlag);
HRESULT D3D9Api_CubeTexture_LockRect_ASync(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                           D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags, void* asyncFlag);
HRESULT D3D9Api_CubeTexture_UnlockRect_ASync(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level,
                                             void* asyncFlag);
// Vertex and index buffers lock alike; one overload for each interface.
HRESULT D3D9Api_Buffer_Lock(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, void** data, DWORD flags);
HRESULT D3D9Api_Buffer_Lock(IDirect3DIndexBuffer9* buffer, UINT offset, UINT size, void** data, DWORD flags);
HRESULT D3D9Api_Buffer_Lock_ASync(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, void** data, DWORD flags,
                                  void* asyncFlag);
HRESULT D3D9Api_Buffer_Lock_ASync(IDirect3DIndexBuffer9* buffer, UINT offset, UINT size, void** data, DWORD flags,
                                  void* asyncFlag);
HRESULT D3D9Api_Buffer_Unlock(IDirect3DVertexBuffer9* buffer);
HRESULT D3D9Api_Buffer_Unlock(IDirect3DIndexBuffer9* buffer);
HRESULT D3D9Api_Buffer_Unlock_ASync(IDirect3DVertexBuffer9* buffer, void* asyncFlag);
HRESULT D3D9Api_Buffer_Unlock_ASync(IDirect3DIndexBuffer9* buffer, void* asyncFlag);
// IDirect3DSurface9::GetDesc (the state cache reads a render target's size).
HRESULT DirectXApi_GetDesc(IDirect3DSurface9* surface, D3DSURFACE_DESC* desc);
HRESULT D3D9Api_Surface_LockRect(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
HRESULT D3D9Api_Surface_LockRect_ASync(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect,
                                       DWORD flags, void* asyncFlag);
HRESULT D3D9Api_Surface_UnlockRect(IDirect3DSurface9* surface);
HRESULT D3D9Api_Surface_UnlockRect_ASync(IDirect3DSurface9* surface, void* asyncFlag);
HRESULT D3D9Api_Texture_GetSurfaceLevel(IDirect3DTexture9* texture, UINT level, IDirect3DSurface9** surface);
HRESULT D3D9Api_Texture_GetSurfaceLevel_ASync(IDirect3DTexture9* texture, UINT level, IDirect3DSurface9** surface,
                                              void* asyncFlag);
HRESULT D3D9Api_Texture_LockRect_ASync(IDirect3DTexture9* texture, UINT level, D3DLOCKED_RECT* locked,
                                       const RECT* rect, DWORD flags, void* asyncFlag);
HRESULT D3D9Api_Texture_UnlockRect_ASync(IDirect3DTexture9* texture, UINT level, void* asyncFlag);
