/*
 * Direct3D 9 back-end operations for render targets, projection, shadow-map constants, blend
 * graphs and the fixed-function light and fog state, gathered into the back-end table by
 * Graphics_D3D9_FillPlatformEntries. Render-target changes flush queued vertices, close the scene
 * and drop the cached draw texture before a new surface is bound. When a multisampled graph leaves
 * a slot, its picture is copied to its texture, and BoundTargets remembers which graph and face
 * each slot holds for that copy. In slot 0 the mask screen takes precedence over any target.
 * Shader constants go to the library set of D3D9ShaderConstants: the projection at c2..c5,
 * shadow-map matrices from c44, shadow parameters at c18 and the additive colour at c22.
 */
#include "library/graphics/d3d9/d3d9_platform.h"

#include "library/graphics/camera.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_handle_objects.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/d3d9/d3d9_mask.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/fixed_function_constants.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/mask.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"

#include <bit>

namespace {

// Set-0 registers of this file.
constexpr int kVertexProjection = 2;   // c2..c5
constexpr int kPixelShadowParams = 18;  // c18..c21
constexpr int kPixelAddColour = 22;
// The number of shadow-map slots read from DrawSettings.shadowMapsInUse.
constexpr int kShadowMapSlots = 3;

bool NoDevice() { return !D3D9Api_IsDeviceCreated(); }

// The back end's record of a graph's first texture, or null for a graph without device textures.
D3D9_TEXTURE_RECORD* FirstRecord(const GRAPH_HANDLE_DATA* graph) {
  // Also null for a graph whose format is not a texture, or whose tile 0 has no device area.
  if (graph == nullptr || graph->image == nullptr || !graph->image->format.texture) return nullptr;
  const GRAPH_ORIG_DATA* image = graph->image;
  if (image->tileCount < 1 || image->tiles[0].deviceArea == nullptr) return nullptr;
  return Graphics_D3D9_TextureRecord(&image->tiles[0]);
}

bool IsRenderTarget(const GRAPH_HANDLE_DATA* graph) {
  return graph != nullptr && graph->image != nullptr && graph->image->format.drawable;
}

// The level-0 surface of a face (only face 0 for a plain texture).
IDirect3DSurface9* FaceSurface(const D3D9_TEXTURE_RECORD* record, int face) {
  // A face outside 0..5 falls to face 0, and a face with no surface (as on a plain texture) uses
  // surfaces[0].
  if (face < 0 || face >= 6) face = 0;
  return record->surfaces[face] != nullptr ? record->surfaces[face] : record->surfaces[0];
}

// What renders into a render-target graph: its multisample surface, else the face's surface.
IDirect3DSurface9* RenderSurface(const D3D9_TEXTURE_RECORD* record, int face) {
  return record->multisampleSurface != nullptr ? record->multisampleSurface : FaceSurface(record, face);
}

// A multisampled render target's picture reaches its texture only through this copy.
void ResolveMultisample(const GRAPH_HANDLE_DATA* graph, int face) {
  // Nothing happens for a graph without a multisample surface; otherwise the whole surface is
  // copied, unfiltered, onto the given face.
  const D3D9_TEXTURE_RECORD* record = FirstRecord(graph);
  if (record == nullptr || record->multisampleSurface == nullptr) return;
  IDirect3DSurface9* destination = FaceSurface(record, face);
  if (destination != nullptr) {
    D3D9Api_Device_StretchRect(record->multisampleSurface, nullptr, destination, nullptr, D3DTEXF_NONE);
  }
}

// The drawn texture may be the target that is about to be bound: the next draw binds its textures anew.
void ForgetDrawTexture() {
  D3D9_DRAW_SETTINGS& d = D3D9DrawSettings;
  // With force set, the flush is skipped and textures are marked dirty even when none is cached.
  // blendStateDirty is set only when a texture was cached, and stateChanged is set in every case.
  if (d.texture != nullptr || d.force) {
    if (!d.force) Graphics_FlushPendingVertices();
    if (d.texture != nullptr) d.blendStateDirty = 1;
    d.texture = nullptr;
    d.texturesDirty = 1;
  }
  d.stateChanged = 1;
}

// Which graph (and face) each render-target slot holds on the device: the front end has already written the new
// one into its own entries when it asks for a slot, so the graph to resolve is remembered here.
struct BOUND_TARGET {
  // Graph 0 means nothing bound, so SetRenderTargetIndex resolves nothing for that slot.
  int graph;
  int face;
};
BOUND_TARGET BoundTargets[D3D9_RENDER_TARGETS] = {};

// Writes count registers of four floats, from register start, into the pixel-shader float
// constants of the library set.
void PublishPixelFloats(int start, const float* values, int count) {
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_PIXEL_FLOAT, D3D9_CONSTANT_SET_LIBRARY, start,
                                  values, count, 1);
}

}  // namespace

int Graphics_D3D9_ShadowMap_SendParams() {
  // Five floats per slot are packed back to back, with slot s starting at float 5*s: bias[0] (1
  // without a map), bias[2] (0 without a map) and three light switches. The three slots fill 15 of
  // the 16 floats, sent as the four registers c18..c21.
  float values[16] = {};
  for (int slot = 0; slot < kShadowMapSlots; ++slot) {
    float* p = values + slot * 5;
    const int handle = DrawSettings.shadowMapsInUse[slot];
    // A handle of 0 or below, or of another type, counts as no map.
    const SHADOWMAP_HANDLE_DATA* map =
        handle > 0 && HandleTypeOf(handle) == HANDLE_TYPE_SHADOW_MAP ? GetShadowMapHandleData(handle) : nullptr;
    p[0] = map != nullptr ? map->bias[0] : 1.0f;
    p[1] = map != nullptr ? map->bias[2] : 0.0f;
    // One switch per light of the first three in use. A light that opted out of this slot's map would get 0; the
    // front end keeps no such choice, so every light casts into every map.
    p[2] = p[3] = p[4] = 1.0f;
  }
  PublishPixelFloats(kPixelShadowParams, values, 4);
  return 0;
}

// Only the shader use index is refreshed; both arguments are ignored.
int Graphics_D3D9_ShadowMap_SlotsChanged(int, int) {
  Graphics_D3D9_Shader_RefreshUseIndex();
  return 0;
}

int Graphics_D3D9_GetShaderModelVersion() {
  // Returns 0 without a device, without shader support, or when the caps query fails.
  if (!D3D9Api_IsDeviceCreated() || !GraphicsShadersAvailable) return 0;
  D3DCAPS9 caps{};
  if (D3D9Api_Direct3D_GetDeviceCaps(D3D9_SelectedAdapter(), D3DDEVTYPE_HAL, &caps) != D3D_OK) return 0;
  // The low 16 bits hold the major and minor version, e.g. 0x300 for 3.0. Both at least 3.0 give
  // 300 and both below 2.0 give 0. Any other mix, such as vertex 3.0 with pixel 2.0 or vertex 1.1
  // with pixel 2.0, gives 200.
  const DWORD vertex = caps.VertexShaderVersion & 0xFFFF;
  const DWORD pixel = caps.PixelShaderVersion & 0xFFFF;
  if (vertex < 0x200 && pixel < 0x200) return 0;
  if (vertex >= 0x300 && pixel >= 0x300) return 300;
  return 200;
}

int Graphics_D3D9_ShadowMap_SendMatrices() {
  // Four registers per slot for three slots, sent as c44..c55.
  float registers[12][4] = {};
  for (int slot = 0; slot < 3; ++slot) {
    const int handle = DrawSettings.shadowMapsInUse[slot];
    auto* record = HandleTypeOf(handle) == HANDLE_TYPE_SHADOW_MAP && handle > 0
                       ? reinterpret_cast<SHADOWMAP_HANDLE_DATA*>(HandleGetRecordNoLock(handle))
                       : nullptr;
    // A map still loading is waited for, and its record is fetched again after the wait.
    if (record != nullptr && record->head.pendingLoads > 0) {
      HandleWaitASyncLoad(handle);
      record = reinterpret_cast<SHADOWMAP_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
    }
    // Without a map, each of the slot's four rows is (0, 0, 0, -1).
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        // The shaders read the matrix by columns.
        registers[slot * 4 + row][column] =
            record != nullptr ? record->lightViewProjection.m[column][row] : (column == 3 ? -1.0f : 0.0f);
      }
    }
  }
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_FLOAT, D3D9_CONSTANT_SET_LIBRARY, 44,
                                  registers, 12, 1);
  return 0;
}

int Graphics_D3D9_Texture_Fill(GRAPH_HANDLE_DATA* graph, int red, int green, int blue, int alpha) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  // Returns 2, not -1, for a graph that cannot be drawn to. Otherwise every tile with a device
  // area and a level-0 surface is filled.
  if (graph == nullptr || graph->image == nullptr || !graph->image->format.drawable) return 2;
  Graphics_FlushPendingVertices();
  Graphics_D3D9_Device_EndSceneOnce();
  // Packed as A8R8G8B8 from the low byte of each argument: red 255, green 0, blue 0 and alpha 128
  // give 0x80FF0000.
  const D3DCOLOR colour = static_cast<D3DCOLOR>((alpha & 0xFF) << 24 | (red & 0xFF) << 16 | (green & 0xFF) << 8 |
                                                (blue & 0xFF));
  GRAPH_ORIG_DATA* image = graph->image;
  for (int i = 0; i < image->tileCount; ++i) {
    const GRAPH_TEXTURE_TILE& tile = image->tiles[i];
    if (tile.deviceArea == nullptr) continue;
    IDirect3DSurface9* surface = Graphics_D3D9_TextureRecord(&tile)->surfaces[0];
    if (surface == nullptr) continue;
    // Only the tile's used width and height are filled, not the rest of its texture.
    const RECT rect{0, 0, tile.usedWidth, tile.usedHeight};
    D3D9Api_Device_ColorFill(surface, &rect, colour);
  }
  return 0;
}

// Returns 0 for a null graph, and when the first tile's record has a depth surface. Returns -1 for
// a non-drawable graph, a graph without tiles or device area, or a record without a depth surface.
int Graphics_D3D9_Texture_HasTargetDepth(int, GRAPH_HANDLE_DATA* graph) {
  if (graph == nullptr) return 0;
  const GRAPH_ORIG_DATA* image = graph->image;
  if (image == nullptr || !image->format.drawable || image->tileCount < 1 || image->tiles[0].deviceArea == nullptr) {
    return -1;
  }
  return Graphics_D3D9_TextureRecord(&image->tiles[0])->depthSurface != nullptr ? 0 : -1;
}

int Graphics_D3D9_Target_UpdateAlphaTargetFlag() {
  int flag = 1;
  // The flag stays 1 only when slots 1 and up are all empty, slot 0 holds none of the listed
  // negative values, and slot 0 names a drawable graph with an alpha channel.
  for (int slot = 1; slot < D3D9_RENDER_TARGETS; ++slot) {
    if (DrawSettings.renderTargetGraph[slot] != 0) flag = 0;
  }
  const int target = DrawSettings.renderTargetGraph[0];
  if (target == -2 || target == -3 || target == -4 || target == -16) flag = 0;
  if (flag) {
    const GRAPH_HANDLE_DATA* graph = HandleTypeOf(target) == GRAPH_HANDLE_TYPE ? GetGraphHandleData(target) : nullptr;
    flag = IsRenderTarget(graph) && graph->image->format.alphaChannel ? 1 : 0;
  }
  // Only a change marks the blend state and the draw settings dirty.
  if (flag != DrawSettings.targetAlpha) {
    DrawSettings.targetAlpha = flag;
    D3D9DrawSettings.blendStateDirty = 1;
    DrawSettingsChanged = 1;
  }
  return 0;
}

// The face argument is used only to resolve resolveGraph. The face bound for graph comes from
// DrawSettings.renderTargetSurface[0], which the front end has already updated.
int Graphics_D3D9_Target_SetDrawScreen(int, int face, int, GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* resolveGraph,
                                       SHADOWMAP_HANDLE_DATA* shadowMap) {
  if (NoDevice()) return -1;
  Graphics_FlushPendingVertices();
  Graphics_D3D9_Device_EndSceneOnce();
  ForgetDrawTexture();
  // The graph leaving slot 0 is resolved before the new target is bound.
  if (resolveGraph != nullptr) ResolveMultisample(resolveGraph, face);
  IDirect3DSurface9* surface = nullptr;
  // Stays empty for the mask screen, a shadow map or the screen, so a later change of slot 0
  // through SetRenderTargetIndex resolves nothing.
  BOUND_TARGET bound{};
  IDirect3DSurface9* maskSurface = MaskScreen.active ? Graphics_D3D9_MaskScreenSurface() : nullptr;
  if (maskSurface != nullptr) {
    surface = maskSurface;
  } else if (const D3D9_SHADOWMAP_AREA* area = Graphics_D3D9_ShadowMapArea(shadowMap); area != nullptr) {
    surface = area->Surface();
  } else if (const D3D9_TEXTURE_RECORD* record = FirstRecord(graph); record != nullptr) {
    surface = RenderSurface(record, DrawSettings.renderTargetSurface[0]);
    bound = BOUND_TARGET{graph->head.handle, DrawSettings.renderTargetSurface[0]};
  } else {
    surface = D3D9Scene.subBackBuffer != nullptr ? D3D9Scene.subBackBuffer : D3D9Module.backBuffer;
  }
  Graphics_D3D9_StateCache_SetRenderTarget(surface, 0);
  BoundTargets[0] = bound;
  Graphics_ApplyDrawTargetDepthBuffer();
  return 0;
}

int Graphics_D3D9_Target_SetRenderTargetIndex(int slot, int graph, int face) {
  if (!GraphicsShadersAvailable || NoDevice()) return -1;
  if (slot < 0 || slot >= D3D9_RENDER_TARGETS) return -1;
  Graphics_FlushPendingVertices();
  Graphics_D3D9_Device_EndSceneOnce();
  ForgetDrawTexture();
  // The previous graph is resolved even when the new graph turns out to be invalid below.
  const BOUND_TARGET previous = BoundTargets[slot];
  if (previous.graph != 0 && HandleTypeOf(previous.graph) == GRAPH_HANDLE_TYPE) {
    ResolveMultisample(GetGraphHandleData(previous.graph), previous.face);
  }
  const GRAPH_HANDLE_DATA* g = HandleTypeOf(graph) == GRAPH_HANDLE_TYPE ? GetGraphHandleData(graph) : nullptr;
  if (g != nullptr) {
    const D3D9_TEXTURE_RECORD* record = FirstRecord(g);
    // A graph that is not a drawable texture fails with -1 and leaves the slot and BoundTargets as
    // they were.
    if (!IsRenderTarget(g) || record == nullptr) return -1;
    Graphics_D3D9_StateCache_SetRenderTarget(RenderSurface(record, face), slot);
    BoundTargets[slot] = BOUND_TARGET{graph, face};
    return 0;
  }
  // Any handle that is not a graph, 0 included, empties the slot in the front end's entries, on
  // the device and in BoundTargets.
  DrawSettings.renderTargetGraph[slot] = 0;
  DrawSettings.renderTargetSurface[slot] = 0;
  DrawSettings.renderTargetMip[slot] = 0;
  Graphics_D3D9_StateCache_SetRenderTarget(nullptr, slot);
  BoundTargets[slot] = BOUND_TARGET{};
  return 0;
}

void Graphics_D3D9_Target_ForgetBoundTargets() {
  for (BOUND_TARGET& bound : BoundTargets) bound = BOUND_TARGET{};
}

int Graphics_D3D9_StateCache_SetBlendGraph(GRAPH_HANDLE_DATA* graph, int type, const int* params) {
  if (NoDevice()) return -1;
  // A graph with a device texture becomes the blend texture, with its width and height. Any other
  // graph, null included, turns blending with a graph off.
  if (const D3D9_TEXTURE_RECORD* record = FirstRecord(graph); record != nullptr) {
    Graphics_D3D9_Batch_SetBlendTexture(static_cast<IDirect3DTexture9*>(record->texture), graph->width,
                                        graph->height);
    Graphics_D3D9_Batch_SetBlendTextureParam(type, params);
    return 0;
  }
  DrawSettings.blendGraph = -1;
  D3D9_DRAW_SETTINGS& d = D3D9DrawSettings;
  // Follows the pattern of ForgetDrawTexture: no flush under force, and blendStateDirty only when
  // a blend texture was set.
  if (d.blendTexture != nullptr || d.force) {
    if (!d.force) Graphics_FlushPendingVertices();
    d.texturesDirty = 1;
    d.stateChanged = 1;
    if (d.blendTexture != nullptr) d.blendStateDirty = 1;
    d.blendTexture = nullptr;
  }
  return 0;
}

int Graphics_D3D9_StateCache_SetDrawArea() {
  if (NoDevice()) return -1;
  const RECT area = DrawSettings.drawArea;
  // An empty width or height fails with -1 and leaves the viewport and scissor as they were.
  // Example: area 100, 50, 740, 530 gives viewport x 100, y 50, width 640, height 480 and depth
  // 0..1.
  if (area.right == area.left || area.bottom == area.top) return -1;
  const D3DVIEWPORT9 viewport{static_cast<DWORD>(area.left), static_cast<DWORD>(area.top),
                              static_cast<DWORD>(area.right - area.left), static_cast<DWORD>(area.bottom - area.top),
                              0.0f, 1.0f};
  Graphics_D3D9_StateCache_SetViewport(&viewport);
  Graphics_D3D9_StateCache_SetScissorRect(&area);
  // The arguments (0, 1) get past UpdateProjection's both-zero check, so the whole projection is
  // rebuilt for the new viewport.
  Graphics_D3D9_StateCache_UpdateProjection(0, 1);
  Camera.viewportInstalled = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetProjection() { return Graphics_D3D9_StateCache_UpdateProjection(1, 1); }

int Graphics_D3D9_StateCache_UpdateProjection(int first, int second) {
  // The two flags only decide whether anything is done: either one non-zero recomputes the whole
  // projection.
  if (!first && !second) return 0;
  FMATRIX4 toPixels;
  // With a 2-D transform installed, the camera's 2-D screen matrix, held in double precision,
  // replaces projection times post-projection.
  if (DrawSettings.transform2DInstalled) {
    MatrixDToF(&toPixels, &Camera.screen2D);
  } else {
    MatrixProduct4F(&toPixels, &Camera.projectionF, &Camera.postProjectionF);
  }
  // The post-projection (or the 2-D screen matrix) lands on pixels of the draw target; the inverse viewport takes
  // them back to the clip space the device expects, where the device's own viewport applies once more.
  FMATRIX4 projection;
  MatrixProduct4F(&projection, &toPixels, &Camera.viewportInverseF);
  // The matrix is built even without a device but is sent only when there is one.
  if (NoDevice()) return 0;
  // The same matrix goes to the fixed-function projection and, transposed, to c2..c5 for the
  // shaders.
  const D3DMATRIX d = std::bit_cast<D3DMATRIX>(projection);
  D3D9Api_Device_SetTransform(D3DTS_PROJECTION, &d);
  float transposed[16];
  WriteMatrixTransposed(projection, 4, transposed);
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_FLOAT, D3D9_CONSTANT_SET_LIBRARY,
                                  kVertexProjection, transposed, 4, 1);
  return 0;
}

int Graphics_D3D9_StateCache_RefreshShaderState() {
  Graphics_D3D9_Shader_RefreshUseIndex();
  // Marks blend and draw state changed, so that the next draw sets them again with the refreshed
  // shader choice.
  D3D9DrawSettings.blendStateDirty = 1;
  D3D9DrawSettings.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetAddColor() {
  if (!D3D9DrawSettings.force) Graphics_FlushPendingVertices();
  const float* c = DrawSettings.additiveColorF;
  // Register c22 holds (0, r, g, b), with the first component always 0.
  const float values[4] = {0.0f, c[0], c[1], c[2]};
  PublishPixelFloats(kPixelAddColour, values, 1);
  return 0;
}

D3DLIGHT9 Graphics_D3D9_LightFromParam(const LIGHT_PARAM& p) {
  // Copies each field of the light parameter into D3DLIGHT9. The type value is cast straight to
  // D3DLIGHTTYPE, so the front end's type numbers must match Direct3D's.
  auto colour = [](const float c[4]) { return D3DCOLORVALUE{c[0], c[1], c[2], c[3]}; };
  auto vector = [](const float v[3]) { return D3DVECTOR{v[0], v[1], v[2]}; };
  D3DLIGHT9 light{};
  light.Type = static_cast<D3DLIGHTTYPE>(p.type);
  light.Diffuse = colour(p.diffuse);
  light.Specular = colour(p.specular);
  light.Ambient = colour(p.ambient);
  light.Position = vector(p.position);
  light.Direction = vector(p.direction);
  light.Range = p.range;
  light.Falloff = p.falloff;
  light.Attenuation0 = p.attenuation0;
  light.Attenuation1 = p.attenuation1;
  light.Attenuation2 = p.attenuation2;
  light.Theta = p.theta;
  light.Phi = p.phi;
  return light;
}

// ---- Forwards ----

int Graphics_D3D9_StateCache_SetLightEnable(int index, int on) {
  Graphics_D3D9_StateCache_EnableLight(index, on);
  return 0;
}

int Graphics_D3D9_StateCache_SetLightParam(int index, const D3DLIGHT9* light) {
  Graphics_D3D9_StateCache_SetLight(index, light);
  return 0;
}

int Graphics_D3D9_StateCache_ApplyDrawMode(int mode) {
  Graphics_D3D9_StateCache_SetDrawMode(mode);
  return 0;
}

int Graphics_D3D9_StateCache_SetTextureAddress(int u, int v, int sampler) {
  Graphics_D3D9_StateCache_SetSamplerAddressU(u, sampler);
  Graphics_D3D9_StateCache_SetSamplerAddressV(v, sampler);
  return 0;
}

int Graphics_D3D9_StateCache_SetTextureTransform(int on, const FMATRIX4* matrix, int stage) {
  Graphics_D3D9_StateCache_SetTexCoordTransform(on, matrix, stage);
  return 0;
}

int Graphics_D3D9_StateCache_ApplyViewMatrix(const FMATRIX4* matrix) {
  Graphics_D3D9_StateCache_SetViewMatrix(matrix);
  return 0;
}

namespace {

// The dispatchers' arguments in the forms the operations above take.
int SetLightParamEntry(int index, const LIGHT_PARAM* param) {
  // A null parameter does nothing and returns 0.
  if (param == nullptr) return 0;
  const D3DLIGHT9 light = Graphics_D3D9_LightFromParam(*param);
  return Graphics_D3D9_StateCache_SetLightParam(index, &light);
}
int SetDrawAdditiveColorEntry(int, int, int) { return Graphics_D3D9_StateCache_SetAddColor(); }
// The second shadow-map argument is dropped, and oldSurface reaches SetDrawScreen as the face used
// to resolve oldGraph.
int SetRenderTargetEntry(int target, int oldSurface, int oldMip, GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* oldGraph,
                         SHADOWMAP_HANDLE_DATA* shadowMap, SHADOWMAP_HANDLE_DATA*) {
  return Graphics_D3D9_Target_SetDrawScreen(target, oldSurface, oldMip, graph, oldGraph, shadowMap);
}
// The fourth argument is dropped.
int SetRenderTargetIndexEntry(int slot, int graph, int surface, int) {
  return Graphics_D3D9_Target_SetRenderTargetIndex(slot, graph, surface);
}
int SetMaxAnisotropyEntry(int value) {
  Graphics_D3D9_StateCache_SetMaxAnisotropy(value, -1);
  return 0;
}
int SetFogEnableEntry(int on) {
  Graphics_D3D9_StateCache_SetFogEnable(on);
  return 0;
}
int SetFogModeEntry(int mode) {
  Graphics_D3D9_StateCache_SetFogVertexMode(mode);
  return 0;
}
int SetFogColorEntry(int colour) {
  // The colour's bits are passed on unchanged as an unsigned value.
  Graphics_D3D9_StateCache_SetFogColor(static_cast<uint32_t>(colour));
  return 0;
}
int SetFogRangeEntry(float start, float end) {
  Graphics_D3D9_StateCache_SetFogStartEnd(start, end);
  return 0;
}
// The world and view matrices and the lighting switch of the 3-D set-up go to the cache as they are, so that
// the matrices a re-creation stores again reach the new device.
int SetWorldMatrixEntry(const FMATRIX4* matrix) {
  Graphics_D3D9_StateCache_SetWorldMatrix(matrix);
  return 0;
}
int SetLightingEntry(int on) { return Graphics_D3D9_StateCache_SetLighting(on); }
// Direct3D 9 has no constant-buffer objects: a "ShaderConstantBuffer" handle has nothing on this device to release.
int ReleaseConstantBufferEntry(HANDLE_COMMON_HEAD*) { return -1; }

}  // namespace

// Each entry named here points at one function of this file. The view-matrix pair and the
// world-matrix pair each share one function for their apply and set entries, and entries not named
// here are left untouched.
void Graphics_D3D9_FillPlatformEntries(GRAPHICS_API_BACK_END& b) {
  b.RefreshDrawTargetState = Graphics_D3D9_Target_UpdateAlphaTargetFlag;
  b.SetRenderTarget = SetRenderTargetEntry;
  b.SetRenderTargetIndex = SetRenderTargetIndexEntry;
  b.SetBlendGraphTexture = Graphics_D3D9_StateCache_SetBlendGraph;
  b.SetDrawAdditiveColor = SetDrawAdditiveColorEntry;
  b.SetDrawClipRect = Graphics_D3D9_StateCache_SetDrawArea;
  b.SetDrawFilterMode = Graphics_D3D9_StateCache_ApplyDrawMode;
  b.SetTextureAddressMode = Graphics_D3D9_StateCache_SetTextureAddress;
  b.SetMatrixByIndex = Graphics_D3D9_StateCache_SetTextureTransform;
  b.SetMaxAnisotropy = SetMaxAnisotropyEntry;
  b.ApplyFogEnable = Graphics_D3D9_StateCache_ApplyFogEnable;
  b.SetFogEnable = SetFogEnableEntry;
  b.SetFogMode = SetFogModeEntry;
  b.SetFogColor = SetFogColorEntry;
  b.SetFogRange = SetFogRangeEntry;
  b.SetLightEnable = Graphics_D3D9_StateCache_SetLightEnable;
  b.SetLightParam = SetLightParamEntry;
  b.ApplyProjection = Graphics_D3D9_StateCache_SetProjection;
  b.ApplyViewMatrix = Graphics_D3D9_StateCache_ApplyViewMatrix;
  b.SetViewMatrix = Graphics_D3D9_StateCache_ApplyViewMatrix;
  b.ApplyWorldMatrix = SetWorldMatrixEntry;
  b.SetWorldMatrix = SetWorldMatrixEntry;
  b.SetLighting = SetLightingEntry;
  b.UpdateShadowMapParams = Graphics_D3D9_ShadowMap_SendParams;
  b.UpdateShadowMapMatrices = Graphics_D3D9_ShadowMap_SendMatrices;
  b.ShadowMapSlotsChanged = Graphics_D3D9_ShadowMap_SlotsChanged;
  b.GetShaderModelVersion = Graphics_D3D9_GetShaderModelVersion;
  b.ReleaseConstantBuffer = ReleaseConstantBufferEntry;
  b.FillGraph = Graphics_D3D9_Texture_Fill;
  b.CheckDepthBufferGraph = Graphics_D3D9_Texture_HasTargetDepth;
}
