// Buffers, textures, their uploads and read-backs, and the sampler objects of the shim.
#include "platform/d3d11/d3d11_objects.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace d3d11 {
namespace {

// DXGI keeps 24-bit depth in the low bits and stencil in the top byte; GL the other way round.
void DepthStencilToGl(uint8_t* bytes, size_t count) {
  // Only whole 4-byte words are rotated, and a trailing 1 to 3 bytes stay as they are. Rotating
  // left by 8 moves the top byte to the bottom: the DXGI word 0xAABBCCDD (stencil 0xAA, depth
  // 0xBBCCDD) becomes 0xBBCCDDAA.
  for (size_t i = 0; i + 4 <= count; i += 4) {
    uint32_t v;
    std::memcpy(&v, bytes + i, 4);
    v = (v << 8) | (v >> 24);
    std::memcpy(bytes + i, &v, 4);
  }
}
// Rotating right by 8 undoes DepthStencilToGl, so 0xBBCCDDAA comes back as 0xAABBCCDD.
void DepthStencilFromGl(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i + 4 <= count; i += 4) {
    uint32_t v;
    std::memcpy(&v, bytes + i, 4);
    v = (v >> 8) | (v << 24);
    std::memcpy(bytes + i, &v, 4);
  }
}

// Any mode not listed, clamp included, becomes GL_CLAMP_TO_EDGE.
GLenum Wrap(D3D11_TEXTURE_ADDRESS_MODE mode) {
  switch (mode) {
    case D3D11_TEXTURE_ADDRESS_WRAP: return GL_REPEAT;
    case D3D11_TEXTURE_ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3D11_TEXTURE_ADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_CLAMP_TO_EDGE;
  }
}

// Values 1 to 8 index the table directly, so entry 0 is never chosen; 0 and anything above 8 give
// GL_ALWAYS.
GLenum Comparison(D3D11_COMPARISON_FUNC f) {
  static const GLenum table[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f >= 1 && f <= 8 ? table[f] : GL_ALWAYS;
}

// Bumped at each texture bind here and at each sampler deletion, so a context can compare it with
// the value it last saw and tell that its texture units were disturbed.
uint64_t textureGeneration = 0;
// Pre-incremented, so the first store gets 1 and 0 never belongs to a store, as in an empty
// ATTACHED record.
uint64_t storeSerial = 0;

}  // namespace

uint64_t TextureBindingGeneration() { return textureGeneration; }

Buffer::Buffer(const D3D11_BUFFER_DESC& desc) : desc_(desc) {}

Buffer::~Buffer() {
  if (name) glDeleteBuffers(1, &name);
}

// A null semantic gives only the index's digits. Each character goes through unsigned char before
// toupper, because a negative char is out of toupper's range.
std::string InputName(const char* semantic, UINT index) {
  std::string name = semantic ? semantic : "";
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name + std::to_string(index);
}

// dynamic_cast gives null for buffers and for objects that are not this shim's textures.
TEXTURE_STORE* StoreOf(ID3D11Resource* resource) {
  if (auto* t = dynamic_cast<Texture2D*>(resource)) return &t->store;
  if (auto* t = dynamic_cast<Texture3D*>(resource)) return &t->store;
  return nullptr;
}

// Needs store->format and the sizes set. initialData, when given, is read at every subresource
// index (mip + layer * mips), and entries with a null pSysMem are skipped.
bool CreateTextureStore(TEXTURE_STORE* store, const D3D11_SUBRESOURCE_DATA* initialData) {
  const gl::FORMAT_INFO& f = *store->format;
  // Staging stores get a serial too, so every store's serial is unique.
  store->serial = ++storeSerial;
  if (store->IsStaging()) {
    // Staging memory starts zero-filled, one tightly packed block per subresource.
    store->staging.resize(store->Subresources());
    for (UINT sub = 0; sub < store->Subresources(); ++sub) store->staging[sub].assign(store->SubresourceBytes(sub), 0);
  } else {
    // Only this creation's errors count.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &store->name);
    ++textureGeneration;
    glBindTexture(store->target, store->name);
    glTexParameteri(store->target, GL_TEXTURE_BASE_LEVEL, 0);
    // Capping the levels at the number allocated below keeps the texture complete without any
    // level GL never got. With the default of one mip this is 0.
    glTexParameteri(store->target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(store->mips - 1));
    // Formats flagged noAlpha are sampled with alpha read as 1.
    if (f.noAlpha) glTexParameteri(store->target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    for (UINT layer = 0; layer < store->layers; ++layer) {
      for (UINT mip = 0; mip < store->mips; ++mip) {
        // Each level halves and stops at 1: a width of 100 gives 12 at mip 3 and 1 at mip 7.
        const GLsizei w = static_cast<GLsizei>(store->LevelWidth(mip)), h = static_cast<GLsizei>(store->LevelHeight(mip));
        const GLenum target = store->ImageTarget(layer);
        if (store->target == GL_TEXTURE_3D) {
          const GLsizei d = static_cast<GLsizei>(store->LevelDepth(mip));
          glTexImage3D(target, static_cast<GLint>(mip), static_cast<GLint>(f.internalFormat), w, h, d, 0,
                       f.clientFormat, f.clientType, nullptr);
        } else if (f.compressed) {
          glCompressedTexImage2D(target, static_cast<GLint>(mip), f.internalFormat, w, h, 0,
                                 static_cast<GLsizei>(store->SlicePitch(mip)), nullptr);
        } else {
          glTexImage2D(target, static_cast<GLint>(mip), static_cast<GLint>(f.internalFormat), w, h, 0,
                       f.clientFormat, f.clientType, nullptr);
        }
      }
    }
    // Any error from the allocations above, such as a size GL refuses, frees the texture, and the
    // initial data is not uploaded.
    if (glGetError() != GL_NO_ERROR) {
      DestroyTextureStore(store);
      return false;
    }
  }
  if (initialData) {
    for (UINT sub = 0; sub < store->Subresources(); ++sub) {
      if (!initialData[sub].pSysMem) continue;
      UploadSubresource(store, sub, nullptr, initialData[sub].pSysMem, initialData[sub].SysMemPitch,
                        initialData[sub].SysMemSlicePitch);
    }
  }
  return true;
}

// Zeroing the name makes a second call delete nothing.
void DestroyTextureStore(TEXTURE_STORE* store) {
  if (store->name) glDeleteTextures(1, &store->name);
  store->name = 0;
  store->staging.clear();
}

void UploadSubresource(TEXTURE_STORE* store, UINT sub, const D3D11_BOX* box, const void* data, size_t rowPitch,
                       size_t depthPitch) {
  // sub splits as mip = sub % mips, layer = sub / mips: with 4 mips, sub 6 is mip 2 of layer 1.
  if (!data || sub >= store->Subresources()) return;
  const gl::FORMAT_INFO& f = *store->format;
  const UINT mip = sub % store->mips, layer = sub / store->mips;
  D3D11_BOX whole{0, 0, 0, store->LevelWidth(mip), store->LevelHeight(mip), store->LevelDepth(mip)};
  D3D11_BOX b = box ? *box : whole;
  // The box is clipped to the level's size, and an empty result uploads nothing.
  b.right = std::min(b.right, whole.right);
  b.bottom = std::min(b.bottom, whole.bottom);
  b.back = std::min(b.back, whole.back);
  if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back) return;
  if (f.compressed && ((b.left | b.top) & 3)) return;  // blocks start on a multiple of 4
  const UINT width = b.right - b.left, height = b.bottom - b.top, depth = b.back - b.front;
  const size_t rowBytes = gl::RowBytes(f, width);
  const UINT rows = gl::RowCount(f, height);
  const size_t slice = rowBytes * rows;
  // A zero pitch means the caller's rows or slices are packed tightly.
  if (rowPitch == 0) rowPitch = rowBytes;
  if (depthPitch == 0) depthPitch = rowPitch * rows;
  const uint8_t* source = static_cast<const uint8_t*>(data);
  if (store->IsStaging()) {
    std::vector<uint8_t>& memory = store->staging[sub];
    const size_t pitch = store->RowPitch(mip), slicePitch = store->SlicePitch(mip);
    // x is in bytes and y in rows of the format, which for compressed formats are rows of blocks:
    // a top of 8 starts at block row 2.
    const size_t x = gl::RowBytes(f, b.left) , y = f.compressed ? b.top / 4 : b.top;
    for (UINT z = 0; z < depth; ++z) {
      for (UINT r = 0; r < rows; ++r) {
        std::memcpy(memory.data() + (b.front + z) * slicePitch + (y + r) * pitch + x,
                    source + z * depthPitch + r * rowPitch, rowBytes);
      }
    }
    return;
  }
  // GL reads the caller's rows where it can step over their pitch itself (a whole number of pixels, one slice, no
  // conversion): a game's per-frame uploads then neither allocate nor copy. Otherwise the rows are packed tightly.
  const bool direct = !f.compressed && !f.stencil && depth == 1 && rowPitch >= rowBytes &&
                      rowPitch % static_cast<size_t>(f.bytes) == 0;
  std::vector<uint8_t> packed;
  if (!direct) {
    // The rows are copied tightly, so GL reads them with row length 0 and alignment 1.
    packed.resize(slice * depth);
    for (UINT z = 0; z < depth; ++z) {
      for (UINT r = 0; r < rows; ++r) {
        std::memcpy(packed.data() + z * slice + r * rowBytes, source + z * depthPitch + r * rowPitch, rowBytes);
      }
    }
    // The conversion runs on the copy, so the caller's memory keeps the DXGI layout.
    if (f.stencil) DepthStencilToGl(packed.data(), packed.size());
  }
  const void* pixels = direct ? static_cast<const void*>(source) : packed.data();
  // Binding moves the active unit's texture, which the context has to learn of.
  ++textureGeneration;
  glBindTexture(store->target, store->name);
  // Tightly packed rows may be any number of bytes long, not only a multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // GL counts row length in pixels: a pitch of 1024 bytes at 4 bytes a pixel gives 256.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, direct ? static_cast<GLint>(rowPitch / static_cast<size_t>(f.bytes)) : 0);
  const GLenum target = store->ImageTarget(layer);
  const GLint level = static_cast<GLint>(mip);
  if (store->target == GL_TEXTURE_3D) {
    glTexSubImage3D(target, level, static_cast<GLint>(b.left), static_cast<GLint>(b.top), static_cast<GLint>(b.front),
                    static_cast<GLsizei>(width), static_cast<GLsizei>(height), static_cast<GLsizei>(depth),
                    f.clientFormat, f.clientType, pixels);
  } else if (f.compressed) {
    // Compressed data is never direct, so it always comes from the packed copy.
    glCompressedTexSubImage2D(target, level, static_cast<GLint>(b.left), static_cast<GLint>(b.top),
                              static_cast<GLsizei>(width), static_cast<GLsizei>(height), f.internalFormat,
                              static_cast<GLsizei>(packed.size()), packed.data());
  } else {
    glTexSubImage2D(target, level, static_cast<GLint>(b.left), static_cast<GLint>(b.top), static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), f.clientFormat, f.clientType, pixels);
  }
  // Every other upload and read-back of the shim takes GL's default row length.
  if (direct) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Returns an empty vector for a subresource out of range, and a copy of the memory for a staging
// store. A GL texture's whole level is read back with tight rows, matching SubresourceBytes.
std::vector<uint8_t> ReadSubresource(const TEXTURE_STORE& store, UINT sub) {
  if (sub >= store.Subresources()) return {};
  if (store.IsStaging()) return store.staging[sub];
  const gl::FORMAT_INFO& f = *store.format;
  const UINT mip = sub % store.mips, layer = sub / store.mips;
  std::vector<uint8_t> bytes(store.SubresourceBytes(sub));
  ++textureGeneration;
  glBindTexture(store.target, store.name);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  if (f.compressed) {
    // For a cube map, the layer chooses the face to read.
    glGetCompressedTexImage(store.ImageTarget(layer), static_cast<GLint>(mip), bytes.data());
  } else {
    glGetTexImage(store.ImageTarget(layer), static_cast<GLint>(mip), f.clientFormat, f.clientType, bytes.data());
  }
  // Turns GL's depth-stencil words back into the DXGI layout before returning.
  if (f.stencil) DepthStencilFromGl(bytes.data(), bytes.size());
  return bytes;
}

// The filter is read bit by bit: anisotropic filtering forces minification, magnification and mip
// filtering all to linear.
SamplerState::SamplerState(const D3D11_SAMPLER_DESC& d) : State(d) {
  glGenSamplers(1, &name);
  const int filter = d.Filter;
  const bool anisotropic = (filter & 0x40) != 0;
  const bool minLinear = anisotropic || (filter & 0x10), magLinear = anisotropic || (filter & 0x4),
             mipLinear = anisotropic || (filter & 0x1);
  // The minification filter is always a mipmap mode, so the texture's MAX_LEVEL alone limits which
  // levels are sampled.
  const GLenum minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                     : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(Wrap(d.AddressU)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(Wrap(d.AddressV)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_R, static_cast<GLint>(Wrap(d.AddressW)));
  glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, d.MipLODBias);
  glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, d.MinLOD);
  glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, d.MaxLOD);
  glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, d.BorderColor);
  // With this bit set the sampler compares against the reference value, using the Comparison
  // mapping above.
  if (filter & 0x80) {
    glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(Comparison(d.ComparisonFunc)));
  }
  if (anisotropic) {
    // The constant is core in 4.6 and the extension's before; a context without either ignores it (an error
    // that is cleared here).
    glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(std::clamp<UINT>(d.MaxAnisotropy, 1, 16)));
    glGetError();
  }
}

SamplerState::~SamplerState() {
  glDeleteSamplers(1, &name);
  // GL takes a deleted sampler off its units, and a new one may get its name: the contexts' record of the
  // samplers on their units is out of date.
  ++textureGeneration;
}

}  // namespace d3d11
