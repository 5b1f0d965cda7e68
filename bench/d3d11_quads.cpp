// 1,000 textured quads a frame into a 640 x 480 target, each with a change of texture and of blend state,
// drawn through the Direct3D 11 shim (one Map of the vertex buffer per frame, a Draw per quad) against the
// same frame as raw GL calls (the quads written into a slot of a mapped ring, glBindTexture, glBlendFunc and
// glDrawArrays per quad). Both end the frame with glFinish, so the time is the rasteriser's as well as the
// calls'. Prints the time ratio (the goal: the layer at most 1.05 times raw GL's time) and the heap calls a frame
// and a draw of each (the whole process's, Mesa's included), counted by heap_calls.c, with the layer's own share
// (its count less raw GL's). Runs headless (EGL) when SDL_VIDEODRIVER is not set.
#include "quads_raw_gl.h"

#include "platform/gl/gl_api.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_d3d11.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using bench::quads::kHeight;
using bench::quads::kQuads;
using bench::quads::kTextures;
using bench::quads::kWidth;

const char kVs[] =
    "//zarv vs POSITION0 TEXCOORD0\n"
    "void main() { SV_Position = vec4(POSITION0.xy, 0.0, 1.0); zarv_tex0 = TEXCOORD0; }\n";
const char kPs[] =
    "//zarv ps\n"
    "uniform sampler2D tex0;\n"
    "void main() { SV_Target0 = texture(tex0, zarv_tex0.xy); }\n";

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
      const std::vector<uint32_t> pixels = bench::quads::TexturePixels(t);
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
  const std::vector<float> quads = bench::quads::QuadVertices();
  auto frame = [&] {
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
  };
  // The first frame links the program and makes the driver's shader variants: not the steady state.
  frame();
  {
    bench::quads::FrameCounters counter(state);
    for (auto _ : state) frame();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_RawGlQuads(benchmark::State& state) { bench::quads::RunRawGlOnLayerContext(state, TheShim().ready); }

BENCHMARK(BM_ShimQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlQuads)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::quads::RunQuads(argc, argv, "raw GL/Direct3D 11 shim time (1,000 quads a frame)", "BM_ShimQuads");
}
