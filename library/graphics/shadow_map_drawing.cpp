#include "library/graphics/camera.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/mask.h"
#include "library/graphics/shader_handle.h"

#include <algorithm>

namespace {

// Below this a box side counts as flat: its axis keeps scale 1 rather than dividing by zero.
constexpr float kFlatExtent = 1e-6f;

float AxisScale(float extent, float full) { return extent > kFlatExtent ? full / extent : 1.0f; }

// The finished shadow map is softened so that shadow edges do not show its texels: the narrowest blur (8 pixels
// wide), whose taps fall off as a Gaussian of unit variance (strength 1.0, in hundredths 100), enough to smooth
// a texel step without washing out small occluders.
constexpr int kShadowBlurWidth = 8;
constexpr int kShadowBlurStrength = 100;

}  // namespace

void Graphics_ShadowMapRebuildProjection(SHADOWMAP_HANDLE_DATA* s) {
  const float* boxMin = s->useSecondArea ? s->secondAreaMin : s->areaMin;
  const float* boxMax = s->useSecondArea ? s->secondAreaMax : s->areaMax;
  float low[3] = {1e8f, 1e8f, 1e8f}, high[3] = {-1e8f, -1e8f, -1e8f};
  for (int corner = 0; corner < 8; ++corner) {
    const FVECTOR3 world{(corner & 1) ? boxMax[0] : boxMin[0], (corner & 2) ? boxMax[1] : boxMin[1],
                         (corner & 4) ? boxMax[2] : boxMin[2]};
    FVECTOR3 light;
    ApplyMatrixToPoint(&light, &world, &s->lightView);
    const float v[3] = {light.x, light.y, light.z};
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], v[a]);
      high[a] = std::max(high[a], v[a]);
    }
  }
  FMATRIX4& p = s->lightProjection;
  InitIdentityMatrix(&p);
  const float sx = AxisScale(high[0] - low[0], 2.0f), sy = AxisScale(high[1] - low[1], 2.0f);
  const float sz = AxisScale(high[2] - low[2], 1.0f);
  p.m[0][0] = sx;
  p.m[1][1] = sy;
  p.m[2][2] = sz;
  // The box's centre moves to the origin in x and y, its near side to depth 0, before the scale.
  p.m[3][0] = -(high[0] + low[0]) * 0.5f * sx;
  p.m[3][1] = -(high[1] + low[1]) * 0.5f * sy;
  p.m[3][2] = -low[2] * sz;
  MatrixProduct4F(&s->lightViewProjection, &s->lightView, &s->lightProjection);
  StoreViewMatrixF(&s->lightView);
  DMATRIX4 projection;
  MatrixFToD(&projection, &s->lightProjection);
  SetCameraProjectionMatrixD(&projection);
}

void Graphics_ShadowMapSaveDrawState(SHADOWMAP_HANDLE_DATA* s) {
  SHADOWMAP_SAVED_DRAW_STATE& v = s->saved;
  for (int slot = 0; slot < 8; ++slot) {
    v.renderTargetGraph[slot] = DrawSettings.renderTargetGraph[slot];
    v.renderTargetSurface[slot] = DrawSettings.renderTargetSurface[slot];
    v.renderTargetMip[slot] = DrawSettings.renderTargetMip[slot];
  }
  v.maskDrawing = IsMaskDrawingRequested();
  v.fogEnable = DrawSettings.fogEnable;
  v.lightingOff = Camera.lightingOff;
  v.view = Camera.view;
  v.centreX = Camera.centreX;
  v.centreY = Camera.centreY;
  v.position = Camera.position;
  v.target = Camera.target;
  v.up = Camera.up;
  v.cameraSet = Camera.cameraSet;
  v.baseView = Camera.baseView;
  v.projectionType = Camera.projectionType;
  v.fov = Camera.fov;
  v.orthoSize = Camera.orthoSize;
  v.nearZ = Camera.nearZ;
  v.farZ = Camera.farZ;
  v.aspectScale = Camera.aspectScale;
  v.projectionParam = Camera.projectionParam;
  v.projection = Camera.projection;
}

void Graphics_ShadowMapStartDrawing(SHADOWMAP_HANDLE_DATA* s) {
  s->drawing = 1;
  DrawSettings.shadowMapDrawing = 1;
  DrawSettings.shadowMapBeingDrawn = s->head.handle;
  DrawSettings.shadowMapSetupPending = 0;
  // The mask screen would take the drawing meant for the shadow map.
  SwitchMaskDrawing(0);
  Graphics_ShadowMapRebuildProjection(s);
}

int Graphics_BeginShadowMapDrawing(int shadowMap) {
  if (!GetShadowMapHandleData(shadowMap)) return -1;
  DrawSettings.shadowMapSetupPending = 1;
  const int result = SelectDrawTarget(shadowMap);
  DrawSettings.shadowMapSetupPending = 0;
  return result;
}

namespace {

int EndShadowMapDrawing(bool soften) {
  if (!DrawSettings.shadowMapDrawing) return -1;
  SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(DrawSettings.shadowMapBeingDrawn);
  // A shadow map that is gone leaves nothing to put back; drawing is over all the same.
  DrawSettings.shadowMapDrawing = 0;
  DrawSettings.shadowMapBeingDrawn = 0;
  if (!s) return -1;
  s->drawing = 0;
  const int handle = s->head.handle;
  const SHADOWMAP_SAVED_DRAW_STATE v = s->saved;
  // The targets go back through the ordinary selection, which must not take them for a shadow map's.
  const int pending = DrawSettings.shadowMapSetupPending;
  DrawSettings.shadowMapSetupPending = 0;
  for (int slot = 0; slot < 8; ++slot) {
    const int r =
        SetRenderTargetGraph(slot, v.renderTargetGraph[slot], v.renderTargetSurface[slot], v.renderTargetMip[slot]);
    // A target deleted meanwhile cannot come back; the front screen takes its place, as when a target graph goes,
    // rather than leaving the shadow map as a target that nothing draws into any more.
    if (slot == 0 && r < 0) SelectDrawTarget(-4);
  }
  DrawSettings.shadowMapSetupPending = pending;
  SwitchMaskDrawing(v.maskDrawing);
  SwitchFog(v.fogEnable);
  SwitchLighting(v.lightingOff ? 0 : 1);
  StoreViewMatrixD(&v.view);
  SetCameraProjectionCentreD(v.centreX, v.centreY);
  Camera.position = v.position;
  Camera.target = v.target;
  Camera.up = v.up;
  Camera.cameraSet = v.cameraSet;
  Camera.baseView = v.baseView;
  Camera.projectionType = v.projectionType;
  Camera.fov = v.fov;
  Camera.orthoSize = v.orthoSize;
  Camera.nearZ = v.nearZ;
  Camera.farZ = v.farZ;
  Camera.aspectScale = v.aspectScale;
  Camera.projectionParam = v.projectionParam;
  StoreProjectionMatrixD(&v.projection);
  Graphics_Api_RefreshShaderUseIndex();
  // Last, with the drawing over and the caller's targets bound again: the blur switches render targets itself,
  // and a target selection inside it must find no shadow-map drawing to end. Its result is not the end's: the
  // drawing has ended either way, and without a device the blur leaves the shadow map as it is.
  if (soften) FilterGraphInPlace(handle, FILTER_GAUSS, {kShadowBlurWidth, kShadowBlurStrength});
  return 0;
}

}  // namespace

int Graphics_EndShadowMapDrawing() { return EndShadowMapDrawing(true); }

int Graphics_DropShadowMapDrawing() { return EndShadowMapDrawing(false); }
