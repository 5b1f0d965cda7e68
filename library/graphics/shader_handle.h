// The device-object handles beside graphs: shaders ("Shader"), user constant buffers ("ShaderConstantBuffer"),
// user vertex and index buffers ("VertexBuffer", "IndexBuffer") and shadow maps ("ShadowMap"). Only the image
// filters create shaders, and only on a device; the other types exist so that shut-down can empty them and the
// functions that serve them run over existing handles only.
#pragma once

#include "library/core/handle.h"
#include "library/graphics/graphics_math.h"

inline constexpr int SHADER_HANDLE_TYPE = 12;
inline constexpr int VERTEX_BUFFER_HANDLE_TYPE = 15;
inline constexpr int INDEX_BUFFER_HANDLE_TYPE = 16;
inline constexpr int SHADOWMAP_HANDLE_TYPE = 18;
inline constexpr int CONSTANT_BUFFER_HANDLE_TYPE = 19;

inline constexpr int SHADER_KIND_VERTEX = 0;
inline constexpr int SHADER_KIND_PIXEL = 1;
inline constexpr int SHADER_KIND_GEOMETRY = 2;

struct SHADER_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  int kind;
  void* code;      // owned copy, freed with the handle
  int codeSize;
  int option;
  int asyncCreation;  // made by a loader thread: the back end hands its device calls to the main thread
  void* deviceArea;  // the back end's inline area after the record
};

struct BUFFER_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  int elementSize;   // vertex stride or index size, bytes
  int elementCount;
  void* systemCopy;  // elementSize * elementCount bytes
  void* deviceArea;
};

struct CONSTANT_BUFFER_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  void* deviceArea;
};

// The draw state in force when drawing into a shadow map began; the end of the drawing puts it back, so that
// what the drawing changed (the light's camera, the masked-drawing switch) and what the caller changed meanwhile
// does not outlive it.
struct SHADOWMAP_SAVED_DRAW_STATE {
  int renderTargetGraph[8], renderTargetSurface[8], renderTargetMip[8];
  int maskDrawing;  // requested
  int fogEnable;
  int lightingOff;
  DMATRIX4 view;
  double centreX, centreY;
  DVECTOR3 position, target, up;
  int cameraSet;
  DMATRIX4 baseView;
  int projectionType;
  double fov, orthoSize, nearZ, farZ, aspectScale;
  DMATRIX4 projectionParam;
  DMATRIX4 projection;
};

struct SHADOWMAP_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  int drawing;                 // 1 while the shadow map is the draw target
  int savedTargets[2];         // -1 at creation
  FMATRIX4 lightView, lightProjection, lightViewProjection;
  // The world box the light's projection covers: the first box, or the second while its flag is set.
  float areaMin[3], areaMax[3];
  int useSecondArea;
  float secondAreaMin[3], secondAreaMax[3];
  int floatFormat;
  int width, height;
  float bias[3];               // 0.002, 0, 0.0007
  float scale[2];              // 1.0 each
  int* deleteNotification;     // set to 1 when the handle is deleted, when not null
  FVECTOR3 lightDirection;     // normalised; (0, -1, 0) from creation
  FVECTOR3 lightRotation[2][3];  // two copies of the light's side, up and direction axes
  SHADOWMAP_SAVED_DRAW_STATE saved;
  void* deviceArea;
};

// The user shader selection and texture stages that user shaders read.
struct USER_SHADER_STATE {
  int vertexShader, geometryShader, pixelShader;  // 0 = none
  int textureStage[16];                           // graph or shadow-map handles, 0 = none
};
extern USER_SHADER_STATE UserShaders;

// Registers and terminates the five types (graphics start-up and shut-down).
void RegisterDeviceObjectHandleTypes();
void TerminateDeviceObjectHandleTypes();

// A new "Shader" handle made from compiled code, or -1 (no device ready, no programmable shaders, graphics not
// started, or the back end refuses the code).
// With asyncFlag (and not already inside a loader job) the handle comes back at once and the shader is made by a
// job of the loading pool (Graphics_MakeShaderJob); a use of the handle before the job ran waits for it, and a
// job that fails deletes the handle.
int MakeShaderHandleFromMemory(int kind, const void* code, int codeSize, int option, int asyncFlag, int asyncCreation);
struct ASYNC_LOAD_ITEM;
void Graphics_MakeShaderJob(ASYNC_LOAD_ITEM* item);

// The light's direction of a shadow map (normalised); its axes follow and the light view is rebuilt from them
// (light view-projection = view x projection), and while the shadow map is drawn into its projection too, both
// becoming the current camera. -1 unless the handle is a ShadowMap.
int SetShadowMapLightDirection(int shadowMap, const FVECTOR3* direction);
int MakePixelShaderFromMemory(const void* code, int codeSize);
// Records of valid handles (a pending load finished first), or null.
SHADER_HANDLE_DATA* GetShaderHandleData(int handle, int noWait = 0);
SHADOWMAP_HANDLE_DATA* GetShadowMapHandleData(int handle, int noWait = 0);
// 0 or less selects none; otherwise a valid shader of the right kind, else -1 and the selection stays.
int SelectVertexShaderHandle(int handle);
int SelectPixelShaderHandle(int handle);
// Stage 0..15; -1 clears it; otherwise a valid graph or shadow map. 0 or -1.
int SetShaderTextureStage(int stage, int handle);
// Writes count elements from first into the buffer's system copy and the device; 0, or -1 for an invalid
// handle or a range outside the buffer (nothing changes then).
int WriteVertexBufferHandleData(int first, const void* data, int count, int handle);
int WriteIndexBufferHandleData(int first, const void* data, int count, int handle);

// Drawing into a shadow map. The begin selects the shadow map as the draw target (SelectDrawTarget with the
// set-up flag, which then accepts shadow maps only): the draw state is saved in the record, masked drawing is
// switched off and the light's view and projection (fitted to the shadow map's area box) become the current
// camera. The end (also run when another draw target is selected) puts the saved state back, then blurs the
// finished shadow map onto itself (an 8-pixel Gaussian blur through the image filters, which change it only on a
// device). Both give 0, or -1 (an invalid handle; for the end, no drawing going on).
int Graphics_BeginShadowMapDrawing(int shadowMap);
int Graphics_EndShadowMapDrawing();
// The end for a shadow map that is going away: the same, without the blur that finishes the map (nothing will
// read it any more, and its record is being deleted).
int Graphics_DropShadowMapDrawing();
// The start of the drawing, run by SelectDrawTarget: Graphics_ShadowMapSaveDrawState before the target changes,
// Graphics_ShadowMapStartDrawing once it has.
void Graphics_ShadowMapSaveDrawState(SHADOWMAP_HANDLE_DATA* shadowMap);
void Graphics_ShadowMapStartDrawing(SHADOWMAP_HANDLE_DATA* shadowMap);
// The orthographic light projection that maps the shadow map's area box, seen from the light, onto the depth
// range: x and y from -1 to 1, z from 0 to 1; view x projection is stored, and both become the current camera.
void Graphics_ShadowMapRebuildProjection(SHADOWMAP_HANDLE_DATA* shadowMap);
