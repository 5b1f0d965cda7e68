// The choice of graphics interface and the per-interface dispatch. GraphicsApiKind is chosen once by the
// start-up (Direct3D 11, else Direct3D 9, else none); every device-dependent operation of the front end goes
// through a Graphics_Api_ dispatcher, which calls the chosen back end's table of operations. A table entry
// that a back end leaves empty gives the operation's "none" value, so the software back end (kind 0) fills
// only what it really does: the present, the device re-creation and the front-screen refresh timer.
#pragma once

#include "library/core/handle.h"
#include "platform/include/windows_types.h"

struct BASEIMAGE;
struct GRAPH_HANDLE_DATA;
struct GRAPH_ORIG_DATA;
struct GRAPH_QUAD_LIST;
struct MOVIE_HANDLE_DATA;
struct SHADER_HANDLE_DATA;
struct BUFFER_HANDLE_DATA;
struct SHADOWMAP_HANDLE_DATA;
struct VERTEX2D;
struct FMATRIX4;
struct LIGHT_PARAM;

inline constexpr int GRAPHICS_API_NONE = 0;
inline constexpr int GRAPHICS_API_D3D9 = 1;
inline constexpr int GRAPHICS_API_D3D11 = 2;

// 0 at load; written only by Graphics_Api_Initialize and kept across shut-down.
extern int GraphicsApiKind;
// 1 while the active back end's programmable shaders are ready (its shader set-up sets it); the image filters then
// take the device path, and movie frames go to their graphs as Y and UV layers that the device converts.
extern int GraphicsShadersAvailable;
// 1 once a back end has expanded the model shader code; the model system's per-instance shape buffers of skinned
// lists wait for it. No back end expands it yet.
extern int ModelShaderCodeSetUp;

// The module's flags. The hardware-rendering-forbidden flag and the in-flip flag are the window side's
// GraphicsSettings.hardwareRenderingForbidden and GraphicsSettings.presentingFrame, which it reads.
struct GRAPHICS_MODULE_STATE {
  int direct3D11Forbidden;
  int hardwareRenderingActive;  // a device is up; set by a back end's device start-up
  int graphicsInitialised;
  int shuttingDown;             // read by GraphKeptByDeleteAll
  int dialogBoxModeFlag;
  int direct3D9NoEx;            // the Direct3D 9 back end does not try the Ex interface
};
extern GRAPHICS_MODULE_STATE GraphicsModule;

// What the device set-up reports of the device; graph tiling and the draw paths read it.
struct GRAPHICS_DEVICE_INFO {
  int maxTextureWidth;
  int maxTextureHeight;
  int maxTextureSize;
  int renderTargetCount;  // simultaneous render targets, at most 8
  int maxPrimitiveCount;
  int maxVertexIndex;
  int nonPowerOfTwoConditional;
  int powerOfTwoOnly;
  int squareOnly;
  int blendOperationSupported;
  int separateAlphaBlend;
  int noHalfPixelOffset;
  int vertexColorBGRA;
  // The adapter's driver and description and the interface's name, as the device set-up found them.
  char16_t adapterDriver[256];
  char16_t adapterDescription[256];
  char16_t apiName[32];
};
extern GRAPHICS_DEVICE_INFO GraphicsDeviceCaps;

// Every dispatcher: name, its "none" result, its parameters and the arguments passed on.
#define GRAPHICS_API_OPERATIONS(X)                                                                              \
  X(SetupGraphicsSystem, 0, (), ())                                                                             \
  X(AfterSetup, 0, (), ())                                                                                      \
  X(ReleaseDeviceObjects, 0, (), ())                                                                            \
  X(RecreateDevice, 0, (int changeFlag, int width, int height, int colorBits, int refreshRate),                \
    (changeFlag, width, height, colorBits, refreshRate))                                                        \
  X(CheckDeviceLost, 0, (), ())                                                                                 \
  X(ReleaseIdleMemoryCaches, 0, (), ())                                                                         \
  X(ReapplyDeviceState, 0, (), ())                                                                              \
  X(ApplyDialogBoxMode, 0, (int flag), (flag))                                                                  \
  X(PresentFrame, 0, (), ())                                                                                    \
  X(IsDeviceReady, 0, (), ())                                                                                   \
  X(GetShaderModelVersion, 0, (), ())                                                                           \
  X(SetupSubBackBuffer, 0, (int flag), (flag))                                                                  \
  X(AfterSetDrawTarget, 0, (int target), (target))                                                              \
  X(SetRenderTarget, 0,                                                                                         \
    (int target, int oldSurface, int oldMip, GRAPH_HANDLE_DATA* newGraph, GRAPH_HANDLE_DATA* oldGraph,         \
     SHADOWMAP_HANDLE_DATA* newShadowMap, SHADOWMAP_HANDLE_DATA* oldShadowMap),                                 \
    (target, oldSurface, oldMip, newGraph, oldGraph, newShadowMap, oldShadowMap))                              \
  X(SetRenderTargetIndex, 0, (int slot, int graph, int surface, int mip), (slot, graph, surface, mip))          \
  X(RefreshDrawTargetState, 0, (), ())                                                                          \
  X(ApplyTargetDepthBuffer, 0, (), ())                                                                          \
  X(CheckDepthBufferGraph, 0, (int target, GRAPH_HANDLE_DATA* graph), (target, graph))                          \
  X(ClearDrawTarget, 0, (const RECT* rect), (rect))                                                             \
  X(LockDrawTarget, 0,                                                                                          \
    (const RECT* rect, BASEIMAGE* image, GRAPH_HANDLE_DATA* graph, int target, int surface, int mip,            \
     int readOnly, int tile),                                                                                   \
    (rect, image, graph, target, surface, mip, readOnly, tile))                                                 \
  X(UnlockDrawTarget, 0, (), ())                                                                                \
  X(ReadPixel, 0, (int x, int y), (x, y))                                                                       \
  X(CopyDrawTargetToGraph, 0,                                                                                   \
    (GRAPH_HANDLE_DATA* destination, GRAPH_HANDLE_DATA* sourceGraph, int source, int surface, int mip,          \
     int sourceWidth, int sourceHeight, const RECT* sourceRect, int destX, int destY),                          \
    (destination, sourceGraph, source, surface, mip, sourceWidth, sourceHeight, sourceRect, destX, destY))      \
  X(FillGraph, 0, (GRAPH_HANDLE_DATA* graph, int r, int g, int b, int a), (graph, r, g, b, a))                  \
  X(CreateGraphTexture, 0, (GRAPH_ORIG_DATA* image, void* asyncContext), (image, asyncContext))                 \
  X(ReleaseGraphTexture, 0, (GRAPH_ORIG_DATA* image), (image))                                                  \
  X(TransferImageToTexture, 0,                                                                                  \
    (GRAPH_HANDLE_DATA* graph, const RECT* rect, const BASEIMAGE* source, const BASEIMAGE* alpha, int x, int y, \
     int wholeImage, int blendImage, int applyTransparentColor, void* asyncContext),                            \
    (graph, rect, source, alpha, x, y, wholeImage, blendImage, applyTransparentColor, asyncContext))            \
  X(CheckCompressedFormat, 0,                                                                                   \
    (GRAPH_ORIG_DATA* image, int imageKind, int* usable, int alphaKind, int* alphaUsable),                     \
    (image, imageKind, usable, alphaKind, alphaUsable))                                                         \
  X(ReleaseMemoryCaches, 0, (), ())                                                                             \
  X(UpdateMovieGraphSurface, 0, (MOVIE_HANDLE_DATA* movie, GRAPH_HANDLE_DATA* graph), (movie, graph))           \
  X(FlushVertexBuffer, 0, (int flag), (flag))                                                                   \
  X(SetBlendGraphTexture, 0, (GRAPH_HANDLE_DATA* blendGraph, int type, const int* params),                      \
    (blendGraph, type, params))                                                                                 \
  X(ApplyBlendAndBright, 0, (), ())                                                                             \
  X(SetDrawAdditiveColor, 0, (int r, int g, int b), (r, g, b))                                                  \
  X(SetDrawClipRect, 0, (), ())                                                                                 \
  X(SetDrawFilterMode, 0, (int mode), (mode))                                                                   \
  X(SetTextureAddressMode, 0, (int u, int v, int stage), (u, v, stage))                                         \
  X(SetMaxAnisotropy, 0, (int maxAnisotropy), (maxAnisotropy))                                                  \
  X(ApplyFogEnable, 0, (), ())                                                                                  \
  X(SetFogEnable, 0, (int on), (on))                                                                            \
  X(SetFogMode, 0, (int mode), (mode))                                                                          \
  X(SetFogColor, 0, (int color), (color))                                                                       \
  X(SetFogRange, 0, (float start, float end), (start, end))                                                     \
  X(SetLighting, 0, (int on), (on))                                                                             \
  X(SetLightEnable, 0, (int index, int on), (index, on))                                                        \
  X(SetLightParam, 0, (int index, const LIGHT_PARAM* param), (index, param))                                    \
  X(SetViewMatrix, 0, (const FMATRIX4* matrix), (matrix))                                                       \
  X(SetWorldMatrix, 0, (const FMATRIX4* matrix), (matrix))                                                      \
  X(ApplyViewMatrix, 0, (const FMATRIX4* matrix), (matrix))                                                     \
  X(ApplyWorldMatrix, 0, (const FMATRIX4* matrix), (matrix))                                                    \
  X(ApplyProjection, 0, (), ())                                                                                 \
  X(SetMatrixByIndex, 0, (int use, const FMATRIX4* matrix, int stage), (use, matrix, stage))                    \
  X(DrawGraph, 0,                                                                                               \
    (int x, int y, float xf, float yf, GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph,                 \
     int transparent, int integerPosition),                                                                     \
    (x, y, xf, yf, graph, blendGraph, transparent, integerPosition))                                            \
  X(DrawGraphStretched, 0,                                                                                      \
    (int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f, GRAPH_HANDLE_DATA* graph,      \
     GRAPH_HANDLE_DATA* blendGraph, int transparent, int integerPosition),                                      \
    (x1, y1, x2, y2, x1f, y1f, x2f, y2f, graph, blendGraph, transparent, integerPosition))                      \
  X(DrawGraphDeformed, 0,                                                                                       \
    (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, GRAPH_HANDLE_DATA* graph,   \
     GRAPH_HANDLE_DATA* blendGraph, int transparent, int integerPosition),                                      \
    (x1, y1, x2, y2, x3, y3, x4, y4, graph, blendGraph, transparent, integerPosition))                          \
  X(DrawGraphRotated, 0,                                                                                        \
    (int x, int y, float xf, float yf, double scale, double angle, GRAPH_HANDLE_DATA* graph,                    \
     GRAPH_HANDLE_DATA* blendGraph, int transparent, int reverseX, int reverseY, int integerPosition),          \
    (x, y, xf, yf, scale, angle, graph, blendGraph, transparent, reverseX, reverseY, integerPosition))          \
  X(DrawGraphRotatedFast, 0,                                                                                    \
    (int x, int y, float xf, float yf, float scale, float angle, GRAPH_HANDLE_DATA* graph,                      \
     GRAPH_HANDLE_DATA* blendGraph, int transparent, int reverseX, int reverseY, int integerPosition),          \
    (x, y, xf, yf, scale, angle, graph, blendGraph, transparent, reverseX, reverseY, integerPosition))          \
  X(DrawGraphQuadList, 0, (const GRAPH_QUAD_LIST* list, GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* blendGraph), \
    (list, graph, blendGraph))                                                                                  \
  X(DrawScreenVertexList, 0,                                                                                    \
    (const VERTEX2D* vertices, int count, int primitiveKind, GRAPH_HANDLE_DATA* graph, int transparent),        \
    (vertices, count, primitiveKind, graph, transparent))                                                       \
  X(DrawFillBox, 0, (int x1, int y1, int x2, int y2, unsigned color), (x1, y1, x2, y2, color))                  \
  X(DrawBoxOutline, 0, (int x1, int y1, int x2, int y2, unsigned color), (x1, y1, x2, y2, color))               \
  X(DrawLine, 0, (int x1, int y1, int x2, int y2, unsigned color), (x1, y1, x2, y2, color))                     \
  X(DrawFillQuad, 0,                                                                                            \
    (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, unsigned color, int fill),  \
    (x1, y1, x2, y2, x3, y3, x4, y4, color, fill))                                                              \
  X(DrawTriangle, 0,                                                                                            \
    (float x1, float y1, float x2, float y2, float x3, float y3, unsigned color, int fill),                      \
    (x1, y1, x2, y2, x3, y3, color, fill))                                                                      \
  X(DrawCircle, 0, (int x, int y, int radius, unsigned color, int fill, int halfX, int halfY),                  \
    (x, y, radius, color, fill, halfX, halfY))                                                                  \
  X(DrawCircleThick, 0, (int x, int y, int radius, unsigned color, int thickness),                              \
    (x, y, radius, color, thickness))                                                                           \
  X(DrawOval, 0, (int x, int y, int radiusX, int radiusY, unsigned color, int fill, int halfX, int halfY),      \
    (x, y, radiusX, radiusY, color, fill, halfX, halfY))                                                        \
  X(DrawOvalThick, 0, (int x, int y, int radiusX, int radiusY, unsigned color, int thickness),                  \
    (x, y, radiusX, radiusY, color, thickness))                                                                 \
  X(CreateShader, 0, (SHADER_HANDLE_DATA* shader), (shader))                                                    \
  X(ReleaseShader, 0, (SHADER_HANDLE_DATA* shader), (shader))                                                   \
  X(RefreshShaderUseIndex, 0, (), ())                                                                           \
  X(ReleaseConstantBuffer, 0, (HANDLE_COMMON_HEAD* record), (record))                                           \
  X(WriteVertexBuffer, 0, (BUFFER_HANDLE_DATA* buffer, int first, const void* data, int count),                 \
    (buffer, first, data, count))                                                                               \
  X(WriteIndexBuffer, 0, (BUFFER_HANDLE_DATA* buffer, int first, const void* data, int count),                  \
    (buffer, first, data, count))                                                                               \
  X(ReleaseVertexIndexBuffer, 0, (HANDLE_COMMON_HEAD* record), (record))                                        \
  X(ReleaseShadowMap, 0, (SHADOWMAP_HANDLE_DATA* shadowMap), (shadowMap))                                       \
  X(ShadowMapSlotsChanged, 0, (int slot, int zero), (slot, zero))                                               \
  X(UpdateShadowMapParams, 0, (), ())                                                                           \
  X(UpdateShadowMapMatrices, 0, (), ())                                                                         \
  X(MaskBuildSurfacesStep0, 0, (), ())                                                                          \
  X(MaskBuildSurfacesStep1, 0, (int width, int height), (width, height))                                        \
  X(MaskBuildSurfacesStep2, 0, (int oldWidth, int oldHeight), (oldWidth, oldHeight))                            \
  X(MaskDrawBegin, 0, (const RECT* rect), (rect))                                                               \
  X(MaskDrawEnd, 0, (const RECT* rect), (rect))                                                                 \
  X(MaskFillScreen, 0, (int value), (value))                                                                    \
  X(MaskReleaseScreen, 0, (), ())                                                                               \
  X(MaskSwitchDrawing, 0, (), ())                                                                               \
  X(MaskUploadPattern, 0, (const RECT* rect), (rect))

#define GRAPHICS_API_DECLARE_ENTRY(name, none, params, args) int(*name) params;
// One back end: its device start-up and end, and one entry per dispatcher (empty: the "none" value).
//
// The back end's duties behind the image entries:
// 1. TransferImageToTexture writes the source rectangle at (x, y) of the graph (of its whole image with
//    wholeImage), every tile it covers, with the transparent colour applied when asked and a blend image kept
//    as one channel; asyncContext non-null means the call runs on a loader thread.
// 2. LockDrawTarget describes a readable copy of the rectangle of the target (graph, else the screen) at the
//    surface (cube face) and mip level as a BASEIMAGE whose pixels point into that copy; UnlockDrawTarget ends
//    it. The caller copies out what it needs between the two.
// 3. CopyDrawTargetToGraph copies the source rectangle of the source (graph or screen, at surface and mip, of
//    the given size) to (destX, destY) of the destination graph.
// 4. Each tile of a device image gets tileDeviceAreaBytes of zeroed memory for the back end's record of its
//    textures and views, allocated with the image and freed with it.
// 5. DrawCircleThick and DrawOvalThick take their rows from Graphics_MakeCircleThicknessSpanRecords and
//    Graphics_MakeOvalThicknessSpanRecords (thickness_spans.h): the 10-byte records in work buffer 1, read with
//    Graphics_GetThicknessSpanRecord, so that every renderer covers the same pixels. CreateShader may run on a
//    loader thread (the record's asyncCreation): its device calls then go to the main thread.
struct GRAPHICS_API_BACK_END {
  const char* name;
  int tileDeviceAreaBytes;
  int (*TryInitialize)();  // 0 when the device is up, -1 when not
  int (*Terminate)();
  GRAPHICS_API_OPERATIONS(GRAPHICS_API_DECLARE_ENTRY)
};
#undef GRAPHICS_API_DECLARE_ENTRY

// The back end of each kind (index = GraphicsApiKind). Tests may put a back end of their own in a slot.
extern const GRAPHICS_API_BACK_END* GraphicsApiBackEnds[3];
extern const GRAPHICS_API_BACK_END SoftwareBackEnd;
extern const GRAPHICS_API_BACK_END Direct3D9BackEnd;
extern const GRAPHICS_API_BACK_END Direct3D11BackEnd;

#define GRAPHICS_API_DECLARE_DISPATCHER(name, none, params, args) int Graphics_Api_##name params;
GRAPHICS_API_OPERATIONS(GRAPHICS_API_DECLARE_DISPATCHER)
#undef GRAPHICS_API_DECLARE_DISPATCHER

// Chooses the interface (Direct3D 11, else Direct3D 9, else none) and brings the device or the software
// path up; 0 or -1.
int Graphics_Api_Initialize();
// The bytes of the active back end's per-tile record (0 without a device).
int Graphics_Api_TileDeviceAreaBytes();
// Ends the device and frees the display list; the kind is kept.
int Graphics_Api_Terminate();

// Interface settings: -1 once the library has started, else 0.
int SetAllowHardwareRendering(int flag);
int SetAllowHardwareRenderingReselect(int flag);
int SetAllowDirect3D11(int flag);
int SelectDirect3DVersion(int version);
// Direct3D 9 instead of Direct3D 11, with (1) or without (0) the Ex interfaces (also known as SelectDirect3D9).
int SetUseDirect3D9Ex(int exFlag);
int IsHardwareRendering();
int GetShaderModelVersion();
int SetDialogBoxModeFlag(int flag);
int GetDialogBoxModeFlag();

// Switches the Direct3D 11 swap chain into or out of full screen (window activation in full screen). 0.
int Graphics_D3D11_Device_SetFullscreen(int flag);

// The DirectDraw 7 object of the software path, which serves only the vertical-blank wait.
int DDraw7Api_Create();
int DDraw7Api_Release();
int DDraw7Api_MeasureVSyncPeriod();
int DDraw7Api_WaitVSync();
void* Graphics_GetDirectDrawObject();
