// The Direct3D 9 device start-up. "d3d9.dll" is a default module (the OpenGL shim) unless ZARV_NO_DIRECT3D9 or
// the tests take it away; without it the start-up fails at the first step and the front end draws in software.
#include "library/graphics/d3d9/d3d9_device.h"

#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "library/core/winapi_user.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_image_draw.h"
#include "library/graphics/d3d9/d3d9_mask.h"
#include "library/graphics/d3d9/d3d9_prim.h"
#include "library/graphics/d3d9/d3d9_device_loss.h"
#include "library/graphics/d3d9/d3d9_platform.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_shaders.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/d3d9/d3d9_sysmem_cache.h"
#include "library/graphics/d3d9/d3d9_handle_objects.h"
#include "library/graphics/d3d9/d3d9_target.h"
#include "library/graphics/d3d9/d3d9_texture_transfer.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/shader_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/device_shared/lookup_volume.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/draw_settings.h"
#include "library/image/color_code.h"
#include "library/image/mem_img.h"
#include "library/window/graphics_settings.h"
#include "library/window/window.h"
#include "platform/include/platform_modules.h"

#include <cstring>

namespace {

// Short alias for the module-wide Direct3D 9 state. Every function below reads and writes the
// device, the interfaces and the flags through it, so they all share this one record.
D3D9_MODULE_STATE& M = D3D9Module;

// These thin wrappers give the front end's circle, box and colour calls the plain function shapes
// that D3D9ProbeCalls holds. The span probe in Graphics_D3D9_Device_AfterSetup then draws and
// reads through that table rather than calling the front end directly.
int ProbePaintCircle(int x, int y, int radius, unsigned colour, int fill, int thickness) {
  return PaintCircle(x, y, radius, colour, fill, thickness);
}
int ProbePaintBox(int x1, int y1, int x2, int y2, unsigned colour, int fill) {
  return PaintBox(x1, y1, x2, y2, colour, fill);
}
unsigned ProbeColorCode(int red, int green, int blue) { return GetColorCode(red, green, blue); }

// Uses R5G6B5 when the adapter lists at least one display mode in that format, and X1R5G5B5
// otherwise. Requires M.direct3D to exist already.
D3DFORMAT SixteenBitFormat(UINT adapter) {
  return M.direct3D->GetAdapterModeCount(adapter, D3DFMT_R5G6B5) != 0 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
}

// Keeps the settings' colour depth and the memory-image default format in step. A depth of 32
// selects format 1, and any other value, 16 included, selects format 0.
void SetScreenDepth(int bits) {
  GraphicsSettings.screenColorBits = bits;
  SetMemImgDefaultFormat(bits == 32 ? 1 : 0);
}

// Logs which vertex processing the device was made with.
void LogVertexProcessing(DWORD behaviour) {
  LogWriteTextUTF16LE(behaviour == D3DCREATE_MIXED_VERTEXPROCESSING ? u"ハードウエア頂点演算を使用します\n"
                                                                     : u"ソフトウエア頂点演算を使用します\n");
}

// The device creation below clears M.mixedVertexProcessing after a failed first try. The retry
// that follows therefore asks for software vertex processing through this same call.
DWORD Behaviour() {
  return M.mixedVertexProcessing ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
}

}  // namespace

// Aggregate initialisation, so the four calls land in the field order of D3D9_PROBE_CALLS: circle,
// box, draw-target pixel read, colour code.
D3D9_PROBE_CALLS D3D9ProbeCalls{ProbePaintCircle, ProbePaintBox, ReadDrawTargetPixel, ProbeColorCode};

// Returns -1 when the module cannot be loaded, and Graphics_D3D9_Device_Initialize then fails
// before any Direct3D object exists. The handle stays in M.module until D3D9Api_FreeDLL.
int D3D9Api_LoadDLL() {
  M.module = win::LoadLibraryW(u"d3d9.dll");
  if (M.module == nullptr) {
    LogWriteTextUTF16LE(u"d3d9.dll の読み込みに失敗しました\n");
    return -1;
  }
  return 0;
}

// A second call, or a call after a failed load, finds no module and returns 0 without logging.
int D3D9Api_FreeDLL() {
  if (M.module == nullptr) return 0;
  LogWriteTextUTF16LE(u"d3d9.dll の解放 1\n");
  win::FreeLibrary(M.module);
  M.module = nullptr;
  return 0;
}

// Prefers IDirect3D9Ex unless GraphicsModule.direct3D9NoEx is set, and stores it in both
// M.direct3DEx and M.direct3D so later code can use either pointer. It falls back to
// Direct3DCreate9 when the Ex entry point is missing or fails. It returns -1 only when that plain
// path fails as well.
int D3D9Api_Direct3D_Create() {
  // Any earlier object is released first. The loop in Graphics_D3D9_Device_Initialize calls this
  // function again after an Ex device creation failed.
  if (M.direct3D != nullptr) D3D9Api_Direct3D_Release();
  M.direct3D = nullptr;
  M.direct3DEx = nullptr;
  if (!GraphicsModule.direct3D9NoEx) {
    LogWriteTextUTF16LE(u"IDirect3D9Ex オブジェクトを取得します.... ");
    auto createEx = reinterpret_cast<PFN_DIRECT3D_CREATE9_EX>(win::GetProcAddress(M.module, "Direct3DCreate9Ex"));
    IDirect3D9Ex* ex = nullptr;
    // A success code that comes with a null object is treated as a failure, so the plain path
    // runs.
    if (createEx != nullptr && createEx(D3D_SDK_VERSION, &ex) == D3D_OK && ex != nullptr) {
      M.direct3DEx = ex;
      M.direct3D = ex;
    }
  }
  if (M.direct3D == nullptr) {
    LogWriteTextUTF16LE(u"IDirect3D9 オブジェクトを取得します.... ");
    auto create = reinterpret_cast<PFN_DIRECT3D_CREATE9>(win::GetProcAddress(M.module, "Direct3DCreate9"));
    if (create == nullptr) {
      LogWriteTextUTF16LE(u"Direct3DCreate9 APIのアドレス取得に失敗しました\n");
      return -1;
    }
    M.direct3D = create(D3D_SDK_VERSION);
    if (M.direct3D == nullptr) {
      LogWriteTextUTF16LE(u"IDirect3D9 オブジェクトの取得に失敗しました\n");
      return -1;
    }
  }
  LogWriteTextUTF16LE(u"成功\n");
  return 0;
}

// Builds the present parameters for an exclusive (full-screen) or windowed device, reads the HAL
// caps to choose vertex processing, and creates the device, with one retry in software vertex
// processing. It then clears and presents the first frames. Returns 0 on success. Returns -1 for
// an unsupported depth or a failed plain device. Returns -2 for a failed Ex device.
int D3D9Api_Direct3D_CreateDevice() {
  WinAPI_EnsureLoaded();
  D3DPRESENT_PARAMETERS p{};
  D3DDISPLAYMODEEX mode{};
  const UINT adapter = D3D9_SelectedAdapter();
  const bool exclusive = !D3D9_IsWindowedDevice();
  int width = 0, height = 0;
  GetGraphModeSize(&width, &height);
  if (exclusive) {
    DISPLAY_MODE chosen{};
    Graphics_SelectFullScreenDisplayMode(&chosen);
    // Only 16- and 32-bit modes are accepted. Any other depth returns -1, and
    // Graphics_D3D9_Device_Setup then retries after forcing 32 bits.
    if (chosen.colorBits != 16 && chosen.colorBits != 32) {
      LogWriteTextUTF16LE(u"非対応のバックバッファービット深度が指定されました\n");
      return -1;
    }
    p.BackBufferWidth = static_cast<UINT>(chosen.width);
    p.BackBufferHeight = static_cast<UINT>(chosen.height);
    p.BackBufferFormat = chosen.colorBits == 16 ? SixteenBitFormat(adapter) : D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 0;
    p.FullScreen_RefreshRateInHz = static_cast<UINT>(chosen.refreshRate);
    // The extended mode mirrors the present parameters. Its first field is the structure's Size,
    // which is 24 bytes for its six 4-byte members.
    mode = D3DDISPLAYMODEEX{24, p.BackBufferWidth, p.BackBufferHeight, p.FullScreen_RefreshRateInHz,
                            p.BackBufferFormat, D3DSCANLINEORDERING_PROGRESSIVE};
    LogWriteFormatUTF16LE(u"画面解像度を %u x %u  リフレッシュレートを %dHz に変更します", p.BackBufferWidth,
                          p.BackBufferHeight, chosen.refreshRate);
    SetWindowAeroFlag(0);
    if (WinAPI.dwmapi.DwmEnableComposition != nullptr) {
      LogWriteTextUTF16LE(u"Desktop Window Manager を無効にしました\n");
    }
  } else {
    p.BackBufferWidth = static_cast<UINT>(width);
    p.BackBufferHeight = static_cast<UINT>(height);
    // A windowed device whose window is not in windowed mode gets the selected display mode's size
    // for its back buffer, not the graph mode size.
    if (!IsWindowedMode()) {
      DISPLAY_MODE chosen{};
      Graphics_SelectFullScreenDisplayMode(&chosen);
      p.BackBufferWidth = static_cast<UINT>(chosen.width);
      p.BackBufferHeight = static_cast<UINT>(chosen.height);
    }
    // The display mode of the adapter the device is made on (not of adapter 0).
    D3DDISPLAYMODE display{};
    M.direct3D->GetAdapterDisplayMode(adapter, &display);
    // The windowed back buffer takes the desktop's format, and the screen depth follows it:
    // X8R8G8B8 gives 32, the three 5-bit-per-channel formats give 16, and any other format leaves
    // the depth unchanged.
    p.BackBufferFormat = display.Format;
    if (display.Format == D3DFMT_X8R8G8B8) {
      SetScreenDepth(32);
    } else if (display.Format == D3DFMT_R5G6B5 || display.Format == D3DFMT_X1R5G5B5 ||
               display.Format == D3DFMT_A1R5G5B5) {
      SetScreenDepth(16);
    }
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = 1;
    SetWindowAeroFlag(1);
  }
  p.BackBufferCount = 1;
  p.MultiSampleType = D3DMULTISAMPLE_NONE;
  p.hDeviceWindow = GetDrawTargetWindowHandle();
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  // With flipWithoutVBlank set, frames are presented at once. Otherwise each Present waits for one
  // vertical blank.
  p.PresentationInterval = GraphicsSettings.flipWithoutVBlank ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;

  D3DCAPS9 hal{};
  D3D9Api_Direct3D_GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &hal);
  M.halVertexShaderVersion = hal.VertexShaderVersion;
  // Mixed vertex processing is requested only when both shader versions are at least 2.0. The low
  // 16 bits hold major and minor, so 0xFFFE0300 masks to 0x300 (3.0) and passes, while 0xFFFE0101
  // gives 0x101 and fails.
  M.mixedVertexProcessing = (hal.VertexShaderVersion & 0xFFFF) >= 0x200 && (hal.PixelShaderVersion & 0xFFFF) >= 0x200;

  const HWND focus = GetMainWindowHwnd();
  if (M.direct3DEx != nullptr) {
    LogWriteTextUTF16LE(u"IDirect3DDevice9Ex オブジェクトを取得します.... ");
    IDirect3DDevice9Ex* device = nullptr;
    D3DDISPLAYMODEEX* exMode = exclusive ? &mode : nullptr;
    // The first try uses the chosen behaviour. On failure vertex processing drops to software and
    // one retry follows. The full-screen mode is passed only for an exclusive device.
    if (M.direct3DEx->CreateDeviceEx(adapter, D3DDEVTYPE_HAL, focus, Behaviour(), &p, exMode, &device) != D3D_OK) {
      M.mixedVertexProcessing = 0;
      device = nullptr;
      if (M.direct3DEx->CreateDeviceEx(adapter, D3DDEVTYPE_HAL, focus, Behaviour(), &p, exMode, &device) != D3D_OK) {
        // Setting direct3D9NoEx and returning -2 makes Graphics_D3D9_Device_Initialize create a
        // plain IDirect3D9 and run the setup again. The plain branch below returns only 0 or -1.
        GraphicsModule.direct3D9NoEx = 1;
        LogWriteTextUTF16LE(u"Direct3DDevice9Ex の作成に失敗しました\n");
        return -2;
      }
    }
    LogVertexProcessing(Behaviour());
    M.deviceEx = device;
    M.device = device;
    // Limits the frames the Ex device may queue ahead of the display to one.
    device->SetMaximumFrameLatency(1);
  } else {
    LogWriteTextUTF16LE(u"IDirect3DDevice9 オブジェクトを取得します.... ");
    IDirect3DDevice9* device = nullptr;
    if (M.direct3D->CreateDevice(adapter, D3DDEVTYPE_HAL, focus, Behaviour(), &p, &device) != D3D_OK) {
      M.mixedVertexProcessing = 0;
      device = nullptr;
      if (M.direct3D->CreateDevice(adapter, D3DDEVTYPE_HAL, focus, Behaviour(), &p, &device) != D3D_OK) {
        LogWriteTextUTF16LE(u"Direct3DDevice9 の作成に失敗しました\n");
        return -1;
      }
    }
    LogVertexProcessing(Behaviour());
    M.device = device;
  }

  // The first picture: the background colour where the screen fills the window, black around a scaled one.
  const bool background = IsWindowedMode() || QueryFullScreenResolutionMode() == 2;
  // Channels are read as red, green, blue, alpha and packed as ARGB. For example, {10, 20, 30,
  // 255} gives 0xFF0A141E. When the background does not apply, the clear colour is black (0).
  const int* c = BackgroundColorRGBA;
  const D3DCOLOR clear = background ? static_cast<D3DCOLOR>((c[3] & 0xFF) << 24 | (c[0] & 0xFF) << 16 |
                                                            (c[1] & 0xFF) << 8 | (c[2] & 0xFF))
                                    : 0;
  // Z is enabled before any clear. Only the target is cleared here, because the depth buffer is
  // made later.
  D3D9Api_Device_SetRenderState(D3DRS_ZENABLE, 1);
  // The back buffer is cleared four times and presented after the first three clears only. The
  // last clear stays in the back buffer for the first real frame.
  for (int i = 0; i < 4; ++i) {
    D3D9Api_Device_Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    if (i < 3) M.device->Present(nullptr, nullptr, GetDrawTargetWindowHandle(), nullptr);
  }
  M.device->GetSwapChain(0, &M.swapChain);
  std::memset(GraphicsDeviceCaps.apiName, 0, sizeof GraphicsDeviceCaps.apiName);
  // apiName is zeroed first, so the copied name and its terminator leave no bytes of a longer
  // earlier name behind.
  std::memcpy(GraphicsDeviceCaps.apiName, u"DirectX 9", sizeof(u"DirectX 9"));
  return 0;
}

// Drops any old device and then tries to create one. On -1 it retries up to three more times, and
// each change stays in place for the later tries: 32-bit depth, then 800 x 600, then 1024 x 768. A
// -2 ends the loop at once and goes back to the caller.
int Graphics_D3D9_Device_Setup() {
  WinAPI_EnsureLoaded();
  // Requires a successful D3D9Api_Direct3D_Create. Without it the function returns -1 before
  // touching the device.
  if (M.direct3D == nullptr) return -1;
  D3D9Api_Device_Release();
  // The released device took any open scene with it, so the scene flag and the scene bookkeeping
  // are reset before the new device is made.
  M.sceneOpen = 0;
  Graphics_D3D9_Scene_Forget();

  int result = D3D9Api_Direct3D_CreateDevice();
  for (int attempt = 1; result == -1 && attempt < 4; ++attempt) {
    if (attempt == 1) SetScreenDepth(32);
    if (attempt == 2) SetMainScreenSize(800, 600);
    if (attempt == 3) SetMainScreenSize(1024, 768);
    result = D3D9Api_Direct3D_CreateDevice();
  }
  if (result != 0) return result;

  DDraw7Api_MeasureVSyncPeriod();
  // The new device has nothing bound.
  Graphics_D3D9_StateCache_ForgetBindings();
  D3D9Api_Device_GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &M.backBuffer);
  LogWriteTextUTF16LE(u"成功\n");
  // For an exclusive device the adapter's monitor rectangle becomes the display origin. If the
  // lookup fails, the earlier value is kept.
  if (!D3D9_IsWindowedDevice()) {
    HMONITOR monitor = D3D9Api_Direct3D_GetAdapterMonitor(D3D9_SelectedAdapter());
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (monitor != nullptr && WinAPI_GetMonitorInfoW(monitor, &info)) {
      ScreenMode.displayOrigin = info.rcMonitor;
    }
  }
  // The setup result from here on is whatever reading the formats and caps returns.
  return Graphics_D3D9_Device_ReadFormatsAndCaps();
}

int Graphics_D3D9_Device_CreateDepthBuffer() {
  if (M.depthBuffer != nullptr) M.depthBuffer->Release();
  M.depthBuffer = nullptr;
  LogWriteTextUTF16LE(u"Ｚバッファを作成します.... ");
  int width = 0, height = 0;
  GetGraphModeSize(&width, &height);
  // Each side rounds up to a power of two at or above the graph mode size. For example, 800 x 600
  // gives 1024 x 1024, and a size of 0 leaves 1.
  UINT w = 1, h = 1;
  while (w < static_cast<UINT>(width)) w *= 2;
  while (h < static_cast<UINT>(height)) h *= 2;
  const int bits = M.depthBufferBits == 0 ? 16 : M.depthBufferBits;
  M.depthBufferBits = bits;
  const D3DFORMAT format = bits == 32   ? D3D9FormatChoices.depth32
                           : bits == 24 ? D3D9FormatChoices.depth24
                                        : D3D9FormatChoices.depth16;
  if (D3D9Api_Device_CreateDepthStencilSurface(w, h, format, D3DMULTISAMPLE_NONE, 0, 1, &M.depthBuffer, nullptr) !=
      D3D_OK) {
    M.depthBuffer = nullptr;
    LogWriteTextUTF16LE(u"Ｚバッファの作成に失敗しました\n");
    return -1;
  }
  // The new buffer is bound and then cleared to depth 1.0, so the first draw starts from the far
  // plane.
  D3D9Api_Device_SetDepthStencilSurface(M.depthBuffer);
  D3D9Api_Device_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  LogWriteTextUTF16LE(u"成功\n");
  return 0;
}

// Releases model buffers, declarations and shaders while the device still exists. It then restores
// a changed display mode, releases the held surfaces and the lookup, the device, the Direct3D
// object, DirectDraw and the DLL. Each pointer released here is checked and then nulled, so the
// function also runs on a partly started device, as the fail path in
// Graphics_D3D9_Device_Initialize needs.
int Graphics_D3D9_Device_ReleaseAll() {
  WinAPI_EnsureLoaded();
  Graphics_ReleaseAllModelVertexBuffers();
  Graphics_D3D9_VertexDeclaration_Terminate();
  Graphics_D3D9_Shader_ReleaseAll();
  if (ScreenMode.displayChanged) {
    ScreenMode.displayChanged = 0;
    // ChangeDisplaySettingsA with null and 0 returns the display to its registry mode. It is
    // called only when user32 provides the function.
    if (auto change = WINAPI_FN(user32, ChangeDisplaySettingsA)) change(nullptr, 0);
  }
  if (M.depthBuffer != nullptr) M.depthBuffer->Release();
  M.depthBuffer = nullptr;
  Graphics_D3D9_Scene_Forget();
  if (M.backBuffer != nullptr) M.backBuffer->Release();
  M.backBuffer = nullptr;
  if (M.brightnessLookup != nullptr) M.brightnessLookup->Release();
  M.brightnessLookup = nullptr;
  D3D9Api_Device_Release();
  M.sceneOpen = 0;
  D3D9Api_Direct3D_Release();
  DDraw7Api_Release();
  D3D9Api_FreeDLL();
  Graphics_FreeDisplayList();
  return 0;
}

// Order matters: the DLL and DirectDraw come first, then the Direct3D object and the device, then
// the depth buffer, then the shaders and the objects that depend on them. hardwareRenderingActive
// becomes 1 only after every step has succeeded.
int Graphics_D3D9_Device_Initialize() {
  GraphicsModule.hardwareRenderingActive = 0;
  // A start that fails after the capabilities were read must not leave them to the software renderer; nor the
  // screen depth and sizes that the device attempts tried (32 bits, 800 x 600, 1024 x 768): with no device, the
  // software renderer draws at the game's own size.
  const int width = GraphicsSettings.screenWidth, height = GraphicsSettings.screenHeight;
  const int bits = GraphicsSettings.screenColorBits;
  // Resizes only when the width or height differs, and resets the depth only when it differs, so a
  // start that changed neither calls neither.
  auto fail = [width, height, bits] {
    Graphics_D3D9_Device_ReleaseAll();
    GraphicsDeviceCaps = GRAPHICS_DEVICE_INFO{};
    if (GraphicsSettings.screenWidth != width || GraphicsSettings.screenHeight != height) {
      SetMainScreenSize(width, height);
    }
    if (GraphicsSettings.screenColorBits != bits) SetScreenDepth(bits);
    return -1;
  };
  if (D3D9Api_LoadDLL() < 0 || DDraw7Api_Create() < 0) return fail();
  int setup = -2;
  // -2 means the Ex device failed and direct3D9NoEx is now set. The next pass therefore creates a
  // plain IDirect3D9, whose device path cannot return -2 again.
  while (setup == -2) {
    if (D3D9Api_Direct3D_Create() < 0) return fail();
    setup = Graphics_D3D9_Device_Setup();
  }
  if (setup != 0 || Graphics_D3D9_Device_CreateDepthBuffer() < 0) return fail();
  Graphics_D3D9_Shader_CreateBaseShaders();
  // The vertex declarations, the brightness lookup and the sub back buffer are made only when the
  // base shaders are available. The sub back buffer is made only for an exclusive device.
  if (GraphicsShadersAvailable) {
    Graphics_D3D9_VertexDeclaration_Create();
    Graphics_D3D9_Device_CreateBrightnessLookup();
    if (!D3D9_IsWindowedDevice()) Graphics_D3D9_Device_SetupSubBackBuffer();
  }
  GraphicsModule.hardwareRenderingActive = 1;
  return 0;
}

// Shader constants are set up and the library set is applied only after the device exists, so a
// failed start touches neither.
int Graphics_D3D9_Initialize() {
  if (Graphics_D3D9_Device_Initialize() < 0) return -1;
  Graphics_D3D9_ShaderConst_Initialize(&D3D9ShaderConstants);
  Graphics_D3D9_ShaderConst_ApplySets(&D3D9ShaderConstants, 1 << D3D9_CONSTANT_SET_LIBRARY);
  return 0;
}

// Reapplies the cached state, then chooses span offsets. Both offsets start at -0.5. A failed
// probe moves the start offset to -0.1, and a second failure moves it to 0.0. The end offset stays
// at -0.5 in every case.
int Graphics_D3D9_Device_AfterSetup() {
  Graphics_D3D9_StateCache_ReapplyAll();
  M.spanStartOffset = -0.5f;
  M.spanEndOffset = -0.5f;
  const D3D9_PROBE_CALLS& c = D3D9ProbeCalls;
  const int bg = GraphicsSettings.backgroundColor;
  // Lit at (5, 16) means the span started a pixel early; dark at (26, 16) that it ended one early. The device's
  // pixel read sets the alpha byte, so black reads 0xFF000000: only the colour bits tell lit from dark (compared
  // whole, every try would count as failed and the probe would always end at 0). The circle is drawn on black:
  // the screen was cleared to the background colour, and any colour but black read as lit at (5, 16), so a game
  // with a grey background always got the offset 0.
  auto probe = [&] {
    c.PaintBox(5, 5, 28, 28, c.GetColorCode(0, 0, 0), 1);
    c.PaintCircle(16, 16, 10, c.GetColorCode(255, 255, 255), 1, 1);
    const int left = c.ReadPixel(5, 16) & 0xFFFFFF;
    const int right = c.ReadPixel(26, 16) & 0xFFFFFF;
    // The box is repainted in the game's background colour, unpacked as 0xRRGGBB, so the probe
    // leaves no mark on the screen.
    c.PaintBox(5, 5, 28, 28, c.GetColorCode(bg >> 16 & 0xFF, bg >> 8 & 0xFF, bg & 0xFF), 1);
    return left != 0 || right == 0;
  };
  if (probe()) {
    M.spanStartOffset = -0.1f;
    if (probe()) M.spanStartOffset = 0.0f;
  }
  return 0;
}

// Fills a system-memory 128 x 128 x 128 X8R8G8B8 volume and copies it into a default-pool volume
// with UpdateTexture, because a default-pool texture without dynamic usage cannot be locked.
// Returns -1 without a device or on any failure, and M.brightnessLookup is then left null.
int Graphics_D3D9_Device_CreateBrightnessLookup() {
  if (M.device == nullptr) return -1;
  if (M.brightnessLookup != nullptr) M.brightnessLookup->Release();
  M.brightnessLookup = nullptr;
  IDirect3DVolumeTexture9* source = nullptr;
  auto fail = [&](const char16_t* text) {
    LogWriteTextUTF16LE(text);
    if (source != nullptr) source->Release();
    if (M.brightnessLookup != nullptr) M.brightnessLookup->Release();
    M.brightnessLookup = nullptr;
    return -1;
  };
  if (D3D9Api_Device_CreateVolumeTexture(128, 128, 128, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &M.brightnessLookup,
                                         nullptr) != D3D_OK) {
    M.brightnessLookup = nullptr;
    return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
  }
  if (D3D9Api_Device_CreateVolumeTexture(128, 128, 128, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &source,
                                         nullptr) != D3D_OK) {
    source = nullptr;
    return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャの作成に失敗しました\n");
  }
  D3DLOCKED_BOX box{};
  if (source->LockBox(0, &box, nullptr, 0) != D3D_OK) {
    return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャのロックに失敗しました\n");
  }
  // The texels are those of the Direct3D 11 lookup; only the locked box's pitches may differ.
  std::vector<uint8_t> texels(128 * 128 * 512);
  Graphics_D3D11_FillLookupVolume(texels.data());
  for (int z = 0; z < 128; ++z) {
    for (int y = 0; y < 128; ++y) {
      // Copies row by row because the locked box's RowPitch and SlicePitch may be larger than the
      // packed 512 and 65536.
      std::memcpy(static_cast<uint8_t*>(box.pBits) + static_cast<size_t>(z) * box.SlicePitch +
                      static_cast<size_t>(y) * box.RowPitch,
                  texels.data() + static_cast<size_t>(z) * 65536 + static_cast<size_t>(y) * 512, 512);
    }
  }
  source->UnlockBox(0);
  // The source is released right after the copy. On success M.brightnessLookup holds the only
  // reference kept here.
  D3D9Api_Device_UpdateTexture(source, M.brightnessLookup);
  source->Release();
  return 0;
}

namespace {

using ELEMENT = D3DVERTEXELEMENT9;

// Every element is on stream 0 with the default method. The offset and usage index are narrowed to
// the structure's field types.
constexpr ELEMENT E(int offset, D3DDECLTYPE type, D3DDECLUSAGE usage, int index = 0) {
  return ELEMENT{0, static_cast<WORD>(offset), type, D3DDECLMETHOD_DEFAULT, usage, static_cast<uint8_t>(index)};
}

// Fixed declaration i, ended with D3DDECL_END.
std::vector<ELEMENT> FixedElements(int i) {
  const ELEMENT position4 = E(0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION);
  switch (i) {
    case 0:
    case 2:
      return {position4, E(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR), E(20, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
              D3DDECL_END};
    case 1:
      return {position4, E(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR), D3DDECL_END};
    case 3:
    case 4:
      return {position4,
              E(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
              E(20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1),
              E(24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
              E(32, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1),
              D3DDECL_END};
    case 5:
      return {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
              D3DDECL_END};
    case 6:
      return {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
              E(16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD), D3DDECL_END};
    case 7:
    case 10:
      return {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
              E(12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
              E(24, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
              E(28, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1),
              E(32, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
              E(40, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1),
              D3DDECL_END};
    case 8:
    case 11:
      return {E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
              E(12, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 1),
              E(28, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
              E(40, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT),
              E(52, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL),
              E(64, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
              E(68, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1),
              E(72, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
              E(80, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1),
              D3DDECL_END};
    default: {  // 9: eight coordinate sets
      std::vector<ELEMENT> v{position4, E(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR)};
      for (int n = 0; n < 8; ++n) v.push_back(E(20 + 8 * n, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, n));
      v.push_back(D3DDECL_END);
      return v;
    }
  }
}

// Model declaration (bump * 3 + skin) * 9 + extra.
std::vector<ELEMENT> ModelElements(int bump, int skin, int extra) {
  std::vector<ELEMENT> v{E(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION)};
  int at = 12;
  if (skin >= 1) {
    v.push_back(E(at, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES));
    at += 4;
    if (skin == 2) {
      v.push_back(E(at, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 1));
      at += 4;
    }
    v.push_back(E(at, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT));
    at += 16;
    if (skin == 2) {
      v.push_back(E(at, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT, 1));
      at += 16;
    }
  }
  if (bump) {
    v.push_back(E(at, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT));
    v.push_back(E(at + 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL));
    at += 24;
  }
  v.push_back(E(at, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL));
  v.push_back(E(at + 12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR));
  v.push_back(E(at + 16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1));
  at += 20;
  for (int k = 0; k < extra; ++k) v.push_back(E(at + 16 * k, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, k));
  v.push_back(D3DDECL_END);
  return v;
}

}  // namespace

std::vector<D3DVERTEXELEMENT9> Graphics_D3D9_FixedDeclarationElements(int index) { return FixedElements(index); }

// Index 0..53 splits as bump = index / 27, skin = index / 9 % 3 and extra = index % 9. For
// example, 40 gives bump 1, skin 1 and extra 4.
std::vector<D3DVERTEXELEMENT9> Graphics_D3D9_ModelDeclarationElements(int index) {
  return ModelElements(index / 27, index / 9 % 3, index % 9);
}

// Releases the old declarations first, then makes 12 fixed and 54 model declarations into M's
// arrays. The 54 comes from 2 bump values × 3 skin values × 9 extra counts.
int Graphics_D3D9_VertexDeclaration_Create() {
  Graphics_D3D9_VertexDeclaration_Terminate();
  for (int i = 0; i < 12; ++i) {
    const auto elements = FixedElements(i);
    D3D9Api_Device_CreateVertexDeclaration(elements.data(), &M.fixedDeclarations[i]);
  }
  for (int i = 0; i < 54; ++i) {
    const auto elements = Graphics_D3D9_ModelDeclarationElements(i);
    D3D9Api_Device_CreateVertexDeclaration(elements.data(), &M.modelDeclarations[i]);
  }
  return 0;
}

int Graphics_D3D9_VertexDeclaration_Terminate() {
  if (M.device != nullptr) {
    // Nothing may stay bound to a declaration that goes.
    Graphics_D3D9_StateCache_ResetVertexShader(0);
    Graphics_D3D9_StateCache_ResetPixelShader(0);
  }
  // One loop walks both arrays and tells them apart by the address of the first element, which
  // picks a count of 54 or 12.
  for (auto* list : {&M.modelDeclarations[0], &M.fixedDeclarations[0]}) {
    const int count = list == &M.modelDeclarations[0] ? 54 : 12;
    for (int i = 0; i < count; ++i) {
      if (list[i] != nullptr) list[i]->Release();
      list[i] = nullptr;
    }
  }
  return 0;
}

namespace {

// Adapters from the back-end table's signatures to this module's calls. Unused parameters are
// dropped, and a few arguments are reordered or fixed.
int IsDeviceReady() { return D3D9Api_IsDeviceCreated(); }
// The front end's screen vertex lists are 2-D, of the graph's first tile.
int DrawScreenVertexList(const VERTEX2D* vertices, int count, int type, GRAPH_HANDLE_DATA* graph, int transparent) {
  return Graphics_D3D9_Prim_DrawScreenVertexList(vertices, count, type, graph, transparent, 0, 0);
}
int SetupGraphicsSystem() { return Graphics_D3D9_StateCache_Reset(); }
int ReleaseDeviceObjects() { return Graphics_D3D9_Device_ReleaseForReset(); }
int CreateGraphTexture(GRAPH_ORIG_DATA* image, void* asyncContext) {
  return Graphics_D3D9_Texture_Create(image, asyncContext);
}
int ClearDrawTarget(const RECT* rect) { return Graphics_D3D9_Target_Clear(rect); }
int LockDrawTarget(const RECT* rect, BASEIMAGE* image, GRAPH_HANDLE_DATA* graph, int, int surface, int mip,
                   int readOnly, int tile) {
  return Graphics_D3D9_Target_Lock(rect, image, graph, surface, mip, readOnly, tile);
}
int CopyDrawTargetToGraph(GRAPH_HANDLE_DATA* destination, GRAPH_HANDLE_DATA* sourceGraph, int, int surface, int, int,
                          int, const RECT* sourceRect, int destX, int destY) {
  // Only the destination, source, surface, rectangle and position are passed on. The third
  // argument is always 0.
  return Graphics_D3D9_Texture_CopyRect(destination, sourceGraph, 0, surface, sourceRect, destX, destY);
}
int ReleaseVertexIndexBuffer(HANDLE_COMMON_HEAD* record) {
  return Graphics_D3D9_Buffer_Release(reinterpret_cast<BUFFER_HANDLE_DATA*>(record));
}
int TransferImageToTexture(GRAPH_HANDLE_DATA* graph, const RECT* rect, const BASEIMAGE* source, const BASEIMAGE* alpha,
                           int x, int y, int wholeImage, int blendImage, int applyTransparentColor, void* asyncContext) {
  // The graph is passed by its handle, and wholeImage is normalised to 0 or 1 before the texture
  // call.
  return Graphics_D3D9_Texture_BltImage(rect, x, y, graph->head.handle, source, alpha, blendImage,
                                        applyTransparentColor, wholeImage ? 1 : 0, asyncContext);
}

// Fills the front end's table of back-end entry points. Fields not assigned stay null from the
// value initialisation. Any entry assigned after Graphics_D3D9_FillPlatformEntries takes its value
// from the lines below, whatever that call wrote.
GRAPHICS_API_BACK_END MakeDirect3D9BackEnd() {
  GRAPHICS_API_BACK_END b{};
  b.name = "Direct3D 9";
  // The per-tile device area is sized to hold one D3D9_TEXTURE_RECORD.
  b.tileDeviceAreaBytes = static_cast<int>(sizeof(D3D9_TEXTURE_RECORD));
  b.TryInitialize = Graphics_D3D9_Initialize;
  b.Terminate = Graphics_D3D9_Device_Terminate;
  b.ReleaseDeviceObjects = ReleaseDeviceObjects;
  b.RecreateDevice = Graphics_D3D9_Device_Recreate;
  b.CheckDeviceLost = Graphics_D3D9_Device_CheckLost;
  b.ReleaseIdleMemoryCaches = Graphics_D3D9_SysMemCache_ReleaseIdle;
  b.ReleaseMemoryCaches = Graphics_D3D9_SysMemCache_ReleaseAll;
  b.ReapplyDeviceState = Graphics_D3D9_ReapplyDeviceState;
  b.CreateGraphTexture = CreateGraphTexture;
  b.ReleaseGraphTexture = Graphics_D3D9_Texture_Release;
  b.TransferImageToTexture = TransferImageToTexture;
  b.ClearDrawTarget = ClearDrawTarget;
  b.LockDrawTarget = LockDrawTarget;
  b.UnlockDrawTarget = Graphics_D3D9_Target_Unlock;
  b.ReadPixel = Graphics_D3D9_Target_ReadPixel;
  b.CopyDrawTargetToGraph = CopyDrawTargetToGraph;
  b.ApplyTargetDepthBuffer = Graphics_D3D9_Target_ApplyDepthBuffer;
  b.UpdateMovieGraphSurface = Graphics_D3D9_Texture_CopyMovieFrame;
  b.WriteVertexBuffer = Graphics_D3D9_Buffer_WriteVertexData;
  b.WriteIndexBuffer = Graphics_D3D9_Buffer_WriteIndexData;
  b.ReleaseVertexIndexBuffer = ReleaseVertexIndexBuffer;
  b.ReleaseShadowMap = Graphics_D3D9_ShadowMap_Release;
  b.CheckCompressedFormat = Graphics_D3D9_Texture_CheckCompressedFormat;
  b.SetupGraphicsSystem = SetupGraphicsSystem;
  b.AfterSetup = Graphics_D3D9_Device_AfterSetup;
  b.PresentFrame = Graphics_D3D9_Device_Present;
  b.IsDeviceReady = IsDeviceReady;
  b.SetupSubBackBuffer = Graphics_D3D9_Target_SetupSubBackBuffer;
  b.ApplyDialogBoxMode = Graphics_D3D9_Device_SetDialogBoxMode;
  b.AfterSetDrawTarget = Graphics_D3D9_Target_AfterSetDrawScreen;
  b.CreateShader = Graphics_D3D9_Shader_CreateForRecord;
  b.ReleaseShader = Graphics_D3D9_Shader_Release;
  b.RefreshShaderUseIndex = Graphics_D3D9_StateCache_RefreshShaderState;
  Graphics_D3D9_FillPlatformEntries(b);
  b.FlushVertexBuffer = Graphics_D3D9_Batch_Flush;
  b.ApplyBlendAndBright = Graphics_D3D9_Batch_UpdateDrawColor;
  b.DrawGraph = Graphics_D3D9_Image_Draw;
  b.DrawGraphStretched = Graphics_D3D9_Image_DrawStretched;
  b.DrawGraphRotated = Graphics_D3D9_Image_DrawRotated;
  b.DrawGraphRotatedFast = Graphics_D3D9_Image_DrawRotatedFast;
  b.DrawGraphDeformed = Graphics_D3D9_Image_DrawDeformed;
  b.DrawGraphQuadList = Graphics_D3D9_Image_DrawQuadList;
  b.DrawFillBox = Graphics_D3D9_Prim_FillBox;
  b.DrawBoxOutline = Graphics_D3D9_Prim_DrawBoxOutline;
  b.DrawLine = Graphics_D3D9_Prim_DrawLine;
  b.DrawFillQuad = Graphics_D3D9_Prim_FillQuad;
  b.DrawTriangle = Graphics_D3D9_Prim_DrawTriangle;
  b.DrawCircle = Graphics_D3D9_Prim_DrawCircle;
  b.DrawCircleThick = Graphics_D3D9_Prim_DrawCircleThick;
  b.DrawOval = Graphics_D3D9_Prim_DrawOval;
  b.DrawOvalThick = Graphics_D3D9_Prim_DrawOvalThick;
  b.DrawScreenVertexList = DrawScreenVertexList;
  b.MaskBuildSurfacesStep0 = Mask_D3D9_BuildSurfaces_Step0;
  b.MaskBuildSurfacesStep1 = Mask_D3D9_BuildSurfaces_Step1;
  b.MaskBuildSurfacesStep2 = Mask_D3D9_BuildSurfaces_Step2;
  b.MaskDrawBegin = Mask_D3D9_DrawBegin;
  b.MaskDrawEnd = Mask_D3D9_DrawEnd;
  b.MaskFillScreen = Mask_D3D9_FillScreen;
  b.MaskReleaseScreen = Mask_D3D9_ReleaseScreen;
  b.MaskSwitchDrawing = Mask_D3D9_SwitchMaskDrawing;
  b.MaskUploadPattern = Mask_D3D9_UploadMaskPattern;
  return b;
}

}  // namespace

// Built during static initialisation, so the table's entries are fixed before any call goes
// through it.
const GRAPHICS_API_BACK_END Direct3D9BackEnd = MakeDirect3D9BackEnd();
