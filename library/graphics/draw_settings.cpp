/*
 * Holds the global draw state (DrawSettings, the changed flag and the background colour) and the
 * calls that read or change it. Most setters return early when the value is unchanged. Otherwise
 * they store the new value, raise DrawSettingsChanged, and forward the value either to the
 * Graphics_Api back end under hardware rendering or to the memory-image renderer. SelectDrawTarget
 * and SetDrawClipRect rebuild the viewport and camera defaults for the current target.
 * ResetDrawSettings rebuilds the whole state from defaults and ends on target -4.
 * BackupGraphicsSettings and RestoreGraphicsSettings save a snapshot and reapply it through the
 * same setters.
 */
#include "library/graphics/draw_settings.h"

#include "library/core/library_state.h"
#include "library/graphics/camera.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"
#include "library/graphics/software/soft_screen.h"
#include "library/graphics/mask.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/image/mem_img_state.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"

#include <algorithm>
#include <cstring>

DRAW_SETTINGS DrawSettings{};
int DrawSettingsChanged = 0;
int BackgroundColorRGBA[4] = {0, 0, 0, 0};

namespace {

// Chooses between the back end and the memory-image renderer in the setters below.
bool Hardware() { return GraphicsModule.hardwareRenderingActive != 0; }

// Blocks while the main window is inactive; called before changes to blend, alpha test, blend
// graph and draw target.
void WaitForWindow() {
  if (!IsMainWindowActive()) WaitWhileWindowInactive();
}

int Clamp255(int v) { return std::clamp(v, 0, 255); }

// The size of a draw target at a mip level; -1 for values that have no size.
int TargetSize(int target, int mip, int* width, int* height) {
  if (QueryGraphSize(target, width, height) < 0) return -1;
  // Only a graph (target >= 0) is reduced to its mip level; screen targets keep their full size
  // whatever mip is.
  if (target >= 0) Graphics_GetMipLevelSize(*width, *height, mip, width, height);
  return 0;
}

}  // namespace

// Draws the batched vertices, then any pending model draw; the setters call this before a state
// change that must not apply to primitives already batched.
int Graphics_FlushPendingVertices() {
  Graphics_Api_FlushVertexBuffer(0);
  if (IsModelDrawPending()) Graphics_FlushPendingModelDraw();
  return 0;
}

int SelectDrawBlendMode(int mode, int param) {
  // Nothing happens when both values are unchanged. DrawSettingsChanged is raised only for a new
  // mode, not for a new parameter alone.
  if (mode == DrawSettings.blendMode && param == DrawSettings.blendParam) return 0;
  WaitForWindow();
  if (mode != DrawSettings.blendMode) DrawSettingsChanged = 1;
  DrawSettings.blendMode = mode;
  // Stored clamped to 0..255, so 300 becomes 255.
  DrawSettings.blendParam = Clamp255(param);
  if (Hardware()) Graphics_Api_ApplyBlendAndBright();
  // The memory-image renderer receives the mode in both rendering modes.
  SetMemImgBlendMode(mode, DrawSettings.blendParam);
  return 0;
}

int QueryDrawBlendMode(int* mode, int* param) {
  if (mode) *mode = DrawSettings.blendMode;
  if (param) *param = DrawSettings.blendParam;
  return 0;
}

int SetDrawBrightness(int red, int green, int blue) {
  int b = DrawSettings.bright;
  if (red == ((b >> 16) & 0xFF) && green == ((b >> 8) & 0xFF) && blue == (b & 0xFF)) return 0;
  // Packed as 0xRRGGBB after clamping: (255, 128, 0) becomes 0xFF8000.
  DrawSettings.bright = Clamp255(red) << 16 | Clamp255(green) << 8 | Clamp255(blue);
  if (Hardware()) Graphics_Api_ApplyBlendAndBright();
  else SetMemImgDrawState(DrawSettings.bright);
  return 0;
}

int SetDrawAdditiveColor(int red, int green, int blue) {
  int* c = DrawSettings.additiveColor;
  if (c[0] == red && c[1] == green && c[2] == blue) return 0;
  c[0] = red, c[1] = green, c[2] = blue;
  // Each float copy is the channel divided by 255, so 128 gives about 0.502; neither copy is
  // clamped.
  for (int i = 0; i < 3; ++i) DrawSettings.additiveColorF[i] = static_cast<float>(c[i] / 255.0);
  if (Hardware()) Graphics_Api_SetDrawAdditiveColor(red, green, blue);
  return 0;
}

int GetDrawAdditiveColor(int* red, int* green, int* blue) {
  if (red) *red = DrawSettings.additiveColor[0];
  if (green) *green = DrawSettings.additiveColor[1];
  if (blue) *blue = DrawSettings.additiveColor[2];
  return 0;
}

int SelectDrawAlphaTest(int mode, int ref) {
  if (mode == DrawSettings.alphaTestMode && ref == DrawSettings.alphaTestRef) return 0;
  WaitForWindow();
  DrawSettings.alphaTestMode = mode;
  // Clamped to 0..255 like the blend parameter.
  DrawSettings.alphaTestRef = Clamp255(ref);
  DrawSettingsChanged = 1;
  if (Hardware()) Graphics_Api_ApplyBlendAndBright();
  return 0;
}

int SetDrawFilterMode(int mode) {
  // Stored as drawMode; the back end hears of it only under hardware rendering.
  if (mode == DrawSettings.drawMode) return 0;
  DrawSettings.drawMode = mode;
  DrawSettingsChanged = 1;
  if (Hardware()) Graphics_Api_SetDrawFilterMode(mode);
  return 0;
}

int SelectTextureAddressModes(int u, int v, int stage) {
  if (stage == -1) {
    bool same = true;
    // Stage -1 means all 16 stages; the change goes ahead unless every stage already has both
    // modes.
    for (int i = 0; i < 16; ++i) same = same && DrawSettings.addressModeU[i] == u && DrawSettings.addressModeV[i] == v;
    if (same) return 0;
    Graphics_FlushPendingVertices();
    for (int i = 0; i < 16; ++i) DrawSettings.addressModeU[i] = u, DrawSettings.addressModeV[i] = v;
  } else {
    // A stage outside 0..15 is ignored with success; the unsigned cast also catches negatives
    // other than -1.
    if (static_cast<unsigned>(stage) > 15) return 0;
    if (DrawSettings.addressModeU[stage] == u && DrawSettings.addressModeV[stage] == v) return 0;
    Graphics_FlushPendingVertices();
    DrawSettings.addressModeU[stage] = u;
    DrawSettings.addressModeV[stage] = v;
  }
  DrawSettingsChanged = 1;
  // The stage is passed as given, -1 included, so the back end receives the all-stages request as
  // one call.
  if (Hardware()) Graphics_Api_SetTextureAddressMode(u, v, stage);
  return 0;
}

int SwitchFog(int enable) {
  if (enable == DrawSettings.fogEnable) return 0;
  // Batched vertices are drawn under the old fog setting before it changes.
  Graphics_FlushPendingVertices();
  DrawSettings.fogEnable = enable;
  DrawSettingsChanged = 1;
  if (Hardware()) Graphics_Api_SetFogEnable(enable);
  return 0;
}

int Enable2DDepthTest(int enable) {
  if (enable == DrawSettings.depth2DEnable) return 0;
  // As with fog, batched vertices are drawn before the 2-D depth flag changes; no back-end call
  // follows.
  Graphics_FlushPendingVertices();
  DrawSettings.depth2DEnable = enable;
  DrawSettingsChanged = 1;
  return 0;
}

int SelectBlendGraph(int graph, int type, int param1, int param2) {
  // type must be 0, 1 or 2; negative values fail through the unsigned comparison.
  if (static_cast<unsigned>(type) > 2) return -1;
  const int params[2] = {param1, param2};
  return Graphics_SetBlendGraphCore(graph, type, params);
}

// Type 1, with border and range as its two parameters.
int SetBlendGraphSimple(int graph, int border, int range) { return SelectBlendGraph(graph, 1, border, range); }

int Graphics_SetBlendGraphCore(int graph, int type, const int* params) {
  GRAPH_HANDLE_DATA* g = nullptr;
  // Only a positive value is looked up as a graph; 0 or below clears the blend graph to -1. An
  // invalid positive handle fails before anything changes.
  if (graph > 0) {
    g = GetGraphHandleData(graph);
    if (!g) return -1;
    DrawSettings.blendGraph = graph;
  } else {
    DrawSettings.blendGraph = -1;
  }
  WaitForWindow();
  // Only a valid graph of type 0 or 1 gets parameters, clamped to 0..255; type 2 and a cleared
  // blend graph pass zeros. Type 1 also keeps its border and range in DrawSettings.
  int clamped[2] = {0, 0};
  if (g) {
    if (type == 0) {
      clamped[0] = Clamp255(params[0]);
    } else if (type == 1) {
      clamped[0] = DrawSettings.blendGraphBorderParam = Clamp255(params[0]);
      clamped[1] = DrawSettings.blendGraphBorderRange = Clamp255(params[1]);
      // In software mode type 1's border values go to the memory-image renderer; the blend image
      // itself is set below.
      if (!Hardware()) SetMemImgBlendParam(clamped[0], clamped[1]);
    }
  }
  if (Hardware()) Graphics_Api_SetBlendGraphTexture(g, type, clamped);
  else SoftScreen.blendImage = g ? &g->softImage : nullptr;
  return 0;
}

int SetDrawClipRect(int left, int top, int right, int bottom) {
  // Batched vertices and a pending mask draw are finished first.
  Graphics_FlushPendingVertices();
  Mask_ClosePendingDraw();
  // The requested rectangle is stored as given, before any check, so it is kept even when sizing
  // the target fails.
  DrawSettings.requestedDrawArea = RECT{left, top, right, bottom};
  int width, height;
  if (TargetSize(DrawSettings.renderTargetGraph[0], DrawSettings.renderTargetMip[0], &width, &height) < 0) return -1;
  // Reversed edges are swapped, then clamped to the target: (300, -20, 100, 50) on a 200 x 100
  // target gives (100, 0, 200, 50).
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = std::clamp(left, 0, width);
  right = std::clamp(right, 0, width);
  top = std::clamp(top, 0, height);
  bottom = std::clamp(bottom, 0, height);
  RECT& a = DrawSettings.drawArea;
  a = RECT{left, top, right, bottom};
  DrawSettings.drawAreaF[0] = static_cast<float>(left);
  DrawSettings.drawAreaF[1] = static_cast<float>(top);
  DrawSettings.drawAreaF[2] = static_cast<float>(right);
  DrawSettings.drawAreaF[3] = static_cast<float>(bottom);
  SetMemImgDrawArea(&a);
  // An empty area suppresses drawing and leaves the previous viewport matrices in place.
  if (left == right || top == bottom) {
    DrawSettings.drawingSuppressed = 1;
    return 0;
  }
  DrawSettings.drawingSuppressed = 0;
  // The viewport is centred on the area: (100, 0, 200, 50) gives centre (150, 25) and size 100 x
  // 50.
  BuildViewportMatrixD(&Camera.viewport, left + (right - left) * 0.5, top + (bottom - top) * 0.5, right - left,
                       bottom - top);
  MatrixInverse4D(&Camera.viewportInverse, &Camera.viewport);
  MatrixDToF(&Camera.viewportF, &Camera.viewport);
  MatrixDToF(&Camera.viewportInverseF, &Camera.viewportInverse);
  // The installed and combined flags are cleared before the combined matrices are updated from the
  // new viewport.
  DrawSettings.transform2DInstalled = 0;
  Camera.viewportInstalled = 0;
  Camera.combinedValid = 0;
  Graphics_UpdateCombinedMatrices();
  if (Hardware()) Graphics_Api_SetDrawClipRect();
  return 0;
}

int QueryDrawClipRect(RECT* out) {
  if (out) *out = DrawSettings.drawArea;
  return 0;
}

// Resets the clip area to the whole target and puts the camera in front of the target's centre;
// the argument is not used.
int Graphics_ApplyDrawTargetDefaults(int) {
  int w = DrawSettings.drawTargetWidth, h = DrawSettings.drawTargetHeight;
  SetDrawClipRect(0, 0, w, h);
  Camera.aspectScale = 1.0;
  Graphics_RecomputeProjection();
  FMATRIX4 identity;
  InitIdentityMatrix(&identity);
  StoreWorldMatrixF(&identity);
  SetCameraProjectionCentreD(w * 0.5, h * 0.5);
  // h / 2 is integer division, so heights 480 and 481 both give d = 240 / 0.57735026, about 415.7.
  // The camera stands at that distance in front of the centre and looks along +z.
  float d = static_cast<float>(h / 2) / 0.57735026f;
  FVECTOR3 position{w * 0.5f, h * 0.5f, -d}, target{w * 0.5f, h * 0.5f, -d + 1.0f}, up{0, 1, 0};
  SetCameraLookAt(&position, &target, &up);
  // The projection is recomputed after each group of camera changes.
  Camera.projectionType = 0;
  Camera.fov = 1.0471975803375244;
  Graphics_RecomputeProjection();
  // Near and far follow the distance: about 41.6 and 20415.7 for d 415.7.
  Camera.nearZ = d * 0.1f;
  Camera.farZ = d + 20000.0f;
  Graphics_RecomputeProjection();
  return 0;
}

int SelectDrawTarget(int target) {
  // Fails until the graphics have been initialised.
  if (!GraphicsModule.graphicsInitialised) return -1;
  WaitForWindow();
  GRAPH_HANDLE_DATA* newGraph = nullptr;
  SHADOWMAP_HANDLE_DATA* newShadowMap = nullptr;
  if (DrawSettings.shadowMapSetupPending) {
    // Drawing into a shadow map begins: nothing else is a target then.
    newShadowMap = GetShadowMapHandleData(target);
    if (!newShadowMap) return -1;
  } else if (HandleTypeOf(target) == GRAPH_HANDLE_TYPE && IsValidGraphHandle(target)) {
    newGraph = GetGraphHandleData(target);
    // A graph must have a drawable image. Beyond graphs, only the screen targets -2, -3, -4 and
    // -16 are accepted.
    if (!newGraph || !newGraph->image->format.drawable) return -1;
  } else if (target != -2 && target != -3 && target != -4 && target != -16) {
    return -1;
  }
  // The software target is checked before anything changes, so that a refusal leaves the slot alone.
  MEMIMG* softTarget = nullptr;
  if (!Hardware()) {
    softTarget = newGraph ? &newGraph->softImage : &SoftScreen.mainScreen;
    if (!IsMemImgValid(softTarget)) return -1;
  }
  // When the current target is -4, the frame is presented before the switch, after the sub back
  // buffer is set up under hardware rendering.
  if (DrawSettings.renderTargetGraph[0] == -4) {
    if (Hardware()) Graphics_Api_SetupSubBackBuffer(1);
    Graphics_PresentFrameBase();
  }
  // The end of a shadow map's drawing selects the target it replaced, so the current target is looked up after.
  if (DrawSettings.shadowMapDrawing) Graphics_EndShadowMapDrawing();
  GRAPH_HANDLE_DATA* oldGraph = GetGraphHandleData(DrawSettings.renderTargetGraph[0]);
  SHADOWMAP_HANDLE_DATA* oldShadowMap = GetShadowMapHandleData(DrawSettings.renderTargetGraph[0]);
  if (newShadowMap) Graphics_ShadowMapSaveDrawState(newShadowMap);
  // Mask drawing is switched off across the change and the earlier request is restored afterwards.
  int maskRequest = IsMaskDrawingRequested();
  SwitchMaskDrawing(0);
  // The old surface and mip are kept because the back end is given both the old target and the new
  // one.
  int oldSurface = DrawSettings.renderTargetSurface[0], oldMip = DrawSettings.renderTargetMip[0];
  DrawSettings.renderTargetGraph[0] = target;
  // A target chosen here always starts at surface 0 and mip 0.
  DrawSettings.renderTargetSurface[0] = 0;
  DrawSettings.renderTargetMip[0] = 0;
  QueryGraphSize(target, &DrawSettings.drawTargetWidth, &DrawSettings.drawTargetHeight);
  Graphics_Api_RefreshDrawTargetState();
  if (Hardware())
    Graphics_Api_SetRenderTarget(target, oldSurface, oldMip, newGraph, oldGraph, newShadowMap, oldShadowMap);
  else SoftScreen.drawTarget = softTarget;
  // The clip area and camera are reset to the new target's size.
  Graphics_ApplyDrawTargetDefaults(target);
  // A larger target grows the mask screen, keeping the mask in its top-left part.
  if (MaskScreen.created) Mask_CreateScreen(1, DrawSettings.drawTargetWidth, DrawSettings.drawTargetHeight);
  SwitchMaskDrawing(maskRequest);
  Graphics_Api_AfterSetDrawTarget(target);
  // Shadow map drawing starts only after all the target state is in place.
  if (newShadowMap) Graphics_ShadowMapStartDrawing(newShadowMap);
  return 0;
}

int SetRenderTargetGraph(int index, int graph, int surface, int mip) {
  // index must be below the device's render target count, counted as at least 1.
  if (index < 0 || index >= std::max(1, GraphicsDeviceCaps.renderTargetCount)) return -1;
  // Slot 0 at surface 0 and mip 0 is a plain target change, with its checks and defaults.
  if (index == 0 && surface == 0 && mip == 0) return SelectDrawTarget(graph);
  // Other slots and sub-surfaces exist only under hardware rendering.
  if (!Hardware()) return -1;
  int oldGraph = DrawSettings.renderTargetGraph[index];
  DrawSettings.renderTargetGraph[index] = graph;
  DrawSettings.renderTargetSurface[index] = surface;
  DrawSettings.renderTargetMip[index] = mip;
  // Only slot 0 sets the draw target size, taken at the chosen mip level.
  if (index == 0) TargetSize(graph, mip, &DrawSettings.drawTargetWidth, &DrawSettings.drawTargetHeight);
  Graphics_Api_RefreshDrawTargetState();
  if (Graphics_Api_SetRenderTargetIndex(index, graph, surface, mip) < 0) return -1;
  // The target defaults are applied only for slot 0, and only after the back end accepted the
  // target.
  if (index == 0) Graphics_ApplyDrawTargetDefaults(oldGraph);
  return 0;
}

int GetDrawTargetHandle() { return DrawSettings.renderTargetGraph[0]; }

int GetNoHalfPixelOffsetFlag() { return GraphicsDeviceCaps.noHalfPixelOffset; }

MEMIMG* Graphics_GetSoftDrawTargetImage() {
  if (GRAPH_HANDLE_DATA* g = GetGraphHandleData(DrawSettings.renderTargetGraph[0])) return &g->softImage;
  return &SoftScreen.mainScreen;
}

int ReadDrawTargetPixel(int x, int y) {
  // The coordinates are checked against the draw target size.
  if (x < 0 || y < 0 || x >= DrawSettings.drawTargetWidth || y >= DrawSettings.drawTargetHeight) return -1;
  if (Hardware()) return Graphics_Api_ReadPixel(x, y);
  // The target itself: under masked drawing the renderer's destination is the mask's work copy.
  const MEMIMG* m = Graphics_GetSoftDrawTargetImage();
  if (!IsMemImgValid(m) || x >= m->width || y >= m->height) return -1;
  // A 2-byte pixel is returned as its raw 16-bit value, a 4-byte pixel as its raw 32 bits cast to
  // int; any other size gives -1.
  const uint8_t* p = m->pixels + static_cast<size_t>(y) * m->body->pitch;
  if (m->body->format->bytesPerPixel == 2) {
    uint16_t v;
    std::memcpy(&v, p + x * 2, 2);
    return v;
  }
  if (m->body->format->bytesPerPixel != 4) return -1;
  uint32_t v;
  std::memcpy(&v, p + x * 4, 4);
  return static_cast<int>(v);
}

int CopyDrawTargetToImageAt(int x1, int y1, int x2, int y2, BASEIMAGE* image, int destX, int destY) {
  // Negative destination offsets would write before the image's pixels.
  if (!image || x1 < 0 || y1 < 0 || x1 >= x2 || y1 >= y2 || destX < 0 || destY < 0) return -1;
  // The image must hold the rectangle at its offset: a 100 x 50 rectangle at (10, 5) needs an
  // image of at least 110 x 55.
  if (image->width < x2 - x1 + destX || image->height < y2 - y1 + destY) return -1;
  const RECT r{x1, y1, x2, y2};
  // The lock describes the target's pixels (or the device's readable copy of them) until the unlock.
  BASEIMAGE view{};
  // Target, surface and mip of -1 lock the current draw target; 1 and 0 go to the back end as
  // option1 and option2.
  if (Graphics_LockDrawScreenBuffer(&r, &view, -1, -1, -1, 1, 0) < 0) return -1;

  const int width = x2 - x1, height = y2 - y1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(view.pixels) + static_cast<ptrdiff_t>(y) * view.pitch;
    for (int x = 0; x < width; ++x) {
      int r = 0, g = 0, b = 0, a = 0;
      // Only the 565 layout is decoded here; every other format goes through GetBaseImagePixel.
      if (view.format.bytesPerPixel == 2 && view.format.redMask == 0xF800 && view.format.greenMask == 0x07E0) {
        uint16_t v;
        std::memcpy(&v, row + x * 2, 2);
        // 5 and 6 bits widened so that white stays white.
        const int r5 = (v >> 11) & 0x1F, g6 = (v >> 5) & 0x3F, b5 = v & 0x1F;
        // For example, r5 16 gives 128 | 4 = 132, and g6 32 gives 128 | 2 = 130.
        r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
      } else {
        // The alpha read here is not used, because the write below stores 255 for every pixel.
        GetBaseImagePixel(&view, x, y, &r, &g, &b, &a);
      }
      // Through the image's own format, so that any image the caller allocated receives the right bytes.
      SetBaseImagePixel(image, x + destX, y + destY, r, g, b, 255);
    }
  }
  // Every early return above comes before the lock, so each lock is matched by this unlock.
  Graphics_UnlockDrawScreenBuffer();
  return 0;
}

int CopyDrawTargetToImage(int x1, int y1, int x2, int y2, BASEIMAGE* image) {
  return CopyDrawTargetToImageAt(x1, y1, x2, y2, image, 0, 0);
}

int ClipRectToRect(RECT* r, const RECT* c) {
  // An inverted rectangle first collapses to zero width or height at its left or top edge. Each
  // edge is then clamped into c: (50, 10, 20, 40) against (0, 0, 30, 30) becomes (30, 10, 30, 30).
  if (r->right < r->left) r->right = r->left;
  if (r->bottom < r->top) r->bottom = r->top;
  auto clamp = [](LONG& v, LONG lo, LONG hi) {
    if (v > hi) v = hi;
    else if (v < lo) v = lo;
  };
  clamp(r->bottom, c->top, c->bottom);
  clamp(r->top, c->top, c->bottom);
  clamp(r->right, c->left, c->right);
  clamp(r->left, c->left, c->right);
  return 0;
}

int ResetDrawSettings() {
  // The requested clip area and the double-precision flag survive the reset; every other field
  // returns to its zero value before the defaults below.
  RECT requested = DrawSettings.requestedDrawArea;
  int doubleMatrices = DrawSettings.doublePrecisionModelMatrices;
  DrawSettings = DRAW_SETTINGS{};
  Graphics_ResetCameraState();
  DrawSettings.requestedDrawArea = requested;
  DrawSettings.doublePrecisionModelMatrices = doubleMatrices;
  for (int i = 0; i < 16; ++i) {
    DrawSettings.addressModeU[i] = DrawSettings.addressModeV[i] = DrawSettings.addressModeW[i] = 3;
  }
  DrawSettings.blendGraph = -1;
  DrawSettings.depth3DCompare = DrawSettings.depth2DCompare = 4;
  Lights.setChanged = 1;
  DrawSettingsChanged = 1;
  DrawSettings.drawDepth = 0.2f;
  GraphCreateSettings.colorBits = 0;
  GraphCreateSettings.alphaTest = 1;
  DrawSettings.maxAnisotropy = 1;
  DrawSettings.fillMode = 3;
  DrawSettings.alphaTestMode = -1;
  DrawSettings.bright = 0x00FFFFFF;
  // Brightness goes to the back end or to the memory-image renderer, as in SetDrawBrightness. The
  // memory renderer's blend mode is reset in both cases.
  if (Hardware()) Graphics_Api_ApplyBlendAndBright();
  else SetMemImgDrawState(DrawSettings.bright);
  SetMemImgBlendMode(0, 0);
  DrawSettings.fogMode = 3;
  DrawSettings.fogColor = -1;
  DrawSettings.fogStart = 0.0f;
  DrawSettings.fogEnd = 1500.0f;
  // The fog defaults reach the device only under hardware rendering, after the batched vertices
  // are drawn.
  if (Hardware()) {
    Graphics_FlushPendingVertices();
    Graphics_Api_SetFogMode(3);
    Graphics_Api_SetFogColor(-1);
    Graphics_Api_SetFogRange(0.0f, 1500.0f);
  }
  SwitchMaskDrawing(1);
  // With slot 0 set to -2, the SelectDrawTarget(-4) below sees -2 as the old target and does not
  // take its present branch.
  DrawSettings.renderTargetGraph[0] = -2;
  Camera.projectionType = 0;
  Camera.nearZ = 10.0;
  Camera.farZ = 10000.0;
  Camera.aspectScale = 1.0;
  Camera.fov = 1.0471975803375244;
  Camera.orthoSize = 1.0;
  for (DMATRIX4* m : {&Camera.screen2D, &Camera.world, &Camera.view, &Camera.projection, &Camera.projectionParam,
                      &Camera.postProjection, &Camera.viewport, &Camera.viewportInverse, &Camera.indexed}) {
    InitIdentityMatrixD(m);
  }
  DrawSettings.projectionCentreScale = 1.0f;
  InitIdentityMatrix(&DrawSettings.textureTransform);
  // Selecting -4 also applies the target defaults; the clip area is then set again to the screen
  // mode size.
  SelectDrawTarget(-4);
  int w, h;
  GetGraphModeSize(&w, &h);
  SetDrawClipRect(0, 0, w, h);
  FVECTOR3 direction{1, -1, 1};
  // A directional light along (1, -1, 1) becomes the default light.
  Lights.defaultLight = CreateDirectionalLight(&direction);
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f}, specular[4] = {0.8f, 0.8f, 0.8f, 0.0f};
  std::memcpy(Camera.materialDiffuse, diffuse, sizeof(diffuse));
  std::memcpy(Camera.materialSpecular, specular, sizeof(specular));
  std::memset(Camera.materialAmbient, 0, sizeof(Camera.materialAmbient));
  std::memset(Camera.materialEmissive, 0, sizeof(Camera.materialEmissive));
  Camera.materialPower = 20.0f;
  Camera.materialChanged = 1;
  DrawSettingsChanged = 1;
  return 0;
}

int BackupGraphicsSettings(GRAPHICS_SETTINGS_SNAPSHOT* s) {
  *s = GRAPHICS_SETTINGS_SNAPSHOT{};
  s->hardware = IsHardwareRendering();
  std::memcpy(s->backgroundColor, BackgroundColorRGBA, sizeof(s->backgroundColor));
  s->blendMode = DrawSettings.blendMode;
  s->blendParam = DrawSettings.blendParam;
  s->drawMode = DrawSettings.drawMode;
  s->waitVSync = GetFlipWaitsForVBlank();
  s->drawTarget = DrawSettings.renderTargetGraph[0];
  s->view = Camera.view;
  s->projection = Camera.projection;
  s->postProjection = Camera.postProjection;
  s->world = Camera.world;
  s->projectionType = Camera.projectionType;
  s->fov = Camera.fov;
  s->orthoSize = Camera.orthoSize;
  s->nearZ = Camera.nearZ;
  s->farZ = Camera.farZ;
  s->aspectScale = Camera.aspectScale;
  s->projectionParam = Camera.projectionParam;
  s->drawArea = DrawSettings.drawArea;
  std::memcpy(s->addressModeU, DrawSettings.addressModeU, sizeof(s->addressModeU));
  std::memcpy(s->addressModeV, DrawSettings.addressModeV, sizeof(s->addressModeV));
  std::memcpy(s->addressModeW, DrawSettings.addressModeW, sizeof(s->addressModeW));
  s->maxAnisotropy = DrawSettings.maxAnisotropy;
  s->cullMode = DrawSettings.cullMode;
  return 0;
}

int RestoreGraphicsSettings(const GRAPHICS_SETTINGS_SNAPSHOT* s) {
  std::memcpy(BackgroundColorRGBA, s->backgroundColor, sizeof(BackgroundColorRGBA));
  GraphicsSettings.backgroundColorSet = 1;
  // The first three background entries are packed as 0xRRGGBB, so {16, 32, 48} gives 0x102030.
  GraphicsSettings.backgroundColor = s->backgroundColor[0] << 16 | s->backgroundColor[1] << 8 | s->backgroundColor[2];
  SelectDrawBlendMode(s->blendMode, s->blendParam);
  SetDrawFilterMode(s->drawMode);
  // Vertical-blank waiting and the hardware choice are restored only while the library has not
  // started.
  if (!GetLibraryStartedFlag()) SetFlipWaitsForVBlank(s->waitVSync);
  // The target is selected before the clip area and matrices, because SelectDrawTarget resets the
  // clip area and camera to the whole target.
  SelectDrawTarget(s->drawTarget);
  if (!GetLibraryStartedFlag()) GraphicsSettings.hardwareRenderingForbidden = s->hardware ? 0 : 1;
  SetDrawClipRect(s->drawArea.left, s->drawArea.top, s->drawArea.right, s->drawArea.bottom);
  StoreWorldMatrixD(&s->world);
  StoreViewMatrixD(&s->view);
  Camera.projectionType = s->projectionType;
  // Only the saved projection type's own parameter is restored; the projection is recomputed after
  // each group.
  if (s->projectionType == 0) Camera.fov = s->fov;
  else if (s->projectionType == 1) Camera.orthoSize = s->orthoSize;
  else Camera.projectionParam = s->projectionParam;
  Graphics_RecomputeProjection();
  Camera.nearZ = s->nearZ;
  Camera.farZ = s->farZ;
  Graphics_RecomputeProjection();
  Camera.aspectScale = s->aspectScale;
  Graphics_RecomputeProjection();
  StorePostProjectionMatrixD(&s->postProjection);
  // Each stage is restored through the per-stage setter, which skips stages that already match.
  for (int i = 0; i < 16; ++i) SelectTextureAddressModes(s->addressModeU[i], s->addressModeV[i], i);
  // Cull mode is only stored and marked changed; no back-end call is made for it here.
  if (s->cullMode != DrawSettings.cullMode) {
    DrawSettings.cullMode = s->cullMode;
    DrawSettingsChanged = 1;
  }
  if (s->maxAnisotropy != DrawSettings.maxAnisotropy) {
    DrawSettings.maxAnisotropy = s->maxAnisotropy;
    DrawSettingsChanged = 1;
    if (Hardware()) Graphics_Api_SetMaxAnisotropy(s->maxAnisotropy);
  }
  return 0;
}
