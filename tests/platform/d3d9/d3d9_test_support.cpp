/*
 * Loads the d3d9 module with the shim switched on, creates the IDirect3D9 object, and on demand a
 * window and a device set up for pre-transformed, unlit, unculled quads. Every texture, surface
 * and shader the helpers make is pushed onto held_ through Keep, and DestroyDevice releases them
 * before the device, whose own release is then expected to reach zero. MakeDevice must run before
 * MakeTarget, MakeTexture, DrawQuad, ReadTarget, UseOwnShaders or SetStage, since all of them use
 * device_. TearDown undoes SetUp and MakeDevice in reverse order.
 */
#include "d3d9_test_support.h"

#include <unistd.h>

#include <cstring>

void Shim9Device::SetUp() {
  // The shim switch is turned on before the module is loaded, and TearDown turns it off only after
  // the module is freed.
  PlatformUseDirect3D9Shim(true);
  module_ = win::LoadLibraryA("d3d9.dll");
  ASSERT_NE(module_, nullptr);
  auto create = reinterpret_cast<PFN_DIRECT3D_CREATE9>(win::GetProcAddress(module_, "Direct3DCreate9"));
  ASSERT_NE(create, nullptr);
  d3d_ = create(D3D_SDK_VERSION);
  ASSERT_NE(d3d_, nullptr);
}

void Shim9Device::TearDown() {
  DestroyDevice();
  if (d3d_) {
    // This runs after DestroyDevice, so a count above zero is a reference held outside the
    // fixture's own objects.
    EXPECT_EQ(d3d_->Release(), 0u);
  }
  if (window_) win::DestroyWindow(window_);
  // className_ stays empty until MakeDevice registers a class, so a test that never made a device
  // unregisters nothing.
  if (!className_.empty()) win::UnregisterClassW(className_.c_str(), nullptr);
  win::FreeLibrary(module_);
  PlatformUseDirect3D9Shim(false);
}

void Shim9Device::DestroyDevice() {
  // Newest first, so a surface is released before the texture it came from, and all of them before
  // the device.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) (*it)->Release();
  held_.clear();
  if (device_) {
    EXPECT_EQ(device_->Release(), 0u);
  }
  device_ = nullptr;
}

void Shim9Device::MakeDevice(int width, int height, D3DFORMAT format) {
  // The window is made once per fixture; a later MakeDevice reuses it at its first size, and only
  // the back buffer takes the new size.
  if (!window_) {
    // The last letter comes from the process id modulo 26; for example, id 53 gives 53 % 26 = 1,
    // which is 'B'.
    className_ = u"zarv d3d9 test " + std::u16string(1, static_cast<char16_t>(u'A' + getpid() % 26));
    WNDCLASSEXW wc{};
    wc.cbSize = 48;
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = className_.c_str();
    win::RegisterClassExW(&wc);
    window_ = win::CreateWindowExW(0, className_.c_str(), u"d3d9", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = static_cast<UINT>(width);
  p.BackBufferHeight = static_cast<UINT>(height);
  p.BackBufferFormat = format;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_COPY;
  p.hDeviceWindow = window_;
  p.Windowed = 1;
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device_), D3D_OK);
  // The drawers' usual set-up: pre-transformed vertices, no lighting or culling.
  device_->SetFVF(kBlendVertexFvf);
  device_->SetRenderState(D3DRS_LIGHTING, 0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

IDirect3DSurface9* Shim9Device::MakeTarget(UINT width, UINT height, D3DFORMAT format) {
  IDirect3DTexture9* texture = nullptr;
  EXPECT_EQ(device_->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture, nullptr),
            D3D_OK);
  // The failed EXPECT has already marked the test; returning null avoids keeping or using a null
  // texture.
  if (!texture) return nullptr;
  Keep(texture);
  IDirect3DSurface9* surface = nullptr;
  EXPECT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
  // GetSurfaceLevel adds a reference, so the surface is kept as well as its texture.
  Keep(surface);
  EXPECT_EQ(device_->SetRenderTarget(0, surface), D3D_OK);
  return surface;
}

IDirect3DTexture9* Shim9Device::MakeTexture(UINT width, UINT height, D3DFORMAT format,
                                            const std::vector<uint8_t>& bytes) {
  IDirect3DTexture9* texture = nullptr;
  EXPECT_EQ(device_->CreateTexture(width, height, 1, D3DUSAGE_DYNAMIC, format, D3DPOOL_DEFAULT, &texture, nullptr),
            D3D_OK);
  if (!texture) return nullptr;
  Keep(texture);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
  // The rows are taken as tightly packed; for 16 x 16 A8R8G8B8 this gives 1024 / 16 = 64 bytes,
  // written at each locked row's Pitch.
  const size_t row = bytes.size() / height;
  for (UINT y = 0; y < height; ++y) {
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, bytes.data() + y * row,
                row);
  }
  EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
  return texture;
}

std::vector<uint8_t> Shim9Device::ReadTarget(IDirect3DSurface9* target) {
  D3DSURFACE_DESC desc{};
  target->GetDesc(&desc);
  IDirect3DSurface9* copy = nullptr;
  EXPECT_EQ(
      device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
      D3D_OK);
  if (!copy) return {};
  EXPECT_EQ(device_->GetRenderTargetData(target, copy), D3D_OK);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const uint8_t* p = static_cast<const uint8_t*>(locked.pBits);
  // Rows are copied with any padding, Pitch x Height bytes, so indexing at (y * width + x) * 4
  // holds only where Pitch equals width x 4.
  std::vector<uint8_t> bytes(p, p + static_cast<size_t>(locked.Pitch) * desc.Height);
  copy->UnlockRect();
  copy->Release();
  return bytes;
}

void Shim9Device::DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR diffuse, D3DCOLOR specular) {
  // In a two-triangle strip, the order top-left, top-right, bottom-left, bottom-right covers the
  // rectangle; both coordinate sets map the corners to 0..1.
  const BLEND_VERTEX v[4] = {{x0, y0, 0, 1, diffuse, specular, 0, 0, 0, 0},
                             {x1, y0, 0, 1, diffuse, specular, 1, 0, 1, 0},
                             {x0, y1, 0, 1, diffuse, specular, 0, 1, 0, 1},
                             {x1, y1, 0, 1, diffuse, specular, 1, 1, 1, 1}};
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(BLEND_VERTEX)), D3D_OK);
}

void Shim9Device::UseOwnShaders(const char* vertexText, const char* pixelText) {
  IDirect3DVertexShader9* vertex = nullptr;
  IDirect3DPixelShader9* pixel = nullptr;
  // The texts go in through the DWORD-token parameter by a cast; each shader is kept, so the
  // fixture releases it with the others.
  ASSERT_EQ(device_->CreateVertexShader(reinterpret_cast<const DWORD*>(vertexText), &vertex), D3D_OK);
  Keep(vertex);
  ASSERT_EQ(device_->CreatePixelShader(reinterpret_cast<const DWORD*>(pixelText), &pixel), D3D_OK);
  Keep(pixel);
  device_->SetVertexShader(vertex);
  device_->SetPixelShader(pixel);
}

// Only the operations and arguments are set; the stage's texture, coordinate index and result
// argument keep their previous values.
void Shim9Device::SetStage(DWORD stage, DWORD colorOp, DWORD colorArg1, DWORD colorArg2, DWORD alphaOp, DWORD alphaArg1,
                           DWORD alphaArg2) {
  device_->SetTextureStageState(stage, D3DTSS_COLOROP, colorOp);
  device_->SetTextureStageState(stage, D3DTSS_COLORARG1, colorArg1);
  device_->SetTextureStageState(stage, D3DTSS_COLORARG2, colorArg2);
  device_->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
  device_->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alphaArg1);
  device_->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alphaArg2);
}
