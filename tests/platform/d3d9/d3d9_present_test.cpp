// Present into a 1280 x 960 window with source and destination rectangles, as the capture sees it; the loss hook;
// and the module being absent by default.
#include "d3d9_test_support.h"

#include "platform/include/win_gdi.h"

namespace {

// A 640 x 480 back buffer in four coloured quarters. Present of the top-left quarter into the bottom-right
// quarter of the window stretches it 2 x there and leaves the rest of the window as it was; a present without
// rectangles then stretches the whole back buffer over the window.
TEST_F(Shim9Device, PresentWithRectanglesStretchesIntoTheCapturedWindow) {
  MakeDevice(1280, 960);
  D3DPRESENT_PARAMETERS p{};
  IDirect3DSwapChain9* chain = nullptr;
  ASSERT_EQ(device_->GetSwapChain(0, &chain), D3D_OK);
  ASSERT_EQ(chain->GetPresentParameters(&p), D3D_OK);
  chain->Release();
  EXPECT_EQ(p.BackBufferWidth, 1280u);
  // A device of 640 x 480 on the same 1280 x 960 window.
  DestroyDevice();
  D3DPRESENT_PARAMETERS small{};
  small.BackBufferWidth = 640;
  small.BackBufferHeight = 480;
  small.BackBufferFormat = D3DFMT_UNKNOWN;
  small.SwapEffect = D3DSWAPEFFECT_COPY;
  small.hDeviceWindow = window_;
  small.Windowed = 1;
  small.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  small.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &small, &device_),
            D3D_OK);
  EXPECT_EQ(small.BackBufferFormat, D3DFMT_X8R8G8B8);  // the desktop's format for an unknown windowed one
  const D3DRECT quarters[4] = {{0, 0, 320, 240}, {320, 0, 640, 240}, {0, 240, 320, 480}, {320, 240, 640, 480}};
  const D3DCOLOR colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  for (int i = 0; i < 4; ++i) ASSERT_EQ(device_->Clear(1, &quarters[i], D3DCLEAR_TARGET, colours[i], 1.0f, 0), D3D_OK);
  const RECT source{0, 0, 320, 240};
  const RECT destination{640, 480, 1280, 960};
  ASSERT_EQ(device_->Present(&source, &destination, nullptr, nullptr), D3D_OK);
  PLATFORM_PRESENTED_FRAME frame{};
  ASSERT_TRUE(PlatformCapturePresentedFrame(window_, &frame));
  ASSERT_EQ(frame.width, 1280);
  ASSERT_EQ(frame.height, 960);
  auto at = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y) * 1280 + x]; };
  EXPECT_EQ(at(640, 480), 0xFF0000u);
  EXPECT_EQ(at(1279, 959), 0xFF0000u);
  EXPECT_EQ(at(100, 100), 0x000000u);
  EXPECT_EQ(at(639, 959), 0x000000u);
  int red = 0;
  for (int x = 0; x < 1280; ++x) red += at(x, 700) == 0xFF0000u;
  EXPECT_EQ(red, 640);
  // The whole back buffer over the whole window: each quarter doubled.
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_TRUE(PlatformCapturePresentedFrame(window_, &frame));
  EXPECT_EQ(frame.presentCount, 2);
  EXPECT_EQ(at(10, 10), 0xFF0000u);
  EXPECT_EQ(at(1270, 10), 0x00FF00u);
  EXPECT_EQ(at(10, 950), 0x0000FFu);
  EXPECT_EQ(at(1270, 950), 0xFFFFFFu);
  EXPECT_EQ(at(637, 477), 0xFF0000u);
  EXPECT_EQ(at(642, 482), 0xFFFFFFu);
  // Through the swap chain, the same.
  ASSERT_EQ(device_->GetSwapChain(0, &chain), D3D_OK);
  EXPECT_EQ(chain->Present(&source, &destination, nullptr, nullptr, 0), D3D_OK);
  chain->Release();
}

// The loss hook makes the device lost until it is released; a device made after that is not.
TEST_F(Shim9Device, LostHookGivesDeviceLostUntilANewDevice) {
  MakeDevice(64, 48);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  PlatformLoseDirect3D9Devices();
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  DestroyDevice();
  MakeDevice(64, 48);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// The adapter: named by the GL renderer, the desktop's mode as X8R8G8B8, shader model 3.0 with eight stages.
TEST_F(Shim9Device, AdapterAndCapsDescribeTheGlContext) {
  D3DADAPTER_IDENTIFIER9 id{};
  ASSERT_EQ(d3d_->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_GT(std::string(id.Description).size(), 0u);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  EXPECT_GT(mode.Width, 0u);
  EXPECT_GT(d3d_->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 0u);
  D3DCAPS9 caps{};
  ASSERT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.PixelShaderVersion & 0xFFFF, 0x300u);
  EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF, 0x300u);
  EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
  EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP);
  EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP);
  EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND);
  EXPECT_FALSE(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY));
  EXPECT_TRUE(caps.StretchRectFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR);
  EXPECT_GE(caps.MaxTextureWidth, 2048u);
  EXPECT_EQ(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8), D3D_OK);
}

// StretchRect: point copies nearest pixels, linear interpolates a 2 x 1 source stretched to 4 x 1.
TEST_F(Shim9Device, StretchRectPointAndLinear) {
  MakeDevice(16, 16);
  IDirect3DSurface9* source = MakeTarget(2, 1, D3DFMT_A8R8G8B8);
  const D3DRECT left{0, 0, 1, 1}, right{1, 0, 2, 1};
  device_->Clear(1, &left, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device_->Clear(1, &right, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
  IDirect3DSurface9* target = MakeTarget(4, 1, D3DFMT_A8R8G8B8);
  ASSERT_EQ(device_->StretchRect(source, nullptr, target, nullptr, D3DTEXF_POINT), D3D_OK);
  std::vector<uint8_t> got = ReadTarget(target);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[4], 0);
  EXPECT_EQ(got[8], 255);
  EXPECT_EQ(got[12], 255);
  ASSERT_EQ(device_->StretchRect(source, nullptr, target, nullptr, D3DTEXF_LINEAR), D3D_OK);
  got = ReadTarget(target);
  EXPECT_EQ(got[0], 0);
  EXPECT_NEAR(got[4], 64, 2);
  EXPECT_NEAR(got[8], 191, 2);
  EXPECT_EQ(got[12], 255);
}

TEST(Shim9Modules, DefaultStartUpFindsNoDirect3D9) { EXPECT_EQ(win::LoadLibraryA("d3d9.dll"), nullptr); }

}  // namespace
