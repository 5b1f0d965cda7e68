// The Direct3D 9 object: its one adapter (the GL renderer, on the desktop's mode as X8R8G8B8), the format and
// capability questions, and device creation; the entry points of "d3d9.dll".
#include "platform/d3d9/d3d9_device.h"

#include "platform/gl/gl_context.h"
#include "platform/include/platform_modules.h"

#include <algorithm>
#include <cstring>

namespace d3d9 {
namespace {

// Adapter formats the checks accept: X8R8G8B8 and the two 16-bit ones. The reported display mode
// is X8R8G8B8 whatever format is asked about.
bool DisplayFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5; }

// Back buffer formats allowed at device creation: the display formats plus the two that keep alpha
// bits.
bool BackBufferFormat(D3DFORMAT f) { return DisplayFormat(f) || f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5; }

// Copies text into a fixed char array, cut to size - 1 characters so that the terminator always
// fits. Size must be at least 1. For example, a 12-character text into an 8-byte array keeps 7
// characters and then '\0'.
void CopyText(char* out, size_t size, const std::string& text) {
  const size_t n = std::min(size - 1, text.size());
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// An empty string stands in when glGetString gives null, so the concatenation in
// GetAdapterIdentifier never reads a null pointer.
std::string GlString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// The IDirect3D9Ex object that both create entry points hand out. It keeps no state of its own:
// each answer is worked out from GL, the display settings or FillCaps at the time of the call.
class Direct3D final : public Object<IDirect3D9Ex> {
 public:
  // There is a single adapter, index 0, and every method below refuses any other index.
  UINT GetAdapterCount() override { return 1; }

  // The flags argument is ignored, and the identifier is reset to all zeros first. Vendor and
  // device ids, the GUID and the driver version therefore stay zero.
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
    if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
    *id = D3DADAPTER_IDENTIFIER9{};
    // The Driver field reads "OpenGL " followed by the context's version string, and it is empty
    // after the prefix when no string is available.
    CopyText(id->Driver, sizeof(id->Driver), "OpenGL " + GlString(GL_VERSION));
    CopyText(id->Description, sizeof(id->Description), gl::RendererName());
    CopyText(id->DeviceName, sizeof(id->DeviceName), "\\\\.\\DISPLAY1");
    return D3D_OK;
  }

  // Counts the primary display's modes by asking for index 0, 1, 2, and so on until
  // EnumDisplaySettingsW fails. The modes are not filtered by format, so each accepted format gets
  // the same count.
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    if (adapter != 0 || !DisplayFormat(format)) return 0;
    UINT count = 0;
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    while (win::EnumDisplaySettingsW(nullptr, count, &mode)) ++count;
    return count;
  }

  // Reports the current desktop mode (width, height, refresh rate) as X8R8G8B8 whatever the
  // desktop's depth. It gives D3DERR_NOTAVAILABLE if the current settings cannot be read.
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    DEVMODEW current{};
    current.dmSize = sizeof(current);
    if (!win::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current)) return D3DERR_NOTAVAILABLE;
    *mode = D3DDISPLAYMODE{current.dmPelsWidth, current.dmPelsHeight, current.dmDisplayFrequency, D3DFMT_X8R8G8B8};
    return D3D_OK;
  }

  // The device type is ignored. The tests run in order: the format must be known and sampleable,
  // vertex textures are refused, render targets must be attachable colour formats, and depth
  // formats must be attachable. A depth format with usage 0 fails the check that follows, because
  // depth formats are offered only as depth-stencil surfaces.
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE type,
                            D3DFORMAT format) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (!DisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    const FORMAT_INFO* info = FindFormat(format);
    if (!info || !FormatSampled(*info)) return D3DERR_NOTAVAILABLE;
    // Vertex texture fetch is not provided.
    if (usage & D3DUSAGE_QUERY_VERTEXTEXTURE) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) && (info->depth || !FormatAttachable(*info))) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_DEPTHSTENCIL) && (!info->depth || !FormatAttachable(*info))) return D3DERR_NOTAVAILABLE;
    if (info->depth && !(usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_NOTAVAILABLE;
    if (type == D3DRTYPE_VOLUMETEXTURE && (info->compressed || info->depth)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }

  // Only D3DMULTISAMPLE_NONE is offered, with one quality level. The windowed flag is ignored, and
  // an unknown format is refused like any multisample type.
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT format, BOOL, D3DMULTISAMPLE_TYPE multiSample,
                                     DWORD* quality) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (multiSample != D3DMULTISAMPLE_NONE || !FindFormat(format)) {
      if (quality) *quality = 0;
      return D3DERR_NOTAVAILABLE;
    }
    if (quality) *quality = 1;
    return D3D_OK;
  }

  // The target must be a colour format and the depth format a depth one, and both must be
  // attachable to a GL framebuffer.
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat, D3DFORMAT target,
                                 D3DFORMAT depth) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    const FORMAT_INFO* t = FindFormat(target);
    const FORMAT_INFO* d = FindFormat(depth);
    if (!DisplayFormat(adapterFormat) || !t || !d || t->depth || !d->depth) return D3DERR_NOTAVAILABLE;
    return FormatAttachable(*t) && FormatAttachable(*d) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  // The caps do not depend on the device type. Device::GetDeviceCaps fills the same structure.
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE, D3DCAPS9* caps) override {
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    FillCaps(caps);
    return D3D_OK;
  }

  // The point (0, 0) lies on the primary monitor, and MONITOR_DEFAULTTOPRIMARY falls back to it in
  // any case.
  HMONITOR GetAdapterMonitor(UINT adapter) override {
    if (adapter != 0) return nullptr;
    return win::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  }

  // *out is cleared first and Make writes it only on success, so a failed creation leaves null.
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour, D3DPRESENT_PARAMETERS* parameters,
                       IDirect3DDevice9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    Device* device = nullptr;
    const HRESULT r = Make(adapter, type, focus, behaviour, parameters, &device);
    *out = device;
    return r;
  }

  // The display mode is only checked against the windowed flag: windowed with a mode is refused,
  // and otherwise the mode is not used.
  HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour, D3DPRESENT_PARAMETERS* parameters,
                         D3DDISPLAYMODEEX* mode, IDirect3DDevice9Ex** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (parameters && parameters->Windowed && mode) return D3DERR_INVALIDCALL;
    Device* device = nullptr;
    const HRESULT r = Make(adapter, type, focus, behaviour, parameters, &device);
    *out = device;
    return r;
  }

 private:
  // Shared by both create calls. It validates the parameters, completes the caller's
  // D3DPRESENT_PARAMETERS in place, attaches the window to GL and builds the Device.
  HRESULT Make(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour, D3DPRESENT_PARAMETERS* p, Device** out) {
    constexpr DWORD kProcessing =
        D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING;
    const DWORD processing = behaviour & kProcessing;
    // processing & (processing - 1) clears the lowest set bit, so it is nonzero when more than one
    // flag is set. SOFTWARE|HARDWARE is refused, as is no flag at all.
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !p || (processing & (processing - 1)) != 0 || processing == 0) {
      return D3DERR_INVALIDCALL;
    }
    // No multisampling, and at most three back buffers. A count of 0 becomes 1 further down.
    if (p->MultiSampleType != D3DMULTISAMPLE_NONE || p->BackBufferCount > 3) return D3DERR_INVALIDCALL;
    // The device window is presented to, or the focus window when none is given.
    const HWND window = p->hDeviceWindow ? p->hDeviceWindow : focus;
    if (!window || !gl::EnsureContext()) return D3DERR_INVALIDCALL;
    // The one device type is the hardware one, which a software rasteriser is not (unless allowed).
    if (!gl::HardwareDeviceAllowed()) return D3DERR_NOTAVAILABLE;
    // From here on the window is attached, and the format failure below releases it again.
    if (!gl::AttachWindow(window)) return D3DERR_INVALIDCALL;
    // As Windows does, zero sizes take the window's client size and an unknown windowed format the desktop's.
    RECT client{};
    win::GetClientRect(window, &client);
    // A zero width or height takes the client area, clamped to at least one pixel. For example, a
    // 0x0 client area gives a 1x1 back buffer. The values are written back into the caller's
    // structure.
    if (p->BackBufferWidth == 0) p->BackBufferWidth = static_cast<UINT>(std::max<LONG>(1, client.right - client.left));
    if (p->BackBufferHeight == 0)
      p->BackBufferHeight = static_cast<UINT>(std::max<LONG>(1, client.bottom - client.top));
    // A fullscreen request with an unknown format keeps it unknown and is refused by the format
    // check below.
    if (p->BackBufferFormat == D3DFMT_UNKNOWN && p->Windowed) p->BackBufferFormat = D3DFMT_X8R8G8B8;
    if (p->BackBufferCount == 0) p->BackBufferCount = 1;
    if (!BackBufferFormat(p->BackBufferFormat)) {
      gl::ReleaseWindow(window);
      return D3DERR_INVALIDCALL;
    }
    // The window goes fullscreen before the device is built.
    if (!p->Windowed) gl::SetWindowFullscreen(window, true);
    auto* device = new Device(*p, focus);
    // The device is released through its reference count rather than deleted, and the failure is
    // reported as not available.
    if (!device->Initialise()) {
      device->Release();
      return D3DERR_NOTAVAILABLE;
    }
    *out = device;
    return D3D_OK;
  }

  bool Matches(const GUID&) const override { return false; }
};

}  // namespace

// Fills the caps shared by the Direct3D object and the device. The structure is zeroed, and the GL
// limits replace the defaults (4096 texture side, 256 volume side, 4 draw buffers, anisotropy 1)
// when a context is ready.
void FillCaps(D3DCAPS9* caps) {
  *caps = D3DCAPS9{};
  GLint maxSize = 4096, max3D = 256, drawBuffers = 4;
  float anisotropy = 1;
  // Without a context in this process (the renderer probe found a software rasteriser, so the device will be
  // refused) there is no one to ask: the defaults stand.
  if (gl::ContextReady()) {
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    // The maximum anisotropy is asked for only when either anisotropic-filter extension is
    // present. Otherwise it stays 1 and no anisotropic filter bits are set below.
    if (gl::HasExtension("GL_EXT_texture_filter_anisotropic") ||
        gl::HasExtension("GL_ARB_texture_filter_anisotropic")) {
      glGetFloatv(0x84FF, &anisotropy);  // GL_MAX_TEXTURE_MAX_ANISOTROPY
    }
  }
  caps->DeviceType = D3DDEVTYPE_HAL;
  caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  caps->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                            D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP |
                            D3DPMISCCAPS_SEPARATEALPHABLEND;
  caps->ZCmpCaps = caps->AlphaCmpCaps = 0xFF;
  caps->SrcBlendCaps = caps->DestBlendCaps = 0x3FFF;
  // No power-of-two or square rule.
  caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP |
                      D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP;
  const DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                        D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  // The 2D, cube and volume textures report the same filters. The anisotropic bits are added only
  // when the limit is above 1.
  caps->TextureFilterCaps = caps->CubeTextureFilterCaps = caps->VolumeTextureFilterCaps =
      filters | (anisotropy > 1 ? D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC : 0);
  caps->TextureAddressCaps = caps->VolumeTextureAddressCaps = 0x3F;
  // The same side limit is used for width, height and aspect ratio, so any aspect within the
  // largest texture is allowed.
  caps->MaxTextureWidth = caps->MaxTextureHeight = static_cast<DWORD>(maxSize);
  caps->MaxVolumeExtent = static_cast<DWORD>(max3D);
  caps->MaxTextureRepeat = 8192;
  caps->MaxTextureAspectRatio = static_cast<DWORD>(maxSize);
  // Truncated to a whole number. For example, a limit of 16.0 gives 16, and 1 when the extension
  // is missing.
  caps->MaxAnisotropy = static_cast<DWORD>(anisotropy);
  caps->MaxVertexW = 1e10f;
  caps->GuardBandLeft = caps->GuardBandTop = -32768;
  caps->GuardBandRight = caps->GuardBandBottom = 32768;
  caps->TextureOpCaps = 0x3FFF;
  caps->MaxTextureBlendStages = caps->MaxSimultaneousTextures = kStages;
  caps->MaxPointSize = 64;
  caps->MaxPrimitiveCount = 0xFFFFF;
  caps->MaxVertexIndex = 0xFFFFFF;
  caps->MaxStreams = 16;
  caps->MaxStreamStride = 508;
  caps->VertexShaderVersion = D3DVS_VERSION(3, 0);
  caps->MaxVertexShaderConst = 256;
  caps->PixelShaderVersion = D3DPS_VERSION(3, 0);
  caps->PixelShader1xMaxValue = 65504;
  caps->NumberOfAdaptersInGroup = 1;
  // Clamped to 1..4, which is the number of colour attachments the draw code binds. For example, a
  // context with 8 draw buffers reports 4.
  caps->NumSimultaneousRTs = static_cast<DWORD>(std::clamp(drawBuffers, 1, 4));
  caps->StretchRectFilterCaps =
      D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  caps->VS20Caps = D3DVSHADERCAPS2_0{1, 24, 32, 4};
  caps->PS20Caps = D3DPSHADERCAPS2_0{0x1F, 24, 32, 4, 512};
  caps->MaxVShaderInstructionsExecuted = caps->MaxPShaderInstructionsExecuted = 65535;
  caps->MaxVertexShader30InstructionSlots = caps->MaxPixelShader30InstructionSlots = 32768;
}

// The same answer as the Direct3D object's GetDeviceCaps.
HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  FillCaps(caps);
  return D3D_OK;
}

}  // namespace d3d9

namespace win {

// The top bit of the version is masked off before the comparison. Without a GL context the answer
// is null.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  if ((sdkVersion & 0x7FFFFFFFu) != D3D_SDK_VERSION || !gl::EnsureContext()) return nullptr;
  return new d3d9::Direct3D();
}

// Unlike Direct3DCreate9 it tells the failures apart: a wrong version is INVALIDCALL, and a
// missing GL context is NOTAVAILABLE.
HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** object) {
  if (!object) return D3DERR_INVALIDCALL;
  *object = nullptr;
  if ((sdkVersion & 0x7FFFFFFFu) != D3D_SDK_VERSION) return D3DERR_INVALIDCALL;
  if (!gl::EnsureContext()) return D3DERR_NOTAVAILABLE;
  *object = new d3d9::Direct3D();
  return D3D_OK;
}

}  // namespace win

// Forwards to d3d9::LoseAllDevices, which marks the devices lost; their draws then succeed without
// drawing.
void PlatformLoseDirect3D9Devices() { d3d9::LoseAllDevices(); }

// The export list of "d3d9.dll" (see platform/registry/module_registry.cpp for why it is not a default module).
PLATFORM_DEFINE_EXPORTS(D3D9Exports, PLATFORM_EXPORT_FN(Direct3DCreate9), PLATFORM_EXPORT_FN(Direct3DCreate9Ex));
