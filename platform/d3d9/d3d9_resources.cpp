// Textures, surfaces and buffers of the Direct3D 9 shim: their storage, locks, uploads and read-backs.
#include "platform/d3d9/d3d9_device.h"
#include "platform/gl/gl_context.h"

#include <algorithm>
#include <cstring>

namespace d3d9 {
namespace {

// Both counters are shared by every device in the process, so a change made for one device makes
// every device send its state again on its next draw.
uint64_t stateGeneration = 1, textureGeneration = 1;

}  // namespace

uint64_t GlStateGeneration() { return stateGeneration; }
uint64_t GlTextureGeneration() { return textureGeneration; }
void GlStateChanged() { ++stateGeneration; }
void GlTextureBindingChanged() { ++textureGeneration; }

// Textures and surfaces hold the store through a shared_ptr, so a Surface handed out by
// GetSurfaceLevel keeps the GL texture alive after its texture is released. The store is destroyed
// with the last of them.
IMAGE_STORE::~IMAGE_STORE() { DestroyStore(this); }

// Compressed formats count whole 4 x 4 blocks across. A 10-pixel-wide DXT1 level has (10 + 3) / 4
// = 3 blocks of 8 bytes, a pitch of 24. Uncompressed rows are the width times the bytes a pixel,
// with no padding.
size_t IMAGE_STORE::RowPitch(UINT level) const {
  const UINT w = LevelWidth(level);
  return format->compressed ? static_cast<size_t>((w + 3) / 4) * format->bytes : static_cast<size_t>(w) * format->bytes;
}

// Compressed formats count block rows. A height of 6 gives 2 and a height of 1 gives 1, so the 1 x
// 1 level of DXT5 takes one 16-byte block.
UINT IMAGE_STORE::Rows(UINT level) const {
  const UINT h = LevelHeight(level);
  return format->compressed ? (h + 3) / 4 : h;
}

// The caller sets format, target, size, levels, faces, pool and usage first. This sizes locks and
// framebuffers to one a subresource, then the shadow memory, then the GL texture.
bool CreateStore(IMAGE_STORE* store) {
  const FORMAT_INFO& f = *store->format;
  // Memory-only pools never get a GL texture. Managed, dynamic and memory-only stores all get a
  // shadow that locks hand out and unlocks upload from.
  const bool memoryOnly = store->pool == D3DPOOL_SYSTEMMEM || store->pool == D3DPOOL_SCRATCH;
  const bool shadow = memoryOnly || store->pool == D3DPOOL_MANAGED || (store->usage & D3DUSAGE_DYNAMIC);
  store->locks.assign(store->Subresources(), IMAGE_LOCK{});
  store->framebuffers.assign(store->Subresources(), 0);
  if (shadow) {
    // Each buffer's size comes from its level alone (sub % levels), so the six faces of a cube
    // level get equal buffers, and a volume level's buffer holds all its slices.
    store->memory.resize(store->Subresources());
    for (UINT sub = 0; sub < store->Subresources(); ++sub)
      store->memory[sub].assign(store->LevelBytes(sub % store->levels), 0);
  }
  // A memory-only store keeps name 0, which UploadRect, UploadLevel3D, SubresourceFramebuffer and
  // ReadSubresource test to stay away from GL.
  if (memoryOnly) {
    store->target = 0;
    return true;
  }
  GlStateChanged();
  // Earlier errors are drained, so that the one check after all levels blames only this creation.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &store->name);
  glBindTexture(store->target, store->name);
  // Base and max level match the levels made, so a texture with a short mip chain is still
  // complete for sampling.
  glTexParameteri(store->target, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(store->target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(store->levels - 1));
  // The swizzle is set once for each texture, and luminance, alpha-only and X formats are read
  // through it on every sample.
  glTexParameteriv(store->target, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
  for (UINT face = 0; face < store->faces; ++face) {
    for (UINT level = 0; level < store->levels; ++level) {
      const GLsizei w = static_cast<GLsizei>(store->LevelWidth(level)),
                    h = static_cast<GLsizei>(store->LevelHeight(level));
      const GLenum target = store->ImageTarget(face);
      if (store->target == GL_TEXTURE_3D) {
        glTexImage3D(target, static_cast<GLint>(level), static_cast<GLint>(f.internalFormat), w, h,
                     static_cast<GLsizei>(store->LevelDepth(level)), 0, f.clientFormat, f.clientType, nullptr);
      } else if (f.compressed) {
        // Compressed levels are allocated empty, but GL still checks the size given against the
        // level's block count, so SliceBytes must match it exactly.
        glCompressedTexImage2D(target, static_cast<GLint>(level), f.internalFormat, w, h, 0,
                               static_cast<GLsizei>(store->SliceBytes(level)), nullptr);
      } else {
        glTexImage2D(target, static_cast<GLint>(level), static_cast<GLint>(f.internalFormat), w, h, 0, f.clientFormat,
                     f.clientType, nullptr);
      }
    }
  }
  // One check covers every level and face. On failure, DestroyStore deletes the partly made
  // texture and sets name to 0, and the caller gets false.
  if (glGetError() != GL_NO_ERROR) {
    DestroyStore(store);
    return false;
  }
  // New default-pool images start black (opaque where the format has no alpha), as cleared video memory.
  if (!f.compressed && !f.depth) {
    // Volume textures are skipped here, and formats that cannot be attached get framebuffer 0 and
    // keep GL's undefined contents. Each cleared subresource keeps the framebuffer made for it, so
    // the first draw into it finds one ready.
    for (UINT sub = 0; sub < store->Subresources() && store->target != GL_TEXTURE_3D; ++sub) {
      if (GLuint fb = SubresourceFramebuffer(store, sub)) {
        GLint old = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &old);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
        // The scissor box would limit the clear, and a masked channel would keep undefined
        // contents. Both would be unsafe to leave as a device set them; the generation already
        // moved on above.
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const float black[4] = {0, 0, 0, 0};
        glClearBufferfv(GL_COLOR, 0, black);
        if (scissor) glEnable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(old));
      }
    }
  }
  return true;
}

// Names are set to 0 after deletion, so a second call deletes nothing. The destructor makes that
// second call after a CreateStore that failed.
void DestroyStore(IMAGE_STORE* store) {
  // A record may hold the names (bound to a unit, attached): they can come back for other objects.
  if (store->name) GlStateChanged();
  // The framebuffers go before the texture they have attached.
  for (GLuint& fb : store->framebuffers) {
    if (fb) glDeleteFramebuffers(1, &fb);
    fb = 0;
  }
  if (store->name) glDeleteTextures(1, &store->name);
  store->name = 0;
}

RECT LevelRect(const IMAGE_STORE& store, UINT level) {
  return RECT{0, 0, static_cast<LONG>(store.LevelWidth(level)), static_cast<LONG>(store.LevelHeight(level))};
}

// Rectangles are half-open: right and bottom may equal the level size, and an empty rectangle is
// refused. On a 16-wide DXT1 level (pitch 32), {4, 8, 12, 16} gives 2 * 32 + 1 * 8 = 72.
bool RectOffset(const IMAGE_STORE& store, UINT level, const RECT& r, size_t* offset) {
  const RECT whole = LevelRect(store, level);
  if (r.left < 0 || r.top < 0 || r.right > whole.right || r.bottom > whole.bottom || r.left >= r.right ||
      r.top >= r.bottom) {
    return false;
  }
  if (store.format->compressed) {
    // Only the start must lie on block edges, so a rectangle may end at a level edge that is not a
    // multiple of 4.
    if ((r.left | r.top) & 3) return false;
    *offset =
        static_cast<size_t>(r.top / 4) * store.RowPitch(level) + static_cast<size_t>(r.left / 4) * store.format->bytes;
  } else {
    *offset = static_cast<size_t>(r.top) * store.RowPitch(level) + static_cast<size_t>(r.left) * store.format->bytes;
  }
  return true;
}

// data points at the rectangle's first row, not at the level's start. A memory-only store or a
// subresource out of range writes nothing.
void UploadRect(IMAGE_STORE* store, UINT sub, const RECT* rect, const uint8_t* data, size_t pitch) {
  if (!store->name || sub >= store->Subresources()) return;
  const FORMAT_INFO& f = *store->format;
  const UINT level = sub % store->levels, face = sub / store->levels;
  const RECT r = rect ? *rect : LevelRect(*store, level);
  const GLsizei w = r.right - r.left, h = r.bottom - r.top;
  // The counts are the rectangle's: an 8 x 8 DXT1 rectangle is 2 rows of 16 bytes.
  const UINT rows = f.compressed ? (static_cast<UINT>(h) + 3) / 4 : static_cast<UINT>(h);
  const size_t rowBytes = f.compressed ? static_cast<size_t>((w + 3) / 4) * f.bytes : static_cast<size_t>(w) * f.bytes;
  // The bind lands on whichever unit is active, so only the texture generation moves on, and
  // framebuffers and other recorded state stay valid.
  GlTextureBindingChanged();
  glBindTexture(store->target, store->name);
  // With alignment 1, GL does not round each row's stride up. A 5-pixel R8G8B8 row of 15 bytes
  // would otherwise be taken as 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (f.compressed) {
    // Compressed rows go packed (GL's row length counts pixels, which blocks do not divide into).
    std::vector<uint8_t> packed(rowBytes * rows);
    for (UINT y = 0; y < rows; ++y) std::memcpy(packed.data() + y * rowBytes, data + y * pitch, rowBytes);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glCompressedTexSubImage2D(store->ImageTarget(face), static_cast<GLint>(level), r.left, r.top, w, h,
                              f.internalFormat, static_cast<GLsizei>(packed.size()), packed.data());
    return;
  }
  // GL reads the rows where they are, pitch bytes apart, when the pitch is a whole number of pixels.
  const bool inPlace = pitch % static_cast<size_t>(f.bytes) == 0;
  std::vector<uint8_t> packed;
  // A pitch of 24 with 3-byte R8G8B8 is a row length of 8 pixels, read in place. A pitch of 25 is
  // no whole number of pixels, so its rows are first copied packed.
  if (!inPlace) {
    packed.resize(rowBytes * rows);
    for (UINT y = 0; y < rows; ++y) std::memcpy(packed.data() + y * rowBytes, data + y * pitch, rowBytes);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, inPlace ? static_cast<GLint>(pitch / static_cast<size_t>(f.bytes)) : 0);
  glTexSubImage2D(store->ImageTarget(face), static_cast<GLint>(level), r.left, r.top, w, h, f.clientFormat,
                  f.clientType, inPlace ? data : packed.data());
  // Row length goes back to 0 so that later unpacks elsewhere read packed rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// The whole level is written from packed rows and slices, which is the layout RowPitch and
// SliceBytes give the shadow that UnlockBox passes in.
void UploadLevel3D(IMAGE_STORE* store, UINT level, const uint8_t* data) {
  if (!store->name) return;
  const FORMAT_INFO& f = *store->format;
  GlTextureBindingChanged();
  glBindTexture(GL_TEXTURE_3D, store->name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage3D(GL_TEXTURE_3D, static_cast<GLint>(level), 0, 0, 0, static_cast<GLsizei>(store->LevelWidth(level)),
                  static_cast<GLsizei>(store->LevelHeight(level)), static_cast<GLsizei>(store->LevelDepth(level)),
                  f.clientFormat, f.clientType, data);
}

namespace {

// Reads a rectangle of an attachable subresource through its framebuffer into out (rows packed); the stored
// channels as Direct3D lays them out (missing alpha reads as 1). False, out untouched, when GL cannot read it: an
// image GL cannot attach has no framebuffer, and reading whatever is bound instead would hand out another
// picture's pixels (or zeros) as this one's.
bool ReadThroughFramebuffer(IMAGE_STORE* store, UINT sub, const RECT& r, std::vector<uint8_t>* out) {
  const FORMAT_INFO& f = *store->format;
  // The framebuffer is 0 for volume, compressed, memory-only and non-attachable images.
  const GLuint framebuffer = SubresourceFramebuffer(store, sub);
  if (!framebuffer) return false;
  // The read binding changes below, and device records may hold it.
  GlStateChanged();
  GLint old = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &old);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  bool read = false;
  if (complete) {
    // Errors are drained so that success reflects glReadPixels alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Sized only once the framebuffer reads; a buffer of the size already is reused.
    out->resize(static_cast<size_t>(r.right - r.left) * static_cast<size_t>(r.bottom - r.top) * f.bytes);
    // The rectangle is taken in GL's coordinates, the same ones uploads use for r.top, so a
    // read-back returns rows in the order they were uploaded.
    glReadPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, f.clientFormat, f.clientType, out->data());
    read = glGetError() == GL_NO_ERROR;
  }
  // Only the read binding was changed, and it goes back to what it was.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(old));
  return read;
}

}  // namespace

// Memory-only stores answer from their memory. Uncompressed 2D and cube images are read through a
// framebuffer, and compressed and volume images are read whole from the texture.
bool ReadSubresource(IMAGE_STORE* store, UINT sub, std::vector<uint8_t>* out) {
  if (sub >= store->Subresources()) return false;
  if (!store->name) {
    *out = store->memory[sub];
    return true;
  }
  const FORMAT_INFO& f = *store->format;
  const UINT level = sub % store->levels, face = sub / store->levels;
  if (!f.compressed && store->target != GL_TEXTURE_3D) {
    return ReadThroughFramebuffer(store, sub, LevelRect(*store, level), out);
  }
  // The read goes into a local buffer, so out is changed only when GL reports no error.
  std::vector<uint8_t> bytes(store->LevelBytes(level));
  while (glGetError() != GL_NO_ERROR) {
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  GlTextureBindingChanged();
  glBindTexture(store->target, store->name);
  // Compressed reads use the face's image target, so a cube face comes back alone. Only volume
  // textures reach the other branch, where the texture's own target names the image and every
  // slice comes back packed.
  if (f.compressed)
    glGetCompressedTexImage(store->ImageTarget(face), static_cast<GLint>(level), bytes.data());
  else
    glGetTexImage(store->target, static_cast<GLint>(level), f.clientFormat, f.clientType, bytes.data());
  if (glGetError() != GL_NO_ERROR) return false;
  *out = std::move(bytes);
  return true;
}

// Framebuffers are made on first use and cached for each subresource. A result of 0 is not cached,
// but FormatAttachable keeps its own answer for each format, so a repeated refusal makes no new GL
// calls.
GLuint SubresourceFramebuffer(IMAGE_STORE* store, UINT sub) {
  if (!store->name || store->target == GL_TEXTURE_3D || store->format->compressed || sub >= store->Subresources()) {
    return 0;
  }
  GLuint& fb = store->framebuffers[sub];
  if (fb) return fb;
  if (!FormatAttachable(*store->format)) return 0;
  GlStateChanged();
  // Bound for reading too: the read buffer set below belongs to the read framebuffer, and set on whichever one was
  // bound it left the back buffer unreadable, every lock of it reading zeros.
  GLint oldDraw = 0, oldRead = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
  // fb refers into store->framebuffers, so the generated name is cached as it is made.
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  const FORMAT_INFO& f = *store->format;
  const GLenum attachment = !f.depth    ? GL_COLOR_ATTACHMENT0
                            : f.stencil ? GL_DEPTH_STENCIL_ATTACHMENT
                                        : GL_DEPTH_ATTACHMENT;
  // The framebuffer is bound to both targets, so attaching through the draw target attaches to it.
  // For sub 7 of a 3-level cube, 7 / 3 = 2 picks the +Y face and 7 % 3 = 1 picks level 1.
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, store->ImageTarget(sub / store->levels), store->name,
                         static_cast<GLint>(sub % store->levels));
  // A depth-only framebuffer whose draw or read buffer names an empty colour attachment can be
  // reported incomplete, so both are set to none.
  if (f.depth) {
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
  // Both bindings go back separately, because the GL_FRAMEBUFFER bind above replaced both.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(oldDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(oldRead));
  return fb;
}

// These are the float, half-float, 16-bit and 10-bit types. Stretches of these types go through an
// RGBA32F copy, so they are not cut to eight bits between the two blits.
bool WideFormat(const FORMAT_INFO& info) {
  return info.clientType == GL_FLOAT || info.clientType == GL_HALF_FLOAT || info.clientType == GL_UNSIGNED_SHORT ||
         info.clientType == GL_UNSIGNED_INT_2_10_10_10_REV;
}

void BlitRect(GLuint readFramebuffer, const RECT& a, GLuint drawFramebuffer, const RECT& b, bool linear, bool wide,
              GLbitfield mask) {
  GlStateChanged();
  // The scissor box clips glBlitFramebuffer. It is left off, and the generation moved on just
  // above.
  glDisable(GL_SCISSOR_TEST);
  const GLsizei w = a.right - a.left, h = a.bottom - a.top;
  const bool scaled = w != b.right - b.left || h != b.bottom - b.top;
  // An unscaled copy reads no neighbouring pixels, so it goes straight across. Point-sampled
  // stretches and blits with a mask other than colour also go straight across.
  if (!linear || !scaled || mask != GL_COLOR_BUFFER_BIT) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
    glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom, mask,
                      linear && scaled ? GL_LINEAR : GL_NEAREST);
    return;
  }
  // GL's linear blit reads past the rectangle's edge where the surface goes on; a copy of the rectangle alone
  // clamps there, as the stretch of just that rectangle does. The copy is kept for the next stretch of the same
  // size (a scaled present stretches the same rectangle every frame).
  static struct {
    // One scratch target serves the whole process. It is reallocated only when the size or the
    // width class changes, so repeated stretches of one size reuse it.
    GLuint texture = 0, framebuffer = 0;
    GLsizei width = 0, height = 0;
    bool wide = false;
  } copy;
  // The texture is made again when its name no longer names a texture. Width and height are set to
  // 0 so that storage is allocated below.
  if (!copy.texture || !glIsTexture(copy.texture)) {
    glGenTextures(1, &copy.texture);
    glGenFramebuffers(1, &copy.framebuffer);
    copy.width = copy.height = 0;
  }
  if (copy.width != w || copy.height != h || copy.wide != wide) {
    glBindTexture(GL_TEXTURE_2D, copy.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, wide ? GL_RGBA32F : GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy.framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy.texture, 0);
    copy.width = w, copy.height = h, copy.wide = wide;
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy.framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
  // The first blit copies the source rectangle exactly to the origin of a texture exactly w x h,
  // so the texture's edges are the rectangle's edges. The second blit's linear filter then clamps
  // there and reads nothing from beyond the rectangle.
  glBlitFramebuffer(a.left, a.top, a.right, a.bottom, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, copy.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
  glBlitFramebuffer(0, 0, w, h, b.left, b.top, b.right, b.bottom, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

// A null rect locks the whole level. Only one lock of a subresource can be open, so a second lock
// without an unlock fails.
HRESULT LockImage(IMAGE_STORE* store, UINT sub, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!locked || sub >= store->Subresources()) return D3DERR_INVALIDCALL;
  IMAGE_LOCK& lock = store->locks[sub];
  if (lock.locked) return D3DERR_INVALIDCALL;
  // Default-pool images without memory lock only when made lockable (render targets, the back buffer).
  if (!store->HasMemory() && !store->lockable) return D3DERR_INVALIDCALL;
  // Depth formats never lock, whatever their pool.
  if (store->format->depth) return D3DERR_INVALIDCALL;
  const UINT level = sub % store->levels;
  const RECT r = rect ? *rect : LevelRect(*store, level);
  size_t offset = 0;
  if (!RectOffset(*store, level, r, &offset)) return D3DERR_INVALIDCALL;
  // With memory, pBits points into the shadow at the rectangle and the pitch is the whole level's.
  // For {8, 4, 16, 8} on a 32-wide A8R8G8B8 level, the pitch is 128 and pBits is memory + 4 * 128
  // + 8 * 4 = memory + 544.
  if (store->HasMemory()) {
    locked->Pitch = static_cast<INT>(store->RowPitch(level));
    locked->pBits = store->memory[sub].data() + offset;
  } else {
    // Only the rectangle is read back (a pixel read locks one pixel), with rows as wide as it is.
    if (store->format->compressed || store->target == GL_TEXTURE_3D ||
        !ReadThroughFramebuffer(store, sub, r, &lock.readBack)) {
      return D3DERR_INVALIDCALL;
    }
    // A read-back has rows as wide as the rectangle: a 3 x 2 lock of a 4-byte format has pitch 12
    // and a 24-byte buffer.
    locked->Pitch = static_cast<INT>(static_cast<size_t>(r.right - r.left) * store->format->bytes);
    locked->pBits = lock.readBack.data();
  }
  // The flags and rectangle are kept for UnlockImage, which uploads that same rectangle.
  lock.locked = true;
  lock.flags = flags;
  lock.rect = r;
  return D3D_OK;
}

HRESULT UnlockImage(IMAGE_STORE* store, UINT sub) {
  if (sub >= store->Subresources() || !store->locks[sub].locked) return D3DERR_INVALIDCALL;
  IMAGE_LOCK& lock = store->locks[sub];
  lock.locked = false;
  const UINT level = sub % store->levels;
  // Read-only locks and memory-only stores send nothing to GL. Otherwise the locked rectangle goes
  // up with the pitch the lock handed out, so each write lands where the caller made it.
  if (!(lock.flags & D3DLOCK_READONLY) && store->name) {
    if (store->HasMemory()) {
      size_t offset = 0;
      // This rectangle passed RectOffset when it was locked, so the result is not checked again.
      RectOffset(*store, level, lock.rect, &offset);
      UploadRect(store, sub, &lock.rect, store->memory[sub].data() + offset, store->RowPitch(level));
    } else {
      UploadRect(store, sub, &lock.rect, lock.readBack.data(),
                 static_cast<size_t>(lock.rect.right - lock.rect.left) * store->format->bytes);
    }
  }
  // A small read-back keeps its buffer for the next lock (pixel reads come one after another); a large one gives
  // its memory back.
  constexpr size_t kKept = 64 * 1024;
  if (lock.readBack.capacity() > kKept) {
    lock.readBack.clear();
    lock.readBack.shrink_to_fit();
  }
  return D3D_OK;
}

template <class Interface>
HRESULT Child<Interface>::GetDevice(IDirect3DDevice9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The device pointer holds no reference, so DeviceAlive is asked first, and a child that
  // outlives its device answers INVALIDCALL.
  if (!device || !DeviceAlive(device)) return D3DERR_INVALIDCALL;
  *out = device;
  // The added reference belongs to the caller, who releases it.
  device->AddRef();
  return D3D_OK;
}
// GetDevice is defined only in this file, so each interface used as a Child is instantiated here.
template class Child<IDirect3DSurface9>;
template class Child<IDirect3DTexture9>;
template class Child<IDirect3DCubeTexture9>;
template class Child<IDirect3DVolumeTexture9>;
template class Child<IDirect3DVertexBuffer9>;
template class Child<IDirect3DIndexBuffer9>;

namespace {

void Describe(const IMAGE_STORE& store, UINT level, D3DRESOURCETYPE type, D3DSURFACE_DESC* desc) {
  *desc = D3DSURFACE_DESC{
      store.format->format,    type, store.usage, store.pool, D3DMULTISAMPLE_NONE, 0, store.LevelWidth(level),
      store.LevelHeight(level)};
}

// Each call makes a new Surface sharing the store. Two calls for one level give two objects that
// share one lock record for it, so a lock through one blocks a lock through the other.
HRESULT HandSurface(Device* device, const std::shared_ptr<IMAGE_STORE>& store, UINT level, UINT face,
                    IDirect3DSurface9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (level >= store->levels || face >= store->faces) return D3DERR_INVALIDCALL;
  auto* surface = new Surface(store, level, face);
  surface->device = device;
  *out = surface;
  return D3D_OK;
}

}  // namespace

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  Describe(*store, level, D3DRTYPE_SURFACE, desc);
  return D3D_OK;
}
HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  return LockImage(store.get(), Sub(), locked, rect, flags);
}
HRESULT Surface::UnlockRect() { return UnlockImage(store.get(), Sub()); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= store->levels) return D3DERR_INVALIDCALL;
  Describe(*store, level, D3DRTYPE_SURFACE, desc);
  return D3D_OK;
}
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  return HandSurface(device, store, level, 0, surface);
}
// A plain texture has one face, so its subresource index is the level itself.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level >= store->levels) return D3DERR_INVALIDCALL;
  return LockImage(store.get(), level, locked, rect, flags);
}
HRESULT Texture::UnlockRect(UINT level) {
  if (level >= store->levels) return D3DERR_INVALIDCALL;
  return UnlockImage(store.get(), level);
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= store->levels) return D3DERR_INVALIDCALL;
  Describe(*store, level, D3DRTYPE_SURFACE, desc);
  return D3D_OK;
}
HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
  return HandSurface(device, store, level, face, surface);
}
HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags) {
  // The subresource index is level + face * levels: face 3 of a 4-level cube at level 2 is 14.
  if (level >= store->levels || face >= 6) return D3DERR_INVALIDCALL;
  return LockImage(store.get(), level + face * store->levels, locked, rect, flags);
}
HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
  if (level >= store->levels || face >= 6) return D3DERR_INVALIDCALL;
  return UnlockImage(store.get(), level + face * store->levels);
}

HRESULT VolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) {
  if (!desc || level >= store->levels) return D3DERR_INVALIDCALL;
  *desc = D3DVOLUME_DESC{
      store->format->format,     D3DRTYPE_VOLUMETEXTURE,  store->usage, store->pool, store->LevelWidth(level),
      store->LevelHeight(level), store->LevelDepth(level)};
  return D3D_OK;
}
// Only volumes with shadow memory lock. The lock state lives on this object, sized on first use to
// the level count, and not in the store's locks.
HRESULT VolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
  if (!locked || level >= store->levels || !store->HasMemory()) return D3DERR_INVALIDCALL;
  locked_.resize(store->levels);
  lockFlags_.resize(store->levels);
  if (locked_[level]) return D3DERR_INVALIDCALL;
  const size_t row = store->RowPitch(level), slice = store->SliceBytes(level);
  size_t offset = 0;
  // A null box locks the whole level at offset 0. Box edges are unsigned and half-open.
  if (box) {
    if (box->Right > store->LevelWidth(level) || box->Bottom > store->LevelHeight(level) ||
        box->Back > store->LevelDepth(level) || box->Left >= box->Right || box->Top >= box->Bottom ||
        box->Front >= box->Back) {
      return D3DERR_INVALIDCALL;
    }
    // On an 8 x 8 x 4 A8R8G8B8 level (row 32, slice 256), front 1, top 2, left 3 gives 256 + 64 +
    // 12 = 332.
    offset = box->Front * slice + box->Top * row + static_cast<size_t>(box->Left) * store->format->bytes;
  }
  locked_[level] = true;
  lockFlags_[level] = flags;
  locked->RowPitch = static_cast<INT>(row);
  locked->SlicePitch = static_cast<INT>(slice);
  locked->pBits = store->memory[level].data() + offset;
  return D3D_OK;
}
HRESULT VolumeTexture::UnlockBox(UINT level) {
  if (level >= locked_.size() || !locked_[level]) return D3DERR_INVALIDCALL;
  locked_[level] = false;
  // The whole level goes up, whatever box was locked.
  if (!(lockFlags_[level] & D3DLOCK_READONLY)) UploadLevel3D(store.get(), level, store->memory[level].data());
  return D3D_OK;
}

// dynamic_cast gives null for a null pointer or an object of another type.
TextureBase* TextureOf(IDirect3DBaseTexture9* texture) { return dynamic_cast<TextureBase*>(texture); }
Surface* SurfaceOf(IDirect3DSurface9* surface) { return dynamic_cast<Surface*>(surface); }

// memory holds the full length, zeroed, and every pool but scratch also gets a GL buffer of that
// length.
bool CreateBufferStore(BUFFER_STORE* store, UINT length, DWORD usage, D3DPOOL pool) {
  store->memory.assign(length, 0);
  store->usage = usage;
  store->pool = pool;
  if (pool == D3DPOOL_SCRATCH) return true;
  // System-memory buffers are drawn from as well: they get a GL buffer that their unlocks fill like the others.
  glGenBuffers(1, &store->name);
  // Draws do not read the copy-write target, so binding there disturbs no array or element binding
  // and moves no generation on.
  glBindBuffer(GL_COPY_WRITE_BUFFER, store->name);
  glBufferData(GL_COPY_WRITE_BUFFER, length, nullptr, usage & D3DUSAGE_DYNAMIC ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  return true;
}

// An offset and size both of 0 lock everything. Writing the test as size > length - offset keeps
// offset + size from overflowing: offset 16 with size 0xFFFFFFF8 on a 64-byte buffer fails.
HRESULT LockBuffer(BUFFER_STORE* store, UINT offset, UINT size, void** data, DWORD flags) {
  if (!data || store->locked) return D3DERR_INVALIDCALL;
  const UINT length = static_cast<UINT>(store->memory.size());
  if (size == 0 && offset == 0) size = length;
  if (offset > length || size > length - offset) return D3DERR_INVALIDCALL;
  store->locked = true;
  store->lockOffset = offset;
  store->lockSize = size;
  store->lockFlags = flags;
  *data = store->memory.data() + offset;
  return D3D_OK;
}

HRESULT UnlockBuffer(BUFFER_STORE* store) {
  if (!store->locked) return D3DERR_INVALIDCALL;
  store->locked = false;
  // Scratch buffers (name 0) and read-only locks send nothing to GL.
  if (!store->name || (store->lockFlags & D3DLOCK_READONLY)) return D3D_OK;
  glBindBuffer(GL_COPY_WRITE_BUFFER, store->name);
  // With a discard, the buffer's storage is replaced. A whole-buffer lock fills the new storage at
  // once, and a partial lock leaves it undefined except for the range sent below.
  if (store->lockFlags & D3DLOCK_DISCARD) {
    // Orphaning: the draws still reading the old contents keep them. Only the locked range has contents the
    // caller may rely on, so only it goes up; a lock of the whole buffer goes up with the new storage.
    const bool whole = store->lockOffset == 0 && store->lockSize == store->memory.size();
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(store->memory.size()),
                 whole ? store->memory.data() : nullptr, GL_STREAM_DRAW);
    if (whole) return D3D_OK;
  }
  // Only the locked range is sent: a lock of 32 bytes at offset 64 sends bytes 64 to 95.
  glBufferSubData(GL_COPY_WRITE_BUFFER, store->lockOffset, store->lockSize, store->memory.data() + store->lockOffset);
  return D3D_OK;
}

// Deleting the name moves the generation on, because a device record may hold it as bound and GL
// may hand the name out again.
VertexBuffer::~VertexBuffer() {
  if (store.name) glDeleteBuffers(1, &store.name), GlStateChanged();
}
HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = D3DVERTEXBUFFER_DESC{static_cast<D3DFORMAT>(100),
                               D3DRTYPE_VERTEXBUFFER,
                               store.usage,
                               store.pool,
                               static_cast<UINT>(store.memory.size()),
                               fvf};
  return D3D_OK;
}

IndexBuffer::~IndexBuffer() {
  if (store.name) glDeleteBuffers(1, &store.name), GlStateChanged();
}
HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = D3DINDEXBUFFER_DESC{format, D3DRTYPE_INDEXBUFFER, store.usage, store.pool,
                              static_cast<UINT>(store.memory.size())};
  return D3D_OK;
}

// With out null, only the count is answered, so a caller can size its array first. The count
// includes the end marker.
HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) {
  if (!count) return D3DERR_INVALIDCALL;
  if (out) std::copy(declared.begin(), declared.end(), out);
  *count = static_cast<UINT>(declared.size());
  return D3D_OK;
}

namespace {

// size is GL's component count, except for D3DCOLOR, which passes GL_BGRA as the size. bytes is
// how much the element takes in a vertex.
bool DeclType(uint8_t type, GLint* size, GLenum* glType, GLboolean* normalised, UINT* bytes) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1:
      *size = 1, *glType = GL_FLOAT, *normalised = GL_FALSE, *bytes = 4;
      return true;
    case D3DDECLTYPE_FLOAT2:
      *size = 2, *glType = GL_FLOAT, *normalised = GL_FALSE, *bytes = 8;
      return true;
    case D3DDECLTYPE_FLOAT3:
      *size = 3, *glType = GL_FLOAT, *normalised = GL_FALSE, *bytes = 12;
      return true;
    case D3DDECLTYPE_FLOAT4:
      *size = 4, *glType = GL_FLOAT, *normalised = GL_FALSE, *bytes = 16;
      return true;
    // The colour word 0xAARRGGBB is the bytes B, G, R, A: GL's BGRA attribute.
    case D3DDECLTYPE_D3DCOLOR:
      *size = GL_BGRA, *glType = GL_UNSIGNED_BYTE, *normalised = GL_TRUE, *bytes = 4;
      return true;
    case D3DDECLTYPE_UBYTE4:
      *size = 4, *glType = GL_UNSIGNED_BYTE, *normalised = GL_FALSE, *bytes = 4;
      return true;
    case D3DDECLTYPE_UBYTE4N:
      *size = 4, *glType = GL_UNSIGNED_BYTE, *normalised = GL_TRUE, *bytes = 4;
      return true;
    case D3DDECLTYPE_SHORT2:
      *size = 2, *glType = GL_SHORT, *normalised = GL_FALSE, *bytes = 4;
      return true;
    case D3DDECLTYPE_SHORT4:
      *size = 4, *glType = GL_SHORT, *normalised = GL_FALSE, *bytes = 8;
      return true;
    case D3DDECLTYPE_SHORT2N:
      *size = 2, *glType = GL_SHORT, *normalised = GL_TRUE, *bytes = 4;
      return true;
    case D3DDECLTYPE_SHORT4N:
      *size = 4, *glType = GL_SHORT, *normalised = GL_TRUE, *bytes = 8;
      return true;
    case D3DDECLTYPE_USHORT2N:
      *size = 2, *glType = GL_UNSIGNED_SHORT, *normalised = GL_TRUE, *bytes = 4;
      return true;
    case D3DDECLTYPE_USHORT4N:
      *size = 4, *glType = GL_UNSIGNED_SHORT, *normalised = GL_TRUE, *bytes = 8;
      return true;
    case D3DDECLTYPE_FLOAT16_2:
      *size = 2, *glType = GL_HALF_FLOAT, *normalised = GL_FALSE, *bytes = 4;
      return true;
    case D3DDECLTYPE_FLOAT16_4:
      *size = 4, *glType = GL_HALF_FLOAT, *normalised = GL_FALSE, *bytes = 8;
      return true;
    default:
      return false;
  }
}

const char* UsageName(uint8_t usage) {
  switch (usage) {
    case D3DDECLUSAGE_POSITION:
      return "POSITION";
    case D3DDECLUSAGE_BLENDWEIGHT:
      return "BLENDWEIGHT";
    case D3DDECLUSAGE_BLENDINDICES:
      return "BLENDINDICES";
    case D3DDECLUSAGE_NORMAL:
      return "NORMAL";
    case D3DDECLUSAGE_PSIZE:
      return "PSIZE";
    case D3DDECLUSAGE_TEXCOORD:
      return "TEXCOORD";
    case D3DDECLUSAGE_TANGENT:
      return "TANGENT";
    case D3DDECLUSAGE_BINORMAL:
      return "BINORMAL";
    case D3DDECLUSAGE_POSITIONT:
      return "POSITIONT";
    case D3DDECLUSAGE_COLOR:
      return "COLOR";
    case D3DDECLUSAGE_FOG:
      return "FOG";
    default:
      return nullptr;
  }
}

}  // namespace

// The walk goes to the end marker, which copy keeps as its last entry. elements gets one entry for
// each element before the marker.
bool DeclarationElements(const D3DVERTEXELEMENT9* declared, std::vector<VERTEX_ELEMENT>* elements,
                         std::vector<D3DVERTEXELEMENT9>* copy) {
  if (!declared) return false;
  for (size_t i = 0;; ++i) {
    const D3DVERTEXELEMENT9& e = declared[i];
    copy->push_back(e);
    if (e.Stream == 0xFF) return true;
    // The walk refuses a declaration with more than 64 elements before its marker, or a stream
    // index of 16 or more.
    if (i >= 64 || e.Stream >= 16) return false;
    VERTEX_ELEMENT v{};
    UINT bytes = 0;
    const char* usage = UsageName(e.Usage);
    // An unknown usage, a method other than default, or an unread type ends the walk with false.
    // copy and elements keep what was pushed before it.
    if (!usage || e.Method != D3DDECLMETHOD_DEFAULT || !DeclType(e.Type, &v.size, &v.type, &v.normalised, &bytes)) {
      return false;
    }
    // The usage index is appended: NORMAL with index 0 becomes NORMAL0.
    v.name = std::string(usage) + std::to_string(e.UsageIndex);
    v.stream = e.Stream;
    v.offset = e.Offset;
    elements->push_back(v);
  }
}

// Elements follow FVF order and offsets are running totals. XYZ | DIFFUSE with one texture set
// gives POSITION0 at 0, COLOR0 at 12, TEXCOORD0 at 16, and a stride of 24.
bool FvfElements(DWORD fvf, std::vector<VERTEX_ELEMENT>* elements, UINT* stride) {
  UINT offset = 0;
  auto add = [&](const char* name, uint8_t type) {
    VERTEX_ELEMENT v{};
    UINT bytes = 0;
    // Every type passed here is one that DeclType knows, so bytes is always set.
    DeclType(type, &v.size, &v.type, &v.normalised, &bytes);
    v.name = name;
    v.stream = 0;
    v.offset = offset;
    offset += bytes;
    elements->push_back(v);
  };
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
      add("POSITION0", D3DDECLTYPE_FLOAT3);
      break;
    case D3DFVF_XYZRHW:
      add("POSITIONT0", D3DDECLTYPE_FLOAT4);
      break;
    case D3DFVF_XYZW:
      add("POSITION0", D3DDECLTYPE_FLOAT4);
      break;
    case 0:
      break;
    default:
      return false;  // blend weights are not read
  }
  if (fvf & D3DFVF_NORMAL) add("NORMAL0", D3DDECLTYPE_FLOAT3);
  if (fvf & D3DFVF_PSIZE) add("PSIZE0", D3DDECLTYPE_FLOAT1);
  if (fvf & D3DFVF_DIFFUSE) add("COLOR0", D3DDECLTYPE_D3DCOLOR);
  if (fvf & D3DFVF_SPECULAR) add("COLOR1", D3DDECLTYPE_D3DCOLOR);
  // The set count comes from its own bit field, and more than 8 sets is refused.
  const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (sets > 8) return false;
  for (DWORD n = 0; n < sets; ++n) {
    // Each set has two format bits, starting at bit 16. Values 0 to 3 pick two, three, four or one
    // float: bits 18 and 19 holding 1 make TEXCOORD1 three floats.
    static const uint8_t kSizes[] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
    add(("TEXCOORD" + std::to_string(n)).c_str(), kSizes[(fvf >> (16 + 2 * n)) & 3]);
  }
  *stride = offset;
  return true;
}

}  // namespace d3d9
