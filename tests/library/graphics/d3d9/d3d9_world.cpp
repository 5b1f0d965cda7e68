#include "d3d9_world.h"

#include "library/core/system_base.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_mask.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/image/mem_img.h"
#include "platform/d3d9/fake/fake_device9.h"
#include "platform/include/platform_modules.h"

void D3D9ForgetBackEnd() {
  Mask_D3D9_ReleaseScreen();
  D3D9MaskScreen = D3D9_MASK_SCREEN{};
  D3D9Api_Device_Release();
  D3D9Api_Direct3D_Release();
  if (D3D9Module.module != nullptr) win::FreeLibrary(D3D9Module.module);
  D3D9Module = D3D9_MODULE_STATE{};
  Graphics_D3D9_Scene_Forget();
  D3D9DeviceState = D3D9_DEVICE_STATE{};
  D3D9DrawSettings = D3D9_DRAW_SETTINGS{};
  Graphics_D3D9_ShaderConst_Initialize(&D3D9ShaderConstants);
  D3D9Batch = D3D9_BATCH{};
  // The state reset's draw preparation reads the front end's draw settings, which a start-up resets only after
  // it: each test starts from the settings of a new process, not from what the test before left.
  DrawSettings = DRAW_SETTINGS{};
  // The interface choice outlives a library run.
  GraphicsModule.direct3D9NoEx = 0;
  GraphicsModule.direct3D11Forbidden = 0;
  // What a device set-up reports stays after the device went; software runs expect none of it.
  GraphicsDeviceCaps = GRAPHICS_DEVICE_INFO{};
  GraphicsApiKind = GRAPHICS_API_NONE;
  SetMemImgDefaultFormat(0);
}

void D3D9World::SetUp() {
  WindowWorld::SetUp();
  // A library end before leaves the program-ending flag up, under which the batch draws nothing; tests that make
  // a bare device never start the library that would clear it.
  ClearProgramEndingFlag();
  D3D9ForgetBackEnd();
  d3d9fake::Reset();
  d3d9fake::Install();
}

void D3D9World::TearDown() {
  WindowWorld::TearDown();
  D3D9ForgetBackEnd();
  d3d9fake::Uninstall();
  d3d9fake::Reset();
  PlatformUseDirect3D9Shim(false);
}

void D3D9World::MakeBareDevice(D3DFORMAT backBufferFormat) {
  D3D9Module.module = win::LoadLibraryW(u"d3d9.dll");
  ASSERT_NE(D3D9Module.module, nullptr);
  auto create = reinterpret_cast<PFN_DIRECT3D_CREATE9>(win::GetProcAddress(D3D9Module.module, "Direct3DCreate9"));
  ASSERT_NE(create, nullptr);
  D3D9Module.direct3D = create(D3D_SDK_VERSION);
  ASSERT_NE(D3D9Module.direct3D, nullptr);
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = 640;
  p.BackBufferHeight = 480;
  p.BackBufferFormat = backBufferFormat;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_COPY;
  p.Windowed = 1;
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  ASSERT_EQ(D3D_OK, D3D9Module.direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING,
                                                      &p, &D3D9Module.device));
  ASSERT_EQ(D3D_OK, D3D9Module.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &D3D9Module.backBuffer));
}

