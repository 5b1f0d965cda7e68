/*
 * Keeps the camera's world, view, projection and post-projection matrices in double precision with
 * float copies, and a table of light records. Each store flushes pending vertices and saves the
 * matrix. It then marks the combined products stale and recomputes them, with the frustum, at
 * once, and sends the matrix to the device when hardware rendering is active. The installed flags
 * record what the device already holds, so Graphics_Setup3DTransform sends only what is missing
 * before a 3-D draw. Screen-to-world conversion uses an inverse computed lazily; lights sit in
 * slots addressed by handles, and Graphics_ApplyLightsToDevice maps the enabled ones to device
 * indices.
 */
#include "library/graphics/camera.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/graphics_api.h"

#include <cmath>
#include <cstring>

CAMERA_STATE Camera{};
LIGHT_TABLE Lights{};

namespace {

// Every store clears the all-installed, combined and inverse flags. Because combinedValid is 0,
// Graphics_UpdateCombinedMatrices then recomputes straight away.
void Stored() {
  Camera.all3DInstalled = 0;
  Camera.combinedValid = 0;
  Camera.inverseValid = 0;
  Graphics_UpdateCombinedMatrices();
}

// The inverse is computed only on demand. If the matrix cannot be inverted, the flag stays 0 and
// the next call tries again.
void ComputeInverse() {
  if (Camera.inverseValid) return;
  if (MatrixInverse4D(&Camera.worldToScreenInverse, &Camera.worldViewProjection) < 0) return;
  MatrixDToF(&Camera.worldToScreenInverseF, &Camera.worldToScreenInverse);
  Camera.inverseValid = 1;
}

void FreeLightSlot(int slot) {
  TrackedFree(Lights.records[slot]);
  Lights.records[slot] = nullptr;
  --Lights.count;
  // area is one past the highest used slot. Freeing that slot shrinks it past any empty slots:
  // with slots 0, 1 and 4 used and area 5, freeing 4 leaves area 2.
  if (slot == Lights.area - 1) {
    int a = slot;
    while (a > 0 && !Lights.records[a - 1]) --a;
    Lights.area = a;
  }
  Lights.setChanged = 1;
  DrawSettingsChanged = 1;
}

LIGHT_RECORD* LightOf(int handle) {
  // The type is in bits 26–30, the check id in bits 18–25 and the slot in bits 0–17. The result is
  // null for a negative handle, another type, a slot out of range or empty, or a check id that no
  // longer matches because the slot was reused.
  if (handle < 0 || ((handle >> 26) & 0x1F) != LIGHT_HANDLE_TYPE) return nullptr;
  int slot = handle & 0x3FFFF;
  if (slot >= LIGHT_MAX || !Lights.records[slot]) return nullptr;
  if (Lights.records[slot]->checkId != ((handle >> 18) & 0xFF)) return nullptr;
  return Lights.records[slot];
}

}  // namespace

int StoreWorldMatrixD(const DMATRIX4* matrix) {
  // Vertices batched so far are flushed before the matrix is replaced; each of the other store
  // functions does the same.
  Graphics_FlushPendingVertices();
  Camera.world = *matrix;
  MatrixDToF(&Camera.worldF, matrix);
  Stored();
  // Without hardware rendering only the stored copy changes, and worldInstalled keeps its value.
  if (GraphicsModule.hardwareRenderingActive) {
    Graphics_Api_ApplyWorldMatrix(&Camera.worldF);
    Camera.worldInstalled = 1;
  }
  return 0;
}

int StoreWorldMatrixF(const FMATRIX4* matrix) {
  DMATRIX4 d;
  MatrixFToD(&d, matrix);
  return StoreWorldMatrixD(&d);
}

int StoreViewMatrixD(const DMATRIX4* matrix) {
  Graphics_FlushPendingVertices();
  Camera.view = *matrix;
  MatrixDToF(&Camera.viewF, matrix);
  Stored();
  if (GraphicsModule.hardwareRenderingActive) {
    Graphics_Api_ApplyViewMatrix(&Camera.viewF);
    Camera.viewInstalled = 1;
  }
  return 0;
}

int StoreViewMatrixF(const FMATRIX4* matrix) {
  DMATRIX4 d;
  MatrixFToD(&d, matrix);
  return StoreViewMatrixD(&d);
}

int StoreProjectionMatrixD(const DMATRIX4* matrix) {
  Graphics_FlushPendingVertices();
  Camera.projection = *matrix;
  MatrixDToF(&Camera.projectionF, matrix);
  Stored();
  if (GraphicsModule.hardwareRenderingActive) {
    Graphics_FlushPendingVertices();
    // Installing the 3-D projection marks the 2-D transform as no longer installed;
    // Graphics_Setup3DTransform does the same.
    DrawSettings.transform2DInstalled = 0;
    Camera.projection3DInstalled = 1;
    Graphics_Api_ApplyProjection();
  }
  return 0;
}

int StorePostProjectionMatrixD(const DMATRIX4* matrix) {
  Graphics_FlushPendingVertices();
  Camera.postProjection = *matrix;
  MatrixDToF(&Camera.postProjectionF, matrix);
  Stored();
  if (GraphicsModule.hardwareRenderingActive) Graphics_Api_ApplyProjection();
  return 0;
}

int Graphics_Setup3DTransform(int keepWorld) {
  // Nothing is done when everything is already installed or rendering is not hardware; otherwise
  // each matrix not yet installed is sent once.
  if (Camera.all3DInstalled || !GraphicsModule.hardwareRenderingActive) return 0;
  // keepWorld leaves the device's current world in place, such as one sent by
  // Graphics_PushWorldMatrixToDevice.
  if (!Camera.worldInstalled && !keepWorld) {
    Graphics_Api_SetWorldMatrix(&Camera.worldF);
    Camera.worldInstalled = 1;
  }
  if (!Camera.viewInstalled) {
    Graphics_Api_SetViewMatrix(&Camera.viewF);
    Camera.viewInstalled = 1;
  }
  if (!Camera.projection3DInstalled) {
    Graphics_FlushPendingVertices();
    DrawSettings.transform2DInstalled = 0;
    Camera.projection3DInstalled = 1;
    Graphics_Api_ApplyProjection();
  }
  if (!Camera.indexedInstalled) {
    Graphics_Api_SetMatrixByIndex(Camera.indexedIndex, &Camera.indexedF, -1);
    Camera.indexedInstalled = 1;
  }
  // Everything counts as installed only if the world is too. After a keepWorld call that left the
  // world uninstalled, the next call checks again.
  Camera.all3DInstalled = Camera.worldInstalled;
  return 0;
}

int Graphics_ApplyMatrixAndResetFlags(int index, const FMATRIX4* matrix, int flag) {
  Graphics_Api_SetMatrixByIndex(index, matrix, flag);
  // Clearing indexedInstalled makes the next Graphics_Setup3DTransform send the stored indexed
  // matrix again.
  Camera.indexedInstalled = 0;
  Camera.all3DInstalled = 0;
  return 0;
}

int Graphics_PushWorldMatrixToDevice(const FMATRIX4* matrix) {
  // Sent without being stored: the stored world goes to the device again before the next 3-D draw.
  Graphics_Api_SetWorldMatrix(matrix);
  Camera.worldInstalled = 0;
  Camera.all3DInstalled = 0;
  return 0;
}

int Graphics_ApplyFogEnable() {
  if (!GraphicsModule.hardwareRenderingActive) return 0;
  return Graphics_Api_ApplyFogEnable();
}

int Graphics_RecomputeProjection() {
  double aspect = 1.0;
  // The aspect is draw-target height over width times aspectScale: 480 / 640 x 1 = 0.75. It stays
  // 1 for a zero width or for type 2.
  if (Camera.projectionType != 2 && DrawSettings.drawTargetWidth != 0) {
    aspect = static_cast<double>(DrawSettings.drawTargetHeight) / DrawSettings.drawTargetWidth * Camera.aspectScale;
  }
  // Types 0 and 1 rebuild projectionParam, while type 2 keeps the matrix given to
  // SetCameraProjectionMatrixD.
  if (Camera.projectionType == 0) {
    BuildPerspectiveFovMatrixD(&Camera.projectionParam, Camera.fov, Camera.nearZ, Camera.farZ, aspect);
  } else if (Camera.projectionType == 1) {
    BuildOrthoMatrixD(&Camera.projectionParam, Camera.orthoSize, Camera.nearZ, Camera.farZ, aspect);
  }
  return StoreProjectionMatrixD(&Camera.projectionParam);
}

int SetCameraProjectionMatrixD(const DMATRIX4* matrix) {
  Camera.projectionType = 2;
  Camera.projectionParam = *matrix;
  return Graphics_RecomputeProjection();
}

int SetCameraLookAtD(const DVECTOR3* position, const DVECTOR3* target, const DVECTOR3* up) {
  Camera.cameraSet = 1;
  Camera.position = *position;
  Camera.target = *target;
  DVECTOR3 d, s, u;
  // The up vector is made perpendicular to the view direction: side = direction x up, then up =
  // side x direction, normalised and kept in Camera.up.
  SubtractVector3D(&d, target, position);
  CrossProduct3D(&s, &d, up);
  CrossProduct3D(&u, &s, &d);
  NormalizeVector3D(&Camera.up, &u);
  DMATRIX4 view;
  BuildLookAtMatrixD(&view, position, target, &Camera.up);
  StoreViewMatrixD(&view);
  Camera.baseView = view;
  return 0;
}

int SetCameraLookAt(const FVECTOR3* position, const FVECTOR3* target, const FVECTOR3* up) {
  DVECTOR3 p{position->x, position->y, position->z}, t{target->x, target->y, target->z}, u{up->x, up->y, up->z};
  return SetCameraLookAtD(&p, &t, &u);
}

int SetCameraProjectionCentreD(double x, double y) {
  Camera.centreX = x;
  Camera.centreY = y;
  DMATRIX4 m;
  // The viewport is the draw target scaled by projectionCentreScale, and the centre is stored in
  // Camera.
  BuildViewportMatrixD(&m, x, y, DrawSettings.drawTargetWidth * DrawSettings.projectionCentreScale,
                       DrawSettings.drawTargetHeight * DrawSettings.projectionCentreScale);
  return StorePostProjectionMatrixD(&m);
}

int Graphics_UpdateCombinedMatrices() {
  // The result is cached until the next store clears combinedValid. The float
  // world-view-projection is refreshed with it, and the inverse is marked stale.
  if (Camera.combinedValid) return 0;
  MatrixProduct4D(&Camera.worldView, &Camera.world, &Camera.view);
  MatrixProduct4D(&Camera.viewProjection, &Camera.view, &Camera.projection);
  MatrixProduct4D(&Camera.viewProjection, &Camera.viewProjection, &Camera.postProjection);
  MatrixProduct4D(&Camera.worldViewProjection, &Camera.worldView, &Camera.projection);
  MatrixProduct4D(&Camera.worldViewProjection, &Camera.worldViewProjection, &Camera.postProjection);
  MatrixDToF(&Camera.worldViewProjectionF, &Camera.worldViewProjection);
  Camera.inverseValid = 0;
  Camera.combinedValid = 1;
  const RECT& a = DrawSettings.drawArea;
  // An empty draw area zeroes the corners and planes. Against all-zero planes no corner is ever
  // behind a plane, so TestBoxAgainstCameraClip returns 0 for every box.
  if (a.left == a.right || a.top == a.bottom) {
    std::memset(Camera.frustumCorners, 0, sizeof(Camera.frustumCorners));
    std::memset(Camera.frustumPlanes, 0, sizeof(Camera.frustumPlanes));
    return 0;
  }
  const float* f = DrawSettings.drawAreaF;
  // Corners 0-3 at depth 0, 4-7 at depth 1: top-left, top-right, bottom-right, bottom-left.
  const double xs[4] = {f[0], f[2], f[2], f[0]}, ys[4] = {f[1], f[1], f[3], f[3]};
  // Each corner is a draw-area corner converted back at depth 0 (i < 4) or depth 1. This rebuilds
  // the inverse that was just marked stale.
  for (int i = 0; i < 8; ++i) Camera.frustumCorners[i] = ConvertScreenToWorldD(xs[i % 4], ys[i % 4], i < 4 ? 0.0 : 1.0);
  const int faces[6][3] = {{0, 1, 2}, {4, 7, 6}, {0, 3, 7}, {1, 5, 6}, {0, 4, 5}, {3, 2, 6}};
  DVECTOR3 centre{};
  for (const DVECTOR3& c : Camera.frustumCorners) centre = DVECTOR3{centre.x + c.x / 8, centre.y + c.y / 8, centre.z + c.z / 8};
  // Each plane comes from three corners of its face. The normal's sign depends on the winding, so
  // the test against the centre of the eight corners settles it.
  for (int p = 0; p < 6; ++p) {
    DVECTOR3 e1, e2, n;
    SubtractVector3D(&e1, &Camera.frustumCorners[faces[p][1]], &Camera.frustumCorners[faces[p][0]]);
    SubtractVector3D(&e2, &Camera.frustumCorners[faces[p][2]], &Camera.frustumCorners[faces[p][0]]);
    CrossProduct3D(&n, &e1, &e2);
    BuildPlaneFromPointNormalD(&Camera.frustumPlanes[p], &Camera.frustumCorners[faces[p][0]], &n);
    DPLANE& pl = Camera.frustumPlanes[p];
    // Normals point into the frustum.
    if (pl.a * centre.x + pl.b * centre.y + pl.c * centre.z + pl.d < 0) pl = DPLANE{-pl.a, -pl.b, -pl.c, -pl.d};
  }
  return 0;
}

DVECTOR3 ConvertScreenToWorldD(double x, double y, double depth) {
  ComputeInverse();
  // A matrix that cannot be inverted gives (−1, −1, −1) instead of a point.
  if (!Camera.inverseValid) return DVECTOR3{-1, -1, -1};
  DVECTOR3 in{x, y, depth}, out;
  double w;
  ApplyMatrixToVector4D(&out, &w, &in, 1.0, &Camera.worldToScreenInverse);
  return DVECTOR3{out.x / w, out.y / w, out.z / w};
}

// The combined matrices are brought up to date first; the result is divided by w.
int ProjectWorldPointToScreen(DVECTOR3* out, double x, double y, double z) {
  Graphics_UpdateCombinedMatrices();
  DVECTOR3 in{x, y, z}, r;
  double w;
  ApplyMatrixToVector4D(&r, &w, &in, 1.0, &Camera.worldViewProjection);
  *out = DVECTOR3{r.x / w, r.y / w, r.z / w};
  return 0;
}

int TestBoxAgainstCameraClip(const FVECTOR3 corners[8]) {
  // Bit p of a corner's mask is set when the corner lies behind plane p. One corner inside all
  // planes returns 0 at once. Otherwise the result is 1 only when some plane has all eight corners
  // behind it, so a box spread across several planes still returns 0.
  unsigned shared = 0x3F;
  for (int i = 0; i < 8; ++i) {
    unsigned bits = 0;
    for (int p = 0; p < 6; ++p) {
      const DPLANE& pl = Camera.frustumPlanes[p];
      if (pl.a * corners[i].x + pl.b * corners[i].y + pl.c * corners[i].z + pl.d < 0) bits |= 1u << p;
    }
    if (bits == 0) return 0;
    shared &= bits;
  }
  return shared ? 1 : 0;
}

int Graphics_AllocLightRecord() {
  int slot = -1;
  // New slots come from the end of the used area. Free slots below it are reused only once area
  // has reached LIGHT_MAX.
  if (Lights.area < LIGHT_MAX) {
    slot = Lights.area;
  } else {
    for (int i = 0; i < LIGHT_MAX && slot < 0; ++i)
      if (!Lights.records[i]) slot = i;
  }
  if (slot < 0) return -1;
  auto* r = static_cast<LIGHT_RECORD*>(TrackedAllocZero(sizeof(LIGHT_RECORD), __FILE__, __LINE__));
  if (!r) {
    LogWriteTextUTF16LE(u"ライト用のメモリの確保に失敗しました");
    return -1;
  }
  LIGHT_PARAM& p = r->param;
  for (int i = 0; i < 4; ++i) p.diffuse[i] = p.specular[i] = 1.0f, p.ambient[i] = 0.33f;
  p.range = 2000.0f;
  p.falloff = 1.0f;
  p.attenuation0 = 0.1f;
  p.theta = p.phi = 2.0f;
  // deviceIndex −1 matches no device index, so the next Graphics_ApplyLightsToDevice sends this
  // light.
  r->deviceIndex = -1;
  r->checkId = Lights.nextCheckId;
  // Check ids run from 0 to 254 and wrap, so a reused slot's new handle differs from the old one
  // unless the counter has come round to the same id. Check id 3 in slot 2 gives LIGHT_HANDLE_TYPE
  // << 26 | 3 << 18 | 2.
  Lights.nextCheckId = Lights.nextCheckId >= 254 ? 0 : Lights.nextCheckId + 1;
  r->handle = LIGHT_HANDLE_TYPE << 26 | r->checkId << 18 | slot;
  Lights.records[slot] = r;
  ++Lights.count;
  if (slot == Lights.area) ++Lights.area;
  r->enabled = 1;
  r->changed = 1;
  Lights.setChanged = 1;
  DrawSettingsChanged = 1;
  return r->handle;
}

int CreateDirectionalLight(const FVECTOR3* direction) {
  int handle = Graphics_AllocLightRecord();
  LIGHT_RECORD* r = LightOf(handle);
  if (!r) return -1;
  r->param.type = 3;
  // The direction is stored normalised: (0, 0, 2) becomes (0, 0, 1).
  float len = std::sqrt(VectorDotF(direction, direction));
  r->param.direction[0] = direction->x / len;
  r->param.direction[1] = direction->y / len;
  r->param.direction[2] = direction->z / len;
  return handle;
}

int RemoveLight(int handle) {
  if (!LightOf(handle)) return -1;
  FreeLightSlot(handle & 0x3FFFF);
  return 0;
}

int RemoveAllLights() {
  for (int i = Lights.area - 1; i >= 0; --i) {
    // The light whose handle equals defaultLight is kept; every other record is freed.
    if (Lights.records[i] && Lights.records[i]->handle != Lights.defaultLight) FreeLightSlot(i);
  }
  return 0;
}

int SwitchLighting(int on) {
  // The flag is stored inverted, so the zeroed state after Graphics_ResetCameraState means
  // lighting is on.
  Camera.lightingOff = on ? 0 : 1;
  Graphics_Api_SetLighting(on);
  Lights.setChanged = 1;
  DrawSettingsChanged = 1;
  return 0;
}

int Graphics_ApplyLightsToDevice() {
  // The lighting switch goes to the device on every call, but light parameters only when the set
  // changed or everything is to be resent.
  Graphics_Api_SetLighting(Camera.lightingOff == 0);
  if (!Lights.setChanged && !Lights.resendAll) return 0;
  int index = 0;
  // Enabled lights get device indices in type order 3, 2, 1, by slot within each type. A light is
  // resent only when its index moved, it changed, or everything is resent. deviceOrder records the
  // slots of the first 256 indices.
  for (int type : {3, 2, 1}) {
    for (int slot = 0; slot < Lights.area; ++slot) {
      LIGHT_RECORD* r = Lights.records[slot];
      if (!r || !r->enabled || r->param.type != type) continue;
      if (index < 256) Lights.deviceOrder[index] = slot;
      if (r->deviceIndex != index || r->changed || Lights.resendAll) {
        r->deviceIndex = index;
        Graphics_Api_SetLightParam(index, &r->param);
        Graphics_Api_SetLightEnable(index, 1);
        r->changed = 0;
      }
      ++index;
    }
  }
  // Indices used last time but not now are disabled: with 4 lights before (last index 3) and 2
  // now, indices 2 and 3 are switched off.
  for (int i = index; i <= Lights.lastDeviceIndex; ++i) Graphics_Api_SetLightEnable(i, 0);
  Lights.lastDeviceIndex = index - 1;
  Lights.sentCount = index;
  Lights.setChanged = 0;
  Lights.resendAll = 0;
  DrawSettingsChanged = 1;
  Graphics_Api_UpdateShadowMapParams();
  return 0;
}

void Graphics_ResetCameraState() {
  for (int i = 0; i < Lights.area; ++i) {
    if (Lights.records[i]) TrackedFree(Lights.records[i]);
  }
  // nextCheckId survives the reset, so new handles continue the check-id sequence instead of
  // restarting it.
  int nextCheckId = Lights.nextCheckId;
  std::memset(&Lights, 0, sizeof(Lights));
  Lights.nextCheckId = nextCheckId;
  Lights.defaultLight = -1;
  Lights.lastDeviceIndex = -1;
  // Zeroing Camera clears every installed and valid flag, so matrices are recomputed and sent
  // again when next used.
  std::memset(&Camera, 0, sizeof(Camera));
}
