// The Direct3D 9 back end's device start-up, as far as it goes until the device is built on OpenGL: loading
// "d3d9.dll" fails (no such module is registered), so the start-up falls back to software drawing.
#include "library/core/log.h"
#include "library/graphics/graphics_api.h"
#include "platform/include/platform_modules.h"

namespace {

int D3D9Api_LoadDLL() {
  HMODULE module = win::LoadLibraryW(u"d3d9.dll");
  if (!module) {
    LogWriteTextUTF16LE(u"d3d9.dll の読み込みに失敗しました\n");
    return -1;
  }
  win::FreeLibrary(module);
  return -1;
}

int Graphics_D3D9_Device_TryInitialize() { return D3D9Api_LoadDLL() < 0 ? -1 : 0; }

GRAPHICS_API_BACK_END MakeDirect3D9BackEnd() {
  GRAPHICS_API_BACK_END b{};
  b.name = "Direct3D 9";
  b.TryInitialize = Graphics_D3D9_Device_TryInitialize;
  return b;
}

}  // namespace

const GRAPHICS_API_BACK_END Direct3D9BackEnd = MakeDirect3D9BackEnd();
