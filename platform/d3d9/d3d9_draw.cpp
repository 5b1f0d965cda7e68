// Drawing: the vertex inputs, the program (the shim's vertex stage or the program's own vertex shader, the stage
// cascade or the program's own pixel shader), and Direct3D 9's render and sampler states sent to GL.
#include "platform/d3d9/d3d9_device.h"

#include "platform/gl/gl_context.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace d3d9 {
namespace {

// The source flag decides the two "both" factors and the fallback. An unknown source factor gives
// GL_ONE and an unknown destination factor GL_ZERO, which together replace the target with the
// source.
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

// D3DBLENDOP_ADD and any unknown operation give GL_FUNC_ADD.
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

// D3DCMP values 1..8 index the table in order, while 0 and anything above 8 give GL_ALWAYS. For
// example, D3DCMP_LESSEQUAL (4) gives GL_LEQUAL.
GLenum Comparison(DWORD f) {
  static const GLenum table[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? table[f] : GL_ALWAYS;
}

// D3DSTENCILOP values 1..8 index the table, and 0 or any larger value keeps the stencil. The
// saturating INCRSAT and DECRSAT map to GL_INCR and GL_DECR, the wrapping INCR (7) to
// GL_INCR_WRAP.
GLenum StencilOp(DWORD op) {
  static const GLenum table[] = {GL_KEEP,      GL_KEEP,      GL_ZERO,   GL_REPLACE, GL_INCR,
                                 GL_DECR,      GL_INVERT,    GL_INCR_WRAP, GL_DECR_WRAP};
  return op <= 8 ? table[op] : GL_KEEP;
}

// The GL viewport width for pre-transformed vertices on a target n pixels wide: the smallest power of two covering
// it, so that the pixel-to-clip scale of the target uniform and GL's clip-to-window one are exact and a vertex on
// a pixel's edge stays on it. Rounded by a few millionths to the left of it, the right end of a span line (a
// pixel's right edge) left out the span's last pixel on the left of the target. n itself where the device's
// viewport cannot be that wide.
UINT ExactViewportSide(UINT n) {
  // Asked once per process, on the first call made with a context current. It is the smaller of
  // the two viewport limits.
  static const GLint largest = [] {
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    return std::min(dims[0], dims[1]);
  }();
  // Doubling from 1: a target 800 wide gives 1024, and 1024 gives 1024. A width of 0 gives 1. If
  // 1024 exceeded the limit, 800 itself would be returned.
  UINT side = 1;
  while (side < n) side <<= 1;
  return side <= static_cast<UINT>(largest) ? side : n;
}

// D3DTADDRESS_WRAP and any unknown mode repeat.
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

// Turns a primitive count into a vertex count. For example, 10 triangles need 30 vertices as a
// list and 12 as a strip or fan, and 10 line-strip segments need 11.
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

// D3DCOLOR packs alpha, red, green and blue from the top byte down. For example, 0x80FF0000 gives
// (1, 0, 0, 128/255 ≈ 0.502).
void ColourFloats(D3DCOLOR c, float out[4]) {
  out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(c & 0xFF) / 255.0f;
  out[3] = static_cast<float>(c >> 24) / 255.0f;
}

// The texture's shape in a stage key: 0 none or unknown, 1 2D, 2 cube, 3 volume. Each shape
// therefore gets its own stage program.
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

// Whether the value differs from the one sent; if so it is taken as sent (the caller sends it).
template <class T>
bool Changed(T* sent, T now) {
  // The comparison is bytewise, so for floats +0 and -0 count as changed and a NaN equal to the
  // last one in bits does not.
  if (std::memcmp(sent, &now, sizeof(T)) == 0) return false;
  std::memcpy(sent, &now, sizeof(T));
  return true;
}
// The same as Changed over a whole array, since sizeof(sent) is the size of the entire array and
// not of one element.
template <class T, size_t N>
bool ChangedArray(T (&sent)[N], const T (&now)[N]) {
  if (std::memcmp(sent, now, sizeof(sent)) == 0) return false;
  std::memcpy(sent, now, sizeof(sent));
  return true;
}

// The stencil test of one of GL's faces from the render states (function, reference, mask, and the three
// operations): the clockwise triangles' states, or the two-sided mode's counter-clockwise ones. Direct3D's
// clockwise triangles are GL's front faces (see the winding below).
void StencilFace(const DWORD* rs, bool counterClockwise, GLuint out[6]) {
  // Layout: [0] GL comparison, [1] reference cut to 8 bits, [2] read mask, [3..5] the fail,
  // depth-fail and pass operations in the order glStencilOpSeparate takes them.
  out[0] = Comparison(counterClockwise ? rs[D3DRS_CCW_STENCILFUNC] : rs[D3DRS_STENCILFUNC]);
  out[1] = rs[D3DRS_STENCILREF] & 0xFF;
  out[2] = static_cast<GLuint>(rs[D3DRS_STENCILMASK]);
  out[3] = StencilOp(counterClockwise ? rs[D3DRS_CCW_STENCILFAIL] : rs[D3DRS_STENCILFAIL]);
  out[4] = StencilOp(counterClockwise ? rs[D3DRS_CCW_STENCILZFAIL] : rs[D3DRS_STENCILZFAIL]);
  out[5] = StencilOp(counterClockwise ? rs[D3DRS_CCW_STENCILPASS] : rs[D3DRS_STENCILPASS]);
}

// f is the layout built by StencilFace.
void SendStencilFace(GLenum face, const GLuint f[6]) {
  glStencilFuncSeparate(face, f[0], static_cast<GLint>(f[1]), f[2]);
  glStencilOpSeparate(face, f[3], f[4], f[5]);
}

// The device whose draw sent GL's state last: another one's draw sends all of its own again.
const Device* drawingDevice = nullptr;

}  // namespace

// Each refused draw passes its reason through here to the log, while the caller only ever sees
// D3DERR_INVALIDCALL.
HRESULT Device::Fail(const std::string& why) {
  gl::LogOnce("d3d9: draw refused with D3DERR_INVALIDCALL: " + why);
  return D3DERR_INVALIDCALL;
}

// A shader is stored under its key only when it compiles. A failing source is therefore compiled
// again, and fails again, on each draw that asks for it.
GLuint Device::CompileCached(const std::string& key, gl::ShaderStage stage, const std::vector<std::string>& inputs,
                             const std::string& body, std::string* error) {
  auto found = shaders_.find(key);
  if (found != shaders_.end()) return found->second;
  gl::SHADER_SOURCE source{stage, inputs, body};
  const GLuint shader = gl::CompileShader(source, error);
  if (shader) shaders_[key] = shader;
  return shader;
}

// A lookup without compiling. 0 means a miss, since GL never names a shader 0.
GLuint Device::CachedShader(const std::string& key) const {
  auto found = shaders_.find(key);
  return found == shaders_.end() ? 0 : found->second;
}

// A set vertex declaration takes precedence over the FVF. The FVF's elements are built into
// fvfElements_ and kept together with the FVF they were built from.
bool Device::ElementsOfDraw(const std::vector<VERTEX_ELEMENT>** elements, std::string* error) {
  if (declaration_) {
    *elements = &declaration_->elements;
    return true;
  }
  // The elements of the last FVF are kept, so that draws with one FVF do not build them again.
  UINT stride = 0;
  // A different FVF empties the list before FvfElements fills it again.
  if (fvf_ && fvf_ != fvfOfElements_) fvfElements_.clear();
  if (fvf_ && (fvf_ == fvfOfElements_ || FvfElements(fvf_, &fvfElements_, &stride))) {
    fvfOfElements_ = fvf_;
    *elements = &fvfElements_;
    return true;
  }
  // With no FVF, or a build that failed, the remembered FVF is forgotten, so a later draw cannot
  // reuse a partial list.
  fvfOfElements_ = 0;
  *error = "no vertex declaration or FVF is set";
  return false;
}

namespace {

// Appends a number in decimal without a temporary string.
void AppendNumber(std::string* out, uint64_t value) {
  // 24 characters hold any 64-bit value, which has at most 20 decimal digits.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
  out->append(digits, end);
}

}  // namespace

// The keys are built in the device's own strings and every shader text only on a miss, so that a draw whose
// program exists already allocates nothing.
LINKED_PROGRAM* Device::ChooseProgram(bool transformed, const std::vector<VERTEX_ELEMENT>& elements,
                                            std::string* error) {
  // Flat shading is part of the pixel key, so flat and Gouraud variants of a program are separate
  // entries.
  const bool flat = renderStates_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  std::string& vsKey = vsKey_;
  std::string& psKey = psKey_;
  const std::vector<std::string>* inputs = nullptr;
  GLuint vs = 0, ps = 0;
  if (vertexShader_) {
    vsKey.assign("vs");
    // The key is "vs" followed by the shader's serial, for example "vs12".
    AppendNumber(&vsKey, vertexShader_->serial);
    inputs = &vertexShader_->inputs;
    vs = CachedShader(vsKey);
    if (!vs) vs = CompileCached(vsKey, gl::ShaderStage::kVertex, *inputs, WrapVertexShader(vertexShader_->body), error);
  } else if (transformed) {
    vsKey.assign("vsT");
    // The built-in transform's header is parsed once per device to learn its input names, which
    // then order the vertex attributes.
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
  // A compile failure has already filled error.
  if (!vs) return nullptr;
  if (pixelShader_) {
    psKey.assign("ps");
    AppendNumber(&psKey, pixelShader_->serial);
    psKey += flat ? 'f' : 'g';
    ps = CachedShader(psKey);
    if (!ps) ps = CompileCached(psKey, gl::ShaderStage::kPixel, {}, WrapPixelShader(pixelShader_->body, flat), error);
  } else {
    // Fog is refused only on the stage cascade path; a pixel shader of the program's own is drawn
    // whatever the fog state.
    if (renderStates_[D3DRS_FOGENABLE]) {
      *error = "fog is not provided";
      return nullptr;
    }
    STAGE_PROGRAM_KEY key;
    key.flat = flat;
    key.specular = renderStates_[D3DRS_SPECULARENABLE] != 0;
    // A disabled alpha test and D3DCMP_ALWAYS both give 0, so they share one program.
    key.alphaFunc = renderStates_[D3DRS_ALPHATESTENABLE] && renderStates_[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS
                        ? renderStates_[D3DRS_ALPHAFUNC]
                        : 0;
    // The cascade ends at the first disabled colour operation, and count is the number of stages
    // before it. For example, stages 0 and 1 modulating with stage 2 disabled gives count 2.
    for (int s = 0; s < kStages && stageStates_[s][D3DTSS_COLOROP] != D3DTOP_DISABLE; ++s) {
      const DWORD* st = stageStates_[s];
      key.stages[static_cast<size_t>(s)] = STAGE_SETTING{
          st[D3DTSS_COLOROP],   st[D3DTSS_COLORARG1],     st[D3DTSS_COLORARG2],
          st[D3DTSS_ALPHAOP],   st[D3DTSS_ALPHAARG1],     st[D3DTSS_ALPHAARG2],
          st[D3DTSS_RESULTARG], st[D3DTSS_TEXCOORDINDEX], TextureKind(textures_[static_cast<size_t>(s)].get())};
      STAGE_SETTING& setting = key.stages[static_cast<size_t>(s)];
      // Keeps the coordinate count bits and the projected flag of the texture transform.
      setting.transform = st[D3DTSS_TEXTURETRANSFORMFLAGS] & (0xFF | D3DTTFF_PROJECTED);
      // The stage reads TEXCOORDn, where n is the low three bits of its coordinate index. The
      // length test in the loop means index 1 matches exactly "TEXCOORD1".
      const char set[] = {'T', 'E', 'X', 'C', 'O', 'O', 'R', 'D', static_cast<char>('0' + (st[D3DTSS_TEXCOORDINDEX] & 7u))};
      for (const VERTEX_ELEMENT& e : elements) {
        if (e.name.size() == sizeof(set) && e.name.compare(0, sizeof(set), set, sizeof(set)) == 0) {
          // A D3DCOLOR element (size GL_BGRA) counts as four coordinates. When several elements
          // match, the last one wins.
          setting.coordinateSize = static_cast<uint8_t>(e.size == GL_BGRA ? 4 : e.size);
        }
      }
      key.count = s + 1;
    }
    psKey.assign("st");
    // The key is "st" followed by the bytes of the whole stage key, so any change of setting,
    // shape or count gives a new pixel shader.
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
  // The program key joins both shader keys, for example "vs12|ps7g".
  programKey.assign(vsKey).append(1, '|').append(psKey);
  auto found = programs_.find(programKey);
  // A failed link stays in the map with program 0. It is not linked again, and the draw fails at
  // once.
  if (found != programs_.end()) return found->second.program ? &found->second : nullptr;
  LINKED_PROGRAM& linked = programs_[programKey];
  linked.program = gl::LinkProgram(vs, ps, error);
  if (!linked.program) return nullptr;
  sent_.program = linked.program;  // linking left it in use
  linked.inputs = *inputs;
  // A uniform the program lacks has location -1, which SendUniforms skips.
  linked.target = glGetUniformLocation(linked.program, "zarv_target");
  linked.halfPixel = glGetUniformLocation(linked.program, "zarv_half_pixel");
  linked.tfactor = glGetUniformLocation(linked.program, "zarv_tfactor");
  linked.alphaRef = glGetUniformLocation(linked.program, "zarv_alpha_ref");
  linked.alphaFunc = glGetUniformLocation(linked.program, "zarv_alpha_func");
  linked.textureMatrices = glGetUniformLocation(linked.program, "zarv_texmat");
  return &linked;
}

// D3DTEXF_NONE is 0, POINT 1 and LINEAR 2, so ">= LINEAR" also takes anisotropic as linear.
// Without a mip filter the texture is sampled without mipmaps. For example, min LINEAR with mip
// POINT gives GL_LINEAR_MIPMAP_NEAREST.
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
  // The render and sampler states keep floats as their bits in a DWORD, so they are copied out and
  // not converted.
  std::memcpy(&bias, &st[D3DSAMP_MIPMAPLODBIAS], sizeof(bias));
  glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, bias);
  // MAXMIPLEVEL names the most detailed level used, which is GL's minimum LOD as a level index.
  glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, static_cast<float>(st[D3DSAMP_MAXMIPLEVEL]));
  if (minFilter == D3DTEXF_ANISOTROPIC || magFilter == D3DTEXF_ANISOTROPIC) {
    glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY,
                        static_cast<float>(std::clamp<DWORD>(st[D3DSAMP_MAXANISOTROPY], 1, 16)));
    glGetError();  // a context without anisotropic filtering ignores it
  }
}

// Six constant blocks: vertex float, int and bool, then the same three for pixels. Each element is
// 4 bytes, so the sizes are counts times 4.
void Device::ApplyConstants() {
  const void* data[6] = {vsFloat_.data(), vsInt_.data(), vsBool_.data(),
                         psFloat_.data(), psInt_.data(), psBool_.data()};
  const size_t sizes[6] = {vsFloat_.size() * 4, vsInt_.size() * 4, vsBool_.size() * 4,
                           psFloat_.size() * 4, psInt_.size() * 4, psBool_.size() * 4};
  // With a mapped stream buffer, each dirty block and each block without a copy gets a fresh copy
  // in the ring. Otherwise the dirty byte range goes into the block's own buffer.
  if (stream_.mapped) {
    // At least 16 bytes, and queried once per process.
    static const UINT alignment = [] {
      GLint a = 0;
      glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &a);
      return static_cast<UINT>(std::max(a, 16));
    }();
    // A copy that moves on to the next quarter leaves copies behind in the one left, which are copied again: the
    // second pass finds them all in one quarter.
    for (int pass = 0; pass < 3; ++pass) {
      bool copied = false;
      for (size_t i = 0; i < 6; ++i) {
        std::pair<size_t, size_t>& dirty = constantsDirty_[i];
        // Only a clean block that still has a valid copy is skipped.
        if (dirty.first >= dirty.second && constantCopies_[i] != kNoCopy) continue;
        UINT first = 0;
        StreamUpload(data[i], sizes[i], alignment, &first);
        // The copy's byte offset. For example, first 40 with an alignment of 256 is byte 10240.
        constantCopies_[i] = static_cast<size_t>(first) * alignment;
        dirty = {0, 0};
        copied = true;
      }
      // A pass that copies nothing ends the loop. The third pass is there for the copies that a
      // second move to a new quarter dropped.
      if (!copied) break;
    }
  }
  for (size_t i = 0; i < 6; ++i) {
    GLuint buffer = constantBuffers_[i];
    GLintptr offset = 0;
    if (stream_.mapped) {
      buffer = stream_.name;
      offset = static_cast<GLintptr>(constantCopies_[i]);
    } else if (constantsDirty_[i].first < constantsDirty_[i].second) {
      const std::pair<size_t, size_t> dirty = constantsDirty_[i];
      glBindBuffer(GL_UNIFORM_BUFFER, buffer);
      glBufferSubData(GL_UNIFORM_BUFFER, static_cast<GLintptr>(dirty.first),
                      static_cast<GLsizeiptr>(dirty.second - dirty.first),
                      static_cast<const uint8_t*>(data[i]) + dirty.first);
      constantsDirty_[i] = {0, 0};
    }
    // A rebinding makes the driver take up the constants again at the next draw.
    const GLuint block[2] = {buffer, static_cast<GLuint>(offset)};
    if (ChangedArray(sent_.uniformBlocks[i], block)) {
      // Vertex blocks bind at points 0..2 and pixel blocks from gl::kPixelBlockBase on.
      const GLuint index = i < 3 ? static_cast<GLuint>(i) : gl::kPixelBlockBase + static_cast<GLuint>(i - 3);
      glBindBufferRange(GL_UNIFORM_BUFFER, index, buffer, offset, static_cast<GLsizeiptr>(sizes[i]));
    }
  }
}

// Sends viewport, scissor, blend, depth, stencil, cull, fill, colour mask and depth bias. Each
// piece is compared with sent_ and sent only when it differs.
void Device::ApplyRenderStates(bool transformed, bool exact, UINT width, UINT height, bool depthUsable) {
  const DWORD* rs = renderStates_;
  SENT_GL_STATE& sent = sent_;
  // The clip starts as the whole target, and the scissor test is enabled only when something
  // narrower applies.
  RECT clip{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  bool scissor = false;
  GLint viewport[4];
  float range[2];
  if (transformed) {
    // Pre-transformed vertices are in target pixels: the viewport only clips. The transform through the target
    // uniform maps them through a viewport a power of two wide, which begins where the target does.
    const GLint view[4] = {0, 0, static_cast<GLint>(exact ? ExactViewportSide(width) : width),
                           static_cast<GLint>(height)};
    std::memcpy(viewport, view, sizeof(viewport));
    range[0] = 0, range[1] = 1;
    // With pre-transformed vertices the GL viewport covers the target, so the device viewport
    // becomes a scissor box instead.
    clip = RECT{static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
                static_cast<LONG>(viewport_.X + viewport_.Width), static_cast<LONG>(viewport_.Y + viewport_.Height)};
    scissor = true;
  } else {
    const GLint view[4] = {static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y),
                           static_cast<GLint>(viewport_.Width), static_cast<GLint>(viewport_.Height)};
    std::memcpy(viewport, view, sizeof(viewport));
    range[0] = viewport_.MinZ, range[1] = viewport_.MaxZ;
  }
  if (ChangedArray(sent.viewport, viewport)) glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  if (ChangedArray(sent.depthRange, range)) glDepthRange(range[0], range[1]);
  // The scissor rectangle is intersected with the viewport box (or the target), so both limits
  // hold together.
  if (rs[D3DRS_SCISSORTESTENABLE]) {
    clip.left = std::max(clip.left, scissor_.left);
    clip.top = std::max(clip.top, scissor_.top);
    clip.right = std::min(clip.right, scissor_.right);
    clip.bottom = std::min(clip.bottom, scissor_.bottom);
    scissor = true;
  }
  if (Changed(&sent.scissorOn, scissor ? 1u : 0u)) {
    if (scissor) glEnable(GL_SCISSOR_TEST);
    else glDisable(GL_SCISSOR_TEST);
  }
  if (scissor) {
    // Width and height are clamped to 0, so an empty intersection draws nothing rather than
    // sending a negative size.
    const GLint box[4] = {clip.left, clip.top, std::max<LONG>(0, clip.right - clip.left),
                          std::max<LONG>(0, clip.bottom - clip.top)};
    if (ChangedArray(sent.scissor, box)) glScissor(box[0], box[1], box[2], box[3]);
  }
  const bool blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  if (Changed(&sent.blendOn, blend ? 1u : 0u)) {
    if (blend) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
  }
  if (blend) {
    const DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
    // A "both" source factor decides the destination factor too, and D3DRS_DESTBLEND is ignored.
    const bool both = src == D3DBLEND_BOTHSRCALPHA || src == D3DBLEND_BOTHINVSRCALPHA;
    const GLenum s = BlendFactor(src, true), d = both ? BlendFactor(src, false) : BlendFactor(dst, false);
    // Without separate alpha blending the alpha channel blends as the colour does.
    const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    // Order: source colour, destination colour, source alpha, destination alpha.
    const GLuint func[4] = {s, d, separate ? BlendFactor(rs[D3DRS_SRCBLENDALPHA], true) : s,
                            separate ? BlendFactor(rs[D3DRS_DESTBLENDALPHA], false) : d};
    if (ChangedArray(sent.blendFunc, func)) glBlendFuncSeparate(func[0], func[1], func[2], func[3]);
    const GLuint equation[2] = {BlendEquation(rs[D3DRS_BLENDOP]),
                                BlendEquation(rs[separate ? D3DRS_BLENDOPALPHA : D3DRS_BLENDOP])};
    if (ChangedArray(sent.blendEquation, equation)) glBlendEquationSeparate(equation[0], equation[1]);
    float factor[4];
    ColourFloats(rs[D3DRS_BLENDFACTOR], factor);
    if (ChangedArray(sent.blendColour, factor)) glBlendColor(factor[0], factor[1], factor[2], factor[3]);
  }
  // Without a usable depth surface the depth test is off whatever D3DRS_ZENABLE says.
  const bool depth = depthUsable && rs[D3DRS_ZENABLE];
  if (Changed(&sent.depthOn, depth ? 1u : 0u)) {
    if (depth) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
  }
  if (depth) {
    // Changed stores the new value in sent.depthFunc first, so glDepthFunc is given the new
    // function.
    if (Changed(&sent.depthFunc, Comparison(rs[D3DRS_ZFUNC]))) glDepthFunc(sent.depthFunc);
    if (Changed(&sent.depthMask, rs[D3DRS_ZWRITEENABLE] ? 1u : 0u)) glDepthMask(sent.depthMask ? GL_TRUE : GL_FALSE);
  }
  // The stencil test also needs a depth surface whose format has stencil bits.
  const bool stencil = depthUsable && depth_->store->format->stencil && rs[D3DRS_STENCILENABLE];
  if (Changed(&sent.stencilOn, stencil ? 1u : 0u)) {
    if (stencil) glEnable(GL_STENCIL_TEST);
    else glDisable(GL_STENCIL_TEST);
  }
  if (stencil) {
    GLuint face[6];
    StencilFace(rs, false, face);
    if (ChangedArray(sent.stencilFront, face)) SendStencilFace(GL_FRONT, face);
    // The back face takes the CCW states only in two-sided mode, and otherwise the same states as
    // the front.
    StencilFace(rs, rs[D3DRS_TWOSIDEDSTENCILMODE] != 0, face);
    if (ChangedArray(sent.stencilBack, face)) SendStencilFace(GL_BACK, face);
    if (Changed(&sent.stencilMask, static_cast<GLuint>(rs[D3DRS_STENCILWRITEMASK]))) glStencilMask(sent.stencilMask);
  }
  // Direct3D's clockwise on the screen (y down) is GL's counter-clockwise in these framebuffers (row 0 at y 0).
  if (Changed(&sent.fixedSwitches, 1u)) {
    glFrontFace(GL_CCW);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glDisable(GL_DITHER);
    glDisable(GL_FRAMEBUFFER_SRGB);
  }
  // D3DCULL_CW culls clockwise triangles, which are GL's front faces under the winding above, and
  // CCW culls the back ones.
  const GLuint cull[2] = {rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_CULLMODE] == D3DCULL_CCW ? 1u : 0u,
                          rs[D3DRS_CULLMODE] == D3DCULL_CW ? GLuint{GL_FRONT} : GLuint{GL_BACK}};
  if (ChangedArray(sent.cull, cull)) {
    if (cull[0]) glEnable(GL_CULL_FACE), glCullFace(cull[1]);
    else glDisable(GL_CULL_FACE);
  }
  const GLuint fill = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                      : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                : GL_FILL;
  if (Changed(&sent.polygonMode, fill)) glPolygonMode(GL_FRONT_AND_BACK, fill);
  // The colour write bits are red 1, green 2, blue 4 and alpha 8.
  const GLuint mask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
  if (Changed(&sent.colourMask, mask)) {
    glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                mask & 8 ? GL_TRUE : GL_FALSE);
  }
  float bias, slope;
  std::memcpy(&bias, &rs[D3DRS_DEPTHBIAS], sizeof(bias));
  std::memcpy(&slope, &rs[D3DRS_SLOPESCALEDEPTHBIAS], sizeof(slope));
  const bool offset = bias != 0 || slope != 0;
  if (Changed(&sent.offsetOn, offset ? 1u : 0u)) {
    if (offset) glEnable(GL_POLYGON_OFFSET_FILL);
    else glDisable(GL_POLYGON_OFFSET_FILL);
  }
  if (offset) {
    // The constant bias is scaled by 2^24, the step of a 24-bit depth buffer. For example, 0.0001
    // gives about 1678 units, and the slope goes in as GL's factor.
    const float values[2] = {slope, bias * 16777216.0f};
    if (ChangedArray(sent.offset, values)) glPolygonOffset(values[0], values[1]);
  }
}

// Each linked program remembers the values it last received, so a uniform is sent only when its
// value differs for that program.
void Device::SendUniforms(LINKED_PROGRAM* program, bool transformed, UINT width, UINT height) {
  if (program->target >= 0) {
    // Two clip units over the width. For example, a width of 1024 gives 2/1024 ≈ 0.00195 per
    // pixel. The exact viewport side is passed here, not the target width.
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
      // A stage with no texture matrix set gets the identity.
      static const D3DMATRIX kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
      std::memcpy(matrices[s], found != transforms_.end() ? &found->second : &kIdentity, sizeof(matrices[s]));
    }
    // Sent unconditionally the first time, since the remembered array holds nothing yet.
    if (!program->textureMatricesSent || std::memcmp(matrices, program->sentTextureMatrices, sizeof(matrices)) != 0) {
      glUniformMatrix4fv(program->textureMatrices, kStages, GL_FALSE, &matrices[0][0]);
      std::memcpy(program->sentTextureMatrices, matrices, sizeof(matrices));
      program->textureMatricesSent = true;
    }
  }
  if (program->alphaRef >= 0) {
    // Only the low 8 bits of the reference count.
    const GLint ref = static_cast<GLint>(renderStates_[D3DRS_ALPHAREF] & 0xFF);
    if (ref != program->sentAlphaRef) glUniform1i(program->alphaRef, ref), program->sentAlphaRef = ref;
  }
  if (program->alphaFunc >= 0) {
    // 0 when the test is disabled, whatever the function.
    const GLint func = renderStates_[D3DRS_ALPHATESTENABLE] ? static_cast<GLint>(renderStates_[D3DRS_ALPHAFUNC]) : 0;
    if (func != program->sentAlphaFunc) glUniform1i(program->alphaFunc, func), program->sentAlphaFunc = func;
  }
}

// sent_ is trusted only when this device drew last, the GL state generation is unchanged, and the
// bound program, vertex array and draw framebuffer match. Otherwise all of it is forgotten. A
// change of the texture generation alone invalidates just the unit bindings.
void Device::CheckSentState() {
  // Another layer (or the caller's own GL) that drew in between bound its own program, vertex array or
  // framebuffer.
  GLint program = 0, vertexArray = 0, framebuffer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  if (drawingDevice != this || sentGeneration_ != GlStateGeneration() ||
      static_cast<GLuint>(program) != sent_.program || static_cast<GLuint>(vertexArray) != sent_.vertexArray ||
      static_cast<GLuint>(framebuffer) != sent_.drawFramebuffer) {
    sent_.Forget();
  } else if (sentTextureGeneration_ != GlTextureGeneration()) {
    // All-ones bytes make each unit compare unequal in ApplyTextures, so every unit is bound
    // again.
    std::memset(sent_.units, 0xFF, sizeof(sent_.units));
  }
  drawingDevice = this;
  sentGeneration_ = GlStateGeneration();
  sentTextureGeneration_ = GlTextureGeneration();
}

// The program is kept until programDirty_ is set. The vertices count as pre-transformed when any
// element is named POSITIONT0.
bool Device::PrepareProgram(const std::vector<VERTEX_ELEMENT>& elements, std::string* error) {
  if (!programDirty_ && drawProgram_) return true;
  bool transformed = false;
  for (const VERTEX_ELEMENT& e : elements) transformed = transformed || e.name == "POSITIONT0";
  LINKED_PROGRAM* program = ChooseProgram(transformed, elements, error);
  drawProgram_ = program;
  if (!program) return false;
  // Location n is the program's n-th input; the last element of its name feeds it.
  inputElements_.fill(-1);
  for (size_t i = 0; i < program->inputs.size() && i < inputElements_.size(); ++i) {
    const std::string& name = program->inputs[i];
    const float white = name == "COLOR0" ? 1.0f : 0.0f;
    // Unfed inputs read defaults: COLOR0 is white (1, 1, 1, 1), COLOR1 is (0, 0, 0, 0), and any
    // other input is (0, 0, 0, 1).
    inputDefaults_[i] = {white, white, white, name == "COLOR1" ? 0.0f : 1.0f};
    for (size_t e = 0; e < elements.size(); ++e) {
      // The search runs to the end, so with duplicate names the last element is used.
      if (elements[e].name == program->inputs[i]) inputElements_[i] = static_cast<int>(e);
    }
  }
  transformed_ = transformed;
  programDirty_ = false;
  return true;
}

// Binds the draw framebuffer, attaches targets and depth, and sets the draw buffers. It returns
// whether the result is complete, rechecking only after a change or when the answer is unknown.
bool Device::ApplyFramebuffer(UINT width, UINT height, bool* depthUsable) {
  SENT_GL_STATE& sent = sent_;
  if (Changed(&sent.drawFramebuffer, drawFramebuffer_)) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
  // Attached again only when the render targets or the depth surface change: every attachment makes the driver
  // check and take up the framebuffer again.
  bool changed = false;
  GLuint buffers[4];
  for (size_t i = 0; i < targets_.size(); ++i) {
    const Surface* t = targets_[i].get();
    // An empty slot is detached by attaching texture 0 to GL_TEXTURE_2D.
    const GLuint now[3] = {t ? t->store->ImageTarget(t->face) : GLuint{GL_TEXTURE_2D}, t ? t->store->name : 0,
                           t ? t->level : 0};
    if (ChangedArray(sent.colour[i], now)) {
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), now[0], now[1],
                             static_cast<GLint>(now[2]));
      changed = true;
    }
    // Each draw buffer follows its attachment, so a missing target writes nowhere.
    buffers[i] = t ? GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i) : GL_NONE;
  }
  if (ChangedArray(sent.drawBuffers, buffers)) glDrawBuffers(4, buffers), changed = true;
  const Surface* d = depth_.get();
  *depthUsable = d && d->Width() >= width && d->Height() >= height;
  const GLuint depth[3] = {!*depthUsable            ? 0u
                           : d->store->format->stencil ? GLuint{GL_DEPTH_STENCIL_ATTACHMENT}
                                                       : GLuint{GL_DEPTH_ATTACHMENT},
                           *depthUsable ? d->store->name : 0, 0};
  if (ChangedArray(sent.depth, depth)) {
    // Both depth and stencil points are cleared first, so switching between depth-only and
    // depth-stencil leaves nothing stale.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (depth[0]) glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, depth[0], GL_TEXTURE_2D, depth[1], 0);
    changed = true;
  }
  // framebufferComplete is 1 for complete and 0 for incomplete, and any value above 1 means not
  // checked yet.
  if (changed || sent.framebufferComplete > 1) {
    sent.framebufferComplete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE ? 1 : 0;
  }
  return sent.framebufferComplete == 1;
}

// Each of the 16 units can hold one texture per target. At most one of the three names is nonzero
// for a unit.
void Device::ApplyTextures() {
  // Sampler n is texture unit n; a unit is bound again only where its textures changed.
  static const GLenum kTargets[3] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D};
  for (GLuint unit = 0; unit < 16; ++unit) {
    const IMAGE_STORE* t = textureStores_[unit];
    const GLuint now[3] = {t && t->target == GL_TEXTURE_2D ? t->name : 0,
                           t && t->target == GL_TEXTURE_CUBE_MAP ? t->name : 0,
                           t && t->target == GL_TEXTURE_3D ? t->name : 0};
    GLuint* bound = sent_.units[unit];
    if (std::memcmp(bound, now, sizeof(now)) != 0) {
      if (Changed(&sent_.activeUnit, unit)) glActiveTexture(GL_TEXTURE0 + unit);
      for (int k = 0; k < 3; ++k) {
        // Only the target whose name changed is bound, and a stale binding on another target is
        // cleared with name 0.
        if (bound[k] != now[k]) glBindTexture(kTargets[k], now[k]), bound[k] = now[k];
      }
    }
    if (Changed(&sent_.samplers[unit], samplers_[unit])) glBindSampler(unit, samplers_[unit]);
  }
  // Only samplers whose dirty bit is set are sent.
  for (DWORD s = 0; samplersDirty_ && s < 16; ++s) {
    if (samplersDirty_ & (1u << s)) ApplySampler(s);
  }
  samplersDirty_ = 0;
}

// Points each attribute location at its element's buffer, or gives it a constant default.
// upBuffer, when nonzero, replaces stream 0 by the stream buffer of an up draw.
void Device::ApplyInputs(const std::vector<VERTEX_ELEMENT>& elements, const STREAM* streams, GLuint upBuffer,
                         UINT upStride) {
  if (Changed(&sent_.vertexArray, vertexArray_)) glBindVertexArray(vertexArray_);
  const std::vector<std::string>& inputs = drawProgram_->inputs;
  for (GLuint i = 0; i < 16; ++i) {
    SENT_GL_STATE::ATTRIB& sent = sent_.attribs[i];
    const bool used = i < inputs.size();
    const int index = used ? inputElements_[i] : -1;
    const VERTEX_ELEMENT* element = index >= 0 ? &elements[static_cast<size_t>(index)] : nullptr;
    GLuint buffer = 0;
    if (element) {
      const STREAM& stream = streams[element->stream];
      // Stream 0 of an up draw reads the stream buffer, and a stream without a GL buffer gives 0.
      buffer = element->stream == 0 && upBuffer ? upBuffer : stream.buffer ? stream.buffer->store.name : 0;
    }
    // A missing element or buffer disables the array, and the input reads its default constant.
    if (!element || !buffer) {
      if (Changed(&sent.enabled, 0u)) glDisableVertexAttribArray(i);
      if (!used) continue;
      // What no element gives reads Direct3D's defaults.
      const std::array<float, 4>& value = inputDefaults_[i];
      if (std::memcmp(sent.value, value.data(), sizeof(sent.value)) != 0) {
        std::memcpy(sent.value, value.data(), sizeof(sent.value));
        glVertexAttrib4fv(i, value.data());
      }
      continue;
    }
    if (Changed(&sent.enabled, 1u)) glEnableVertexAttribArray(i);
    const STREAM& stream = streams[element->stream];
    const bool up = element->stream == 0 && upBuffer;
    // The first vertex goes to the draw, not into the pointers: draws from one buffer at different starts then
    // leave the vertex arrays as they were, which the driver need not take up again.
    const uint64_t offset = (up ? 0 : stream.offset) + element->offset;
    const GLuint stride = up ? upStride : stream.stride;
    const GLuint normalised = element->normalised;
    // The pointer is sent only when one of its six parts differs from the one sent.
    if (sent.buffer != buffer || sent.size != static_cast<GLuint>(element->size) || sent.type != element->type ||
        sent.normalised != normalised || sent.stride != stride || sent.offset != offset) {
      if (Changed(&sent_.arrayBuffer, buffer)) glBindBuffer(GL_ARRAY_BUFFER, buffer);
      glVertexAttribPointer(i, element->size, element->type, element->normalised, static_cast<GLsizei>(stride),
                            reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
      sent.buffer = buffer, sent.size = static_cast<GLuint>(element->size), sent.type = element->type;
      sent.normalised = normalised, sent.stride = stride, sent.offset = offset;
    }
  }
}

// The common path of all four draw calls: program, framebuffer, render states, uniforms, textures,
// constants, inputs, then the GL draw. This order matters, since the uniforms need the program in
// use and the constants may upload into the stream buffer.
HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const DRAW_INDICES* indices, UINT startVertex,
                     const std::vector<VERTEX_ELEMENT>& elements, const STREAM* streams, GLuint upBuffer,
                     UINT upStride) {
  GLenum mode;
  GLsizei count;
  // The primitive type is checked before the count, so an unknown type fails even with zero
  // primitives.
  if (!PrimitiveMode(type, primitiveCount, &mode, &count)) return D3DERR_INVALIDCALL;
  // Zero primitives and a lost device succeed without drawing.
  if (primitiveCount == 0 || lost_) return D3D_OK;
  std::string error;
  if (!PrepareProgram(elements, &error)) return Fail(error);
  LINKED_PROGRAM* program = drawProgram_;
  UINT width = 0, height = 0;
  if (!TargetSize(&width, &height)) return Fail("no render target");
  bool depthUsable = false;
  if (!ApplyFramebuffer(width, height, &depthUsable)) return Fail("the render target cannot be drawn into");
  if (Changed(&sent_.program, program->program)) glUseProgram(program->program);
  // Pre-transformed vertices placed through the target uniform (the built-in transform, or a program's in the
  // library's form) get the exact viewport; a program placing them by its own arithmetic, the target's.
  const bool transformed = transformed_;
  const bool exact = transformed && program->target >= 0;
  ApplyRenderStates(transformed, exact, width, height, depthUsable);
  // The exact side is passed instead of the width, so the target uniform's scale matches the GL
  // viewport.
  SendUniforms(program, transformed, exact ? ExactViewportSide(width) : width, height);
  ApplyTextures();
  ApplyConstants();
  ApplyInputs(elements, streams, upBuffer, upStride);
  if (indices) {
    if (Changed(&sent_.elementBuffer, indices->buffer)) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->buffer);
    // The index offset is a byte offset into the element buffer, passed as a pointer.
    glDrawElementsBaseVertex(mode, count, indices->type, reinterpret_cast<const void*>(indices->offset),
                             indices->baseVertex);
  } else {
    glDrawArrays(mode, static_cast<GLint>(startVertex), count);
  }
  // Quarters left during this draw's uploads are fenced now, after the draw that reads them.
  if (stream_.unfenced) FenceLeftQuarters();
  return D3D_OK;
}

// The stream buffer is a ring of four quarters, each at least 1 MiB / 4 and big enough for one
// piece. For example, a 100000-byte request keeps 1 MiB, while a 1000000-byte one replaces it with
// (1000000 + 64) * 4 = 4000256 bytes.
void Device::StreamReserve(size_t bytes) {
  STREAM_BUFFER& b = stream_;
  // Room for a piece (and its alignment) in a quarter; the least size holds many frames' pieces.
  constexpr size_t kLeast = 1024 * 1024;
  // The largest constant block (256 registers) with the largest alignment a driver asks for.
  bytes = std::max<size_t>(bytes, 256 * 16 + 256);
  // The buffer is kept while one piece plus 64 bytes of slack fits a quarter.
  if (b.name && bytes + 64 <= b.size / 4) return;
  for (GLsync& fence : b.fences) {
    if (fence) glDeleteSync(fence);
    fence = nullptr;
  }
  if (b.name) glDeleteBuffers(1, &b.name);
  GlStateChanged();  // the vertex arrays may name the old buffer
  constantCopies_.fill(kNoCopy);  // they were in the old one
  b = STREAM_BUFFER{};
  b.size = std::max(kLeast, (bytes + 64) * 4);
  glGenBuffers(1, &b.name);
  glBindBuffer(GL_ARRAY_BUFFER, b.name);
  // The binding is recorded so that sent_ matches GL.
  sent_.arrayBuffer = b.name;
  if (gl::HasExtension("GL_ARB_buffer_storage")) {
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glBufferStorage(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.size), nullptr, flags);
    b.mapped = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(b.size), flags));
  }
  if (!b.mapped) {
    // Storage made by glBufferStorage cannot be made again: a buffer that did not map starts over as a plain one.
    glDeleteBuffers(1, &b.name);
    glGenBuffers(1, &b.name);
    glBindBuffer(GL_ARRAY_BUFFER, b.name);
    sent_.arrayBuffer = b.name;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.size), nullptr, GL_STREAM_DRAW);
  }
}

// Fences each quarter flagged as left, so the next entry into it waits for the draws that read it.
void Device::FenceLeftQuarters() {
  STREAM_BUFFER& b = stream_;
  for (size_t q = 0; b.unfenced != 0 && q < 4; ++q) {
    if (!(b.unfenced & (1u << q))) continue;
    if (b.fences[q]) glDeleteSync(b.fences[q]);
    b.fences[q] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    b.unfenced &= ~(1u << q);
  }
}

// Rounds the write offset up to a multiple of unit. For example, offset 100 with unit 32 goes to
// 128. It moves to the next quarter when the piece would run past the current one. *first is the
// offset counted in units, which is a vertex index when unit is the stride.
GLuint Device::StreamUpload(const void* data, size_t bytes, UINT unit, UINT* first) {
  STREAM_BUFFER& b = stream_;
  const size_t quarterSize = b.size / 4;
  size_t offset = (b.offset + unit - 1) / unit * unit;
  if (offset + bytes > (b.quarter + 1) * quarterSize) {
    const size_t next = (b.quarter + 1) % 4;
    if (b.mapped) {
      // The quarter left is fenced after the draw now being prepared, the last that reads it: constant copies in
      // it are copied again into the next one before that draw binds them.
      b.unfenced |= 1u << b.quarter;
      for (size_t& copy : constantCopies_) {
        if (copy != kNoCopy && copy / quarterSize == b.quarter) copy = kNoCopy;
      }
      // The quarter entered is written again once the draws that read it are done (fenced a whole round ago, so
      // the wait is normally over at once).
      if (b.unfenced & (1u << next)) FenceLeftQuarters();
      if (GLsync fence = b.fences[next]) {
        // It waits at most 10 seconds (10^10 ns), and the fence is deleted whatever the wait
        // returned.
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64{10} * 1000 * 1000 * 1000);
        glDeleteSync(fence);
        b.fences[next] = nullptr;
      }
    }
    b.quarter = next;
    // The next quarter's start is also rounded up. For example, with a stride of 20 and quarter
    // 262144, the offset becomes 262160.
    offset = (next * quarterSize + unit - 1) / unit * unit;
  }
  if (b.mapped) {
    // The mapping is coherent, so a plain copy is seen by later draws without a flush.
    std::memcpy(b.mapped + offset, data, bytes);
  } else {
    if (Changed(&sent_.arrayBuffer, b.name)) glBindBuffer(GL_ARRAY_BUFFER, b.name);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
  }
  b.offset = offset + bytes;
  *first = static_cast<UINT>(offset / unit);
  return b.name;
}

// Each stream an element reads must have a GL buffer. StreamReserve(0) makes sure the stream
// buffer exists for the constant copies.
HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  const std::vector<VERTEX_ELEMENT>* elements = nullptr;
  std::string error;
  if (!ElementsOfDraw(&elements, &error)) return Fail(error);
  for (const VERTEX_ELEMENT& e : *elements) {
    const STREAM& s = streams_[e.stream];
    if (!s.buffer || !s.buffer->store.name) return Fail("a stream the vertices need has no video-memory buffer");
  }
  CheckSentState();
  StreamReserve(0);
  return Draw(type, primitiveCount, nullptr, startVertex, *elements, streams_.data(), 0, 0);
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
  // The start index becomes a byte offset. For example, index 30 in 16-bit indices is byte 60.
  const DRAW_INDICES indices{indices_->store.name, wide ? GLenum{GL_UNSIGNED_INT} : GLenum{GL_UNSIGNED_SHORT},
                             static_cast<uintptr_t>(startIndex) * (wide ? 4 : 2), baseVertex};
  CheckSentState();
  StreamReserve(0);
  return Draw(type, primitiveCount, &indices, 0, *elements, streams_.data(), 0, 0);
}

// Uploads count * stride bytes to a stride-aligned place, so that *first is a vertex index and the
// draw starts there. The stream 0 given to the draw is the stream buffer.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
  GLenum mode;
  GLsizei count;
  if (!vertices || stride == 0 || !PrimitiveMode(type, primitiveCount, &mode, &count)) return D3DERR_INVALIDCALL;
  const std::vector<VERTEX_ELEMENT>* elements = nullptr;
  std::string error;
  if (!ElementsOfDraw(&elements, &error)) return Fail(error);
  CheckSentState();
  // One extra stride covers the rounding up in StreamUpload.
  StreamReserve(static_cast<size_t>(count) * stride + stride);
  UINT first = 0;
  const GLuint buffer = StreamUpload(vertices, static_cast<size_t>(count) * stride, stride, &first);
  const HRESULT r = Draw(type, primitiveCount, nullptr, first, *elements, streams_.data(), buffer, stride);
  // As on Windows, stream 0 and the indices are unset afterwards.
  streams_[0].buffer.Reset(nullptr);
  // With the draw done, stream 0 and the index buffer are cleared whatever the result.
  streams_[0].offset = streams_[0].stride = 0;
  indices_.Reset(nullptr);
  return r;
}

// Uploads vertices 0 up to minIndex + vertexCount from the start of the caller's array, then the
// indices, into the stream buffer. For example, minIndex 0, vertexCount 4 and stride 32 copy 128
// bytes.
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
  CheckSentState();
  const size_t indexBytes = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
  const size_t vertexBytes = static_cast<size_t>(minIndex + vertexCount) * stride;
  // Reserves for the larger of the two pieces, each with one unit of alignment slack.
  StreamReserve(std::max(vertexBytes + stride, static_cast<size_t>(count) * indexBytes + indexBytes));
  UINT first = 0, firstIndex = 0;
  const GLuint buffer =
      StreamUpload(vertices, vertexBytes, stride, &first);
  const GLuint indexBuffer =
      StreamUpload(indices, static_cast<size_t>(count) * indexBytes, static_cast<UINT>(indexBytes), &firstIndex);
  const DRAW_INDICES drawIndices{indexBuffer, indexBytes == 4 ? GLenum{GL_UNSIGNED_INT} : GLenum{GL_UNSIGNED_SHORT},
                                 static_cast<uintptr_t>(firstIndex) * indexBytes, static_cast<GLint>(first)};
  const HRESULT r = Draw(type, primitiveCount, &drawIndices, 0, *elements, streams_.data(), buffer, stride);
  streams_[0].buffer.Reset(nullptr);
  streams_[0].offset = streams_[0].stride = 0;
  indices_.Reset(nullptr);
  return r;
}

}  // namespace d3d9
