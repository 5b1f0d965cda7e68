// The draw-settings pass, the blend table and the batch setters.
#include "library/graphics/d3d11/d3d11_draw_settings.h"

#include "library/graphics/camera.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_blend.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_texture.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"

#include <bit>
#include <cstring>

namespace {

// Short names for the Direct3D 11 blend factors and blend operations, all as int, so each row of
// the blend table below fits on one line.
constexpr int ZERO = D3D11_BLEND_ZERO, ONE = D3D11_BLEND_ONE, SRC_COLOR = D3D11_BLEND_SRC_COLOR,
              INV_SRC_COLOR = D3D11_BLEND_INV_SRC_COLOR, SRC_ALPHA = D3D11_BLEND_SRC_ALPHA,
              INV_SRC_ALPHA = D3D11_BLEND_INV_SRC_ALPHA, DEST_COLOR = D3D11_BLEND_DEST_COLOR,
              INV_DEST_COLOR = D3D11_BLEND_INV_DEST_COLOR, INV_DEST_ALPHA = D3D11_BLEND_INV_DEST_ALPHA,
              ADD = D3D11_BLEND_OP_ADD, REV_SUBTRACT = D3D11_BLEND_OP_REV_SUBTRACT;

}  // namespace

// kind, enable, colour source, destination, operation, alpha source, destination, operation, write mask, discard
const int D3D11BlendTable[D3D11_BLEND_TABLE_ROWS][10] = {
    {0, 0, ONE, ZERO, ADD, ONE, ZERO, ADD, 15, 1},                                       // 0
    {0, 1, SRC_ALPHA, INV_SRC_ALPHA, ADD, SRC_ALPHA, INV_SRC_ALPHA, ADD, 15, 1},         // 1
    {0, 1, SRC_ALPHA, ONE, ADD, SRC_ALPHA, ONE, ADD, 15, 1},                             // 2
    {0, 1, INV_DEST_COLOR, ZERO, ADD, INV_DEST_ALPHA, ZERO, ADD, 15, 1},                 // 3
    {0, 1, ZERO, SRC_COLOR, ADD, ZERO, SRC_ALPHA, ADD, 15, 0},                           // 4
    {0, 1, SRC_ALPHA, ONE, ADD, SRC_ALPHA, ONE, ADD, 15, 1},                             // 5
    {0, 0, ONE, ZERO, ADD, ONE, ZERO, ADD, 15, 1},                                       // 6
    {0, 0, ONE, ZERO, ADD, ONE, ZERO, ADD, 15, 1},                                       // 7
    {0, 1, ZERO, ONE, ADD, ZERO, ONE, ADD, 15, 0},                                       // 8
    {0, 1, INV_DEST_COLOR, ZERO, ADD, INV_DEST_ALPHA, ZERO, ADD, 15, 0},                 // 9
    {2, 1, SRC_ALPHA, INV_SRC_ALPHA, ADD, SRC_ALPHA, INV_SRC_ALPHA, ADD, 15, 1},         // 10
    {1, 1, ZERO, SRC_COLOR, ADD, ZERO, SRC_ALPHA, ADD, 15, 1},                           // 11
    {3, 1, SRC_ALPHA, INV_SRC_ALPHA, ADD, SRC_ALPHA, INV_SRC_ALPHA, ADD, 15, 1},         // 12
    {3, 1, SRC_ALPHA, ONE, ADD, SRC_ALPHA, ONE, ADD, 15, 1},                             // 13
    {0, 1, ONE, ZERO, ADD, ONE, ZERO, ADD, 15, 0},                                       // 14
    {0, 1, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 15, 0},                     // 15
    {0, 1, SRC_ALPHA, ONE, REV_SUBTRACT, SRC_ALPHA, ONE, REV_SUBTRACT, 15, 1},           // 16
    {4, 1, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 15, 1},                     // 17
    {4, 1, ONE, ONE, ADD, ONE, ONE, ADD, 15, 1},                                         // 18
    {4, 1, ONE, ONE, REV_SUBTRACT, ONE, ONE, REV_SUBTRACT, 15, 1},                       // 19
    {5, 1, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 15, 1},                     // 20
    {6, 1, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 15, 1},                     // 21
    {6, 1, ONE, ONE, ADD, ONE, ONE, ADD, 15, 1},                                         // 22
    {0, 1, ZERO, ZERO, ADD, ZERO, ZERO, ADD, 15, 0},                                     // 23
    {0, 1, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 15, 0},                     // 24
    {0, 1, ONE, ONE, ADD, ZERO, ONE, ADD, 15, 0},                                        // 25
    {0, 1, DEST_COLOR, INV_SRC_ALPHA, ADD, ZERO, ONE, ADD, 15, 0},                       // 26
    {0, 1, ZERO, INV_SRC_COLOR, ADD, ZERO, INV_SRC_ALPHA, ADD, 15, 0},                   // 27
    {0, 1, SRC_ALPHA, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD, 15, 0},               // 28
    {0, 1, SRC_ALPHA, ONE, ADD, ONE, ONE, ADD, 15, 0},                                   // 29
    {0, 1, DEST_COLOR, INV_SRC_ALPHA, ADD, INV_SRC_ALPHA, INV_SRC_ALPHA, ADD, 15, 0},    // 30
    {0, 1, ONE, INV_SRC_COLOR, ADD, INV_SRC_COLOR, INV_SRC_COLOR, ADD, 15, 0},           // 31
    {0, 1, SRC_ALPHA, INV_SRC_ALPHA, ADD, SRC_ALPHA, INV_SRC_ALPHA, ADD, 15, 0},         // 32
};

namespace {

// Both setters and the apply pass read and write these two shared globals: D holds the batch-level
// draw choices and S holds the cached device state that the state-cache setters compare against.
D3D11_DRAW_STATE& D = D3D11DrawState;
D3D11_DEVICE_STATE& S = D3D11DeviceState;

// Each setter checks this first and returns -1 without touching any state when no device exists.
bool NoDevice() { return !D3D11Api_IsDeviceCreated(); }
// Vertices already batched were queued under the current settings, so they must be drawn before
// any setting changes; otherwise they would render with the new one.
void Flush() { Graphics_FlushPendingVertices(); }

// A pixel base constant; the buffer becomes dirty.
void PutPixel(int index, float value) {
  // D3D11_LibraryConstants can return null, and then the write is skipped while the caller's state
  // flags are still updated.
  if (float* c = D3D11_LibraryConstants(D3D11_CONSTANTS_PIXEL_BASE)) c[index] = value;
}

// A hardware graph's first texture tile, or null.
GRAPH_TEXTURE_TILE* FirstTile(GRAPH_HANDLE_DATA* graph) {
  // Returns null for a null graph, a graph without an image, an image kept in system memory or an
  // image with no tiles; a graph of several tiles yields only its first tile.
  if (!graph || !graph->image || graph->image->format.systemMemory || graph->image->tileCount <= 0) return nullptr;
  return graph->image->tiles;
}

}  // namespace

// Returns {0, 0} unless the draw is transparent, textured and carries an alpha channel or alpha
// test. Blend modes other than 0 and 8 get {1, 0}. For example, with transparent, textured and
// alpha-test flags, blend mode 0 and draw mode 1, the result is {1, 0} without
// D3D11_DRAW_TEXEL_EXACT and {0, 1} with it.
D3D11_TRANSPARENCY_PAIR D3D11_TransparencyPair(uint32_t flags, int blendMode, int drawMode) {
  if (!(flags & D3D11_DRAW_TRANSPARENT) || !(flags & D3D11_DRAW_TEXTURED) ||
      !(flags & (D3D11_DRAW_ALPHA_CHANNEL | D3D11_DRAW_ALPHA_TEST))) {
    return {0, 0};
  }
  // Any active blend mode other than 0 or 8 already blends, so the first member is set and no
  // alpha test is asked for.
  if (blendMode != 0 && blendMode != 8) return {1, 0};
  // Bilinear filtering would blur a transparent colour's edge into a visible seam: blend instead, unless the
  // texels land on pixels one for one.
  if (!(flags & D3D11_DRAW_TEXEL_EXACT) && drawMode == 1) return {1, 0};
  // Otherwise the two members mirror the alpha-channel and alpha-test flags directly, so both can
  // be 1.
  return {(flags & D3D11_DRAW_ALPHA_CHANNEL) ? 1 : 0, (flags & D3D11_DRAW_ALPHA_TEST) ? 1 : 0};
}

// When D.Force is set, the equality check and the flush are skipped and every field is rewritten
// and marked changed.
int Graphics_D3D11_Batch_SetTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view) {
  if (NoDevice()) return -1;
  if (!D.Force) {
    if (D.Texture == texture && D.TextureView == view) return 0;
    Flush();
  }
  // Swapping one texture for another needs no new shader. Only going between textured and
  // untextured sets ShaderChanged.
  if ((D.Texture == nullptr) != (texture == nullptr)) D.ShaderChanged = 1;
  D.Texture = texture;
  D.TextureView = view;
  D.TextureChanged = 1;
  D.SettingsChanged = 1;
  return 0;
}

// Works like the texture setter, but for the blend texture. The size and its inverses are stored
// only for a non-null texture, so clearing keeps the last size.
int Graphics_D3D11_Batch_SetBlendTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view, int width,
                                         int height) {
  if (NoDevice()) return -1;
  if (!D.Force) {
    if (D.BlendTexture == texture && D.BlendTextureView == view) return 0;
    Flush();
  }
  if ((D.BlendTexture == nullptr) != (texture == nullptr)) D.ShaderChanged = 1;
  D.BlendTexture = texture;
  D.BlendTextureView = view;
  if (texture) {
    D.BlendTextureWidth = width;
    D.BlendTextureHeight = height;
    // A zero size gives an inverse of 0 instead of dividing by zero; a width of 256 gives
    // 0.00390625.
    D.BlendTextureInvWidth = width != 0 ? 1.0f / static_cast<float>(width) : 0.0f;
    D.BlendTextureInvHeight = height != 0 ? 1.0f / static_cast<float>(height) : 0.0f;
  }
  D.TextureChanged = 1;
  D.SettingsChanged = 1;
  return 0;
}

// Mode 0 reads one parameter (the ratio), mode 1 reads two (border and range) and mode 2 reads
// none. For mode 2 a matching mode alone counts as unchanged.
int Graphics_D3D11_Batch_SetBlendGraphParam(int mode, const int* params) {
  if (NoDevice()) return -1;
  // params[1] is read only for mode 1, so callers of modes 0 and 2 may pass a one-element or null
  // array.
  const int first = params && mode <= 1 ? params[0] : 0;
  const int second = params && mode == 1 ? params[1] : 0;
  if (!D.Force) {
    const bool same = D.BlendGraphMode == mode && (mode == 2 || (mode == 0 && D.BlendGraphRatio == first) ||
                                                   (mode == 1 && D.BlendGraphBorder == first && D.BlendGraphRange == second));
    if (same) return 0;
    Flush();
  }
  D.BlendGraphMode = mode;
  if (mode == 0 && params) D.BlendGraphRatio = first;
  if (mode == 1 && params) {
    D.BlendGraphBorder = first;
    D.BlendGraphRange = second;
  }
  // Any accepted change sets ShaderChanged, because the blend-graph mode and its parameters feed
  // the shader choice.
  D.ShaderChanged = 1;
  D.SettingsChanged = 1;
  return 0;
}

// With a hardware first tile, binds that tile's texture at the tile's texture size and applies the
// mode and parameters. Otherwise it resets the front end's blend graph and unbinds the blend
// texture, leaving the mode and parameters as they were.
int Graphics_D3D11_Batch_SetBlendGraph(GRAPH_HANDLE_DATA* blendGraph, int mode, const int* params) {
  if (NoDevice()) return -1;
  if (GRAPH_TEXTURE_TILE* tile = FirstTile(blendGraph)) {
    ID3D11Texture2D* texture = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    Graphics_D3D11_TileTexture(tile, &texture, &view);
    Graphics_D3D11_Batch_SetBlendTexture(texture, view, tile->textureWidth, tile->textureHeight);
    Graphics_D3D11_Batch_SetBlendGraphParam(mode, params);
    return 0;
  }
  // Set to -1 on every path without a usable tile, even when nothing was bound, so the front end
  // does not treat the graph as set.
  DrawSettings.blendGraph = -1;
  if (!D.Force) {
    if (!D.BlendTexture) return 0;
    Flush();
  }
  if (D.BlendTexture) D.ShaderChanged = 1;
  D.BlendTexture = nullptr;
  D.BlendTextureView = nullptr;
  D.TextureChanged = 1;
  D.SettingsChanged = 1;
  return 0;
}

// Unlike the texture setters, D.Force here skips only the comparison; the flush still happens.
int Graphics_D3D11_Batch_SetAlphaTest(int mode, int ref) {
  if (NoDevice()) return -1;
  if (!D.Force && D.AlphaTestMode == mode && D.AlphaTestRef == ref) return 0;
  Flush();
  D.AlphaTestMode = mode;
  D.AlphaTestRef = ref;
  D.ShaderChanged = 1;
  D.SettingsChanged = 1;
  return 0;
}

// customBlend is compared and copied byte for byte over sizeof(D.CustomBlend), so the caller's
// array must be at least that large.
int Graphics_D3D11_Batch_SetBlendMode(int mode, const int customBlend[7], int alphaTestImage, int alphaBlendImage) {
  if (NoDevice()) return -1;
  if (!D.Force && D.BlendMode == mode && std::memcmp(D.CustomBlend, customBlend, sizeof(D.CustomBlend)) == 0 &&
      D.AlphaTestImage == alphaTestImage && D.AlphaBlendImage == alphaBlendImage) {
    return 0;
  }
  Flush();
  D.BlendMode = mode;
  std::memcpy(D.CustomBlend, customBlend, sizeof(D.CustomBlend));
  D.AlphaTestImage = alphaTestImage;
  D.AlphaBlendImage = alphaBlendImage;
  D.ShaderChanged = 1;
  D.SettingsChanged = 1;
  return 0;
}

// Writes the pixel constant and sets ShaderChanged but not SettingsChanged, as do the two setters
// after it.
int Graphics_D3D11_Batch_SetPixelOption1(int flag) {
  if (NoDevice()) return -1;
  if (!D.Force && D.PixelOption1 == flag) return 0;
  Flush();
  D.PixelOption1 = flag;
  PutPixel(D3D11_PIXEL_OPTION1, flag ? 1.0f : 0.0f);
  D.ShaderChanged = 1;
  return 0;
}

int Graphics_D3D11_Batch_SetIgnoreTextureColour(int flag) {
  if (NoDevice()) return -1;
  if (!D.Force && D.IgnoreTextureColour == flag) return 0;
  Flush();
  D.IgnoreTextureColour = flag;
  // The flag fills three consecutive pixel constants starting at D3D11_PIXEL_IGNORE_TEXTURE, one
  // per colour channel.
  for (int i = 0; i < 3; ++i) PutPixel(D3D11_PIXEL_IGNORE_TEXTURE + i, flag ? 1.0f : 0.0f);
  D.ShaderChanged = 1;
  return 0;
}

int Graphics_D3D11_Batch_SetPixelOption2(int flag) {
  if (NoDevice()) return -1;
  if (!D.Force && D.PixelOption2 == flag) return 0;
  Flush();
  D.PixelOption2 = flag;
  // An integer word: its bits are stored.
  PutPixel(D3D11_PIXEL_OPTION2_WORD, std::bit_cast<float>(static_cast<int32_t>(flag ? 1 : 0)));
  D.ShaderChanged = 1;
  return 0;
}

int Graphics_D3D11_Batch_SetKeepDestAlpha(int flag) {
  if (NoDevice()) return -1;
  if (!D.Force && D.KeepDestAlpha == flag) return 0;
  Flush();
  D.KeepDestAlpha = flag;
  D.ShaderChanged = 1;
  D.SettingsChanged = 1;
  return 0;
}

// Each setter is handed the value already stored. Without D.Force, every call returns early,
// except a blend-graph mode outside 0 to 2, which always flushes. With D.Force set, every value is
// pushed again, rewriting the pixel constants.
int Graphics_D3D11_Batch_ReapplyBlendAndPixelOptions() {
  if (NoDevice()) return -1;
  Graphics_D3D11_Batch_SetBlendTexture(D.BlendTexture, D.BlendTextureView, D.BlendTextureWidth, D.BlendTextureHeight);
  // The first slot is the ratio for mode 0 and the border for any other mode; the range is always
  // second and is read only for mode 1.
  const int params[2] = {D.BlendGraphMode == 0 ? D.BlendGraphRatio : D.BlendGraphBorder, D.BlendGraphRange};
  Graphics_D3D11_Batch_SetBlendGraphParam(D.BlendGraphMode, params);
  Graphics_D3D11_Batch_SetPixelOption1(D.PixelOption1);
  Graphics_D3D11_Batch_SetIgnoreTextureColour(D.IgnoreTextureColour);
  Graphics_D3D11_Batch_SetPixelOption2(D.PixelOption2);
  Graphics_D3D11_Batch_SetKeepDestAlpha(D.KeepDestAlpha);
  return 0;
}

// Brings the cached device state in line with DrawSettings and the per-draw flags. Each section
// calls a state-cache or batch setter only when the cached value differs. The change flags are
// cleared first, so any setter that sets D.SettingsChanged during the pass leaves it showing that
// this pass changed something.
void Graphics_D3D11_Batch_ApplyDrawSettings(uint32_t flags) {
  const DRAW_SETTINGS& F = DrawSettings;
  D.SettingsChanged = 0;
  DrawSettingsChanged = 0;
  // The two sections that edit S directly (depth write and culling) do so only with a device,
  // since they also flush.
  const bool device = !NoDevice();

  // Lighting.
  if ((flags & D3D11_DRAW_LIGHTING) && !Camera.lightingOff) {
    // A changed light set goes through the full light upload. Otherwise lighting is only switched
    // on if it is off.
    if (Lights.setChanged) Graphics_ApplyLightsToDevice();
    else if (!S.Lighting) Graphics_D3D11_StateCache_SetLighting(1);
  } else if (S.Lighting) {
    Graphics_D3D11_StateCache_SetLighting(0);
  }
  // Material.
  if (Camera.materialChanged) {
    // The flag is cleared before the copy, so the material is sent once per change.
    Camera.materialChanged = 0;
    D3D11_MATERIAL material{};
    std::memcpy(material.diffuse, Camera.materialDiffuse, sizeof(material.diffuse));
    std::memcpy(material.ambient, Camera.materialAmbient, sizeof(material.ambient));
    std::memcpy(material.specular, Camera.materialSpecular, sizeof(material.specular));
    std::memcpy(material.emissive, Camera.materialEmissive, sizeof(material.emissive));
    material.power = Camera.materialPower;
    Graphics_D3D11_StateCache_SetMaterial(&material);
  }
  // Vertex-shader switches: the two front-end words behind the first two are never written (0), so both are 1.
  if (S.VertexSwitch1 != 1) Graphics_D3D11_StateCache_SetVertexSwitch1(1);
  if (S.VertexSwitch2 != 1) Graphics_D3D11_StateCache_SetVertexSwitch2(1);
  // The third switch follows the per-draw flag, unlike the first two.
  const int switch3 = (flags & D3D11_DRAW_VERTEX_SWITCH3) ? 1 : 0;
  if (S.VertexSwitch3 != switch3) Graphics_D3D11_StateCache_SetVertexSwitch3(switch3);
  // Depth.
  const bool twoD = (flags & D3D11_DRAW_DEPTH_2D) != 0;
  // The 2D or 3D group of depth settings is chosen by D3D11_DRAW_DEPTH_2D; all four values come
  // from the same group.
  const int enable = twoD ? F.depth2DEnable : F.depth3DEnable;
  if (enable != 0) {
    const int write = twoD ? F.depth2DWrite : F.depth3DWrite;
    const int func = twoD ? F.depth2DCompare : F.depth3DCompare;
    const int bias = twoD ? F.depth2DBias : F.depth3DBias;
    if (S.DepthStencilDesc.DepthEnable != enable) Graphics_D3D11_StateCache_SetDepthEnable(enable);
    // Compared as true or false, because the front end's write value is an on/off switch while the
    // cached mask is an enum.
    if ((S.DepthStencilDesc.DepthWriteMask != 0) != (write != 0)) Graphics_D3D11_StateCache_SetDepthWrite(write);
    if (static_cast<int>(S.DepthStencilDesc.DepthFunc) != func) {
      Graphics_D3D11_StateCache_SetDepthFunc(static_cast<D3D11_COMPARISON_FUNC>(func));
    }
    if (S.RasterizerDesc.DepthBias != bias) Graphics_D3D11_StateCache_SetDepthBias(bias);
  } else {
    if (S.DepthStencilDesc.DepthEnable != 0) Graphics_D3D11_StateCache_SetDepthEnable(0);
    // With depth off, the write mask is zeroed directly in the cache, after flushing, and the
    // depth-stencil state is marked for rebuild.
    if (S.DepthStencilDesc.DepthWriteMask != 0 && device) {
      Flush();
      S.DepthStencilChanged = 1;
      S.DepthStencilDesc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
      D.SettingsChanged = 1;
    }
  }
  // Fill mode and fog.
  if (static_cast<int>(S.RasterizerDesc.FillMode) != F.fillMode) {
    Graphics_D3D11_StateCache_SetFillMode(static_cast<D3D11_FILL_MODE>(F.fillMode));
  }
  // Fog needs both the per-draw flag and the front end's switch; either one missing turns it off.
  const int fog = (flags & D3D11_DRAW_FOG) ? F.fogEnable : 0;
  if (S.FogEnable != fog) Graphics_D3D11_StateCache_StoreFogEnable(fog);
  // Blend mode, alpha test and shader choice.
  if (!(flags & D3D11_DRAW_KEEP_BLEND)) {
    // Skipped entirely when D3D11_DRAW_KEEP_BLEND is set, leaving the current blend, alpha test
    // and shaders in place.
    const D3D11_TRANSPARENCY_PAIR pair = D3D11_TransparencyPair(flags, F.blendMode, F.drawMode);
    // The front end keeps no ignore-texture-colour or keep-destination-alpha switch: both stay 0.
    if (D.IgnoreTextureColour != 0) Graphics_D3D11_Batch_SetIgnoreTextureColour(0);
    if (D.KeepDestAlpha != 0) Graphics_D3D11_Batch_SetKeepDestAlpha(0);
    if (D.BlendMode != F.blendMode || std::memcmp(D.CustomBlend, F.customBlend, sizeof(D.CustomBlend)) != 0 ||
        D.AlphaBlendImage != pair.alphaBlendImage || D.AlphaTestImage != pair.alphaTestImage) {
      Graphics_D3D11_Batch_SetBlendMode(F.blendMode, F.customBlend, pair.alphaTestImage, pair.alphaBlendImage);
    }
    if (D.AlphaTestMode != F.alphaTestMode || D.AlphaTestRef != F.alphaTestRef) {
      Graphics_D3D11_Batch_SetAlphaTest(F.alphaTestMode, F.alphaTestRef);
    }
    // Shaders are rebuilt when a setter flagged a shader or texture change, or whenever shaders
    // are available but the pixel shader is not taken from the cache.
    if (D.ShaderChanged || D.TextureChanged || (GraphicsShadersAvailable && !S.PixelShaderByCache)) {
      Graphics_D3D11_StateCache_ApplyBlendAndShaders();
    }
  }
  // Filter and anisotropy.
  if (S.DrawMode != F.drawMode) Graphics_D3D11_StateCache_SetDrawMode(F.drawMode);
  // Clamped to 1..16 for the comparison: 0 becomes 1 and 20 becomes 16, so a cached 16 with a
  // request of 20 makes no call.
  const int anisotropy = F.maxAnisotropy < 1 ? 1 : F.maxAnisotropy > 16 ? 16 : F.maxAnisotropy;
  if (S.MaxAnisotropy != anisotropy) Graphics_D3D11_StateCache_SetMaxAnisotropy(F.maxAnisotropy, -1);
  // Culling.
  if (flags & D3D11_DRAW_CULLING) {
    // Called on every culled draw without comparing here. Without the flag, culling is turned off
    // directly in the cache below.
    Graphics_D3D11_StateCache_SetCullMode(F.cullMode);
  } else if (S.RasterizerDesc.CullMode != D3D11_CULL_NONE && device) {
    Flush();
    S.RasterizerChanged = 1;
    S.RasterizerDesc.CullMode = D3D11_CULL_NONE;
    D.SettingsChanged = 1;
  }
  // Texture transform.
  if (!F.textureTransformSent) {
    // The transform is stored once and then marked sent. The write goes through DrawSettings
    // because F is a const reference.
    Graphics_D3D11_StateCache_StoreTextureTransform(F.textureTransformOn, &F.textureTransform);
    DrawSettings.textureTransformSent = 1;
    D.SettingsChanged = 1;
  }
  // Sampler addressing.
  if (flags & D3D11_DRAW_ADDRESS_MODES) {
    // Each sampler slot with matching U and V is set with one call; mixed modes update only the
    // axis that differs.
    for (int i = 0; i < D3D11_SAMPLER_SLOTS; ++i) {
      const auto u = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(F.addressModeU[i]);
      const auto v = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(F.addressModeV[i]);
      const D3D11_SAMPLER_DESC& desc = S.SamplerDesc[i];
      if (u == v) {
        if (desc.AddressU != u || desc.AddressV != v) Graphics_D3D11_StateCache_SetSamplerAddressSame(u, i);
      } else {
        if (desc.AddressU != u) Graphics_D3D11_StateCache_SetSamplerAddressU(u, i);
        if (desc.AddressV != v) Graphics_D3D11_StateCache_SetSamplerAddressV(v, i);
      }
    }
  } else {
    // Without the address-mode flag, only the first four sampler slots are forced back to clamp;
    // later slots keep their modes.
    for (int i = 0; i < 4; ++i) {
      const D3D11_SAMPLER_DESC& desc = S.SamplerDesc[i];
      if (desc.AddressU != D3D11_TEXTURE_ADDRESS_CLAMP || desc.AddressV != D3D11_TEXTURE_ADDRESS_CLAMP) {
        Graphics_D3D11_StateCache_SetSamplerAddressSame(D3D11_TEXTURE_ADDRESS_CLAMP, i);
      }
    }
  }
  // The flags of the last applied pass are kept for later comparison by other code.
  D.LastDrawFlags = flags;
}
