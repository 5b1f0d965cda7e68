// The Direct3D 11 back end's device start-up, as far as it goes until the device is built on OpenGL: loading
// "d3d11.dll" fails (no such module is registered), so the start-up falls back to Direct3D 9 and then to
// software drawing.
#include "library/core/log.h"
#include "library/graphics/graphics_api.h"
#include "platform/include/platform_modules.h"

namespace {

HMODULE d3d11Module = nullptr;

int D3D11Api_LoadD3D11Library() {
  LogWriteTextUTF16LE(u"d3d11.dll の読み込み.... ");
  d3d11Module = win::LoadLibraryW(u"d3d11.dll");
  if (!d3d11Module) {
    LogWriteTextUTF16LE(u"失敗\n");
    return -1;
  }
  LogWriteTextUTF16LE(u"成功\n");
  return 0;
}

int D3D11Api_FreeD3D11Library() {
  if (!d3d11Module) return 0;
  LogWriteTextUTF16LE(u"d3d11.dll の解放 1\n");
  win::FreeLibrary(d3d11Module);
  d3d11Module = nullptr;
  return 0;
}

// No device can be made on this back end yet: a loaded module is given back and the start-up fails.
int Graphics_D3D11_Device_TryInitialize() {
  if (D3D11Api_LoadD3D11Library() < 0) return -1;
  D3D11Api_FreeD3D11Library();
  return -1;
}

GRAPHICS_API_BACK_END MakeDirect3D11BackEnd() {
  GRAPHICS_API_BACK_END b{};
  b.name = "Direct3D 11";
  b.TryInitialize = Graphics_D3D11_Device_TryInitialize;
  return b;
}

}  // namespace

const GRAPHICS_API_BACK_END Direct3D11BackEnd = MakeDirect3D11BackEnd();

// The swap chain's full-screen state follows the window's activation; without a device there is none to switch.
int Graphics_D3D11_Device_SetFullscreen(int) { return 0; }
