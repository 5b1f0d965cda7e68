// Drawing: the vertex inputs, the program (the shim's vertex stage or the program's own vertex shader, the stage
// cascade or the program's own pixel shader), and Direct3D 9's render and sampler states sent to GL.
#include "platform/d3d9/d3d9_device.h"

#include "platform/gl/gl_context.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace d3d9 {
namespace {

GLenum BlendFactor(DWORD b, bool source) {
  switch (b) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_ONE:
      return GL_ONE;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    // The two "both" factors set the destination's factor too (source alpha and its inverse).
    case D3DBLEND_BOTHSRCALPHA:
      return source ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_BOTHINVSRCALPHA:
      return source ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    case D3DBLEND_BLENDFACTOR:
      return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
      return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
      return source ? GL_ONE : GL_ZERO;
  }
}

GLenum BlendEquation(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
      return GL_MIN;
    case D3DBLENDOP_MAX:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

GLenum Comparison(DWORD f) {
  static const GLenum table[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? table[f] : GL_ALWAYS;
}

GLenum StencilOp(DWORD op) {
  static const GLenum table[] = {GL_KEEP,      GL_KEEP,      GL_ZERO,   GL_REPLACE, GL_INCR,
                                 GL_DECR,      GL_INVERT,    GL_INCR_WRAP, GL_DECR_WRAP};
  return op <= 8 ? table[op] : GL_KEEP;
}

// The stencil test of one of GL's faces from the render states: the clockwise triangles' states, or the two-sided
// mode's counter-clockwise ones. Direct3D's clockwise triangles are GL's front faces (see the winding below).
void ApplyStencilFace(const DWORD* rs, GLenum face, bool counterClockwise) {
  const DWORD fail = counterClockwise ? rs[D3DRS_CCW_STENCILFAIL] : rs[D3DRS_STENCILFAIL];
  const DWORD depthFail = counterClockwise ? rs[D3DRS_CCW_STENCILZFAIL] : rs[D3DRS_STENCILZFAIL];
  const DWORD pass = counterClockwise ? rs[D3DRS_CCW_STENCILPASS] : rs[D3DRS_STENCILPASS];
  const DWORD function = counterClockwise ? rs[D3DRS_CCW_STENCILFUNC] : rs[D3DRS_STENCILFUNC];
  glStencilFuncSeparate(face, Comparison(function), static_cast<GLint>(rs[D3DRS_STENCILREF] & 0xFF),
                        static_cast<GLuint>(rs[D3DRS_STENCILMASK]));
  glStencilOpSeparate(face, StencilOp(fail), StencilOp(depthFail), StencilOp(pass));
}

// The GL viewport width for pre-transformed vertices on a target n pixels wide: the smallest power of two covering
// it, so that the pixel-to-clip scale of the target uniform and GL's clip-to-window one are exact and a vertex on
// a pixel's edge stays on it. Rounded by a few millionths to the left of it, the right end of a span line (a
// pixel's right edge) left out the span's last pixel on the left of the target. n itself where the device's
// viewport cannot be that wide.
UINT ExactViewportSide(UINT n) {
  static const GLint largest = [] {
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    return std::min(dims[0], dims[1]);
  }();
  UINT side = 1;
  while (side < n) side <<= 1;
  return side <= static_cast<UINT>(largest) ? side : n;
}

GLint Wrap(DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
      return GL_MIRROR_CLAMP_TO_EDGE;
    default:
      return GL_REPEAT;
  }
}

bool PrimitiveMode(D3DPRIMITIVETYPE type, UINT count, GLenum* mode, GLsizei* vertices) {
  switch (type) {
    case D3DPT_POINTLIST:
      *mode = GL_POINTS, *vertices = static_cast<GLsizei>(count);
      return true;
    case D3DPT_LINELIST:
      *mode = GL_LINES, *vertices = static_cast<GLsizei>(count * 2);
      return true;
    case D3DPT_LINESTRIP:
      *mode = GL_LINE_STRIP, *vertices = static_cast<GLsizei>(count + 1);
      return true;
    case D3DPT_TRIANGLELIST:
      *mode = GL_TRIANGLES, *vertices = static_cast<GLsizei>(count * 3);
      return true;
    case D3DPT_TRIANGLESTRIP:
      *mode = GL_TRIANGLE_STRIP, *vertices = static_cast<GLsizei>(count + 2);
      return true;
    case D3DPT_TRIANGLEFAN:
      *mode = GL_TRIANGLE_FAN, *vertices = static_cast<GLsizei>(count + 2);
      return true;
    default:
      return false;
  }
}

void ColourFloats(D3DCOLOR c, float out[4]) {
  out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(c & 0xFF) / 255.0f;
  out[3] = static_cast<float>(c >> 24) / 255.0f;
}

uint8_t TextureKind(IDirect3DBaseTexture9* texture) {
  TextureBase* t = texture ? TextureOf(texture) : nullptr;
  if (!t) return 0;
  switch (t->store->target) {
    case GL_TEXTURE_2D:
      return 1;
    case GL_TEXTURE_CUBE_MAP:
      return 2;
    case GL_TEXTURE_3D:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

HRESULT Device::Fail(const std::string& why) {
  gl::LogOnce("d3d9: draw refused with D3DERR_INVALIDCALL: " + why);
  return D3DERR_INVALIDCALL;
}

GLuint Device::CompileCached(const std::string& key, gl::ShaderStage stage, const std::vector<std::string>& inputs,
                             const std::string& body, std::string* error) {
  auto found = shaders_.find(key);
  if (found != shaders_.end()) return found->second;
  gl::SHADER_SOURCE source{stage, inputs, body};
  const GLuint shader = gl::CompileShader(source, error);
  if (shader) shaders_[key] = shader;
  return shader;
}

GLuint Device::CachedShader(const std::string& key) const {
  auto found = shaders_.find(key);
  return found == shaders_.end() ? 0 : found->second;
}

bool Device::ElementsOfDraw(const std::vector<VERTEX_ELEMENT>** elements, std::string* error) {
  if (declaration_) {
    *elements = &declaration_->elements;
    return true;
  }
  // The elements of the last FVF are kept, so that draws with one FVF do not build them again.
  UINT stride = 0;
  if (fvf_ && fvf_ != fvfOfElements_) fvfElements_.clear();
  if (fvf_ && (fvf_ == fvfOfElements_ || FvfElements(fvf_, &fvfElements_, &stride))) {
    fvfOfElements_ = fvf_;
    *elements = &fvfElements_;
    return true;
  }
  fvfOfElements_ = 0;
  *error = "no vertex declaration or FVF is set";
  return false;
}

namespace {

// Appends a number in decimal without a temporary string.
void AppendNumber(std::string* out, uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
  out->append(digits, end);
}

}  // namespace

// The keys are built in the device's own strings and every shader text only on a miss, so that a draw whose
// program exists already allocates nothing.
LINKED_PROGRAM* Device::ChooseProgram(bool transformed, const std::vector<VERTEX_ELEMENT>& elements,
                                            std::string* error) {
  const bool flat = renderStates_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  std::string& vsKey = vsKey_;
  std::string& psKey = psKey_;
  const std::vector<std::string>* inputs = nullptr;
  GLuint vs = 0, ps = 0;
  if (vertexShader_) {
    vsKey.assign("vs");
    AppendNumber(&vsKey, vertexShader_->serial);
    inputs = &vertexShader_->inputs;
    vs = CachedShader(vsKey);
    if (!vs) vs = CompileCached(vsKey, gl::ShaderStage::kVertex, *inputs, WrapVertexShader(vertexShader_->body), error);
  } else if (transformed) {
    vsKey.assign("vsT");
    if (transformedInputs_.empty()) {
      gl::SHADER_SOURCE header;
      gl::ParseShader(kTransformedVertexHeader, std::strlen(kTransformedVertexHeader), &header, error);
      transformedInputs_ = header.inputs;
    }
    inputs = &transformedInputs_;
    vs = CachedShader(vsKey);
    if (!vs) vs = CompileCached(vsKey, gl::ShaderStage::kVertex, *inputs, kTransformedVertexBody, error);
  } else {
    *error = "fixed-function transform and lighting of untransformed vertices is not provided";
    return nullptr;
  }
  if (!vs) return nullptr;
  if (pixelShader_) {
    psKey.assign("ps");
    AppendNumber(&psKey, pixelShader_->serial);
    psKey += flat ? 'f' : 'g';
    ps = CachedShader(psKey);
    if (!ps) ps = CompileCached(psKey, gl::ShaderStage::kPixel, {}, WrapPixelShader(pixelShader_->body, flat), error);
  } else {
    if (renderStates_[D3DRS_FOGENABLE]) {
      *error = "fog is not provided";
      return nullptr;
    }
    STAGE_PROGRAM_KEY key;
    key.flat = flat;
    key.specular = renderStates_[D3DRS_SPECULARENABLE] != 0;
    key.alphaFunc = renderStates_[D3DRS_ALPHATESTENABLE] && renderStates_[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS
                        ? renderStates_[D3DRS_ALPHAFUNC]
                        : 0;
    for (int s = 0; s < kStages && stageStates_[s][D3DTSS_COLOROP] != D3DTOP_DISABLE; ++s) {
      const DWORD* st = stageStates_[s];
      key.stages[static_cast<size_t>(s)] = STAGE_SETTING{
          st[D3DTSS_COLOROP],   st[D3DTSS_COLORARG1],     st[D3DTSS_COLORARG2],
          st[D3DTSS_ALPHAOP],   st[D3DTSS_ALPHAARG1],     st[D3DTSS_ALPHAARG2],
          st[D3DTSS_RESULTARG], st[D3DTSS_TEXCOORDINDEX], TextureKind(textures_[static_cast<size_t>(s)].get())};
      STAGE_SETTING& setting = key.stages[static_cast<size_t>(s)];
      setting.transform = st[D3DTSS_TEXTURETRANSFORMFLAGS] & (0xFF | D3DTTFF_PROJECTED);
      const char set[] = {'T', 'E', 'X', 'C', 'O', 'O', 'R', 'D', static_cast<char>('0' + (st[D3DTSS_TEXCOORDINDEX] & 7u))};
      for (const VERTEX_ELEMENT& e : elements) {
        if (e.name.size() == sizeof(set) && e.name.compare(0, sizeof(set), set, sizeof(set)) == 0) {
          setting.coordinateSize = static_cast<uint8_t>(e.size == GL_BGRA ? 4 : e.size);
        }
      }
      key.count = s + 1;
    }
    psKey.assign("st");
    AppendStageKeyBytes(key, &psKey);
    ps = CachedShader(psKey);
    if (!ps) {
      std::string body;
      if (!StagePixelShader(key, &body, error)) return nullptr;
      ps = CompileCached(psKey, gl::ShaderStage::kPixel, {}, body, error);
    }
  }
  if (!ps) return nullptr;
  std::string& programKey = programKey_;
  programKey.assign(vsKey).append(1, '|').append(psKey);
  auto found = programs_.find(programKey);
  if (found != programs_.end()) return found->second.program ? &found->second : nullptr;
  LINKED_PROGRAM& linked = programs_[programKey];
  linked.program = gl::LinkProgram(vs, ps, error);
  if (!linked.program) return nullptr;
  linked.inputs = *inputs;
  linked.target = glGetUniformLocation(linked.program, "zarv_target");
  linked.halfPixel = glGetUniformLocation(linked.program, "zarv_half_pixel");
  linked.tfactor = glGetUniformLocation(linked.program, "zarv_tfactor");
  linked.alphaRef = glGetUniformLocation(linked.program, "zarv_alpha_ref");
  linked.alphaFunc = glGetUniformLocation(linked.program, "zarv_alpha_func");
  linked.textureMatrices = glGetUniformLocation(linked.program, "zarv_texmat");
  return &linked;
}

void Device::ApplySampler(DWORD s) {
  const DWORD* st = samplerStates_[s];
  const GLuint name = samplers_[s];
  const DWORD minFilter = st[D3DSAMP_MINFILTER], magFilter = st[D3DSAMP_MAGFILTER], mip = st[D3DSAMP_MIPFILTER];
  const bool minLinear = minFilter >= D3DTEXF_LINEAR;
  GLint min = minLinear ? GL_LINEAR : GL_NEAREST;
  if (mip == D3DTEXF_POINT) min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (mip >= D3DTEXF_LINEAR) min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, min);
  glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, magFilter >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(name, GL_TEXTURE_WRAP_S, Wrap(st[D3DSAMP_ADDRESSU]));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_T, Wrap(st[D3DSAMP_ADDRESSV]));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_R, Wrap(st[D3DSAMP_ADDRESSW]));
  float border[4];
  ColourFloats(st[D3DSAMP_BORDERCOLOR], border);
  glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, border);
  float bias;
  std::memcpy(&bias, &st[D3DSAMP_MIPMAPLODBIAS], sizeof(bias));
  glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, bias);
  glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, static_cast<float>(st[D3DSAMP_MAXMIPLEVEL]));
  if (minFilter == D3DTEXF_ANISOTROPIC || magFilter == D3DTEXF_ANISOTROPIC) {
    glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY,
                        static_cast<float>(std::clamp<DWORD>(st[D3DSAMP_MAXANISOTROPY], 1, 16)));
    glGetError();  // a context without anisotropic filtering ignores it
  }
}

void Device::ApplyConstants() {
  if (constantsDirty_) {
    const void* data[6] = {vsFloat_.data(), vsInt_.data(), vsBool_.data(),
                           psFloat_.data(), psInt_.data(), psBool_.data()};
    const size_t sizes[6] = {vsFloat_.size() * 4, vsInt_.size() * 4, vsBool_.size() * 4,
                             psFloat_.size() * 4, psInt_.size() * 4, psBool_.size() * 4};
    for (size_t i = 0; i < 6; ++i) {
      glBindBuffer(GL_UNIFORM_BUFFER, constantBuffers_[i]);
      glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(sizes[i]), data[i]);
    }
    constantsDirty_ = false;
  }
  // Bound again only where another device (or layer) bound its own: a rebinding makes the driver take up the
  // constants again at the next draw.
  for (GLuint i = 0; i < 6; ++i) {
    const GLuint index = i < 3 ? i : gl::kPixelBlockBase + (i - 3);
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, index, &bound);
    if (static_cast<GLuint>(bound) != constantBuffers_[i]) glBindBufferBase(GL_UNIFORM_BUFFER, index, constantBuffers_[i]);
  }
}

void Device::ApplyRenderStates(bool transformed, bool exact, UINT width, UINT height) {
  const DWORD* rs = renderStates_;
  RECT clip{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  bool scissor = false;
  if (transformed) {
    // Pre-transformed vertices are in target pixels: the viewport only clips. The transform through the target
    // uniform maps them through a viewport a power of two wide, which begins where the target does.
    glViewport(0, 0, static_cast<GLsizei>(exact ? ExactViewportSide(width) : width), static_cast<GLsizei>(height));
    glDepthRange(0, 1);
    clip = RECT{static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
                static_cast<LONG>(viewport_.X + viewport_.Width), static_cast<LONG>(viewport_.Y + viewport_.Height)};
    scissor = true;
  } else {
    glViewport(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y), static_cast<GLsizei>(viewport_.Width),
               static_cast<GLsizei>(viewport_.Height));
    glDepthRange(viewport_.MinZ, viewport_.MaxZ);
  }
  if (rs[D3DRS_SCISSORTESTENABLE]) {
    clip.left = std::max(clip.left, scissor_.left);
    clip.top = std::max(clip.top, scissor_.top);
    clip.right = std::min(clip.right, scissor_.right);
    clip.bottom = std::min(clip.bottom, scissor_.bottom);
    scissor = true;
  }
  if (scissor) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(clip.left, clip.top, std::max<LONG>(0, clip.right - clip.left),
              std::max<LONG>(0, clip.bottom - clip.top));
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  if (rs[D3DRS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    const DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
    const bool both = src == D3DBLEND_BOTHSRCALPHA || src == D3DBLEND_BOTHINVSRCALPHA;
    const GLenum s = BlendFactor(src, true), d = both ? BlendFactor(src, false) : BlendFactor(dst, false);
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
      glBlendFuncSeparate(s, d, BlendFactor(rs[D3DRS_SRCBLENDALPHA], true),
                          BlendFactor(rs[D3DRS_DESTBLENDALPHA], false));
      glBlendEquationSeparate(BlendEquation(rs[D3DRS_BLENDOP]), BlendEquation(rs[D3DRS_BLENDOPALPHA]));
    } else {
      glBlendFunc(s, d);
      glBlendEquation(BlendEquation(rs[D3DRS_BLENDOP]));
    }
    float factor[4];
    ColourFloats(rs[D3DRS_BLENDFACTOR], factor);
    glBlendColor(factor[0], factor[1], factor[2], factor[3]);
  } else {
    glDisable(GL_BLEND);
  }
  if (depth_ && rs[D3DRS_ZENABLE]) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(Comparison(rs[D3DRS_ZFUNC]));
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  if (depth_ && depth_->store->format->stencil && rs[D3DRS_STENCILENABLE]) {
    glEnable(GL_STENCIL_TEST);
    ApplyStencilFace(rs, GL_FRONT, false);
    ApplyStencilFace(rs, GL_BACK, rs[D3DRS_TWOSIDEDSTENCILMODE] != 0);
    glStencilMask(static_cast<GLuint>(rs[D3DRS_STENCILWRITEMASK]));
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  // Direct3D's clockwise on the screen (y down) is GL's counter-clockwise in these framebuffers (row 0 at y 0).
  glFrontFace(GL_CCW);
  switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_CW:
      glEnable(GL_CULL_FACE), glCullFace(GL_FRONT);
      break;
    case D3DCULL_CCW:
      glEnable(GL_CULL_FACE), glCullFace(GL_BACK);
      break;
    default:
      glDisable(GL_CULL_FACE);
      break;
  }
  glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                   : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                             : GL_FILL);
  const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
  glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
              mask & 8 ? GL_TRUE : GL_FALSE);
  float bias, slope;
  std::memcpy(&bias, &rs[D3DRS_DEPTHBIAS], sizeof(bias));
  std::memcpy(&slope, &rs[D3DRS_SLOPESCALEDEPTHBIAS], sizeof(slope));
  if (bias != 0 || slope != 0) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(slope, bias * 16777216.0f);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glDisable(GL_DITHER);
  glDisable(GL_FRAMEBUFFER_SRGB);
}

void Device::SendUniforms(LINKED_PROGRAM* program, bool transformed, UINT width, UINT height) {
  if (program->target >= 0) {
    const float target[2] = {2.0f / static_cast<float>(width), 2.0f / static_cast<float>(height)};
    if (std::memcmp(target, program->sentTarget, sizeof(target)) != 0) {
      glUniform4f(program->target, target[0], target[1], 0, 0);
      std::memcpy(program->sentTarget, target, sizeof(target));
    }
  }
  if (program->halfPixel >= 0) {
    // Half a pixel of the GL viewport: for pre-transformed vertices the one the whole target is drawn through,
    // which the viewport only clips.
    const UINT halfWidth = transformed ? width : viewport_.Width, halfHeight = transformed ? height : viewport_.Height;
    const float half[2] = {1.0f / static_cast<float>(std::max<UINT>(1, halfWidth)),
                           -1.0f / static_cast<float>(std::max<UINT>(1, halfHeight))};
    if (std::memcmp(half, program->sentHalfPixel, sizeof(half)) != 0) {
      glUniform2f(program->halfPixel, half[0], half[1]);
      std::memcpy(program->sentHalfPixel, half, sizeof(half));
    }
  }
  if (program->tfactor >= 0) {
    float tfactor[4];
    ColourFloats(renderStates_[D3DRS_TEXTUREFACTOR], tfactor);
    if (std::memcmp(tfactor, program->sentTfactor, sizeof(tfactor)) != 0) {
      glUniform4fv(program->tfactor, 1, tfactor);
      std::memcpy(program->sentTfactor, tfactor, sizeof(tfactor));
    }
  }
  if (program->textureMatrices >= 0) {
    // Direct3D multiplies row vectors by its matrices: its rows, read as GL's columns, give the same products.
    float matrices[kStages][16];
    for (int s = 0; s < kStages; ++s) {
      auto found = transforms_.find(static_cast<DWORD>(D3DTS_TEXTURE0 + s));
      static const D3DMATRIX kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
      std::memcpy(matrices[s], found != transforms_.end() ? &found->second : &kIdentity, sizeof(matrices[s]));
    }
    if (!program->textureMatricesSent || std::memcmp(matrices, program->sentTextureMatrices, sizeof(matrices)) != 0) {
      glUniformMatrix4fv(program->textureMatrices, kStages, GL_FALSE, &matrices[0][0]);
      std::memcpy(program->sentTextureMatrices, matrices, sizeof(matrices));
      program->textureMatricesSent = true;
    }
  }
  if (program->alphaRef >= 0) {
    const GLint ref = static_cast<GLint>(renderStates_[D3DRS_ALPHAREF] & 0xFF);
    if (ref != program->sentAlphaRef) glUniform1i(program->alphaRef, ref), program->sentAlphaRef = ref;
  }
  if (program->alphaFunc >= 0) {
    const GLint func = renderStates_[D3DRS_ALPHATESTENABLE] ? static_cast<GLint>(renderStates_[D3DRS_ALPHAFUNC]) : 0;
    if (func != program->sentAlphaFunc) glUniform1i(program->alphaFunc, func), program->sentAlphaFunc = func;
  }
}

HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, bool indexed, GLenum indexType,
                     const void* indexOffset, INT baseVertex, UINT startVertex,
                     const std::vector<VERTEX_ELEMENT>& elements, const STREAM* streams, GLuint upBuffer) {
  GLenum mode;
  GLsizei count;
  if (!PrimitiveMode(type, primitiveCount, &mode, &count)) return D3DERR_INVALIDCALL;
  if (primitiveCount == 0 || lost_) return D3D_OK;
  bool transformed = false;
  for (const VERTEX_ELEMENT& e : elements) transformed = transformed || e.name == "POSITIONT0";
  std::string error;
  LINKED_PROGRAM* program = ChooseProgram(transformed, elements, &error);
  if (!program) return Fail(error);
  UINT width = 0, height = 0;
  if (!TargetSize(&width, &height)) return Fail("no render target");
  // The framebuffer of the targets and the depth surface.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
  GLenum buffers[4];
  for (size_t i = 0; i < targets_.size(); ++i) {
    const Surface* t = targets_[i].get();
    buffers[i] = t ? GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i) : GL_NONE;
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i),
                           t ? t->store->ImageTarget(t->face) : GL_TEXTURE_2D, t ? t->store->name : 0,
                           t ? static_cast<GLint>(t->level) : 0);
  }
  glDrawBuffers(4, buffers);
  const Surface* d = depth_.get();
  const bool depthUsable = d && d->Width() >= width && d->Height() >= height;
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  if (depthUsable) {
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER,
                           d->store->format->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D,
                           d->store->name, 0);
  }
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    return Fail("the render target cannot be drawn into");
  glUseProgram(program->program);
  // Pre-transformed vertices placed through the target uniform (the built-in transform, or a program's in the
  // library's form) get the exact viewport; a program placing them by its own arithmetic, the target's.
  const bool exact = transformed && program->target >= 0;
  ApplyRenderStates(transformed, exact, width, height);
  if (!depthUsable) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
  }
  SendUniforms(program, transformed, exact ? ExactViewportSide(width) : width, height);
  // Textures and samplers: sampler n is texture unit n.
  for (DWORD s = 0; s < 16; ++s) {
    if (samplersDirty_ & (1u << s)) ApplySampler(s);
    glActiveTexture(GL_TEXTURE0 + s);
    TextureBase* t = textures_[s] ? TextureOf(textures_[s].get()) : nullptr;
    glBindTexture(GL_TEXTURE_2D, t && t->store->target == GL_TEXTURE_2D ? t->store->name : 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, t && t->store->target == GL_TEXTURE_CUBE_MAP ? t->store->name : 0);
    glBindTexture(GL_TEXTURE_3D, t && t->store->target == GL_TEXTURE_3D ? t->store->name : 0);
    glBindSampler(s, samplers_[s]);
  }
  samplersDirty_ = 0;
  glActiveTexture(GL_TEXTURE0);
  ApplyConstants();
  // Vertex inputs: location n is the program's n-th input; what no element gives reads Direct3D's defaults.
  glBindVertexArray(vertexArray_);
  for (size_t i = 0; i < program->inputs.size(); ++i) {
    const GLuint location = static_cast<GLuint>(i);
    const std::string& name = program->inputs[i];
    const VERTEX_ELEMENT* element = nullptr;
    for (const VERTEX_ELEMENT& e : elements) {
      if (e.name == name) element = &e;
    }
    GLuint buffer = 0;
    if (element) {
      const STREAM& stream = streams[element->stream];
      buffer = element->stream == 0 && upBuffer ? upBuffer : stream.buffer ? stream.buffer->store.name : 0;
    }
    if (!element || !buffer) {
      glDisableVertexAttribArray(location);
      if (name == "COLOR0")
        glVertexAttrib4f(location, 1, 1, 1, 1);
      else if (name == "COLOR1")
        glVertexAttrib4f(location, 0, 0, 0, 0);
      else
        glVertexAttrib4f(location, 0, 0, 0, 1);
      continue;
    }
    const STREAM& stream = streams[element->stream];
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(location);
    // The first vertex goes to the draw, not into the pointers: draws from one buffer at different starts then
    // leave the vertex arrays as they were, which the driver need not take up again.
    const size_t offset = (element->stream == 0 && upBuffer ? 0 : stream.offset) + element->offset;
    glVertexAttribPointer(location, element->size, element->type, element->normalised,
                          static_cast<GLsizei>(stream.stride), reinterpret_cast<const void*>(offset));
  }
  for (GLuint i = static_cast<GLuint>(program->inputs.size()); i < 16; ++i) glDisableVertexAttribArray(i);
  if (indexed) {
    glDrawElementsBaseVertex(mode, count, indexType, const_cast<void*>(indexOffset), baseVertex);
  } else {
    glDrawArrays(mode, static_cast<GLint>(startVertex), count);
  }
  return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  const std::vector<VERTEX_ELEMENT>* elements = nullptr;
  std::string error;
  if (!ElementsOfDraw(&elements, &error)) return Fail(error);
  for (const VERTEX_ELEMENT& e : *elements) {
    const STREAM& s = streams_[e.stream];
    if (!s.buffer || !s.buffer->store.name) return Fail("a stream the vertices need has no video-memory buffer");
  }
  return Draw(type, primitiveCount, false, 0, nullptr, 0, startVertex, *elements, streams_.data(), 0);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                     UINT primitiveCount) {
  const std::vector<VERTEX_ELEMENT>* elements = nullptr;
  std::string error;
  if (!ElementsOfDraw(&elements, &error)) return Fail(error);
  if (!indices_ || !indices_->store.name) return Fail("no index buffer in video memory is set");
  for (const VERTEX_ELEMENT& e : *elements) {
    const STREAM& s = streams_[e.stream];
    if (!s.buffer || !s.buffer->store.name) return Fail("a stream the vertices need has no video-memory buffer");
  }
  const bool wide = indices_->format == D3DFMT_INDEX32;
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->store.name);
  const size_t offset = static_cast<size_t>(startIndex) * (wide ? 4 : 2);
  return Draw(type, primitiveCount, true, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
              reinterpret_cast<const void*>(offset), baseVertex, 0, *elements, streams_.data(), 0);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
  GLenum mode;
  GLsizei count;
  if (!vertices || stride == 0 || !PrimitiveMode(type, primitiveCount, &mode, &count)) return D3DERR_INVALIDCALL;
  const std::vector<VERTEX_ELEMENT>* elements = nullptr;
  std::string error;
  if (!ElementsOfDraw(&elements, &error)) return Fail(error);
  // The vertices go into the stream buffer, orphaned each time so that earlier draws keep theirs.
  glBindBuffer(GL_ARRAY_BUFFER, upVertices_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * stride, vertices, GL_STREAM_DRAW);
  std::array<STREAM, 16> streams;
  streams[0].stride = stride;
  const HRESULT r = Draw(type, primitiveCount, false, 0, nullptr, 0, 0, *elements, streams.data(), upVertices_);
  // As on Windows, stream 0 and the indices are unset afterwards.
  streams_[0].buffer.Reset(nullptr);
  streams_[0].offset = streams_[0].stride = 0;
  indices_.Reset(nullptr);
  return r;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                       const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride) {
  GLenum mode;
  GLsizei count;
  if (!vertices || !indices || stride == 0 || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) ||
      !PrimitiveMode(type, primitiveCount, &mode, &count)) {
    return D3DERR_INVALIDCALL;
  }
  const std::vector<VERTEX_ELEMENT>* elements = nullptr;
  std::string error;
  if (!ElementsOfDraw(&elements, &error)) return Fail(error);
  const size_t indexBytes = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
  glBindBuffer(GL_ARRAY_BUFFER, upVertices_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(minIndex + vertexCount) * stride, vertices, GL_STREAM_DRAW);
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, upIndices_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * indexBytes), indices, GL_STREAM_DRAW);
  std::array<STREAM, 16> streams;
  streams[0].stride = stride;
  const HRESULT r = Draw(type, primitiveCount, true, indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr, 0,
                         0, *elements, streams.data(), upVertices_);
  streams_[0].buffer.Reset(nullptr);
  streams_[0].offset = streams_[0].stride = 0;
  indices_.Reset(nullptr);
  return r;
}

}  // namespace d3d9
