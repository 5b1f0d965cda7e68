// The Direct3D 11 device: loading "d3d11.dll" and "dxgi.dll" by name, the DXGI factory, the adapter table
// written to the log once per process, the device made on the adapter whose monitor shows the main window, the
// capabilities by feature level, the format choice, the permanent device objects, the device-state defaults,
// the swap chain's full-screen state, and the release with its live-object dump.
#pragma once

#include "library/graphics/device_shared/device_calls.h"
#include "library/graphics/device_shared/lookup_volume.h"
#include "platform/include/win_d3d11.h"

#include <cstdint>

struct GRAPHICS_DEVICE_INFO;

inline constexpr int D3D11_MAX_ADAPTERS = 16;
inline constexpr int D3D11_MAX_OUTPUTS = 32;

struct D3D11_ADAPTER_RECORD {
  DXGI_ADAPTER_DESC desc;
  int32_t outputCount;
  DXGI_OUTPUT_DESC outputs[D3D11_MAX_OUTPUTS];  // in enumeration order
};

// The adapter table, filled once per process (the enumerated flag stays set).
struct D3D11_ADAPTER_INFO {
  D3D11_ADAPTER_RECORD adapters[D3D11_MAX_ADAPTERS];
  int count;
  int enumerated;
};
extern D3D11_ADAPTER_INFO D3D11AdapterInfo;


// A screen-mode change keeps the device (no caller sets it, so the device is always made anew).
extern int D3D11KeepDeviceOnModeChange;

// ---- Platform steps ----
int D3D11Api_LoadD3D11Library();
int D3D11Api_FreeD3D11Library();
int D3D11Api_LoadDXGILibrary(int log);
int D3D11Api_FreeDXGILibrary(int log);
int D3D11Api_CreateDXGIFactory(int log);
int D3D11Api_ReleaseDXGIFactory();
int D3D11Api_EnumAdapterInfo();
int D3D11Api_CreateDevice();
int D3D11Api_ReleaseDevice();

// The adapter the device is made on for a window with that client rectangle (screen co-ordinates): the current
// one when one of its outputs holds the window, else the first adapter with such an output, else the adapter
// whose last desktop output overlaps the window most (the earlier one on a tie), else the current one.
int D3D11Api_ChooseAdapterIndex(const RECT& window, const D3D11_ADAPTER_INFO& info, int current);
// The capability fields for a feature level.
void Graphics_D3D11_FillDeviceCaps(D3D_FEATURE_LEVEL level, GRAPHICS_DEVICE_INFO* caps);

// ---- Device operations (Graphics_D3D11_Device_SetFullscreen is in graphics_api.h, for the window side) ----
int Graphics_D3D11_Device_TryInitialize();
int Graphics_D3D11_Device_Initialize();
int Graphics_D3D11_Device_Setup();
int Graphics_D3D11_Device_AfterSetup();
int Graphics_D3D11_Device_SetupGraphicsSystem();
int Graphics_D3D11_Device_ReleaseObjects();
int Graphics_D3D11_Device_Recreate(int modeFlag, int width, int height, int colourBits, int refreshRate);
int Graphics_D3D11_Device_Terminate();
int Graphics_D3D11_Device_ReleaseAll();
int Graphics_D3D11_Device_ReleaseHandleObjects();
int Graphics_D3D11_Device_CreateLookupVolumeTexture();
