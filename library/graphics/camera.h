// Camera, matrix stores and lights of the draw target.
#pragma once

#include "library/graphics/draw_settings.h"

// Light parameters in Direct3D order.
struct LIGHT_PARAM {
  int type;  // 1 point, 2 spot, 3 directional
  float diffuse[4], specular[4], ambient[4];
  float position[3], direction[3];
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

struct LIGHT_RECORD {
  int checkId;
  int handle;  // type 11 in bits 26-30, check id in 18-25, slot in 0-17
  LIGHT_PARAM param;
  int deviceIndex;
  int enabled;
  int changed;
};

inline constexpr int LIGHT_HANDLE_TYPE = 11;
inline constexpr int LIGHT_MAX = 4096;

struct LIGHT_TABLE {
  LIGHT_RECORD* records[LIGHT_MAX];
  int count;
  int area;  // one above the highest slot in use
  int nextCheckId;
  int sentCount;
  int lastDeviceIndex;
  int deviceOrder[256];
  int setChanged;
  int resendAll;
  int defaultLight;
};
extern LIGHT_TABLE Lights;

int SetCameraLookAt(const FVECTOR3* position, const FVECTOR3* target, const FVECTOR3* up);
int SetCameraLookAtD(const DVECTOR3* position, const DVECTOR3* target, const DVECTOR3* up);
int SetCameraProjectionCentreD(double x, double y);
int SetCameraProjectionMatrixD(const DMATRIX4* matrix);
int Graphics_RecomputeProjection();
int StoreProjectionMatrixD(const DMATRIX4* matrix);
int StoreViewMatrixD(const DMATRIX4* matrix);
int StoreWorldMatrixD(const DMATRIX4* matrix);
int StorePostProjectionMatrixD(const DMATRIX4* matrix);
int StoreViewMatrixF(const FMATRIX4* matrix);
int StoreWorldMatrixF(const FMATRIX4* matrix);
int Graphics_UpdateCombinedMatrices();
// Puts world (unless keepWorld), view, 3-D projection and the indexed matrix on the device where they are not
// yet; nothing without hardware drawing or when all are there. The model drawing calls it before a 3-D draw.
int Graphics_Setup3DTransform(int keepWorld);
// Sends an indexed device matrix, or a world matrix without storing it; either way the stored ones are sent
// again by the next Graphics_Setup3DTransform.
int Graphics_ApplyMatrixAndResetFlags(int index, const FMATRIX4* matrix, int flag);
int Graphics_PushWorldMatrixToDevice(const FMATRIX4* matrix);
// The fog switch of the draw settings to the device, when the device holds another one.
int Graphics_ApplyFogEnable();
// Screen x, y and depth of a world point.
int ProjectWorldPointToScreen(DVECTOR3* out, double x, double y, double z);
DVECTOR3 ConvertScreenToWorldD(double x, double y, double depth);
int TestBoxAgainstCameraClip(const FVECTOR3 corners[8]);
int CreateDirectionalLight(const FVECTOR3* direction);
int Graphics_AllocLightRecord();
int RemoveLight(int handle);
int RemoveAllLights();
int SwitchLighting(int on);
int Graphics_ApplyLightsToDevice();
// Clears the camera and light state for the draw-settings reset (the default light is made by the reset).
void Graphics_ResetCameraState();
