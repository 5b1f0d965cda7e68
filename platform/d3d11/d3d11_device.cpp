// The device: object creation with Direct3D's checks, the format answers, and D3D11CreateDevice.
#include "platform/d3d11/d3d11_objects.h"

#include "platform/d3d11/dxgi_objects.h"
#include "platform/gl/gl_context.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace d3d11 {
namespace {

// Each vertex or pixel shader made below takes the next value through an atomic post-increment, so
// concurrent creations still get distinct serials, starting at 1.
std::atomic<uint64_t> nextShaderSerial{1};

// Stores the object in *out without adding a reference, so the reference the new object holds
// passes straight to the caller; every caller makes sure out is non-null before calling.
template <class T, class I>
HRESULT Hand(T* object, I** out) {
  *out = object;
  return S_OK;
}

// A described texture is only checked when the caller asks for no object; otherwise its storage is made and it is
// handed out, or released when the storage cannot be had.
template <class T, class I>
HRESULT HandTexture(T* texture, const D3D11_SUBRESOURCE_DATA* initialData, I** out) {
  if (out && CreateTextureStore(&texture->store, initialData)) return Hand(texture, out);
  // Releasing here covers both the failed storage and the check-only call, so a texture never
  // outlives a call that hands nothing out.
  texture->Release();
  return out ? E_OUTOFMEMORY : S_FALSE;
}

// Counts how many halvings take the largest dimension down to 1, plus one for the full size:
// 256x64x1 gives 9 levels, and so does 300 (300, 150, 75, 37, 18, 9, 4, 2, 1).
UINT FullMipCount(UINT width, UINT height, UINT depth) {
  UINT size = std::max({width, height, depth}), count = 1;
  while (size > 1) size >>= 1, ++count;
  return count;
}

// The store for a new texture; false for a description Direct3D would refuse or this device cannot hold.
bool DescribeStore(TEXTURE_STORE* store, DXGI_FORMAT format, UINT width, UINT height, UINT depth, UINT mips,
                   D3D11_USAGE usage, UINT bindFlags) {
  // The format is written before any check, so on a false return callers must not rely on
  // store->format being non-null.
  store->format = gl::FindFormat(format);
  // Limits are 16384 texels for width and height and 2048 for depth; any zero dimension is
  // refused.
  if (!store->format || width == 0 || height == 0 || depth == 0 || width > 16384 || height > 16384 || depth > 2048) {
    return false;
  }
  // Even 3D textures need a format that answers Texture2D support.
  if (!(gl::FormatSupport(format) & D3D11_FORMAT_SUPPORT_TEXTURE2D)) return false;
  if ((bindFlags & D3D11_BIND_RENDER_TARGET) && !(gl::FormatSupport(format) & D3D11_FORMAT_SUPPORT_RENDER_TARGET)) {
    return false;
  }
  if ((bindFlags & D3D11_BIND_DEPTH_STENCIL) && !store->format->depth) return false;
  if (usage == D3D11_USAGE_STAGING && bindFlags != 0) return false;
  store->width = width;
  store->height = height;
  store->depth = depth;
  // MipLevels of 0 asks for the whole chain; a larger request than the chain holds is refused, so
  // 256x256 allows up to 9 and 10 fails.
  store->mips = mips == 0 ? FullMipCount(width, height, depth) : mips;
  if (store->mips > FullMipCount(width, height, depth)) return false;
  store->bindFlags = bindFlags;
  // Callers set store->target before calling, so this is the point where a staging texture loses
  // the target its caller chose.
  if (usage == D3D11_USAGE_STAGING) store->target = 0;
  return true;
}

}  // namespace

// The immediate context is made once with the device and owned by it through the unique_ptr.
Device::Device() : context_(std::make_unique<Context>(this)) {}

Device::~Device() = default;

// IUnknown and ID3D11Device both answer with the ID3D11Device base, while IDXGIDevice1 answers
// with its own base pointer; a reference is added only on success.
HRESULT Device::QueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(interfaceId, IID_IUnknown) || IsEqualGUID(interfaceId, IID_ID3D11Device)) {
    *object = static_cast<ID3D11Device*>(this);
  } else if (IsEqualGUID(interfaceId, IID_IDXGIDevice1)) {
    *object = static_cast<IDXGIDevice1*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG Device::Release() {
  // The decremented value is kept in a local because the member is gone once the object deletes
  // itself.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                             ID3D11Buffer** out) {
  // Every check comes before the out test, so a null out asks only for validation and gets S_FALSE
  // when the description would pass.
  if (!desc || desc->ByteWidth == 0) return E_INVALIDARG;
  // Constant buffers must be a multiple of 16 bytes and at most 65536: 48 passes, 40 is refused.
  if ((desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) && (desc->ByteWidth % 16 != 0 || desc->ByteWidth > 65536)) {
    return E_INVALIDARG;
  }
  if (desc->Usage == D3D11_USAGE_IMMUTABLE && (!initialData || !initialData->pSysMem)) return E_INVALIDARG;
  if (desc->Usage == D3D11_USAGE_STAGING && desc->BindFlags != 0) return E_INVALIDARG;
  if (desc->Usage == D3D11_USAGE_DYNAMIC && !(desc->CPUAccessFlags & D3D11_CPU_ACCESS_WRITE)) return E_INVALIDARG;
  if (!out) return S_FALSE;
  auto* buffer = new Buffer(*desc);
  const uint8_t* initial = initialData ? static_cast<const uint8_t*>(initialData->pSysMem) : nullptr;
  if (desc->Usage == D3D11_USAGE_STAGING) {
    // Staging buffers live only in CPU memory, zero-filled; with initial data, ByteWidth bytes are
    // read from pSysMem, so that block must be at least that long.
    buffer->memory.assign(desc->ByteWidth, 0);
    if (initial) std::copy(initial, initial + desc->ByteWidth, buffer->memory.begin());
  }
  if (desc->Usage != D3D11_USAGE_STAGING) {
    glGenBuffers(1, &buffer->name);
    // The upload goes through the copy-write binding point rather than a binding used for drawing;
    // with no initial data glBufferData only reserves the storage.
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
    glBufferData(GL_COPY_WRITE_BUFFER, desc->ByteWidth, initial,
                 desc->Usage == D3D11_USAGE_DYNAMIC ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  }
  return Hand(buffer, out);
}

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture2D** out) {
  if (!desc) return E_INVALIDARG;
  // Only single-sample textures are made; anything else is refused before an object exists.
  if (desc->SampleDesc.Count != 1 || desc->SampleDesc.Quality != 0) return E_INVALIDARG;
  const bool cube = (desc->MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
  // A cube must be square with exactly six slices; any other 2D texture must have an ArraySize of
  // exactly 1, so texture arrays are refused.
  if (cube ? (desc->ArraySize != 6 || desc->Width != desc->Height) : desc->ArraySize != 1) return E_INVALIDARG;
  if (desc->Usage == D3D11_USAGE_IMMUTABLE && (!initialData || !initialData->pSysMem)) return E_INVALIDARG;
  // The texture exists before the store is checked, so each refusal below must release it.
  auto* texture = new Texture2D(*desc);
  TEXTURE_STORE& store = texture->store;
  store.target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  store.layers = desc->ArraySize;
  if (!DescribeStore(&store, desc->Format, desc->Width, desc->Height, 1, desc->MipLevels, desc->Usage,
                     desc->BindFlags) ||
      (store.format->compressed && desc->BindFlags & D3D11_BIND_RENDER_TARGET)) {
    texture->Release();
    return E_INVALIDARG;
  }
  return HandTexture(texture, initialData, out);
}

HRESULT Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                ID3D11Texture3D** out) {
  if (!desc) return E_INVALIDARG;
  auto* texture = new Texture3D(*desc);
  TEXTURE_STORE& store = texture->store;
  store.target = GL_TEXTURE_3D;
  // 3D textures refuse compressed and depth formats as well as depth-stencil binding, on top of
  // the shared store checks.
  if (!DescribeStore(&store, desc->Format, desc->Width, desc->Height, desc->Depth, desc->MipLevels, desc->Usage,
                     desc->BindFlags) ||
      store.format->compressed || store.format->depth || (desc->BindFlags & D3D11_BIND_DEPTH_STENCIL)) {
    texture->Release();
    return E_INVALIDARG;
  }
  return HandTexture(texture, initialData, out);
}

HRESULT Device::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                         ID3D11ShaderResourceView** out) {
  TEXTURE_STORE* store = StoreOf(resource);
  // Refused: resources with no texture store, staging stores, and stores created without the
  // shader-resource bind flag.
  if (!store || store->IsStaging() || !(store->bindFlags & D3D11_BIND_SHADER_RESOURCE)) return E_INVALIDARG;
  D3D11_SHADER_RESOURCE_VIEW_DESC d{};
  if (desc) {
    d = *desc;
  } else {
    d.Format = store->format->format;
    d.ViewDimension = store->target == GL_TEXTURE_3D         ? D3D11_SRV_DIMENSION_TEXTURE3D
                      : store->target == GL_TEXTURE_CUBE_MAP ? D3D11_SRV_DIMENSION_TEXTURECUBE
                                                             : D3D11_SRV_DIMENSION_TEXTURE2D;
    // The default view covers every mip from 0. It is written through the Texture2D member, which
    // in Direct3D's view union shares its first two fields with Texture3D and TextureCube, so it
    // serves all three dimensions.
    d.Texture2D = {0, store->mips};
  }
  const D3D11_SRV_DIMENSION expected = store->target == GL_TEXTURE_3D         ? D3D11_SRV_DIMENSION_TEXTURE3D
                                       : store->target == GL_TEXTURE_CUBE_MAP ? D3D11_SRV_DIMENSION_TEXTURECUBE
                                                                              : D3D11_SRV_DIMENSION_TEXTURE2D;
  // An explicit description must name exactly the texture's own dimension, so a cube viewed as a
  // 2D array is refused; the mip test reads the same shared union fields.
  if (d.ViewDimension != expected || d.Texture2D.MostDetailedMip >= store->mips) return E_INVALIDARG;
  if (!out) return S_FALSE;
  return Hand(new ShaderResourceView(resource, store, d), out);
}

HRESULT Device::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                       ID3D11RenderTargetView** out) {
  TEXTURE_STORE* store = StoreOf(resource);
  // 3D textures, staging stores and textures without render-target binding cannot be render
  // targets.
  if (!store || store->IsStaging() || store->target == GL_TEXTURE_3D || !(store->bindFlags & D3D11_BIND_RENDER_TARGET)) {
    return E_INVALIDARG;
  }
  D3D11_RENDER_TARGET_VIEW_DESC d{};
  UINT mip = 0, layer = 0;
  if (desc) {
    d = *desc;
    if (d.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D && store->target == GL_TEXTURE_2D) {
      mip = d.Texture2D.MipSlice;
    } else if (d.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY && d.Texture2DArray.ArraySize == 1) {
      mip = d.Texture2DArray.MipSlice;
      layer = d.Texture2DArray.FirstArraySlice;
    } else {
      return E_INVALIDARG;
    }
  } else {
    // Without a description only a plain 2D texture has an obvious default view, so cubes require
    // one.
    if (store->target != GL_TEXTURE_2D) return E_INVALIDARG;
    d.Format = store->format->format;
    d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
  }
  if (mip >= store->mips || layer >= store->layers) return E_INVALIDARG;
  if (!out) return S_FALSE;
  auto* view = new RenderTargetView(resource, store, d);
  view->mip = mip;
  view->layer = layer;
  return Hand(view, out);
}

HRESULT Device::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                       ID3D11DepthStencilView** out) {
  TEXTURE_STORE* store = StoreOf(resource);
  // Requiring GL_TEXTURE_2D also refuses staging textures, whose target was cleared, and cubes.
  if (!store || store->target != GL_TEXTURE_2D || !(store->bindFlags & D3D11_BIND_DEPTH_STENCIL)) return E_INVALIDARG;
  D3D11_DEPTH_STENCIL_VIEW_DESC d{};
  if (desc) {
    d = *desc;
    if (d.ViewDimension != D3D11_DSV_DIMENSION_TEXTURE2D || d.Texture2D.MipSlice >= store->mips) return E_INVALIDARG;
  } else {
    d.Format = store->format->format;
    d.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  }
  if (!out) return S_FALSE;
  auto* view = new DepthStencilView(resource, store, d);
  // When no description was given, d is zero-initialised, so the view uses mip 0.
  view->mip = d.Texture2D.MipSlice;
  return Hand(view, out);
}

HRESULT Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* shaderCode,
                                  SIZE_T codeSize, ID3D11InputLayout** out) {
  gl::SHADER_SOURCE source;
  std::string error;
  // The shader code is parsed only to learn which inputs it reads, and it must be a vertex shader;
  // at most 32 elements are taken.
  if (!elements || count == 0 || count > 32 || !gl::ParseShader(shaderCode, codeSize, &source, &error) ||
      source.stage != gl::ShaderStage::kVertex) {
    return E_INVALIDARG;
  }
  std::vector<LAYOUT_ELEMENT> list;
  // slotEnds holds, for each of the 16 input slots, the byte just past the previous element in
  // that slot, which is where an appended element is placed.
  UINT slotEnds[16] = {};
  for (UINT i = 0; i < count; ++i) {
    const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
    GLint size;
    GLenum type;
    GLboolean normalised;
    if (!e.SemanticName || e.InputSlot >= 16 || !gl::VertexFormat(e.Format, &size, &type, &normalised)) {
      return E_INVALIDARG;
    }
    // Appended offsets follow element order within a slot: a float3 at 0 ends at 12, so a
    // following appended float2 lands at 12 and moves the end to 20.
    const UINT offset = e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? slotEnds[e.InputSlot] : e.AlignedByteOffset;
    // Only the three float formats are sized exactly; every other format the vertex-format lookup
    // accepts is counted as 4 bytes.
    const UINT bytes = e.Format == DXGI_FORMAT_R32G32B32A32_FLOAT ? 16
                       : e.Format == DXGI_FORMAT_R32G32B32_FLOAT  ? 12
                       : e.Format == DXGI_FORMAT_R32G32_FLOAT     ? 8
                                                                  : 4;
    slotEnds[e.InputSlot] = offset + bytes;
    list.push_back(LAYOUT_ELEMENT{InputName(e.SemanticName, e.SemanticIndex), e.Format, e.InputSlot, offset,
                                  e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA, e.InstanceDataStepRate});
  }
  // Every input the shader reads must be given, as Direct3D checks against the shader's signature.
  for (const std::string& input : source.inputs) {
    bool found = false;
    // Extra elements the shader never reads are allowed; only reads with no matching element fail.
    for (const LAYOUT_ELEMENT& e : list) found = found || e.name == input;
    if (!found) return E_INVALIDARG;
  }
  if (!out) return S_FALSE;
  return Hand(new InputLayout(std::move(list)), out);
}

HRESULT Device::CreateVertexShader(const void* code, SIZE_T size, ID3D11ClassLinkage*, ID3D11VertexShader** out) {
  gl::SHADER_SOURCE source;
  std::string error;
  if (!gl::ParseShader(code, size, &source, &error) || source.stage != gl::ShaderStage::kVertex) {
    // An empty error after a successful parse means the stage was wrong, which is why the log
    // names the other stage.
    gl::LogOnce("vertex shader refused: " + (error.empty() ? std::string("it is a pixel shader") : error));
    return E_INVALIDARG;
  }
  // Parsing validates even without out, but compiling happens only when an object will be handed
  // out; a compile failure gives E_FAIL rather than E_INVALIDARG.
  if (!out) return S_FALSE;
  const GLuint shader = gl::CompileShader(source, &error);
  if (!shader) {
    gl::LogOnce("vertex shader does not compile: " + error);
    return E_FAIL;
  }
  // The vertex shader keeps the inputs it reads, while the pixel shader below is given an empty
  // list.
  return Hand(new VertexShader(shader, source.inputs, nextShaderSerial++), out);
}

HRESULT Device::CreateGeometryShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11GeometryShader** out) {
  // Geometry shaders are not offered; out is cleared so callers never see a stale pointer.
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT Device::CreatePixelShader(const void* code, SIZE_T size, ID3D11ClassLinkage*, ID3D11PixelShader** out) {
  gl::SHADER_SOURCE source;
  std::string error;
  if (!gl::ParseShader(code, size, &source, &error) || source.stage != gl::ShaderStage::kPixel) {
    gl::LogOnce("pixel shader refused: " + (error.empty() ? std::string("it is a vertex shader") : error));
    return E_INVALIDARG;
  }
  if (!out) return S_FALSE;
  const GLuint shader = gl::CompileShader(source, &error);
  if (!shader) {
    gl::LogOnce("pixel shader does not compile: " + error);
    return E_FAIL;
  }
  return Hand(new PixelShader(shader, {}, nextShaderSerial++), out);
}

HRESULT Device::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** out) {
  if (!desc) return E_INVALIDARG;
  for (const D3D11_RENDER_TARGET_BLEND_DESC& rt : desc->RenderTarget) {
    // Only render targets with blending enabled are checked; a disabled target may hold any
    // values.
    if (!rt.BlendEnable) continue;
    for (D3D11_BLEND b : {rt.SrcBlend, rt.DestBlend, rt.SrcBlendAlpha, rt.DestBlendAlpha}) {
      // Factors must lie between ZERO and INV_BLEND_FACTOR, which refuses the dual-source factors
      // above that range, and the two listed values inside the range are refused as well.
      if (b < D3D11_BLEND_ZERO || b > D3D11_BLEND_INV_BLEND_FACTOR || b == 12 || b == 13) return E_INVALIDARG;
    }
    for (D3D11_BLEND_OP op : {rt.BlendOp, rt.BlendOpAlpha}) {
      if (op < D3D11_BLEND_OP_ADD || op > D3D11_BLEND_OP_MAX) return E_INVALIDARG;
    }
  }
  if (!out) return S_FALSE;
  return Hand(new BlendState(*desc), out);
}

HRESULT Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** out) {
  if (!desc) return E_INVALIDARG;
  // Apart from a null pointer, no field of this description is checked.
  if (!out) return S_FALSE;
  return Hand(new DepthStencilState(*desc), out);
}

HRESULT Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** out) {
  // A zero-filled description is refused, since 0 lies below both the fill-mode and the cull-mode
  // ranges.
  if (!desc || desc->FillMode < D3D11_FILL_WIREFRAME || desc->FillMode > D3D11_FILL_SOLID ||
      desc->CullMode < D3D11_CULL_NONE || desc->CullMode > D3D11_CULL_BACK) {
    return E_INVALIDARG;
  }
  if (!out) return S_FALSE;
  return Hand(new RasterizerState(*desc), out);
}

HRESULT Device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** out) {
  if (!desc) return E_INVALIDARG;
  // Only the three address modes are checked; filter, anisotropy and LOD fields pass as given.
  for (D3D11_TEXTURE_ADDRESS_MODE m : {desc->AddressU, desc->AddressV, desc->AddressW}) {
    if (m < D3D11_TEXTURE_ADDRESS_WRAP || m > D3D11_TEXTURE_ADDRESS_MIRROR_ONCE) return E_INVALIDARG;
  }
  if (!out) return S_FALSE;
  return Hand(new SamplerState(*desc), out);
}

HRESULT Device::CreateDeferredContext(UINT, ID3D11DeviceContext** context) {
  if (context) *context = nullptr;
  // Only the immediate context exists; deferred ones are refused and the out pointer is cleared.
  return DXGI_ERROR_UNSUPPORTED;
}

HRESULT Device::CheckFormatSupport(DXGI_FORMAT format, UINT* support) {
  if (!support) return E_INVALIDARG;
  *support = gl::FormatSupport(format);
  // A format with no support bits still has 0 written to *support before E_FAIL is returned.
  return *support ? S_OK : E_FAIL;
}

HRESULT Device::CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels) {
  if (!levels) return E_INVALIDARG;
  // One sample is every format's only mode; multisampling is not offered.
  *levels = sampleCount == 1 && gl::FormatSupport(format) ? 1 : 0;
  // The result code depends only on the count: 2 to 32 samples give S_OK with 0 levels, while 0 or
  // more than 32 give E_FAIL.
  return sampleCount == 0 || sampleCount > 32 ? E_FAIL : S_OK;
}

void Device::GetImmediateContext(ID3D11DeviceContext** context) {
  // Each caller gets its own reference to the one context and must release it.
  context_->AddRef();
  *context = context_.get();
}

}  // namespace d3d11

namespace win {

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT, const D3D_FEATURE_LEVEL* levels,
                          UINT levelCount, UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context) {
  // Outputs are cleared first so that every failure path leaves them null.
  if (device) *device = nullptr;
  if (context) *context = nullptr;
  if (sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
  // With an adapter the driver type must be UNKNOWN; without one only HARDWARE or WARP is
  // accepted.
  if (adapter ? driverType != D3D_DRIVER_TYPE_UNKNOWN
              : driverType != D3D_DRIVER_TYPE_HARDWARE && driverType != D3D_DRIVER_TYPE_WARP) {
    return E_INVALIDARG;
  }
  if (adapter && !dxgi::IsOurAdapter(adapter)) return E_INVALIDARG;
  // The first level asked for that this device reaches (11_0 at most).
  D3D_FEATURE_LEVEL chosen = D3D_FEATURE_LEVEL_11_0;
  if (levels && levelCount > 0) {
    bool found = false;
    for (UINT i = 0; i < levelCount && !found; ++i) {
      // Any level at or below 11_0 is accepted: {11_1, 10_1, 10_0} picks 10_1, and a null or empty
      // list keeps 11_0.
      if (levels[i] <= D3D_FEATURE_LEVEL_11_0) chosen = levels[i], found = true;
    }
    if (!found) return DXGI_ERROR_UNSUPPORTED;
  }
  if (!gl::EnsureContext()) return DXGI_ERROR_UNSUPPORTED;
  // A software rasteriser is WARP here: only the WARP driver type gets a device on it by default (and the context
  // that EnsureContext leaves unmade on one).
  if (driverType == D3D_DRIVER_TYPE_WARP ? !gl::MakeContext() : !gl::HardwareDeviceAllowed()) {
    return DXGI_ERROR_UNSUPPORTED;
  }
  // The chosen level is reported even when neither object is requested, so the call can serve as a
  // probe returning S_FALSE.
  if (level) *level = chosen;
  if (!device && !context) return S_FALSE;
  auto* made = new d3d11::Device();
  made->featureLevel = chosen;
  // The context takes its reference first; when no device pointer is wanted, the creation
  // reference is then released.
  if (context) made->GetImmediateContext(context);
  if (device) {
    *device = made;
  } else {
    made->Release();
  }
  return S_OK;
}

}  // namespace win
