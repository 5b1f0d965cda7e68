// The front end's one record of draw settings, the camera and matrix state that follows it, and the setters,
// the draw target and the draw area (clip rectangle).
#pragma once

#include "library/graphics/graphics_math.h"
#include "platform/include/windows_types.h"

struct BASEIMAGE;
struct MEMIMG;

struct DRAW_SETTINGS {
  int depth3DEnable, depth3DWrite, depth3DCompare, depth3DBias;
  int depth2DEnable, depth2DWrite, depth2DCompare, depth2DBias;
  int drawingSuppressed;  // 1 while the draw area is empty: every draw returns 0
  int paramAsAlpha;
  // The reset values from the start: the device's state reset reads them before the start-up resets the record.
  int fillMode = 3;
  int cullMode;
  int addressModeU[16], addressModeV[16], addressModeW[16];  // 1 wrap, 2 mirror, 3 clamp, 4 border
  int fogEnable, fogMode, fogColor;
  float fogStart, fogEnd;
  float drawDepth;
  int drawMode;  // texture filter: 0 nearest, 1 bilinear, 2 anisotropic
  int maxAnisotropy;
  int doublePrecisionModelMatrices;
  int targetAlpha;
  int blendMode, blendParam;
  int customBlend[7];
  int blendGraph, blendGraphBorderParam, blendGraphBorderRange;
  int blendGraphExtra[3];
  int alphaTestMode = -1, alphaTestRef;
  int specularOff;
  int shadowMapsInUse[3], shadowMapCount;
  int shadowMapSetupPending, shadowMapDrawing, shadowMapBeingDrawn;
  int bright;  // 0x00RRGGBB
  int fontDrawing;
  float additiveColorF[3];
  int additiveColor[3];
  int furtherWords[2];
  int renderTargetGraph[8];  // slot 0 is the draw target: -2 back screen, -4 front screen, or a graph
  int renderTargetSurface[8];
  int renderTargetMip[8];
  int depthBufferGraph;
  RECT requestedDrawArea;
  RECT drawArea;  // right and bottom exclusive
  float drawAreaF[4];
  int drawTargetWidth, drawTargetHeight;
  float projectionCentreScale;
  int matrix2DWord;
  int transform2DInstalled;
  // The texture-coordinate transform the back ends apply to every textured draw (off, identity, in this system);
  // the sent flag is cleared when it changes so the next draw's set-up passes it on.
  int textureTransformOn;
  int textureTransformSent;
  FMATRIX4 textureTransform;
};
extern DRAW_SETTINGS DrawSettings;
// Set by every setter whose value the back ends turn into device state; cleared by the back end's draw set-up.
extern int DrawSettingsChanged;
// The colour EraseDrawTargetRect clears to, 0..255 each.
extern int BackgroundColorRGBA[4];

// The transformation state of the draw target: matrices in double with float copies, installed flags, the
// camera parameters and the material.
struct CAMERA_STATE {
  DMATRIX4 screen2D, world, view, projection, projectionParam, postProjection, viewport, viewportInverse, indexed;
  FMATRIX4 worldF, viewF, projectionF, postProjectionF, viewportF, viewportInverseF, indexedF;
  int indexedIndex;
  int worldInstalled, viewInstalled, projection3DInstalled, indexedInstalled, all3DInstalled, viewportInstalled;
  DMATRIX4 worldView, viewProjection, worldViewProjection, worldToScreenInverse;
  FMATRIX4 worldViewProjectionF, worldToScreenInverseF;
  int combinedValid, inverseValid;
  DVECTOR3 frustumCorners[8];
  DPLANE frustumPlanes[6];
  DVECTOR3 position, target, up;
  int projectionType;  // 0 perspective, 1 orthographic, 2 explicit matrix
  double fov, orthoSize, nearZ, farZ, aspectScale, centreX, centreY;
  int cameraSet;
  DMATRIX4 baseView;
  float materialDiffuse[4], materialAmbient[4], materialSpecular[4], materialEmissive[4], materialPower;
  int materialChanged;
  int lightingOff;
};
extern CAMERA_STATE Camera;

struct GRAPHICS_SETTINGS_SNAPSHOT {
  int hardware;
  int unused;
  int backgroundColor[4];
  int blendMode, blendParam, drawMode;
  int waitVSync;
  int drawTarget;
  DMATRIX4 view, projection, postProjection, world;
  int projectionType;
  double fov, orthoSize, nearZ, farZ, aspectScale;
  DMATRIX4 projectionParam;
  RECT drawArea;
  int addressModeU[16], addressModeV[16], addressModeW[16];
  int maxAnisotropy, cullMode;
};

int SelectDrawBlendMode(int mode, int param);
int QueryDrawBlendMode(int* mode, int* param);
int SetDrawBrightness(int red, int green, int blue);
int SetDrawAdditiveColor(int red, int green, int blue);
int GetDrawAdditiveColor(int* red, int* green, int* blue);
int SelectDrawAlphaTest(int mode, int ref);
int SetDrawFilterMode(int mode);
int SelectTextureAddressModes(int u, int v, int stage);
int SwitchFog(int enable);
int Enable2DDepthTest(int enable);
int SelectBlendGraph(int graph, int type, int param1 = 0, int param2 = 0);
int SetBlendGraphSimple(int graph, int border, int range);
int Graphics_SetBlendGraphCore(int graph, int type, const int* params);
int SetDrawClipRect(int left, int top, int right, int bottom);
int QueryDrawClipRect(RECT* out);
int SelectDrawTarget(int target);
int SetRenderTargetGraph(int index, int graph, int surface, int mip);
int GetDrawTargetHandle();
int GetNoHalfPixelOffsetFlag();
// The draw target's own software image (a graph's or the main screen's), never the mask's work copy.
MEMIMG* Graphics_GetSoftDrawTargetImage();
int ReadDrawTargetPixel(int x, int y);
int CopyDrawTargetToImageAt(int x1, int y1, int x2, int y2, BASEIMAGE* image, int destX, int destY);
int CopyDrawTargetToImage(int x1, int y1, int x2, int y2, BASEIMAGE* image);
int ClipRectToRect(RECT* rect, const RECT* clip);
int ResetDrawSettings();
int BackupGraphicsSettings(GRAPHICS_SETTINGS_SNAPSHOT* out);
int RestoreGraphicsSettings(const GRAPHICS_SETTINGS_SNAPSHOT* in);
int Graphics_ApplyDrawTargetDefaults(int previousTarget);
int Graphics_FlushPendingVertices();
