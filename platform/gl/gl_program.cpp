// Shader header, prelude, compile and link.
#include "platform/gl/gl_program.h"

#include <cctype>
#include <cstring>
#include <sstream>

namespace gl {
namespace {

// Both stages declare the same 14 names (out in the vertex shader, in in the pixel shader), so
// every varying matches by name at link time.
const char* const kVaryings[] = {"zarv_color0", "zarv_color1", "zarv_tex0",   "zarv_tex1",   "zarv_tex2",
                                 "zarv_tex3",   "zarv_tex4",   "zarv_tex5",   "zarv_tex6",   "zarv_tex7",
                                 "zarv_extra0", "zarv_extra1", "zarv_extra2", "zarv_extra3"};

// The first character must be an uppercase letter, and the rest letters, digits or underscores.
// "POSITION0" passes, while "position" and "TEX-COORD" fail.
bool ValidInputName(const std::string& name) {
  if (name.empty() || !(std::isupper(static_cast<unsigned char>(name[0])))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// The #version line comes first because the body may not carry its own.
std::string Prelude(const SHADER_SOURCE& source) {
  std::ostringstream p;
  p << "#version 330 core\n";
  const bool vertex = source.stage == ShaderStage::kVertex;
  // The vertex test in the loop condition keeps the pixel stage free of inputs. Each input's
  // location is its place in the header.
  for (size_t i = 0; i < source.inputs.size() && vertex; ++i) {
    p << "layout(location = " << i << ") in vec4 " << source.inputs[i] << ";\n";
  }
  for (const char* v : kVaryings) p << (vertex ? "out" : "in") << " vec4 " << v << ";\n";
  if (!vertex) {
    // All eight outputs are declared whether or not the body writes them.
    for (int i = 0; i < 8; ++i) p << "layout(location = " << i << ") out vec4 SV_Target" << i << ";\n";
  }
  for (int i = 0; i < kConstantSlots; ++i) {
    // In the vertex stage, CB3 expands to "layout(std140) uniform vs_cb3". LinkProgram looks
    // blocks up by exactly these names.
    p << "#define CB" << i << " layout(std140) uniform " << (vertex ? "vs_cb" : "ps_cb") << i << "\n";
  }
  // The body's main becomes zarv_shader_main, and the epilogue's #undef lets its own main call it.
  if (vertex) p << "#define SV_Position gl_Position\n#define main zarv_shader_main\n";
  p << "#line 2\n";
  return p.str();
}

// Direct3D's clip space to GL's: depth 0..1 becomes -1..1 and y is turned over (memory row 0 on top).
const char kVertexEpilogue[] =
    "\n#undef main\n"
    "void main() {\n"
    "  zarv_shader_main();\n"
    "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"
    "  gl_Position.y = -gl_Position.y;\n"
    "}\n";

}  // namespace

bool ParseShader(const void* code, size_t size, SHADER_SOURCE* source, std::string* error) {
  if (!code || size == 0) {
    *error = "no shader code";
    return false;
  }
  std::string text(static_cast<const char*>(code), size);
  // Code given with its terminating zero counts the same.
  while (!text.empty() && text.back() == '\0') text.pop_back();
  // Without a newline, the whole text is the header and the body is empty.
  const size_t lineEnd = text.find('\n');
  std::istringstream header(text.substr(0, lineEnd));
  std::string word, stage;
  header >> word >> stage;
  if (word != "//zarv" || (stage != "vs" && stage != "ps")) {
    *error = "the code does not begin with the \"//zarv vs\" or \"//zarv ps\" header line";
    return false;
  }
  source->stage = stage == "vs" ? ShaderStage::kVertex : ShaderStage::kPixel;
  source->inputs.clear();
  // Any input word on a pixel shader's header fails. On failure, the stage and inputs already
  // written stay as they are.
  for (std::string input; header >> input;) {
    if (source->stage != ShaderStage::kVertex || !ValidInputName(input)) {
      *error = "bad shader input \"" + input + "\" in the header";
      return false;
    }
    // An input without a trailing digit gets index 0, so "POSITION" becomes "POSITION0".
    if (input.back() < '0' || input.back() > '9') input += '0';
    source->inputs.push_back(input);
  }
  if (source->inputs.size() > 16) {
    *error = "more than 16 vertex inputs";
    return false;
  }
  source->body = lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
  // Any occurrence of "#version" in the body, even in a comment, is refused.
  if (source->body.find("#version") != std::string::npos) {
    *error = "the code has a #version line of its own";
    return false;
  }
  return true;
}

namespace {

// The driver's message for a shader that did not compile or a program that did not link.
std::string InfoLog(GLuint object, bool program) {
  GLint length = 0;
  if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // The reported length counts the terminating zero. The buffer is at least one byte, so an empty
  // log still gives a valid pointer.
  std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
  if (program) glGetProgramInfoLog(object, length, nullptr, log.data());
  else glGetShaderInfoLog(object, length, nullptr, log.data());
  // Going through c_str() cuts the string at the first zero, so the terminator is not kept.
  return log.c_str();
}

}  // namespace

GLuint CompileShader(const SHADER_SOURCE& source, std::string* error) {
  const bool vertex = source.stage == ShaderStage::kVertex;
  const std::string prelude = Prelude(source);
  // The three strings are compiled as one text in this order. A null length array makes GL read
  // each string up to its zero.
  const char* parts[] = {prelude.c_str(), source.body.c_str(), vertex ? kVertexEpilogue : ""};
  GLuint shader = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  glShaderSource(shader, 3, parts, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    *error = InfoLog(shader, false);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// The shaders are attached but not deleted here, so the caller keeps them.
GLuint LinkProgram(GLuint vertexShader, GLuint pixelShader, std::string* error) {
  GLuint program = glCreateProgram();
  glAttachShader(program, vertexShader);
  glAttachShader(program, pixelShader);
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    *error = InfoLog(program, true);
    glDeleteProgram(program);
    return 0;
  }
  // Vertex block n binds to n and pixel block n to kPixelBlockBase + n, so the two stages never
  // share a binding: ps_cb2 binds to 16. Blocks the program lacks give GL_INVALID_INDEX and are
  // skipped.
  for (int i = 0; i < kConstantSlots; ++i) {
    const std::string vs = "vs_cb" + std::to_string(i), ps = "ps_cb" + std::to_string(i);
    GLuint index = glGetUniformBlockIndex(program, vs.c_str());
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, static_cast<GLuint>(i));
    index = glGetUniformBlockIndex(program, ps.c_str());
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, static_cast<GLuint>(kPixelBlockBase + i));
  }
  // The program stays in use: every draw names its program anyway.
  glUseProgram(program);
  // glUniform1i acts on the program in use, which is why this comes after glUseProgram. For
  // example, tex5 is set to unit 5, and missing names give -1.
  for (int i = 0; i < kTextureUnits; ++i) {
    const std::string name = "tex" + std::to_string(i);
    GLint location = glGetUniformLocation(program, name.c_str());
    if (location >= 0) glUniform1i(location, i);
  }
  return program;
}

}  // namespace gl
