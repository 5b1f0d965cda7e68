// The Direct3D 9 formats the shim takes. The GL client format and type read and write the Direct3D bytes as
// they are (the 32-bit ARGB word as B, G, R, A bytes; the 16-bit words by their bit fields), so locks, uploads
// and read-backs copy rows unchanged. X formats are stored without alpha where GL can render into that, so that
// targets read alpha 255 as Direct3D's do.
#include "platform/d3d9/d3d9_objects.h"
#include "platform/gl/gl_context.h"

#include <map>

namespace d3d9 {
namespace {

constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, Z = GL_ZERO, O = GL_ONE;

const FORMAT_INFO kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, false, {R, G, B, A}, nullptr},
    {D3DFMT_X8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, false, {R, G, B, O}, nullptr},
    {D3DFMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, false, false, {R, G, B, A}, nullptr},
    {D3DFMT_X8B8G8R8, GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, false, false, {R, G, B, O}, nullptr},
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, false, false, false, {R, G, B, O}, nullptr},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false, false, false, {R, G, B, O}, nullptr},
    // Five-bit green goes through six-bit storage and back unchanged; the storage has no alpha to read.
    {D3DFMT_X1R5G5B5, GL_RGB565, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false, false, {R, G, B, O}, nullptr},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false, false, {R, G, B, A}, nullptr},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false, false, {R, G, B, A}, nullptr},
    {D3DFMT_X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false, false, {R, G, B, O}, nullptr},
    {D3DFMT_R3G3B2, GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, 1, false, false, false, {R, G, B, O}, nullptr},
    {D3DFMT_A2B10G10R10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false, false, false, {R, G, B, A}, nullptr},
    {D3DFMT_A2R10G10B10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false, false, false, {R, G, B, A}, nullptr},
    {D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, false, false, false, {R, G, O, O}, nullptr},
    {D3DFMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, false, false, false, {R, G, B, A}, nullptr},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, {Z, Z, Z, R}, nullptr},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, {R, R, R, O}, nullptr},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, false, false, {R, R, R, G}, nullptr},
    {D3DFMT_L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, false, false, false, {R, R, R, O}, nullptr},
    {D3DFMT_V8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, 2, false, false, false, {R, G, O, O}, nullptr},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, false, false, {R, O, O, O}, nullptr},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, false, false, false, {R, G, O, O}, nullptr},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, false, false, {R, G, B, A}, nullptr},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, false, false, false, {R, O, O, O}, nullptr},
    {D3DFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, 8, false, false, false, {R, G, O, O}, nullptr},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, false, false, {R, G, B, A}, nullptr},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true, false, false, {R, G, B, A}, "GL_EXT_texture_compression_s3tc"},
    // Premultiplied DXT2 and DXT4 are stored as DXT3 and DXT5: the blocks are the same, only the meaning differs.
    {D3DFMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true, false, false, {R, G, B, A}, "GL_EXT_texture_compression_s3tc"},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true, false, false, {R, G, B, A}, "GL_EXT_texture_compression_s3tc"},
    {D3DFMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true, false, false, {R, G, B, A}, "GL_EXT_texture_compression_s3tc"},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true, false, false, {R, G, B, A}, "GL_EXT_texture_compression_s3tc"},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, true, false, {R, G, B, A}, nullptr},
    {D3DFMT_D24X8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, true, {R, G, B, A}, nullptr},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, true, {R, G, B, A}, nullptr},
    {D3DFMT_D32, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false, true, false, {R, G, B, A}, nullptr},
};

}  // namespace

const FORMAT_INFO* FindFormat(D3DFORMAT format) {
  for (const FORMAT_INFO& f : kFormats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

bool FormatSampled(const FORMAT_INFO& info) {
  return gl::ContextReady() && (!info.extension || gl::HasExtension(info.extension));
}

bool FormatAttachable(const FORMAT_INFO& info) {
  static std::map<D3DFORMAT, bool> known;
  auto found = known.find(info.format);
  if (found != known.end()) return found->second;
  if (!FormatSampled(info) || info.compressed) return false;
  // A format read through a swizzle that moves or replaces a stored channel (luminance, alpha only, X4R4G4B4's
  // stored alpha) would be drawn into unswizzled: such formats are not targets. The X and missing channels that
  // the storage lacks anyway (X8R8G8B8 as RGB8, G16R16's blue) are no obstacle.
  const GLint* w = info.swizzle;
  if (w[0] != GL_RED || (w[1] != GL_GREEN && w[1] != GL_ONE) || (w[2] != GL_BLUE && w[2] != GL_ONE) ||
      (w[3] != GL_ALPHA && !(w[3] == GL_ONE && info.internalFormat != GL_RGBA4))) {
    known[info.format] = false;
    return false;
  }
  GLint oldTexture = 0, oldFramebuffer = 0;
  GlStateChanged();
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldFramebuffer);
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internalFormat), 4, 4, 0, info.clientFormat, info.clientType,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  const GLenum attachment = !info.depth    ? GL_COLOR_ATTACHMENT0
                            : info.stencil ? GL_DEPTH_STENCIL_ATTACHMENT
                                           : GL_DEPTH_ATTACHMENT;
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
  if (info.depth) glDrawBuffer(GL_NONE);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
  glDeleteFramebuffers(1, &framebuffer);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(oldTexture));
  glDeleteTextures(1, &texture);
  known[info.format] = complete;
  return complete;
}

}  // namespace d3d9
