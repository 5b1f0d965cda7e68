// The format table: each DXGI format with the GL storage and client layout that keep its bytes as they are.
#include "platform/gl/gl_formats.h"

#include "platform/gl/gl_context.h"

#include <map>

namespace gl {
namespace {

// Each row gives, in order: the DXGI format, its name, the GL internal format, the client format
// and type, the byte count, and the compressed, depth, stencil and noAlpha flags, then the
// extension it needs. Compressed rows leave the client format and type at 0, and their byte count
// is per 4 x 4 block. B8G8R8X8 differs from B8G8R8A8 only by the noAlpha flag. Every format
// appears once, so the first match FindFormat returns is the only one.
const FORMAT_INFO kFormats[] = {
    {DXGI_FORMAT_R8G8B8A8_UNORM, "DXGI_FORMAT_R8G8B8A8_UNORM", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, false, false, false, nullptr},
    {DXGI_FORMAT_B8G8R8A8_UNORM, "DXGI_FORMAT_B8G8R8A8_UNORM", GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, false, false, nullptr},
    {DXGI_FORMAT_B8G8R8X8_UNORM, "DXGI_FORMAT_B8G8R8X8_UNORM", GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, false, true, nullptr},
    {DXGI_FORMAT_B5G6R5_UNORM, "DXGI_FORMAT_B5G6R5_UNORM", GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false, false, false, false, nullptr},
    {DXGI_FORMAT_B5G5R5A1_UNORM, "DXGI_FORMAT_B5G5R5A1_UNORM", GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false, false, false, nullptr},
    {DXGI_FORMAT_B4G4R4A4_UNORM, "DXGI_FORMAT_B4G4R4A4_UNORM", GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false, false, false, nullptr},
    {DXGI_FORMAT_R8_UNORM, "DXGI_FORMAT_R8_UNORM", GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, false, nullptr},
    {DXGI_FORMAT_R8G8_UNORM, "DXGI_FORMAT_R8G8_UNORM", GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, false, false, false, nullptr},
    {DXGI_FORMAT_R16_UNORM, "DXGI_FORMAT_R16_UNORM", GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, false, false, false, false, nullptr},
    {DXGI_FORMAT_R16G16_UNORM, "DXGI_FORMAT_R16G16_UNORM", GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, false, false, false, false, nullptr},
    {DXGI_FORMAT_R16G16B16A16_UNORM, "DXGI_FORMAT_R16G16B16A16_UNORM", GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, false, false, false, false, nullptr},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, "DXGI_FORMAT_R16G16B16A16_FLOAT", GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, false, false, false, nullptr},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, "DXGI_FORMAT_R32G32B32A32_FLOAT", GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, false, false, false, nullptr},
    {DXGI_FORMAT_R16_FLOAT, "DXGI_FORMAT_R16_FLOAT", GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, false, false, false, nullptr},
    {DXGI_FORMAT_R16G16_FLOAT, "DXGI_FORMAT_R16G16_FLOAT", GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, false, false, false, false, nullptr},
    {DXGI_FORMAT_R32_FLOAT, "DXGI_FORMAT_R32_FLOAT", GL_R32F, GL_RED, GL_FLOAT, 4, false, false, false, false, nullptr},
    {DXGI_FORMAT_R32G32_FLOAT, "DXGI_FORMAT_R32G32_FLOAT", GL_RG32F, GL_RG, GL_FLOAT, 8, false, false, false, false, nullptr},
    // Depth storages: the typeless forms are the textures whose views read the depth as R16/R24/R32.
    {DXGI_FORMAT_D16_UNORM, "DXGI_FORMAT_D16_UNORM", GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, true, false, false, nullptr},
    {DXGI_FORMAT_R24G8_TYPELESS, "DXGI_FORMAT_R24G8_TYPELESS", GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, true, false, nullptr},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, "DXGI_FORMAT_D24_UNORM_S8_UINT", GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, true, false, nullptr},
    {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, "DXGI_FORMAT_R24_UNORM_X8_TYPELESS", GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, true, false, nullptr},
    {DXGI_FORMAT_R32_TYPELESS, "DXGI_FORMAT_R32_TYPELESS", GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false, true, false, false, nullptr},
    {DXGI_FORMAT_D32_FLOAT, "DXGI_FORMAT_D32_FLOAT", GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false, true, false, false, nullptr},
    {DXGI_FORMAT_BC1_UNORM, "DXGI_FORMAT_BC1_UNORM", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true, false, false, false, "GL_EXT_texture_compression_s3tc"},
    {DXGI_FORMAT_BC2_UNORM, "DXGI_FORMAT_BC2_UNORM", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true, false, false, false, "GL_EXT_texture_compression_s3tc"},
    {DXGI_FORMAT_BC3_UNORM, "DXGI_FORMAT_BC3_UNORM", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true, false, false, false, "GL_EXT_texture_compression_s3tc"},
    {DXGI_FORMAT_BC7_UNORM, "DXGI_FORMAT_BC7_UNORM", GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 16, true, false, false, false, "GL_ARB_texture_compression_bptc"},
    {DXGI_FORMAT_BC7_UNORM_SRGB, "DXGI_FORMAT_BC7_UNORM_SRGB", GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0, 16, true, false, false, false, "GL_ARB_texture_compression_bptc"},
};

// Whether a 4 x 4 texture of the format makes a complete framebuffer as colour (or depth) attachment.
bool Attachable(const FORMAT_INFO& info) {
  // The current 2D texture and draw framebuffer bindings are saved so the probe can rebind them at
  // the end and leave the caller's state as it found it.
  GLint oldTexture = 0, oldFramebuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldFramebuffer);
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // A null pointer allocates the 4 x 4 storage without uploading anything. Only depth formats and
  // uncompressed colour formats reach here, so the client format and type are always real values.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internalFormat), 4, 4, 0, info.clientFormat, info.clientType,
               nullptr);
  // This limits the texture to level 0, the only level given storage.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  // Colour formats attach as colour 0. Depth rows with the stencil flag attach as depth-stencil,
  // and the others as depth alone. For example, D24_UNORM_S8_UINT gives
  // GL_DEPTH_STENCIL_ATTACHMENT and D16_UNORM gives GL_DEPTH_ATTACHMENT.
  const GLenum attachment = !info.depth ? GL_COLOR_ATTACHMENT0 : info.stencil ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                              : GL_DEPTH_ATTACHMENT;
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
  if (info.depth) {
    // A depth-only framebuffer has no colour buffer to draw to. The draw-buffer setting belongs to
    // the temporary framebuffer, so deleting it discards the setting too.
    glDrawBuffer(GL_NONE);
  }
  // The status must be read while the probe framebuffer is still bound, before the old binding
  // comes back.
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // The old objects are rebound before the probe objects are deleted. The bindings then end up as
  // they were, not reset to 0.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
  glDeleteFramebuffers(1, &framebuffer);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(oldTexture));
  glDeleteTextures(1, &texture);
  return complete;
}

}  // namespace

// This is a linear search of the table. Formats absent from it, such as R16_UINT, give null.
const FORMAT_INFO* FindFormat(DXGI_FORMAT format) {
  for (const FORMAT_INFO& f : kFormats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

UINT FormatSupport(DXGI_FORMAT format) {
  // Results are kept per format for the life of the process, so the framebuffer probe runs at most
  // once per format once a context exists.
  static std::map<DXGI_FORMAT, UINT> known;
  auto found = known.find(format);
  if (found != known.end()) return found->second;
  UINT bits = 0;
  const FORMAT_INFO* info = FindFormat(format);
  // Texture bits need three things: a table entry, a ready context, and the entry's extension if
  // it names one. For example, BC7 without GL_ARB_texture_compression_bptc gets no texture bits.
  if (info && ContextReady() && (!info->extension || HasExtension(info->extension))) {
    if (info->depth) {
      // Depth formats get neither cube, 3D nor mip bits. Depth-stencil use depends on the
      // framebuffer probe.
      bits = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
      if (Attachable(*info)) bits |= D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
    } else {
      bits = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_TEXTURECUBE | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE |
             D3D11_FORMAT_SUPPORT_MIP | D3D11_FORMAT_SUPPORT_CPU_LOCKABLE;
      // Compressed formats skip 3D use and the probe, so they never report render-target or blend
      // use.
      if (!info->compressed) {
        bits |= D3D11_FORMAT_SUPPORT_TEXTURE3D;
        if (Attachable(*info)) bits |= D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_BLENDABLE;
      }
    }
  }
  // The index formats are not in the table and need no context, so they get buffer bits in every
  // case.
  if (format == DXGI_FORMAT_R16_UINT || format == DXGI_FORMAT_R32_UINT) {
    bits |= D3D11_FORMAT_SUPPORT_BUFFER | D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER;
  }
  // Only VertexFormat's result is used here; the values it writes are thrown away.
  GLint size;
  GLenum type;
  GLboolean normalised;
  if (VertexFormat(format, &size, &type, &normalised)) bits |= D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER;
  // A result made before the context is ready is returned but not stored. For example, R32_FLOAT
  // queried too early reports only its vertex bit, and a later call recomputes it with texture
  // bits.
  if (ContextReady()) known[format] = bits;
  return bits;
}

// For BC1 at width 10, there are (10 + 3) / 4 = 3 blocks of 8 bytes, so 24 bytes. For B5G6R5 at
// width 10, it is 10 x 2 = 20 bytes. Width 0 gives 0.
size_t RowBytes(const FORMAT_INFO& info, UINT width) {
  if (info.compressed) return static_cast<size_t>((width + 3) / 4) * info.bytes;
  return static_cast<size_t>(width) * info.bytes;
}

// Compressed heights round up to whole block rows: height 5 gives (5 + 3) / 4 = 2. Other formats
// return the height unchanged.
UINT RowCount(const FORMAT_INFO& info, UINT height) { return info.compressed ? (height + 3) / 4 : height; }

// The outputs are written only when the result is true.
bool VertexFormat(DXGI_FORMAT format, GLint* size, GLenum* type, GLboolean* normalised) {
  switch (format) {
    case DXGI_FORMAT_R32G32B32A32_FLOAT: *size = 4, *type = GL_FLOAT, *normalised = GL_FALSE; return true;
    case DXGI_FORMAT_R32G32B32_FLOAT: *size = 3, *type = GL_FLOAT, *normalised = GL_FALSE; return true;
    case DXGI_FORMAT_R32G32_FLOAT: *size = 2, *type = GL_FLOAT, *normalised = GL_FALSE; return true;
    case DXGI_FORMAT_R32_FLOAT: *size = 1, *type = GL_FLOAT, *normalised = GL_FALSE; return true;
    // The bytes are normalised, so the shader's vec4 input sees 0..1.
    case DXGI_FORMAT_R8G8B8A8_UNORM: *size = 4, *type = GL_UNSIGNED_BYTE, *normalised = GL_TRUE; return true;
    // The colour word 0xAARRGGBB: GL reads the bytes B, G, R, A in that order as its BGRA attribute.
    case DXGI_FORMAT_B8G8R8A8_UNORM: *size = GL_BGRA, *type = GL_UNSIGNED_BYTE, *normalised = GL_TRUE; return true;
    // Indices arrive as floats of the same values (the inputs are all vec4).
    case DXGI_FORMAT_R8G8B8A8_UINT: *size = 4, *type = GL_UNSIGNED_BYTE, *normalised = GL_FALSE; return true;
    case DXGI_FORMAT_R16G16_FLOAT: *size = 2, *type = GL_HALF_FLOAT, *normalised = GL_FALSE; return true;
    // Any other format, including every depth and compressed one, is not a vertex format.
    default: return false;
  }
}

}  // namespace gl
