/*
 * Handles a lost Direct3D 9 device by tearing the back end down and building it again, never by
 * resetting it. CheckLost finds the loss and hands it to the library's restore path.
 * ReleaseForReset frees the mask buffers, each handle's device objects and then the back end.
 * Recreate starts the device again, rebuilds the resources, binds the draw targets again and runs
 * the program's restore callback. ResetState sends the whole cached device state under the force
 * flag, so that the cache and the new device agree. Terminate is the release done at library end.
 */
#include "library/graphics/d3d9/d3d9_device_loss.h"

#include "library/core/handle.h"
#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "library/graphics/camera.h"
#include "library/graphics/device_shared/device_calls.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_device.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_handle_objects.h"
#include "library/graphics/d3d9/d3d9_platform.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_sysmem_cache.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/graphics_restore.h"
#include "library/graphics/mask.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"
#include "library/image/mem_img.h"
#include "library/window/graphics_settings.h"

namespace {

// Releases the object when there is one and always leaves the pointer null, so a later pass over
// the same slot (another reset, or the library end) skips it instead of releasing it twice.
void ReleaseAndClear(IUnknown*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

}  // namespace

// There is nothing to check before the device exists. The open scene is ended first, so the lost
// test and any restore happen outside a scene. A lost answer (1) gives the whole restore to
// Graphics_RestoreGraphicsSystem, and its result is returned.
int Graphics_D3D9_Device_CheckLost() {
  if (!D3D9Api_IsDeviceCreated()) return 0;
  Graphics_D3D9_Device_EndSceneOnce();
  if (D3D9Api_IsDeviceLost() == 1) return Graphics_RestoreGraphicsSystem();
  return 0;
}

// The order runs from the outside in. The mask buffers and the handle-owned device objects go
// before ReleaseAll takes the device they were made on. Forgetting the bound targets afterwards
// keeps the state cache from treating the released surfaces as still set.
int Graphics_D3D9_Device_ReleaseForReset() {
  FreeMaskScreenBuffers();
  Graphics_D3D9_ReleaseHandleObjects();
  Graphics_D3D9_Device_ReleaseAll();
  Graphics_D3D9_Target_ForgetBoundTargets();
  // The cache must not bind the released textures on the new device (the re-creation re-applies it before the
  // draw state is reset): the last texture drawn, a movie's layer graph say, is freed by now.
  Graphics_D3D9_StateCache_ForgetTextures();
  return 0;
}

// Graph handles keep their image record and lose only its textures. For a movie's graph the
// D3D11DeviceCalls hook, when it is set, is told that the movie surface is gone.
int Graphics_D3D9_ReleaseHandleObjects() {
  HandleForEachLiveSettled(HANDLE_TYPE_GRAPH, [](HANDLE_COMMON_HEAD* head) {
    auto* graph = reinterpret_cast<GRAPH_HANDLE_DATA*>(head);
    if (graph->image == nullptr) return;
    Graphics_Api_ReleaseGraphTexture(graph->image);
    if (graph->image->movieHandle >= 0 && D3D11DeviceCalls.InvalidateMovieSurface) {
      D3D11DeviceCalls.InvalidateMovieSurface(graph->image->movieHandle);
    }
  });
  HandleForEachLiveSettled(HANDLE_TYPE_SHADOW_MAP, [](HANDLE_COMMON_HEAD* head) {
    IUnknown** objects = Graphics_D3D9_ShadowMapObjects(reinterpret_cast<SHADOWMAP_HANDLE_DATA*>(head));
    if (objects == nullptr) return;
    // The shadow map's three object slots are released from the last to the first, and each is
    // nulled.
    for (int i = 2; i >= 0; --i) ReleaseAndClear(objects[i]);
  });
  for (int type : {HANDLE_TYPE_INDEX_BUFFER, HANDLE_TYPE_VERTEX_BUFFER}) {
    HandleForEachLiveSettled(type, [](HANDLE_COMMON_HEAD* head) {
      IUnknown** object = Graphics_D3D9_BufferDeviceObject(reinterpret_cast<BUFFER_HANDLE_DATA*>(head));
      if (object != nullptr) ReleaseAndClear(*object);
    });
  }
  // Shaders are held as untyped pointers. The pointer is cast to IUnknown for Release and then
  // nulled, so the handle reads as having no device shader until it is rebuilt.
  HandleForEachLiveSettled(HANDLE_TYPE_SHADER, [](HANDLE_COMMON_HEAD* head) {
    void** object = Graphics_D3D9_ShaderDeviceObject(reinterpret_cast<SHADER_HANDLE_DATA*>(head));
    if (object == nullptr || *object == nullptr) return;
    static_cast<IUnknown*>(*object)->Release();
    *object = nullptr;
  });
  Graphics_D3D9_SysMemCache_ReleaseObjects();
  return 0;
}

// With changeMode 1 the new size, refresh rate and colour depth are stored before the start-up, so
// the device is made with them. A depth of 32 also switches the default memory image format to 1,
// and any other depth to 0. With 0 the input devices are restarted instead. Only mode 0 puts back
// the clip area and the matrices afterwards; in mode 1 they stay as the re-binding of the draw
// target set them.
int Graphics_D3D9_Device_Recreate(int changeMode, int width, int height, int colourBits, int refreshRate) {
  Graphics_Api_ReleaseDeviceObjects();
  if (changeMode == 1) {
    SetMainScreenSize(width, height);
    GraphicsSettings.screenRefreshRate = refreshRate;
    GraphicsSettings.screenColorBits = colourBits;
    SetMemImgDefaultFormat(colourBits == 32 ? 1 : 0);
  } else {
    if (D3D11DeviceCalls.InputSystemTerminate) D3D11DeviceCalls.InputSystemTerminate();
    if (D3D11DeviceCalls.InputSystemInitialize) D3D11DeviceCalls.InputSystemInitialize();
  }
  GraphicsSettings.fullScreenResolutionMode = ScreenMode.requestedResolutionMode;
  const int started = Graphics_D3D9_Device_Initialize();
  // Every later step finds no device and does nothing when the start-up failed; the failure is still the
  // caller's to see, so that a restore that brought nothing back is not taken for a success.
  Graphics_D3D9_Device_RecreateResources();
  RestoreMaskScreen();
  // These are copied now, before the re-binding of target 0 and the state reset below can change
  // the camera's values.
  const DMATRIX4 view = Camera.view;
  const DMATRIX4 projection = Camera.projection;
  const DMATRIX4 postProjection = Camera.postProjection;
  // Binding the draw target again below resets the clip rectangle and the world matrix to the target's
  // defaults, so they are kept here with the others to be put back afterwards.
  const DMATRIX4 world = Camera.world;
  const RECT area = DrawSettings.requestedDrawArea;
  // Target 0 is bound again before the state reset, so the viewport and scissor that the reset
  // sends are taken from the draw area this binding leaves. Targets 1 and up wait until the end.
  SetRenderTargetGraph(0, DrawSettings.renderTargetGraph[0], DrawSettings.renderTargetSurface[0], 0);
  Graphics_D3D9_Device_ResetState();
  // Graphs that cannot be rebuilt from memory are deleted before the program's restore callback
  // runs. After the callback the state cache sends all its values again, and every model vertex
  // buffer is made anew.
  DeleteUnrestorableGraphs();
  Graphics_RunRestoreCallback();
  Graphics_D3D9_StateCache_ReapplyAll();
  Graphics_CreateAllModelVertexBuffers(0);
  // Cleared, so the next 2D draw installs its transform on the new device instead of taking it as
  // already there.
  DrawSettings.transform2DInstalled = 0;
  if (changeMode == 0) {
    SetDrawClipRect(area.left, area.top, area.right, area.bottom);
    StoreWorldMatrixD(&world);
    StoreViewMatrixD(&view);
    SetCameraProjectionMatrixD(&projection);
    StorePostProjectionMatrixD(&postProjection);
  }
  // The loop is bounded both by the device's reported target count and by the size of the draw
  // settings' arrays.
  for (int i = 1; i < GraphicsDeviceCaps.renderTargetCount && i < D3D9_RENDER_TARGETS; ++i) {
    SetRenderTargetGraph(i, DrawSettings.renderTargetGraph[i], DrawSettings.renderTargetSurface[i], 0);
  }
  // The failure is reported only here, after every step above has run against no device.
  if (started < 0) {
    LogWriteTextUTF16LE(u"Direct3D9 の再作成に失敗しました\n");
    return -1;
  }
  return 0;
}

// D is the live draw settings and is changed here. S is a copy of the device state taken on entry,
// so every value sent comes from the state as it stood before the setters below write into
// D3D9DeviceState. force and stateChanged make each setter send its value even when the cache
// already holds it.
int Graphics_D3D9_Device_ResetState() {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  D3D9_DRAW_SETTINGS& D = D3D9DrawSettings;
  const D3D9_DEVICE_STATE S = D3D9DeviceState;
  D3D9Api_Device_SetRenderState(D3DRS_DITHERENABLE, 0);
  D.force = 1;
  D.stateChanged = 1;

  // With no texture recorded, the next draw binds its texture anew instead of matching it against
  // one of the old device.
  D.texture = nullptr;
  Graphics_D3D9_Batch_SetBlendMode(D.blendMode, D.customBlendEnable, D.customBlend, D.textureAlphaTest,
                                   D.textureAlphaBlend);
  Graphics_D3D9_Batch_SetIgnoreTextureColor(D.ignoreTextureColour);
  Graphics_D3D9_Batch_SetKeepDestAlpha(D.keepDestAlpha);

  Graphics_D3D9_StateCache_SetCullMode(S.cullMode);
  // A mixed draw mode is never sent as such: the device gets mode 0 in its place.
  Graphics_D3D9_StateCache_SetDrawMode(S.drawMode == D3D9_DRAW_MODE_MIXED ? 0 : S.drawMode);
  Graphics_D3D9_StateCache_SetShadeMode(S.shadeMode);
  // A negative common anisotropy means that none was set for all samplers, so sampler 0's own
  // value is sent.
  Graphics_D3D9_StateCache_SetMaxAnisotropy(S.maxAnisotropyAll < 0 ? S.maxAnisotropy[0] : S.maxAnisotropyAll, -1);
  Graphics_D3D9_StateCache_SetCullMode(S.cullMode);

  for (int sampler = 0; sampler < 8; ++sampler) {
    Graphics_D3D9_StateCache_SetSamplerAddressU(S.addressU[sampler], sampler);
    Graphics_D3D9_StateCache_SetSamplerAddressV(S.addressV[sampler], sampler);
    Graphics_D3D9_StateCache_SetSamplerAddressW(S.addressW[sampler], sampler);
  }
  for (int stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage) {
    Graphics_D3D9_StateCache_SetTexCoordTransform(S.textureTransformOn[stage], &S.textureTransform[stage], stage);
  }

  Graphics_D3D9_StateCache_SetFogEnable(S.fogEnable);
  Graphics_D3D9_StateCache_SetFogVertexMode(S.fogVertexMode);
  Graphics_D3D9_StateCache_SetFogColor(S.fogColour);
  Graphics_D3D9_StateCache_SetFogStartEnd(S.fogStart, S.fogEnd);
  Graphics_D3D9_StateCache_SetFogDensity(S.fogDensity);

  D3D9Api_Device_SetRenderState(D3DRS_ZENABLE, static_cast<DWORD>(S.zEnable));
  D3D9Api_Device_SetRenderState(D3DRS_ZWRITEENABLE, static_cast<DWORD>(S.zWriteEnable));
  D3D9Api_Device_SetRenderState(D3DRS_ZFUNC, static_cast<DWORD>(S.zFunc));
  D3D9Api_Device_SetRenderState(D3DRS_DEPTHBIAS, static_cast<DWORD>(S.depthBias));
  D3D9Api_Device_SetRenderState(D3DRS_FILLMODE, static_cast<DWORD>(S.fillMode));

  const DMATRIX4 world = Camera.world, view = Camera.view, projection = Camera.projection,
                 postProjection = Camera.postProjection;
  StoreWorldMatrixD(&world);
  StoreViewMatrixD(&view);
  StoreProjectionMatrixD(&projection);
  StorePostProjectionMatrixD(&postProjection);
  Graphics_D3D9_StateCache_SetMaterial(&S.material);
  Graphics_D3D9_StateCache_SetSpecularEnable(S.specularEnable);

  Graphics_D3D9_StateCache_SetUseVertexDiffuse(S.useVertexDiffuse);
  Graphics_D3D9_StateCache_SetUseVertexSpecular(S.useVertexSpecular);
  // Packs the ambient colour into a D3DCOLOR. Components 0, 1 and 2 go to bits 16, 8 and 0, and
  // component 3 goes to bits 24; each is clamped to 0..1 and rounded. For example, {1, 0.5, 0, 1}
  // gives 0xFFFF8000, since 0.5 * 255 + 0.5 = 128 = 0x80.
  D3DCOLOR ambient = 0;
  for (int i = 0; i < 4; ++i) {
    const float c = S.ambient[i] <= 0.0f ? 0.0f : S.ambient[i] >= 1.0f ? 1.0f : S.ambient[i];
    ambient |= static_cast<D3DCOLOR>(c * 255.0f + 0.5f) << (i == 3 ? 24 : 16 - 8 * i);
  }
  Graphics_D3D9_StateCache_SetAmbient(ambient);
  Graphics_D3D9_Shader_RefreshUseIndex();
  Graphics_D3D9_StateCache_SetLighting(S.lighting);

  // Only lights 0 up to the highest one ever set are sent, with the bound inclusive and capped at
  // D3D9_LIGHTS.
  for (int i = 0; i <= S.highestLight && i < D3D9_LIGHTS; ++i) {
    Graphics_D3D9_StateCache_SetLight(i, &S.lights[i]);
    Graphics_D3D9_StateCache_EnableLight(i, S.lightEnabled[i]);
  }

  // The viewport and the scissor are both the draw area. For example, the area (10, 20)-(650, 500)
  // gives a viewport at 10, 20 of 640 x 480 with depth 0..1.
  const RECT area = DrawSettings.drawArea;
  D3DVIEWPORT9 viewport{static_cast<DWORD>(area.left), static_cast<DWORD>(area.top),
                        static_cast<DWORD>(area.right - area.left), static_cast<DWORD>(area.bottom - area.top),
                        0.0f, 1.0f};
  Graphics_D3D9_StateCache_SetViewport(&viewport);
  Graphics_D3D9_StateCache_SetScissorRect(&area);

  // Each stage, up to the device's stage count, reads the coordinate set of its own index. The
  // cached stage record is set to match, so the cache holds what was sent.
  for (int stage = 0; stage < D3D9Caps.textureStages && stage < D3D9_TEXTURE_STAGES; ++stage) {
    D3D9Api_Device_SetTextureStageState(static_cast<DWORD>(stage), D3DTSS_TEXCOORDINDEX, static_cast<DWORD>(stage));
    D3D9DeviceState.stages[stage].texCoordIndex = stage;
  }

  Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, 0);
  Graphics_D3D9_StateCache_ApplyBlendAndShaders(nullptr, 0, 1, 1);
  Graphics_D3D9_StateCache_ReapplyAll();
  // The draw settings' own part of the state comes back through the draw preparation, forced, as a first draw
  // would bring it.
  D.force = 1;
  Graphics_D3D9_Batch_ApplyDrawSettings(0);
  D.force = 0;
  return 0;
}

// The same release as before a re-creation, followed by the shader code; nothing is made again.
int Graphics_D3D9_Device_Terminate() {
  Graphics_D3D9_Device_ReleaseAll();
  Graphics_D3D9_Target_ForgetBoundTargets();
  Graphics_D3D9_ShaderCode_Terminate();
  // What the set-up reported of the device goes with it: a later software run (a new library start in the same
  // process) would otherwise size its font caches and check render-target indices by a device it does not have.
  GraphicsDeviceCaps = GRAPHICS_DEVICE_INFO{};
  return 0;
}
