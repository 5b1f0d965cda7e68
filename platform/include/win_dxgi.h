// DXGI as far as the Direct3D 11 back end uses it: factories, adapters, outputs and swap chains. Here the one
// adapter is the OpenGL renderer (its GL_RENDERER string is the description), each SDL display is one output,
// and a swap chain's back buffer is a GL texture that Present blits, flipped and stretched, into the window.
// Enumerators keep the numbers Windows gives them, so values logged or stored read the same.
#pragma once

#include "platform/include/win_com.h"
#include "platform/include/win_user.h"

#include <cstdint>

enum DXGI_FORMAT : int32_t {
  DXGI_FORMAT_UNKNOWN = 0,
  DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
  DXGI_FORMAT_R32G32B32_FLOAT = 6,
  DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
  DXGI_FORMAT_R16G16B16A16_UNORM = 11,
  DXGI_FORMAT_R32G32_FLOAT = 16,
  DXGI_FORMAT_R8G8B8A8_UNORM = 28,
  DXGI_FORMAT_R8G8B8A8_UINT = 30,
  DXGI_FORMAT_R16G16_FLOAT = 34,
  DXGI_FORMAT_R16G16_UNORM = 35,
  DXGI_FORMAT_R32_TYPELESS = 39,
  DXGI_FORMAT_D32_FLOAT = 40,
  DXGI_FORMAT_R32_FLOAT = 41,
  DXGI_FORMAT_R32_UINT = 42,
  DXGI_FORMAT_R24G8_TYPELESS = 44,
  DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
  DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
  DXGI_FORMAT_R8G8_UNORM = 49,
  DXGI_FORMAT_R16_FLOAT = 54,
  DXGI_FORMAT_D16_UNORM = 55,
  DXGI_FORMAT_R16_UNORM = 56,
  DXGI_FORMAT_R16_UINT = 57,
  DXGI_FORMAT_R8_UNORM = 61,
  DXGI_FORMAT_BC1_UNORM = 71,
  DXGI_FORMAT_BC2_UNORM = 74,
  DXGI_FORMAT_BC3_UNORM = 77,
  DXGI_FORMAT_B5G6R5_UNORM = 85,
  DXGI_FORMAT_B5G5R5A1_UNORM = 86,
  DXGI_FORMAT_B8G8R8A8_UNORM = 87,
  DXGI_FORMAT_B8G8R8X8_UNORM = 88,
  DXGI_FORMAT_BC7_UNORM = 98,
  DXGI_FORMAT_BC7_UNORM_SRGB = 99,
  DXGI_FORMAT_B4G4R4A4_UNORM = 115,
};

inline constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
inline constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
inline constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
inline constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);

using DXGI_USAGE = UINT;
inline constexpr DXGI_USAGE DXGI_USAGE_SHADER_INPUT = 0x10;
inline constexpr DXGI_USAGE DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;

enum DXGI_SWAP_EFFECT : int32_t { DXGI_SWAP_EFFECT_DISCARD = 0, DXGI_SWAP_EFFECT_SEQUENTIAL = 1 };
enum DXGI_SCALING : int32_t { DXGI_SCALING_STRETCH = 0, DXGI_SCALING_NONE = 1 };
enum DXGI_ALPHA_MODE : int32_t { DXGI_ALPHA_MODE_UNSPECIFIED = 0 };
enum DXGI_MODE_SCANLINE_ORDER : int32_t { DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0 };
enum DXGI_MODE_SCALING : int32_t { DXGI_MODE_SCALING_UNSPECIFIED = 0 };
enum DXGI_MODE_ROTATION : int32_t { DXGI_MODE_ROTATION_UNSPECIFIED = 0, DXGI_MODE_ROTATION_IDENTITY = 1 };
enum DXGI_GPU_PREFERENCE : int32_t {
  DXGI_GPU_PREFERENCE_UNSPECIFIED = 0,
  DXGI_GPU_PREFERENCE_MINIMUM_POWER = 1,
  DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE = 2,
};

inline constexpr UINT DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2;
inline constexpr UINT DXGI_MWA_NO_WINDOW_CHANGES = 1;
inline constexpr UINT DXGI_MWA_NO_ALT_ENTER = 2;

struct DXGI_RATIONAL {
  UINT Numerator;
  UINT Denominator;
};

struct DXGI_SAMPLE_DESC {
  UINT Count;
  UINT Quality;
};

struct DXGI_MODE_DESC {
  UINT Width;
  UINT Height;
  DXGI_RATIONAL RefreshRate;
  DXGI_FORMAT Format;
  DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
  DXGI_MODE_SCALING Scaling;
};

struct DXGI_SWAP_CHAIN_DESC {
  DXGI_MODE_DESC BufferDesc;
  DXGI_SAMPLE_DESC SampleDesc;
  DXGI_USAGE BufferUsage;
  UINT BufferCount;
  HWND OutputWindow;
  BOOL Windowed;
  DXGI_SWAP_EFFECT SwapEffect;
  UINT Flags;
};

struct DXGI_SWAP_CHAIN_DESC1 {
  UINT Width;
  UINT Height;
  DXGI_FORMAT Format;
  BOOL Stereo;
  DXGI_SAMPLE_DESC SampleDesc;
  DXGI_USAGE BufferUsage;
  UINT BufferCount;
  DXGI_SCALING Scaling;
  DXGI_SWAP_EFFECT SwapEffect;
  DXGI_ALPHA_MODE AlphaMode;
  UINT Flags;
};

struct DXGI_SWAP_CHAIN_FULLSCREEN_DESC {
  DXGI_RATIONAL RefreshRate;
  DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
  DXGI_MODE_SCALING Scaling;
  BOOL Windowed;
};

struct LUID {
  DWORD LowPart;
  LONG HighPart;
};

struct DXGI_ADAPTER_DESC {
  char16_t Description[128];
  UINT VendorId;
  UINT DeviceId;
  UINT SubSysId;
  UINT Revision;
  SIZE_T DedicatedVideoMemory;
  SIZE_T DedicatedSystemMemory;
  SIZE_T SharedSystemMemory;
  LUID AdapterLuid;
};

struct DXGI_OUTPUT_DESC {
  char16_t DeviceName[32];
  RECT DesktopCoordinates;
  BOOL AttachedToDesktop;
  DXGI_MODE_ROTATION Rotation;
  HMONITOR Monitor;
};

inline constexpr GUID IID_IDXGIFactory{0x7B7166EC, 0x21C7, 0x44AE, {0xB2, 0x1A, 0xC9, 0xAE, 0x32, 0x1A, 0xE3, 0x69}};
inline constexpr GUID IID_IDXGIFactory1{0x770AAE78, 0xF26F, 0x4DBA, {0xA8, 0x29, 0x25, 0x3C, 0x83, 0xD1, 0xB3, 0x87}};
inline constexpr GUID IID_IDXGIFactory2{0x50C83A1C, 0xE072, 0x4C48, {0x87, 0xB0, 0x36, 0x30, 0xFA, 0x36, 0xA6, 0xD0}};
inline constexpr GUID IID_IDXGIFactory6{0xC1B6694F, 0xFF09, 0x44A9, {0xB0, 0x3C, 0x77, 0x90, 0x0A, 0x0A, 0x1D, 0x17}};
inline constexpr GUID IID_IDXGIAdapter{0x2411E7E1, 0x12AC, 0x4CCF, {0xBD, 0x14, 0x97, 0x98, 0xE8, 0x53, 0x4D, 0xC0}};
inline constexpr GUID IID_IDXGIAdapter1{0x29038F61, 0x3839, 0x4626, {0x91, 0xFD, 0x08, 0x68, 0x79, 0x01, 0x1A, 0x05}};
inline constexpr GUID IID_IDXGIAdapter2{0x0AA1AE0A, 0xFA0E, 0x4B84, {0x86, 0x44, 0xE0, 0x5F, 0xF8, 0xE5, 0xAC, 0xB5}};
inline constexpr GUID IID_IDXGIAdapter3{0x645967A4, 0x1392, 0x4310, {0xA7, 0x98, 0x80, 0x53, 0xCE, 0x3E, 0x93, 0xFD}};
inline constexpr GUID IID_IDXGIAdapter4{0x3C8D99D1, 0x4FBF, 0x4181, {0xA8, 0x2C, 0xAF, 0x66, 0xBF, 0x7B, 0xD2, 0x4E}};
inline constexpr GUID IID_IDXGIOutput{0xAE02EEDB, 0xC735, 0x4690, {0x8D, 0x52, 0x5A, 0x8D, 0xC2, 0x02, 0x13, 0xAA}};
inline constexpr GUID IID_IDXGIOutput1{0x00CDDEA8, 0x939B, 0x4B83, {0xA3, 0x40, 0xA6, 0x85, 0x22, 0x66, 0x66, 0xCC}};
inline constexpr GUID IID_IDXGIDevice1{0x77DB970F, 0x6276, 0x48BA, {0xBA, 0x28, 0x07, 0x01, 0x43, 0xB4, 0x39, 0x2C}};
inline constexpr GUID IID_IDXGISwapChain{0x310D36A0, 0xD2E7, 0x4C0A, {0xAA, 0x04, 0x6A, 0x9D, 0x23, 0xB8, 0x88, 0x6A}};
inline constexpr GUID IID_IDXGISwapChain1{0x790A45F7, 0x0D42, 0x4876, {0x98, 0x3A, 0x0A, 0x55, 0xCF, 0xE6, 0xF4, 0xAA}};

struct IDXGIOutput : IUnknown {
  virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
  // Returns at the next vertical blank of the output's display (by its refresh rate; headless, 60 Hz).
  virtual HRESULT WaitForVBlank() = 0;

 protected:
  ~IDXGIOutput() = default;
};

struct IDXGIOutput1 : IDXGIOutput {
 protected:
  ~IDXGIOutput1() = default;
};

struct IDXGIAdapter : IUnknown {
  // DXGI_ERROR_NOT_FOUND past the last output.
  virtual HRESULT EnumOutputs(UINT output, IDXGIOutput** out) = 0;
  virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) = 0;

 protected:
  ~IDXGIAdapter() = default;
};

struct IDXGIAdapter1 : IDXGIAdapter {
 protected:
  ~IDXGIAdapter1() = default;
};
struct IDXGIAdapter2 : IDXGIAdapter1 {
 protected:
  ~IDXGIAdapter2() = default;
};
struct IDXGIAdapter3 : IDXGIAdapter2 {
 protected:
  ~IDXGIAdapter3() = default;
};
struct IDXGIAdapter4 : IDXGIAdapter3 {
 protected:
  ~IDXGIAdapter4() = default;
};

struct IDXGIDevice1 : IUnknown {
  virtual HRESULT SetMaximumFrameLatency(UINT frames) = 0;

 protected:
  ~IDXGIDevice1() = default;
};

struct IDXGISwapChain : IUnknown {
  // interval 0 shows at once, 1 waits for the vertical blank (the GL swap interval); flags must be 0.
  virtual HRESULT Present(UINT syncInterval, UINT flags) = 0;
  // Buffer 0 only, as an ID3D11Texture2D.
  virtual HRESULT GetBuffer(UINT buffer, const GUID& interfaceId, void** surface) = 0;
  // TRUE makes the window SDL's desktop full screen; the output is not used.
  virtual HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) = 0;
  virtual HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) = 0;
  // Every reference to buffer 0 but the swap chain's own must be released first (else DXGI_ERROR_INVALID_CALL).
  virtual HRESULT ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT flags) = 0;
  // The output of the display that holds the window's centre.
  virtual HRESULT GetContainingOutput(IDXGIOutput** output) = 0;

 protected:
  ~IDXGISwapChain() = default;
};

struct IDXGISwapChain1 : IDXGISwapChain {
 protected:
  ~IDXGISwapChain1() = default;
};

struct IDXGIFactory : IUnknown {
  // DXGI_ERROR_NOT_FOUND past the last adapter.
  virtual HRESULT EnumAdapters(UINT adapter, IDXGIAdapter** out) = 0;
  virtual HRESULT MakeWindowAssociation(HWND window, UINT flags) = 0;
  // device: the ID3D11Device the swap chain draws with.
  virtual HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain) = 0;

 protected:
  ~IDXGIFactory() = default;
};

struct IDXGIFactory1 : IDXGIFactory {
 protected:
  ~IDXGIFactory1() = default;
};

struct IDXGIFactory2 : IDXGIFactory1 {
  virtual HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                         const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc,
                                         IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain) = 0;

 protected:
  ~IDXGIFactory2() = default;
};

struct IDXGIFactory6 : IDXGIFactory2 {
  virtual HRESULT EnumAdapterByGpuPreference(UINT adapter, DXGI_GPU_PREFERENCE preference, const GUID& interfaceId,
                                             void** out) = 0;

 protected:
  ~IDXGIFactory6() = default;
};

// The entry points of "dxgi.dll", looked up by name.
using PFN_CREATE_DXGI_FACTORY = HRESULT (*)(const GUID& interfaceId, void** factory);
using PFN_CREATE_DXGI_FACTORY2 = HRESULT (*)(UINT flags, const GUID& interfaceId, void** factory);

namespace win {
HRESULT CreateDXGIFactory(const GUID& interfaceId, void** factory);
HRESULT CreateDXGIFactory1(const GUID& interfaceId, void** factory);
HRESULT CreateDXGIFactory2(UINT flags, const GUID& interfaceId, void** factory);
}  // namespace win
