// The stage cascade as GLSL: each stage computes colour and alpha from its arguments, saturates, and writes the
// current value or the temporary register; the alpha test compares the final alpha as the 8-bit value Direct3D
// compares.
#include "platform/d3d9/d3d9_stages.h"

#include <algorithm>
#include <sstream>

namespace d3d9 {
namespace {

// The GLSL value of an argument: the register, then the complement and the alpha replicate.
bool Argument(DWORD arg, int stage, bool flat, std::string* out) {
  std::string base;
  // The base register comes first: TEXTURE names t<stage>, which StagePixelShader declares only
  // for a stage that reads a texture, and CURRENT at stage 0 names the diffuse colour directly.
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
      base = flat ? "zarv_flat0" : "zarv_color0";
      break;
    case D3DTA_CURRENT:
      base = stage == 0 ? (flat ? "zarv_flat0" : "zarv_color0") : "cur";
      break;
    case D3DTA_TEXTURE:
      base = "t" + std::to_string(stage);
      break;
    case D3DTA_TFACTOR:
      base = "zarv_tfactor";
      break;
    case D3DTA_SPECULAR:
      base = flat ? "zarv_flat1" : "zarv_color1";
      break;
    case D3DTA_TEMP:
      base = "temp";
      break;
    default:
      return false;
  }
  // Any bit outside the selector, COMPLEMENT and ALPHAREPLICATE rejects the argument, and the
  // caller reports it as not provided.
  if (arg & ~(D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) return false;
  // Complement is applied before replicate, so COMPLEMENT|ALPHAREPLICATE on TEXTURE at stage 1
  // gives "(vec4(1.0) - t1).aaaa", which is 1 minus the alpha in every channel.
  if (arg & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  if (arg & D3DTA_ALPHAREPLICATE) base = base + ".aaaa";
  *out = base;
  return true;
}

bool ReadsTexture(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

// One operation on two arguments a, b (of the swizzle sw: ".rgb" or ".a").
bool Operation(DWORD op, const std::string& a, const std::string& b, const std::string& sw, int stage, bool flat,
               std::string* out) {
  // The swizzle follows any replicate, e.g. "t1.aaaa" with ".rgb" gives "t1.aaaa.rgb", still valid
  // GLSL.
  const std::string A = a + sw, B = b + sw;
  const std::string diffuseAlpha = std::string(flat ? "zarv_flat0" : "zarv_color0") + ".a";
  switch (op) {
    case D3DTOP_SELECTARG1:
      *out = A;
      return true;
    case D3DTOP_SELECTARG2:
      *out = B;
      return true;
    case D3DTOP_MODULATE:
      *out = A + " * " + B;
      return true;
    case D3DTOP_MODULATE2X:
      *out = "2.0 * " + A + " * " + B;
      return true;
    case D3DTOP_MODULATE4X:
      *out = "4.0 * " + A + " * " + B;
      return true;
    case D3DTOP_ADD:
      *out = A + " + " + B;
      return true;
    case D3DTOP_SUBTRACT:
      *out = A + " - " + B;
      return true;
    case D3DTOP_BLENDDIFFUSEALPHA:
      *out = "mix(" + B + ", " + A + ", " + diffuseAlpha + ")";
      return true;
    case D3DTOP_BLENDFACTORALPHA:
      *out = "mix(" + B + ", " + A + ", zarv_tfactor.a)";
      return true;
    case D3DTOP_BLENDCURRENTALPHA:
      *out = "mix(" + B + ", " + A + ", " + (stage == 0 ? diffuseAlpha : std::string("cur.a")) + ")";
      return true;
    default:
      return false;
  }
}

}  // namespace

// Each value is appended as four native-order bytes: four header words, then eleven words per
// counted stage, so a key with count 2 appends 16 + 88 = 104 bytes.
void AppendStageKeyBytes(const STAGE_PROGRAM_KEY& key, std::string* bytes) {
  auto put = [bytes](uint32_t v) { bytes->append(reinterpret_cast<const char*>(&v), sizeof(v)); };
  put(static_cast<uint32_t>(key.count));
  put(key.alphaFunc);
  put(key.flat);
  put(key.specular);
  // The kStages bound keeps the loop inside the stages array even if count is larger.
  for (int s = 0; s < key.count && s < kStages; ++s) {
    const STAGE_SETTING& st = key.stages[static_cast<size_t>(s)];
    for (DWORD v : {st.colorOp, st.colorArg1, st.colorArg2, st.alphaOp, st.alphaArg1, st.alphaArg2, st.resultArg,
                    st.texCoordIndex & 7u, static_cast<DWORD>(st.textureKind), st.transform,
                    static_cast<DWORD>(st.transform ? st.coordinateSize : 0)}) {
      put(v);
    }
  }
}

// The default covers ALWAYS and any unknown function, so such values never reject a pixel.
std::string AlphaComparison(DWORD func, const char* a, const char* r) {
  const std::string A = a, R = r;
  switch (func) {
    case D3DCMP_NEVER:
      return "false";
    case D3DCMP_LESS:
      return A + " < " + R;
    case D3DCMP_EQUAL:
      return A + " == " + R;
    case D3DCMP_LESSEQUAL:
      return A + " <= " + R;
    case D3DCMP_GREATER:
      return A + " > " + R;
    case D3DCMP_NOTEQUAL:
      return A + " != " + R;
    case D3DCMP_GREATEREQUAL:
      return A + " >= " + R;
    default:
      return "true";
  }
}

bool StagePixelShader(const STAGE_PROGRAM_KEY& key, std::string* body, std::string* error) {
  std::ostringstream p;
  // These uniforms are always declared, even when no stage reads them.
  p << "uniform vec4 zarv_tfactor;\nuniform int zarv_alpha_ref;\nuniform mat4 zarv_texmat[8];\n";
  if (key.flat) p << "flat in vec4 zarv_flat0;\nflat in vec4 zarv_flat1;\n";
  for (int s = 0; s < key.count; ++s) {
    const STAGE_SETTING& st = key.stages[static_cast<size_t>(s)];
    // textureKind indexes this table; 0 or a value above 3 declares no sampler for the stage.
    static const char* const kSamplers[] = {"", "sampler2D", "samplerCube", "sampler3D"};
    if (st.textureKind >= 1 && st.textureKind <= 3)
      p << "uniform " << kSamplers[st.textureKind] << " tex" << s << ";\n";
  }
  p << "void main() {\n";
  // cur starts as the diffuse colour, so stage 0 sees it as CURRENT; temp starts at zero until a
  // stage writes it.
  p << "  vec4 cur = " << (key.flat ? "zarv_flat0" : "zarv_color0") << ";\n  vec4 temp = vec4(0.0);\n";
  for (int s = 0; s < key.count; ++s) {
    const STAGE_SETTING& st = key.stages[static_cast<size_t>(s)];
    const bool alphaOn = st.alphaOp != D3DTOP_DISABLE;
    // The alpha arguments count only when the alpha operation is enabled, so a disabled alpha that
    // selects TEXTURE does not make the stage sample.
    const bool texture = ReadsTexture(st.colorArg1) || ReadsTexture(st.colorArg2) ||
                         (alphaOn && (ReadsTexture(st.alphaArg1) || ReadsTexture(st.alphaArg2)));
    if (texture) {
      std::string coords = "zarv_tex" + std::to_string(st.texCoordIndex & 7u);
      // The low byte of the transform flags is the count of coordinates; D3DTTFF_PROJECTED is a
      // separate bit.
      const DWORD count = st.transform & 0xFF;
      if (count != 0) {
        // The coordinates, extended by a 1 after the components the vertices give, times the stage's matrix;
        // projected ones are divided by the last component counted.
        static const char* const kExtend[] = {"", "vec4(%s.x, 1.0, 0.0, 0.0)", "vec4(%s.xy, 1.0, 0.0)",
                                              "vec4(%s.xyz, 1.0)", "%s"};
        // coordinateSize is clamped to 1..4, e.g. 2 gives vec4(zarv_tex0.xy, 1.0, 0.0) before the
        // multiplication.
        std::string extended = kExtend[std::clamp<int>(st.coordinateSize, 1, 4)];
        extended.replace(extended.find("%s"), 2, coords);
        p << "  vec4 c" << s << " = zarv_texmat[" << s << "] * " << extended << ";\n";
        coords = "c" + std::to_string(s);
        // A projected count of 3 emits c1 = c1 / c1.z; a count of 1 is never divided, and counts
        // above 4 divide by w.
        if ((st.transform & D3DTTFF_PROJECTED) && count >= 2) {
          static const char* const kLast[] = {"", "x", "y", "z", "w"};
          p << "  " << coords << " = " << coords << " / " << coords << "." << kLast[std::min<DWORD>(count, 4)] << ";\n";
        }
      }
      p << "  vec4 t" << s << " = ";
      // 2-D textures take .xy, cube and volume textures .xyz; a stage that reads a texture with
      // none bound gets opaque black.
      switch (st.textureKind) {
        case 1:
          p << "texture(tex" << s << ", " << coords << ".xy);\n";
          break;
        case 2:
        case 3:
          p << "texture(tex" << s << ", " << coords << ".xyz);\n";
          break;
        default:
          p << "vec4(0.0, 0.0, 0.0, 1.0);\n";
          break;
      }
    }
    std::string a1, a2, colour, alpha;
    // a1 and a2 are reused below for the alpha arguments once the colour expression is built.
    if (!Argument(st.colorArg1, s, key.flat, &a1) || !Argument(st.colorArg2, s, key.flat, &a2)) {
      *error = "stage " + std::to_string(s) + ": colour argument not provided";
      return false;
    }
    if (!Operation(st.colorOp, a1, a2, ".rgb", s, key.flat, &colour)) {
      *error = "stage " + std::to_string(s) + ": colour operation " + std::to_string(st.colorOp) + " not provided";
      return false;
    }
    if (alphaOn) {
      if (!Argument(st.alphaArg1, s, key.flat, &a1) || !Argument(st.alphaArg2, s, key.flat, &a2)) {
        *error = "stage " + std::to_string(s) + ": alpha argument not provided";
        return false;
      }
      if (!Operation(st.alphaOp, a1, a2, ".a", s, key.flat, &alpha)) {
        *error = "stage " + std::to_string(s) + ": alpha operation " + std::to_string(st.alphaOp) + " not provided";
        return false;
      }
    } else {
      // A stage whose alpha is disabled passes the current alpha on.
      alpha = s == 0 ? std::string(key.flat ? "zarv_flat0" : "zarv_color0") + ".a" : "cur.a";
    }
    // Only a result argument that selects TEMP writes temp; every other selector writes cur.
    const std::string target = (st.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP ? "temp" : "cur";
    if (s == 0 && target == "temp") p << "  cur = " << (key.flat ? "zarv_flat0" : "zarv_color0") << ";\n";
    // Each stage saturates its result, e.g. MODULATE4X of 0.6 and 0.6 gives 1.44, stored as 1.0
    // before the next stage reads it.
    p << "  " << target << " = clamp(vec4(" << colour << ", " << alpha << "), 0.0, 1.0);\n";
  }
  // Specular is added once, after the last stage, and saturated again.
  if (key.specular) {
    p << "  cur.rgb = clamp(cur.rgb + " << (key.flat ? "zarv_flat1" : "zarv_color1") << ".rgb, 0.0, 1.0);\n";
  }
  if (key.alphaFunc != 0) {
    // Rounding to the nearest 8-bit value makes 0.5 into floor(127.5 + 0.5) = 128 before the
    // comparison.
    p << "  int a = int(floor(cur.a * 255.0 + 0.5));\n";
    p << "  if (!(" << AlphaComparison(key.alphaFunc, "a", "zarv_alpha_ref") << ")) discard;\n";
  }
  p << "  SV_Target0 = cur;\n}\n";
  *body = p.str();
  return true;
}

// The header line lists the vertex inputs in the order the body reads them.
const char kTransformedVertexHeader[] =
    "//zarv vs POSITIONT0 COLOR0 COLOR1 TEXCOORD0 TEXCOORD1 TEXCOORD2 TEXCOORD3 TEXCOORD4 TEXCOORD5 TEXCOORD6 "
    "TEXCOORD7\n";

// With a target 640 wide, zarv_target.x = 2/640 and pixel x 0 maps to (0.5)(2/640) - 1 =
// -0.9984375; y is flipped so row 0 is at the top. Multiplying by w = 1/rhw and dividing by w
// again keeps the position while giving perspective-correct interpolation; an rhw of 0 is treated
// as w = 1.
const char kTransformedVertexBody[] =
    "uniform vec4 zarv_target;\n"
    "flat out vec4 zarv_flat0;\n"
    "flat out vec4 zarv_flat1;\n"
    "void main() {\n"
    "  float w = POSITIONT0.w == 0.0 ? 1.0 : 1.0 / POSITIONT0.w;\n"
    "  vec2 p = vec2((POSITIONT0.x + 0.5) * zarv_target.x - 1.0, 1.0 - (POSITIONT0.y + 0.5) * zarv_target.y);\n"
    "  SV_Position = vec4(p * w, POSITIONT0.z * w, w);\n"
    "  zarv_color0 = COLOR0;\n  zarv_color1 = COLOR1;\n  zarv_flat0 = COLOR0;\n  zarv_flat1 = COLOR1;\n"
    "  zarv_tex0 = TEXCOORD0;\n  zarv_tex1 = TEXCOORD1;\n  zarv_tex2 = TEXCOORD2;\n  zarv_tex3 = TEXCOORD3;\n"
    "  zarv_tex4 = TEXCOORD4;\n  zarv_tex5 = TEXCOORD5;\n  zarv_tex6 = TEXCOORD6;\n  zarv_tex7 = TEXCOORD7;\n"
    "}\n";

// Vertex programs get 256 float registers and pixel programs 224; both get 16 integer and 16
// boolean registers, each held as an ivec4.
std::string ConstantDeclarations(bool vertex) {
  const char* stage = vertex ? "vs" : "ps";
  std::ostringstream p;
  // Block members share one namespace across the linked stages, so each stage's registers carry its name.
  p << "layout(std140) uniform " << stage << "_cb0 { vec4 " << stage << "_c[" << (vertex ? 256 : 224) << "]; };\n";
  p << "layout(std140) uniform " << stage << "_cb1 { ivec4 " << stage << "_i[16]; };\n";
  p << "layout(std140) uniform " << stage << "_cb2 { ivec4 " << stage << "_b[16]; };\n";
  return p.str();
}

std::string WrapVertexShader(const std::string& body) {
  // The GL layer's prelude renamed main to zarv_shader_main; the program's main becomes a function of ours.
  return ConstantDeclarations(true) +
         "uniform vec2 zarv_half_pixel;\nflat out vec4 zarv_flat0;\nflat out vec4 zarv_flat1;\n"
         "#undef main\n#define main zarv_d3d9_main\n#line 2\n" +
         body +
         "\n#undef main\nvoid zarv_shader_main() {\n  zarv_d3d9_main();\n"
         "  gl_Position.xy += zarv_half_pixel * gl_Position.w;\n"
         "  zarv_flat0 = zarv_color0;\n  zarv_flat1 = zarv_color1;\n}\n#define main zarv_shader_main\n";
}

// When flat, the defines send the body's colour reads to the flat inputs the wrapped vertex stage
// writes.
std::string WrapPixelShader(const std::string& body, bool flat) {
  std::string text = ConstantDeclarations(false) + "uniform int zarv_alpha_func;\nuniform int zarv_alpha_ref;\n";
  if (flat) {
    text +=
        "flat in vec4 zarv_flat0;\nflat in vec4 zarv_flat1;\n#define zarv_color0 zarv_flat0\n"
        "#define zarv_color1 zarv_flat1\n";
  }
  text += "#define main zarv_d3d9_main\n#line 2\n" + body + "\n#undef main\nvoid main() {\n  zarv_d3d9_main();\n";
  // The output alpha is clamped before rounding so values outside 0..1 still compare as 0..255.
  text += "  int a = int(floor(clamp(SV_Target0.a, 0.0, 1.0) * 255.0 + 0.5));\n  bool pass = true;\n";
  // One test is emitted per function from NEVER through NOTEQUAL + 1; any zarv_alpha_func outside
  // that range leaves pass true.
  for (DWORD f = D3DCMP_NEVER; f <= D3DCMP_NOTEQUAL + 1; ++f) {
    text += "  if (zarv_alpha_func == " + std::to_string(f) + ") pass = " + AlphaComparison(f, "a", "zarv_alpha_ref") +
            ";\n";
  }
  text += "  if (!pass) discard;\n}\n";
  return text;
}

}  // namespace d3d9
