// The Direct3D 11 device's creation, set-up and end.
#include "library/graphics/d3d11/d3d11_device.h"

#include "library/core/handle.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/camera.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_batch.h"
#include "library/graphics/d3d11/d3d11_buffers.h"
#include "library/graphics/d3d11/d3d11_compressed_format.h"
#include "library/graphics/d3d11/d3d11_formats.h"
#include "library/graphics/d3d11/d3d11_image.h"
#include "library/graphics/d3d11/d3d11_mask.h"
#include "library/graphics/d3d11/d3d11_output_window.h"
#include "library/graphics/d3d11/d3d11_platform_ops.h"
#include "library/graphics/d3d11/d3d11_prim.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_texture.h"
#include "library/graphics/d3d11/d3d11_shader_code.h"
#include "library/graphics/d3d11/d3d11_shaders.h"
#include "library/graphics/d3d11/d3d11_stretch_rect.h"
#include "library/graphics/d3d11/d3d11_draw_settings.h"
#include "library/graphics/device_shared/device_calls.h"
#include "library/graphics/device_shared/lookup_volume.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graphics_restore.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/mask.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"
#include "library/window/graphics_settings.h"
#include "library/window/window.h"
#include "platform/include/platform_modules.h"

#include <algorithm>
#include <vector>

// D3D11Api_EnumAdapterInfo fills this once. Its enumerated flag then stops later walks, so the
// records outlive device rebuilds. Adapter choice and the device log read from it.
D3D11_ADAPTER_INFO D3D11AdapterInfo{};
// When set, a screen mode change keeps the device and remakes only the screen-size objects (see
// Initialize and Recreate). Nothing in this file sets it.
int D3D11KeepDeviceOnModeChange = 0;

namespace {

// A short alias for the module state: the loaded libraries, factories, adapters, device and
// contexts that every function here reads and writes.
D3D11_MODULE_STATE& M = D3D11Module;

// Null pointers are skipped and released ones are cleared, so calling it twice on the same field
// releases once.
template <class T>
void ReleaseAndNull(T*& object) {
  if (!object) return;
  DirectXApi_Release(object);
  object = nullptr;
}

void LogIf(int log, const char16_t* text) {
  if (log) LogWriteTextUTF16LE(text);
}

// Finds an adapter by number: through IDXGIFactory6 by preference when there is one.
HRESULT EnumAdapter(UINT n, IDXGIAdapter** adapter) {
  *adapter = nullptr;
  // With IDXGIFactory6, adapters are numbered high-performance first rather than in system order.
  // Enumeration and device creation both come through here, so an index chosen from the enumerated
  // records names the same adapter at creation.
  if (M.factory6) {
    return D3D11Api_Factory6_EnumAdapterByGpuPreference(n, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter,
                                                        reinterpret_cast<void**>(adapter));
  }
  return D3D11Api_Factory_EnumAdapters(n, adapter);
}

// Containment must be whole: a window that straddles two outputs is held by neither.
bool Contains(const RECT& outer, const RECT& w) {
  return w.left >= outer.left && w.right <= outer.right && w.top >= outer.top && w.bottom <= outer.bottom;
}

// An adapter holds the window when any one of its outputs contains the whole rectangle.
bool AdapterHolds(const D3D11_ADAPTER_RECORD& adapter, const RECT& w) {
  for (int k = 0; k < adapter.outputCount; ++k) {
    if (Contains(adapter.outputs[k].DesktopCoordinates, w)) return true;
  }
  return false;
}

// Used only for the log; a level not listed gives an empty string.
const char16_t* FeatureLevelName(D3D_FEATURE_LEVEL level) {
  switch (level) {
    case D3D_FEATURE_LEVEL_9_1: return u"D3D_FEATURE_LEVEL_9_1";
    case D3D_FEATURE_LEVEL_9_2: return u"D3D_FEATURE_LEVEL_9_2";
    case D3D_FEATURE_LEVEL_9_3: return u"D3D_FEATURE_LEVEL_9_3";
    case D3D_FEATURE_LEVEL_10_0: return u"D3D_FEATURE_LEVEL_10_0";
    case D3D_FEATURE_LEVEL_10_1: return u"D3D_FEATURE_LEVEL_10_1";
    case D3D_FEATURE_LEVEL_11_0: return u"D3D_FEATURE_LEVEL_11_0";
    case D3D_FEATURE_LEVEL_11_1: return u"D3D_FEATURE_LEVEL_11_1";
  }
  return u"";
}

// The objects D3D11Api_CreateDevice made so far, released in its failure order.
int CreateDeviceFailed() {
  // ReleaseAndNull skips null fields, so this works wherever creation stopped and leaves the
  // module ready for another attempt. It returns -1 for the caller to pass on.
  LogWriteTextUTF16LE(u"失敗\n");
  ReleaseAndNull(M.deferredContext);
  ReleaseAndNull(M.immediateContext);
  ReleaseAndNull(M.device);
  ReleaseAndNull(M.adapter);
  ReleaseAndNull(M.adapter1);
  ReleaseAndNull(M.adapter2);
  ReleaseAndNull(M.adapter3);
  ReleaseAndNull(M.adapter4);
  ReleaseAndNull(M.dxgiDevice1);
  return -1;
}

}  // namespace

// ---- Libraries ----

int D3D11Api_LoadD3D11Library() {
  LogWriteTextUTF16LE(u"d3d11.dll の読み込み.... ");
  M.d3d11Module = win::LoadLibraryW(u"d3d11.dll");
  if (!M.d3d11Module) {
    LogWriteTextUTF16LE(u"失敗\n");
    return -1;
  }
  LogWriteTextUTF16LE(u"成功\n");
  return 0;
}

int D3D11Api_FreeD3D11Library() {
  // Freeing a library that is not loaded does nothing and gives 0, so teardown can call it
  // unconditionally.
  if (!M.d3d11Module) return 0;
  LogWriteTextUTF16LE(u"d3d11.dll の解放 1\n");
  win::FreeLibrary(M.d3d11Module);
  M.d3d11Module = nullptr;
  return 0;
}

int D3D11Api_LoadDXGILibrary(int log) {
  LogIf(log, u"dxgi.dll の読み込み.... ");
  M.dxgiModule = win::LoadLibraryW(u"dxgi.dll");
  if (!M.dxgiModule) {
    // When dxgi.dll is missing, d3d11.dll is unloaded too, so the caller is left with neither
    // library.
    if (M.d3d11Module) {
      win::FreeLibrary(M.d3d11Module);
      M.d3d11Module = nullptr;
    }
    LogIf(log, u"失敗\n");
    return -1;
  }
  LogIf(log, u"成功\n");
  return 0;
}

int D3D11Api_FreeDXGILibrary(int log) {
  // Like the d3d11 free: it gives 0 when nothing is loaded.
  if (!M.dxgiModule) return 0;
  LogIf(log, u"dxgi.dll の解放 1\n");
  win::FreeLibrary(M.dxgiModule);
  M.dxgiModule = nullptr;
  return 0;
}

// ---- Factory ----

int D3D11Api_CreateDXGIFactory(int log) {
  // Any earlier factory is released first, so calling this again replaces the factory rather than
  // adding another.
  D3D11Api_ReleaseDXGIFactory();

  LogIf(log, u"API CreateDXGIFactory2 のアドレスを取得します.... ");
  auto create2 = reinterpret_cast<PFN_CREATE_DXGI_FACTORY2>(win::GetProcAddress(M.dxgiModule, "CreateDXGIFactory2"));
  // The newest entry point is tried first. The one IDXGIFactory2 object is stored as factory,
  // factory1 and factory2, but the reference is held only through factory; ReleaseDXGIFactory
  // relies on this.
  if (create2) {
    LogIf(log, u"成功\n");
    LogIf(log, u"IDXGIFactory2 を作成します.... ");
    IDXGIFactory2* made = nullptr;
    // Any non-negative HRESULT counts as success.
    if (create2(0, IID_IDXGIFactory2, reinterpret_cast<void**>(&made)) >= 0) {
      LogIf(log, u"成功\n");
      M.factory = made;
      M.factory1 = made;
      M.factory2 = made;
    } else {
      LogIf(log, u"失敗\n");
    }
  } else {
    LogIf(log, u"失敗\n");
  }

  // CreateDXGIFactory1 is tried only when the newer path left no factory; its object serves as
  // factory and factory1, while factory2 stays null.
  if (!M.factory) {
    LogIf(log, u"API CreateDXGIFactory1 のアドレスを取得します.... ");
    auto create1 = reinterpret_cast<PFN_CREATE_DXGI_FACTORY>(win::GetProcAddress(M.dxgiModule, "CreateDXGIFactory1"));
    if (create1) {
      LogIf(log, u"成功\n");
      LogIf(log, u"IDXGIFactory1 を作成します.... ");
      IDXGIFactory1* made = nullptr;
      if (create1(IID_IDXGIFactory1, reinterpret_cast<void**>(&made)) >= 0) {
        LogIf(log, u"成功\n");
        M.factory = made;
        M.factory1 = made;
      } else {
        LogIf(log, u"失敗\n");
      }
    } else {
      LogIf(log, u"失敗\n");
    }
  }

  // The oldest entry point is the last resort. Failing here is the only way this function gives
  // -1.
  if (!M.factory) {
    LogIf(log, u"API CreateDXGIFactory のアドレスを取得します.... ");
    auto create = reinterpret_cast<PFN_CREATE_DXGI_FACTORY>(win::GetProcAddress(M.dxgiModule, "CreateDXGIFactory"));
    if (!create) {
      LogIf(log, u"失敗\n");
      return -1;
    }
    LogIf(log, u"成功\n");
    LogIf(log, u"IDXGIFactory を作成します.... ");
    IDXGIFactory* made = nullptr;
    if (create(IID_IDXGIFactory, reinterpret_cast<void**>(&made)) < 0) {
      LogIf(log, u"失敗\n");
      return -1;
    }
    LogIf(log, u"成功\n");
    M.factory = made;
    if (!M.factory) return 0;
  }

  LogIf(log, u"API CreateDXGIFactory6 のアドレスを取得します.... ");
  // IDXGIFactory6 is optional and holds its own reference, which is released separately. When the
  // query succeeds, EnumAdapter switches to GPU-preference ordering.
  if (DirectXApi_QueryInterface(M.factory, IID_IDXGIFactory6, reinterpret_cast<void**>(&M.factory6)) < 0) {
    M.factory6 = nullptr;
    LogIf(log, u"失敗\n");
  } else {
    LogIf(log, u"成功\n");
  }
  return 0;
}

// factory1 and factory2 point at the same object as factory without a reference of their own, so
// they are only cleared.
int D3D11Api_ReleaseDXGIFactory() {
  ReleaseAndNull(M.factory);
  M.factory1 = nullptr;
  M.factory2 = nullptr;
  ReleaseAndNull(M.factory6);
  return 0;
}

// ---- Adapters ----

int D3D11Api_EnumAdapterInfo() {
  D3D11_ADAPTER_INFO& info = D3D11AdapterInfo;
  // The walk runs once per process; later calls give 0 at once, even if adapters or outputs have
  // changed since.
  if (info.enumerated) return 0;

  // Without a factory the enumeration makes one for itself and gives it back afterwards.
  bool ownFactory = false;
  bool ownLibrary = false;
  if (!M.factory) {
    if (!M.dxgiModule) {
      if (D3D11Api_LoadDXGILibrary(1) < 0) return -1;
      ownLibrary = true;
    }
    if (D3D11Api_CreateDXGIFactory(1) < 0) {
      if (ownLibrary) D3D11Api_FreeDXGILibrary(1);
      return -1;
    }
    ownFactory = true;
  }

  LogWriteTextUTF16LE(u"IDXGIAdapter を列挙\n");
  info.count = 0;
  // The walk stops at the first index the factory does not give, or at D3D11_MAX_ADAPTERS. count
  // and outputCount are raised only after a record is filled, so they always match the filled
  // records.
  for (int n = 0; n < D3D11_MAX_ADAPTERS; ++n) {
    IDXGIAdapter* adapter = nullptr;
    if (EnumAdapter(static_cast<UINT>(n), &adapter) != 0 || !adapter) break;
    D3D11_ADAPTER_RECORD& record = info.adapters[n];
    // The record is cleared first so that no outputs from an earlier walk survive.
    record = D3D11_ADAPTER_RECORD{};
    D3D11Api_Adapter_GetDesc(adapter, &record.desc);
    LogWriteFormatUTF16LE(u"\tAdapter No.%d Desc:%s  VRAM:%dMB", n, record.desc.Description,
                          static_cast<int>(record.desc.DedicatedVideoMemory >> 20));
    for (int k = 0; k < D3D11_MAX_OUTPUTS; ++k) {
      IDXGIOutput* output = nullptr;
      if (D3D11Api_Adapter_EnumOutputs(adapter, static_cast<UINT>(k), &output) != 0 || !output) break;
      DXGI_OUTPUT_DESC& desc = record.outputs[k];
      D3D11Api_Output_GetDesc(output, &desc);
      const RECT& r = desc.DesktopCoordinates;
      LogWriteFormatUTF16LE(u"\t\tOutput Device No.%d Name:%s ( %d, %d )-( %d, %d )", k, desc.DeviceName,
                            static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                            static_cast<int>(r.bottom));
      // Only the descriptions are kept; each interface object is released as soon as it has been
      // read.
      DirectXApi_Release(output);
      record.outputCount = k + 1;
    }
    DirectXApi_Release(adapter);
    info.count = n + 1;
  }

  // A factory or library made just for this walk is given back, leaving the module as it was
  // found.
  if (ownFactory) D3D11Api_ReleaseDXGIFactory();
  if (ownLibrary) D3D11Api_FreeDXGILibrary(1);
  info.enumerated = 1;
  return 0;
}

int D3D11Api_ChooseAdapterIndex(const RECT& window, const D3D11_ADAPTER_INFO& info, int current) {
  // The current adapter wins while one of its outputs still holds the whole window. Otherwise the
  // first adapter that holds it is taken, and only then the one with the largest overlap.
  if (current >= 0 && current < info.count && AdapterHolds(info.adapters[current], window)) return current;
  for (int a = 0; a < info.count; ++a) {
    if (AdapterHolds(info.adapters[a], window)) return a;
  }
  int best = -1;
  long long bestArea = 0;
  for (int a = 0; a < info.count; ++a) {
    const D3D11_ADAPTER_RECORD& adapter = info.adapters[a];
    RECT desktop{0, 0, 0, 0};
    // The rectangle used is that of the last output attached to the desktop. An adapter with none
    // keeps the empty rectangle and scores 0.
    for (int k = 0; k < adapter.outputCount; ++k) {
      if (adapter.outputs[k].AttachedToDesktop) desktop = adapter.outputs[k].DesktopCoordinates;
    }
    RECT clipped = window;
    ClipRectToRect(&clipped, &desktop);
    // Widths and heights are clamped at 0, so a window with no overlap scores nothing, and the
    // product is taken in 64 bits. Example: window (100,100)-(900,700) clipped to desktop
    // (0,0)-(1920,1080) stays whole and scores 800*600 = 480000.
    const long long area = static_cast<long long>(std::max<LONG>(0, clipped.right - clipped.left)) *
                           std::max<LONG>(0, clipped.bottom - clipped.top);
    if (area > bestArea) {
      bestArea = area;
      best = a;
    }
  }
  // When no adapter overlaps the window at all, the index given in is returned unchanged.
  return best >= 0 ? best : current;
}

// ---- Device ----

int D3D11Api_CreateDevice() {
  // d3d11.dll must already be loaded, through D3D11Api_LoadD3D11Library.
  if (!M.d3d11Module) return -1;

  // In a window, or in full screen without a resolution mode, the Aero flag is turned off only
  // when desktopComposition is 2, and on otherwise.
  if (IsWindowedMode() || QueryFullScreenResolutionMode() == 0) SetWindowAeroFlag(M.desktopComposition == 2 ? 0 : 1);

  LogWriteTextUTF16LE(u"API D3D11CreateDevice のアドレスを取得します.... ");
  auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(win::GetProcAddress(M.d3d11Module, "D3D11CreateDevice"));
  if (!create) {
    LogWriteTextUTF16LE(u"失敗\n");
    return -1;
  }
  LogWriteTextUTF16LE(u"成功\n");

  LogWriteTextUTF16LE(u"IDXGIAdapter を取得します.... ");
  // The adapter records must already be enumerated. The choice follows the window's client
  // rectangle on screen and is stored back, so later calls prefer the same adapter.
  M.adapterIndex = D3D11Api_ChooseAdapterIndex(MainWindow.clientScreenRect, D3D11AdapterInfo, M.adapterIndex);
  // EnumAdapter uses the same ordering as the enumeration, so this index names the adapter the
  // records describe.
  if (EnumAdapter(static_cast<UINT>(M.adapterIndex), &M.adapter) < 0 || !M.adapter) return CreateDeviceFailed();
  LogWriteTextUTF16LE(u"成功\n");

  struct ADAPTER_STEP {
    const char16_t* text;
    const GUID* id;
    void** slot;
  };
  const ADAPTER_STEP steps[] = {
      {u"IDXGIAdapter1 を取得します.... ", &IID_IDXGIAdapter1, reinterpret_cast<void**>(&M.adapter1)},
      {u"IDXGIAdapter2 を取得します.... ", &IID_IDXGIAdapter2, reinterpret_cast<void**>(&M.adapter2)},
      {u"IDXGIAdapter3 を取得します.... ", &IID_IDXGIAdapter3, reinterpret_cast<void**>(&M.adapter3)},
      {u"IDXGIAdapter4 を取得します.... ", &IID_IDXGIAdapter4, reinterpret_cast<void**>(&M.adapter4)},
  };
  // Each newer interface is asked for only after the one before it was found; the first failure
  // ends the loop and leaves the later slots null. Device creation goes on without any of them.
  for (const ADAPTER_STEP& step : steps) {
    LogWriteTextUTF16LE(step.text);
    if (DirectXApi_QueryInterface(M.adapter, *step.id, step.slot) < 0 || !*step.slot) {
      *step.slot = nullptr;
      LogWriteTextUTF16LE(u"失敗\n");
      break;
    }
    LogWriteTextUTF16LE(u"成功\n");
  }

  std::vector<D3D_FEATURE_LEVEL> levels;
  // With no minimum set and no WARP, only 11_1 and 11_0 are offered, so a device that supports
  // neither fails creation.
  if (M.minimumFeatureLevel <= 0 && !M.useWarp) {
    LogWriteTextUTF16LE(u"Direct3D 11 FeatureLevel 11_0 以上を対象とします\n");
    levels = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
  } else {
    // Otherwise every level at or above the minimum is listed, newest first; with WARP and a
    // minimum of 0, that minimum is 10_0. Example: a minimum of 9_3 lists 11_1, 11_0, 10_1, 10_0
    // and 9_3.
    const int minimum = M.minimumFeatureLevel == 0 ? D3D_FEATURE_LEVEL_10_0 : M.minimumFeatureLevel;
    LogWriteTextUTF16LE(u"指定の Direct3D 11 FeatureLevel 以上を対象とします\n");
    for (D3D_FEATURE_LEVEL level : {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                    D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_9_2,
                                    D3D_FEATURE_LEVEL_9_1}) {
      if (level >= minimum) levels.push_back(level);
    }
  }

  LogWriteTextUTF16LE(u"ID3D11Device オブジェクトを取得します.... ");
  // Without a deferred context the device is made single-threaded. BGRA support is asked for only
  // when bgraSupport is set.
  UINT flags = M.deferredContextWanted ? 0 : D3D11_CREATE_DEVICE_SINGLETHREADED;
  if (M.bgraSupport) flags |= D3D11_CREATE_DEVICE_BGRA_SUPPORT;
  // WARP is made with a null adapter and the WARP driver type, while a real adapter needs
  // D3D_DRIVER_TYPE_UNKNOWN. The first level in the list that the device supports is written to
  // featureLevel.
  const HRESULT made = create(M.useWarp ? nullptr : M.adapter,
                              M.useWarp ? D3D_DRIVER_TYPE_WARP : D3D_DRIVER_TYPE_UNKNOWN, nullptr, flags,
                              levels.data(), static_cast<UINT>(levels.size()), D3D11_SDK_VERSION, &M.device,
                              &M.featureLevel, &M.immediateContext);
  // Only S_OK counts here, which is stricter than the non-negative test used for the factory.
  if (made != S_OK || !M.device || !M.immediateContext) return CreateDeviceFailed();
  LogWriteTextUTF16LE(u"成功\n");

  if (M.deferredContextWanted) {
    LogWriteTextUTF16LE(u"ID3D11DeviceContext( DeferredContext ) オブジェクトを取得します.... ");
    // A failed deferred context also releases the device and the immediate context just made.
    if (D3D11Api_Device_CreateDeferredContext(0, &M.deferredContext) != 0) return CreateDeviceFailed();
    LogWriteTextUTF16LE(u"成功\n");
  }

  LogWriteTextUTF16LE(u"IDXGIDevice1 を取得します.... ");
  // IDXGIDevice1 is optional. When it is there, the frame latency is set to 1, so at most one
  // frame is queued ahead of the GPU.
  if (DirectXApi_QueryInterface(M.device, IID_IDXGIDevice1, reinterpret_cast<void**>(&M.dxgiDevice1)) < 0 ||
      !M.dxgiDevice1) {
    M.dxgiDevice1 = nullptr;
    LogWriteTextUTF16LE(u"失敗\n");
  } else {
    LogWriteTextUTF16LE(u"成功\n");
    D3D11Api_DXGIDevice1_SetMaximumFrameLatency(M.dxgiDevice1, 1);
    LogWriteTextUTF16LE(u"IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました\n");
  }
  return 0;
}

int D3D11Api_ReleaseDevice() {
  // The deferred context goes first, then the immediate one. Each is cleared of bound state and
  // flushed before release.
  for (ID3D11DeviceContext** context : {&M.deferredContext, &M.immediateContext}) {
    if (!*context) continue;
    D3D11Api_Context_ClearState(*context);
    D3D11Api_Context_Flush(*context);
    ReleaseAndNull(*context);
  }
  ReleaseAndNull(M.dxgiDevice1);
  ReleaseAndNull(M.device);
  ReleaseAndNull(M.adapter);
  ReleaseAndNull(M.adapter1);
  ReleaseAndNull(M.adapter2);
  ReleaseAndNull(M.adapter3);
  ReleaseAndNull(M.adapter4);
  // The factory goes too, so a new device needs CreateDXGIFactory again, which Setup calls.
  D3D11Api_ReleaseDXGIFactory();
  return 0;
}

// ---- Set-up ----

void Graphics_D3D11_FillDeviceCaps(D3D_FEATURE_LEVEL level, GRAPHICS_DEVICE_INFO* caps) {
  struct LEVEL_CAPS {
    D3D_FEATURE_LEVEL level;
    int size, targets, primitives, bgra;
  };
  // Each row gives, per feature level, the texture side, the render target count, the primitive
  // limit and whether BGRA vertex colour is used.
  static constexpr LEVEL_CAPS kLevels[] = {
      {D3D_FEATURE_LEVEL_9_1, 2048, 1, 65535, 0},         {D3D_FEATURE_LEVEL_9_2, 2048, 1, 1048575, 0},
      {D3D_FEATURE_LEVEL_9_3, 4096, 4, 1048575, 0},       {D3D_FEATURE_LEVEL_10_0, 8192, 8, 2147483647, 1},
      {D3D_FEATURE_LEVEL_10_1, 8192, 8, 2147483647, 1},   {D3D_FEATURE_LEVEL_11_0, 16384, 8, 2147483647, 1},
      {D3D_FEATURE_LEVEL_11_1, 16384, 8, 2147483647, 1},
  };
  // A level missing from the table leaves the per-level fields as the caller had them.
  for (const LEVEL_CAPS& l : kLevels) {
    if (l.level != level) continue;
    caps->maxTextureWidth = l.size;
    caps->maxTextureHeight = l.size;
    caps->renderTargetCount = l.targets;
    caps->maxPrimitiveCount = l.primitives;
    caps->vertexColorBGRA = l.bgra;
  }
  // The fields from here on are the same for every level.
  caps->nonPowerOfTwoConditional = 1;
  caps->blendOperationSupported = 1;
  caps->separateAlphaBlend = 1;
  caps->squareOnly = 0;
  caps->maxVertexIndex = 65535;
  caps->noHalfPixelOffset = 1;
  // Below 10_0, powerOfTwoOnly is left as the caller had it.
  if (level >= D3D_FEATURE_LEVEL_10_0) caps->powerOfTwoOnly = 0;
  // Example: at 11_0, both sides are 16384, so maxTextureSize is 16384; the render target count is
  // held to at most 8.
  caps->maxTextureSize = std::min(caps->maxTextureWidth, caps->maxTextureHeight);
  caps->renderTargetCount = std::min(caps->renderTargetCount, 8);
}

int Graphics_D3D11_Device_Setup() {
  // Setup starts from nothing: an existing device and its factory are released. Then the factory,
  // the adapter list, the device and the first output window's swap chain are made in that order,
  // each needing the one before.
  D3D11Api_ReleaseDevice();
  if (D3D11Api_CreateDXGIFactory(1) < 0) return -1;
  if (D3D11Api_EnumAdapterInfo() < 0) return -1;
  if (D3D11Api_CreateDevice() < 0) return -1;
  if (Graphics_D3D11_OutputWindow_Create(GetDrawTargetWindowHandle(), 1) < 0) return -1;
  Graphics_D3D11_OutputWindow_SetPresentTarget(0);

  // In full screen with a resolution mode, the display origin comes from the chosen display, or
  // from the primary one when none was chosen; an index out of range leaves the origin unchanged.
  if (!IsWindowedMode() && QueryFullScreenResolutionMode() != 0) {
    Graphics_EnumerateDisplays();
    const int display = GraphicsSettings.displayChosen ? GraphicsSettings.chosenDisplayIndex
                                                       : GraphicsSettings.primaryDisplayIndex;
    if (display >= 0 && display < static_cast<int>(GraphicsSettings.displays.size())) {
      ScreenMode.displayOrigin = GraphicsSettings.displays[static_cast<size_t>(display)].desktopRect;
    }
  }

  // featureLevel is known only after device creation, so the caps are filled here. The state cache
  // is then marked changed.
  Graphics_D3D11_FillDeviceCaps(M.featureLevel, &GraphicsDeviceCaps);
  Graphics_D3D11_StateCache_SetSettingsChanged();

  const D3D11_ADAPTER_INFO& info = D3D11AdapterInfo;
  const char16_t* description =
      M.adapterIndex >= 0 && M.adapterIndex < info.count ? info.adapters[M.adapterIndex].desc.Description : u"";
  LogWriteFormatUTF16LE(u"Graphics Device:%s", description);

  // Formats are chosen from the screen's colour depth on the new device.
  Graphics_D3D11_Device_ChooseFormats(GetScreenColorBitDepth());
  LogWriteFormatUTF16LE(u"使用する機能レベル:%s", FeatureLevelName(M.featureLevel));
  LogWriteFormatUTF16LE(u"同時にレンダリングできるバッファの数:%d", GraphicsDeviceCaps.renderTargetCount);
  LogWriteFormatUTF16LE(u"最大テクスチャサイズ　幅:%d 高さ:%d", GraphicsDeviceCaps.maxTextureWidth,
                        GraphicsDeviceCaps.maxTextureHeight);

  Graphics_D3D11_FormatPixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM);
  return 0;
}

int Graphics_D3D11_Device_Initialize() {
  // On failure everything made so far is released, including the shader code, which a normal
  // ReleaseAll keeps.
  auto fail = [] {
    Graphics_D3D11_Device_ReleaseAll();
    // No terminate follows a failed start: the code's blocks must not outlive the library's heaps.
    Graphics_D3D11_ShaderCode_Free();
    return -1;
  };
  bool hadSubBackBuffer = false;
  // When the device is kept across a mode change, only whether a sub back buffer existed is
  // remembered; the buffer is released so it can be made again at the new size.
  if (GraphicsSettings.screenModeChanging && D3D11KeepDeviceOnModeChange) {
    // The device stays; only the screen-size objects are made again.
    hadSubBackBuffer = Graphics_D3D11_Device_HasSubBackBuffer() != 0;
    Graphics_D3D11_Device_ReleaseSubBackBuffer();
  } else {
    // A fresh start loads both libraries, sets up the device, then makes the batch vertex buffer,
    // the base shaders, the library constant buffers, the standard input layout and the stretch
    // copy set-up; any failure tears everything down.
    if (D3D11Api_LoadD3D11Library() < 0) return fail();
    if (D3D11Api_LoadDXGILibrary(1) < 0) return fail();
    if (Graphics_D3D11_Device_Setup() != 0) return fail();
    if (Graphics_D3D11_Batch_CreateVertexBuffer() != 0) return fail();
    if (Graphics_D3D11_Shader_CreateBaseSet() != 0) return fail();
    if (Graphics_D3D11_ConstantBuffer_CreateLibrarySet() != 0) return fail();
    if (Graphics_D3D11_InputLayout_Standard_Create() != 0) return fail();
    // The device works without the lookup texture.
    Graphics_D3D11_Device_CreateLookupVolumeTexture();
    if (Graphics_D3D11_Texture_StretchRectSetup() != 0) return fail();
  }
  // The depth buffer matches the screen size, so it is made on both paths.
  if (Graphics_D3D11_DepthBuffer_Create() != 0) return fail();
  // A sub back buffer is made in full-screen resolution mode, or again when one existed before a
  // kept-device mode change.
  if ((!IsWindowedMode() && QueryFullScreenResolutionMode() != 0) || hadSubBackBuffer) {
    if (Graphics_D3D11_Device_SetupSubBackBuffer() != 0) return fail();
  }
  GraphicsModule.hardwareRenderingActive = 1;
  return 0;
}

// Maps Initialize's result to 0 or -1 for the back-end table.
int Graphics_D3D11_Device_TryInitialize() { return Graphics_D3D11_Device_Initialize() == -1 ? -1 : 0; }

int Graphics_D3D11_Device_AfterSetup() {
  Graphics_D3D11_StateCache_ReapplyAll();
  Graphics_D3D11_Target_Clear();
  return 0;
}

int Graphics_D3D11_Device_SetupGraphicsSystem() {
  ImageFilter_ResetShaderHandles();
  // Texture addressing left unset clamps.
  for (int* modes : {DrawSettings.addressModeU, DrawSettings.addressModeV, DrawSettings.addressModeW}) {
    for (int i = 0; i < 16; ++i) {
      if (modes[i] == 0) modes[i] = 3;
    }
  }
  // The defaults are set up, then every state is sent again, and only after that is the batch
  // reset.
  Graphics_D3D11_StateCache_SetupDefaults();
  Graphics_D3D11_StateCache_ReapplyAll();
  Graphics_D3D11_Batch_Reset();
  return 0;
}

int Graphics_D3D11_Device_SetFullscreen(int fullscreen) {
  // Only output window 0 is switched, and only when its recorded state differs from the request.
  IDXGISwapChain* swapChain = Graphics_D3D11_OutputWindow_SwapChain(0);
  int* state = Graphics_D3D11_OutputWindow_FullscreenState(0);
  if (!swapChain || !state || *state == fullscreen) return 0;
  if (fullscreen) {
    // Entering full screen targets the window's own output; leaving it passes no output.
    D3D11Api_SwapChain_SetFullscreenState(swapChain, 1, Graphics_D3D11_OutputWindow_Output(0));
  } else {
    D3D11Api_SwapChain_SetFullscreenState(swapChain, 0, nullptr);
  }
  *state = fullscreen;
  return 0;
}

// ---- Release ----

int Graphics_D3D11_Device_ReleaseHandleObjects() {
  // Handles of five kinds lose their device objects, while the handle records and their system
  // copies stay, so RecreateHandleObjects can rebuild them on a new device.
  const int types[] = {HANDLE_TYPE_GRAPH, HANDLE_TYPE_SHADOW_MAP, HANDLE_TYPE_VERTEX_BUFFER, HANDLE_TYPE_INDEX_BUFFER,
                       HANDLE_TYPE_SHADER};
  for (int type : types) {
    HandleForEachLiveSettled(type, [type](HANDLE_COMMON_HEAD* head) {
      switch (type) {
        case HANDLE_TYPE_GRAPH: {
          auto* graph = reinterpret_cast<GRAPH_HANDLE_DATA*>(head);
          if (!graph->image) break;
          Graphics_Api_ReleaseGraphTexture(graph->image);
          // A graph showing a movie also has its movie surface invalidated, when the back end
          // provides that call.
          if (graph->image->movieHandle >= 0 && D3D11DeviceCalls.InvalidateMovieSurface) {
            D3D11DeviceCalls.InvalidateMovieSurface(graph->image->movieHandle);
          }
          break;
        }
        case HANDLE_TYPE_SHADOW_MAP:
          Graphics_D3D11_ShadowMap_Release(reinterpret_cast<SHADOWMAP_HANDLE_DATA*>(head));
          break;
        case HANDLE_TYPE_VERTEX_BUFFER:
        case HANDLE_TYPE_INDEX_BUFFER: {
          // Only the device buffer is dropped; the pointer is cleared so a later rebuild sees it
          // as missing.
          ID3D11Buffer** buffer = Graphics_D3D11_BufferDeviceObject(reinterpret_cast<BUFFER_HANDLE_DATA*>(head));
          if (buffer && *buffer) {
            D3D11Api_ReleaseBuffer(*buffer);
            *buffer = nullptr;
          }
          break;
        }
        case HANDLE_TYPE_SHADER: {
          auto* shader = reinterpret_cast<SHADER_HANDLE_DATA*>(head);
          // Kind 0 is released as a vertex shader, 1 as a pixel shader and 2 as a geometry shader.
          void** object = Graphics_D3D11_ShaderDeviceObject(shader);
          if (!object || !*object) break;
          if (shader->kind == 0) D3D11Api_ReleaseVertexShader(static_cast<ID3D11VertexShader*>(*object));
          else if (shader->kind == 1) D3D11Api_ReleasePixelShader(static_cast<ID3D11PixelShader*>(*object));
          else if (shader->kind == 2) D3D11Api_ReleaseGeometryShader(static_cast<ID3D11GeometryShader*>(*object));
          *object = nullptr;
          break;
        }
      }
    });
  }
  // The state cache may still hold the released objects as bound, so it forgets them; a later bind
  // then does not match a stale pointer.
  Graphics_D3D11_StateCache_ForgetHandleObjects();
  return 0;
}

// The mask screen buffers go first, then the handles' device objects, then the device and
// everything made on it.
int Graphics_D3D11_Device_ReleaseObjects() {
  FreeMaskScreenBuffers();
  Graphics_D3D11_Device_ReleaseHandleObjects();
  Graphics_D3D11_Device_ReleaseAll();
  return 0;
}

int Graphics_D3D11_Device_Recreate(int modeFlag, int width, int height, int colourBits, int refreshRate) {
  // Device objects are released unless the device is kept across a screen mode change.
  if (!(GraphicsSettings.screenModeChanging && D3D11KeepDeviceOnModeChange)) Graphics_Api_ReleaseDeviceObjects();
  // modeFlag 1 applies the new size, colour depth and refresh rate; any other value restarts the
  // input system instead, when its calls are provided.
  if (modeFlag == 1) {
    SetMainScreenSize(width, height);
    GraphicsSettings.screenColorBits = colourBits;
    GraphicsSettings.screenRefreshRate = refreshRate;
  } else {
    if (D3D11DeviceCalls.InputSystemTerminate) D3D11DeviceCalls.InputSystemTerminate();
    if (D3D11DeviceCalls.InputSystemInitialize) D3D11DeviceCalls.InputSystemInitialize();
  }
  GraphicsSettings.fullScreenResolutionMode = ScreenMode.requestedResolutionMode;
  // After the device is back, handle objects are rebuilt from their system copies and the mask
  // screen is restored.
  Graphics_D3D11_Device_Initialize();
  Graphics_D3D11_RecreateHandleObjects();
  RestoreMaskScreen();
  if (!GraphicsSettings.screenModeChanging && D3D11KeepDeviceOnModeChange) {
    // The device was kept: its state and the program's graphs are brought back in place.
    Graphics_D3D11_Target_RebindRenderTargets();
    Graphics_D3D11_StateCache_ReapplyFull();
    DeleteUnrestorableGraphs();
    Graphics_RunRestoreCallback();
    Graphics_D3D11_StateCache_ReapplyAll();
    Graphics_CreateAllModelVertexBuffers(1);
    Graphics_ApplyLightsToDevice();
    SetDrawClipRect(DrawSettings.drawArea.left, DrawSettings.drawArea.top, DrawSettings.drawArea.right,
                    DrawSettings.drawArea.bottom);
    StoreWorldMatrixD(&Camera.world);
    StoreViewMatrixD(&Camera.view);
    StoreProjectionMatrixD(&Camera.projection);
    StorePostProjectionMatrixD(&Camera.postProjection);
    return 0;
  }
  // In a window, with no switch between window and full screen under way, the existing swap chain
  // is resized; otherwise it is remade.
  if (IsWindowedMode() && !MainWindow.windowModeChanging) {
    Graphics_D3D11_OutputWindow_Resize(0, width, height);
  } else {
    Graphics_D3D11_OutputWindow_RemakeSwapChain(0);
  }
  // The clip rectangle covers the new screen size.
  SetDrawClipRect(0, 0, width, height);
  // The model bases outlive the old device; their shared buffers are made on the new one.
  Graphics_CreateAllModelVertexBuffers(0);
  return 0;
}

int Graphics_D3D11_Device_ReleaseAll() {
  // Objects made on the device go first: model buffers, target lock, copy set-up, states, batch,
  // layouts, shaders and constant buffers.
  Graphics_ReleaseAllModelVertexBuffers();
  Graphics_D3D11_Target_Unlock();
  Graphics_D3D11_Texture_StretchRectRelease();
  Graphics_D3D11_Texture_FreeTransferMemory();
  Graphics_D3D11_StateCache_ReleaseStateObjects();
  Graphics_D3D11_Batch_ReleaseBuffers();
  Graphics_D3D11_InputLayout_Standard_Release();
  Graphics_D3D11_InputLayout_Model_Release();
  Graphics_D3D11_Shader_ReleaseAll();
  Graphics_D3D11_ConstantBuffer_DeleteLibrarySet();

  IDXGISwapChain* swapChain = Graphics_D3D11_OutputWindow_SwapChain(0);
  int* fullscreen = Graphics_D3D11_OutputWindow_FullscreenState(0);
  // Full screen is left before the swap chains are released, and the recorded state is cleared to
  // match.
  if (swapChain && fullscreen && *fullscreen) {
    D3D11Api_SwapChain_SetFullscreenState(swapChain, 0, nullptr);
    *fullscreen = 0;
  }

  Graphics_D3D11_DepthBuffer_Release();
  Graphics_D3D11_Device_ReleaseSubBackBuffer();
  if (M.lookupVolumeView) {
    D3D11Api_ReleaseShaderResourceView(M.lookupVolumeView);
    M.lookupVolumeView = nullptr;
  }
  if (M.lookupVolumeTexture) {
    D3D11Api_ReleaseTexture3D(M.lookupVolumeTexture);
    M.lookupVolumeTexture = nullptr;
  }
  // All 256 output window slots are released.
  for (int i = 0; i < 256; ++i) Graphics_D3D11_OutputWindow_Release(nullptr, i);

  // The device, factory and libraries go last because everything above was made from them;
  // D3D11Api_DumpObjects then runs on what is left.
  D3D11Api_ReleaseDevice();
  D3D11Api_ReleaseDXGIFactory();
  D3D11Api_FreeD3D11Library();
  D3D11Api_FreeDXGILibrary(1);
  D3D11Api_DumpObjects();

  // The state cache forgets all objects, so a new device starts without stale cached pointers.
  Graphics_D3D11_StateCache_ForgetAll();
  return 0;
}

int Graphics_D3D11_Device_Terminate() {
  // Terminate also frees the shader code, which ReleaseAll leaves for a later Recreate.
  Graphics_D3D11_Device_ReleaseAll();
  Graphics_D3D11_ShaderCode_Free();
  return 0;
}

// ---- Lookup volume texture ----

int Graphics_D3D11_Device_CreateLookupVolumeTexture() {
  // This needs a live device; without one it gives -1 and leaves the fields as they were.
  if (!M.device) return -1;
  M.lookupVolumeTexture = nullptr;
  M.lookupVolumeView = nullptr;
  // A 128-cube volume of RGBA8 texels: the row pitch is 512 bytes, a slice is 65536 bytes and the
  // whole volume is 8388608 bytes.
  constexpr UINT kSide = 128;
  constexpr UINT kRowPitch = kSide * 4;
  constexpr UINT kSlicePitch = kRowPitch * kSide;

  auto fail = [] {
    // Whatever was made is released and both fields are cleared, so the device keeps running
    // without the lookup texture.
    if (M.lookupVolumeView) D3D11Api_ReleaseShaderResourceView(M.lookupVolumeView);
    if (M.lookupVolumeTexture) D3D11Api_ReleaseTexture3D_ASync(M.lookupVolumeTexture, 0);
    M.lookupVolumeView = nullptr;
    M.lookupVolumeTexture = nullptr;
    return -1;
  };

  // One mip level, default usage and shader-resource binding only; the texture is made without
  // initial data and filled afterwards from system memory.
  D3D11_TEXTURE3D_DESC desc{kSide, kSide, kSide, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                            D3D11_BIND_SHADER_RESOURCE, 0, 0};
  if (D3D11Api_Device_CreateTexture3D_ASync(&desc, nullptr, &M.lookupVolumeTexture, 0) != S_OK) {
    M.lookupVolumeTexture = nullptr;
    LogWriteTextUTF16LE(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
    return fail();
  }

  D3D11_SHADER_RESOURCE_VIEW_DESC view{};
  view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
  view.Texture2D.MostDetailedMip = 0;
  view.Texture2D.MipLevels = 1;
  if (D3D11Api_Device_CreateShaderResourceView(M.lookupVolumeTexture, &view, &M.lookupVolumeView) != S_OK) {
    M.lookupVolumeView = nullptr;
    LogWriteTextUTF16LE(
        u"RGBカラーを輝度を最大にしたRGB値に変換する為のボリュームテクスチャ用シェーダーリソースビューの作成に失敗しました");
    return fail();
  }

  // One system-memory block holds every slice: 65536 bytes times 128 slices.
  auto* block = static_cast<uint8_t*>(TrackedAlloc(size_t{kSlicePitch} * kSide, __FILE__, __LINE__));
  if (!block) {
    LogWriteTextUTF16LE(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用メモリの確保に失敗しました\n");
    return fail();
  }
  Graphics_D3D11_FillLookupVolume(block);
  const D3D11_BOX box{0, 0, 0, kSide, kSide, kSide};
  // The whole volume is sent in one update with the same pitches as the block, and the block is
  // freed right after the call.
  D3D11Api_Context_UpdateSubresource_ASync(M.lookupVolumeTexture, 0, &box, block, kRowPitch, kSlicePitch, 0);
  TrackedFree(block);
  return 0;
}

// ---- The back end's table ----

namespace {

int ReleaseDeviceObjectsEntry() { return Graphics_D3D11_Device_ReleaseObjects(); }
// The argument is ignored; the batch is always flushed with -1 and 0.
int FlushVertexBufferEntry(int) { return Graphics_D3D11_Batch_Flush(-1, 0); }

// The dispatchers' arguments in the forms the back end's operations take.
int SetupSubBackBufferEntry(int) { return Graphics_D3D11_Target_PrepareSubBackBuffer(); }
// The dispatcher's index arguments and second shadow map are dropped; only the graph, the previous
// graph and the first shadow map reach the target call.
int SetRenderTargetEntry(int, int, int, GRAPH_HANDLE_DATA* graph, GRAPH_HANDLE_DATA* previous,
                         SHADOWMAP_HANDLE_DATA* shadowMap, SHADOWMAP_HANDLE_DATA*) {
  return Graphics_D3D11_Target_SetRenderTarget(graph, previous, shadowMap);
}
int ClearDrawTargetEntry(const RECT*) { return Graphics_D3D11_Target_Clear(); }
// The dispatcher's unused fourth and seventh arguments are dropped.
int LockDrawTargetEntry(const RECT* rect, BASEIMAGE* image, GRAPH_HANDLE_DATA* graph, int, int surface, int mip, int,
                        int tile) {
  return Graphics_D3D11_Target_Lock(rect, image, graph, surface, mip, tile);
}
int CopyDrawTargetToGraphEntry(GRAPH_HANDLE_DATA* destination, GRAPH_HANDLE_DATA* sourceGraph, int source, int surface,
                               int mip, int, int, const RECT* sourceRect, int destX, int destY) {
  return Graphics_D3D11_Texture_CopyRect(destination, sourceGraph, source, surface, mip, sourceRect, destX, destY);
}
// A graph set up by a queued load creates its textures through the hand-off to the main thread.
int CreateGraphTextureEntry(GRAPH_ORIG_DATA* image, void* asyncContext) {
  // A non-null load context turns on the asynchronous flag of texture creation.
  return Graphics_D3D11_Texture_Create(image, asyncContext ? 1 : 0);
}
int TransferImageToTextureEntry(GRAPH_HANDLE_DATA* graph, const RECT* rect, const BASEIMAGE* source,
                                const BASEIMAGE* alpha, int x, int y, int wholeImage, int blendImage,
                                int applyTransparentColor, void* asyncContext) {
  // The graph is passed by its handle number, and the flags are passed in the order the blit takes
  // them.
  return Graphics_D3D11_Texture_BltImage(rect, x, y, graph->head.handle, source, alpha, applyTransparentColor,
                                         blendImage, wholeImage, asyncContext ? 1 : 0);
}
int CreateShaderEntry(SHADER_HANDLE_DATA* shader) {
  // Shader creation takes its code from the handle record, with the handle's own async flag.
  return Graphics_D3D11_Shader_CreateFromCode(shader->head.handle, shader->kind, shader->code, shader->codeSize, 0,
                                              shader->asyncCreation);
}
int ReleaseConstantBufferEntry(HANDLE_COMMON_HEAD* record) {
  return Graphics_D3D11_ConstantBuffer_Release(reinterpret_cast<CONSTANT_BUFFER_HANDLE_DATA*>(record));
}
int ReleaseVertexIndexBufferEntry(HANDLE_COMMON_HEAD* record) {
  return Graphics_D3D11_Buffer_Release(reinterpret_cast<BUFFER_HANDLE_DATA*>(record));
}
int SetFogEnableEntry(int on) { return Graphics_D3D11_StateCache_SetFogEnable(on); }
// The front end asks whether a compressed kind is usable as it is; the check answers whether it needs conversion.
int CheckCompressedFormatEntry(GRAPH_ORIG_DATA* image, int kind, int* usable, int alphaKind, int* alphaUsable) {
  // Both start at 0 and pointers to both are always passed, so each answer is always written
  // before it is inverted for the front end.
  int convert = 0, alphaConvert = 0;
  Graphics_D3D11_Texture_CheckCompressedFormat(image, kind, &convert, alphaKind, &alphaConvert);
  if (usable) *usable = convert ? 0 : 1;
  if (alphaUsable) *alphaUsable = alphaConvert ? 0 : 1;
  return 0;
}
int DrawScreenVertexListEntry(const VERTEX2D* vertices, int count, int topology, GRAPH_HANDLE_DATA* graph,
                              int transparent) {
  // Screen vertex lists are drawn with the extra arguments of the prim call set to 0.
  return Graphics_D3D11_Prim_DrawScreenVertexList(vertices, count, topology, graph, 0, transparent, 0, 0);
}

GRAPHICS_API_BACK_END MakeDirect3D11BackEnd() {
  // b is value-initialised, so every operation not set below stays null.
  GRAPHICS_API_BACK_END b{};
  b.name = "Direct3D 11";
  b.TryInitialize = Graphics_D3D11_Device_TryInitialize;
  b.Terminate = Graphics_D3D11_Device_Terminate;
  b.SetupGraphicsSystem = Graphics_D3D11_Device_SetupGraphicsSystem;
  b.AfterSetup = Graphics_D3D11_Device_AfterSetup;
  b.ReleaseDeviceObjects = ReleaseDeviceObjectsEntry;
  b.RecreateDevice = Graphics_D3D11_Device_Recreate;
  b.FlushVertexBuffer = FlushVertexBufferEntry;
  b.IsDeviceReady = D3D11Api_IsDeviceCreated;
  // Each tile reserves room for one D3D11_GRAPH_TEXTURE in its device area.
  b.tileDeviceAreaBytes = static_cast<int>(sizeof(D3D11_GRAPH_TEXTURE));
  b.ReapplyDeviceState = Graphics_D3D11_ReapplyDeviceState;
  b.CheckDeviceLost = Graphics_D3D11_CheckDeviceLost;
  b.GetShaderModelVersion = Graphics_D3D11_GetShaderModelVersion;
  b.PresentFrame = Graphics_D3D11_Device_Present;
  b.SetupSubBackBuffer = SetupSubBackBufferEntry;
  b.AfterSetDrawTarget = Graphics_D3D11_Target_AfterSetDrawTarget;
  b.SetRenderTarget = SetRenderTargetEntry;
  b.SetRenderTargetIndex = Graphics_D3D11_Target_SetRenderTargetIndex;
  b.RefreshDrawTargetState = Graphics_D3D11_Target_RefreshState;
  b.ApplyTargetDepthBuffer = Graphics_D3D11_Target_ApplyDepthBuffer;
  b.ClearDrawTarget = ClearDrawTargetEntry;
  b.LockDrawTarget = LockDrawTargetEntry;
  b.UnlockDrawTarget = Graphics_D3D11_Target_Unlock;
  b.ReadPixel = Graphics_D3D11_Target_ReadPixel;
  b.CopyDrawTargetToGraph = CopyDrawTargetToGraphEntry;
  b.FillGraph = Graphics_D3D11_Texture_Fill;
  b.CreateGraphTexture = CreateGraphTextureEntry;
  b.ReleaseGraphTexture = Graphics_D3D11_Texture_Release;
  b.TransferImageToTexture = TransferImageToTextureEntry;
  b.ApplyBlendAndBright = Graphics_D3D11_StateCache_ApplyBlendAndBright;
  b.SetDrawAdditiveColor = Graphics_D3D11_StateCache_SetAddColor;
  b.SetDrawClipRect = Graphics_D3D11_StateCache_SetDrawArea;
  b.SetDrawFilterMode = Graphics_D3D11_StateCache_SetDrawFilterMode;
  b.SetTextureAddressMode = Graphics_D3D11_StateCache_SetTextureAddress;
  b.ApplyFogEnable = Graphics_D3D11_StateCache_ApplyFogEnable;
  b.SetFogEnable = SetFogEnableEntry;
  b.SetFogMode = Graphics_D3D11_StateCache_SetFogMode;
  b.SetFogColor = Graphics_D3D11_StateCache_SetFogColor;
  b.SetFogRange = Graphics_D3D11_StateCache_SetFogRange;
  b.SetLightEnable = Graphics_D3D11_StateCache_SetLightEnable;
  b.SetLightParam = Graphics_D3D11_StateCache_SetLightParam;
  b.ApplyViewMatrix = Graphics_D3D11_StateCache_ApplyViewMatrix;
  b.ApplyWorldMatrix = Graphics_D3D11_StateCache_ApplyWorldMatrix;
  b.ApplyProjection = Graphics_D3D11_StateCache_SetProjection;
  b.SetLighting = Graphics_D3D11_StateCache_SetLighting;
  b.SetViewMatrix = Graphics_D3D11_StateCache_SetViewMatrix;
  b.SetWorldMatrix = Graphics_D3D11_StateCache_SetWorldMatrix;
  b.SetMatrixByIndex = Graphics_D3D11_StateCache_SetTextureTransformAtStage;
  b.CreateShader = CreateShaderEntry;
  b.ReleaseShader = Graphics_D3D11_Shader_Release;
  b.ReleaseConstantBuffer = ReleaseConstantBufferEntry;
  b.WriteVertexBuffer = Graphics_D3D11_Buffer_WriteData;
  // Vertex and index buffers share one write routine.
  b.WriteIndexBuffer = Graphics_D3D11_Buffer_WriteData;
  b.ReleaseVertexIndexBuffer = ReleaseVertexIndexBufferEntry;
  b.ReleaseShadowMap = Graphics_D3D11_ShadowMap_Release;
  b.UpdateShadowMapParams = Graphics_D3D11_ShadowMap_UpdateParamConstants;
  b.UpdateShadowMapMatrices = Graphics_D3D11_ShadowMap_UpdateMatrixConstants;
  b.ShadowMapSlotsChanged = Graphics_D3D11_ShadowMap_SlotsChanged;
  b.SetBlendGraphTexture = Graphics_D3D11_Batch_SetBlendGraph;
  b.DrawFillBox = Graphics_D3D11_Prim_FillBox;
  b.DrawBoxOutline = Graphics_D3D11_Prim_DrawBoxOutline;
  b.DrawLine = Graphics_D3D11_Prim_DrawLine;
  b.DrawTriangle = Graphics_D3D11_Prim_DrawTriangle;
  b.DrawCircle = Graphics_D3D11_Prim_DrawCircle;
  b.DrawOval = Graphics_D3D11_Prim_DrawOval;
  b.DrawCircleThick = Graphics_D3D11_Prim_DrawCircleThick;
  b.DrawOvalThick = Graphics_D3D11_Prim_DrawOvalThick;
  b.MaskBuildSurfacesStep0 = Mask_D3D11_BuildSurfaces_Step0;
  b.MaskBuildSurfacesStep1 = Mask_D3D11_BuildSurfaces_Step1;
  b.MaskBuildSurfacesStep2 = Mask_D3D11_BuildSurfaces_Step2;
  b.MaskDrawBegin = Mask_D3D11_DrawBegin;
  b.MaskDrawEnd = Mask_D3D11_DrawEnd;
  b.MaskFillScreen = Mask_D3D11_FillScreen;
  b.MaskReleaseScreen = Mask_D3D11_ReleaseScreen;
  b.MaskSwitchDrawing = Mask_D3D11_SwitchMaskDrawing;
  b.MaskUploadPattern = Mask_D3D11_UploadMaskPattern;
  b.DrawFillQuad = Graphics_D3D11_Prim_FillQuad;
  b.DrawScreenVertexList = DrawScreenVertexListEntry;
  b.DrawGraph = Graphics_D3D11_Image_Draw;
  b.DrawGraphStretched = Graphics_D3D11_Image_DrawStretched;
  b.DrawGraphDeformed = Graphics_D3D11_Image_DrawDeformed;
  b.DrawGraphRotated = Graphics_D3D11_Image_DrawRotated;
  b.DrawGraphRotatedFast = Graphics_D3D11_Image_DrawRotatedFast;
  b.DrawGraphQuadList = Graphics_D3D11_Image_DrawQuadList;
  b.CheckCompressedFormat = CheckCompressedFormatEntry;
  return b;
}

}  // namespace

// The table is built once, during static initialisation.
const GRAPHICS_API_BACK_END Direct3D11BackEnd = MakeDirect3D11BackEnd();
