// The objects of the Direct3D 11 shim: each Direct3D object holds the GL object it stands for and its
// description. The one GL context is the process's (platform/gl), so objects delete their GL names themselves.
#pragma once

#include "platform/gl/gl_formats.h"
#include "platform/gl/gl_program.h"
#include "platform/include/win_d3d11.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace d3d11 {

// Reference counting and QueryInterface for one interface (and IUnknown); Matches adds further ids.
template <class Interface>
class Object : public Interface {
 public:
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualGUID(interfaceId, IID_IUnknown) || Matches(interfaceId)) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  ULONG References() const { return references_; }

 protected:
  Object() = default;
  virtual ~Object() = default;
  virtual bool Matches(const GUID&) const { return false; }

 private:
  ULONG references_ = 1;
};

// A held reference (the context keeps what is bound, as Direct3D does).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Reset(nullptr); }
  void Reset(T* object) {
    if (object) object->AddRef();
    if (object_) object_->Release();
    object_ = object;
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

class Buffer final : public Object<ID3D11Buffer> {
 public:
  explicit Buffer(const D3D11_BUFFER_DESC& desc);
  void GetDesc(D3D11_BUFFER_DESC* desc) override { *desc = desc_; }
  const D3D11_BUFFER_DESC& Desc() const { return desc_; }
  // 0 for a staging buffer, which lives in memory only.
  GLuint name = 0;
  // The bytes of a staging buffer, which a map hands out (a dynamic buffer's map hands out the GL buffer's).
  std::vector<uint8_t> memory;
  // A dynamic buffer between Map and Unmap.
  bool mapped = false;
  // Where the buffer's bytes start in the GL buffer. A buffer written whole again and again (a dynamic buffer's
  // discarding map, or a second update of all of it) streams: its GL storage becomes a ring of slots, and each
  // whole write takes the next slot, so that it neither waits for nor disturbs the draws still to read the slot
  // before. Only when the ring is used up does it get new storage, which costs the driver an allocation or two.
  GLintptr base = 0;
  GLsizeiptr slot = 0;  // bytes from one slot to the next; 0 while the buffer does not stream
  GLsizeiptr ring = 0;  // the streaming storage's size
  // The streaming storage's lasting mapping (with GL_ARB_buffer_storage), which whole writes go to without a GL
  // call; null without one, when each write maps or uploads its slot.
  uint8_t* persistent = nullptr;
  UINT wholeUpdates = 0;  // updates of all of the buffer, counted until it streams

 private:
  ~Buffer() override;
  D3D11_BUFFER_DESC desc_;
};

// The storage both texture kinds share. Staging textures have no GL texture: their subresources are memory.
struct TEXTURE_STORE {
  GLenum target = GL_TEXTURE_2D;  // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP or GL_TEXTURE_3D; 0 for staging
  GLuint name = 0;
  uint64_t serial = 0;  // never reused, unlike GL names: what a framebuffer's attachment is told apart by
  const gl::FORMAT_INFO* format = nullptr;
  UINT width = 0, height = 0, depth = 1, mips = 1, layers = 1;
  UINT bindFlags = 0;
  std::vector<std::vector<uint8_t>> staging;  // per subresource (mip + layer * mips)

  UINT LevelWidth(UINT mip) const { return width >> mip ? width >> mip : 1; }
  UINT LevelHeight(UINT mip) const { return height >> mip ? height >> mip : 1; }
  UINT LevelDepth(UINT mip) const { return depth >> mip ? depth >> mip : 1; }
  size_t RowPitch(UINT mip) const { return gl::RowBytes(*format, LevelWidth(mip)); }
  size_t SlicePitch(UINT mip) const { return RowPitch(mip) * gl::RowCount(*format, LevelHeight(mip)); }
  size_t SubresourceBytes(UINT sub) const { return SlicePitch(sub % mips) * LevelDepth(sub % mips); }
  UINT Subresources() const { return mips * layers; }
  // The GL target of one layer's images (a cube face for cube maps).
  GLenum ImageTarget(UINT layer) const {
    return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + layer : target;
  }
  bool IsStaging() const { return target == 0; }
};

// Counts the times a texture was bound to upload or read it, or a sampler deleted, which disturbs the context's
// texture units.
uint64_t TextureBindingGeneration();
// Creates the GL texture (or staging memory) and fills it from initial data; false for an unsupported size.
bool CreateTextureStore(TEXTURE_STORE* store, const D3D11_SUBRESOURCE_DATA* initialData);
void DestroyTextureStore(TEXTURE_STORE* store);
// Writes a box of one subresource (the whole of it without a box) from rows rowPitch apart, slices depthPitch apart.
void UploadSubresource(TEXTURE_STORE* store, UINT sub, const D3D11_BOX* box, const void* data, size_t rowPitch,
                       size_t depthPitch);
// The bytes of one subresource, rows packed tightly, in the DXGI layout.
std::vector<uint8_t> ReadSubresource(const TEXTURE_STORE& store, UINT sub);

class Texture2D final : public Object<ID3D11Texture2D> {
 public:
  explicit Texture2D(const D3D11_TEXTURE2D_DESC& desc) : desc_(desc) {}
  void GetDesc(D3D11_TEXTURE2D_DESC* desc) override { *desc = desc_; }
  const D3D11_TEXTURE2D_DESC& Desc() const { return desc_; }
  TEXTURE_STORE store;

 private:
  bool Matches(const GUID& id) const override { return IsEqualGUID(id, IID_ID3D11Texture2D); }
  ~Texture2D() override { DestroyTextureStore(&store); }
  D3D11_TEXTURE2D_DESC desc_;
};

class Texture3D final : public Object<ID3D11Texture3D> {
 public:
  explicit Texture3D(const D3D11_TEXTURE3D_DESC& desc) : desc_(desc) {}
  void GetDesc(D3D11_TEXTURE3D_DESC* desc) override { *desc = desc_; }
  TEXTURE_STORE store;

 private:
  ~Texture3D() override { DestroyTextureStore(&store); }
  D3D11_TEXTURE3D_DESC desc_;
};

// The texture store behind a resource, or null for a buffer or a foreign object.
TEXTURE_STORE* StoreOf(ID3D11Resource* resource);

template <class Interface, class Desc>
class View : public Object<Interface> {
 public:
  View(ID3D11Resource* resource, TEXTURE_STORE* store, const Desc& desc) : store(store), desc_(desc) {
    resource_.Reset(resource);
  }
  void GetResource(ID3D11Resource** resource) override {
    resource_->AddRef();
    *resource = resource_.get();
  }
  void GetDesc(Desc* desc) override { *desc = desc_; }
  const Desc& ViewDesc() const { return desc_; }
  TEXTURE_STORE* store;
  UINT mip = 0;
  UINT layer = 0;

 private:
  Ref<ID3D11Resource> resource_;
  Desc desc_;
};

using ShaderResourceView = View<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
using RenderTargetView = View<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using DepthStencilView = View<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;

template <class Interface, class Desc>
class State : public Object<Interface> {
 public:
  explicit State(const Desc& desc) : desc(desc) {}
  void GetDesc(Desc* out) override { *out = desc; }
  const Desc desc;
};

// What a blend state sends to GL besides its switches and masks: target 0's functions (colour source and
// destination, alpha's) and equations (colour, alpha), as GL 3.3 has one of each for all targets.
struct BLEND_GL {
  GLenum functions[4];
  GLenum equations[2];
};
BLEND_GL BlendGl(const D3D11_BLEND_DESC& desc);

class BlendState final : public State<ID3D11BlendState, D3D11_BLEND_DESC> {
 public:
  explicit BlendState(const D3D11_BLEND_DESC& desc) : State(desc), gl(BlendGl(desc)) {}
  // Found once here rather than at each draw that follows a change of blend state.
  const BLEND_GL gl;
};
using DepthStencilState = State<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;
using RasterizerState = State<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;

class SamplerState final : public State<ID3D11SamplerState, D3D11_SAMPLER_DESC> {
 public:
  explicit SamplerState(const D3D11_SAMPLER_DESC& desc);
  GLuint name = 0;

 private:
  ~SamplerState() override;
};

// A compiled stage; serial numbers key the program cache (a freed shader's address may come back).
template <class Interface>
class Shader final : public Object<Interface> {
 public:
  Shader(GLuint name, std::vector<std::string> inputs, uint64_t serial)
      : name(name), inputs(std::move(inputs)), serial(serial) {}
  const GLuint name;
  const std::vector<std::string> inputs;
  const uint64_t serial;

 private:
  ~Shader() override { glDeleteShader(name); }
};

using VertexShader = Shader<ID3D11VertexShader>;
using PixelShader = Shader<ID3D11PixelShader>;

struct LAYOUT_ELEMENT {
  std::string name;  // semantic and index, upper case: "TEXCOORD1"
  DXGI_FORMAT format;
  UINT slot;
  UINT offset;
  bool perInstance;
  UINT stepRate;
};

class InputLayout final : public Object<ID3D11InputLayout> {
 public:
  explicit InputLayout(std::vector<LAYOUT_ELEMENT> elements) : elements(std::move(elements)) {}
  const std::vector<LAYOUT_ELEMENT> elements;
};

// "TEXCOORD" and 1 as "TEXCOORD1", upper case.
std::string InputName(const char* semantic, UINT index);

class Device;

// The immediate context: Direct3D's pipeline state, sent to GL at each draw where it changed.
class Context final : public ID3D11DeviceContext {
 public:
  explicit Context(Device* device);
  ~Context();
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  void VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) override;
  void PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) override;
  void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT instanceCount) override;
  void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) override;
  void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT instanceCount) override;
  void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) override;
  void Draw(UINT vertexCount, UINT startVertex) override;
  HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
              D3D11_MAPPED_SUBRESOURCE* mapped) override;
  void Unmap(ID3D11Resource* resource, UINT subresource) override;
  void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) override;
  void IASetInputLayout(ID3D11InputLayout* layout) override;
  void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                          const UINT* offsets) override;
  void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override;
  void GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const* instances, UINT instanceCount) override;
  void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
  void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                          ID3D11DepthStencilView* depthView) override;
  void OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT sampleMask) override;
  void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override;
  void RSSetState(ID3D11RasterizerState* state) override;
  void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override;
  void RSSetScissorRects(UINT count, const D3D11_RECT* rects) override;
  void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
  void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                             ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box) override;
  void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data,
                         UINT rowPitch, UINT depthPitch) override;
  void ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) override;
  void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) override;
  void ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                          UINT sourceSubresource, DXGI_FORMAT format) override;
  void HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const* instances, UINT instanceCount) override;
  void DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const* instances, UINT instanceCount) override;
  void CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const* instances, UINT instanceCount) override;
  void ClearState() override;
  void Flush() override;

  // GL programs linked so far (for the device's life), by (vertex, pixel) shader serials; 0 when the link failed.
  size_t ProgramCount() const { return programs_.size(); }

 private:
  bool PrepareDraw();
  // Makes the buffer stream (see Buffer::base) or moves it to its next slot; the bound buffers are sent again.
  void NextSlot(Buffer* buffer);
  bool ApplyFramebuffer();
  bool ApplyInputs();
  void ApplyBlend();
  void ApplyDepthStencil();
  void ApplyRasterizer();
  void ApplyViewport();
  void ApplyTextures();
  void ApplyConstants();
  void AttachView(GLenum attachment, const TEXTURE_STORE* store, UINT mip, UINT layer);
  // What an attachment point of one of the context's framebuffers holds (point: the GL attachment it went to).
  struct ATTACHED {
    uint64_t serial = 0;
    UINT mip = 0, layer = 0;
    GLenum point = GL_NONE;
  };
  // Attaches the view to the bound draw framebuffer unless `was` says it is there already: a driver makes a new
  // surface at every attachment (llvmpipe from the heap), and the same targets are set again and again.
  void Attach(ATTACHED& was, GLenum attachment, const TEXTURE_STORE* store, UINT mip, UINT layer);

  Device* device_;
  GLuint vertexArray_ = 0;
  GLuint drawFramebuffer_ = 0;
  GLuint clearFramebuffer_ = 0;       // colour clears, with nothing but colour attachment 0
  GLuint clearDepthFramebuffer_ = 0;  // depth and stencil clears, with no colour attachment
  std::array<ATTACHED, 8> drawColour_{};
  ATTACHED drawDepth_, clearColour_, clearDepth_;
  GLuint readFramebuffer_ = 0;  // a box of a texture is read through it, with nothing else attached
  GLuint defaultSampler_ = 0;
  std::map<std::pair<uint64_t, uint64_t>, GLuint> programs_;
  GLuint program_ = 0;
  GLuint boundProgram_ = 0;
  uint32_t blendEnabled_ = 0x100;  // GL's blend switches as last sent, one bit per target (0x100: not known)
  // GL's blend functions, equations, constant and colour masks as last sent: a draw after a change of blend state
  // sends only what differs (most changes only swap the functions). Forgotten (Forget) where another context may
  // have drawn or a clear set a mask.
  struct SENT_BLEND {
    static constexpr GLenum kNoEnum = ~GLenum{0};
    static constexpr uint64_t kUnknownMasks = uint64_t{1} << 32;
    // Not a number, which equals nothing: sent at the first blend.
    static constexpr float kNotSent = std::numeric_limits<float>::quiet_NaN();
    BLEND_GL gl = {{kNoEnum, kNoEnum, kNoEnum, kNoEnum}, {kNoEnum, kNoEnum}};
    float constant[4] = {kNotSent, kNotSent, kNotSent, kNotSent};
    uint64_t masks = kUnknownMasks;  // 4 bits per target
    void Forget() { *this = SENT_BLEND{}; }
  } sentBlend_;

  Ref<VertexShader> vertexShader_;
  Ref<PixelShader> pixelShader_;
  Ref<InputLayout> layout_;
  struct VertexBinding {
    Ref<Buffer> buffer;
    UINT stride = 0, offset = 0;
  };
  std::array<VertexBinding, 16> vertexBuffers_;
  Ref<Buffer> indexBuffer_;
  DXGI_FORMAT indexFormat_ = DXGI_FORMAT_R16_UINT;
  UINT indexOffset_ = 0;
  D3D11_PRIMITIVE_TOPOLOGY topology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  GLenum mode_ = GL_TRIANGLES;  // topology_ as GL draws it, found by PrepareDraw
  std::array<Ref<Buffer>, gl::kConstantSlots> vertexConstants_, pixelConstants_;
  std::array<Ref<ShaderResourceView>, gl::kTextureUnits> views_;
  std::array<Ref<SamplerState>, gl::kTextureUnits> samplers_;
  std::array<GLenum, gl::kTextureUnits> unitTargets_{};
  // The GL sampler on each unit as last sent; kUnknownSampler where another context or a deletion may have moved it.
  static constexpr GLuint kUnknownSampler = ~GLuint{0};
  std::array<GLuint, gl::kTextureUnits> unitSamplers_{};
  uint32_t unitsDirty_ = 0xFFFF;  // one bit per texture unit whose view or sampler changed
  std::array<Ref<RenderTargetView>, 8> targets_;
  Ref<DepthStencilView> depthView_;
  Ref<BlendState> blend_;
  float blendFactor_[4] = {1, 1, 1, 1};
  Ref<DepthStencilState> depthStencil_;
  UINT stencilRef_ = 0;
  Ref<RasterizerState> rasterizer_;
  D3D11_VIEWPORT viewport_{};
  bool hasViewport_ = false;
  D3D11_RECT scissor_{};
  bool hasScissor_ = false;

  bool programDirty_ = true, inputsDirty_ = true, framebufferDirty_ = true, blendDirty_ = true,
       depthDirty_ = true, rasterDirty_ = true, viewportDirty_ = true, texturesDirty_ = true,
       constantsDirty_ = true;
  bool framebufferUsable_ = false;
  uint64_t textureGeneration_ = 0;
};

// The device, and its IDXGIDevice1 face.
class Device final : public ID3D11Device, public IDXGIDevice1 {
 public:
  Device();
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override;
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override;

  HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                       ID3D11Buffer** buffer) override;
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                          ID3D11Texture2D** texture) override;
  HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                          ID3D11Texture3D** texture) override;
  HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                   ID3D11ShaderResourceView** view) override;
  HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                 ID3D11RenderTargetView** view) override;
  HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                 ID3D11DepthStencilView** view) override;
  HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* shaderCode,
                            SIZE_T codeSize, ID3D11InputLayout** layout) override;
  HRESULT CreateVertexShader(const void* code, SIZE_T size, ID3D11ClassLinkage* linkage,
                             ID3D11VertexShader** shader) override;
  HRESULT CreateGeometryShader(const void* code, SIZE_T size, ID3D11ClassLinkage* linkage,
                               ID3D11GeometryShader** shader) override;
  HRESULT CreatePixelShader(const void* code, SIZE_T size, ID3D11ClassLinkage* linkage,
                            ID3D11PixelShader** shader) override;
  HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override;
  HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override;
  HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override;
  HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override;
  HRESULT CreateDeferredContext(UINT flags, ID3D11DeviceContext** context) override;
  HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override;
  HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels) override;
  D3D_FEATURE_LEVEL GetFeatureLevel() override { return featureLevel; }
  void GetImmediateContext(ID3D11DeviceContext** context) override;
  HRESULT SetMaximumFrameLatency(UINT) override { return S_OK; }

  Context* ImmediateContext() const { return context_.get(); }
  D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_11_0;

 private:
  ~Device();
  ULONG references_ = 1;
  std::unique_ptr<Context> context_;
};

}  // namespace d3d11
