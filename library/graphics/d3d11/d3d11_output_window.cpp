// Output windows, their swap chains, the sub back buffer and the present.
#include "library/graphics/d3d11/d3d11_output_window.h"

#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_state_cache.h"
#include "library/graphics/d3d11/d3d11_stretch_rect.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/image/base_image.h"
#include "library/window/graphics_settings.h"
#include "library/window/layered_window.h"
#include "library/window/window.h"
#include "library/window/window_style.h"

#include <algorithm>

// Zero-initialised table: no record is used, usedCount is 0 and presentTarget is 0, record 0 being
// the main window.
D3D11_OUTPUT_WINDOW_TABLE D3D11OutputWindows{};
// Starts with every object null; a non-null texture marks it as made, which is what Setup and
// HasSubBackBuffer test.
D3D11_SUB_BACK_BUFFER D3D11SubBackBuffer{};
// One sample at quality 0; the creations below clamp a count above 1 with the device and write
// back what they used.
D3D11_SCREEN_SAMPLES D3D11ScreenSamples{1, 0};

namespace {

D3D11_OUTPUT_WINDOW_TABLE& T = D3D11OutputWindows;
D3D11_SUB_BACK_BUFFER& Sub = D3D11SubBackBuffer;

// Valid indices run from 0 to D3D11_OUTPUT_WINDOW_MAX - 1, that is 0 to 255.
bool BadIndex(int index) { return index < 0 || index >= D3D11_OUTPUT_WINDOW_MAX; }

// Releases the object when present and nulls the pointer in either case, so a second call on the
// same field finds null and does nothing.
template <class I>
void ReleaseUncounted(I*& object) {
  if (object) DirectXApi_Release(object);
  object = nullptr;
}

// Everything a record holds beside its window: views, back buffer, outputs and swap chain.
void ReleaseRecordObjects(int index) {
  // FreeViews releases and nulls the views and the back buffer; then the outputs and the swap
  // chain go.
  Graphics_D3D11_OutputWindow_FreeViews(index);
  D3D11_OUTPUT_WINDOW& w = T.records[index];
  ReleaseUncounted(w.output);
  ReleaseUncounted(w.output1);
  ReleaseUncounted(w.swapChain);
}

// The state-cache slot that holds the record's back buffer is emptied before the buffer goes; -1 for none.
int UnbindBackBuffer(const D3D11_OUTPUT_WINDOW& w) {
  // Only the first cache slot that holds the back buffer is emptied and reported. The search must
  // run before FreeViews nulls backBuffer, or it finds nothing.
  if (!w.backBuffer) return -1;
  for (int slot = 0; slot < D3D11_RENDER_TARGET_SLOTS; ++slot) {
    if (D3D11DeviceState.RenderTarget[slot] == w.backBuffer) {
      Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
      return slot;
    }
  }
  return -1;
}

void RebindBackBuffer(const D3D11_OUTPUT_WINDOW& w, int slot) {
  // A slot of -1 leaves the cache alone; otherwise the new back buffer and its render-target view
  // take the slot the old one held.
  if (slot >= 0) Graphics_D3D11_StateCache_SetRenderTarget(w.backBuffer, w.backBufferTarget, slot);
}

// Queued vertices and any pending model draw are sent before render targets change, so they land
// on the target they were drawn for.
void FlushPending() {
  Graphics_Api_FlushVertexBuffer(0);
  if (IsModelDrawPending()) Graphics_FlushPendingModelDraw();
}

void BackgroundColour(float out[4]) {
  // Turns the 0..255 background bytes into the 0..1 floats a clear takes: 255 gives 1.0, 128 about
  // 0.502.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(BackgroundColorRGBA[i] / 255.0);
}

}  // namespace

// ---- Output windows ----

int Graphics_D3D11_OutputWindow_Create(HWND window, int mainTarget) {
  // The window calls below go through the loaded API table.
  WinAPI_EnsureLoaded();
  int seen = 0, lastFree = -1;
  // The scan stops once it has met usedCount used records, or before the last index. A used record
  // whose swap chain window matches is returned as it is, so a second Create for one window gives
  // the same index. lastFree keeps the highest free index met before the stop.
  for (int i = 0; i < D3D11_OUTPUT_WINDOW_MAX - 1 && seen < T.usedCount; ++i) {
    if (!T.records[i].used) {
      lastFree = i;
      continue;
    }
    ++seen;
    if (T.records[i].desc.OutputWindow == window) return i;
  }
  // All 256 records are in use.
  if (T.usedCount >= D3D11_OUTPUT_WINDOW_MAX) return -1;
  int index = lastFree;
  // No free index was met before the scan stopped, so the first unused one is searched from 0;
  // usedCount < MAX guarantees one. Example: records 0, 1 and 2 used, usedCount 3: the scan stops
  // after index 2 with lastFree -1, and this loop finds 3.
  if (index < 0) {
    for (index = 0; index < D3D11_OUTPUT_WINDOW_MAX && T.records[index].used; ++index) {
    }
  }
  D3D11_OUTPUT_WINDOW& w = T.records[index];
  w.window = window;
  w.mainTarget = mainTarget;
  // The record is marked used and counted only when both the swap chain and the back buffer with
  // its views were made.
  if (Graphics_D3D11_OutputWindow_CreateSwapChain(index) == 0 && Graphics_D3D11_OutputWindow_BindBackBuffer(index) == 0) {
    w.used = 1;
    ++T.usedCount;
    return index;
  }
  // BindBackBuffer can fail after making some views; these and the swap chain are released so the
  // free record holds no objects.
  ReleaseRecordObjects(index);
  return -1;
}

int Graphics_D3D11_OutputWindow_CreateSwapChain(int index) {
  if (BadIndex(index)) return -1;
  D3D11_OUTPUT_WINDOW& w = T.records[index];
  // Resize passes the same format, so the back buffer keeps it.
  const DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
  const UINT usage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
  // A refresh rate of 0 in the settings is taken as 60 Hz.
  const DXGI_RATIONAL refresh{static_cast<UINT>(GraphicsSettings.screenRefreshRate != 0 ? GraphicsSettings.screenRefreshRate : 60), 1};

  UINT width = 0, height = 0;
  BOOL windowed = 1;
  // Exclusive full screen only for the main target outside windowed mode with a non-zero
  // resolution mode: the selected display mode sizes the buffer and the swap chain starts
  // non-windowed.
  if (w.mainTarget && !IsWindowedMode() && QueryFullScreenResolutionMode() != 0) {
    w.fullscreen = 1;
    DISPLAY_MODE mode{};
    Graphics_SelectFullScreenDisplayMode(&mode);
    width = static_cast<UINT>(mode.width);
    height = static_cast<UINT>(mode.height);
    windowed = 0;
    T.mainFullscreenState = 1;
    LogWriteFormatUTF16LE(u"[フルスクリーンモード %dx%d]", mode.width, mode.height);
  } else if (w.mainTarget) {
    w.fullscreen = 0;
    int sw = 0, sh = 0;
    GetGraphModeSize(&sw, &sh);
    width = static_cast<UINT>(sw);
    height = static_cast<UINT>(sh);
    T.mainFullscreenState = 0;
    const RECT& c = MainWindow.clientScreenRect;
    LogWriteFormatUTF16LE(u"[ウインドウモード %dx%d ( %d, %d )-( %d, %d )]", sw, sh, static_cast<int>(c.left),
                          static_cast<int>(c.top), static_cast<int>(c.right), static_cast<int>(c.bottom));
  } else {
    // Any other window is sized by its own client area; its outer rectangle goes only to the log.
    w.fullscreen = 0;
    RECT client{}, outer{};
    WINAPI_FN(user32, GetClientRect)(w.window, &client);
    WINAPI_FN(user32, GetWindowRect)(w.window, &outer);
    width = static_cast<UINT>(client.right - client.left);
    height = static_cast<UINT>(client.bottom - client.top);
    T.mainFullscreenState = 0;
    LogWriteFormatUTF16LE(u"[ウインドウモード %dx%d ( %d, %d )-( %d, %d ) Not Main Target]", static_cast<int>(width),
                          static_cast<int>(height), static_cast<int>(outer.left), static_cast<int>(outer.top),
                          static_cast<int>(outer.right), static_cast<int>(outer.bottom));
  }

  DXGI_SAMPLE_DESC samples{1, 0};
  // Multisampling is asked for only above one sample at feature level 10.0 or higher, and the
  // device clamps count and quality for the format.
  if (D3D11ScreenSamples.count > 1 && D3D11Module.featureLevel >= D3D_FEATURE_LEVEL_10_0) {
    UINT count = static_cast<UINT>(D3D11ScreenSamples.count), quality = static_cast<UINT>(D3D11ScreenSamples.quality);
    D3D11Api_Device_ClampMultisample(format, &count, &quality, 0);
    samples = DXGI_SAMPLE_DESC{count, quality};
  }
  // Writes back what was used, so the sub back buffer made later asks for the same; with a count
  // of 1 this stays {1, 0}.
  D3D11ScreenSamples = D3D11_SCREEN_SAMPLES{static_cast<int>(samples.Count), static_cast<int>(samples.Quality)};

  HRESULT result = S_OK;
  const char16_t* resultText;
  // With a newer factory the swap chain is made from a DESC1 plus a full-screen description that
  // carries the windowed flag; otherwise from the older description. Both ask for two buffers,
  // discard swapping and mode switching.
  if (D3D11Module.factory2) {
    LogWriteTextUTF16LE(u"IDXGISwapChain2 を作成します.... ");
    DXGI_SWAP_CHAIN_DESC1 d{width, height, format, 0, samples, usage, 2, DXGI_SCALING_STRETCH,
                            DXGI_SWAP_EFFECT_DISCARD, DXGI_ALPHA_MODE_UNSPECIFIED,
                            DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH};
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC f{refresh, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED, windowed};
    IDXGISwapChain1* made = nullptr;
    result = D3D11Api_Factory2_CreateSwapChainForHwnd(D3D11Module.device, w.window, &d, &f, nullptr, &made);
    w.swapChain = made;
    resultText = u"IDXGIFactory2->CreateSwapChainForHwnd の戻り値：0x%08x";
  } else {
    LogWriteTextUTF16LE(u"IDXGISwapChain を作成します.... ");
    DXGI_SWAP_CHAIN_DESC d{};
    d.BufferDesc = DXGI_MODE_DESC{width, height, refresh, format, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                                  DXGI_MODE_SCALING_UNSPECIFIED};
    d.SampleDesc = samples;
    d.BufferUsage = usage;
    d.BufferCount = 2;
    d.OutputWindow = w.window;
    d.Windowed = windowed;
    d.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    d.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    result = D3D11Api_Factory_CreateSwapChain(&d, &w.swapChain);
    resultText = u"IDXGIFactory->CreateSwapChain の戻り値：0x%08x";
  }

  // Success is judged by a non-null swap chain; the creation result is logged only after the
  // success text.
  if (w.swapChain) {
    // DXGI is told to ignore the window's messages and Alt+Enter, so switches between window and
    // full screen stay with this code.
    D3D11Api_Factory_MakeWindowAssociation(w.window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
    LogWriteTextUTF16LE(u"成功\n");
    LogWriteFormatUTF16LE(resultText, static_cast<unsigned>(result));
    // The description read back supplies desc.OutputWindow, the key that Create and Release search
    // by.
    DirectXApi_GetDesc(w.swapChain, &w.desc);
    LogWriteTextUTF16LE(u"IDXGIOutput を取得します.... ");
    result = D3D11Api_SwapChain_GetContainingOutput(w.swapChain, &w.output);
    if (result == S_OK && w.output) {
      // IDXGIOutput1 is optional: a failed query leaves it null and creation still succeeds.
      if (DirectXApi_QueryInterface(w.output, IID_IDXGIOutput1, reinterpret_cast<void**>(&w.output1)) < 0) {
        w.output1 = nullptr;
      }
      LogWriteTextUTF16LE(u"成功\n");
      return 0;
    }
  }
  // Reached when either the swap chain or the output is missing; result holds the value of the
  // last call made.
  LogWriteFormatUTF16LE(u"失敗 エラーコード：0x%08x", static_cast<unsigned>(result));
  ReleaseRecordObjects(index);
  return -1;
}

int Graphics_D3D11_OutputWindow_BindBackBuffer(int index) {
  if (BadIndex(index)) return -1;
  D3D11_OUTPUT_WINDOW& w = T.records[index];
  // Buffer 0 of the swap chain, taken as a texture, becomes the record's back buffer.
  if (D3D11Api_SwapChain_GetBuffer(w.swapChain, 0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&w.backBuffer)) !=
          S_OK ||
      !w.backBuffer) {
    w.backBuffer = nullptr;
    LogWriteTextUTF16LE(u"スワップチェインのバッファの ID3D11Texture2D の取得に失敗しました\n");
    return -1;
  }
  // backBufferDesc gives the size that Present compares with the client area and that PresentRects
  // clips to.
  D3D11Api_Texture2D_GetDesc(w.backBuffer, &w.backBufferDesc);
  // On a failed view the texture and any earlier view stay in the record; the callers' release
  // paths free them.
  if (D3D11Api_Device_CreateShaderResourceView(w.backBuffer, nullptr, &w.backBufferView) != S_OK) {
    w.backBufferView = nullptr;
    LogWriteTextUTF16LE(u"スワップチェインのバッファの ID3D11ShaderResourceView の作成に失敗しました\n");
    return -1;
  }
  if (D3D11Api_Device_CreateRenderTargetView(w.backBuffer, nullptr, &w.backBufferTarget) != S_OK) {
    w.backBufferTarget = nullptr;
    LogWriteTextUTF16LE(u"スワップチェインのバッファの ID3D11RenderTargetView の作成に失敗しました\n");
    return -1;
  }
  return 0;
}

// All three are nulled even when already null, so FreeViews may run repeatedly.
int Graphics_D3D11_OutputWindow_FreeViews(int index) {
  if (BadIndex(index)) return -1;
  D3D11_OUTPUT_WINDOW& w = T.records[index];
  if (w.backBufferView) D3D11Api_ReleaseShaderResourceView(w.backBufferView);
  if (w.backBufferTarget) D3D11Api_ReleaseRenderTargetView(w.backBufferTarget);
  if (w.backBuffer) D3D11Api_ReleaseTexture2D(w.backBuffer);
  w.backBufferView = nullptr;
  w.backBufferTarget = nullptr;
  w.backBuffer = nullptr;
  return 0;
}

int Graphics_D3D11_OutputWindow_Resize(int index, int width, int height) {
  // A zero size is refused before anything is released, so the old buffers stay usable.
  if (width == 0 || height == 0 || BadIndex(index)) return -1;
  D3D11_OUTPUT_WINDOW& w = T.records[index];
  const int slot = UnbindBackBuffer(w);
  Graphics_D3D11_OutputWindow_FreeViews(index);
  // DXGI resizes only after every reference to the old buffers is gone, hence FreeViews first. On
  // failure the record is left with no back buffer, which Present checks for.
  if (D3D11Api_SwapChain_ResizeBuffers(w.swapChain, 2, static_cast<UINT>(width), static_cast<UINT>(height),
                                       DXGI_FORMAT_R8G8B8A8_UNORM, 0) != S_OK) {
    LogWriteTextUTF16LE(u"バックバッファのサイズ変更に失敗しました\n");
    return -1;
  }
  if (Graphics_D3D11_OutputWindow_BindBackBuffer(index) < 0) return -1;
  RebindBackBuffer(w, slot);
  return 0;
}

int Graphics_D3D11_OutputWindow_RemakeSwapChain(int index) {
  if (BadIndex(index)) return -1;
  D3D11_OUTPUT_WINDOW& w = T.records[index];
  const int slot = UnbindBackBuffer(w);
  // An exclusive full-screen swap chain is taken back to windowed before it is released.
  if (w.fullscreen && w.swapChain) D3D11Api_SwapChain_SetFullscreenState(w.swapChain, 0, nullptr);
  ReleaseRecordObjects(index);
  // CreateSwapChain already releases on its own failure; this second release finds only nulls.
  if (Graphics_D3D11_OutputWindow_CreateSwapChain(index) < 0) {
    ReleaseRecordObjects(index);
    return -1;
  }
  // On failure the new swap chain stays without a back buffer, and the unbound slot is not
  // refilled.
  if (Graphics_D3D11_OutputWindow_BindBackBuffer(index) < 0) return -1;
  RebindBackBuffer(w, slot);
  return 0;
}

int Graphics_D3D11_OutputWindow_Release(HWND window, int index) {
  // With a window, the index argument is ignored and the used record whose swap chain window
  // matches is taken; with a null window, the index must name a used record.
  if (window) {
    index = -1;
    for (int i = 0; i < D3D11_OUTPUT_WINDOW_MAX; ++i) {
      if (T.records[i].used && T.records[i].desc.OutputWindow == window) {
        index = i;
        break;
      }
    }
    if (index < 0) return -1;
  } else if (BadIndex(index) || !T.records[index].used) {
    return -1;
  }
  ReleaseRecordObjects(index);
  D3D11_OUTPUT_WINDOW& w = T.records[index];
  if (w.used) {
    w.used = 0;
    --T.usedCount;
  }
  return 0;
}

int Graphics_D3D11_OutputWindow_SetPresentTarget(int index) {
  // Not range-checked here; Present tests it and returns -1 when it lies outside the table.
  T.presentTarget = index;
  return 0;
}

IDXGISwapChain* Graphics_D3D11_OutputWindow_SwapChain(int index) {
  return BadIndex(index) ? nullptr : T.records[index].swapChain;
}

IDXGIOutput* Graphics_D3D11_OutputWindow_Output(int index) {
  return BadIndex(index) ? nullptr : T.records[index].output;
}

int* Graphics_D3D11_OutputWindow_FullscreenState(int index) {
  // Only record 0 has a full-screen state; any other index gets null.
  return index == 0 ? &T.mainFullscreenState : nullptr;
}

void Graphics_D3D11_OutputWindow_BackBuffer(int index, ID3D11Texture2D** texture, ID3D11RenderTargetView** view) {
  *texture = BadIndex(index) ? nullptr : T.records[index].backBuffer;
  *view = BadIndex(index) ? nullptr : T.records[index].backBufferTarget;
}

// ---- Sub back buffer ----

int Graphics_D3D11_Device_SetupSubBackBuffer() {
  // Made once: while it exists a call returns 0 at once, even after the screen size has changed.
  if (Sub.texture) return 0;
  if (!D3D11Api_IsDeviceCreated()) return -1;
  // Slot 0 is replaced at the end, so pending draws go out first.
  FlushPending();
  int width = 0, height = 0;
  GetGraphModeSize(&width, &height);
  Sub.width = width;
  Sub.height = height;
  Sub.format = DXGI_FORMAT_R8G8B8A8_UNORM;
  const UINT binds = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
  // One mip level, one array slice, single-sampled, default usage, bound as render target and
  // shader resource.
  D3D11_TEXTURE2D_DESC d{static_cast<UINT>(width), static_cast<UINT>(height), 1, 1, Sub.format, {1, 0},
                         D3D11_USAGE_DEFAULT, binds, 0, 0};
  // Each failure logs format and size and returns -1; objects made before it stay in Sub.
  auto fail = [&](const char16_t* text) {
    LogWriteFormatUTF16LE(text, static_cast<int>(Sub.format), width, height);
    return -1;
  };
  if (D3D11ScreenSamples.count > 1 && D3D11Module.featureLevel >= D3D_FEATURE_LEVEL_10_0 && !Sub.copyBuffer) {
    UINT count = static_cast<UINT>(D3D11ScreenSamples.count), quality = static_cast<UINT>(D3D11ScreenSamples.quality);
    D3D11Api_Device_ClampMultisample(Sub.format, &count, &quality, 0);
    D3D11_TEXTURE2D_DESC m = d;
    m.SampleDesc = DXGI_SAMPLE_DESC{count, quality};
    if (D3D11Api_Device_CreateTexture2D(&m, nullptr, &Sub.multisampleTexture) != S_OK) {
      Sub.multisampleTexture = nullptr;
      return fail(u"サブバックバッファマルチサンプリング用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ");
    }
  }
  // The single-sampled texture is made in every case: the shader resource view reads it and a
  // multisampled picture is resolved into it.
  if (D3D11Api_Device_CreateTexture2D(&d, nullptr, &Sub.texture) != S_OK) {
    Sub.texture = nullptr;
    return fail(u"サブバックバッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ");
  }
  D3D11_RENDER_TARGET_VIEW_DESC rtv{};
  rtv.Format = Sub.format;
  // When the multisample texture exists, drawing goes into it through a TEXTURE2DMS view.
  rtv.ViewDimension = Sub.multisampleTexture ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
  ID3D11Texture2D* drawn = Sub.multisampleTexture ? Sub.multisampleTexture : Sub.texture;
  if (D3D11Api_Device_CreateRenderTargetView(drawn, &rtv, &Sub.target) != S_OK) {
    Sub.target = nullptr;
    return fail(u"サブバックバッファ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ");
  }
  D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
  srv.Format = Sub.format;
  srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  srv.Texture2D.MostDetailedMip = 0;
  srv.Texture2D.MipLevels = 1;
  if (D3D11Api_Device_CreateShaderResourceView(Sub.texture, &srv, &Sub.view) != S_OK) {
    Sub.view = nullptr;
    return fail(u"サブバックバッファ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ");
  }
  // What was drawn so far into the main window's back buffer moves into the sub back buffer.
  D3D11_OUTPUT_WINDOW& main = T.records[0];
  // Copies the overlap from the origin: a 640x480 screen and an 800x600 back buffer give 0,0 to
  // 640,480.
  if (main.backBuffer && main.backBufferView) {
    const RECT r{0, 0, std::min(width, static_cast<int>(main.backBufferDesc.Width)),
                 std::min(height, static_cast<int>(main.backBufferDesc.Height))};
    Graphics_D3D11_Texture_StretchRect(main.backBuffer, main.backBufferView, &r, drawn, Sub.target, &r, 0, 0, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  }
  // The main back buffer is cleared to 0,0,0,0 once its picture has been copied out.
  if (main.backBufferTarget) {
    const float black[4] = {0, 0, 0, 0};
    D3D11Api_Context_ClearRenderTargetView(main.backBufferTarget, black);
  }
  // Force is 1 only for this call and then restored to what it was.
  const int force = D3D11DrawState.Force;
  D3D11DrawState.Force = 1;
  // Slot 0 now holds the sub back buffer, so drawing meant for the screen lands there instead of
  // in the window.
  Graphics_D3D11_StateCache_SetRenderTarget(drawn, Sub.target, 0);
  D3D11DrawState.Force = force;
  return 0;
}

int Graphics_D3D11_Device_ReleaseSubBackBuffer() {
  // Views go before textures; afterwards HasSubBackBuffer gives 0 and the next Setup makes it anew
  // at the current screen size.
  if (Sub.view) D3D11Api_ReleaseShaderResourceView(Sub.view);
  if (Sub.target) D3D11Api_ReleaseRenderTargetView(Sub.target);
  if (Sub.multisampleTexture) D3D11Api_ReleaseTexture2D(Sub.multisampleTexture);
  if (Sub.texture) D3D11Api_ReleaseTexture2D(Sub.texture);
  Sub.view = nullptr;
  Sub.target = nullptr;
  Sub.multisampleTexture = nullptr;
  Sub.texture = nullptr;
  // No caller supplies a screen image, so no copy buffer is ever allocated.
  Sub.copyBuffer = nullptr;
  return 0;
}

int Graphics_D3D11_Device_HasSubBackBuffer() { return Sub.texture ? 1 : 0; }

int Graphics_D3D11_Target_PrepareSubBackBuffer() {
  // Only for exclusive full screen with a non-zero resolution mode; in other modes Present makes
  // it when needed.
  if (!IsWindowedMode() && QueryFullScreenResolutionMode() != 0) Graphics_D3D11_Device_SetupSubBackBuffer();
  return 0;
}

// ---- Present ----

D3D11_PRESENT_RECTS Graphics_D3D11_PresentRects(const D3D11_PRESENT_INPUT& in) {
  // The source defaults to the whole screen.
  RECT s{0, 0, in.screenWidth, in.screenHeight};
  RECT d{};
  // 320x240 emulation in a window: that corner of the screen goes to 640x480 scaled by the rates;
  // rates of 1.5 give 0,0 to 960,720.
  if (in.windowed && in.emulation320x240) {
    s = RECT{0, 0, 320, 240};
    d = RECT{0, 0, static_cast<LONG>(in.rateX * 640.0), static_cast<LONG>(in.rateY * 480.0)};
  } else if (in.windowed) {
    // Truncated toward zero: 640 at a rate of 1.25 gives 800.
    const LONG scaledWidth = static_cast<LONG>(in.screenWidth * in.rateX);
    const LONG scaledHeight = static_cast<LONG>(in.screenHeight * in.rateY);
    LONG left = 0, top = 0;
    // Centred in the maximised window: outer width 1936, frame 16 and scaled width 1280 give left
    // = (1936 - 1280 - 16) / 2 = 320.
    if (in.maximisedCentred) {
      left = (in.maximisedWindowWidth - scaledWidth - in.frameWidth) / 2;
      top = (in.maximisedWindowHeight - scaledHeight - in.frameHeight) / 2;
    }
    d = RECT{left, top, left + scaledWidth, top + scaledHeight};
    // A tool bar replaces only the vertical placement, either flush with the client's bottom or
    // just below the bar; the horizontal placement stays.
    if (in.toolbar) {
      if (in.toolbarAtBottom) {
        d.bottom = in.clientHeight;
        d.top = in.clientHeight - scaledHeight;
      } else {
        d.top = in.toolbarHeight;
        d.bottom = d.top + scaledHeight;
      }
    }
  } else if (in.resolutionMode == 2) {
    // Resolution mode 2 shows the screen unscaled at its own size.
    d = RECT{0, 0, in.screenWidth, in.screenHeight};
  } else {
    // Other full-screen modes use the scaling rectangle that PresentInput had set up.
    d = in.scalingRect;
  }
  // What reaches beyond the back buffer is cut off, and the source with it in proportion to the destination's
  // own width (a centred picture starts inside the buffer).
  if (d.right > in.backBufferWidth && d.right > d.left) {
    const unsigned cut = static_cast<unsigned>(d.right - in.backBufferWidth);
    s.right -= static_cast<LONG>(cut * static_cast<unsigned>(s.right) / static_cast<unsigned>(d.right - d.left));
    d.right = in.backBufferWidth;
  }
  // The same clipping for the height.
  if (d.bottom > in.backBufferHeight && d.bottom > d.top) {
    const unsigned cut = static_cast<unsigned>(d.bottom - in.backBufferHeight);
    s.bottom -= static_cast<LONG>(cut * static_cast<unsigned>(s.bottom) / static_cast<unsigned>(d.bottom - d.top));
    d.bottom = in.backBufferHeight;
  }
  return D3D11_PRESENT_RECTS{s, d};
}

namespace {

// Gathers every global PresentRects needs, so PresentRects itself depends only on its argument.
D3D11_PRESENT_INPUT PresentInput(const D3D11_OUTPUT_WINDOW& w, int clientHeight) {
  D3D11_PRESENT_INPUT in{};
  GetGraphModeSize(&in.screenWidth, &in.screenHeight);
  in.windowed = IsWindowedMode();
  in.resolutionMode = QueryFullScreenResolutionMode();
  in.emulation320x240 = GraphicsSettings.emulation320x240;
  GetWindowScaleRate(&in.rateX, &in.rateY);
  const MAIN_WINDOW_SETTINGS& s = MainWindow.settings;
  const bool noFrameFit = !s.freeResizeFlag && !s.clientSizeSetFlag;
  in.maximisedCentred = MainWindow.maximisedFlag && noFrameFit;
  const RECT& mw = MainWindow.recordedWindowRect;
  const RECT& mc = MainWindow.recordedClientRect;
  in.maximisedWindowWidth = mw.right - mw.left;
  in.maximisedWindowHeight = mw.bottom - mw.top;
  // The frame of the maximised window: what its outer size adds to its client area.
  in.frameWidth = in.maximisedWindowWidth - (mc.right - mc.left);
  in.frameHeight = in.maximisedWindowHeight - (mc.bottom - mc.top);
  in.toolbarHeight = MeasureToolbarHeight();
  in.toolbar = in.toolbarHeight > 0;
  in.toolbarAtBottom = noFrameFit;
  in.clientHeight = clientHeight;
  // The scaling rectangle is set up only in the one case PresentRects reads it.
  if (!in.windowed && in.resolutionMode != 2) {
    Graphics_SetupFullScreenScalingRect();
    in.scalingRect = ScreenMode.scalingRect;
  }
  // The size last read by BindBackBuffer.
  in.backBufferWidth = static_cast<int>(w.backBufferDesc.Width);
  in.backBufferHeight = static_cast<int>(w.backBufferDesc.Height);
  return in;
}

int PresentLayered(const D3D11_OUTPUT_WINDOW& main) {
  // In layered-window mode the picture goes to the layered window from the screen's pixels, not
  // through the swap chain; with waiting flips it first waits for the main output's vertical
  // blank.
  if (GetFlipWaitsForVBlank() && main.output) D3D11Api_Output_WaitForVBlank(main.output);
  int width = 0, height = 0;
  GetGraphModeSize(&width, &height);
  // The back screen is read whatever the draw target is.
  BASEIMAGE image{};
  const RECT whole{0, 0, width, height};
  int result = 0;
  // A failed lock returns -1 with nothing to unlock.
  if (Graphics_LockDrawScreenBuffer(&whole, &image, -2, 0, 0, 0, 0) < 0) {
    result = -1;
  } else {
    const PIXELFORMAT& f = image.format;
    // The layered source takes bits per pixel: 4 bytes give 32.
    const LAYERED_SOURCE_IMAGE source{image.pixels, image.width, image.height, image.pitch, f.bytesPerPixel * 8,
                                      f.redMask, f.greenMask, f.blueMask, f.alphaMask};
    UpdateLayeredWindowFromBackBuffer(&source, 0, 0, 0, 0);
    Graphics_UnlockDrawScreenBuffer();
  }
  return result;
}

}  // namespace

// Presents the record set by SetPresentTarget; returns 0 without presenting when the window is
// gone or hidden by the inactive picture.
int Graphics_D3D11_Device_Present() {
  WinAPI_EnsureLoaded();
  if (!D3D11Api_IsDeviceCreated()) return -1;
  // While a stand-in picture covers the inactive window, presenting the game's frame would paint over it.
  if (!IsMainWindowActive() && MainWindow.inactivePictureSetFlag && !MainWindow.inactivePictureDrawingFlag) return 0;
  const bool windowed = IsWindowedMode() != 0;
  // The sub back buffer is made on demand in windowed mode and in full-screen modes other than 2.
  if (windowed || QueryFullScreenResolutionMode() != 2) Graphics_D3D11_Device_SetupSubBackBuffer();
  FlushPending();

  const int index = T.presentTarget;
  if (BadIndex(index)) return -1;
  D3D11_OUTPUT_WINDOW& w = T.records[index];
  // A destroyed window is skipped with 0, not an error.
  if (!WINAPI_FN(user32, IsWindow)(w.window)) return 0;

  int clientWidth = 0, clientHeight = 0;
  // The main window's client size comes from MainWindow; other windows ask their swap chain's
  // window.
  if (index == 0) {
    clientWidth = MainWindow.clientScreenRect.right - MainWindow.clientScreenRect.left;
    clientHeight = MainWindow.clientScreenRect.bottom - MainWindow.clientScreenRect.top;
  } else {
    RECT client{};
    WINAPI_FN(user32, GetClientRect)(w.desc.OutputWindow, &client);
    clientWidth = client.right - client.left;
    clientHeight = client.bottom - client.top;
  }
  // A zero client size, as when minimised, skips the resize. Otherwise the sub back buffer is made
  // before the resize, because making it copies the main back buffer's picture, which the resize
  // discards.
  if (clientWidth != 0 && clientHeight != 0 &&
      (clientWidth != static_cast<int>(w.backBufferDesc.Width) ||
       clientHeight != static_cast<int>(w.backBufferDesc.Height))) {
    Graphics_D3D11_Device_SetupSubBackBuffer();
    Graphics_D3D11_OutputWindow_Resize(index, clientWidth, clientHeight);
  }

  // After a failed resize the window has no back buffer until a later present resizes it again: nothing may be
  // cleared or stretched into it meanwhile.
  if (Sub.texture && w.backBuffer && w.backBufferTarget) {
    const D3D11_PRESENT_RECTS r = Graphics_D3D11_PresentRects(PresentInput(w, clientHeight));
    // A back buffer whose size differs from the screen may not be covered by the stretch, so it is
    // first cleared to the background colour.
    if (static_cast<int>(w.backBufferDesc.Width) != Sub.width ||
        static_cast<int>(w.backBufferDesc.Height) != Sub.height) {
      float colour[4];
      BackgroundColour(colour);
      D3D11Api_Context_ClearRenderTargetView_ASync(w.backBufferTarget, colour, 0);
    }
    // A multisampled picture is resolved into the single-sampled texture that the stretch reads.
    if (Sub.multisampleTexture) {
      D3D11Api_Context_ResolveSubresource(Sub.texture, 0, Sub.multisampleTexture, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    }
    // The filter argument is 1 exactly when ScreenMode.scalingFilter is 0.
    Graphics_D3D11_Texture_StretchRect(Sub.texture, Sub.view, &r.source, w.backBuffer, w.backBufferTarget,
                                       &r.destination, ScreenMode.scalingFilter == 0 ? 1 : 0, 0, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  }

  if (GetLayeredWindowMode() == 0) {
    if (w.swapChain) {
      // Interval 0 presents at once; 1 waits for one vertical blank.
      const UINT interval = GraphicsSettings.flipWithoutVBlank ? 0 : 1;
      // A failed present returns -1 and skips reapplying the device state.
      if (D3D11Api_SwapChain_Present(w.swapChain, interval, 0) < 0) return -1;
      // When running on while minimised with waiting flips, the wait for the vertical blank is
      // done explicitly on the output.
      if (GetKeepRunningInBackground() && GetFlipWaitsForVBlank() && MainWindow.minimisedFlag && w.output) {
        D3D11Api_Output_WaitForVBlank(w.output);
      }
    }
  } else if (PresentLayered(T.records[0]) < 0) {
    return -1;
  }
  // Reached only when the present succeeded or was skipped for lack of a swap chain.
  Graphics_Api_ReapplyDeviceState();
  return 0;
}
