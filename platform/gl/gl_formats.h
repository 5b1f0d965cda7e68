// The DXGI formats the device takes and how each is held in OpenGL: the internal format, the client format and
// type whose bytes equal the DXGI layout byte for byte (so uploads and read-backs copy rows unchanged), and what
// the format can be used for on this context.
#pragma once

#include "platform/gl/gl_api.h"
#include "platform/include/win_d3d11.h"

#include <cstddef>

namespace gl {

struct FORMAT_INFO {
  DXGI_FORMAT format;
  const char* name;        // the enumerator's name
  GLenum internalFormat;
  GLenum clientFormat;
  GLenum clientType;
  int bytes;               // per pixel, or per 4 x 4 block when compressed
  bool compressed;
  bool depth;              // a depth (or depth-stencil) storage
  bool stencil;
  bool noAlpha;            // alpha reads as 1 (swizzled)
  const char* extension;   // the extension it needs, or null
};

// The entry of a format, or null for one the device does not take.
const FORMAT_INFO* FindFormat(DXGI_FORMAT format);
// The D3D11_FORMAT_SUPPORT bits of a format on the current context (0 when it is not taken here); render-target
// and depth use are checked once with a framebuffer.
UINT FormatSupport(DXGI_FORMAT format);
// Bytes of one row (of blocks when compressed) and the count of rows (block rows) of a width x height image.
size_t RowBytes(const FORMAT_INFO& info, UINT width);
UINT RowCount(const FORMAT_INFO& info, UINT height);

// Vertex attribute formats: components, GL type and normalisation; false for a format vertices cannot use.
bool VertexFormat(DXGI_FORMAT format, GLint* size, GLenum* type, GLboolean* normalised);

}  // namespace gl
