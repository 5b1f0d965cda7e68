// The objects of the Direct3D 9 shim. Textures and surfaces share one storage record: a GL texture for what the
// device draws with or into, CPU memory for system-memory objects, and both (the memory a shadow written on
// unlock) for managed and dynamic ones. Reference counting and held references are the Direct3D 11 shim's.
#pragma once

#include "platform/d3d11/d3d11_objects.h"
#include "platform/gl/gl_api.h"
#include "platform/include/win_d3d9.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace d3d9 {

using d3d11::Object;
using d3d11::Ref;

// How a Direct3D 9 format is held in GL: the client format and type give the Direct3D byte layout unchanged, and
// the swizzle makes missing channels read as Direct3D reads them (luminance, X channels).
struct FORMAT_INFO {
  D3DFORMAT format;
  GLenum internalFormat;
  GLenum clientFormat;
  GLenum clientType;
  int bytes;  // per pixel, or per 4 x 4 block when compressed
  bool compressed;
  bool depth;
  bool stencil;
  GLint swizzle[4];
  const char* extension;
};

const FORMAT_INFO* FindFormat(D3DFORMAT format);
// Whether the format can be a colour or depth attachment here (tried once with a framebuffer).
bool FormatAttachable(const FORMAT_INFO& info);
bool FormatSampled(const FORMAT_INFO& info);

struct IMAGE_LOCK {
  bool locked = false;
  DWORD flags = 0;
  RECT rect{};
  std::vector<uint8_t> readBack;  // the level read from GL, for objects without memory of their own
};

// GL state that the devices keep a record of (bindings, switches, attachments) changes outside their draws: every
// such change, and every deletion of a GL object whose name a record may hold, moves the generation on, and a
// device's next draw sends all its state again.
// Uploads and read-backs that bind a texture on the active unit move only the texture generation on: the next draw
// binds its textures again.
uint64_t GlStateGeneration();
uint64_t GlTextureGeneration();
void GlStateChanged();
void GlTextureBindingChanged();

struct IMAGE_STORE {
  IMAGE_STORE() = default;
  IMAGE_STORE(const IMAGE_STORE&) = delete;
  IMAGE_STORE& operator=(const IMAGE_STORE&) = delete;
  // The GL texture and framebuffers go with the last texture or surface that holds the store.
  ~IMAGE_STORE();
  GLenum target = 0;  // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D, or 0: memory only
  GLuint name = 0;
  const FORMAT_INFO* format = nullptr;
  UINT width = 1, height = 1, depth = 1, levels = 1, faces = 1;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  DWORD usage = 0;
  bool lockable = false;                     // a GL-only image that locks by read-back
  std::vector<std::vector<uint8_t>> memory;  // per subresource (level + face * levels); empty without memory
  std::vector<GLuint> framebuffers;          // per subresource, made when first drawn into or read
  std::vector<IMAGE_LOCK> locks;

  UINT LevelWidth(UINT level) const { return width >> level ? width >> level : 1; }
  UINT LevelHeight(UINT level) const { return height >> level ? height >> level : 1; }
  UINT LevelDepth(UINT level) const { return depth >> level ? depth >> level : 1; }
  size_t RowPitch(UINT level) const;
  UINT Rows(UINT level) const;
  size_t SliceBytes(UINT level) const { return RowPitch(level) * Rows(level); }
  size_t LevelBytes(UINT level) const { return SliceBytes(level) * LevelDepth(level); }
  UINT Subresources() const { return levels * faces; }
  bool HasMemory() const { return !memory.empty(); }
  GLenum ImageTarget(UINT face) const {
    return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
  }
};

// Makes the GL texture (pools other than system memory and scratch) and the memory (pools other than default,
// and dynamic textures); false when GL refuses the size or format.
bool CreateStore(IMAGE_STORE* store);
void DestroyStore(IMAGE_STORE* store);
// Writes rows of a rectangle (whole level without one) of a subresource to GL from rows pitch bytes apart.
void UploadRect(IMAGE_STORE* store, UINT sub, const RECT* rect, const uint8_t* data, size_t pitch);
void UploadLevel3D(IMAGE_STORE* store, UINT level, const uint8_t* data);
// The whole subresource from GL in the Direct3D layout, rows packed; false, the bytes untouched, when GL cannot
// read it.
bool ReadSubresource(IMAGE_STORE* store, UINT sub, std::vector<uint8_t>* bytes);
// The framebuffer with the subresource attached (colour or depth), or 0 when it cannot be drawn into.
GLuint SubresourceFramebuffer(IMAGE_STORE* store, UINT sub);
// Bytes of a rectangle's first row start; false when the rectangle is outside or not on block edges.
bool RectOffset(const IMAGE_STORE& store, UINT level, const RECT& rect, size_t* offset);
RECT LevelRect(const IMAGE_STORE& store, UINT level);
// Copies a rectangle between framebuffers (colour, or the mask given), stretched; a linear stretch reads no
// pixel outside the source rectangle (it goes through a copy of just that rectangle, wide: in floats).
void BlitRect(GLuint readFramebuffer, const RECT& from, GLuint drawFramebuffer, const RECT& to, bool linear, bool wide,
              GLbitfield mask = GL_COLOR_BUFFER_BIT);
// Whether the format has more than eight bits a channel (blits through it go in floats).
bool WideFormat(const FORMAT_INFO& info);
HRESULT LockImage(IMAGE_STORE* store, UINT sub, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
HRESULT UnlockImage(IMAGE_STORE* store, UINT sub);

class Device;

// A child of the device: GetDevice answers with it (with a reference of the caller's) while it exists. Children
// hold no reference to it, so that targets the device holds make no cycle.
template <class Interface>
class Child : public Object<Interface> {
 public:
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  Device* device = nullptr;
};

class Surface final : public Child<IDirect3DSurface9> {
 public:
  Surface(std::shared_ptr<IMAGE_STORE> store, UINT level, UINT face)
      : store(std::move(store)), level(level), face(face) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;
  UINT Sub() const { return level + face * store->levels; }
  UINT Width() const { return store->LevelWidth(level); }
  UINT Height() const { return store->LevelHeight(level); }
  const std::shared_ptr<IMAGE_STORE> store;
  const UINT level, face;

 private:
  bool Matches(const GUID& id) const override { return IsEqualGUID(id, IID_IDirect3DSurface9); }
};

// What the three texture kinds share, for SetTexture and UpdateTexture.
class TextureBase {
 public:
  virtual ~TextureBase() = default;
  std::shared_ptr<IMAGE_STORE> store;
};

class Texture final : public Child<IDirect3DTexture9>, public TextureBase {
 public:
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return store->levels; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

 private:
  bool Matches(const GUID& id) const override { return IsEqualGUID(id, IID_IDirect3DTexture9); }
};

class CubeTexture final : public Child<IDirect3DCubeTexture9>, public TextureBase {
 public:
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  DWORD GetLevelCount() override { return store->levels; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
};

class VolumeTexture final : public Child<IDirect3DVolumeTexture9>, public TextureBase {
 public:
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
  DWORD GetLevelCount() override { return store->levels; }
  HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
  HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
  HRESULT UnlockBox(UINT level) override;

 private:
  std::vector<bool> locked_;
  std::vector<DWORD> lockFlags_;
};

TextureBase* TextureOf(IDirect3DBaseTexture9* texture);
Surface* SurfaceOf(IDirect3DSurface9* surface);

// Vertex and index buffers: a GL buffer and the memory locks hand out, written to GL on unlock.
struct BUFFER_STORE {
  GLuint name = 0;
  std::vector<uint8_t> memory;
  DWORD usage = 0;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  bool locked = false;
  UINT lockOffset = 0, lockSize = 0;
  DWORD lockFlags = 0;
};
bool CreateBufferStore(BUFFER_STORE* store, UINT length, DWORD usage, D3DPOOL pool);
HRESULT LockBuffer(BUFFER_STORE* store, UINT offset, UINT size, void** data, DWORD flags);
HRESULT UnlockBuffer(BUFFER_STORE* store);

class VertexBuffer final : public Child<IDirect3DVertexBuffer9> {
 public:
  ~VertexBuffer() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    return LockBuffer(&store, offset, size, data, flags);
  }
  HRESULT Unlock() override { return UnlockBuffer(&store); }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  BUFFER_STORE store;
  DWORD fvf = 0;
};

class IndexBuffer final : public Child<IDirect3DIndexBuffer9> {
 public:
  ~IndexBuffer() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    return LockBuffer(&store, offset, size, data, flags);
  }
  HRESULT Unlock() override { return UnlockBuffer(&store); }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  BUFFER_STORE store;
  D3DFORMAT format = D3DFMT_INDEX16;
};

// One vertex input: the name the shader header uses ("TEXCOORD1"), where it is and how it is read.
struct VERTEX_ELEMENT {
  std::string name;
  UINT stream;
  UINT offset;
  GLint size;
  GLenum type;
  GLboolean normalised;
};

class VertexDeclaration final : public Object<IDirect3DVertexDeclaration9> {
 public:
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
  std::vector<D3DVERTEXELEMENT9> declared;  // with the end marker
  std::vector<VERTEX_ELEMENT> elements;
};

// The elements of a declaration, or false for a type or usage the shim does not read.
bool DeclarationElements(const D3DVERTEXELEMENT9* declared, std::vector<VERTEX_ELEMENT>* elements,
                         std::vector<D3DVERTEXELEMENT9>* copy);
// The elements and vertex size an FVF code describes (stream 0); false for codes the shim does not read.
bool FvfElements(DWORD fvf, std::vector<VERTEX_ELEMENT>* elements, UINT* stride);

// Shader code kept as text: a program is linked for each combination it is drawn in.
class VertexShader final : public Object<IDirect3DVertexShader9> {
 public:
  std::vector<std::string> inputs;
  std::string body;
  uint64_t serial = 0;
};
class PixelShader final : public Object<IDirect3DPixelShader9> {
 public:
  std::string body;
  uint64_t serial = 0;
};

}  // namespace d3d9
