// The Direct3D 9 mask screen. The device calls are made here directly: masks are used on the main thread only.
#include "library/graphics/d3d9/d3d9_mask.h"

#include "library/core/log.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_handle_objects.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/mask.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"
#include "library/graphics/on_screen_log/on_screen_log_draw.h"
#include "library/image/pixel_format.h"

#include <algorithm>
#include <cstring>

// The one mask-screen state of the device back end. It is zero-initialised, so every object
// pointer starts null and both texture sizes start at 0 until Mask_D3D9_BuildSurfaces_Step1 sets
// them.
D3D9_MASK_SCREEN D3D9MaskScreen{};

namespace {

// K is only a shorter name for D3D9MaskScreen inside this file: every read and write below goes to
// that global.
D3D9_MASK_SCREEN& K = D3D9MaskScreen;

// Indices into D3D9FormatChoices.colour: slot 50 gives the format of the mask image, and slot 49
// must hold a known format for Mask_D3D9_BuildSurfaces_Step1 to go ahead.
constexpr int kAlphaTestSlot = 50;
constexpr int kColourSlot = 49;

// Releases one reference and nulls the pointer, so a second call on the same field does nothing.
// Step2 and ReleaseScreen rely on this when some objects were never created.
template <class T>
void ReleaseAndClear(T*& object) {
  if (object == nullptr) return;
  object->Release();
  object = nullptr;
}

D3DFORMAT AlphaTestFormat() { return D3D9FormatChoices.colour[kAlphaTestSlot]; }

// Texel size of the mask image's format, taken from its pixel-format description. It is 4 when
// that description is missing or gives no size, so the row loops never step by 0.
int BytesPerTexel() {
  const PIXELFORMAT* p = Graphics_D3D9_Format_GetPixelFormat(AlphaTestFormat());
  return p != nullptr && p->bytesPerPixel > 0 ? p->bytesPerPixel : 4;
}

// The byte of a texel that holds the alpha bits: the top byte of the texel in memory.
int AlphaByte(int bytesPerTexel) { return bytesPerTexel - 1; }

// A 16-bit alpha-test format keeps only the top bit or nibble of what is stored; every non-zero mask byte masks
// its pixel, so those formats get all alpha bits set for it.
uint8_t StoredByte(uint8_t mask, int bytesPerTexel) { return bytesPerTexel < 4 && mask != 0 ? 0xFF : mask; }

// The graph that render-target slot 0 names, or null for a negative entry or a handle of another
// type; DrawTargetShadowMap does the same for shadow maps.
GRAPH_HANDLE_DATA* DrawTargetGraph() {
  const int target = DrawSettings.renderTargetGraph[0];
  if (target < 0 || HandleTypeOf(target) != HANDLE_TYPE_GRAPH) return nullptr;
  return GetGraphHandleData(target);
}

SHADOWMAP_HANDLE_DATA* DrawTargetShadowMap() {
  const int target = DrawSettings.renderTargetGraph[0];
  if (target < 0 || HandleTypeOf(target) != HANDLE_TYPE_SHADOW_MAP) return nullptr;
  return GetShadowMapHandleData(target);
}

// Null for a graph with no image, no tile, or no device area on tile 0.
D3D9_TEXTURE_RECORD* FirstRecord(GRAPH_HANDLE_DATA* graph) {
  if (graph == nullptr || graph->image == nullptr || graph->image->tileCount < 1) return nullptr;
  if (graph->image->tiles[0].deviceArea == nullptr) return nullptr;
  return Graphics_D3D9_TextureRecord(&graph->image->tiles[0]);
}

// The graph's level-0 surface of the current target face.
IDirect3DSurface9* GraphFaceSurface(GRAPH_HANDLE_DATA* graph) {
  D3D9_TEXTURE_RECORD* record = FirstRecord(graph);
  if (record == nullptr) return nullptr;
  const int face = DrawSettings.renderTargetSurface[0];
  // A face index outside 0..5 falls back to face 0; for example, a face of 7 reads surfaces[0].
  return record->surfaces[face >= 0 && face < 6 ? face : 0];
}

// The sub back buffer when one exists, else the module's back buffer.
IDirect3DSurface9* ScreenSurface() {
  return D3D9Scene.subBackBuffer != nullptr ? D3D9Scene.subBackBuffer : D3D9Module.backBuffer;
}

// The forced viewport of the draw area: sent even when the cache holds the same values, since a render-target
// change moved the device's viewport behind the cache's back.
void ForceDrawAreaViewport() {
  const int force = D3D9DrawSettings.force;
  D3D9DrawSettings.force = 1;
  const RECT& a = DrawSettings.drawArea;
  Graphics_D3D9_StateCache_SetViewportRect(a.left, a.top, a.right, a.bottom);
  D3D9DrawSettings.force = force;
}

// Masked drawing needs both the front end's switch and a created mask screen. Without a screen
// surface the mask calls below act as plain drawing.
bool MaskDrawingOn() { return MaskScreen.active && K.screenSurface != nullptr; }

// The rectangle of the front end's mask bytes into the mask image; nothing outside the texture or the bytes is
// read or written. 0, or -1 when the texture cannot be locked.
int UploadRect(RECT r) {
  // Clipped to the smaller of the texture size and the front-end mask size: for example, a 640 x
  // 480 mask in a 1024 x 512 texture limits r to 0..640 by 0..480.
  const RECT limit{0, 0, std::min(K.textureWidth, MaskScreen.width), std::min(K.textureHeight, MaskScreen.height)};
  ClipRectToRect(&r, &limit);
  if (r.left >= r.right || r.top >= r.bottom) return 0;
  if (K.imageTexture == nullptr || MaskScreen.bytes == nullptr) return 0;
  D3DLOCKED_RECT locked{};
  // Only r is locked, so locked.pBits points at texel (r.left, r.top) and destination rows are
  // counted from r.top.
  if (D3D9Api_Texture_LockRect_ASync(K.imageTexture, 0, &locked, &r, 0, nullptr) != D3D_OK) return -1;
  const int bpt = BytesPerTexel();
  const int alpha = AlphaByte(bpt);
  for (LONG y = r.top; y < r.bottom; ++y) {
    // The source is addressed in full mask coordinates with the front end's pitch, one byte per
    // pixel. The destination steps a whole texel per pixel and writes only its alpha byte, leaving
    // the texel's other bytes as they were.
    const uint8_t* from = MaskScreen.bytes + static_cast<size_t>(y) * static_cast<size_t>(MaskScreen.pitch) + r.left;
    uint8_t* to = static_cast<uint8_t*>(locked.pBits) + (y - r.top) * locked.Pitch + alpha;
    for (LONG x = r.left; x < r.right; ++x, to += bpt) *to = StoredByte(*from++, bpt);
  }
  D3D9Api_Texture_UnlockRect_ASync(K.imageTexture, 0, nullptr);
  return 0;
}

}  // namespace

IDirect3DSurface9* Graphics_D3D9_MaskScreenSurface() { return K.screenSurface; }

// Doubles from 1 until the size is reached: 600 gives 1024, 512 stays 512, and 0 or a negative
// size gives 1.
int Mask_D3D9_TextureSize(int size) {
  int s = 1;
  while (s < size) s <<= 1;
  return s;
}

// Step0, Step1 and Step2 run in that order. After this all three current pointers are null, so
// Step1 creates each object anew while the old ones stay alive for Step2 to copy from.
int Mask_D3D9_BuildSurfaces_Step0() {
  K.previousImageTexture = K.imageTexture;
  K.previousScreenTexture = K.screenTexture;
  K.previousScreenSurface = K.screenSurface;
  K.imageTexture = nullptr;
  K.screenTexture = nullptr;
  K.screenSurface = nullptr;
  return 0;
}

int Mask_D3D9_BuildSurfaces_Step1(int width, int height) {
  // Both format slots are checked before anything is created, so a missing format leaves K as
  // Step0 left it.
  if (D3D9FormatChoices.colour[kColourSlot] == D3DFMT_UNKNOWN) {
    LogWriteTextUTF16LE(u"マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  if (AlphaTestFormat() == D3DFMT_UNKNOWN) {
    LogWriteTextUTF16LE(u"マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  // The sizes are stored before creation and stay stored when a creation below fails.
  K.textureWidth = Mask_D3D9_TextureSize(width);
  K.textureHeight = Mask_D3D9_TextureSize(height);
  const UINT w = static_cast<UINT>(K.textureWidth), h = static_cast<UINT>(K.textureHeight);
  if (K.imageTexture == nullptr) {
    // A dynamic texture in the default pool, so that UploadRect and FillScreen can lock it.
    if (D3D9Api_Device_CreateTexture(w, h, 1, D3DUSAGE_DYNAMIC, AlphaTestFormat(), D3DPOOL_DEFAULT, &K.imageTexture,
                                     nullptr) != D3D_OK) {
      K.imageTexture = nullptr;
      LogWriteTextUTF16LE(u"マスク用イメージテクスチャの作成に失敗しました\n");
      return -1;
    }
    D3DLOCKED_RECT locked{};
    // A new mask image starts with every byte 0, so every pixel passes the alpha test until mask
    // bytes are uploaded. A failed lock skips this clear but does not fail the step.
    if (D3D9Api_Texture_LockRect_ASync(K.imageTexture, 0, &locked, nullptr, 0, nullptr) == D3D_OK) {
      const size_t row = static_cast<size_t>(K.textureWidth) * static_cast<size_t>(BytesPerTexel());
      for (int y = 0; y < K.textureHeight; ++y) std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 0, row);
      D3D9Api_Texture_UnlockRect_ASync(K.imageTexture, 0, nullptr);
    }
  }
  if (K.screenTexture == nullptr) {
    if (D3D9Api_Device_CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3D9FormatChoices.screenFormat, D3DPOOL_DEFAULT,
                                     &K.screenTexture, nullptr) != D3D_OK) {
      K.screenTexture = nullptr;
      LogWriteTextUTF16LE(u"マスク用スクリーンテクスチャの作成に失敗しました\n");
      return -1;
    }
  }
  // A failed GetSurfaceLevel leaves the surface null and the step still returns 0; MaskDrawingOn
  // then stays false.
  if (K.screenSurface == nullptr && D3D9Api_Texture_GetSurfaceLevel(K.screenTexture, 0, &K.screenSurface) != D3D_OK) {
    K.screenSurface = nullptr;
  }
  return 0;
}

int Mask_D3D9_BuildSurfaces_Step2(int previousWidth, int previousHeight) {
  const RECT r{0, 0, previousWidth, previousHeight};
  // The whole old area, wherever the draw area is now: a part left out would lose its mask bytes on the device.
  UploadRect(r);
  // The old image is released only after the upload into the new one; the bytes come from the
  // front end, not from the old texture.
  ReleaseAndClear(K.previousImageTexture);
  // StretchRect copies what was drawn on the old mask screen, over the old size, into the new
  // screen. The copy is skipped for an empty old size or when either surface is missing.
  if (K.previousScreenSurface != nullptr && K.screenSurface != nullptr && previousWidth > 0 && previousHeight > 0) {
    D3D9Api_Device_StretchRect(K.previousScreenSurface, &r, K.screenSurface, &r, D3DTEXF_NONE);
  }
  if (K.previousScreenSurface != nullptr) {
    // Any slot still bound to the old surface is rebound before the release below, so the state
    // cache does not keep pointing at a released surface.
    for (int slot = 0; slot < D3D9_RENDER_TARGETS; ++slot) {
      if (D3D9DeviceState.renderTargets[slot] == K.previousScreenSurface) {
        Graphics_D3D9_StateCache_SetRenderTarget(K.screenSurface, slot);
      }
    }
  }
  ReleaseAndClear(K.previousScreenSurface);
  ReleaseAndClear(K.previousScreenTexture);
  return 0;
}

int Mask_D3D9_ReleaseScreen() {
  // The image texture goes first, then the surface before its texture. Each pointer ends null, so
  // a second call does nothing.
  ReleaseAndClear(K.imageTexture);
  ReleaseAndClear(K.screenSurface);
  ReleaseAndClear(K.screenTexture);
  return 0;
}

int Mask_D3D9_SwitchMaskDrawing() {
  SHADOWMAP_HANDLE_DATA* shadowMap = DrawTargetShadowMap();
  GRAPH_HANDLE_DATA* graph = shadowMap == nullptr ? DrawTargetGraph() : nullptr;
  // Pending vertices are flushed first so that they land on the target they were queued for.
  Graphics_FlushPendingVertices();
  IDirect3DSurface9* target = nullptr;
  // Order of choice: the mask screen while masked drawing is on, then a shadow-map target, then a
  // graph target (its multisample surface when it has one), else the screen.
  if (MaskDrawingOn()) {
    target = K.screenSurface;
  } else if (shadowMap != nullptr) {
    D3D9_SHADOWMAP_AREA* area = Graphics_D3D9_ShadowMapArea(shadowMap);
    target = area != nullptr ? area->Surface() : nullptr;
  } else if (graph != nullptr) {
    D3D9_TEXTURE_RECORD* record = FirstRecord(graph);
    target = record != nullptr && record->multisampleSurface != nullptr ? record->multisampleSurface
                                                                         : GraphFaceSurface(graph);
  } else {
    target = ScreenSurface();
  }
  // A null target, such as a shadow map without an area, leaves render target 0 as it was; the
  // depth buffer and viewport are set in every case.
  if (target != nullptr) Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
  Graphics_ApplyDrawTargetDepthBuffer();
  ForceDrawAreaViewport();
  return 0;
}

int Mask_D3D9_DrawBegin(const RECT* rect) {
  GRAPH_HANDLE_DATA* graph = DrawTargetGraph();
  if (!MaskDrawingOn() || rect == nullptr) return 0;
  // The real target, remembered for DrawEnd; for a graph it is always the face surface, never the
  // multisample surface.
  K.targetSurface = graph != nullptr ? GraphFaceSurface(graph) : ScreenSurface();
  if (K.targetSurface == nullptr) return 0;
  // Copies the rectangle of the real target into the mask screen, so pixels the mask keeps still
  // show the target's old contents when DrawEnd draws them back.
  D3D9Api_Device_StretchRect(K.targetSurface, rect, K.screenSurface, rect, D3DTEXF_NONE);
  return 0;
}

int Mask_D3D9_DrawEnd(const RECT* rect) {
  if (!MaskDrawingOn() || rect == nullptr || K.targetSurface == nullptr) return 0;
  // Everything below draws to the real target with fixed-function state: z test off, no shaders
  // and no bound vertex or index buffer. The saved z switch is restored at the end.
  Graphics_D3D9_StateCache_SetRenderTarget(K.targetSurface, 0);
  Graphics_D3D9_Device_BeginSceneOnce();
  const int zEnable = D3D9DeviceState.zEnable;
  Graphics_D3D9_StateCache_SetZEnable(0);
  Graphics_D3D9_StateCache_ResetVertexShader(0);
  Graphics_D3D9_StateCache_ResetPixelShader(0);
  Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0);
  Graphics_D3D9_StateCache_SetIndexBuffer(nullptr);
  ForceDrawAreaViewport();

  D3D9_USER_BLEND_INFO info{};
  info.alphaTestEnable = 1;
  // With alphaRef 0 and func EQUAL, only texels whose alpha is 0 (the unmasked pixels) pass.
  // Blending is off, so each passing pixel is replaced outright by the mask screen's colour.
  info.alphaRef = 0;
  info.alphaFunc = D3DCMP_EQUAL;
  info.alphaBlendEnable = 0;
  info.separateAlphaBlendEnable = 0;
  info.textureFactor = -1;  // 0xFFFFFFFF
  info.srcBlend = info.destBlend = info.blendOp = -1;
  info.srcBlendAlpha = info.destBlendAlpha = info.blendOpAlpha = -1;
  info.stageCount = 3;
  // The colour of the mask screen, the alpha of the mask image: the alpha test lets through mask byte 0 only.
  info.stages[0] = {reinterpret_cast<intptr_t>(K.screenTexture), 0, -1, D3DTA_CURRENT, -1, D3DTOP_SELECTARG1,
                    D3DTA_TEXTURE, -1, D3DTOP_SELECTARG1};
  info.stages[1] = {reinterpret_cast<intptr_t>(K.imageTexture), 1, -1, D3DTA_TEXTURE, -1, D3DTOP_SELECTARG1,
                    D3DTA_CURRENT, -1, D3DTOP_SELECTARG1};
  info.stages[2] = {0, 0, -1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                    D3DTOP_DISABLE};
  Graphics_D3D9_StateCache_SetUserBlendInfo(&info, 0, 0, 0);

  Graphics_D3D9_Device_BeginSceneOnce();
  struct COMBINE_VERTEX {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u0, v0, u1, v1;
  };
  static_assert(sizeof(COMBINE_VERTEX) == 40);
  const float tw = static_cast<float>(K.textureWidth), th = static_cast<float>(K.textureHeight);
  // Each vertex sits on a whole pixel edge, moved by half a pixel so that texels meet pixels one
  // for one. Both texture coordinate sets are equal because both textures share K's size. For
  // example, x 640 in a 1024-wide texture gives screen x 639.5 and u 0.625.
  const auto corner = [&](LONG x, LONG y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    return COMBINE_VERTEX{fx - 0.5f, fy - 0.5f, 0.0f, 1.0f, 0xFFFFFFFF, 0, fx / tw, fy / th, fx / tw, fy / th};
  };
  // Triangle-strip order top-left, top-right, bottom-left, bottom-right gives the two triangles of
  // the rectangle.
  const COMBINE_VERTEX v[4] = {corner(rect->left, rect->top), corner(rect->right, rect->top),
                               corner(rect->left, rect->bottom), corner(rect->right, rect->bottom)};
  Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
  D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(COMBINE_VERTEX));
  ++D3D9DrawCalls;
  Graphics_D3D9_Device_EndSceneOnce();
  Graphics_D3D9_Device_BeginSceneOnce();

  // Render target 0 goes back to the mask screen so that the next masked draw renders there again.
  Graphics_D3D9_StateCache_SetZEnable(zEnable);
  Graphics_D3D9_StateCache_SetRenderTarget(K.screenSurface, 0);
  ForceDrawAreaViewport();
  return 0;
}

int Mask_D3D9_FillScreen(int value) {
  if (K.imageTexture == nullptr) return 0;
  D3DLOCKED_RECT locked{};
  if (D3D9Api_Texture_LockRect_ASync(K.imageTexture, 0, &locked, nullptr, 0, nullptr) != D3D_OK) return 0;
  int screenWidth = 0, screenHeight = 0;
  // Only the width and height are wanted from the screen state.
  QueryScreenState(&screenWidth, &screenHeight, nullptr);
  // Bounded by the texture: a screen larger than the mask texture must not write past it.
  const int rows = std::clamp(screenHeight, 0, K.textureHeight);
  const size_t bytes = static_cast<size_t>(std::clamp(screenWidth, 0, K.textureWidth)) *
                       static_cast<size_t>(BytesPerTexel());
  for (int y = 0; y < rows; ++y) {
    // Every byte of each texel, alpha included, becomes 0xFF or 0. With 0xFF every pixel fails the
    // alpha test; with 0 every pixel passes. Rows past the screen height and texels past its width
    // keep their bytes.
    std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, value ? 0xFF : 0, bytes);
  }
  D3D9Api_Texture_UnlockRect_ASync(K.imageTexture, 0, nullptr);
  return 0;
}

int Mask_D3D9_UploadMaskPattern(const RECT* rect) {
  if (rect == nullptr) return 0;
  RECT r = *rect;
  // Clipped to the draw area first, then by UploadRect again to the texture and mask sizes; an
  // empty result uploads nothing and returns 0.
  ClipRectToRect(&r, &DrawSettings.drawArea);
  if (r.left >= r.right || r.top >= r.bottom) return 0;
  return UploadRect(r);
}
