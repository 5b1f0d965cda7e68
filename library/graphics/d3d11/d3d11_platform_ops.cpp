// The Direct3D 11 platform operations.
#include "library/graphics/d3d11/d3d11_platform_ops.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/graphics/camera.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_formats.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/fixed_function_constants.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/present.h"
#include "library/graphics/shader_handle.h"
#include "library/window/window.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_user.h"

#include <algorithm>

// Stays all zeros until Graphics_D3D11_ShadowMap_UpdateMatrixConstants first runs with a device;
// after that it holds three 16-float slot blocks, in slot order.
float D3D11ShadowMapMatrixConstants[48] = {};

namespace {

// Queued batch vertices and any pending model draw go out before a caller changes constants, so
// they draw with the values they were queued under.
void FlushPending() {
  Graphics_D3D11_Batch_Flush(-1, 0);
  if (IsModelDrawPending()) Graphics_FlushPendingModelDraw();
}

// The record's device area holds the pointer to the constant-buffer object; a null record gives
// null rather than a fault.
D3D11_CONSTANT_BUFFER** ConstantBufferDeviceObject(CONSTANT_BUFFER_HANDLE_DATA* buffer) {
  return buffer ? static_cast<D3D11_CONSTANT_BUFFER**>(buffer->deviceArea) : nullptr;
}

}  // namespace

// The device area is read as one ID3D11Buffer pointer slot; callers test both the slot and what it
// holds.
ID3D11Buffer** Graphics_D3D11_BufferDeviceObject(BUFFER_HANDLE_DATA* buffer) {
  return buffer ? static_cast<ID3D11Buffer**>(buffer->deviceArea) : nullptr;
}

void** Graphics_D3D11_ShaderDeviceObject(SHADER_HANDLE_DATA* shader) {
  return shader ? static_cast<void**>(shader->deviceArea) : nullptr;
}

D3D11_SHADOWMAP_OBJECTS* Graphics_D3D11_ShadowMapDeviceObjects(SHADOWMAP_HANDLE_DATA* shadowMap) {
  return shadowMap ? static_cast<D3D11_SHADOWMAP_OBJECTS*>(shadowMap->deviceArea) : nullptr;
}

// Null when the record is null or the shader-resource view was never made.
ID3D11ShaderResourceView* Graphics_D3D11_ShadowMapView(SHADOWMAP_HANDLE_DATA* shadowMap) {
  const D3D11_SHADOWMAP_OBJECTS* o = Graphics_D3D11_ShadowMapDeviceObjects(shadowMap);
  return o ? o->colourView : nullptr;
}

// ---- Buffers ----

int Graphics_D3D11_Buffer_WriteData(BUFFER_HANDLE_DATA* buffer, int first, const void* data, int count) {
  // Returns 0 whether or not anything was written; a record with no device object is skipped
  // silently.
  ID3D11Buffer** object = Graphics_D3D11_BufferDeviceObject(buffer);
  if (!object || !*object) return 0;
  const UINT size = static_cast<UINT>(buffer->elementSize);
  // The box is in bytes: elements first..first+count-1 times the element size. For example, first
  // 2, count 3 and element size 16 give bytes 32 to 80.
  const D3D11_BOX box{static_cast<UINT>(first) * size, 0, 0, static_cast<UINT>(first + count) * size, 1, 1};
  D3D11Api_Context_UpdateSubresource(*object, 0, &box, data, 0, 0);
  return 0;
}

// The slot is cleared after the release, so a second release finds null and does nothing.
int Graphics_D3D11_Buffer_Release(BUFFER_HANDLE_DATA* buffer) {
  ID3D11Buffer** object = Graphics_D3D11_BufferDeviceObject(buffer);
  if (object && *object) D3D11Api_ReleaseBuffer(*object);
  if (object) *object = nullptr;
  return 0;
}

// As with plain buffers, the slot is nulled so a repeated release is a no-op.
int Graphics_D3D11_ConstantBuffer_Release(CONSTANT_BUFFER_HANDLE_DATA* buffer) {
  D3D11_CONSTANT_BUFFER** object = ConstantBufferDeviceObject(buffer);
  if (object && *object) Graphics_D3D11_ConstantBuffer_Delete(*object);
  if (object) *object = nullptr;
  return 0;
}

// ---- Shaders ----

int Graphics_D3D11_Shader_CreateFromCode(int handle, int kind, void* code, int codeSize, int freeCode, int asyncFlag) {
  // Kind 0 makes a vertex shader, 1 a pixel shader and 2 a geometry shader; the same numbers
  // select the release call and are stored in the record.
  SHADER_HANDLE_DATA* shader = GetShaderHandleData(handle, asyncFlag);
  if (!shader) return -1;
  // The caller's code is freed only when it asked for that and the block is not the record's
  // stored copy, which must outlive this call.
  auto freeCaller = [&] {
    if (freeCode && code && code != shader->code) TrackedFree(code);
  };
  void* object = nullptr;
  const SIZE_T size = static_cast<SIZE_T>(codeSize);
  HRESULT made = S_OK;
  const char16_t* failure = nullptr;
  if (kind == 0) {
    made = D3D11Api_Device_CreateVertexShader_ASync(code, size, nullptr, reinterpret_cast<ID3D11VertexShader**>(&object),
                                                    asyncFlag);
    failure = u"頂点シェーダーの作成に失敗しました\n";
  } else if (kind == 1) {
    made = D3D11Api_Device_CreatePixelShader_ASync(code, size, nullptr, reinterpret_cast<ID3D11PixelShader**>(&object),
                                                   asyncFlag);
    failure = u"ピクセルシェーダーの作成に失敗しました\n";
  } else if (kind == 2) {
    made = D3D11Api_Device_CreateGeometryShader_ASync(code, size, nullptr,
                                                      reinterpret_cast<ID3D11GeometryShader**>(&object), asyncFlag);
    failure = u"ジオメトリシェーダーの作成に失敗しました\n";
  }
  auto releaseObject = [&] {
    if (!object) return;
    if (kind == 0) D3D11Api_ReleaseVertexShader_ASync(static_cast<ID3D11VertexShader*>(object), asyncFlag);
    else if (kind == 1) D3D11Api_ReleasePixelShader_ASync(static_cast<ID3D11PixelShader*>(object), asyncFlag);
    else D3D11Api_ReleaseGeometryShader(static_cast<ID3D11GeometryShader*>(object));
    object = nullptr;
  };
  // Creation counts as failed on a non-S_OK result or on a null object; the caller's code is still
  // freed on this path when requested.
  if (failure && (made != S_OK || !object)) {
    object = nullptr;
    LogWriteTextUTF16LE(failure);
    freeCaller();
    return -1;
  }
  // The record keeps a copy of the code for a re-creation; the front end's own copy in the record serves as it.
  void* copy = shader->code;
  // When the caller passed the record's own stored code, that block is kept as the copy; otherwise
  // a fresh zeroed block receives the bytes.
  if (copy != code || !copy) {
    copy = TrackedAllocZero(size, "ZuDivirevoV3I11", __LINE__);
    if (!copy) {
      LogWriteTextUTF16LE(u"メモリの確保に失敗しました");
      // The shader just made is released so a failed copy leaves no device object behind.
      releaseObject();
      freeCaller();
      return -1;
    }
    if (code) std::copy_n(static_cast<const unsigned char*>(code), size, static_cast<unsigned char*>(copy));
    // The old stored copy is freed only after the new one exists, so an allocation failure leaves
    // the record's previous code in place.
    if (shader->code) TrackedFree(shader->code);
  }
  shader->kind = kind;
  shader->code = copy;
  shader->codeSize = codeSize;
  *Graphics_D3D11_ShaderDeviceObject(shader) = object;
  // Freed last, because the copy above reads from it.
  freeCaller();
  return 0;
}

int Graphics_D3D11_Shader_Release(SHADER_HANDLE_DATA* shader) {
  // A record without a device object returns 0 untouched.
  void** object = Graphics_D3D11_ShaderDeviceObject(shader);
  if (!object || !*object) return 0;
  switch (shader->kind) {
    case 0: D3D11Api_ReleaseVertexShader(static_cast<ID3D11VertexShader*>(*object)); break;
    case 1: D3D11Api_ReleasePixelShader(static_cast<ID3D11PixelShader*>(*object)); break;
    case 2: D3D11Api_ReleaseGeometryShader(static_cast<ID3D11GeometryShader*>(*object)); break;
    default: return 0;
  }
  *object = nullptr;
  return 0;
}

// Stops at the first failure and returns -1; shaders made before it stay in the array for the
// caller to handle.
int Graphics_D3D11_Shader_CreateVertexShaders(const D3D11_SHADER_CODE* codes, ID3D11VertexShader** shaders, int count) {
  for (int i = 0; i < count; ++i) {
    if (D3D11Api_Device_CreateVertexShader(codes[i].code, codes[i].size, nullptr, &shaders[i]) != S_OK) return -1;
  }
  return 0;
}

// ---- Shadow maps ----

void Graphics_D3D11_ShadowMapFormats(int bits, int floatFormat, int* formatIndex, int* depthIndex) {
  if (bits == 16) {
    *formatIndex = floatFormat ? 43 : 42;
    *depthIndex = 0;
  } else {
    *formatIndex = 44;
    *depthIndex = 2;
  }
}

int Graphics_D3D11_ShadowMap_Create(SHADOWMAP_HANDLE_DATA* shadowMap, int asyncFlag) {
  D3D11_SHADOWMAP_OBJECTS* o = Graphics_D3D11_ShadowMapDeviceObjects(shadowMap);
  // A record without a device area cannot hold the objects: -1.
  if (!o) return -1;
  // The front end keeps no bit depth for a shadow map: every one is a 16-bit map.
  int index = 0, depth = 0;
  Graphics_D3D11_ShadowMapFormats(16, shadowMap->floatFormat, &index, &depth);
  // The table gives the DXGI format for the chosen index.
  const DXGI_FORMAT format = static_cast<DXGI_FORMAT>(D3D11FormatTable.format[index]);
  // DXGI_FORMAT_UNKNOWN (0) in the table means this device offers no format for the map, so
  // nothing is created.
  if (format == 0) {
    LogWriteTextUTF16LE(u"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  const UINT w = static_cast<UINT>(shadowMap->width), h = static_cast<UINT>(shadowMap->height);
  // The depth texture and its view are made only when the texture is missing; a present depth
  // texture is kept as it is.
  if (!o->depthTexture) {
    // One mip level, one array slice and one sample, in default usage, bound only as a
    // depth-stencil target.
    D3D11_TEXTURE2D_DESC d{w, h, 1, 1, D3D11FormatTable.depthTexture[depth], {1, 0}, D3D11_USAGE_DEFAULT,
                           D3D11_BIND_DEPTH_STENCIL, 0, 0};
    if (D3D11Api_Device_CreateTexture2D_ASync(&d, nullptr, &o->depthTexture, asyncFlag) != S_OK) {
      o->depthTexture = nullptr;
      LogWriteTextUTF16LE(u"シャドウマップ用深度バッファテクスチャの作成に失敗しました\n");
      return -1;
    }
    D3D11_DEPTH_STENCIL_VIEW_DESC v{};
    v.Format = D3D11FormatTable.depthStencilView[depth];
    v.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    if (D3D11Api_Device_CreateDepthStencilView_ASync(o->depthTexture, &v, &o->depthView, asyncFlag) != S_OK) {
      o->depthView = nullptr;
      LogWriteTextUTF16LE(u"シャドウマップ用深度ステンシルビューの作成に失敗しました\n");
      return -1;
    }
  }
  // An existing colour texture means the colour set is already there: success without touching it.
  if (o->colourTexture) return 0;
  // Bound both as a render target and as a shader resource, so the map is drawn into and later
  // sampled through colourView.
  D3D11_TEXTURE2D_DESC d{w, h, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT,
                         D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, 0, 0};
  if (D3D11Api_Device_CreateTexture2D_ASync(&d, nullptr, &o->colourTexture, asyncFlag) != S_OK) {
    o->colourTexture = nullptr;
    LogWriteTextUTF16LE(u"シャドウマップ用テクスチャの作成に失敗しました\n");
    return -1;
  }
  D3D11_RENDER_TARGET_VIEW_DESC rtv{};
  rtv.Format = format;
  rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
  if (D3D11Api_Device_CreateRenderTargetView_ASync(o->colourTexture, &rtv, &o->colourTarget, asyncFlag) != S_OK) {
    o->colourTarget = nullptr;
    // The log line carries the format number and the map's size to identify the failing
    // combination.
    LogWriteFormatUTF16LE(u"シャドウマップ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
                          static_cast<int>(format), shadowMap->width, shadowMap->height);
    return -1;
  }
  D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
  srv.Format = format;
  srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  srv.Texture2D.MipLevels = 1;
  if (D3D11Api_Device_CreateShaderResourceView_ASync(o->colourTexture, &srv, &o->colourView, asyncFlag) != S_OK) {
    o->colourView = nullptr;
    LogWriteFormatUTF16LE(u"シャドウマップ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
                          static_cast<int>(format), shadowMap->width, shadowMap->height);
    return -1;
  }
  return 0;
}

int Graphics_D3D11_ShadowMap_CreateDepthTexture(SHADOWMAP_HANDLE_DATA* shadowMap) {
  // The same creation with asyncFlag 0; it makes only what is missing, so existing objects are
  // kept.
  return Graphics_D3D11_ShadowMap_Create(shadowMap, 0);
}

int Graphics_D3D11_ShadowMap_Release(SHADOWMAP_HANDLE_DATA* shadowMap) {
  D3D11_SHADOWMAP_OBJECTS* o = Graphics_D3D11_ShadowMapDeviceObjects(shadowMap);
  if (!o) return 0;
  // Each of the five objects is released only when present.
  if (o->colourTexture) D3D11Api_ReleaseTexture2D(o->colourTexture);
  if (o->colourView) D3D11Api_ReleaseShaderResourceView(o->colourView);
  if (o->colourTarget) D3D11Api_ReleaseRenderTargetView(o->colourTarget);
  if (o->depthTexture) D3D11Api_ReleaseTexture2D(o->depthTexture);
  if (o->depthView) D3D11Api_ReleaseDepthStencilView(o->depthView);
  *o = D3D11_SHADOWMAP_OBJECTS{};
  return 0;
}

namespace {

// The valid shadow maps of the draw settings' three slots (null for an empty or invalid slot).
void SlotShadowMaps(const SHADOWMAP_HANDLE_DATA* maps[3]) {
  for (int slot = 0; slot < 3; ++slot) {
    const int handle = DrawSettings.shadowMapsInUse[slot];
    maps[slot] = handle > 0 ? GetShadowMapHandleData(handle) : nullptr;
  }
}

}  // namespace

void Graphics_D3D11_ShadowMapParams(const SHADOWMAP_HANDLE_DATA* const maps[3], float out[24]) {
  for (int slot = 0; slot < 3; ++slot) {
    // Each slot takes 8 floats, of which only the first five are written: slot 2, for instance,
    // fills out[16] to out[20], and out[21] to out[23] are left as they were.
    float* p = out + slot * 8;
    const SHADOWMAP_HANDLE_DATA* m = maps[slot];
    // The first and third bias values are used; the second is not read here. An empty slot gets 1
    // and 0.
    p[0] = m ? m->bias[0] : 1.0f;
    p[1] = m ? m->bias[2] : 0.0f;
    // One switch per light; no light of the front end opts out of a shadow map, so every switch stays on.
    p[2] = p[3] = p[4] = 1.0f;
  }
}

void Graphics_D3D11_ShadowMapMatrices(const SHADOWMAP_HANDLE_DATA* const maps[3], float out[48]) {
  for (int slot = 0; slot < 3; ++slot) {
    // Each slot's matrix takes 16 floats, so slot 1 starts at out[16].
    float* p = out + slot * 16;
    if (maps[slot]) {
      WriteMatrixTransposed(maps[slot]->lightViewProjection, 4, p);
    } else {
      for (int r = 0; r < 4; ++r) {
        // Only the index 4 * 3 + r for c equal to 3, that is p[12] to p[15], becomes -1; the first
        // twelve floats are 0.
        for (int c = 0; c < 4; ++c) p[4 * c + r] = c == 3 ? -1.0f : 0.0f;
      }
    }
  }
}

int Graphics_D3D11_ShadowMap_UpdateParamConstants() {
  // Without a device nothing is computed, and the result is still 0.
  if (!D3D11Api_IsDeviceCreated()) return 0;
  const SHADOWMAP_HANDLE_DATA* maps[3];
  SlotShadowMaps(maps);
  float values[24];
  Graphics_D3D11_ShadowMapParams(maps, values);
  // A null constants pointer skips the copy; only five floats per slot are copied, so the other
  // three in the buffer keep their values.
  if (float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_SHADOW_MAP)) {
    for (int slot = 0; slot < 3; ++slot) std::copy_n(values + slot * 8, 5, c + slot * 8);
  }
  return 0;
}

int Graphics_D3D11_ShadowMap_UpdateMatrixConstants() {
  if (!D3D11Api_IsDeviceCreated()) return 0;
  const SHADOWMAP_HANDLE_DATA* maps[3];
  SlotShadowMaps(maps);
  // The shared array is filled first, so it holds the values even when the constants pointer below
  // is null.
  Graphics_D3D11_ShadowMapMatrices(maps, D3D11ShadowMapMatrixConstants);
  // The vertex stages read them ahead of the texture transform in the same buffer.
  if (float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_TEXTURE_TRANSFORM))
    std::copy_n(D3D11ShadowMapMatrixConstants, 48, c);
  return 0;
}

// ---- State forwards ----

int Graphics_D3D11_StateCache_SetLightEnable(int index, int on) { return Graphics_D3D11_StateCache_EnableLight(index, on); }
int Graphics_D3D11_StateCache_SetLightParam(int index, const LIGHT_PARAM* param) {
  return Graphics_D3D11_StateCache_StoreLight(index, param);
}
int Graphics_D3D11_StateCache_SetFogColor(int colour) {
  // The colour's bits pass unchanged to the unsigned form.
  return Graphics_D3D11_StateCache_StoreFogColour(static_cast<uint32_t>(colour));
}
int Graphics_D3D11_StateCache_SetFogRange(float start, float end) {
  return Graphics_D3D11_StateCache_StoreFogRange(start, end);
}

int Graphics_D3D11_StateCache_SetFogEnable(int on) {
  if (!D3D11Api_IsDeviceCreated()) return 0;
  // An unchanged value is skipped unless D3D11DrawState.Force asks for every setting to be sent
  // again.
  if (D3D11DeviceState.FogEnable == on && !D3D11DrawState.Force) return 0;
  // Vertices already queued are drawn before the change, so they keep the fog state they were
  // queued with.
  Graphics_D3D11_Batch_Flush(-1, 0);
  D3D11DeviceState.FogEnable = on;
  // Marks the settings dirty so the next draw applies the new fog state.
  D3D11DrawState.SettingsChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetFogMode(int mode) {
  if (!D3D11Api_IsDeviceCreated()) return 0;
  // Same rule as fog enable: skip when unchanged and not forced, flush, then mark settings dirty.
  if (D3D11DeviceState.FogMode == mode && !D3D11DrawState.Force) return 0;
  Graphics_D3D11_Batch_Flush(-1, 0);
  D3D11DeviceState.FogMode = mode;
  D3D11DrawState.SettingsChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetDrawFilterMode(int mode) { return Graphics_D3D11_StateCache_SetDrawMode(mode); }

int Graphics_D3D11_StateCache_SetTextureAddress(int u, int v, int stage) {
  Graphics_D3D11_StateCache_SetSamplerAddressU(static_cast<D3D11_TEXTURE_ADDRESS_MODE>(u), stage);
  // Both axes are set, but only the V call's result is returned.
  return Graphics_D3D11_StateCache_SetSamplerAddressV(static_cast<D3D11_TEXTURE_ADDRESS_MODE>(v), stage);
}

int Graphics_D3D11_StateCache_SetTextureTransform(int on, const FMATRIX4* matrix) {
  return Graphics_D3D11_StateCache_StoreTextureTransform(on, matrix);
}
int Graphics_D3D11_StateCache_SetTextureTransformAtStage(int on, const FMATRIX4* matrix, int) {
  return Graphics_D3D11_StateCache_SetTextureTransform(on, matrix);
}
int Graphics_D3D11_StateCache_ApplyViewMatrix(const FMATRIX4* matrix) {
  return Graphics_D3D11_StateCache_SetViewMatrix(matrix);
}
int Graphics_D3D11_StateCache_ApplyWorldMatrix(const FMATRIX4* matrix) {
  return Graphics_D3D11_StateCache_SetWorldMatrix(matrix);
}

int Graphics_D3D11_StateCache_SetProjection() {
  FMATRIX4 p;
  // With the 2D transform installed, the screen matrix, converted from double to float, replaces
  // the projection and post-projection product.
  if (DrawSettings.transform2DInstalled) {
    MatrixDToF(&p, &Camera.screen2D);
  } else {
    MatrixProduct4F(&p, &Camera.projectionF, &Camera.postProjectionF);
  }
  // Pixels of the draw target back to clip space, as the screen matrix below: the device's viewport maps them on.
  FMATRIX4 m;
  // The viewport inverse is applied after the projection product; the result is the single matrix
  // handed to the state cache.
  MatrixProduct4F(&m, &p, &Camera.viewportInverseF);
  return Graphics_D3D11_StateCache_SetProjectionMatrix(&m);
}

int Graphics_D3D11_StateCache_SetDrawArea() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  const RECT& a = DrawSettings.drawArea;
  const LONG width = a.right - a.left, height = a.bottom - a.top;
  // A zero width or height gives -1 with no viewport set.
  if (width == 0 || height == 0) return -1;
  // Depth runs 0 to 1. For example, a draw area of 0, 0, 640, 480 gives a viewport at 0, 0 that is
  // 640 by 480.
  const D3D11_VIEWPORT viewport{static_cast<float>(a.left), static_cast<float>(a.top), static_cast<float>(width),
                                static_cast<float>(height), 0.0f, 1.0f};
  // The viewport is set before the projection is rebuilt on the next line.
  Graphics_D3D11_StateCache_SetViewport(&viewport);
  Graphics_D3D11_StateCache_SetProjection();
  Camera.viewportInstalled = 1;
  // The shaders take pixel positions to clip space: the inverse of the viewport matrix, which goes the other way.
  FMATRIX4 screen{};
  // The screen matrix is updated only when the inversion returns 0; otherwise the previous one
  // stays.
  if (MatrixInverse4F(&screen, &Camera.viewportF) == 0) Graphics_D3D11_StateCache_SetScreenMatrix(&screen);
  return 0;
}

int Graphics_D3D11_StateCache_SetAddColor(int r, int g, int b) {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  // Flushes first so already-queued vertices draw with the previous add colour.
  FlushPending();
  if (float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_PIXEL_BASE)) {
    // Channels go to floats 16 to 19 of the pixel base constants, scaled by 255: for example, 255
    // gives 1.0 and 128 about 0.502. The fourth float is always 0.
    c[16] = static_cast<float>(r / 255.0);
    c[17] = static_cast<float>(g / 255.0);
    c[18] = static_cast<float>(b / 255.0);
    c[19] = 0.0f;
  }
  return 0;
}

int Graphics_D3D11_StateCache_ApplyBlendAndBright() {
  // The packed colour is what the shape functions read back to scale each shape's colour
  // components.
  D3D11Batch.Colour = Graphics_D3D11_PackDrawColour();
  return 0;
}

int Graphics_D3D11_Target_RefreshState() {
  int flag = 1;
  // The flag stays 1 only when slots 1 to 7 are all empty.
  for (int slot = 1; slot < 8; ++slot) {
    if (DrawSettings.renderTargetGraph[slot] != 0) flag = 0;
  }
  const int target = DrawSettings.renderTargetGraph[0];
  // These four values of slot 0 clear the flag directly, without a graph lookup.
  if (target == -2 || target == -3 || target == -4 || target == -16) flag = 0;
  if (flag) {
    const GRAPH_HANDLE_DATA* graph = GetGraphHandleData(target);
    // Only a graph whose image is a texture with an alpha channel keeps the flag. For example, one
    // alpha texture target with no other targets gives 1.
    flag = graph && graph->image && graph->image->format.texture && graph->image->format.alphaChannel ? 1 : 0;
  }
  // Only a change marks the shader and the draw settings dirty, so redundant calls cost no shader
  // reselection.
  if (flag != DrawSettings.targetAlpha) {
    D3D11DrawState.ShaderChanged = 1;
    DrawSettingsChanged = 1;
    DrawSettings.targetAlpha = flag;
  }
  return 0;
}

int Graphics_D3D11_Target_AfterSetDrawTarget(int target) {
  // The function table is loaded before the lookup; when SetTimer is not found, no timer is
  // started.
  WinAPI_EnsureLoaded();
  if (target == -4) {
    if (auto setTimer = WINAPI_FN(user32, SetTimer)) {
      // For target -4, a timer with FRONT_SCREEN_TIMER_ID and FRONT_SCREEN_TIMER_PERIOD is started
      // on the main window, calling FrontScreenRefreshTimerProc.
      setTimer(GetMainWindowHwnd(), FRONT_SCREEN_TIMER_ID, FRONT_SCREEN_TIMER_PERIOD, FrontScreenRefreshTimerProc);
    }
  }
  return 0;
}

// Both arguments are ignored; any slot change forces the same reselection.
int Graphics_D3D11_ShadowMap_SlotsChanged(int, int) {
  D3D11DrawState.ShaderChanged = 1;
  D3D11DrawState.SettingsChanged = 1;
  return 0;
}

int Graphics_D3D11_GetShaderModelVersion() {
  // With no device, no feature level is known: 0.
  if (!D3D11Api_IsDeviceCreated()) return 0;
  switch (D3D11Module.featureLevel) {
    case D3D_FEATURE_LEVEL_9_1:
    case D3D_FEATURE_LEVEL_9_2:
    case D3D_FEATURE_LEVEL_9_3: return 200;
    case D3D_FEATURE_LEVEL_10_0:
    case D3D_FEATURE_LEVEL_10_1: return 400;
    case D3D_FEATURE_LEVEL_11_0:
    case D3D_FEATURE_LEVEL_11_1: return 500;
    default: return 0;
  }
}

int Graphics_D3D11_CheckDeviceLost() { return 0; }

int Graphics_D3D11_ReapplyDeviceState() { return Graphics_D3D11_StateCache_ReapplyAll(); }
