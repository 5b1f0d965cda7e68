// A software rasteriser is WARP to the Direct3D layers: the hardware device types are refused on it unless
// ZARV_ALLOW_SOFTWARE_GL says otherwise, and the first refusal says why. The tests run on llvmpipe.
#include "platform/gl/gl_context.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_d3d11.h"
#include "platform/include/win_d3d9.h"
#include "platform/include/win_user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct RendererCase {
  const char* renderer;
  bool software;
};

TEST(SoftwareRasteriser, RendererNamesOfMesasSoftwareRasterisersAreKnown) {
  const RendererCase cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"SWR (LLVM 12.0.1, 256 bits)", true},
      {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
      {"D3D12 (Microsoft Basic Render Driver)", true},
      // Hardware, though some name LLVM (the shader compiler) or a virtual machine's device.
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
      {"SVGA3D; build: RELEASE;  LLVM;", false},
      {"virgl (AMD Radeon RX 6600)", false},
      {"D3D12 (NVIDIA GeForce RTX 3060)", false},
      {"", false},
  };
  for (const RendererCase& c : cases) EXPECT_EQ(gl::IsSoftwareRendererName(c.renderer), c.software) << c.renderer;
}

// Sets ZARV_ALLOW_SOFTWARE_GL (null: unset) for the fixture's life and puts back what the test binary set.
class AllowSoftwareGl {
 public:
  explicit AllowSoftwareGl(const char* value) {
    if (const char* v = std::getenv(kName)) kept_ = v;
    if (value) setenv(kName, value, 1);
    else unsetenv(kName);
  }
  ~AllowSoftwareGl() {
    if (kept_) setenv(kName, kept_->c_str(), 1);
    else unsetenv(kName);
  }

 private:
  static constexpr const char* kName = "ZARV_ALLOW_SOFTWARE_GL";
  std::optional<std::string> kept_;
};

// The three ways to a hardware device: Direct3D 11 with the hardware driver type and no adapter, with the one
// adapter (as the graphics start-up does), and a Direct3D 9 HAL device. Each result is the call's HRESULT.
struct DeviceResults {
  HRESULT d3d11Hardware, d3d11Adapter, d3d11Warp, d3d9Hal;
};

class SoftwareRasteriserDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformUseDirect3D11Shim(true);
    PlatformUseDirect3D9Shim(true);
    d3d11_ = win::LoadLibraryA("d3d11.dll");
    dxgi_ = win::LoadLibraryA("dxgi.dll");
    d3d9_ = win::LoadLibraryA("d3d9.dll");
    ASSERT_TRUE(d3d11_ && dxgi_ && d3d9_);
    WNDCLASSEXW wc{};
    wc.cbSize = 48;
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = kClass;
    win::RegisterClassExW(&wc);
    window_ = win::CreateWindowExW(0, kClass, u"gl", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    if (window_) win::DestroyWindow(window_);
    win::UnregisterClassW(kClass, nullptr);
    win::FreeLibrary(d3d9_);
    win::FreeLibrary(dxgi_);
    win::FreeLibrary(d3d11_);
    PlatformUseDirect3D9Shim(false);
    PlatformUseDirect3D11Shim(false);
  }

  HRESULT MakeD3D11(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type) {
    auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(win::GetProcAddress(d3d11_, "D3D11CreateDevice"));
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    const HRESULT r = create(adapter, type, nullptr, D3D11_CREATE_DEVICE_SINGLETHREADED, levels, 2, D3D11_SDK_VERSION,
                             &device, nullptr, &context);
    EXPECT_EQ(r == S_OK, device != nullptr);
    if (context) context->Release();
    if (device) device->Release();
    return r;
  }

  DeviceResults MakeDevices() {
    DeviceResults results{};
    results.d3d11Hardware = MakeD3D11(nullptr, D3D_DRIVER_TYPE_HARDWARE);
    auto createFactory = reinterpret_cast<PFN_CREATE_DXGI_FACTORY>(win::GetProcAddress(dxgi_, "CreateDXGIFactory1"));
    IDXGIFactory1* factory = nullptr;
    EXPECT_EQ(createFactory(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter* adapter = nullptr;
    if (factory) {
      EXPECT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
    }
    results.d3d11Adapter = adapter ? MakeD3D11(adapter, D3D_DRIVER_TYPE_UNKNOWN) : E_FAIL;
    if (adapter) adapter->Release();
    if (factory) factory->Release();
    results.d3d11Warp = MakeD3D11(nullptr, D3D_DRIVER_TYPE_WARP);
    auto create9 = reinterpret_cast<PFN_DIRECT3D_CREATE9>(win::GetProcAddress(d3d9_, "Direct3DCreate9"));
    IDirect3D9* d3d = create9(D3D_SDK_VERSION);
    EXPECT_NE(d3d, nullptr);
    results.d3d9Hal = E_FAIL;
    if (d3d) {
      D3DPRESENT_PARAMETERS p{};
      p.BackBufferWidth = p.BackBufferHeight = 16;
      p.BackBufferFormat = D3DFMT_X8R8G8B8;
      p.BackBufferCount = 1;
      p.SwapEffect = D3DSWAPEFFECT_COPY;
      p.hDeviceWindow = window_;
      p.Windowed = 1;
      IDirect3DDevice9* device = nullptr;
      results.d3d9Hal =
          d3d->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device);
      EXPECT_EQ(results.d3d9Hal == D3D_OK, device != nullptr);
      if (device) device->Release();
      d3d->Release();
    }
    return results;
  }

  static constexpr const char16_t* kClass = u"zarv software rasteriser test";
  HMODULE d3d11_ = nullptr, dxgi_ = nullptr, d3d9_ = nullptr;
  HWND window_ = nullptr;
};

struct AllowCase {
  const char* value;  // null: unset
  bool hardware;      // whether the hardware device types are made
};

TEST_F(SoftwareRasteriserDevices, HardwareDevicesOnlyWhenAllowedAndTheRefusalSaysWhyOnce) {
  ASSERT_TRUE(gl::EnsureContext());
  ASSERT_TRUE(gl::SoftwareRasteriser()) << gl::RendererName();
  const AllowCase cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"", false}, {"yes", true}};
  testing::internal::CaptureStderr();
  for (const AllowCase& c : cases) {
    AllowSoftwareGl allow(c.value);
    const DeviceResults r = MakeDevices();
    const char* name = c.value ? c.value : "(unset)";
    EXPECT_EQ(r.d3d11Hardware, c.hardware ? S_OK : DXGI_ERROR_UNSUPPORTED) << name;
    EXPECT_EQ(r.d3d11Adapter, c.hardware ? S_OK : DXGI_ERROR_UNSUPPORTED) << name;
    EXPECT_EQ(r.d3d9Hal, c.hardware ? D3D_OK : D3DERR_NOTAVAILABLE) << name;
    // WARP is what a software rasteriser is: always there.
    EXPECT_EQ(r.d3d11Warp, S_OK) << name;
  }
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string line =
      "OpenGL renderer is a software rasteriser (" + gl::RendererName() + "): drawing in software\n";
  const size_t first = said.find(line);
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(line, first + 1), std::string::npos) << said;
}

}  // namespace
