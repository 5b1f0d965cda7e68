// Scenes, the sub back buffer and the flip of the Direct3D 9 back end.
#include "library/graphics/d3d9/d3d9_scene.h"

#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/window/graphics_settings.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_user.h"

#include <algorithm>
#include <iterator>

// The back end's single scene state; all zero until the sub back buffer is made, and zeroed again
// by Graphics_D3D9_Scene_Forget, which also clears the border countdown.
D3D9_SCENE_STATE D3D9Scene{};

namespace {

// Short aliases: M is the module state (device, back buffer, swap chain, scene flag) and S is the
// scene state above.
D3D9_MODULE_STATE& M = D3D9Module;
D3D9_SCENE_STATE& S = D3D9Scene;

// The draw screen as a rectangle at 0,0 in graph-mode size. It is the source of every transfer and
// the default present rectangle.
RECT ScreenRect() {
  int width = 0, height = 0;
  GetGraphModeSize(&width, &height);
  return RECT{0, 0, width, height};
}

// The same centring test that Graphics_D3D9_PresentDestination applies, read from the main window.
// The border fill runs only when the picture was actually centred.
bool Centred() {
  return MainWindow.maximisedFlag && !MainWindow.settings.resizableFlag && !MainWindow.settings.clientSizeSetFlag;
}

// All zero when there is no main window or GetClientRect could not be loaded. With all zeros,
// FillBorders fills nothing, because every strip it would fill is empty or inverted.
RECT ClientRect() {
  RECT client{};
  auto getClientRect = WINAPI_FN(user32, GetClientRect);
  if (MainWindow.settings.mainWindow != nullptr && getClientRect != nullptr) {
    getClientRect(MainWindow.settings.mainWindow, &client);
  }
  return client;
}

// The scaled picture with a texture: one quad sampled from the sub back buffer texture into the back buffer.
int DrawScaledQuad(const RECT& screen, const RECT& destination) {
  // What the transfer changes of the shadow comes back afterwards.
  const D3D9_DEVICE_STATE& shadow = D3D9DeviceState;
  // The saved values are copied out, because the setter calls below update the same shadow they
  // are read from.
  IDirect3DSurface9* targets[D3D9_RENDER_TARGETS];
  std::copy(std::begin(shadow.renderTargets), std::end(shadow.renderTargets), targets);
  const int minFilter = shadow.minFilter[0], magFilter = shadow.magFilter[0], zEnable = shadow.zEnable;
  const D3DVIEWPORT9 viewport = shadow.viewport;

  // The quad must land only in the back buffer, so target 0 is the back buffer and every other
  // target slot is unbound.
  Graphics_D3D9_StateCache_SetRenderTarget(M.backBuffer, 0);
  for (int i = 1; i < D3D9_RENDER_TARGETS; ++i) Graphics_D3D9_StateCache_SetRenderTarget(nullptr, i);
  // D3D9Api_Device_Present closed the scene before the transfer, so the draw opens a new one and
  // closes it at the end.
  Graphics_D3D9_Device_BeginSceneOnce();
  // Graphics_D3D9_ScaledTransferFilter(1) gives point sampling for nearest-neighbour scaling and
  // linear otherwise. The same type goes to both of sampler 0's filter slots, and both are
  // restored afterwards.
  const int filter = Graphics_D3D9_ScaledTransferFilter(1);
  Graphics_D3D9_StateCache_SetSamplerFilter(0, 16, filter);
  Graphics_D3D9_StateCache_SetSamplerFilter(0, 17, filter);
  // The depth test, the shaders and the stream and index buffers are cleared. The quad is then
  // drawn through the fixed-function FVF path from user memory.
  Graphics_D3D9_StateCache_SetZEnable(0);
  Graphics_D3D9_StateCache_ResetVertexShader(0);
  Graphics_D3D9_StateCache_ResetPixelShader(0);
  Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0);
  Graphics_D3D9_StateCache_SetIndexBuffer(nullptr);
  // A plain copy of the texture: no alpha test or blending, the blend factors as they are, stage 0 the texture's
  // colour, stage 1 the end of the cascade.
  D3D9_USER_BLEND_INFO info{};
  info.alphaTestEnable = 0;
  info.alphaFunc = D3DCMP_LESS;
  info.alphaRef = 0;
  info.alphaBlendEnable = 0;
  info.separateAlphaBlendEnable = 0;
  info.textureFactor = 0;
  info.srcBlend = info.destBlend = info.blendOp = -1;
  info.srcBlendAlpha = info.destBlendAlpha = info.blendOpAlpha = -1;
  info.stageCount = 2;
  info.stages[0] = D3D9_STAGE_SETUP{reinterpret_cast<intptr_t>(S.subBackBufferTexture), 0, -1, D3DTA_CURRENT, -1,
                                    D3DTOP_SELECTARG1, D3DTA_TEXTURE, -1, D3DTOP_SELECTARG1};
  info.stages[1] = D3D9_STAGE_SETUP{0, -1, -1, -1, -1, D3DTOP_DISABLE, -1, -1, D3DTOP_DISABLE};
  Graphics_D3D9_StateCache_SetUserBlendInfo(&info, 0, 0, 0);
  struct VERTEX {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
  };
  // The half-pixel shift lines up texel centres with pixel centres on Direct3D 9. A destination
  // from 0 to 640 becomes -0.5 to 639.5.
  const float l = static_cast<float>(destination.left) - 0.5f, r = static_cast<float>(destination.right) - 0.5f;
  const float t = static_cast<float>(destination.top) - 0.5f, b = static_cast<float>(destination.bottom) - 0.5f;
  // The texture may be larger than the screen because of power-of-two sizing, so coordinates are
  // fractions of the texture size. For example, screen.right 640 on a 1024-wide texture gives u1 =
  // 0.625.
  const float u0 = static_cast<float>(screen.left) / S.textureWidth, u1 = static_cast<float>(screen.right) / S.textureWidth;
  const float v0 = static_cast<float>(screen.top) / S.textureHeight;
  const float v1 = static_cast<float>(screen.bottom) / S.textureHeight;
  // Strip order is top-left, top-right, bottom-left, bottom-right, which makes the two triangles
  // drawn below.
  const VERTEX quad[4] = {{l, t, 0, 1, 0xFFFFFFFF, u0, v0},
                          {r, t, 0, 1, 0xFFFFFFFF, u1, v0},
                          {l, b, 0, 1, 0xFFFFFFFF, u0, v1},
                          {r, b, 0, 1, 0xFFFFFFFF, u1, v1}};
  static_assert(sizeof(VERTEX) == 28);
  Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  const HRESULT drawn = D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(VERTEX));
  Graphics_D3D9_Device_EndSceneOnce();
  // The targets, filters, depth state and viewport are put back while the force flag is set, and
  // the flag is cleared before returning, as in the sub back buffer set-up.
  D3D9DrawSettings.force = 1;
  for (int i = 0; i < D3D9_RENDER_TARGETS; ++i) Graphics_D3D9_StateCache_SetRenderTarget(targets[i], i);
  Graphics_D3D9_StateCache_SetSamplerFilter(0, 17, minFilter);
  Graphics_D3D9_StateCache_SetSamplerFilter(0, 16, magFilter);
  Graphics_D3D9_StateCache_SetZEnable(zEnable);
  Graphics_D3D9_StateCache_SetViewport(&viewport);
  D3D9DrawSettings.force = 0;
  // The result reflects only the draw call; the state is restored whether or not the draw
  // succeeded.
  return drawn == D3D_OK ? 0 : -1;
}

// The destination is the full-screen scaling rectangle. A plain-surface sub back buffer is scaled
// with StretchRect; a textured one is drawn as a quad.
int ScaledTransfer(const RECT& screen) {
  Graphics_SetupFullScreenScalingRect();
  const RECT destination = ScreenMode.scalingRect;
  if (S.subBackBufferTexture == nullptr) {
    const HRESULT r = D3D9Api_Device_StretchRect(S.subBackBuffer, &screen, M.backBuffer, &destination,
                                                 Graphics_D3D9_ScaledTransferFilter(0));
    if (r != D3D_OK) {
      LogWriteFormatUTF16LE(u"Direct3DDevice9 StretchRect 失敗 箇所３ 戻り値 0x%08x", static_cast<unsigned>(r));
      return -1;
    }
    return 0;
  }
  return DrawScaledQuad(screen, destination);
}

// Fills the client area around the picture with the background colour (or black).
void FillBorders(const RECT& destination) {
  // A picture that covers the client area exactly leaves no border to fill.
  const RECT client = ClientRect();
  if (client.left == destination.left && client.top == destination.top && client.right == destination.right &&
      client.bottom == destination.bottom)
    return;
  HWND window = MainWindow.settings.mainWindow;
  auto getDc = WINAPI_FN(user32, GetDC);
  auto fill = WINAPI_FN(user32, FillRect);
  if (getDc == nullptr || fill == nullptr) return;
  HDC dc = getDc(window);
  if (dc == nullptr) return;
  HBRUSH brush = nullptr;
  bool own = false;
  auto solid = WINAPI_FN(gdi32, CreateSolidBrush);
  if (GraphicsSettings.backgroundColorSet && solid != nullptr) {
    const int c = GraphicsSettings.backgroundColor;
    // The background colour is stored as 0xRRGGBB and COLORREF wants 0x00BBGGRR, so red and blue
    // are swapped. For example, 0x102030 becomes 0x302010.
    brush = solid(static_cast<COLORREF>(((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16)));
    // Only a brush created here is deleted at the end; the stock black brush is not.
    own = brush != nullptr;
  }
  if (brush == nullptr) {
    if (auto stock = WINAPI_FN(gdi32, GetStockObject)) brush = reinterpret_cast<HBRUSH>(stock(BLACK_BRUSH));
  }
  const RECT& d = destination;
  // The top and bottom strips span the full client width. The side strips run only from d.top to
  // d.bottom, so no pixel is filled twice.
  if (client.top != d.top) {
    const RECT r{client.left, client.top, client.right, d.top};
    fill(dc, &r, brush);
  }
  if (client.bottom != d.bottom) {
    const RECT r{client.left, d.bottom, client.right, client.bottom};
    fill(dc, &r, brush);
  }
  if (client.left != d.left) {
    const RECT r{client.left, d.top, d.left, d.bottom};
    fill(dc, &r, brush);
  }
  if (client.right != d.right) {
    const RECT r{d.right, d.top, client.right, d.bottom};
    fill(dc, &r, brush);
  }
  if (own) WINAPI_FN(gdi32, DeleteObject)(brush);
  WINAPI_FN(user32, ReleaseDC)(window, dc);
}

}  // namespace

// The sceneOpen flag lets callers ask for a scene freely without nesting BeginScene. Without a
// Direct3D object the call does nothing.
void Graphics_D3D9_Device_BeginSceneOnce() {
  if (M.direct3D == nullptr || M.sceneOpen) return;
  D3D9Api_Device_BeginScene();
  M.sceneOpen = 1;
  // The device may drop what the last scene's draws prepared: the next draw prepares its state again.
  D3D9Batch.preparedFlags = 0;
}

// Closes the scene only if one is open, so repeated calls before a transfer or present are
// harmless.
void Graphics_D3D9_Device_EndSceneOnce() {
  if (M.direct3D == nullptr || !M.sceneOpen) return;
  D3D9Api_Device_EndScene();
  M.sceneOpen = 0;
}

// Pending vertices are flushed and the scene is closed first, so that draws already batched reach
// the old target before it changes.
int Graphics_D3D9_Device_SetupSubBackBuffer() {
  if (S.subBackBuffer != nullptr) return 0;
  if (M.device == nullptr) return -1;
  Graphics_FlushPendingVertices();
  Graphics_D3D9_Device_EndSceneOnce();
  int width = 0, height = 0;
  GetGraphModeSize(&width, &height);
  S.format = D3D9FormatChoices.screenFormat;
  S.textureWidth = width;
  S.textureHeight = height;
  // The texture is rounded up to powers of two when the device needs it. For example, 640 by 480
  // becomes 1024 by 512.
  if (GraphicsDeviceCaps.powerOfTwoOnly) {
    S.textureWidth = S.textureHeight = 1;
    while (S.textureWidth < width) S.textureWidth *= 2;
    while (S.textureHeight < height) S.textureHeight *= 2;
  }
  // A failed texture creation is only logged: the code falls through to a plain render target of
  // the exact screen size. A failure to get the texture's surface returns -1 instead.
  if (D3D9Api_Device_CreateTexture_ASync(S.textureWidth, S.textureHeight, 1, D3DUSAGE_RENDERTARGET, S.format,
                                         D3DPOOL_DEFAULT, &S.subBackBufferTexture, nullptr, nullptr) != D3D_OK) {
    S.subBackBufferTexture = nullptr;
    LogWriteFormatUTF16LE(u"サブバックバッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                          static_cast<int>(S.format), S.textureWidth, S.textureHeight);
  } else if (D3D9Api_Texture_GetSurfaceLevel_ASync(S.subBackBufferTexture, 0, &S.subBackBuffer, nullptr) != D3D_OK) {
    S.subBackBuffer = nullptr;
    LogWriteTextUTF16LE(u"サブバックバッファ用テクスチャのサーフェスアドレスの取得に失敗しました\n");
    return -1;
  }
  if (S.subBackBuffer == nullptr) {
    if (D3D9Api_Device_CreateRenderTarget(width, height, S.format, D3DMULTISAMPLE_NONE, 0, 0, &S.subBackBuffer,
                                          nullptr) != D3D_OK) {
      S.subBackBuffer = nullptr;
      LogWriteTextUTF16LE(u"サブバックバッファの作成に失敗しました\n");
      return -1;
    }
  }
  // What the back buffer already holds is copied into the new sub back buffer. The back buffer is
  // then cleared to black and stops being the render target.
  D3D9Api_Device_StretchRect(M.backBuffer, nullptr, S.subBackBuffer, nullptr, D3DTEXF_NONE);
  D3D9Api_Device_ColorFill(M.backBuffer, nullptr, 0);
  D3D9DrawSettings.force = 1;
  Graphics_D3D9_StateCache_SetRenderTarget(S.subBackBuffer, 0);
  D3D9DrawSettings.force = 0;
  return 0;
}

int Graphics_D3D9_Target_SetupSubBackBuffer(int) {
  // In a window (and in resolution mode 0) the flip makes it when it first needs it.
  if (!IsWindowedMode() && QueryFullScreenResolutionMode() != 0) Graphics_D3D9_Device_SetupSubBackBuffer();
  return 0;
}

int Graphics_D3D9_Target_AfterSetDrawScreen(int target) {
  // Only the front screen (-4) arms the refresh timer; any other target passes 0, which leaves the
  // timer as it is.
  D3D9Api_SetupTimerPresent(target == -4 ? 1 : 0);
  return 0;
}

// The references are released before the whole state is zeroed, so the next set-up makes a fresh
// sub back buffer.
void Graphics_D3D9_Scene_Forget() {
  if (S.subBackBuffer != nullptr) S.subBackBuffer->Release();
  if (S.subBackBufferTexture != nullptr) S.subBackBufferTexture->Release();
  S = D3D9_SCENE_STATE{};
}

// A repaint sets the countdown to 3, and this call counts as the first. The countdown goes 3→2,
// 2→1 and 1→0 with true each time; the fourth call finds 0 and returns false.
bool Graphics_D3D9_Scene_BorderFillDue() {
  if (MainWindow.presentRepaintFlag) {
    MainWindow.presentRepaintFlag = 0;
    S.borderRepaintCountdown = 3;
  } else if (S.borderRepaintCountdown == 0) {
    return false;
  }
  --S.borderRepaintCountdown;
  return true;
}

// Scaled sizes are truncated: 640 at rate 1.5 gives 960. In a client 961 wide, centring gives left
// 0 and right 960, and the snap moves right to 961 so no one-pixel border remains.
RECT Graphics_D3D9_PresentDestination(const D3D9_PRESENT_WINDOW& w) {
  const int scaledWidth = static_cast<int>(w.screenWidth * w.rateX);
  const int scaledHeight = static_cast<int>(w.screenHeight * w.rateY);
  RECT d{0, 0, scaledWidth, scaledHeight};
  if (w.maximised && !w.resizable && !w.userSized) {
    const RECT& c = w.client;
    d.left = (c.right - c.left - scaledWidth) / 2;
    d.top = (c.bottom - c.top - scaledHeight) / 2;
    d.right = d.left + scaledWidth;
    d.bottom = d.top + scaledHeight;
    auto snap = [](LONG& edge, LONG clientEdge) {
      if (edge - clientEdge <= 1 && clientEdge - edge <= 1) edge = clientEdge;
    };
    snap(d.left, c.left);
    snap(d.top, c.top);
    snap(d.right, c.right);
    snap(d.bottom, c.bottom);
  }
  // A shown tool bar overrides the vertical placement, including any centring done above.
  if (w.toolBarShown) {
    if (w.resizable || w.userSized) {
      d.top = w.toolBarHeight;
      d.bottom = d.top + scaledHeight;
    } else {
      d.bottom = w.clientHeight;
      d.top = d.bottom - scaledHeight;
    }
  }
  return d;
}

// With a texture the filter is always linear unless point sampling was asked for. A plain surface
// depends on whether the device's StretchRect can magnify linearly.
D3DTEXTUREFILTERTYPE Graphics_D3D9_ScaledTransferFilter(int withTexture) {
  if (ScreenMode.scalingFilter == 1) return D3DTEXF_POINT;
  if (withTexture) return D3DTEXF_LINEAR;
  D3DCAPS9 caps{};
  D3D9Api_Device_GetDeviceCaps(&caps);
  return (caps.StretchRectFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR) != 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
}

// The sub back buffer is made here for every case except full-screen resolution mode 2. After a
// failed present the device state is not reapplied.
int Graphics_D3D9_Device_Present() {
  if (!(QueryFullScreenResolutionMode() == 2 && !IsWindowedMode())) Graphics_D3D9_Device_SetupSubBackBuffer();
  if (D3D9Api_Device_Present() < 0) return -1;
  // The flip drew with its own targets, shaders and stages: the draw settings reach the device again.
  Graphics_Api_ReapplyDeviceState();
  return 0;
}

int D3D9Api_Device_Present() {
  WinAPI_EnsureLoaded();
  const RECT screen = ScreenRect();
  RECT source = screen;
  RECT destination = screen;
  const bool windowed = IsWindowedMode() != 0;
  const int mode = QueryFullScreenResolutionMode();
  double rateX = 1.0, rateY = 1.0;
  GetWindowScaleRate(&rateX, &rateY);
  // Only a window or resolution mode 0 computes a destination inside the client area; otherwise
  // source and destination stay the whole screen.
  if (windowed || mode == 0) {
    const RECT client = ClientRect();
    const int toolBar = MainWindow.toolBarShownFlag;
    const D3D9_PRESENT_WINDOW w{screen.right,
                                screen.bottom,
                                rateX,
                                rateY,
                                MainWindow.maximisedFlag,
                                MainWindow.settings.resizableFlag,
                                MainWindow.settings.clientSizeSetFlag,
                                client,
                                toolBar,
                                toolBar ? MeasureToolbarHeight() : 0,
                                static_cast<int>(client.bottom - client.top)};
    destination = Graphics_D3D9_PresentDestination(w);
  }
  // Every batched draw must be in the sub back buffer before it is copied, and the scene must be
  // closed before the swap chain presents.
  Graphics_FlushPendingVertices();
  Graphics_D3D9_Device_EndSceneOnce();
  // In emulation, the top-left 320 by 240 of the screen is shown at double size. At rates of 1 the
  // destination is 640 by 480.
  if ((windowed || mode == 0) && GraphicsSettings.emulation320x240) {
    source = RECT{0, 0, 320, 240};
    destination = RECT{0, 0, static_cast<LONG>(640 * rateX), static_cast<LONG>(480 * rateY)};
  }
  if (S.subBackBuffer != nullptr) {
    // A window or mode 2 takes an unscaled copy of the screen into the whole back buffer; in a
    // window the swap chain's Present then scales it from source to destination. Other full-screen
    // modes scale during the transfer.
    if (windowed || mode == 2) {
      const HRESULT r = D3D9Api_Device_StretchRect(S.subBackBuffer, &screen, M.backBuffer, nullptr, D3DTEXF_NONE);
      if (r != D3D_OK) {
        LogWriteFormatUTF16LE(windowed ? u"Direct3DDevice9 StretchRect 失敗 箇所１ 戻り値 0x%08x"
                                       : u"Direct3DDevice9 StretchRect 失敗 箇所２ 戻り値 0x%08x",
                              static_cast<unsigned>(r));
        return -1;
      }
    } else if (ScaledTransfer(screen) < 0) {
      LogWriteTextUTF16LE(u"サブバックバッファの内容をバックバッファへ転送する処理が失敗しました");
      return -1;
    }
  }
  // Without a swap chain the frame is complete in the back buffer and 0 is returned without
  // presenting.
  if (M.swapChain == nullptr) return 0;
  // A minimised window skips both the present and the border fill.
  if (!MainWindow.minimisedFlag) {
    const HRESULT r = windowed ? M.swapChain->Present(&source, &destination, GetDrawTargetWindowHandle(), nullptr, 0)
                               : M.swapChain->Present(nullptr, nullptr, GetDrawTargetWindowHandle(), nullptr, 0);
    if (r != D3D_OK) return -1;
    // Borders are filled only in a window with no tool bar, with a centred picture, and while the
    // repaint countdown lasts.
    if (windowed && !MainWindow.toolBarShownFlag && Centred() && Graphics_D3D9_Scene_BorderFillDue()) {
      FillBorders(destination);
    }
  }
  // Nothing was presented while minimised. A program running in the background with vblank-waiting
  // flips still waits for a vertical blank here.
  if (GetKeepRunningInBackground() && GetFlipWaitsForVBlank() && MainWindow.minimisedFlag) DDraw7Api_WaitVSync();
  return 0;
}

// The scene is closed before the device changes to or from dialog box mode.
int Graphics_D3D9_Device_SetDialogBoxMode(int on) {
  if (M.device == nullptr) return 0;
  Graphics_D3D9_Device_EndSceneOnce();
  D3D9Api_Device_SetDialogBoxMode(on);
  return 0;
}

// An on of 0 does nothing: it does not kill a timer that is already armed.
int D3D9Api_SetupTimerPresent(int on) {
  if (on != 0) {
    WinAPI_EnsureLoaded();
    if (auto setTimer = WINAPI_FN(user32, SetTimer)) {
      setTimer(GetMainWindowHwnd(), FRONT_SCREEN_TIMER_ID, FRONT_SCREEN_TIMER_PERIOD, FrontScreenRefreshTimerProc);
    }
  }
  return 0;
}
