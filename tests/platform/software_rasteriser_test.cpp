// A software rasteriser is WARP to the Direct3D layers: the hardware device types are refused on it unless
// ZARV_ALLOW_SOFTWARE_GL says otherwise, and the first refusal says why. The tests run on llvmpipe.
#include "platform/gl/gl_context.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_d3d11.h"
#include "platform/include/win_d3d9.h"
#include "platform/include/win_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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
 public:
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

  // Every device but the WARP one (d3d11Warp left E_FAIL).
  DeviceResults MakeDevicesBeforeWarp() { return MakeDevices(false); }

  DeviceResults MakeDevices(bool warp = true) {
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
    results.d3d11Warp = warp ? MakeD3D11(nullptr, D3D_DRIVER_TYPE_WARP) : E_FAIL;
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

// Whether the process has a GL driver loaded: Mesa's DRI drivers (llvmpipe's among them), its gallium library or
// LLVM, which llvmpipe keeps mapped once loaded.
bool GlDriverMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("_dri.so") != std::string::npos || line.find("libgallium") != std::string::npos ||
        line.find("libLLVM") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The default on a software rasteriser, in a process of its own (the test binary's context already exists): the
// renderer is learnt by the probe process, the hardware devices are refused without the driver ever loading
// here, and only the WARP device loads it. Each step that goes wrong sets a bit of the exit status.
int DefaultStartOnASoftwareRasteriser(SoftwareRasteriserDevices& test) {
  unsetenv("ZARV_ALLOW_SOFTWARE_GL");
  int wrong = 0;
  auto check = [&wrong](bool ok, int bit, const char* what) {
    if (!ok) std::fprintf(stderr, "wrong: %s\n", what), wrong |= 1 << bit;
  };
  check(gl::EnsureContext(), 0, "no renderer");
  check(gl::SoftwareRasteriser(), 1, "the probe did not find the software rasteriser");
  check(gl::RendererName().rfind("llvmpipe", 0) == 0, 2, "the renderer is not named");
  check(!gl::ContextReady() && !GlDriverMapped(), 3, "the driver was loaded to learn the renderer");
  const DeviceResults refused = test.MakeDevicesBeforeWarp();
  check(refused.d3d11Hardware == DXGI_ERROR_UNSUPPORTED && refused.d3d11Adapter == DXGI_ERROR_UNSUPPORTED &&
            refused.d3d9Hal == D3DERR_NOTAVAILABLE,
        4, "a hardware device was not refused");
  check(!gl::ContextReady() && !GlDriverMapped(), 5, "the driver was loaded to refuse the devices");
  check(test.MakeD3D11(nullptr, D3D_DRIVER_TYPE_WARP) == S_OK, 6, "no WARP device");
  check(gl::ContextReady() && GlDriverMapped(), 7, "the WARP device drew without a context");
  check(gl::RendererName().rfind("llvmpipe", 0) == 0 && gl::SoftwareRasteriser(), 8, "the context disagrees");
  return wrong;
}

TEST_F(SoftwareRasteriserDevices, TheDefaultRefusesTheHardwareDevicesWithoutLoadingTheDriver) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The refusal is said once, after the line that names the renderer the probe found.
  EXPECT_EXIT(std::_Exit(DefaultStartOnASoftwareRasteriser(*this)), ::testing::ExitedWithCode(0),
              "llvmpipe[^\n]*\\(found by a probe process\\)\n(.|\n)*OpenGL renderer is a software rasteriser "
              "\\(llvmpipe[^\n]*\\): drawing in software\n");
}

// The probe answers what a context made here says (the test binary's context, allowed on llvmpipe).
TEST(RendererProbe, AnswersAsAContextMadeHere) {
  ASSERT_TRUE(gl::EnsureContext());
  ASSERT_TRUE(gl::ContextReady());
  gl::RENDERER_PROBE probe;
  ASSERT_TRUE(gl::ProbeRenderer(nullptr, 20000, &probe));
  EXPECT_EQ(probe.renderer, gl::RendererName());
  EXPECT_EQ(probe.software, gl::SoftwareRasteriser());
}

struct FailedProbeCase {
  const char* name;
  const char* script;  // the probe program's text; null: a program that does not exist
};

// Whatever goes wrong in the probe is no answer (the caller then makes the context itself), and a probe that hangs
// is killed at the time limit rather than holding the start.
TEST(RendererProbe, AProbeThatFailsGivesNoAnswer) {
  const FailedProbeCase cases[] = {
      {"missing", nullptr},
      {"fails", "#!/bin/sh\nexit 3\n"},
      {"answers and fails", "#!/bin/sh\necho 'software llvmpipe'\nexit 1\n"},
      {"says nothing", "#!/bin/sh\nexit 0\n"},
      {"another answer", "#!/bin/sh\necho 'maybe llvmpipe'\n"},
      {"no end of line", "#!/bin/sh\nprintf 'software llvmpipe'\n"},
      {"two lines", "#!/bin/sh\nprintf 'software llvmpipe\\nhardware radeonsi\\n'\n"},
      {"no name", "#!/bin/sh\necho 'software '\n"},
      {"hangs", "#!/bin/sh\nexec sleep 60\n"},
      {"answers and hangs", "#!/bin/sh\necho 'hardware radeonsi'\nexec sleep 60\n"},
  };
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("zarv_probe_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const FailedProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path program = folder / (std::string(c.name) + ".sh");
    if (c.script) {
      std::ofstream(program) << c.script;
      chmod(program.c_str(), 0755);
    }
    gl::RENDERER_PROBE probe;
    EXPECT_FALSE(gl::ProbeRenderer(program.c_str(), 500, &probe));
  }
  std::filesystem::remove_all(folder);
}

// A well-formed answer from a program standing in for the probe is taken as it is, hardware or software.
TEST(RendererProbe, TheAnswerLineIsTakenAsItIs) {
  const std::filesystem::path program =
      std::filesystem::temp_directory_path() / ("zarv_probe_answer_" + std::to_string(getpid()) + ".sh");
  std::ofstream(program) << "#!/bin/sh\necho \"hardware AMD Radeon RX 6600 (radeonsi, navi23)\"\n";
  chmod(program.c_str(), 0755);
  gl::RENDERER_PROBE probe;
  EXPECT_TRUE(gl::ProbeRenderer(program.c_str(), 5000, &probe));
  EXPECT_EQ(probe.renderer, "AMD Radeon RX 6600 (radeonsi, navi23)");
  EXPECT_FALSE(probe.software);
  std::filesystem::remove(program);
}

}  // namespace
