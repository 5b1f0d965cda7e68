// 1,000 textured quads a frame into a 640 x 480 target, each with a change of texture and of blend state,
// drawn through the Direct3D 11 shim (one Map of the vertex buffer per frame, a Draw per quad) against the
// same frame as raw GL calls (one buffer upload, glBindTexture, glBlendFunc and glDrawArrays per quad). Both end
// the frame with glFinish, so the time is the rasteriser's as well as the calls'. Runs headless (EGL) when
// SDL_VIDEODRIVER is not set.
#include "bench_ratio.h"

#include "platform/gl/gl_api.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_d3d11.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480, kQuads = 1000, kTextures = 4;

const char kVs[] =
    "//zarv vs POSITION0 TEXCOORD0\n"
    "void main() { SV_Position = vec4(POSITION0.xy, 0.0, 1.0); zarv_tex0 = TEXCOORD0; }\n";
const char kPs[] =
    "//zarv ps\n"
    "uniform sampler2D tex0;\n"
    "void main() { SV_Target0 = texture(tex0, zarv_tex0.xy); }\n";

// Four vertices (x, y, u, v) per quad, as a strip; quads of 32 x 32 pixels spread over the target.
std::vector<float> QuadVertices() {
  std::vector<float> v;
  for (int i = 0; i < kQuads; ++i) {
    const float x0 = -1 + 2.0f * ((i * 37) % (kWidth - 32)) / kWidth, y1 = 1 - 2.0f * ((i * 53) % (kHeight - 32)) / kHeight;
    const float x1 = x0 + 64.0f / kWidth, y0 = y1 - 64.0f / kHeight;
    const float q[] = {x0, y1, 0, 0, x1, y1, 1, 0, x0, y0, 0, 1, x1, y0, 1, 1};
    v.insert(v.end(), q, q + 16);
  }
  return v;
}

std::vector<uint32_t> TexturePixels(int seed) {
  std::vector<uint32_t> p(64 * 64);
  for (size_t i = 0; i < p.size(); ++i) p[i] = 0x80000000u | static_cast<uint32_t>(i * 2654435761u * (seed + 1)) >> 8;
  return p;
}

struct Shim {
  HMODULE module = nullptr;
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  std::vector<IUnknown*> objects;
  ID3D11Buffer* vertices = nullptr;
  ID3D11ShaderResourceView* views[kTextures] = {};
  ID3D11BlendState* blends[2] = {};
  bool ready = false;

  Shim() {
    PlatformUseDirect3D11Shim(true);
    module = win::LoadLibraryA("d3d11.dll");
    auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(win::GetProcAddress(module, "D3D11CreateDevice"));
    if (!create || create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                          nullptr, &context) != S_OK) {
      return;
    }
    D3D11_TEXTURE2D_DESC td{kWidth, kHeight, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                            D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* rtv = nullptr;
    device->CreateTexture2D(&td, nullptr, &target);
    device->CreateRenderTargetView(target, nullptr, &rtv);
    objects.insert(objects.end(), {target, rtv});
    for (int t = 0; t < kTextures; ++t) {
      const std::vector<uint32_t> pixels = TexturePixels(t);
      D3D11_TEXTURE2D_DESC d{64, 64, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                             D3D11_BIND_SHADER_RESOURCE, 0, 0};
      D3D11_SUBRESOURCE_DATA data{pixels.data(), 256, 0};
      ID3D11Texture2D* texture = nullptr;
      device->CreateTexture2D(&d, &data, &texture);
      device->CreateShaderResourceView(texture, nullptr, &views[t]);
      objects.insert(objects.end(), {texture, views[t]});
    }
    for (int b = 0; b < 2; ++b) {
      D3D11_BLEND_DESC d{};
      d.RenderTarget[0] = {1, b ? D3D11_BLEND_ONE : D3D11_BLEND_SRC_ALPHA, b ? D3D11_BLEND_ONE : D3D11_BLEND_INV_SRC_ALPHA,
                           D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                           D3D11_COLOR_WRITE_ENABLE_ALL};
      device->CreateBlendState(&d, &blends[b]);
      objects.push_back(blends[b]);
    }
    D3D11_BUFFER_DESC bd{kQuads * 64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    device->CreateBuffer(&bd, nullptr, &vertices);
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    device->CreateVertexShader(kVs, sizeof(kVs) - 1, nullptr, &vs);
    device->CreatePixelShader(kPs, sizeof(kPs) - 1, nullptr, &ps);
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    ID3D11InputLayout* layout = nullptr;
    device->CreateInputLayout(elements, 2, kVs, sizeof(kVs) - 1, &layout);
    objects.insert(objects.end(), {vertices, vs, ps, layout});
    if (!vertices || !vs || !ps || !layout || !rtv) return;
    context->OMSetRenderTargets(1, &rtv, nullptr);
    const D3D11_VIEWPORT viewport{0, 0, kWidth, kHeight, 0, 1};
    context->RSSetViewports(1, &viewport);
    context->VSSetShader(vs, nullptr, 0);
    context->PSSetShader(ps, nullptr, 0);
    context->IASetInputLayout(layout);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    const UINT stride = 16, offset = 0;
    context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    ready = true;
  }
  ~Shim() {
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
      if (*it) (*it)->Release();
    }
    if (context) context->Release();
    if (device) device->Release();
    win::FreeLibrary(module);
    PlatformUseDirect3D11Shim(false);
  }
};

Shim& TheShim() {
  static Shim shim;
  return shim;
}

void BM_ShimQuads(benchmark::State& state) {
  Shim& s = TheShim();
  if (!s.ready) {
    state.SkipWithError("no Direct3D 11 shim device");
    return;
  }
  const std::vector<float> quads = QuadVertices();
  for (auto _ : state) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    s.context->Map(s.vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    std::memcpy(mapped.pData, quads.data(), quads.size() * sizeof(float));
    s.context->Unmap(s.vertices, 0);
    for (int i = 0; i < kQuads; ++i) {
      s.context->PSSetShaderResources(0, 1, &s.views[i % kTextures]);
      s.context->OMSetBlendState(s.blends[i % 2], nullptr, 0xFFFFFFFF);
      s.context->Draw(4, static_cast<UINT>(i * 4));
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}

GLuint Compile(GLenum stage, const char* text) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

void BM_RawGlQuads(benchmark::State& state) {
  if (!TheShim().ready) {  // the shim made the context the raw calls use
    state.SkipWithError("no GL context");
    return;
  }
  const char* vs =
      "#version 330 core\nlayout(location = 0) in vec2 p;\nlayout(location = 1) in vec2 t;\nout vec2 uv;\n"
      "void main() { gl_Position = vec4(p, 0.0, 1.0); uv = t; }\n";
  const char* fs =
      "#version 330 core\nuniform sampler2D tex0;\nin vec2 uv;\nout vec4 colour;\n"
      "void main() { colour = texture(tex0, uv); }\n";
  GLuint program = glCreateProgram();
  glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
  glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
  glLinkProgram(program);
  GLuint target = 0, framebuffer = 0, vertexArray = 0, buffer = 0, textures[kTextures];
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glGenTextures(kTextures, textures);
  for (int t = 0; t < kTextures; ++t) {
    const std::vector<uint32_t> pixels = TexturePixels(t);
    glBindTexture(GL_TEXTURE_2D, textures[t]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "tex0"), 0);
  glViewport(0, 0, kWidth, kHeight);
  // The context is the shim's: its switches are put back to GL's defaults first.
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlendEquation(GL_FUNC_ADD);
  glEnable(GL_BLEND);
  glBindSampler(0, 0);
  glActiveTexture(GL_TEXTURE0);
  const std::vector<float> quads = QuadVertices();
  for (auto _ : state) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(float)), quads.data(), GL_STREAM_DRAW);
    for (int i = 0; i < kQuads; ++i) {
      glBindTexture(GL_TEXTURE_2D, textures[i % kTextures]);
      if (i % 2) glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
      else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
      glDrawArrays(GL_TRIANGLE_STRIP, i * 4, 4);
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
  glDeleteBuffers(1, &buffer);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteTextures(kTextures, textures);
  glDeleteTextures(1, &target);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteProgram(program);
}

BENCHMARK(BM_ShimQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlQuads)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  return bench::RunWithRatios(argc, argv, {{"raw GL/shim (1,000 quads a frame)", "BM_ShimQuads", "BM_RawGlQuads", 0}});
}
