// The interface choice, the dispatchers and the interface settings.
#include "library/graphics/graphics_api.h"

#include "library/core/library_state.h"
#include "library/graphics/screen_settings.h"
#include "library/window/graphics_settings.h"
#include "library/window/window.h"

int GraphicsApiKind = 0;
int GraphicsShadersAvailable = 0;
int ModelShaderCodeSetUp = 0;
GRAPHICS_MODULE_STATE GraphicsModule{};
GRAPHICS_DEVICE_INFO GraphicsDeviceCaps{};

// The slot order follows the kind values: 0 software, 1 Direct3D 9, 2 Direct3D 11.
const GRAPHICS_API_BACK_END* GraphicsApiBackEnds[3] = {&SoftwareBackEnd, &Direct3D9BackEnd, &Direct3D11BackEnd};

namespace {

const GRAPHICS_API_BACK_END* ActiveBackEnd() {
  // An out-of-range kind gives no back end, so every dispatcher returns its none value.
  if (GraphicsApiKind < 0 || GraphicsApiKind > 2) return nullptr;
  return GraphicsApiBackEnds[GraphicsApiKind];
}

// One back end's device start-up; on success the device is up and drawing goes through it.
bool TryBackEnd(int kind) {
  // The kind is set before the attempt. A failed Direct3D 11 try is overwritten by the Direct3D 9
  // try, and Initialize resets the kind to none when both fail.
  GraphicsApiKind = kind;
  const GRAPHICS_API_BACK_END* b = GraphicsApiBackEnds[kind];
  // An empty slot or a missing start-up counts as failure.
  if (!b || !b->TryInitialize || b->TryInitialize() < 0) return false;
  GraphicsModule.hardwareRenderingActive = 1;
  GraphicsSettings.direct3D11InUse = kind == GRAPHICS_API_D3D11 ? 1 : 0;
  return true;
}

}  // namespace

// Each dispatcher looks up the back end on every call, so a change of GraphicsApiKind takes effect
// on the next call.
#define GRAPHICS_API_DEFINE_DISPATCHER(name, none, params, args) \
  int Graphics_Api_##name params {                               \
    const GRAPHICS_API_BACK_END* backEnd = ActiveBackEnd();      \
    if (!backEnd || !backEnd->name) return none;                 \
    return backEnd->name args;                                   \
  }
GRAPHICS_API_OPERATIONS(GRAPHICS_API_DEFINE_DISPATCHER)
#undef GRAPHICS_API_DEFINE_DISPATCHER

int Graphics_Api_TileDeviceAreaBytes() {
  const GRAPHICS_API_BACK_END* b = ActiveBackEnd();
  // Gives 0 whenever no device is up, even if the kind still names a device back end.
  return b && GraphicsModule.hardwareRenderingActive ? b->tileDeviceAreaBytes : 0;
}

int Graphics_Api_Initialize() {
  // A restart that falls back to software must not keep the flag of the device it had before.
  GraphicsModule.hardwareRenderingActive = 0;
  GraphicsSettings.direct3D11InUse = 0;
  // Direct3D 11 is tried first unless it is forbidden, then Direct3D 9.
  if (!GraphicsSettings.hardwareRenderingForbidden) {
    if (!GraphicsModule.direct3D11Forbidden && TryBackEnd(GRAPHICS_API_D3D11)) return 0;
    if (TryBackEnd(GRAPHICS_API_D3D9)) return 0;
  }
  // Without a device every dispatcher must reach the software back end, also after a run that had one.
  GraphicsApiKind = GRAPHICS_API_NONE;
  // On the software path, full screen with a resolution mode changes the display settings; a
  // failure releases the DirectDraw object and returns -1.
  DDraw7Api_Create();
  if (!IsWindowedMode() && QueryFullScreenResolutionMode() != 0) {
    if (Graphics_ChangeDisplaySettings() < 0) {
      DDraw7Api_Release();
      return -1;
    }
  }
  DDraw7Api_MeasureVSyncPeriod();
  return 0;
}

int Graphics_Api_Terminate() {
  int result = 0;
  const GRAPHICS_API_BACK_END* b = ActiveBackEnd();
  if (GraphicsApiKind != GRAPHICS_API_NONE && b && b->Terminate) result = b->Terminate();
  // A Direct3D 9 termination always reports 0, whatever its back end returned.
  if (GraphicsApiKind == GRAPHICS_API_D3D9) result = 0;
  GraphicsModule.hardwareRenderingActive = 0;
  GraphicsSettings.direct3D11InUse = 0;
  DDraw7Api_Release();
  Graphics_FreeDisplayList();
  return result;
}

int SetAllowHardwareRendering(int flag) {
  // Settings are accepted only before the library starts.
  if (GetLibraryStartedFlag()) return -1;
  GraphicsSettings.hardwareRenderingForbidden = flag == 0 ? 1 : 0;
  return 0;
}

int SetAllowHardwareRenderingReselect(int flag) {
  if (GetLibraryStartedFlag()) return -1;
  GraphicsSettings.hardwareRenderingForbidden = flag == 0 ? 1 : 0;
  if (flag == 0) SelectDirect3DVersion(1);
  return 0;
}

int SetAllowDirect3D11(int flag) {
  if (GetLibraryStartedFlag()) return -1;
  GraphicsModule.direct3D11Forbidden = flag == 0 ? 1 : 0;
  return 0;
}

int SetUseDirect3D9Ex(int exFlag) {
  if (GetLibraryStartedFlag()) return -1;
  GraphicsSettings.hardwareRenderingForbidden = 0;
  // Direct3D 9 is selected by forbidding Direct3D 11; a nonzero exFlag lets it try the Ex
  // interface.
  GraphicsModule.direct3D11Forbidden = 1;
  GraphicsModule.direct3D9NoEx = exFlag ? 0 : 1;
  return 0;
}

int SelectDirect3DVersion(int version) {
  // Versions outside 0 to 3 are rejected with -1.
  if (GetLibraryStartedFlag() || version < 0 || version > 3) return -1;
  switch (version) {
    case 0:
      // No device: hardware stays forbidden (the Direct3D 9 selection would allow it again).
      GraphicsSettings.hardwareRenderingForbidden = 1;
      GraphicsModule.direct3D11Forbidden = 1;
      return 0;
    case 1: return SetUseDirect3D9Ex(0);
    case 2: return SetUseDirect3D9Ex(1);
    // Version 3 allows both, so start-up tries Direct3D 11 first.
    default:
      GraphicsSettings.hardwareRenderingForbidden = 0;
      GraphicsModule.direct3D11Forbidden = 0;
      return 0;
  }
}

int IsHardwareRendering() {
  // Before start-up it reports whether hardware will be attempted; afterwards, whether a device
  // actually came up.
  if (!GetLibraryStartedFlag()) return GraphicsSettings.hardwareRenderingForbidden ? 0 : 1;
  return GraphicsModule.hardwareRenderingActive ? 1 : 0;
}

int GetShaderModelVersion() { return Graphics_Api_GetShaderModelVersion(); }

int SetDialogBoxModeFlag(int flag) {
  GraphicsModule.dialogBoxModeFlag = flag;
  // The mode is applied only with Direct3D 9 and a ready device: it is switched off, then on again
  // if the flag is set. Otherwise only the flag is stored.
  if (GraphicsModule.hardwareRenderingActive && GraphicsApiKind == GRAPHICS_API_D3D9 && Graphics_Api_IsDeviceReady()) {
    Graphics_Api_ApplyDialogBoxMode(0);
    if (flag) Graphics_Api_ApplyDialogBoxMode(1);
  }
  return 0;
}

int GetDialogBoxModeFlag() { return GraphicsModule.dialogBoxModeFlag; }
