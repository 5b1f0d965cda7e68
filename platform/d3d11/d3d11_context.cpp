// The immediate context: Direct3D's state kept as set, and sent to GL at a draw only where it changed.
#include "platform/d3d11/d3d11_objects.h"

#include "platform/gl/gl_context.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace d3d11 {
namespace {

GLenum BlendFactor(D3D11_BLEND b) {
  switch (b) {
    case D3D11_BLEND_ZERO: return GL_ZERO;
    case D3D11_BLEND_ONE: return GL_ONE;
    case D3D11_BLEND_SRC_COLOR: return GL_SRC_COLOR;
    case D3D11_BLEND_INV_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3D11_BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
    case D3D11_BLEND_INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3D11_BLEND_DEST_ALPHA: return GL_DST_ALPHA;
    case D3D11_BLEND_INV_DEST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3D11_BLEND_DEST_COLOR: return GL_DST_COLOR;
    case D3D11_BLEND_INV_DEST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3D11_BLEND_SRC_ALPHA_SAT: return GL_SRC_ALPHA_SATURATE;
    case D3D11_BLEND_BLEND_FACTOR: return GL_CONSTANT_COLOR;
    case D3D11_BLEND_INV_BLEND_FACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ONE;
}

// In the alpha channel the colour factors read their alpha.
GLenum AlphaFactor(D3D11_BLEND b) {
  if (b == D3D11_BLEND_BLEND_FACTOR) return GL_CONSTANT_ALPHA;
  if (b == D3D11_BLEND_INV_BLEND_FACTOR) return GL_ONE_MINUS_CONSTANT_ALPHA;
  return BlendFactor(b);
}

GLenum BlendOp(D3D11_BLEND_OP op) {
  switch (op) {
    case D3D11_BLEND_OP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3D11_BLEND_OP_REV_SUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3D11_BLEND_OP_MIN: return GL_MIN;
    case D3D11_BLEND_OP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum Comparison(D3D11_COMPARISON_FUNC f) {
  static const GLenum table[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f >= 1 && f <= 8 ? table[f] : GL_ALWAYS;
}

GLenum StencilOp(D3D11_STENCIL_OP op) {
  static const GLenum table[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                 GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return op >= 1 && op <= 8 ? table[op] : GL_KEEP;
}

// GL_POINTS is 0, so a topology GL cannot draw is told apart by the result, not by a zero enum.
bool Topology(D3D11_PRIMITIVE_TOPOLOGY t, GLenum* mode) {
  switch (t) {
    case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST: *mode = GL_POINTS; return true;
    case D3D11_PRIMITIVE_TOPOLOGY_LINELIST: *mode = GL_LINES; return true;
    case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP: *mode = GL_LINE_STRIP; return true;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST: *mode = GL_TRIANGLES; return true;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; return true;
    default: return false;
  }
}

// Direct3D's defaults for a null state object.
const D3D11_BLEND_DESC kDefaultBlend = [] {
  D3D11_BLEND_DESC d{};
  for (auto& rt : d.RenderTarget) {
    rt = {0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO,
          D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
  }
  return d;
}();
const BLEND_GL kDefaultBlendGl = BlendGl(kDefaultBlend);
const D3D11_DEPTH_STENCIL_DESC kDefaultDepthStencil{
    1, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, 0, 0xFF, 0xFF,
    {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS},
    {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS}};
const D3D11_RASTERIZER_DESC kDefaultRasterizer{D3D11_FILL_SOLID, D3D11_CULL_BACK, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};

// The layer's object behind an interface pointer. Views, states, shaders and layouts come only from this layer's
// devices (nothing else has their interfaces), so they are converted without the run-time check, which cost more
// than the rest of a texture or blend change; a buffer may be a foreign object and is checked.
template <class T, class I>
T* As(I* object) {
  if constexpr (std::is_same_v<T, Buffer>) {
    return object ? dynamic_cast<T*>(object) : nullptr;
  } else {
    return static_cast<T*>(object);
  }
}

}  // namespace

BLEND_GL BlendGl(const D3D11_BLEND_DESC& desc) {
  const D3D11_RENDER_TARGET_BLEND_DESC& first = desc.RenderTarget[0];
  return {{BlendFactor(first.SrcBlend), BlendFactor(first.DestBlend), AlphaFactor(first.SrcBlendAlpha),
           AlphaFactor(first.DestBlendAlpha)},
          {BlendOp(first.BlendOp), BlendOp(first.BlendOpAlpha)}};
}

namespace {

// The context whose GL state (vertex array, bindings) was sent last; another one sends all of its own again.
Context* lastContext = nullptr;

Buffer* BufferOf(ID3D11Resource* resource) { return resource ? dynamic_cast<Buffer*>(resource) : nullptr; }

// A streaming buffer's ring: some 4 MB, so that the test game's vertex batch (64 KB, written whole some twenty
// times a frame) gets new storage every few frames, and at least 4 slots. Slots start 256 bytes apart at least,
// which meets any GL's alignment for a uniform block's offset.
constexpr GLsizeiptr kRingBytes = 4 << 20;
constexpr GLsizeiptr kSlotAlignment = 256;
constexpr GLsizeiptr kMostSlots = 256;

// Whether buffers can have lasting mappings (GL 4.4's immutable storage, an extension under 3.3).
bool PersistentMapping() {
  static const bool available = gl::HasExtension("GL_ARB_buffer_storage");
  return available;
}

// New storage for a streaming buffer: a new GL buffer with a lasting mapping where the GL has them (the draws
// still reading the old one keep its storage until they are done), else the old name's storage orphaned.
void NewRingStorage(Buffer* buffer) {
  if (PersistentMapping()) {
    constexpr GLbitfield kFlags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // Partial updates still go through glBufferSubData, which immutable storage takes only with this bit.
    glBufferStorage(GL_COPY_WRITE_BUFFER, buffer->ring, nullptr, kFlags | GL_DYNAMIC_STORAGE_BIT);
    if (void* data = glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, buffer->ring, kFlags)) {
      glDeleteBuffers(1, &buffer->name);
      buffer->name = name;
      buffer->persistent = static_cast<uint8_t*>(data);
      return;
    }
    glDeleteBuffers(1, &name);
    gl::LogOnce("a streaming buffer's lasting mapping failed; its slots are mapped one by one");
    if (buffer->persistent) {
      // The old name's storage is immutable: it is given up for mutable storage of the same size.
      glDeleteBuffers(1, &buffer->name);
      glGenBuffers(1, &buffer->name);
      buffer->persistent = nullptr;
    }
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
  glBufferData(GL_COPY_WRITE_BUFFER, buffer->ring, nullptr, GL_STREAM_DRAW);
}

}  // namespace

void Context::NextSlot(Buffer* buffer) {
  if (buffer->slot == 0) {
    const GLsizeiptr bytes = buffer->Desc().ByteWidth;
    buffer->slot = (bytes + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
    buffer->ring = buffer->slot * std::clamp<GLsizeiptr>(kRingBytes / buffer->slot, 4, kMostSlots);
    NewRingStorage(buffer);
    buffer->base = 0;
  } else if (buffer->base + 2 * buffer->slot > buffer->ring) {
    NewRingStorage(buffer);
    buffer->base = 0;
  } else {
    buffer->base += buffer->slot;
  }
  // The vertex, index and constant bindings point at the old slot (or the old name).
  inputsDirty_ = constantsDirty_ = true;
}

Context::Context(Device* device) : device_(device) {
  glGenVertexArrays(1, &vertexArray_);
  glGenFramebuffers(1, &drawFramebuffer_);
  glGenFramebuffers(1, &clearFramebuffer_);
  glGenFramebuffers(1, &clearDepthFramebuffer_);
  glGenFramebuffers(1, &readFramebuffer_);
  // A null sampler samples linearly with clamped addresses, as Direct3D's default sampler does.
  glGenSamplers(1, &defaultSampler_);
  glSamplerParameteri(defaultSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glSamplerParameteri(defaultSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
    glSamplerParameteri(defaultSampler_, wrap, GL_CLAMP_TO_EDGE);
  }
}

Context::~Context() {
  if (lastContext == this) lastContext = nullptr;
  ClearState();
  glUseProgram(0);
  for (auto& p : programs_) {
    if (p.second) glDeleteProgram(p.second);
  }
  glDeleteVertexArrays(1, &vertexArray_);
  glDeleteFramebuffers(1, &drawFramebuffer_);
  glDeleteFramebuffers(1, &clearFramebuffer_);
  glDeleteFramebuffers(1, &clearDepthFramebuffer_);
  glDeleteFramebuffers(1, &readFramebuffer_);
  glDeleteSamplers(1, &defaultSampler_);
}

HRESULT Context::QueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(interfaceId, IID_IUnknown)) {
    AddRef();
    *object = static_cast<ID3D11DeviceContext*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// The context lives as long as its device: its references are the device's.
ULONG Context::AddRef() { return device_->AddRef(); }
ULONG Context::Release() { return device_->Release(); }

void Context::VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) {
  for (UINT i = 0; i < count && startSlot + i < vertexConstants_.size(); ++i) {
    vertexConstants_[startSlot + i].Reset(buffers ? As<Buffer>(buffers[i]) : nullptr);
  }
  constantsDirty_ = true;
}

void Context::PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) {
  for (UINT i = 0; i < count && startSlot + i < pixelConstants_.size(); ++i) {
    pixelConstants_[startSlot + i].Reset(buffers ? As<Buffer>(buffers[i]) : nullptr);
  }
  constantsDirty_ = true;
}

void Context::PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) {
  for (UINT i = 0; i < count; ++i) {
    ShaderResourceView* view = views ? As<ShaderResourceView>(views[i]) : nullptr;
    if (startSlot + i >= views_.size()) {
      if (view) gl::LogOnce("shader-resource slots from 16 on do not exist here; the view is not bound");
      continue;
    }
    if (views_[startSlot + i].get() == view) continue;
    views_[startSlot + i].Reset(view);
    unitsDirty_ |= 1u << (startSlot + i);
    texturesDirty_ = true;
  }
}

void Context::PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) {
  for (UINT i = 0; i < count && startSlot + i < samplers_.size(); ++i) {
    SamplerState* sampler = samplers ? As<SamplerState>(samplers[i]) : nullptr;
    if (samplers_[startSlot + i].get() == sampler) continue;
    samplers_[startSlot + i].Reset(sampler);
    unitsDirty_ |= 1u << (startSlot + i);
    texturesDirty_ = true;
  }
}

void Context::PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) {
  PixelShader* s = As<PixelShader>(shader);
  if (s == pixelShader_.get()) return;
  pixelShader_.Reset(s);
  programDirty_ = true;
}

void Context::VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) {
  VertexShader* s = As<VertexShader>(shader);
  if (s == vertexShader_.get()) return;
  vertexShader_.Reset(s);
  programDirty_ = true;
  inputsDirty_ = true;
}

void Context::GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const*, UINT) {
  if (shader) gl::LogOnce("geometry shaders do not exist here; the stage stays empty");
}
void Context::HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const*, UINT) {
  if (shader) gl::LogOnce("hull shaders do not exist here; the stage stays empty");
}
void Context::DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const*, UINT) {
  if (shader) gl::LogOnce("domain shaders do not exist here; the stage stays empty");
}
void Context::CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const*, UINT) {
  if (shader) gl::LogOnce("compute shaders do not exist here; the stage stays empty");
}

void Context::IASetInputLayout(ID3D11InputLayout* layout) {
  InputLayout* l = As<InputLayout>(layout);
  if (l == layout_.get()) return;
  layout_.Reset(l);
  inputsDirty_ = true;
}

void Context::IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                 const UINT* offsets) {
  for (UINT i = 0; i < count && startSlot + i < vertexBuffers_.size(); ++i) {
    VertexBinding& b = vertexBuffers_[startSlot + i];
    b.buffer.Reset(buffers ? As<Buffer>(buffers[i]) : nullptr);
    b.stride = strides ? strides[i] : 0;
    b.offset = offsets ? offsets[i] : 0;
  }
  inputsDirty_ = true;
}

void Context::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) {
  indexBuffer_.Reset(As<Buffer>(buffer));
  indexFormat_ = format;
  indexOffset_ = offset;
  inputsDirty_ = true;
}

void Context::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) { topology_ = topology; }

void Context::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depthView) {
  for (UINT i = 0; i < targets_.size(); ++i) {
    targets_[i].Reset(i < count && views ? As<RenderTargetView>(views[i]) : nullptr);
  }
  depthView_.Reset(As<DepthStencilView>(depthView));
  framebufferDirty_ = true;
}

void Context::OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT) {
  BlendState* b = As<BlendState>(state);
  bool same = b == blend_.get();
  for (int i = 0; i < 4; ++i) {
    const float f = blendFactor ? blendFactor[i] : 1.0f;
    same = same && f == blendFactor_[i];
    blendFactor_[i] = f;
  }
  if (same) return;
  blend_.Reset(b);
  blendDirty_ = true;
}

void Context::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) {
  depthStencil_.Reset(As<DepthStencilState>(state));
  stencilRef_ = stencilRef;
  depthDirty_ = true;
}

void Context::RSSetState(ID3D11RasterizerState* state) {
  rasterizer_.Reset(As<RasterizerState>(state));
  rasterDirty_ = true;
}

void Context::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) {
  hasViewport_ = count > 0 && viewports;
  if (hasViewport_) viewport_ = viewports[0];
  viewportDirty_ = true;
}

void Context::RSSetScissorRects(UINT count, const D3D11_RECT* rects) {
  hasScissor_ = count > 0 && rects;
  if (hasScissor_) scissor_ = rects[0];
  rasterDirty_ = true;
}

void Context::AttachView(GLenum attachment, const TEXTURE_STORE* store, UINT mip, UINT layer) {
  if (!store) {
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    return;
  }
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, store->ImageTarget(layer), store->name,
                         static_cast<GLint>(mip));
}

void Context::Attach(ATTACHED& was, GLenum attachment, const TEXTURE_STORE* store, UINT mip, UINT layer) {
  const ATTACHED now{store ? store->serial : 0, store ? mip : 0, store ? layer : 0, store ? attachment : GL_NONE};
  if (now.serial == was.serial && now.mip == was.mip && now.layer == was.layer && now.point == was.point) return;
  // A depth view may move between the depth and the depth-stencil point: the old point is emptied first.
  if (was.point != GL_NONE && was.point != attachment) AttachView(was.point, nullptr, 0, 0);
  AttachView(attachment, store, mip, layer);
  was = now;
}

bool Context::ApplyFramebuffer() {
  // Everything else that binds a framebuffer (clears, presents, captures) binds this one back afterwards.
  if (!framebufferDirty_) return framebufferUsable_;
  framebufferDirty_ = false;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
  GLenum buffers[8];
  bool any = false;
  for (UINT i = 0; i < targets_.size(); ++i) {
    RenderTargetView* v = targets_[i].get();
    Attach(drawColour_[i], GL_COLOR_ATTACHMENT0 + i, v ? v->store : nullptr, v ? v->mip : 0, v ? v->layer : 0);
    buffers[i] = v ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    any = any || v;
  }
  // Only one depth attachment point is filled at a time.
  DepthStencilView* d = depthView_.get();
  const GLenum depthPoint = d && d->store->format->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  Attach(drawDepth_, depthPoint, d ? d->store : nullptr, d ? d->mip : 0, 0);
  any = any || d;
  GLsizei drawBuffers = 8;
  while (drawBuffers > 1 && buffers[drawBuffers - 1] == GL_NONE) --drawBuffers;
  glDrawBuffers(drawBuffers, buffers);
  framebufferUsable_ = any && glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (any && !framebufferUsable_) gl::LogOnce("the render targets bound together make no complete framebuffer");
  return framebufferUsable_;
}

bool Context::ApplyInputs() {
  if (!inputsDirty_) return true;
  inputsDirty_ = false;
  const std::vector<std::string>& inputs = vertexShader_->inputs;
  for (GLuint i = 0; i < 16; ++i) {
    if (i >= inputs.size()) {
      glDisableVertexAttribArray(i);
      continue;
    }
    const LAYOUT_ELEMENT* element = nullptr;
    for (const LAYOUT_ELEMENT& e : layout_->elements) {
      if (e.name == inputs[i]) element = &e;
    }
    const VertexBinding* binding = element ? &vertexBuffers_[element->slot] : nullptr;
    if (!binding || !binding->buffer || !binding->buffer->name) {
      gl::LogOnce("a draw without a vertex buffer for input " + inputs[i] + " draws nothing");
      inputsDirty_ = true;
      return false;
    }
    GLint size;
    GLenum type;
    GLboolean normalised;
    gl::VertexFormat(element->format, &size, &type, &normalised);
    glBindBuffer(GL_ARRAY_BUFFER, binding->buffer->name);
    glVertexAttribPointer(i, size, type, normalised, static_cast<GLsizei>(binding->stride),
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(binding->buffer->base + binding->offset +
                                                                                element->offset)));
    glVertexAttribDivisor(i, element->perInstance ? std::max<UINT>(1, element->stepRate) : 0);
    glEnableVertexAttribArray(i);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_ ? indexBuffer_->name : 0);
  return true;
}

void Context::ApplyBlend() {
  if (!blendDirty_) return;
  blendDirty_ = false;
  const D3D11_BLEND_DESC& d = blend_ ? blend_->desc : kDefaultBlend;
  // GL 3.3 has one blend function for all targets: that of target 0; switches and masks are per target.
  const D3D11_RENDER_TARGET_BLEND_DESC& first = d.RenderTarget[0];
  // Only what differs from what GL has is sent: a state change mostly swaps the functions alone.
  auto mask = [](const D3D11_RENDER_TARGET_BLEND_DESC& rt) { return uint64_t{rt.RenderTargetWriteMask} & 0xF; };
  if (!d.IndependentBlendEnable) {
    const uint32_t enabled = first.BlendEnable ? 0xFF : 0;
    if (enabled != blendEnabled_) {
      if (enabled) glEnable(GL_BLEND);
      else glDisable(GL_BLEND);
      blendEnabled_ = enabled;
    }
    const uint64_t masks = mask(first) * 0x11111111u;
    if (masks != sentBlend_.masks) {
      glColorMask(first.RenderTargetWriteMask & 1, (first.RenderTargetWriteMask >> 1) & 1,
                  (first.RenderTargetWriteMask >> 2) & 1, (first.RenderTargetWriteMask >> 3) & 1);
      sentBlend_.masks = masks;
    }
  } else {
    const bool known = sentBlend_.masks != SENT_BLEND::kUnknownMasks;
    uint64_t masks = 0;
    for (GLuint i = 0; i < 8; ++i) {
      const D3D11_RENDER_TARGET_BLEND_DESC& rt = d.RenderTarget[i];
      const uint32_t bit = 1u << i;
      if (((blendEnabled_ & bit) != 0) != (rt.BlendEnable != 0)) {
        if (rt.BlendEnable) glEnablei(GL_BLEND, i);
        else glDisablei(GL_BLEND, i);
        blendEnabled_ ^= bit;
      }
      const unsigned shift = 4 * i;
      if (!known || ((sentBlend_.masks >> shift) & 0xF) != mask(rt)) {
        glColorMaski(i, rt.RenderTargetWriteMask & 1, (rt.RenderTargetWriteMask >> 1) & 1,
                     (rt.RenderTargetWriteMask >> 2) & 1, (rt.RenderTargetWriteMask >> 3) & 1);
      }
      masks |= mask(rt) << shift;
    }
    sentBlend_.masks = masks;
  }
  const BLEND_GL& gl = blend_ ? blend_->gl : kDefaultBlendGl;
  BLEND_GL& sent = sentBlend_.gl;
  if (!std::equal(gl.functions, gl.functions + 4, sent.functions)) {
    glBlendFuncSeparate(gl.functions[0], gl.functions[1], gl.functions[2], gl.functions[3]);
    std::copy(gl.functions, gl.functions + 4, sent.functions);
  }
  if (!std::equal(gl.equations, gl.equations + 2, sent.equations)) {
    glBlendEquationSeparate(gl.equations[0], gl.equations[1]);
    std::copy(gl.equations, gl.equations + 2, sent.equations);
  }
  if (!std::equal(blendFactor_, blendFactor_ + 4, sentBlend_.constant)) {
    glBlendColor(blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3]);
    std::copy(blendFactor_, blendFactor_ + 4, sentBlend_.constant);
  }
}

void Context::ApplyDepthStencil() {
  if (!depthDirty_) return;
  depthDirty_ = false;
  const D3D11_DEPTH_STENCIL_DESC& d = depthStencil_ ? depthStencil_->desc : kDefaultDepthStencil;
  if (d.DepthEnable) glEnable(GL_DEPTH_TEST);
  else glDisable(GL_DEPTH_TEST);
  glDepthMask(d.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL ? GL_TRUE : GL_FALSE);
  glDepthFunc(Comparison(d.DepthFunc));
  if (d.StencilEnable) glEnable(GL_STENCIL_TEST);
  else glDisable(GL_STENCIL_TEST);
  glStencilMask(d.StencilWriteMask);
  const GLint ref = static_cast<GLint>(stencilRef_);
  glStencilFuncSeparate(GL_FRONT, Comparison(d.FrontFace.StencilFunc), ref, d.StencilReadMask);
  glStencilFuncSeparate(GL_BACK, Comparison(d.BackFace.StencilFunc), ref, d.StencilReadMask);
  glStencilOpSeparate(GL_FRONT, StencilOp(d.FrontFace.StencilFailOp), StencilOp(d.FrontFace.StencilDepthFailOp),
                      StencilOp(d.FrontFace.StencilPassOp));
  glStencilOpSeparate(GL_BACK, StencilOp(d.BackFace.StencilFailOp), StencilOp(d.BackFace.StencilDepthFailOp),
                      StencilOp(d.BackFace.StencilPassOp));
}

void Context::ApplyRasterizer() {
  if (!rasterDirty_) return;
  rasterDirty_ = false;
  const D3D11_RASTERIZER_DESC& d = rasterizer_ ? rasterizer_->desc : kDefaultRasterizer;
  glPolygonMode(GL_FRONT_AND_BACK, d.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL);
  if (d.CullMode == D3D11_CULL_NONE) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(d.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
  }
  // Window co-ordinates here run as Direct3D's (row 0 on top) in GL's orientation, which turns the winding
  // over: Direct3D's clockwise front is GL's counter-clockwise one.
  glFrontFace(d.FrontCounterClockwise ? GL_CW : GL_CCW);
  if (d.DepthClipEnable) glDisable(GL_DEPTH_CLAMP);
  else glEnable(GL_DEPTH_CLAMP);
  if (d.DepthBias != 0 || d.SlopeScaledDepthBias != 0.0f) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(d.SlopeScaledDepthBias, static_cast<float>(d.DepthBias));
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  // With the scissor on, only the pixels inside the rectangle are drawn; no rectangle set draws nothing.
  if (d.ScissorEnable) {
    const D3D11_RECT r = hasScissor_ ? scissor_ : D3D11_RECT{};
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, r.top, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top));
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}

void Context::ApplyViewport() {
  if (!viewportDirty_) return;
  viewportDirty_ = false;
  if (!hasViewport_) {
    glViewport(0, 0, 0, 0);
    return;
  }
  // Memory row 0 is GL row 0 on every target, so the viewport's top is GL's y as it is.
  glViewport(static_cast<GLint>(viewport_.TopLeftX), static_cast<GLint>(viewport_.TopLeftY),
             static_cast<GLsizei>(viewport_.Width), static_cast<GLsizei>(viewport_.Height));
  glDepthRange(viewport_.MinDepth, viewport_.MaxDepth);
}

void Context::ApplyTextures() {
  // An upload or read-back bound a texture on the active unit, or a sampler was deleted: every unit is sent again.
  if (textureGeneration_ != TextureBindingGeneration()) {
    texturesDirty_ = true, unitsDirty_ = 0xFFFF;
    unitSamplers_.fill(kUnknownSampler);
  }
  if (!texturesDirty_) return;
  textureGeneration_ = TextureBindingGeneration();
  texturesDirty_ = false;
  // GL's active unit is unit 0 between draws (uploads bind there too); it is moved only for another unit.
  GLuint active = 0;
  for (uint32_t dirty = unitsDirty_ & ((1u << views_.size()) - 1); dirty != 0; dirty &= dirty - 1) {
    const GLuint unit = static_cast<GLuint>(std::countr_zero(dirty));
    ShaderResourceView* view = views_[unit].get();
    const GLenum target = view ? view->store->target : 0;
    if (unit != active) {
      glActiveTexture(GL_TEXTURE0 + unit);
      active = unit;
    }
    if (unitTargets_[unit] && unitTargets_[unit] != target) glBindTexture(unitTargets_[unit], 0);
    if (view) glBindTexture(target, view->store->name);
    unitTargets_[unit] = target;
    // A unit without a view needs no sampler.
    const GLuint sampler = !view ? 0 : samplers_[unit] ? samplers_[unit]->name : defaultSampler_;
    if (sampler != unitSamplers_[unit]) {
      glBindSampler(unit, sampler);
      unitSamplers_[unit] = sampler;
    }
  }
  unitsDirty_ = 0;
  if (active != 0) glActiveTexture(GL_TEXTURE0);
}

void Context::ApplyConstants() {
  if (!constantsDirty_) return;
  constantsDirty_ = false;
  // A streaming buffer's block is its current slot.
  auto bind = [](GLuint binding, const Buffer* b) {
    if (b && b->name) glBindBufferRange(GL_UNIFORM_BUFFER, binding, b->name, b->base, b->Desc().ByteWidth);
    else glBindBufferBase(GL_UNIFORM_BUFFER, binding, 0);
  };
  for (GLuint i = 0; i < gl::kConstantSlots; ++i) {
    bind(i, vertexConstants_[i].get());
    bind(gl::kPixelBlockBase + i, pixelConstants_[i].get());
  }
}

bool Context::PrepareDraw() {
  // Nothing null or failed ever reaches the driver: such a draw draws nothing, and says so once.
  if (!vertexShader_ || !pixelShader_ || !layout_) {
    gl::LogOnce("a draw without a vertex shader, pixel shader or input layout draws nothing");
    return false;
  }
  if (!Topology(topology_, &mode_)) {
    gl::LogOnce("a draw without a primitive topology draws nothing");
    return false;
  }
  if (lastContext != this) {
    lastContext = this;
    glBindVertexArray(vertexArray_);
    glActiveTexture(GL_TEXTURE0);
    boundProgram_ = 0;
    blendEnabled_ = 0x100;  // unknown: sent at the next blend
    sentBlend_.Forget();
    unitSamplers_.fill(kUnknownSampler);
    unitsDirty_ = 0xFFFF;
    inputsDirty_ = framebufferDirty_ = blendDirty_ = depthDirty_ = rasterDirty_ = viewportDirty_ = texturesDirty_ =
        constantsDirty_ = true;
  }
  if (programDirty_) {
    const auto key = std::make_pair(vertexShader_->serial, pixelShader_->serial);
    auto found = programs_.find(key);
    if (found == programs_.end()) {
      std::string error;
      const GLuint program = gl::LinkProgram(vertexShader_->name, pixelShader_->name, &error);
      if (!program) gl::LogOnce("shaders do not link: " + error);
      else boundProgram_ = program;  // linking left it in use
      found = programs_.emplace(key, program).first;
    }
    program_ = found->second;
    programDirty_ = false;
  }
  if (!program_) return false;
  if (boundProgram_ != program_) {
    glUseProgram(program_);
    boundProgram_ = program_;
  }
  // Most draws change a texture or a blend state at most: what did not change costs a test here, not a call.
  if (framebufferDirty_) ApplyFramebuffer();
  if (!framebufferUsable_ || (inputsDirty_ && !ApplyInputs())) return false;
  if (blendDirty_) ApplyBlend();
  if (depthDirty_) ApplyDepthStencil();
  if (rasterDirty_) ApplyRasterizer();
  if (viewportDirty_) ApplyViewport();
  ApplyTextures();
  if (constantsDirty_) ApplyConstants();
  return true;
}

void Context::Draw(UINT vertexCount, UINT startVertex) {
  if (vertexCount == 0 || !PrepareDraw()) return;
  glDrawArrays(mode_, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCount));
}

void Context::DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) {
  if (indexCount == 0 || !PrepareDraw()) return;
  if (!indexBuffer_ || !indexBuffer_->name) {
    gl::LogOnce("an indexed draw without an index buffer draws nothing");
    return;
  }
  const bool wide = indexFormat_ == DXGI_FORMAT_R32_UINT;
  const uintptr_t offset =
      static_cast<uintptr_t>(indexBuffer_->base) + indexOffset_ + static_cast<uintptr_t>(startIndex) * (wide ? 4 : 2);
  glDrawElementsBaseVertex(mode_, static_cast<GLsizei>(indexCount),
                           wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset),
                           baseVertex);
}

HRESULT Context::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT,
                     D3D11_MAPPED_SUBRESOURCE* mapped) {
  if (!mapped) return E_INVALIDARG;
  *mapped = {};
  if (Buffer* buffer = BufferOf(resource)) {
    const D3D11_BUFFER_DESC& d = buffer->Desc();
    const bool dynamicWrite = d.Usage == D3D11_USAGE_DYNAMIC &&
                              (type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE);
    if (subresource != 0 || (!dynamicWrite && d.Usage != D3D11_USAGE_STAGING)) return E_INVALIDARG;
    if (dynamicWrite) {
      // The caller writes straight into the GL buffer, so only the bytes written are copied. A discard takes the
      // next slot of the buffer's ring (see Buffer::base): draws still to be rasterised keep reading the old
      // contents, as they must (mapping the same storage with invalidation is not enough: llvmpipe then hands
      // out the storage its pending draws read, constants included). A no-overwrite map keeps the slot, as the
      // caller promises not to touch what draws read.
      if (buffer->mapped) return E_INVALIDARG;
      if (type == D3D11_MAP_WRITE_DISCARD) NextSlot(buffer);
      void* data = buffer->persistent ? buffer->persistent + buffer->base : nullptr;
      if (!data) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
        data = glMapBufferRange(GL_COPY_WRITE_BUFFER, buffer->base, d.ByteWidth,
                                GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
      }
      if (!data) return E_OUTOFMEMORY;
      buffer->mapped = true;
      mapped->pData = data;
    } else {
      mapped->pData = buffer->memory.data();
    }
    mapped->RowPitch = d.ByteWidth;
    mapped->DepthPitch = d.ByteWidth;
    return S_OK;
  }
  TEXTURE_STORE* store = StoreOf(resource);
  if (!store || !store->IsStaging() || subresource >= store->Subresources()) return E_INVALIDARG;
  if (type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE) return E_INVALIDARG;
  const UINT mip = subresource % store->mips;
  mapped->pData = store->staging[subresource].data();
  mapped->RowPitch = static_cast<UINT>(store->RowPitch(mip));
  mapped->DepthPitch = static_cast<UINT>(store->SlicePitch(mip));
  return S_OK;
}

void Context::Unmap(ID3D11Resource* resource, UINT) {
  Buffer* buffer = BufferOf(resource);
  if (!buffer || !buffer->mapped) return;
  buffer->mapped = false;
  // A lasting mapping is coherent: the writes are the GL's as they are made.
  if (buffer->persistent) return;
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
  glUnmapBuffer(GL_COPY_WRITE_BUFFER);
}

void Context::CopyResource(ID3D11Resource* destination, ID3D11Resource* source) {
  if (!destination || !source || destination == source) return;
  Buffer* to = BufferOf(destination);
  Buffer* from = BufferOf(source);
  if (to && from) {
    const size_t size = std::min(to->Desc().ByteWidth, from->Desc().ByteWidth);
    if (to->name && from->name) {
      glBindBuffer(GL_COPY_READ_BUFFER, from->name);
      glBindBuffer(GL_COPY_WRITE_BUFFER, to->name);
      glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, from->base, to->base,
                          static_cast<GLsizeiptr>(size));
    } else if (from->name) {
      glBindBuffer(GL_COPY_READ_BUFFER, from->name);
      glGetBufferSubData(GL_COPY_READ_BUFFER, from->base, static_cast<GLsizeiptr>(size), to->memory.data());
    } else if (to->name) {
      glBindBuffer(GL_COPY_WRITE_BUFFER, to->name);
      glBufferSubData(GL_COPY_WRITE_BUFFER, to->base, static_cast<GLsizeiptr>(size), from->memory.data());
      if (!to->memory.empty()) std::memcpy(to->memory.data(), from->memory.data(), size);
    } else {
      std::memcpy(to->memory.data(), from->memory.data(), size);
    }
    return;
  }
  TEXTURE_STORE* a = StoreOf(destination);
  TEXTURE_STORE* b = StoreOf(source);
  if (!a || !b || a->width != b->width || a->height != b->height || a->depth != b->depth ||
      a->Subresources() != b->Subresources() || a->format->bytes != b->format->bytes ||
      a->format->compressed != b->format->compressed) {
    gl::LogOnce("CopyResource between resources of different shapes copies nothing");
    return;
  }
  for (UINT sub = 0; sub < a->Subresources(); ++sub) {
    std::vector<uint8_t> bytes = ReadSubresource(*b, sub);
    if (a->IsStaging()) a->staging[sub] = std::move(bytes);
    else UploadSubresource(a, sub, nullptr, bytes.data(), 0, 0);
  }
  texturesDirty_ = true;
}

namespace {

// The bytes of a box of one subresource, rows packed tightly. A colour box of a 2-D or cube texture is read alone
// through the framebuffer; any other box is cut from the whole subresource.
void ReadBox(const TEXTURE_STORE& store, UINT sub, const D3D11_BOX& box, GLuint framebuffer, uint8_t* out) {
  const size_t pixel = static_cast<size_t>(store.format->bytes);
  const UINT width = box.right - box.left, height = box.bottom - box.top, depth = box.back - box.front;
  const size_t row = pixel * width;
  const UINT mip = sub % store.mips;
  if (!store.IsStaging() && !store.format->depth && store.target != GL_TEXTURE_3D) {
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, store.ImageTarget(sub / store.mips), store.name,
                           static_cast<GLint>(mip));
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    bool readable = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (readable) {
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      while (glGetError() != GL_NO_ERROR) {
      }
      // llvmpipe does not wait for draws into the texture made through another framebuffer (a clear, say)
      // before it reads through this one; a read-back waits for the device anyway, as a staging map does.
      glFinish();
      glReadPixels(static_cast<GLint>(box.left), static_cast<GLint>(box.top), static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height), store.format->clientFormat, store.format->clientType, out);
      // A format the framebuffer cannot hand out in its own layout is read whole instead.
      readable = glGetError() == GL_NO_ERROR;
    }
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    if (readable) return;
  }
  const std::vector<uint8_t> whole = ReadSubresource(store, sub);
  const size_t pitch = store.RowPitch(mip), slicePitch = store.SlicePitch(mip);
  for (UINT z = 0; z < depth; ++z) {
    for (UINT y = 0; y < height; ++y) {
      std::memcpy(out + (z * height + y) * row,
                  whole.data() + (box.front + z) * slicePitch + (box.top + y) * pitch + box.left * pixel, row);
    }
  }
}

}  // namespace

void Context::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                    ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box) {
  TEXTURE_STORE* a = StoreOf(destination);
  TEXTURE_STORE* b = StoreOf(source);
  if (!a || !b || destinationSubresource >= a->Subresources() || sourceSubresource >= b->Subresources() ||
      a->format->bytes != b->format->bytes || a->format->compressed || b->format->compressed) {
    gl::LogOnce("CopySubresourceRegion copies only between uncompressed textures of one pixel size; nothing copied");
    return;
  }
  const UINT from = sourceSubresource % b->mips, to = destinationSubresource % a->mips;
  D3D11_BOX r = box ? *box : D3D11_BOX{0, 0, 0, b->LevelWidth(from), b->LevelHeight(from), b->LevelDepth(from)};
  // Clipped to the source level, then to what fits in the destination level from (x, y, z).
  r.right = std::min(r.right, b->LevelWidth(from));
  r.bottom = std::min(r.bottom, b->LevelHeight(from));
  r.back = std::min(r.back, b->LevelDepth(from));
  if (r.left >= r.right || r.top >= r.bottom || r.front >= r.back || x >= a->LevelWidth(to) ||
      y >= a->LevelHeight(to) || z >= a->LevelDepth(to)) {
    return;
  }
  r.right = std::min(r.right, r.left + a->LevelWidth(to) - x);
  r.bottom = std::min(r.bottom, r.top + a->LevelHeight(to) - y);
  r.back = std::min(r.back, r.front + a->LevelDepth(to) - z);
  const UINT width = r.right - r.left, height = r.bottom - r.top, depth = r.back - r.front;
  const size_t pixel = static_cast<size_t>(b->format->bytes), row = pixel * width;
  std::vector<uint8_t> bytes(row * height * depth);
  ReadBox(*b, sourceSubresource, r, readFramebuffer_, bytes.data());
  if (a->IsStaging()) {
    const size_t pitch = a->RowPitch(to), slicePitch = a->SlicePitch(to);
    for (UINT k = 0; k < depth; ++k) {
      for (UINT j = 0; j < height; ++j) {
        std::memcpy(a->staging[destinationSubresource].data() + (z + k) * slicePitch + (y + j) * pitch + x * pixel,
                    bytes.data() + (k * height + j) * row, row);
      }
    }
    return;
  }
  const D3D11_BOX at{x, y, z, x + width, y + height, z + depth};
  UploadSubresource(a, destinationSubresource, &at, bytes.data(), row, row * height);
  texturesDirty_ = true;
}

void Context::ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                                 UINT sourceSubresource, DXGI_FORMAT) {
  TEXTURE_STORE* a = StoreOf(destination);
  TEXTURE_STORE* b = StoreOf(source);
  if (!a || !b || destinationSubresource >= a->Subresources() || sourceSubresource >= b->Subresources()) return;
  if (a->SubresourceBytes(destinationSubresource) != b->SubresourceBytes(sourceSubresource)) return;
  std::vector<uint8_t> bytes = ReadSubresource(*b, sourceSubresource);
  UploadSubresource(a, destinationSubresource, nullptr, bytes.data(), 0, 0);
  texturesDirty_ = true;
}

void Context::UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box,
                                const void* data, UINT rowPitch, UINT depthPitch) {
  if (!data) return;
  if (Buffer* buffer = BufferOf(destination)) {
    const UINT size = buffer->Desc().ByteWidth;
    const UINT left = box ? std::min(box->left, size) : 0, right = box ? std::min(box->right, size) : size;
    if (left >= right) return;
    if (buffer->name) {
      // An update of all of a buffer that was so updated before (a constant buffer's every draw, say) streams,
      // as a discarding map does; the first stays in the buffer's own storage, which a buffer filled once keeps.
      const bool whole = left == 0 && right == size && !buffer->mapped;
      if (whole && (buffer->slot != 0 || ++buffer->wholeUpdates >= 2)) {
        NextSlot(buffer);
        if (buffer->persistent) {
          std::memcpy(buffer->persistent + buffer->base, data, size);
        } else {
          glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
          glBufferSubData(GL_COPY_WRITE_BUFFER, buffer->base, size, data);
        }
      } else {
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
        glBufferSubData(GL_COPY_WRITE_BUFFER, buffer->base + left, right - left, data);
      }
    }
    if (!buffer->memory.empty()) std::memcpy(buffer->memory.data() + left, data, right - left);
    return;
  }
  if (TEXTURE_STORE* store = StoreOf(destination)) {
    UploadSubresource(store, subresource, box, data, rowPitch, depthPitch);
    texturesDirty_ = true;
  }
}

void Context::ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) {
  RenderTargetView* v = As<RenderTargetView>(view);
  if (!v || !colour) return;
  GLint previous = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, clearFramebuffer_);
  // The view stays attached for the next clear (most clear the same targets every frame).
  Attach(clearColour_, GL_COLOR_ATTACHMENT0, v->store, v->mip, v->layer);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  // A clear ignores the pipeline's masks and scissor.
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  sentBlend_.masks = SENT_BLEND::kUnknownMasks;
  glDisable(GL_SCISSOR_TEST);
  glClearBufferfv(GL_COLOR, 0, colour);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
  blendDirty_ = rasterDirty_ = true;
}

void Context::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) {
  DepthStencilView* v = As<DepthStencilView>(view);
  if (!v) return;
  const bool hasStencil = v->store->format->stencil;
  GLint previous = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, clearDepthFramebuffer_);
  Attach(clearDepth_, hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, v->store, v->mip, 0);
  glDrawBuffer(GL_NONE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  glDisable(GL_SCISSOR_TEST);
  if ((flags & D3D11_CLEAR_DEPTH) && (flags & D3D11_CLEAR_STENCIL) && hasStencil) {
    glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
  } else if (flags & D3D11_CLEAR_DEPTH) {
    glClearBufferfv(GL_DEPTH, 0, &depth);
  } else if ((flags & D3D11_CLEAR_STENCIL) && hasStencil) {
    const GLint s = stencil;
    glClearBufferiv(GL_STENCIL, 0, &s);
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
  depthDirty_ = rasterDirty_ = true;
}

void Context::ClearState() {
  vertexShader_.Reset(nullptr);
  pixelShader_.Reset(nullptr);
  layout_.Reset(nullptr);
  for (VertexBinding& b : vertexBuffers_) b.buffer.Reset(nullptr), b.stride = 0, b.offset = 0;
  indexBuffer_.Reset(nullptr);
  topology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  for (auto& c : vertexConstants_) c.Reset(nullptr);
  for (auto& c : pixelConstants_) c.Reset(nullptr);
  for (auto& v : views_) v.Reset(nullptr);
  for (auto& s : samplers_) s.Reset(nullptr);
  for (auto& t : targets_) t.Reset(nullptr);
  depthView_.Reset(nullptr);
  blend_.Reset(nullptr);
  depthStencil_.Reset(nullptr);
  rasterizer_.Reset(nullptr);
  hasViewport_ = false;
  hasScissor_ = false;
  unitsDirty_ = 0xFFFF;
  boundProgram_ = 0;
  blendEnabled_ = 0x100;
  sentBlend_.Forget();
  unitSamplers_.fill(kUnknownSampler);
  programDirty_ = inputsDirty_ = framebufferDirty_ = blendDirty_ = depthDirty_ = rasterDirty_ = viewportDirty_ =
      texturesDirty_ = constantsDirty_ = true;
}

void Context::Flush() { glFlush(); }

}  // namespace d3d11
