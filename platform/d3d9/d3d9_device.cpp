// The device: creation of its resources, its state setters, the copies between surfaces, clears and present.
#include "platform/d3d9/d3d9_device.h"

#include "platform/gl/gl_context.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace d3d9 {
namespace {

// Registry of every Device between its constructor and destructor. It is a function-local static,
// so it exists before the first device registers. DeviceAlive and LoseAllDevices read it.
std::set<Device*>& LiveDevices() {
  static std::set<Device*> devices;
  return devices;
}

// Splits a D3DCOLOR, packed as ARGB with 8 bits each, into RGBA floats from 0 to 1. For example,
// 0x80FF0000 gives {1, 0, 0, 128/255 ≈ 0.502}.
void ColourFloats(D3DCOLOR c, float out[4]) {
  out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(c & 0xFF) / 255.0f;
  // Alpha sits in the top byte, so a shift alone isolates it and no mask is needed.
  out[3] = static_cast<float>(c >> 24) / 255.0f;
}

// Puts a newly made object in the out pointer without an extra AddRef. The reference the object
// was made with becomes the caller's, the same pattern Initialise follows by dropping it after
// Reset.
template <class T, class I>
HRESULT Hand(T* object, I** out) {
  *out = object;
  return D3D_OK;
}

// Clips r in place to its overlap with "with" and reports whether anything is left. For example,
// {0,0,100,100} clipped by {50,50,200,200} becomes {50,50,100,100} and returns true. Rectangles
// that only touch at an edge leave an empty rectangle and return false.
bool Intersect(RECT* r, const RECT& with) {
  r->left = std::max(r->left, with.left);
  r->top = std::max(r->top, with.top);
  r->right = std::min(r->right, with.right);
  r->bottom = std::min(r->bottom, with.bottom);
  return r->left < r->right && r->top < r->bottom;
}

// Clears a rectangle of a framebuffer's attachments: colour (floats), depth, stencil.
void ClearRect(GLuint framebuffer, const RECT& r, bool colour, const float rgba[4], bool depth, float z, bool stencil,
               GLint stencilValue) {
  // Called before the raw GL calls below, which change the framebuffer binding, the scissor and
  // the write masks and leave them changed.
  GlStateChanged();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  // glClearBuffer* obeys the scissor test but not the viewport, so the scissor is what confines
  // the clear to r.
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (colour) {
    // Clears obey the colour write mask, so a mask left off by earlier drawing would silently skip
    // the colour clear.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearBufferfv(GL_COLOR, 0, rgba);
  }
  // When both depth and stencil are wanted, a single combined call clears them. The depth and
  // stencil write masks must be open first, or the values are not written.
  if (depth && stencil) {
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearBufferfi(GL_DEPTH_STENCIL, 0, z, stencilValue);
  } else if (depth) {
    glDepthMask(GL_TRUE);
    glClearBufferfv(GL_DEPTH, 0, &z);
  } else if (stencil) {
    glStencilMask(0xFF);
    glClearBufferiv(GL_STENCIL, 0, &stencilValue);
  }
}

}  // namespace

// The set's key type is non-const, hence the const_cast. Only membership is tested; the device is
// never touched.
bool DeviceAlive(const Device* device) { return LiveDevices().count(const_cast<Device*>(device)) != 0; }

// Calls MarkLost on each device still registered, whatever window or state it has.
void LoseAllDevices() {
  for (Device* d : LiveDevices()) d->MarkLost();
}

// Answers only IID_IUnknown. Any other id nulls the out pointer and gives E_NOINTERFACE.
HRESULT SwapChain::QueryInterface(const GUID& id, void** object) {
  if (!object) return E_POINTER;
  if (!IsEqualGUID(id, IID_IUnknown)) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  *object = this;
  return S_OK;
}
// The implicit swap chain lives as long as its device and counts its references there.
ULONG SwapChain::AddRef() { return device_->AddRef(); }
// The count returned is the device's, not the swap chain's own.
ULONG SwapChain::Release() { return device_->Release(); }
// Forwards to the device's present. The dirty region and the flags are accepted and ignored.
HRESULT SwapChain::Present(const RECT* source, const RECT* destination, HWND window, const void*, DWORD) {
  return device_->PresentChain(source, destination, window);
}
// The out pointer is nulled before the argument checks, so each failure leaves it null. Only back
// buffer 0 of the mono type exists.
HRESULT SwapChain::GetBackBuffer(UINT buffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (buffer != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
  return device_->BackBuffer(surface);
}
// Copies the parameters the device was created with.
HRESULT SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) {
  if (!parameters) return D3DERR_INVALIDCALL;
  *parameters = device_->Parameters();
  return D3D_OK;
}

// Registration happens here and removal in the destructor, so DeviceAlive is true for exactly the
// device's lifetime.
Device::Device(const D3DPRESENT_PARAMETERS& parameters, HWND focusWindow)
    : parameters_(parameters), focusWindow_(focusWindow) {
  LiveDevices().insert(this);
}

// Leaves the registry first, then drops the bindings that hold references to surfaces, textures,
// buffers and shaders, and only then deletes the back buffer's store and the device's own GL
// objects.
Device::~Device() {
  LiveDevices().erase(this);
  GlStateChanged();
  for (auto& t : targets_) t.Reset(nullptr);
  depth_.Reset(nullptr);
  for (auto& t : textures_) t.Reset(nullptr);
  for (auto& t : vertexTextures_) t.Reset(nullptr);
  for (auto& s : streams_) s.buffer.Reset(nullptr);
  indices_.Reset(nullptr);
  declaration_.Reset(nullptr);
  vertexShader_.Reset(nullptr);
  pixelShader_.Reset(nullptr);
  if (backBuffer_) DestroyStore(backBuffer_.get());
  for (auto& [key, shader] : shaders_) glDeleteShader(shader);
  for (auto& [key, program] : programs_) {
    if (program.program) glDeleteProgram(program.program);
  }
  // The device window and every window presented into are given back once the device's objects are gone.
  std::set<HWND> windows{parameters_.hDeviceWindow ? parameters_.hDeviceWindow : focusWindow_};
  for (auto& [window, image] : windowImages_) {
    glDeleteFramebuffers(1, &image.framebuffer);
    glDeleteTextures(1, &image.texture);
    windows.insert(window);
  }
  // Sixteen sampler objects are made in Initialise, matching the sixteen pixel samplers
  // SetSamplerState accepts.
  glDeleteSamplers(16, samplers_.data());
  glDeleteBuffers(static_cast<GLsizei>(constantBuffers_.size()), constantBuffers_.data());
  // Slots with no fence are skipped.
  for (GLsync fence : stream_.fences) {
    if (fence) glDeleteSync(fence);
  }
  glDeleteBuffers(1, &stream_.name);
  glDeleteFramebuffers(1, &drawFramebuffer_);
  glDeleteVertexArrays(1, &vertexArray_);
  // Null windows are skipped, for example when neither a device window nor a focus window was
  // given.
  for (HWND window : windows) {
    if (window) gl::ReleaseWindow(window);
  }
}

// Second stage of construction; on false the device is not usable. The back buffer's format must
// be known, colour, uncompressed and attachable to a framebuffer.
bool Device::Initialise() {
  const FORMAT_INFO* format = FindFormat(parameters_.BackBufferFormat);
  if (!format || format->depth || format->compressed || !FormatAttachable(*format)) return false;
  backBuffer_ = std::make_shared<IMAGE_STORE>();
  backBuffer_->target = GL_TEXTURE_2D;
  backBuffer_->format = format;
  backBuffer_->width = parameters_.BackBufferWidth;
  backBuffer_->height = parameters_.BackBufferHeight;
  backBuffer_->usage = D3DUSAGE_RENDERTARGET;
  backBuffer_->lockable = (parameters_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
  if (!CreateStore(backBuffer_.get())) return false;
  // The first surface over the back-buffer store becomes render target 0. The target binding takes
  // its own reference, and the creation reference is then dropped so the binding is its only
  // owner.
  auto* surface = new Surface(backBuffer_, 0, 0);
  surface->device = this;
  targets_[0].Reset(surface);
  surface->Release();
  // The automatic depth buffer is made through the public creation call, so it is held to the same
  // format rules as one an application creates. It has the back buffer's size and no
  // multisampling.
  if (parameters_.EnableAutoDepthStencil) {
    IDirect3DSurface9* depth = nullptr;
    if (CreateDepthStencilSurface(parameters_.BackBufferWidth, parameters_.BackBufferHeight,
                                  parameters_.AutoDepthStencilFormat, D3DMULTISAMPLE_NONE, 0, 0, &depth,
                                  nullptr) != D3D_OK) {
      return false;
    }
    depth_.Reset(static_cast<Surface*>(depth));
    depth->Release();
  }
  GlStateChanged();
  // Whatever was last sent is forgotten, so the first draw sends its state in full.
  sent_.Forget();
  glGenVertexArrays(1, &vertexArray_);
  glGenFramebuffers(1, &drawFramebuffer_);
  glGenBuffers(static_cast<GLsizei>(constantBuffers_.size()), constantBuffers_.data());
  glGenSamplers(16, samplers_.data());
  // Byte sizes of the six constant buffers: each element of the register vectors is 4 bytes. The
  // order here fixes the buffer index each bank uses, which is also the index into
  // constantsDirty_.
  const size_t sizes[6] = {vsFloat_.size() * 4, vsInt_.size() * 4, vsBool_.size() * 4,
                           psFloat_.size() * 4, psInt_.size() * 4, psBool_.size() * 4};
  const void* data[6] = {vsFloat_.data(), vsInt_.data(), vsBool_.data(),
                         psFloat_.data(), psInt_.data(), psBool_.data()};
  // The registers start at zero; later uploads send only the range set since the last one.
  for (size_t i = 0; i < 6; ++i) {
    glBindBuffer(GL_UNIFORM_BUFFER, constantBuffers_[i]);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(sizes[i]), data[i], GL_DYNAMIC_DRAW);
  }
  // Direct3D's defaults.
  DWORD* rs = renderStates_;
  // Depth testing starts on only when an automatic depth buffer was asked for.
  rs[D3DRS_ZENABLE] = parameters_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = 1;
  rs[D3DRS_LASTPIXEL] = 1;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[D3DRS_LIGHTING] = 1;
  rs[D3DRS_COLORVERTEX] = 1;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_COLORWRITEENABLE] = 0xF;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  // Stage 0 modulates the texture colour with the current colour and passes the texture's alpha
  // through. Every other stage starts disabled, and each stage reads the texture coordinate set of
  // its own index.
  for (DWORD s = 0; s < kStages; ++s) {
    DWORD* st = stageStates_[s];
    st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    st[D3DTSS_TEXCOORDINDEX] = s;
    st[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  // Every sampler wraps on all three axes and samples by point with no mipmapping.
  for (auto& sampler : samplerStates_) {
    sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    sampler[D3DSAMP_MAXANISOTROPY] = 1;
  }
  // Viewport and scissor cover the whole back buffer, with depths 0 to 1.
  viewport_ = D3DVIEWPORT9{0, 0, parameters_.BackBufferWidth, parameters_.BackBufferHeight, 0, 1};
  scissor_ =
      RECT{0, 0, static_cast<LONG>(parameters_.BackBufferWidth), static_cast<LONG>(parameters_.BackBufferHeight)};
  return true;
}

// All three interfaces return the same object, cast to the Ex interface, and each successful query
// adds a reference.
HRESULT Device::QueryInterface(const GUID& id, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_IDirect3DDevice9) ||
      IsEqualGUID(id, IID_IDirect3DDevice9Ex)) {
    AddRef();
    *object = static_cast<IDirect3DDevice9Ex*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// References from the swap chain land on this count too, so the device and its swap chain are
// deleted together when the last reference goes.
ULONG Device::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

// Reports only the lost flag. A lost device stays lost in this method.
HRESULT Device::TestCooperativeLevel() { return lost_ ? D3DERR_DEVICELOST : D3D_OK; }

// The swap chain is a member of the device, not a separate allocation. Its AddRef raises the
// device's count.
HRESULT Device::GetSwapChain(UINT chain, IDirect3DSwapChain9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (chain != 0) return D3DERR_INVALIDCALL;
  swapChain_.AddRef();
  *out = &swapChain_;
  return D3D_OK;
}

// Each call makes a new Surface object over the shared back-buffer store. Two calls therefore give
// different pointers to the same pixels, and the caller owns the returned reference.
HRESULT Device::BackBuffer(IDirect3DSurface9** out) {
  auto* surface = new Surface(backBuffer_, 0, 0);
  surface->device = this;
  *out = surface;
  return D3D_OK;
}

// Only chain 0 exists. The remaining checks are left to the swap chain.
HRESULT Device::GetBackBuffer(UINT chain, UINT buffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (chain != 0) return D3DERR_INVALIDCALL;
  return swapChain_.GetBackBuffer(buffer, type, out);
}

HRESULT Device::Present(const RECT* source, const RECT* destination, HWND window, const void*) {
  return PresentChain(source, destination, window);
}

// With no window given, presents into the device window, or the focus window when there is none.
HRESULT Device::PresentChain(const RECT* source, const RECT* destination, HWND window) {
  if (lost_) return D3DERR_DEVICELOST;
  if (!window) window = parameters_.hDeviceWindow ? parameters_.hDeviceWindow : focusWindow_;
  RECT client{};
  if (!win::GetClientRect(window, &client)) return D3DERR_INVALIDCALL;
  const int width = client.right - client.left, height = client.bottom - client.top;
  // A window with an empty client area, such as a minimised one, takes no present and reports
  // success.
  if (width <= 0 || height <= 0) return D3D_OK;  // minimised: nothing to show
  if (!gl::AttachWindow(window)) return D3DERR_INVALIDCALL;
  // The source defaults to the whole back buffer and is clipped to it, while the destination
  // defaults to the whole client area. For example, with a 1280 x 720 back buffer and an 800 x 600
  // client, passing no rectangles scales the full back buffer onto the full client.
  RECT from = source ? *source : LevelRect(*backBuffer_, 0);
  RECT to = destination ? *destination : RECT{0, 0, width, height};
  // The destination is not clipped, but it must not be empty; an empty clipped source is refused
  // as well.
  if (!Intersect(&from, LevelRect(*backBuffer_, 0)) || to.left >= to.right || to.top >= to.bottom) {
    return D3DERR_INVALIDCALL;
  }
  GlStateChanged();
  // The window's picture is kept between presents, so that a present into part of it leaves the rest shown.
  WINDOW_IMAGE& image = windowImages_[window];
  // The image's texture and framebuffer are made on first use. On any change of client size the
  // texture is reallocated and cleared to opaque black with the scissor off, so none of its old
  // contents survive.
  if (image.width != width || image.height != height) {
    if (!image.texture) {
      glGenTextures(1, &image.texture);
      glGenFramebuffers(1, &image.framebuffer);
    }
    glBindTexture(GL_TEXTURE_2D, image.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, image.framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image.texture, 0);
    const float black[4] = {0, 0, 0, 1};
    glDisable(GL_SCISSOR_TEST);
    glClearBufferfv(GL_COLOR, 0, black);
    image.width = width;
    image.height = height;
  }
  // The fifth argument asks for linear filtering, so a source and destination of different sizes
  // are filtered when scaled.
  BlitRect(SubresourceFramebuffer(backBuffer_.get(), 0), from, image.framebuffer, to, true, false);
  // Only D3DPRESENT_INTERVAL_IMMEDIATE turns off waiting for vertical sync; every other interval,
  // including two or more, presents with an interval of 1.
  const int interval = parameters_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
  return gl::PresentTexture(window, image.texture, width, height, interval) ? D3D_OK : D3DERR_INVALIDCALL;
}

namespace {

// The pools are numbered DEFAULT, MANAGED, SYSTEMMEM, SCRATCH from 0 to 3, so this accepts exactly
// those four.
bool CheckPool(D3DPOOL pool) { return pool <= D3DPOOL_SCRATCH; }

// Counts mip levels down to 1 x 1 x 1, halving every axis until all three reach 1. For example,
// 256 x 64 x 1 gives 9 levels, since the width needs eight halvings.
UINT FullChain(UINT width, UINT height, UINT depth) {
  UINT levels = 1;
  while (width > 1 || height > 1 || depth > 1) {
    width >>= 1, height >>= 1, depth >>= 1;
    ++levels;
  }
  return levels;
}

// Fills in and creates the storage of a texture or surface; the Direct3D result.
HRESULT MakeStore(std::shared_ptr<IMAGE_STORE>* out, GLenum target, UINT width, UINT height, UINT depth, UINT levels,
                  UINT faces, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
  // The checks run before any store is made, so *out is left untouched on every failure.
  const FORMAT_INFO* info = FindFormat(format);
  if (!info || !FormatSampled(*info) || width == 0 || height == 0 || depth == 0 || !CheckPool(pool)) {
    return D3DERR_INVALIDCALL;
  }
  GLint maxSize = 0;
  // Volumes are limited by GL's 3D size limit and every other target by the 2D limit; cube faces
  // use the 2D limit too.
  glGetIntegerv(target == GL_TEXTURE_3D ? GL_MAX_3D_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &maxSize);
  if (width > static_cast<UINT>(maxSize) || height > static_cast<UINT>(maxSize) || depth > static_cast<UINT>(maxSize)) {
    return D3DERR_INVALIDCALL;
  }
  // Render targets and depth-stencil surfaces must live in the default pool and use a format that
  // can be attached to a framebuffer.
  const bool renderTarget = (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0;
  if (renderTarget && (pool != D3DPOOL_DEFAULT || !FormatAttachable(*info))) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  // A depth format is accepted only with depth-stencil usage.
  if (info->depth != ((usage & D3DUSAGE_DEPTHSTENCIL) != 0) && info->depth) return D3DERR_INVALIDCALL;
  const UINT full = FullChain(width, height, depth);
  auto store = std::make_shared<IMAGE_STORE>();
  store->target = target;
  store->format = info;
  store->width = width;
  store->height = height;
  store->depth = depth;
  // A level count of 0, or one beyond the full chain, means the full chain. For example, 256 x 64
  // with 0 or 20 levels gets 9 levels, while 3 levels stays 3.
  store->levels = levels == 0 || levels > full ? full : levels;
  store->faces = faces;
  store->usage = usage;
  store->pool = pool;
  // A failure to create the GL storage is reported as out of video memory, whatever its cause.
  if (!CreateStore(store.get())) return D3DERR_OUTOFVIDEOMEMORY;
  *out = std::move(store);
  return D3D_OK;
}

}  // namespace

// A 2D texture is a store with a depth of 1 and one face.
HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** out, HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  std::shared_ptr<IMAGE_STORE> store;
  const HRESULT r = MakeStore(&store, GL_TEXTURE_2D, width, height, 1, levels, 1, usage, format, pool);
  if (r != D3D_OK) return r;
  auto* texture = new Texture();
  texture->device = this;
  texture->store = std::move(store);
  return Hand(texture, out);
}

HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DVolumeTexture9** out, HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Volumes take neither compressed nor depth formats and cannot be rendered to. These checks come
  // on top of MakeStore's.
  const FORMAT_INFO* info = FindFormat(format);
  if (!info || info->compressed || info->depth || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))) {
    return D3DERR_INVALIDCALL;
  }
  std::shared_ptr<IMAGE_STORE> store;
  const HRESULT r = MakeStore(&store, GL_TEXTURE_3D, width, height, depth, levels, 1, usage, format, pool);
  if (r != D3D_OK) return r;
  // Volumes lock through their memory: default-pool ones keep a copy as well.
  if (!store->HasMemory()) {
    // One zero-filled byte vector per level, each the size of that level.
    store->memory.resize(store->levels);
    for (UINT level = 0; level < store->levels; ++level) store->memory[level].assign(store->LevelBytes(level), 0);
  }
  auto* texture = new VolumeTexture();
  texture->device = this;
  texture->store = std::move(store);
  return Hand(texture, out);
}

// A cube is an edge x edge store with six faces. MakeStore's level count applies to each face.
HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** out, HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  std::shared_ptr<IMAGE_STORE> store;
  const HRESULT r = MakeStore(&store, GL_TEXTURE_CUBE_MAP, edge, edge, 1, levels, 6, usage, format, pool);
  if (r != D3D_OK) return r;
  auto* texture = new CubeTexture();
  texture->device = this;
  texture->store = std::move(store);
  return Hand(texture, out);
}

// A zero length and an unknown pool are refused. The FVF is only recorded with the buffer.
HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                                   HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (length == 0 || !CheckPool(pool)) return D3DERR_INVALIDCALL;
  auto* buffer = new VertexBuffer();
  buffer->device = this;
  buffer->fvf = fvf;
  CreateBufferStore(&buffer->store, length, usage, pool);
  return Hand(buffer, out);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out,
                                  HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Only 16-bit and 32-bit index formats are taken.
  if (length == 0 || !CheckPool(pool) || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
    return D3DERR_INVALIDCALL;
  }
  auto* buffer = new IndexBuffer();
  buffer->device = this;
  buffer->format = format;
  CreateBufferStore(&buffer->store, length, usage, pool);
  return Hand(buffer, out);
}

namespace {

// Gives out a new surface over a single-level store, with its creation reference going to the
// caller as in Hand.
HRESULT HandStandalone(Device* device, std::shared_ptr<IMAGE_STORE> store, IDirect3DSurface9** out) {
  auto* surface = new Surface(std::move(store), 0, 0);
  surface->device = device;
  *out = surface;
  return D3D_OK;
}

}  // namespace

// Multisampled targets are refused, and the quality argument is ignored. The target always has one
// level and is made in the default pool.
HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD,
                                   BOOL lockable, IDirect3DSurface9** out, HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (multiSample != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
  std::shared_ptr<IMAGE_STORE> store;
  const HRESULT r =
      MakeStore(&store, GL_TEXTURE_2D, width, height, 1, 1, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT);
  if (r != D3D_OK) return r;
  // Set after the store is made, since MakeStore has no lockable argument.
  store->lockable = lockable != 0;
  return HandStandalone(this, std::move(store), out);
}

// The format must be a depth format, checked before MakeStore. The discard flag is ignored.
HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          DWORD, BOOL, IDirect3DSurface9** out, HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FORMAT_INFO* info = FindFormat(format);
  if (multiSample != D3DMULTISAMPLE_NONE || !info || !info->depth) return D3DERR_INVALIDCALL;
  std::shared_ptr<IMAGE_STORE> store;
  const HRESULT r =
      MakeStore(&store, GL_TEXTURE_2D, width, height, 1, 1, 1, D3DUSAGE_DEPTHSTENCIL, format, D3DPOOL_DEFAULT);
  if (r != D3D_OK) return r;
  return HandStandalone(this, std::move(store), out);
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** out, HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Any pool but managed is taken. With a usage of 0, the surface can never be a render target.
  if (pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  std::shared_ptr<IMAGE_STORE> store;
  const HRESULT r = MakeStore(&store, GL_TEXTURE_2D, width, height, 1, 1, 1, 0, format, pool);
  if (r != D3D_OK) return r;
  return HandStandalone(this, std::move(store), out);
}

// Copies from a surface held only in memory (it has memory and no GL name) into one that has GL
// storage. Both must share a format, and the destination must not be a depth format.
HRESULT Device::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                              const POINT* point) {
  Surface* from = SurfaceOf(source);
  Surface* to = SurfaceOf(destination);
  if (!from || !to || from->store->format != to->store->format || !from->store->HasMemory() || from->store->name ||
      !to->store->name || to->store->format->depth) {
    return D3DERR_INVALIDCALL;
  }
  // RectOffset both checks that the rectangle lies within the level and gives the byte offset of
  // its first row in the level's memory.
  const RECT r = sourceRect ? *sourceRect : LevelRect(*from->store, from->level);
  size_t offset = 0;
  if (!RectOffset(*from->store, from->level, r, &offset)) return D3DERR_INVALIDCALL;
  const LONG x = point ? point->x : 0, y = point ? point->y : 0;
  // The destination rectangle has the source's size, placed at the point, which defaults to 0,0.
  const RECT target{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
  size_t targetOffset = 0;
  if (!RectOffset(*to->store, to->level, target, &targetOffset)) return D3DERR_INVALIDCALL;
  const uint8_t* bytes = from->store->memory[from->Sub()].data() + offset;
  const size_t pitch = from->store->RowPitch(from->level);
  UploadRect(to->store.get(), to->Sub(), &target, bytes, pitch);
  if (to->store->HasMemory()) {
    // A dynamic texture's memory follows, so that its next lock shows what was put there.
    const size_t rowBytes = std::min(pitch, to->store->RowPitch(to->level));
    // Compressed formats are copied in rows of 4 x 4 blocks, where bytes counts per block. For
    // example, a 10 x 6 rectangle with 8-byte blocks copies (6+3)/4 = 2 rows of (10+3)/4 x 8 = 24
    // bytes.
    const size_t rows = to->store->format->compressed ? (static_cast<size_t>(r.bottom - r.top) + 3) / 4
                                                      : static_cast<size_t>(r.bottom - r.top);
    const size_t width = to->store->format->compressed
                             ? (static_cast<size_t>(r.right - r.left) + 3) / 4 * to->store->format->bytes
                             : static_cast<size_t>(r.right - r.left) * to->store->format->bytes;
    for (size_t row = 0; row < rows; ++row) {
      std::memcpy(to->store->memory[to->Sub()].data() + targetOffset + row * to->store->RowPitch(to->level),
                  bytes + row * pitch, std::min(width, rowBytes));
    }
  }
  return D3D_OK;
}

// Both textures must be of the same kind. The source must be a system-memory texture held only in
// memory, and the destination must have GL storage in the same format.
HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) {
  TextureBase* from = TextureOf(source);
  TextureBase* to = TextureOf(destination);
  if (!from || !to || !source || !destination || source->GetType() != destination->GetType()) return D3DERR_INVALIDCALL;
  IMAGE_STORE& s = *from->store;
  IMAGE_STORE& d = *to->store;
  if (s.format != d.format || s.name || !s.HasMemory() || !d.name || s.pool != D3DPOOL_SYSTEMMEM) {
    return D3DERR_INVALIDCALL;
  }
  // The destination's levels are the source's from the level whose size matches the destination's top.
  UINT first = 0;
  while (first < s.levels && s.LevelWidth(first) != d.width) ++first;
  if (first >= s.levels || s.LevelHeight(first) != d.height || s.levels - first < d.levels) return D3DERR_INVALIDCALL;
  // The memory of each face's levels lies at index level + face x levels, so source and
  // destination are indexed with their own level counts.
  for (UINT face = 0; face < d.faces; ++face) {
    for (UINT level = 0; level < d.levels; ++level) {
      const std::vector<uint8_t>& bytes = s.memory[first + level + face * s.levels];
      if (d.target == GL_TEXTURE_3D) {
        UploadLevel3D(&d, level, bytes.data());
      } else {
        // A null rectangle uploads the whole level, using the source level's row pitch.
        UploadRect(&d, level + face * d.levels, nullptr, bytes.data(), s.RowPitch(first + level));
      }
      // A destination that keeps memory gets a copy of the same bytes, so its next lock matches
      // the GPU copy.
      if (d.HasMemory()) d.memory[level + face * d.levels] = bytes;
    }
  }
  return D3D_OK;
}

// Reads a whole GL-backed surface back into a surface held only in memory. Both must have the same
// format and size, and depth formats cannot be read this way.
HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
  Surface* from = SurfaceOf(renderTarget);
  Surface* to = SurfaceOf(destination);
  if (!from || !to || !from->store->name || to->store->name || !to->store->HasMemory() ||
      from->store->format != to->store->format || from->Width() != to->Width() || from->Height() != to->Height() ||
      from->store->format->depth) {
    return D3DERR_INVALIDCALL;
  }
  return ReadSubresource(from->store.get(), from->Sub(), &to->store->memory[to->Sub()]) ? D3D_OK : D3DERR_INVALIDCALL;
}

// Both surfaces need GL storage and must be different objects. The filter can be NONE, POINT or
// LINEAR (0 to 2); anything above that is refused.
HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                            const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) {
  Surface* from = SurfaceOf(source);
  Surface* to = SurfaceOf(destination);
  if (!from || !to || from == to || !from->store->name || !to->store->name || filter > D3DTEXF_LINEAR) {
    return D3DERR_INVALIDCALL;
  }
  const RECT fromWhole = LevelRect(*from->store, from->level), toWhole = LevelRect(*to->store, to->level);
  const RECT a = sourceRect ? *sourceRect : fromWhole;
  const RECT b = destinationRect ? *destinationRect : toWhole;
  size_t ignored = 0;
  // Only the range check matters here; the offsets themselves are not used.
  if (!RectOffset(*from->store, from->level, a, &ignored) || !RectOffset(*to->store, to->level, b, &ignored)) {
    return D3DERR_INVALIDCALL;
  }
  const bool depth = from->store->format->depth;
  if (depth != to->store->format->depth) return D3DERR_INVALIDCALL;
  // Depth copies whole surfaces only, without stretching, as Direct3D 9 allows them.
  if (depth && (sourceRect || destinationRect || from->Width() != to->Width() || from->Height() != to->Height())) {
    return D3DERR_INVALIDCALL;
  }
  const GLuint read = SubresourceFramebuffer(from->store.get(), from->Sub());
  const GLuint draw = SubresourceFramebuffer(to->store.get(), to->Sub());
  if (!read || !draw) return D3DERR_INVALIDCALL;
  // A depth format with stencil copies both depth and stencil, and a depth-only format copies
  // depth alone.
  const GLbitfield mask =
      depth ? (from->store->format->stencil ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_DEPTH_BUFFER_BIT)
            : GL_COLOR_BUFFER_BIT;
  // Linear filtering applies only to colour copies. The sixth argument is set when either format
  // is wide.
  BlitRect(read, a, draw, b, filter == D3DTEXF_LINEAR && !depth,
           WideFormat(*from->store->format) || WideFormat(*to->store->format), mask);
  // A destination that also keeps memory is read back after the blit so the two copies agree. A
  // failed readback fails the whole call, even though the blit itself was done.
  if (to->store->HasMemory() && !ReadSubresource(to->store.get(), to->Sub(), &to->store->memory[to->Sub()])) {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

// Only uncompressed colour surfaces with GL storage can be filled. The rectangle defaults to the
// whole level and must lie within it.
HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) {
  Surface* s = SurfaceOf(surface);
  if (!s || !s->store->name || s->store->format->depth || s->store->format->compressed) return D3DERR_INVALIDCALL;
  RECT r = rect ? *rect : LevelRect(*s->store, s->level);
  size_t ignored = 0;
  if (!RectOffset(*s->store, s->level, r, &ignored)) return D3DERR_INVALIDCALL;
  const GLuint fb = SubresourceFramebuffer(s->store.get(), s->Sub());
  if (!fb) return D3DERR_INVALIDCALL;
  float rgba[4];
  ColourFloats(colour, rgba);
  // A colour-only clear confined to the rectangle. The depth and stencil arguments are unused.
  ClearRect(fb, r, true, rgba, false, 0, false, 0);
  // As in StretchRect, the memory copy is read back from the GL copy after the fill.
  if (s->store->HasMemory() && !ReadSubresource(s->store.get(), s->Sub(), &s->store->memory[s->Sub()])) {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

// Target 0 cannot be unbound, but other indices can be set to null. A surface must have
// render-target usage and GL storage to be bound.
HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  Surface* s = SurfaceOf(surface);
  if (index >= targets_.size() || (index == 0 && !s)) return D3DERR_INVALIDCALL;
  if (s && (!(s->store->usage & D3DUSAGE_RENDERTARGET) || !s->store->name)) return D3DERR_INVALIDCALL;
  targets_[index].Reset(s);
  // Setting target 0 sets the viewport and scissor rectangle to the whole of it, as Direct3D does.
  if (index == 0) {
    viewport_ = D3DVIEWPORT9{0, 0, s->Width(), s->Height(), 0, 1};
    scissor_ = RECT{0, 0, static_cast<LONG>(s->Width()), static_cast<LONG>(s->Height())};
  }
  return D3D_OK;
}

// When nothing is bound at index, the result is D3DERR_NOTFOUND with a null out pointer. Otherwise
// the caller receives its own reference.
HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
  if (!out || index >= targets_.size()) return D3DERR_INVALIDCALL;
  *out = targets_[index].get();
  if (!*out) return D3DERR_NOTFOUND;
  (*out)->AddRef();
  return D3D_OK;
}

// Null unbinds the depth buffer. A non-null surface must be a depth format; usage is not checked.
HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  Surface* s = SurfaceOf(surface);
  if (surface && (!s || !s->store->format->depth)) return D3DERR_INVALIDCALL;
  depth_.Reset(s);
  return D3D_OK;
}

// Same contract as GetRenderTarget: D3DERR_NOTFOUND and null when nothing is bound.
HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = depth_.get();
  if (!*out) return D3DERR_NOTFOUND;
  (*out)->AddRef();
  return D3D_OK;
}

// Scenes do not nest, so a second BeginScene before EndScene is refused.
HRESULT Device::BeginScene() {
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  // The flush pushes the scene's GL commands to the driver without waiting for them.
  glFlush();
  return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
  // A nonzero count with no rectangles is refused. Rectangles passed with a count of 0 are
  // ignored, and the whole area is cleared.
  if ((count != 0) != (rects != nullptr) && rects == nullptr) return D3DERR_INVALIDCALL;
  // Clearing depth or stencil needs a bound depth buffer, and clearing stencil also needs a format
  // with stencil bits. The stencil check runs only after the first one has proved depth_ is bound.
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !depth_->store->format->stencil) return D3DERR_INVALIDCALL;
  UINT width = 0, height = 0;
  if (!TargetSize(&width, &height)) return D3DERR_INVALIDCALL;
  // The cleared area is the viewport clipped to render target 0, then to the scissor rectangle
  // when scissoring is on. An empty area clears nothing and still succeeds.
  RECT area{static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
            static_cast<LONG>(viewport_.X + viewport_.Width), static_cast<LONG>(viewport_.Y + viewport_.Height)};
  if (!Intersect(&area, RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)})) return D3D_OK;
  if (renderStates_[D3DRS_SCISSORTESTENABLE] && !Intersect(&area, scissor_)) return D3D_OK;
  // A member vector is reused so that clearing every frame does not allocate.
  std::vector<RECT>& parts = clearParts_;
  parts.clear();
  if (count == 0) {
    parts.push_back(area);
  } else {
    // Each rectangle is clipped to the area, and those left empty are dropped. For example, with a
    // 640 x 480 viewport on an 800 x 600 target, the rectangle {600,400,700,500} is cleared as
    // {600,400,640,480}.
    for (DWORD i = 0; i < count; ++i) {
      RECT r{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
      if (Intersect(&r, area)) parts.push_back(r);
    }
  }
  float rgba[4];
  ColourFloats(colour, rgba);
  // Depth is clamped to 0..1, and only the low 8 bits of the stencil value are used.
  const float depth = std::clamp(z, 0.0f, 1.0f);
  for (const RECT& r : parts) {
    if (flags & D3DCLEAR_TARGET) {
      // The colour clear reaches every bound render target, not just target 0.
      for (auto& target : targets_) {
        if (!target) continue;
        const GLuint fb = SubresourceFramebuffer(target->store.get(), target->Sub());
        if (fb) ClearRect(fb, r, true, rgba, false, 0, false, 0);
      }
    }
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
      const GLuint fb = SubresourceFramebuffer(depth_->store.get(), depth_->Sub());
      if (fb) {
        ClearRect(fb, r, false, rgba, (flags & D3DCLEAR_ZBUFFER) != 0, depth, (flags & D3DCLEAR_STENCIL) != 0,
                  static_cast<GLint>(stencil & 0xFF));
      }
    }
  }
  return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  transforms_[state] = *matrix;
  return D3D_OK;
}

// The viewport must fit inside render target 0. Its depth range is stored unchecked.
HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
  UINT width = 0, height = 0;
  if (!viewport || !TargetSize(&width, &height) || viewport->X + viewport->Width > width ||
      viewport->Y + viewport->Height > height) {
    return D3DERR_INVALIDCALL;
  }
  viewport_ = *viewport;
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  material_ = *material;
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  *material = material_;
  return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
  if (!light) return D3DERR_INVALIDCALL;
  lights_[index] = *light;
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
  lightsOn_[index] = enable != 0;
  return D3D_OK;
}

// Out-of-range states are refused. Setting a state to the value it already has changes nothing and
// marks nothing dirty.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (state >= kD3D9RenderStateCount) return D3DERR_INVALIDCALL;
  if (renderStates_[state] == value) return D3D_OK;
  renderStates_[state] = value;
  // Only the states listed below force a new program; every other state is just stored.
  switch (state) {
    case D3DRS_SHADEMODE:
    case D3DRS_FOGENABLE:
    case D3DRS_SPECULARENABLE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
      programDirty_ = true;  // the program depends on these
      break;
    default:
      break;
  }
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (state >= kD3D9RenderStateCount || !value) return D3DERR_INVALIDCALL;
  *value = renderStates_[state];
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
  // The texture set already was taken when it was set.
  if (sampler < textures_.size() && textures_[sampler].get() == texture) return D3D_OK;
  // An object that is not one of this device's textures is refused; null unbinds the sampler.
  TextureBase* base = texture ? TextureOf(texture) : nullptr;
  if (texture && !base) return D3DERR_INVALIDCALL;
  // Vertex samplers (D3DVERTEXTEXTURESAMPLER0 to 3) are accepted and stored apart from the pixel
  // samplers.
  if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler <= D3DVERTEXTEXTURESAMPLER3) {
    // Vertex texture fetch is not provided; the binding is kept as Direct3D keeps it.
    vertexTextures_[sampler - D3DVERTEXTEXTURESAMPLER0].Reset(texture);
    return D3D_OK;
  }
  if (sampler >= textures_.size()) return D3DERR_INVALIDCALL;
  IMAGE_STORE* store = base ? base->store.get() : nullptr;
  if (store && !store->name) return D3DERR_INVALIDCALL;  // system memory is not drawn from
  textures_[sampler].Reset(texture);
  // The fixed-function program depends on the kind of texture each stage has.
  if ((store ? store->target : 0) != (textureStores_[sampler] ? textureStores_[sampler]->target : 0)) {
    programDirty_ = true;
  }
  // A raw pointer into the bound texture's store. The reference held in textures_ keeps it alive.
  textureStores_[sampler] = store;
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (stage >= kStages || type >= kD3D9StageStateCount || !value) return D3DERR_INVALIDCALL;
  *value = stageStates_[stage][type];
  return D3D_OK;
}

// Any change to a stage state marks the program dirty; storing the same value again does not.
HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= kStages || type >= kD3D9StageStateCount) return D3DERR_INVALIDCALL;
  if (stageStates_[stage][type] != value) programDirty_ = true;
  stageStates_[stage][type] = value;
  return D3D_OK;
}

// States for vertex samplers are accepted and dropped. Pixel samplers 0 to 15 set one bit each in
// samplersDirty_ when a value changes, so sampler 3 sets 0x8.
HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (type >= kD3D9SamplerStateCount) return D3DERR_INVALIDCALL;
  if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler <= D3DVERTEXTEXTURESAMPLER3) return D3D_OK;
  if (sampler >= 16) return D3DERR_INVALIDCALL;
  if (samplerStates_[sampler][type] != value) {
    samplerStates_[sampler][type] = value;
    samplersDirty_ |= 1u << sampler;
  }
  return D3D_OK;
}

// Any rectangle is stored, with no check against the target.
HRESULT Device::SetScissorRect(const RECT* rect) {
  if (!rect) return D3DERR_INVALIDCALL;
  scissor_ = *rect;
  return D3D_OK;
}

// If the elements are refused, the new declaration is released; its creation reference is its only
// one.
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  auto* declaration = new VertexDeclaration();
  if (!DeclarationElements(elements, &declaration->elements, &declaration->declared)) {
    declaration->Release();
    return D3DERR_INVALIDCALL;
  }
  return Hand(declaration, out);
}

// A declaration replaces any FVF. Null unbinds the declaration, leaving neither a declaration nor
// an FVF.
HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  auto* d = dynamic_cast<VertexDeclaration*>(declaration);
  if (declaration && !d) return D3DERR_INVALIDCALL;
  declaration_.Reset(d);
  fvf_ = 0;
  programDirty_ = true;
  return D3D_OK;
}

// An FVF of 0 clears the elements and is always accepted. A refused FVF leaves the elements empty
// and their FVF at 0, while the current FVF and declaration keep their old values.
HRESULT Device::SetFVF(DWORD fvf) {
  // The elements are built into the draws' own vector, whose capacity stays: a game sets its FVF every frame.
  UINT stride = 0;
  fvfElements_.clear();
  fvfOfElements_ = 0;
  if (fvf != 0 && !FvfElements(fvf, &fvfElements_, &stride)) return D3DERR_INVALIDCALL;
  fvfOfElements_ = fvf;
  fvf_ = fvf;
  // A nonzero FVF drops the declaration, but setting 0 keeps whatever declaration is bound.
  if (fvf) declaration_.Reset(nullptr);
  programDirty_ = true;
  return D3D_OK;
}

namespace {

// The GLSL text of shader code: Direct3D 9 byte code (a version token first) is not taken.
bool ShaderText(const DWORD* function, gl::ShaderStage stage, gl::SHADER_SOURCE* source, std::string* error) {
  // Takes NUL-terminated GLSL text that gl::ParseShader can read and that is for the expected
  // stage.
  if (!function) {
    *error = "no shader code";
    return false;
  }
  // Code read from an archive need not be 4-byte aligned.
  uint32_t token = 0;
  std::memcpy(&token, function, sizeof(token));
  // A Direct3D 9 shader begins with a version token whose top 16 bits are 0xFFFE for vertex
  // shaders and 0xFFFF for pixel shaders.
  if ((token >> 16) == 0xFFFF || (token >> 16) == 0xFFFE) {
    char version[64];
    std::snprintf(version, sizeof(version), "Direct3D 9 byte code (version token 0x%08X) is not taken", token);
    *error = version;
    return false;
  }
  const char* text = reinterpret_cast<const char*>(function);
  // The text must end in a NUL, since its length is found with strlen.
  const size_t length = std::strlen(text);
  if (!gl::ParseShader(text, length, source, error)) return false;
  if (source->stage != stage) {
    *error = stage == gl::ShaderStage::kVertex ? "it is a pixel shader" : "it is a vertex shader";
    return false;
  }
  return true;
}

}  // namespace

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  gl::SHADER_SOURCE source;
  std::string error;
  if (!ShaderText(function, gl::ShaderStage::kVertex, &source, &error)) {
    gl::LogOnce("d3d9: vertex shader refused: " + error);
    return D3DERR_INVALIDCALL;
  }
  // The serial comes from a per-device counter, so each shader gets its own cache key.
  auto* shader = new VertexShader();
  shader->inputs = source.inputs;
  shader->body = source.body;
  shader->serial = serials_++;
  // Compiled now, so that code that does not compile fails here as on Windows.
  if (!CompileCached("vs" + std::to_string(shader->serial), gl::ShaderStage::kVertex, shader->inputs,
                     WrapVertexShader(shader->body), &error)) {
    gl::LogOnce("d3d9: vertex shader does not compile: " + error);
    // A shader that fails to compile is released here, so the caller receives nothing.
    shader->Release();
    return D3DERR_INVALIDCALL;
  }
  return Hand(shader, out);
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  gl::SHADER_SOURCE source;
  std::string error;
  if (!ShaderText(function, gl::ShaderStage::kPixel, &source, &error)) {
    gl::LogOnce("d3d9: pixel shader refused: " + error);
    return D3DERR_INVALIDCALL;
  }
  // A pixel shader keeps only the body; its inputs are not taken from the parsed source.
  auto* shader = new PixelShader();
  shader->body = source.body;
  shader->serial = serials_++;
  if (!CompileCached("ps" + std::to_string(shader->serial) + "g", gl::ShaderStage::kPixel, {},
                     WrapPixelShader(shader->body, false), &error)) {
    gl::LogOnce("d3d9: pixel shader does not compile: " + error);
    shader->Release();
    return D3DERR_INVALIDCALL;
  }
  return Hand(shader, out);
}

// Null unbinds; an object that is not this device's vertex shader type is refused. Any call, even
// one that sets the same shader again, marks the program dirty.
HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
  auto* s = dynamic_cast<VertexShader*>(shader);
  if (shader && !s) return D3DERR_INVALIDCALL;
  vertexShader_.Reset(s);
  programDirty_ = true;
  return D3D_OK;
}

// Same contract as SetVertexShader, for pixel shaders.
HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
  auto* s = dynamic_cast<PixelShader*>(shader);
  if (shader && !s) return D3DERR_INVALIDCALL;
  pixelShader_.Reset(s);
  programDirty_ = true;
  return D3D_OK;
}

namespace {

// Sets registers and widens the buffer's range of bytes to upload by theirs.
template <class T, class V>
HRESULT SetRegisters(std::vector<V>* registers, UINT start, const T* data, UINT count, bool boolean,
                     std::pair<size_t, size_t>* dirty) {
  // Each register has 4 slots. Floats and ints fill all four from data[r*4..r*4+3], while a bool
  // takes one value into the first slot as 0 or 1. The range check counts whole registers, so
  // start + count must not pass the register count.
  const UINT width = boolean ? 1 : 4;
  if (!data || (static_cast<size_t>(start) + count) * 4 > registers->size()) return D3DERR_INVALIDCALL;
  for (UINT r = 0; r < count; ++r) {
    for (UINT c = 0; c < width; ++c) {
      (*registers)[(start + r) * 4 + c] = boolean ? static_cast<V>(data[r] != 0) : static_cast<V>(data[r * 4 + c]);
    }
  }
  if (count == 0) return D3D_OK;
  // The dirty range is in bytes, with 16 bytes per register. For example, start 2 and count 3 give
  // bytes 32 to 80. An empty range (first >= second) is replaced outright, and otherwise the range
  // is widened to cover both.
  const size_t first = static_cast<size_t>(start) * 16, last = (static_cast<size_t>(start) + count) * 16;
  if (dirty->first >= dirty->second) {
    *dirty = {first, last};
  } else {
    dirty->first = std::min(dirty->first, first);
    dirty->second = std::max(dirty->second, last);
  }
  return D3D_OK;
}

}  // namespace

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  // Each bank's index into constantsDirty_ matches the position of its buffer in Initialise:
  // vertex float, int, bool, then pixel float, int, bool.
  return SetRegisters(&vsFloat_, start, data, count, false, &constantsDirty_[0]);
}
HRESULT Device::SetVertexShaderConstantI(UINT start, const int* data, UINT count) {
  return SetRegisters(&vsInt_, start, data, count, false, &constantsDirty_[1]);
}
HRESULT Device::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
  return SetRegisters(&vsBool_, start, data, count, true, &constantsDirty_[2]);
}
HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  return SetRegisters(&psFloat_, start, data, count, false, &constantsDirty_[3]);
}
HRESULT Device::SetPixelShaderConstantI(UINT start, const int* data, UINT count) {
  return SetRegisters(&psInt_, start, data, count, false, &constantsDirty_[4]);
}
HRESULT Device::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) {
  return SetRegisters(&psBool_, start, data, count, true, &constantsDirty_[5]);
}

// Streams past the device's stream count are refused. Null unbinds, and the offset and stride are
// stored unchecked.
HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  auto* b = dynamic_cast<VertexBuffer*>(buffer);
  if (stream >= streams_.size() || (buffer && !b)) return D3DERR_INVALIDCALL;
  streams_[stream].buffer.Reset(b);
  streams_[stream].offset = offset;
  streams_[stream].stride = stride;
  return D3D_OK;
}

// Null unbinds; an object that is not this device's index buffer type is refused.
HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
  auto* b = dynamic_cast<IndexBuffer*>(buffer);
  if (buffer && !b) return D3DERR_INVALIDCALL;
  indices_.Reset(b);
  return D3D_OK;
}

// Fails when no render target 0 is bound. Otherwise it gives target 0's width and height, which
// Clear and SetViewport check against.
bool Device::TargetSize(UINT* width, UINT* height) const {
  if (!targets_[0]) return false;
  *width = targets_[0]->Width();
  *height = targets_[0]->Height();
  return true;
}

}  // namespace d3d9
