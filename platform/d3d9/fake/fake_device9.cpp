// The recording fake of Direct3D 9.
#include "platform/d3d9/fake/fake_device9.h"

#include "platform/d3d11/fake/fake_com_object.h"
#include "platform/include/platform_modules.h"

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

namespace d3d9fake {
namespace {

// Imitates the Direct3D 9 and 9Ex interfaces with in-memory objects that draw nothing, logging
// each call and returning results a test can script. Every traced method goes through Call, which
// counts calls per method name, returns any HRESULT scripted by FailCall for that count, and
// appends a trace line. Setters copy their state into the shared record before tracing. Creators
// build the object first and hand it out through Give only when the call succeeded. The file-level
// globals below are shared by every object and restored by Reset; Install exposes Direct3DCreate9
// and Direct3DCreate9Ex under the d3d9.dll name. record collects per-method call counts, the trace
// lines, live-object count and captured device state.
FAKE_RECORD record;
// Scripted results keyed by method name and the 1-based number of the call to that method; any
// pair not present yields D3D_OK.
std::map<std::pair<std::string, int>, HRESULT> scripts;
// Returned by TestCooperativeLevel and turned into D3DERR_DEVICELOST by both Present paths
// whenever it is not D3D_OK.
HRESULT cooperativeLevel = D3D_OK;
// Usage and format pairs that CheckDeviceFormat answers with D3DERR_NOTAVAILABLE; only an exact
// pair matches.
std::set<std::pair<DWORD, D3DFORMAT>> refusedFormats;
// The shader versions reported in the caps; Reset restores these and the display format to the
// initial values shown here.
DWORD vertexShaderVersion = D3DVS_VERSION(3, 0);
DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);
D3DFORMAT displayFormat = D3DFMT_X8R8G8B8;

// Shared path for every traced method, so the counts, the scripted results and the trace stay in
// step. The trace line is written even when the result is a scripted failure.
HRESULT Call(const std::string& method, const std::string& arguments) {
  // Pre-increment makes the first call number 1, which is the numbering FailCall expects. After
  // FailCall("Present", 2, D3DERR_DEVICELOST), the first Present gets count 1, finds no script and
  // returns D3D_OK; the second gets count 2 and returns the scripted error; the third is back to
  // D3D_OK.
  const int n = ++record.counts[method];
  auto found = scripts.find({method, n});
  const HRESULT result = found == scripts.end() ? D3D_OK : found->second;
  char hex[16];
  // Formats the result as eight hex digits so a line reads like "BeginScene -> 0x00000000". The
  // argument part and its separating space are left out when arguments is empty.
  std::snprintf(hex, sizeof(hex), "0x%08X", static_cast<unsigned>(result));
  record.trace.push_back(method + (arguments.empty() ? "" : " " + arguments) + " -> " + hex);
  return result;
}

using fake_com::Args;

// A null rectangle is written as the word null rather than four numbers, so whole-surface calls
// are told apart in the trace.
std::string RectArgs(const RECT* r) { return r ? Args({r->left, r->top, r->right, r->bottom}) : std::string("null"); }

// Lets the object template keep its live-object count in the record, which Reset carries over
// instead of zeroing.
struct LiveCount {
  static int& Live() { return record.liveObjects; }
};
template <class Interface>
using Thing = fake_com::Object<Interface, LiveCount>;

// Hands the new object out when the call succeeded, else drops it and leaves the out pointer null.
template <class T, class I>
HRESULT Give(HRESULT result, T* object, I** out) {
  // The object is created before this check, so with no out pointer it is released here and the
  // call reports D3DERR_INVALIDCALL, even when the scripted result was success.
  if (!out) {
    object->Release();
    return D3DERR_INVALIDCALL;
  }
  // On a failed result the caller still gets its out pointer cleared; the object is dropped and
  // the scripted error is passed through unchanged.
  if (result != D3D_OK) {
    object->Release();
    *out = nullptr;
    return result;
  }
  *out = object;
  return result;
}

// Bytes per pixel used to size lock buffers and pitches. Any format not listed here counts as 4
// bytes.
size_t Bytes(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
      return 8;
    case D3DFMT_A32B32G32R32F:
      return 16;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    case D3DFMT_D16:
      return 2;
    case D3DFMT_L8:
    case D3DFMT_A8:
      return 1;
    default:
      return 4;
  }
}

class FakeDevice;

// Copies the registers that the record keeps.
template <class T, size_t N, size_t W>
void KeepConstants(T (&registers)[N][W], UINT start, const T* data, UINT count) {
  // Stops at the end of count or at the last register the record holds, whichever comes first, and
  // copies nothing when data is null. Each register takes W consecutive values from data. With N
  // registers, start N-2 and count 4, only two registers are copied and the rest is silently
  // dropped.
  for (UINT i = 0; data && i < count && start + i < N; ++i) {
    for (size_t k = 0; k < W; ++k) registers[start + i][k] = data[i * W + k];
  }
}
// Overload for registers that hold one value each, such as the boolean constants, with the same
// bounds and null rule.
template <class T, size_t N>
void KeepConstants(T (&registers)[N], UINT start, const T* data, UINT count) {
  for (UINT i = 0; data && i < count && start + i < N; ++i) registers[start + i] = data[i];
}

// Common base for the resource fakes. GetDevice is defined after FakeDevice; it hands back the
// device pointer set by whoever creates the resource.
template <class Interface>
class Resource : public Thing<Interface> {
 public:
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return type; }
  // Set by the creator. The resource does not add a reference for it, while GetDevice adds one for
  // each caller.
  IDirect3DDevice9* device = nullptr;
  D3DRESOURCETYPE type = D3DRTYPE_SURFACE;
};

class FakeSurface final : public Resource<IDirect3DSurface9> {
 public:
  // The buffer holds one full surface plus 16 spare bytes. A 640x480 D3DFMT_R5G6B5 surface gets
  // 640*480*2+16 = 614416 bytes.
  explicit FakeSurface(const D3DSURFACE_DESC& desc)
      : desc_(desc), memory_(desc.Width * desc.Height * Bytes(desc.Format) + 16) {}
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
    if (desc) *desc = desc_;
    return desc ? D3D_OK : D3DERR_INVALIDCALL;
  }
  // The rectangle is only traced: every successful lock returns the start of the same buffer with
  // a pitch of one tightly packed row. A scripted failure leaves the locked struct untouched.
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    const HRESULT r = Call("Surface.LockRect", RectArgs(rect) + " " + Args({flags}));
    if (r == D3D_OK && locked) {
      locked->Pitch = static_cast<INT>(desc_.Width * Bytes(desc_.Format));
      locked->pBits = memory_.data();
    }
    return r;
  }
  HRESULT UnlockRect() override { return Call("Surface.UnlockRect", ""); }

 private:
  bool Answers(const GUID& id) const override { return IsEqualGUID(id, IID_IDirect3DSurface9); }
  D3DSURFACE_DESC desc_;
  std::vector<uint8_t> memory_;
};

// Builds a mip level description by halving width and height per level, never going below 1. Width
// 256 at level 3 gives 32; width 4 at level 5 shifts to 0 and is raised to 1.
D3DSURFACE_DESC LevelDesc(const FAKE_TEXTURE& t, UINT level) {
  return D3DSURFACE_DESC{t.format,
                         D3DRTYPE_SURFACE,
                         t.usage,
                         t.pool,
                         D3DMULTISAMPLE_NONE,
                         0,
                         t.width >> level ? t.width >> level : 1,
                         t.height >> level ? t.height >> level : 1};
}

// Plain 2D texture over a FAKE_TEXTURE description; level queries are checked against the level
// count kept there.
class FakeTexture final : public Resource<IDirect3DTexture9> {
 public:
  explicit FakeTexture(const FAKE_TEXTURE& t) : t_(t) {}
  DWORD GetLevelCount() override { return t_.levels; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (!desc || level >= t_.levels) return D3DERR_INVALIDCALL;
    *desc = LevelDesc(t_, level);
    return D3D_OK;
  }
  // The level is not checked against the level count. A new surface is created on every call, and
  // Give releases it again when the scripted result is a failure.
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** out) override {
    const HRESULT r = Call("Texture.GetSurfaceLevel", Args({level}));
    auto* s = new FakeSurface(LevelDesc(t_, level));
    s->device = device;
    return Give(r, s, out);
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    const HRESULT r = Call("Texture.LockRect", Args({level}) + " " + RectArgs(rect) + " " + Args({flags}));
    if (r == D3D_OK && locked) {
      // The buffer is sized for the full level-0 image plus 16 bytes and shared by every level, so
      // locking a smaller level returns the same memory. A 256x128 D3DFMT_A8R8G8B8 texture gets
      // 256*128*4+16 = 131088 bytes.
      memory_.resize(static_cast<size_t>(t_.width) * t_.height * Bytes(t_.format) + 16);
      // Pitch follows the locked level's width: level 2 of a 256-wide four-byte texture gives 64*4
      // = 256.
      locked->Pitch = static_cast<INT>((t_.width >> level ? t_.width >> level : 1) * Bytes(t_.format));
      locked->pBits = memory_.data();
    }
    return r;
  }
  HRESULT UnlockRect(UINT level) override { return Call("Texture.UnlockRect", Args({level})); }

 private:
  bool Answers(const GUID& id) const override { return IsEqualGUID(id, IID_IDirect3DTexture9); }
  FAKE_TEXTURE t_;
  std::vector<uint8_t> memory_;
};

// Cube texture built the same way as FakeTexture: all faces share one buffer and one level
// description, and the face is only traced.
class FakeCube final : public Resource<IDirect3DCubeTexture9> {
 public:
  explicit FakeCube(const FAKE_TEXTURE& t) : t_(t) {}
  DWORD GetLevelCount() override { return t_.levels; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (!desc || level >= t_.levels) return D3DERR_INVALIDCALL;
    *desc = LevelDesc(t_, level);
    return D3D_OK;
  }
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** out) override {
    const HRESULT r = Call("CubeTexture.GetCubeMapSurface", Args({face, level}));
    auto* s = new FakeSurface(LevelDesc(t_, level));
    s->device = device;
    return Give(r, s, out);
  }
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    const HRESULT r = Call("CubeTexture.LockRect", Args({face, level}) + " " + RectArgs(rect) + " " + Args({flags}));
    if (r == D3D_OK && locked) {
      memory_.resize(static_cast<size_t>(t_.width) * t_.height * Bytes(t_.format) + 16);
      locked->Pitch = static_cast<INT>((t_.width >> level ? t_.width >> level : 1) * Bytes(t_.format));
      locked->pBits = memory_.data();
    }
    return r;
  }
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override {
    return Call("CubeTexture.UnlockRect", Args({face, level}));
  }

 private:
  FAKE_TEXTURE t_;
  std::vector<uint8_t> memory_;
};

class FakeVolume final : public Resource<IDirect3DVolumeTexture9> {
 public:
  explicit FakeVolume(const FAKE_TEXTURE& t) : t_(t) {}
  DWORD GetLevelCount() override { return t_.levels; }
  // Every level reports the level-0 width, height and depth; unlike LevelDesc, nothing is halved
  // here.
  HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override {
    if (!desc || level >= t_.levels) return D3DERR_INVALIDCALL;
    *desc = D3DVOLUME_DESC{t_.format, D3DRTYPE_VOLUMETEXTURE, t_.usage, t_.pool, t_.width, t_.height, t_.depth};
    return D3D_OK;
  }
  // The box is neither traced nor used. The buffer covers the whole level-0 volume with no spare
  // bytes, and row and slice pitches are for tightly packed data: 16x16x4 four-byte texels give
  // RowPitch 64 and SlicePitch 1024.
  HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX*, DWORD flags) override {
    const HRESULT r = Call("VolumeTexture.LockBox", Args({level, flags}));
    if (r == D3D_OK && locked) {
      memory_.resize(static_cast<size_t>(t_.width) * t_.height * t_.depth * Bytes(t_.format));
      locked->RowPitch = static_cast<INT>(t_.width * Bytes(t_.format));
      locked->SlicePitch = static_cast<INT>(t_.width * t_.height * Bytes(t_.format));
      locked->pBits = memory_.data();
    }
    return r;
  }
  HRESULT UnlockBox(UINT level) override { return Call("VolumeTexture.UnlockBox", Args({level})); }

 private:
  FAKE_TEXTURE t_;
  std::vector<uint8_t> memory_;
};

template <class Interface, class Desc>
class FakeBuffer final : public Resource<Interface> {
 public:
  // kind prefixes the traced method names, giving entries such as "VertexBuffer.Lock". The backing
  // memory is desc.Size bytes and lives as long as the object.
  FakeBuffer(const char* kind, const Desc& desc) : kind_(kind), desc_(desc), memory_(desc.Size) {}
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    const HRESULT r = Call(std::string(kind_) + ".Lock", Args({offset, size, flags}));
    // The size argument is only traced. An offset at or past the end of the buffer falls back to
    // the start, so a 64-byte buffer locked at offset 100 returns its first byte.
    if (r == D3D_OK && data) *data = memory_.data() + (offset < memory_.size() ? offset : 0);
    return r;
  }
  HRESULT Unlock() override { return Call(std::string(kind_) + ".Unlock", ""); }
  HRESULT GetDesc(Desc* desc) override {
    if (desc) *desc = desc_;
    return desc ? D3D_OK : D3DERR_INVALIDCALL;
  }

 private:
  const char* kind_;
  Desc desc_;
  std::vector<uint8_t> memory_;
};

class FakeDeclaration final : public Thing<IDirect3DVertexDeclaration9> {
 public:
  // Copies elements up to and including the one whose Stream is 0xFF, the end marker of a
  // declaration. A null array gives an empty declaration, and an unterminated one stops after 66
  // elements, since the break only runs once i has passed 64.
  explicit FakeDeclaration(const D3DVERTEXELEMENT9* e) {
    for (size_t i = 0; e; ++i) {
      elements_.push_back(e[i]);
      if (e[i].Stream == 0xFF || i > 64) break;
    }
  }
  // With a null out array only the count is written, which lets a caller ask for the size first.
  // The count includes the end marker.
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) override {
    if (!count) return D3DERR_INVALIDCALL;
    for (size_t i = 0; out && i < elements_.size(); ++i) out[i] = elements_[i];
    *count = static_cast<UINT>(elements_.size());
    return D3D_OK;
  }

 private:
  std::vector<D3DVERTEXELEMENT9> elements_;
};

// Object with no behaviour beyond the shared base, used for the shader handles the device creates.
template <class Interface>
class Plain final : public Thing<Interface> {};

// Swap chain over a copy of the device's present parameters; it keeps the device pointer without
// adding a reference.
class FakeSwapChain final : public Thing<IDirect3DSwapChain9> {
 public:
  FakeSwapChain(IDirect3DDevice9* device, const D3DPRESENT_PARAMETERS& p) : device_(device), parameters_(p) {}
  HRESULT Present(const RECT* source, const RECT* destination, HWND, const void*, DWORD flags) override {
    const HRESULT r = Call("SwapChain.Present", RectArgs(source) + " " + RectArgs(destination) + " " + Args({flags}));
    // A scripted failure wins; otherwise a cooperative level other than D3D_OK makes Present
    // report D3DERR_DEVICELOST.
    return r != D3D_OK ? r : cooperativeLevel == D3D_OK ? D3D_OK : D3DERR_DEVICELOST;
  }
  // Builds a new back-buffer surface from the stored present parameters on every call; it is not
  // added to the record's textures.
  HRESULT GetBackBuffer(UINT buffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override {
    const HRESULT r = Call("SwapChain.GetBackBuffer", Args({buffer, type}));
    auto* s = new FakeSurface(D3DSURFACE_DESC{parameters_.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET,
                                              D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, parameters_.BackBufferWidth,
                                              parameters_.BackBufferHeight});
    s->device = device_;
    return Give(r, s, out);
  }
  HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* p) override {
    if (p) *p = parameters_;
    return p ? D3D_OK : D3DERR_INVALIDCALL;
  }

 private:
  IDirect3DDevice9* device_;
  D3DPRESENT_PARAMETERS parameters_;
};

// Device fake that traces each call, keeps viewport and material locally and writes render, stage,
// sampler, binding and constant state into the shared record.
class FakeDevice final : public Thing<IDirect3DDevice9Ex> {
 public:
  explicit FakeDevice(const D3DPRESENT_PARAMETERS& p) : parameters_(p) {}
  // The call is traced, but the result always comes from SetCooperativeLevel, so a FailCall script
  // for this name has no effect on the return value.
  HRESULT TestCooperativeLevel() override {
    Call("TestCooperativeLevel", "");
    return cooperativeLevel;
  }
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
    const HRESULT r = Call("GetDeviceCaps", "");
    if (r == D3D_OK && caps) FillFakeCaps(caps);
    return r;
  }
  // Every call makes a new swap chain sharing this device's present parameters; the chain index is
  // only traced.
  HRESULT GetSwapChain(UINT chain, IDirect3DSwapChain9** out) override {
    return Give(Call("GetSwapChain", Args({chain})), new FakeSwapChain(this, parameters_), out);
  }
  HRESULT Present(const RECT* s, const RECT* d, HWND, const void*) override {
    const HRESULT r = Call("Present", RectArgs(s) + " " + RectArgs(d));
    return r != D3D_OK ? r : cooperativeLevel == D3D_OK ? D3D_OK : D3DERR_DEVICELOST;
  }
  // Returns a new surface shaped like the back buffer from the present parameters; the chain and
  // buffer indices are only traced, and the surface is not recorded.
  HRESULT GetBackBuffer(UINT chain, UINT buffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override {
    const HRESULT r = Call("GetBackBuffer", Args({chain, buffer, type}));
    return Give(r,
                Surface(parameters_.BackBufferWidth, parameters_.BackBufferHeight, parameters_.BackBufferFormat,
                        D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, false),
                out);
  }
  void SetGammaRamp(UINT, DWORD, const void*) override { Call("SetGammaRamp", ""); }
  // A level count of 0 is stored as 1 in the description, while the trace shows the value passed
  // in.
  HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool, IDirect3DTexture9** out,
                        HANDLE*) override {
    const FAKE_TEXTURE t{D3DRTYPE_TEXTURE, w, h, 1, levels ? levels : 1, usage, f, pool};
    const HRESULT r = Call("CreateTexture", Args({w, h, levels, usage, f, pool}));
    // Only successful creations are recorded. With a null out pointer the texture is still
    // recorded and then released by Give.
    if (r == D3D_OK) record.textures.push_back(t);
    // The texture is built even on failure so Give can release it in one place.
    auto* texture = new FakeTexture(t);
    texture->device = this;
    texture->type = D3DRTYPE_TEXTURE;
    return Give(r, texture, out);
  }
  HRESULT CreateVolumeTexture(UINT w, UINT h, UINT d, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool,
                              IDirect3DVolumeTexture9** out, HANDLE*) override {
    const FAKE_TEXTURE t{D3DRTYPE_VOLUMETEXTURE, w, h, d, levels ? levels : 1, usage, f, pool};
    const HRESULT r = Call("CreateVolumeTexture", Args({w, h, d, levels, usage, f, pool}));
    if (r == D3D_OK) record.textures.push_back(t);
    auto* texture = new FakeVolume(t);
    texture->device = this;
    texture->type = D3DRTYPE_VOLUMETEXTURE;
    return Give(r, texture, out);
  }
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool, IDirect3DCubeTexture9** out,
                            HANDLE*) override {
    const FAKE_TEXTURE t{D3DRTYPE_CUBETEXTURE, edge, edge, 1, levels ? levels : 1, usage, f, pool};
    const HRESULT r = Call("CreateCubeTexture", Args({edge, levels, usage, f, pool}));
    if (r == D3D_OK) record.textures.push_back(t);
    auto* texture = new FakeCube(t);
    texture->device = this;
    texture->type = D3DRTYPE_CUBETEXTURE;
    return Give(r, texture, out);
  }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                             HANDLE*) override {
    const HRESULT r = Call("CreateVertexBuffer", Args({length, usage, fvf, pool}));
    auto* b = new FakeBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>(
        "VertexBuffer",
        D3DVERTEXBUFFER_DESC{static_cast<D3DFORMAT>(100), D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
    b->device = this;
    b->type = D3DRTYPE_VERTEXBUFFER;
    return Give(r, b, out);
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT f, D3DPOOL pool, IDirect3DIndexBuffer9** out,
                            HANDLE*) override {
    const HRESULT r = Call("CreateIndexBuffer", Args({length, usage, f, pool}));
    auto* b = new FakeBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>(
        "IndexBuffer", D3DINDEXBUFFER_DESC{f, D3DRTYPE_INDEXBUFFER, usage, pool, length});
    b->device = this;
    b->type = D3DRTYPE_INDEXBUFFER;
    return Give(r, b, out);
  }
  // Render targets and depth-stencil surfaces are recorded only on success; the multisample type,
  // quality and lockable or discard flags are only traced.
  HRESULT CreateRenderTarget(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE ms, DWORD q, BOOL lockable,
                             IDirect3DSurface9** out, HANDLE*) override {
    const HRESULT r = Call("CreateRenderTarget", Args({w, h, f, ms, q, lockable}));
    return Give(r, Surface(w, h, f, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, r == D3D_OK), out);
  }
  HRESULT CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT f, D3DMULTISAMPLE_TYPE ms, DWORD q, BOOL discard,
                                    IDirect3DSurface9** out, HANDLE*) override {
    const HRESULT r = Call("CreateDepthStencilSurface", Args({w, h, f, ms, q, discard}));
    return Give(r, Surface(w, h, f, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, r == D3D_OK), out);
  }
  HRESULT UpdateSurface(IDirect3DSurface9*, const RECT* rect, IDirect3DSurface9*, const POINT* p) override {
    return Call("UpdateSurface", RectArgs(rect) + " " + (p ? Args({p->x, p->y}) : std::string("null")));
  }
  HRESULT UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) override { return Call("UpdateTexture", ""); }
  HRESULT GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override {
    return Call("GetRenderTargetData", "");
  }
  HRESULT StretchRect(IDirect3DSurface9*, const RECT* s, IDirect3DSurface9*, const RECT* d,
                      D3DTEXTUREFILTERTYPE filter) override {
    return Call("StretchRect", RectArgs(s) + " " + RectArgs(d) + " " + Args({filter}));
  }
  HRESULT ColorFill(IDirect3DSurface9*, const RECT* rect, D3DCOLOR colour) override {
    return Call("ColorFill", RectArgs(rect) + " " + Args({colour}));
  }
  HRESULT CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT f, D3DPOOL pool, IDirect3DSurface9** out,
                                      HANDLE*) override {
    const HRESULT r = Call("CreateOffscreenPlainSurface", Args({w, h, f, pool}));
    // Offscreen surfaces are recorded with usage 0 and keep the pool that was asked for.
    return Give(r, Surface(w, h, f, 0, pool, r == D3D_OK), out);
  }
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* s) override {
    return Call("SetRenderTarget", Args({index, s != nullptr}));
  }
  // The surface returned is a new object shaped like the back buffer, not whatever was passed to
  // SetRenderTarget, and it is not recorded.
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) override {
    const HRESULT r = Call("GetRenderTarget", Args({index}));
    return Give(r,
                Surface(parameters_.BackBufferWidth, parameters_.BackBufferHeight, parameters_.BackBufferFormat,
                        D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, false),
                out);
  }
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* s) override {
    return Call("SetDepthStencilSurface", Args({s != nullptr}));
  }
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) override {
    const HRESULT r = Call("GetDepthStencilSurface", "");
    return Give(r,
                Surface(parameters_.BackBufferWidth, parameters_.BackBufferHeight, parameters_.AutoDepthStencilFormat,
                        D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, false),
                out);
  }
  HRESULT BeginScene() override { return Call("BeginScene", ""); }
  HRESULT EndScene() override { return Call("EndScene", ""); }
  HRESULT Clear(DWORD count, const D3DRECT*, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override {
    // The trace holds integers, so depth is scaled by 1000 and truncated: 1.0 traces as 1000, 0.5
    // as 500, and 0.9995 as 999.
    return Call("Clear", Args({count, flags, colour, static_cast<long long>(z * 1000), stencil}));
  }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX*) override {
    return Call("SetTransform", Args({state}));
  }
  // The viewport is stored before the call is traced, so a scripted failure still changes what
  // GetViewport returns later.
  HRESULT SetViewport(const D3DVIEWPORT9* v) override {
    if (v) viewport_ = *v;
    return Call("SetViewport", v ? Args({v->X, v->Y, v->Width, v->Height}) : std::string("null"));
  }
  // The stored viewport is written out before the scripted result is known, so the caller gets it
  // even when the call reports failure. SetMaterial and GetMaterial follow the same order.
  HRESULT GetViewport(D3DVIEWPORT9* v) override {
    if (v) *v = viewport_;
    return Call("GetViewport", "");
  }
  HRESULT SetMaterial(const D3DMATERIAL9* m) override {
    if (m) material_ = *m;
    return Call("SetMaterial", "");
  }
  HRESULT GetMaterial(D3DMATERIAL9* m) override {
    if (m) *m = material_;
    return Call("GetMaterial", "");
  }
  HRESULT SetLight(DWORD index, const D3DLIGHT9*) override { return Call("SetLight", Args({index})); }
  HRESULT LightEnable(DWORD index, BOOL enable) override { return Call("LightEnable", Args({index, enable})); }
  // State goes into the record before tracing, so tests see the value even when a script makes the
  // call fail; the texture-stage and sampler setters below follow the same order.
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    record.renderStates[state] = value;
    return Call("SetRenderState", Args({state, value}));
  }
  // Reads back whatever the record holds for this state, whatever the scripted result.
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
    if (value) *value = record.renderStates[state];
    return Call("GetRenderState", Args({state}));
  }
  // Stores the raw texture pointer without adding a reference; the trace shows only whether it was
  // null.
  HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override {
    record.textureBindings[sampler] = texture;
    return Call("SetTexture", Args({sampler, texture != nullptr}));
  }
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
    if (value) *value = record.stageStates[{stage, type}];
    return Call("GetTextureStageState", Args({stage, type}));
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
    record.stageStates[{stage, type}] = value;
    return Call("SetTextureStageState", Args({stage, type, value}));
  }
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
    record.samplerStates[{sampler, type}] = value;
    return Call("SetSamplerState", Args({sampler, type, value}));
  }
  HRESULT SetScissorRect(const RECT* rect) override { return Call("SetScissorRect", RectArgs(rect)); }
  HRESULT SetDialogBoxMode(BOOL enable) override { return Call("SetDialogBoxMode", Args({enable})); }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
    return Call("DrawPrimitive", Args({type, start, count}));
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT vertices, UINT start,
                               UINT count) override {
    return Call("DrawIndexedPrimitive", Args({type, base, minIndex, vertices, start, count}));
  }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) override {
    FAKE_DRAW_UP draw{type, count, stride, {}, {}};
    const UINT vertices = type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN ? count + 2
                          : type == D3DPT_TRIANGLELIST                              ? count * 3
                          : type == D3DPT_LINESTRIP                                 ? count + 1
                          : type == D3DPT_LINELIST                                  ? count * 2
                                                                                    : count;
    if (data != nullptr) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      // Copies vertices times stride bytes from the caller, so 6 vertices of stride 24 copy 144
      // bytes. A null pointer leaves the vertex copy empty.
      draw.vertices.assign(bytes, bytes + static_cast<size_t>(vertices) * stride);
    }
    // Snapshots the first 32 pixel shader float registers, four floats each, as they stand at the
    // moment of the draw.
    draw.pixelConstants.assign(&record.pixelConstantsF[0][0], &record.pixelConstantsF[0][0] + 32 * 4);
    // The draw is recorded before Call, so it is kept even when the call is scripted to fail.
    record.drawsUP.push_back(std::move(draw));
    return Call("DrawPrimitiveUP", Args({type, count, stride}));
  }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT count, const void*,
                                 D3DFORMAT f, const void*, UINT stride) override {
    return Call("DrawIndexedPrimitiveUP", Args({type, minIndex, vertices, count, f, stride}));
  }
  // The declaration is copied from the caller's elements before the result is known and released
  // by Give on failure.
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* e, IDirect3DVertexDeclaration9** out) override {
    return Give(Call("CreateVertexDeclaration", ""), new FakeDeclaration(e), out);
  }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* d) override {
    return Call("SetVertexDeclaration", Args({d != nullptr}));
  }
  HRESULT SetFVF(DWORD fvf) override { return Call("SetFVF", Args({fvf})); }
  HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9** out) override {
    return Give(Call("CreateVertexShader", ""), new Plain<IDirect3DVertexShader9>(), out);
  }
  HRESULT SetVertexShader(IDirect3DVertexShader9* s) override { return Call("SetVertexShader", Args({s != nullptr})); }
  // The constant setters copy into the record's register arrays within their bounds and trace only
  // the start register and count, not the values.
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override {
    KeepConstants(record.vertexConstantsF, start, data, count);
    return Call("SetVertexShaderConstantF", Args({start, count}));
  }
  HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override {
    KeepConstants(record.vertexConstantsI, start, data, count);
    return Call("SetVertexShaderConstantI", Args({start, count}));
  }
  HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override {
    KeepConstants(record.vertexConstantsB, start, data, count);
    return Call("SetVertexShaderConstantB", Args({start, count}));
  }
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* b, UINT offset, UINT stride) override {
    return Call("SetStreamSource", Args({stream, b != nullptr, offset, stride}));
  }
  HRESULT SetIndices(IDirect3DIndexBuffer9* b) override { return Call("SetIndices", Args({b != nullptr})); }
  HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9** out) override {
    return Give(Call("CreatePixelShader", ""), new Plain<IDirect3DPixelShader9>(), out);
  }
  HRESULT SetPixelShader(IDirect3DPixelShader9* s) override { return Call("SetPixelShader", Args({s != nullptr})); }
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override {
    KeepConstants(record.pixelConstantsF, start, data, count);
    return Call("SetPixelShaderConstantF", Args({start, count}));
  }
  HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override {
    KeepConstants(record.pixelConstantsI, start, data, count);
    return Call("SetPixelShaderConstantI", Args({start, count}));
  }
  HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override {
    KeepConstants(record.pixelConstantsB, start, data, count);
    return Call("SetPixelShaderConstantB", Args({start, count}));
  }
  HRESULT SetMaximumFrameLatency(UINT frames) override { return Call("SetMaximumFrameLatency", Args({frames})); }

  // Static so that FakeDirect3D can report the same caps without a device. The struct is zeroed
  // first, so every capability not set below reads as absent.
  static void FillFakeCaps(D3DCAPS9* caps) {
    *caps = D3DCAPS9{};
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->PrimitiveMiscCaps = D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps->TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps->MaxTextureWidth = caps->MaxTextureHeight = 4096;
    caps->MaxTextureBlendStages = caps->MaxSimultaneousTextures = 8;
    caps->MaxAnisotropy = 16;
    caps->MaxPrimitiveCount = 0xFFFFF;
    caps->MaxVertexIndex = 0xFFFFFF;
    caps->NumSimultaneousRTs = 4;
    // Shader versions come from the globals that SetShaderVersions changes.
    caps->VertexShaderVersion = vertexShaderVersion;
    caps->PixelShaderVersion = pixelShaderVersion;
    caps->StretchRectFilterCaps = D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR;
  }

 private:
  bool Answers(const GUID& id) const override {
    return IsEqualGUID(id, IID_IDirect3DDevice9) || IsEqualGUID(id, IID_IDirect3DDevice9Ex);
  }
  // Every call makes a new surface owned by the caller. recorded adds it to the record's textures,
  // which the creation calls pass only on success and the getters never pass.
  FakeSurface* Surface(UINT w, UINT h, D3DFORMAT f, DWORD usage, D3DPOOL pool, bool recorded) {
    if (recorded) record.textures.push_back(FAKE_TEXTURE{D3DRTYPE_SURFACE, w, h, 1, 1, usage, f, pool});
    auto* s = new FakeSurface(D3DSURFACE_DESC{f, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, w, h});
    s->device = this;
    return s;
  }
  D3DPRESENT_PARAMETERS parameters_;
  D3DVIEWPORT9 viewport_{};
  D3DMATERIAL9 material_{};
};

// Hands out the creating device with an added reference. A resource whose device was never set
// writes null and reports D3DERR_INVALIDCALL.
template <class Interface>
HRESULT Resource<Interface>::GetDevice(IDirect3DDevice9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = device;
  if (device) device->AddRef();
  return device ? D3D_OK : D3DERR_INVALIDCALL;
}

// Factory fake with one adapter; its answers are fixed apart from the display format, the shader
// versions in the caps, the refused formats and any scripted results.
class FakeDirect3D final : public Thing<IDirect3D9Ex> {
 public:
  // Not traced and not scriptable.
  UINT GetAdapterCount() override { return 1; }
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) override {
    const HRESULT r = Call("GetAdapterIdentifier", Args({adapter, flags}));
    if (r == D3D_OK && id) {
      *id = D3DADAPTER_IDENTIFIER9{};
      std::snprintf(id->Driver, sizeof(id->Driver), "fake.dll");
      std::snprintf(id->Description, sizeof(id->Description), "Fake Adapter");
    }
    return r;
  }
  // Traced, but the count ignores scripts: 1 for D3DFMT_X8R8G8B8 and D3DFMT_R5G6B5, 0 for every
  // other format.
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    Call("GetAdapterModeCount", Args({adapter, format}));
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 ? 1 : 0;
  }
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    const HRESULT r = Call("GetAdapterDisplayMode", Args({adapter}));
    // The mode is always 1024x768 at 60 Hz; only the format can be changed, through
    // SetDisplayFormat.
    if (r == D3D_OK && mode) *mode = D3DDISPLAYMODE{1024, 768, 60, displayFormat};
    return r;
  }
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE rtype,
                            D3DFORMAT format) override {
    const HRESULT r = Call("CheckDeviceFormat", Args({adapter, type, adapterFormat, usage, rtype, format}));
    // A scripted failure is returned as is; otherwise a refused usage and format pair turns
    // success into D3DERR_NOTAVAILABLE. Refusing (D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F)
    // still lets usage 0 with that format pass.
    return r == D3D_OK && refusedFormats.count({usage, format}) ? D3DERR_NOTAVAILABLE : r;
  }
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE ms, DWORD* quality) override {
    const HRESULT r = Call("CheckDeviceMultiSampleType", Args({adapter, type, format, windowed, ms}));
    // Reports one quality level on success and zero on failure.
    if (quality) *quality = r == D3D_OK ? 1 : 0;
    return r;
  }
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT target,
                                 D3DFORMAT depth) override {
    return Call("CheckDepthStencilMatch", Args({adapter, type, adapterFormat, target, depth}));
  }
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    // Traced under its own name, so calls and scripts here are counted apart from the device's
    // GetDeviceCaps.
    const HRESULT r = Call("Direct3D.GetDeviceCaps", Args({adapter, type}));
    if (r == D3D_OK && caps) FakeDevice::FillFakeCaps(caps);
    return r;
  }
  // Always answers with a null monitor after tracing.
  HMONITOR GetAdapterMonitor(UINT adapter) override {
    Call("GetAdapterMonitor", Args({adapter}));
    return nullptr;
  }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD behaviour, D3DPRESENT_PARAMETERS* p,
                       IDirect3DDevice9** out) override {
    // CreateDevice and CreateDeviceEx share Make but are traced under their own names, so a
    // FailCall script for one does not affect the other.
    return Make("CreateDevice", adapter, type, behaviour, p, reinterpret_cast<void**>(out));
  }
  HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND, DWORD behaviour, D3DPRESENT_PARAMETERS* p,
                         D3DDISPLAYMODEEX*, IDirect3DDevice9Ex** out) override {
    return Make("CreateDeviceEx", adapter, type, behaviour, p, reinterpret_cast<void**>(out));
  }

 private:
  // Traces the request first, so a call with a null out pointer is still counted and logged. Null
  // parameters are traced as zeros and give a zeroed copy.
  HRESULT Make(const char* method, UINT adapter, D3DDEVTYPE type, DWORD behaviour, D3DPRESENT_PARAMETERS* p,
               void** out) {
    const HRESULT r =
        Call(method, Args({adapter, type, behaviour, p ? p->BackBufferWidth : 0, p ? p->BackBufferHeight : 0,
                           p ? static_cast<long long>(p->BackBufferFormat) : 0LL, p ? p->Windowed : 0}));
    // The out pointer is cleared before the result is checked, so a scripted failure always leaves
    // it null.
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (r != D3D_OK) return r;
    // The device keeps its own copy of the parameters, and the record gets another copy only when
    // creation succeeds.
    D3DPRESENT_PARAMETERS parameters = p ? *p : D3DPRESENT_PARAMETERS{};
    record.devices.push_back(parameters);
    *out = static_cast<IDirect3DDevice9Ex*>(new FakeDevice(parameters));
    return r;
  }
};

}  // namespace
}  // namespace d3d9fake

// The fake's entry points, exported under the real names.
namespace win::fake9 {

// A scripted failure makes this return null, with no error code to pass back.
IDirect3D9* Direct3DCreate9(UINT sdk) {
  if (d3d9fake::Call("Direct3DCreate9", d3d9fake::Args({sdk})) != D3D_OK) return nullptr;
  return new d3d9fake::FakeDirect3D();
}

// The call is traced before the out pointer is checked; on a scripted failure the out pointer is
// set to null and the scripted error is returned.
HRESULT Direct3DCreate9Ex(UINT sdk, IDirect3D9Ex** out) {
  const HRESULT r = d3d9fake::Call("Direct3DCreate9Ex", d3d9fake::Args({sdk}));
  if (!out) return D3DERR_INVALIDCALL;
  *out = r == D3D_OK ? new d3d9fake::FakeDirect3D() : nullptr;
  return r;
}

}  // namespace win::fake9

namespace {
// Maps the two exported names to the entry points above; the list below gives its length as 2 to
// match.
const PLATFORM_EXPORT kFakeD3D9[] = {{"Direct3DCreate9", reinterpret_cast<FARPROC>(&win::fake9::Direct3DCreate9)},
                                     {"Direct3DCreate9Ex", reinterpret_cast<FARPROC>(&win::fake9::Direct3DCreate9Ex)}};
const PLATFORM_EXPORT_LIST kFakeD3D9List{kFakeD3D9, 2};
}  // namespace

namespace d3d9fake {

// Passes the export list to PlatformSetTestExports under the name d3d9.dll; Uninstall passes null
// for the same name.
void Install() { PlatformSetTestExports("d3d9.dll", &kFakeD3D9List); }
void Uninstall() { PlatformSetTestExports("d3d9.dll", nullptr); }

// Clears everything a test can script or inspect, so per-method counts start again at 1 for
// FailCall.
void Reset() {
  const int live = record.liveObjects;
  // The live-object count is carried over, since objects created before the reset can still be
  // alive.
  record = FAKE_RECORD{};
  record.liveObjects = live;
  scripts.clear();
  cooperativeLevel = D3D_OK;
  refusedFormats.clear();
  vertexShaderVersion = D3DVS_VERSION(3, 0);
  pixelShaderVersion = D3DPS_VERSION(3, 0);
  displayFormat = D3DFMT_X8R8G8B8;
}

// Adding the same pair twice has no further effect, because the set keeps one copy of each pair.
void RefuseFormat(DWORD usage, D3DFORMAT format) { refusedFormats.insert({usage, format}); }
void SetShaderVersions(DWORD vertexShader, DWORD pixelShader) {
  vertexShaderVersion = vertexShader;
  pixelShaderVersion = pixelShader;
}
void SetDisplayFormat(D3DFORMAT format) { displayFormat = format; }

// nth is the 1-based number of the call to method since the last Reset; scripting the same pair
// again replaces the earlier result.
void FailCall(const std::string& method, int nth, HRESULT result) { scripts[{method, nth}] = result; }
// Affects TestCooperativeLevel and both the device and swap chain Present until changed again or
// Reset.
void SetCooperativeLevel(HRESULT result) { cooperativeLevel = result; }
// Returns a reference to the live record, so what it shows changes as further calls are made.
const FAKE_RECORD& Record() { return record; }

// Joins the trace lines, each followed by a newline; with no calls traced the text is empty.
std::string TraceText() {
  std::string text;
  for (const std::string& line : record.trace) text += line + "\n";
  return text;
}

}  // namespace d3d9fake
