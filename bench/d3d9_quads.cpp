// The Direct3D 9 twin of bench_d3d11_quads: 1,000 textured quads a frame into a 640 x 480 render target, each
// with a change of texture and of blend state, drawn through the Direct3D 9 shim (one discarding lock of the
// vertex buffer per frame, a DrawPrimitive per quad, the fixed-function stage cascade on pre-transformed vertices)
// against the same frame as raw GL calls. Both end the frame with glFinish. Prints the time ratio and the heap
// calls a frame of each (the whole process's, Mesa's included), counted by heap_calls.c. Runs headless (EGL) when
// SDL_VIDEODRIVER is not set. Also times a one-pixel read of a lockable target against a whole-target one.
#include "quads_raw_gl.h"

#include "platform/gl/gl_api.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_d3d9.h"
#include "platform/include/win_user.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using bench::quads::kHeight;
using bench::quads::kQuads;
using bench::quads::kTextures;
using bench::quads::kWidth;

// A pre-transformed vertex with one texture co-ordinate set (D3DFVF_XYZRHW | D3DFVF_TEX1).
struct Vertex {
  float x, y, z, rhw, u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// The quads of bench::quads in target pixels, four vertices each as a strip.
std::vector<Vertex> PixelQuads() {
  const std::vector<float> ndc = bench::quads::QuadVertices();
  std::vector<Vertex> v;
  for (size_t i = 0; i + 4 <= ndc.size(); i += 4) {
    v.push_back(Vertex{(ndc[i] + 1) * 0.5f * kWidth, (1 - ndc[i + 1]) * 0.5f * kHeight, 0, 1, ndc[i + 2], ndc[i + 3]});
  }
  return v;
}

struct Shim {
  HMODULE module = nullptr;
  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DTexture9* textures[kTextures] = {};
  IDirect3DTexture9* target = nullptr;
  IDirect3DSurface9* targetSurface = nullptr;
  bool ready = false;

  Shim() {
    PlatformUseDirect3D9Shim(true);
    module = win::LoadLibraryA("d3d9.dll");
    auto create = reinterpret_cast<PFN_DIRECT3D_CREATE9>(win::GetProcAddress(module, "Direct3DCreate9"));
    if (!create || !(d3d = create(D3D_SDK_VERSION))) return;
    WNDCLASSEXW wc{};
    wc.cbSize = 48;
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = u"zarv d3d9 quads bench";
    win::RegisterClassExW(&wc);
    window = win::CreateWindowExW(0, wc.lpszClassName, u"d3d9", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                  nullptr, nullptr);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = kWidth;
    p.BackBufferHeight = kHeight;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = window;
    p.Windowed = 1;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (!window ||
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device) != D3D_OK) {
      return;
    }
    if (device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                              nullptr) != D3D_OK ||
        target->GetSurfaceLevel(0, &targetSurface) != D3D_OK) {
      return;
    }
    for (int t = 0; t < kTextures; ++t) {
      if (device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t], nullptr) != D3D_OK) return;
      const std::vector<uint32_t> pixels = bench::quads::TexturePixels(t);
      D3DLOCKED_RECT locked{};
      if (textures[t]->LockRect(0, &locked, nullptr, 0) != D3D_OK) return;
      for (int y = 0; y < 64; ++y) {
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, pixels.data() + y * 64, 256);
      }
      textures[t]->UnlockRect(0);
    }
    if (device->CreateVertexBuffer(kQuads * 4 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFvf,
                                   D3DPOOL_DEFAULT, &vertices, nullptr) != D3D_OK) {
      return;
    }
    device->SetRenderTarget(0, targetSurface);
    device->SetFVF(kFvf);
    device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    ready = true;
  }
  ~Shim() {
    for (IDirect3DTexture9* t : textures) {
      if (t) t->Release();
    }
    if (vertices) vertices->Release();
    if (targetSurface) targetSurface->Release();
    if (target) target->Release();
    if (device) device->Release();
    if (d3d) d3d->Release();
    if (window) win::DestroyWindow(window);
    win::UnregisterClassW(u"zarv d3d9 quads bench", nullptr);
    win::FreeLibrary(module);
    PlatformUseDirect3D9Shim(false);
  }
};

Shim& TheShim() {
  static Shim shim;
  return shim;
}

void BM_Shim9Quads(benchmark::State& state) {
  Shim& s = TheShim();
  if (!s.ready) {
    state.SkipWithError("no Direct3D 9 shim device");
    return;
  }
  const std::vector<Vertex> quads = PixelQuads();
  const auto frame = [&] {
    void* data = nullptr;
    s.vertices->Lock(0, 0, &data, D3DLOCK_DISCARD);
    std::memcpy(data, quads.data(), quads.size() * sizeof(Vertex));
    s.vertices->Unlock();
    s.device->BeginScene();
    for (int i = 0; i < kQuads; ++i) {
      s.device->SetTexture(0, s.textures[i % kTextures]);
      s.device->SetRenderState(D3DRS_SRCBLEND, i % 2 ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
      s.device->SetRenderState(D3DRS_DESTBLEND, i % 2 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
      s.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, static_cast<UINT>(i * 4), 2);
    }
    s.device->EndScene();
    glFinish();
  };
  // The first frame links the program, makes llvmpipe compile its shader variants and faults in the scene's
  // memory: hundreds of milliseconds that are no frame's cost, and long enough to end the run by themselves.
  frame();
  {
    bench::quads::FrameCounters counter(state);
    for (auto _ : state) frame();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_RawGlQuads(benchmark::State& state) { bench::quads::RunRawGlOnLayerContext(state, TheShim().ready); }

// A pixel read as the Direct3D 9 back end makes it on a lockable 1280 x 720 target: a read-only lock of one pixel
// (argument 0), against a lock of the whole target (argument 1), which is what a one-pixel lock read back before
// the lock read its rectangle only.
void BM_Shim9ReadPixel(benchmark::State& state) {
  Shim& s = TheShim();
  IDirect3DSurface9* target = nullptr;
  if (!s.ready || s.device->CreateRenderTarget(1280, 720, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &target,
                                               nullptr) != D3D_OK) {
    state.SkipWithError("no Direct3D 9 shim device");
    return;
  }
  const RECT pixel{640, 360, 641, 361};
  const RECT* rect = state.range(0) == 0 ? &pixel : nullptr;
  for (auto _ : state) {
    D3DLOCKED_RECT locked{};
    if (target->LockRect(&locked, rect, D3DLOCK_READONLY) != D3D_OK) {
      state.SkipWithError("the lock failed");
      break;
    }
    benchmark::DoNotOptimize(*static_cast<const uint32_t*>(locked.pBits));
    target->UnlockRect();
  }
  target->Release();
}

BENCHMARK(BM_Shim9Quads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shim9ReadPixel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::quads::RunQuads(argc, argv, "raw GL/Direct3D 9 shim time (1,000 quads a frame)", "BM_Shim9Quads");
}
