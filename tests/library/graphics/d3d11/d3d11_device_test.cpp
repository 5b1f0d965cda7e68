// The Direct3D 11 device's creation, set-up and end on the recording fake: the log sequence, the fall-back when
// any creation step fails, the adapter choice and the capabilities.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/d3d11/d3d11_device.h"
#include "library/graphics/d3d11/d3d11_formats.h"
#include "library/graphics/d3d11/d3d11_output_window.h"
#include "library/graphics/graphics_api.h"
#include "library/system/library_init.h"
#include "library/window/graphics_settings.h"
#include "library/window/window.h"
#include "platform/d3d11/fake/fake_device.h"
#include "platform/include/platform_modules.h"

#include <functional>

namespace {

using D3D11Device = D3D11World;

// The start-up with the back end's initialisation watched: its result is kept.
int lastInitializeResult = 0;
// Stores the back end's initialisation result where the tests can read it, and returns that result
// unchanged.
int WatchedInitialize() { return lastInitializeResult = Graphics_D3D11_Device_TryInitialize(); }

// Starts the library with the Direct3D 11 table entry swapped for a copy whose TryInitialize is
// watched, then puts the saved entry back. Presetting the result to 1 keeps it apart from 0
// (success) and −1 (failure), so a start-up that never reaches the hook stays visible.
int StartWatched(const std::string& title) {
  // Static, so the pointer placed in GraphicsApiBackEnds stays valid for the whole start-up; it is
  // copied from Direct3D11BackEnd only on the first call.
  static GRAPHICS_API_BACK_END watched = Direct3D11BackEnd;
  watched.TryInitialize = WatchedInitialize;
  const GRAPHICS_API_BACK_END* saved = GraphicsApiBackEnds[GRAPHICS_API_D3D11];
  GraphicsApiBackEnds[GRAPHICS_API_D3D11] = &watched;
  lastInitializeResult = 1;
  const int result = StartWindowedLibrary(title);
  // Restoring the entry means later start-ups in the same process use the unwatched back end.
  GraphicsApiBackEnds[GRAPHICS_API_D3D11] = saved;
  return result;
}

TEST_F(D3D11Device, InitialiseSetUpAndTerminateLogTheirSequenceAndLeaveNothingAlive) {
  ASSERT_EQ(StartWatched(title_), 0);
  EXPECT_EQ(lastInitializeResult, 0);
  EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  EXPECT_EQ(GraphicsModule.hardwareRenderingActive, 1);
  EXPECT_EQ(D3D11Api_IsDeviceCreated(), 1);
  EXPECT_EQ(D3D11Api_IsFactory6Available(), 1);
  // The lookup volume texture and its view are alive while the device is.
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_TEXTURE3D], 1);
  EXPECT_NE(D3D11Module.lookupVolumeView, nullptr);
  // 11_1 and 11_0 only, single-threaded, SDK version 7, on the chosen adapter (driver type unknown).
  EXPECT_NE(d3d11fake::TraceText().find("D3D11CreateDevice 0 1 2 7 45312 -> 0x00000000"), std::string::npos)
      << d3d11fake::TraceText();
  EXPECT_EQ(GraphicsDeviceCaps.maxTextureWidth, 16384);
  EXPECT_EQ(GraphicsDeviceCaps.maxTextureSize, 16384);
  EXPECT_EQ(GraphicsDeviceCaps.renderTargetCount, 8);
  EXPECT_EQ(GraphicsDeviceCaps.maxPrimitiveCount, 2147483647);
  EXPECT_EQ(GraphicsDeviceCaps.vertexColorBGRA, 1);
  EXPECT_EQ(GraphicsDeviceCaps.noHalfPixelOffset, 1);
  // After LibraryEnd the shader model reads 0 again, which is checked below.
  EXPECT_EQ(GetShaderModelVersion(), 500);  // feature level 11_0
  EXPECT_EQ(GraphicsShadersAvailable, 1);
  ASSERT_EQ(LibraryEnd(), 0);
  EXPECT_EQ(GetShaderModelVersion(), 0);
  EXPECT_EQ(D3D11Api_IsDeviceCreated(), 0);
  EXPECT_EQ(D3D11Api_IsFactoryCreated(), 0);
  EXPECT_TRUE(CountersAllZero());
  EXPECT_EQ(d3d11fake::Record().liveObjects, 0);

  // The start-up and end log lines, in this order, from loading the DLLs through to a total object
  // count of zero.
  EXPECT_TRUE(InOrder({
      "d3d11.dll の読み込み.... 成功",
      "dxgi.dll の読み込み.... 成功",
      "API CreateDXGIFactory2 のアドレスを取得します.... 成功",
      "IDXGIFactory2 を作成します.... 成功",
      "API CreateDXGIFactory6 のアドレスを取得します.... 成功",
      "IDXGIAdapter を列挙",
      "\tAdapter No.0 Desc:Fake Adapter  VRAM:0MB",
      "\t\tOutput Device No.0 Name:\\\\.\\DISPLAY1 ( 0, 0 )-( 1920, 1080 )",
      "API D3D11CreateDevice のアドレスを取得します.... 成功",
      "IDXGIAdapter を取得します.... 成功",
      "IDXGIAdapter1 を取得します.... 成功",
      "IDXGIAdapter4 を取得します.... 成功",
      "Direct3D 11 FeatureLevel 11_0 以上を対象とします",
      "ID3D11Device オブジェクトを取得します.... 成功",
      "IDXGIDevice1 を取得します.... 失敗",  // the fake's device has no DXGI side
      "Graphics Device:Fake Adapter",
      "画面のフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
      "使用する機能レベル:D3D_FEATURE_LEVEL_11_0",
      "同時にレンダリングできるバッファの数:8",
      "最大テクスチャサイズ　幅:16384 高さ:16384",
      "d3d11.dll の解放 1",
      "dxgi.dll の解放 1",
      "Direct3D11 のオブジェクト数を出力",
      "Direct3D11 のオブジェクト合計数 : 0",
  }));
  EXPECT_EQ(DumpCounterLines(), 0);
}

// Across two start-ups the adapter list is logged only once, while the device line appears once
// per device, so the second start-up does not enumerate adapters again.
TEST_F(D3D11Device, ASecondDeviceInTheSameProcessEnumeratesNoAdapters) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  ASSERT_EQ(LibraryEnd(), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  EXPECT_EQ(CountLines("IDXGIAdapter を列挙"), 1);
  EXPECT_EQ(CountLines("Adapter No.0"), 1);
  EXPECT_EQ(CountLines("Graphics Device:Fake Adapter"), 2);
}

// One injected failure: name labels the trace, inject runs before the start-up, and failedLine is
// the log text expected from the failing step. When failedLine is null, the log check is skipped.
struct FAULT_CASE {
  const char* name;
  std::function<void()> inject;
  const char* failedLine;  // null: a stand-in step, which logs nothing of its own
};

TEST_F(D3D11Device, EachFailingCreationStepFallsBackWithNothingAlive) {
  // The FailCall ordinals add up along the creation order. Pixel shaders: the textured set starts
  // at 1 + 14 = 15, the mask at 15 + 224 = 239, the inverted mask at 240, the mask-by-graph set at
  // 241, its inverted set at 241 + 4 = 245, and transfer at 245 + 4 = 249. Vertex shaders:
  // transfer comes after the seven base shaders at 8, then the eight-coordinate one at 9.
  // CreateBuffer 5 follows the batch vertex buffer (call 1) and three constant buffers.
  const FAULT_CASE cases[] = {
      {"no d3d11.dll", [] { PlatformSetTestExports("d3d11.dll", nullptr); }, "d3d11.dll の読み込み.... 失敗"},
      {"no dxgi.dll", [] { PlatformSetTestExports("dxgi.dll", nullptr); }, "dxgi.dll の読み込み.... 失敗"},
      {"no factory entry point",
       [] {
         // All three factory entry points are hidden, so no older factory function is left to try.
         for (const char* f : {"CreateDXGIFactory2", "CreateDXGIFactory1", "CreateDXGIFactory"}) {
           PlatformHideFunction("dxgi.dll", f, true);
         }
       },
       "API CreateDXGIFactory のアドレスを取得します.... 失敗"},
      {"every factory fails",
       [] {
         // Each factory entry point fails on its first call, so every one that is tried fails.
         for (const char* f : {"CreateDXGIFactory2", "CreateDXGIFactory1", "CreateDXGIFactory"}) {
           d3d11fake::FailCall(f, 1, E_FAIL);
         }
       },
       "IDXGIFactory を作成します.... 失敗"},
      {"no D3D11CreateDevice", [] { PlatformHideFunction("d3d11.dll", "D3D11CreateDevice", true); },
       "API D3D11CreateDevice のアドレスを取得します.... 失敗"},
      // The first call lists the adapters, the second obtains the one to use.
      {"no adapter", [] { d3d11fake::FailCall("EnumAdapterByGpuPreference", 2, DXGI_ERROR_NOT_FOUND); },
       "IDXGIAdapter を取得します.... 失敗"},
      {"no device", [] { d3d11fake::FailCall("D3D11CreateDevice", 1, E_FAIL); },
       "ID3D11Device オブジェクトを取得します.... 失敗"},
      {"swap chain", [] { d3d11fake::FailCall("CreateSwapChainForHwnd", 1, E_FAIL); },
       "失敗 エラーコード：0x80004005"},
      {"containing output", [] { d3d11fake::FailCall("GetContainingOutput", 1, DXGI_ERROR_NOT_FOUND); },
       "失敗 エラーコード：0x887a0002"},
      {"back buffer", [] { d3d11fake::FailCall("GetBuffer", 1, E_FAIL); },
       "スワップチェインのバッファの ID3D11Texture2D の取得に失敗しました"},
      {"back-buffer render-target view", [] { d3d11fake::FailCall("CreateRenderTargetView", 1, E_OUTOFMEMORY); },
       "スワップチェインのバッファの ID3D11RenderTargetView の作成に失敗しました"},
      {"batch vertex buffer", [] { d3d11fake::FailCall("CreateBuffer", 1, E_OUTOFMEMORY); },
       "標準描画用の頂点バッファの作成.... 失敗"},
      // The first shader of each base set: the vertex shaders count 7, then 1 and 1; the pixel shaders 14,
      // 224, 1, 1, 4 and 4.
      {"base vertex shaders", [] { d3d11fake::FailCall("CreateVertexShader", 1, E_FAIL); },
       "標準描画用の複雑な処理を行わない頂点シェーダーオブジェクト No.0 の作成に失敗しました"},
      {"untextured pixel shaders", [] { d3d11fake::FailCall("CreatePixelShader", 1, E_FAIL); },
       "固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャなし ) No.0 の作成に失敗しました"},
      {"textured pixel shaders", [] { d3d11fake::FailCall("CreatePixelShader", 15, E_FAIL); },
       "固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャあり ) No.0 の作成に失敗しました"},
      {"mask pixel shader", [] { d3d11fake::FailCall("CreatePixelShader", 239, E_FAIL); },
       "マスク処理用のピクセルシェーダーオブジェクト No.0 の作成に失敗しました"},
      {"inverted mask pixel shader", [] { d3d11fake::FailCall("CreatePixelShader", 240, E_FAIL); },
       "反転効果マスク処理用のピクセルシェーダーオブジェクト No.0 の作成に失敗しました"},
      {"mask-by-graph pixel shaders", [] { d3d11fake::FailCall("CreatePixelShader", 241, E_FAIL); },
       "マスク処理用のピクセルシェーダーオブジェクト No.0 の作成に失敗しました"},
      {"inverted mask-by-graph pixel shaders", [] { d3d11fake::FailCall("CreatePixelShader", 245, E_FAIL); },
       "反転効果マスク処理用のピクセルシェーダーオブジェクト No.0 の作成に失敗しました"},
      {"transfer vertex shader", [] { d3d11fake::FailCall("CreateVertexShader", 8, E_FAIL); },
       "単純転送用の頂点シェーダーオブジェクト No.0 の作成に失敗しました"},
      {"eight-coordinate transfer vertex shader", [] { d3d11fake::FailCall("CreateVertexShader", 9, E_FAIL); },
       "テクスチャ座標8個の単純転送用の頂点シェーダーオブジェクト No.0 の作成に失敗しました"},
      {"transfer pixel shader", [] { d3d11fake::FailCall("CreatePixelShader", 249, E_FAIL); },
       "単純転送用のピクセルシェーダーオブジェクト No.0 の作成に失敗しました"},
      // The fourth constant buffer: the three made before it must go again.
      {"constant buffers", [] { d3d11fake::FailCall("CreateBuffer", 5, E_OUTOFMEMORY); },
       "定数バッファ用の ID3D11Buffer の作成に失敗しました"},
      {"standard input layout", [] { d3d11fake::FailCall("CreateInputLayout", 3, E_INVALIDARG); },
       "標準描画用の ID3D11InputLayout の作成に失敗"},
      {"transfer input layout", [] { d3d11fake::FailCall("CreateInputLayout", 8, E_INVALIDARG); },
       "単純転送用の ID3D11InputLayout の作成に失敗"},
      {"eight-coordinate input layout", [] { d3d11fake::FailCall("CreateInputLayout", 9, E_INVALIDARG); },
       "テクスチャ座標8個の単純転送用の ID3D11InputLayout の作成に失敗"},
      // These fail after the lookup volume texture was made: it must be released again.
      {"stretch-rect copy blend", [] { d3d11fake::FailCall("CreateBlendState", 1, E_FAIL); },
       "単純転送用の ID3D11BlendState の作成に失敗しました"},
      {"stretch-rect alpha blend", [] { d3d11fake::FailCall("CreateBlendState", 2, E_FAIL); },
       "単純アルファブレンド転送用の ID3D11BlendState の作成に失敗しました"},
      {"stretch-rect point sampler", [] { d3d11fake::FailCall("CreateSamplerState", 1, E_FAIL); },
       "最近点サンプリング単純転送用の ID3D11SamplerState の作成に失敗しました"},
      {"stretch-rect linear sampler", [] { d3d11fake::FailCall("CreateSamplerState", 2, E_FAIL); },
       "バイリニア補間単純転送用の ID3D11SamplerState の作成に失敗しました"},
      {"stretch-rect wrapping sampler", [] { d3d11fake::FailCall("CreateSamplerState", 3, E_FAIL); },
       "最近点サンプリング及びWRAP単純転送用の ID3D11SamplerState の作成に失敗しました"},
      {"stretch-rect rasterizer", [] { d3d11fake::FailCall("CreateRasterizerState", 1, E_FAIL); },
       "単純転送用の ID3D11RasterizerState の作成に失敗しました"},
      {"stretch-rect depth-stencil", [] { d3d11fake::FailCall("CreateDepthStencilState", 1, E_FAIL); },
       "単純転送用の ID3D11DepthStencilState の作成に失敗しました"},
      {"depth texture", [] { d3d11fake::FailCall("CreateTexture2D", 1, E_OUTOFMEMORY); },
       "深度バッファ用 Texture2D の作成に失敗しました"},
      {"depth view", [] { d3d11fake::FailCall("CreateDepthStencilView", 1, E_OUTOFMEMORY); },
       "深度バッファ用 DepthStencilView の作成に失敗しました"},
  };
  // Each case gets a fresh world from TearDown followed by SetUp. The fixture's own TearDown still
  // runs once after the loop.
  for (const FAULT_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The fault is injected after SetUp, so the fresh world cannot clear it.
    c.inject();
    // The library start-up still succeeds, because it falls back: the watched result is −1 and no
    // graphics API is chosen.
    ASSERT_EQ(StartWatched(title_), 0);
    EXPECT_EQ(lastInitializeResult, -1);
    EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_NONE);
    EXPECT_EQ(D3D11Api_IsDeviceCreated(), 0);
    if (c.failedLine) {
      EXPECT_TRUE(LogHas(c.failedLine));
    }
    EXPECT_TRUE(CountersAllZero());
    EXPECT_EQ(d3d11fake::Record().liveObjects, 0);
    // The object summary must show zero before the next back end's d3d9.dll load is logged, so
    // every Direct3D 11 object is released before the fall-back goes on.
    EXPECT_TRUE(InOrder({"Direct3D11 のオブジェクト数を出力", "Direct3D11 のオブジェクト合計数 : 0",
                         "d3d9.dll の読み込みに失敗しました"}));
    EXPECT_EQ(DumpCounterLines(), 0);
  }
}

// A failing lookup volume texture is not fatal: the device still comes up, with both lookup fields
// left null and no 3D texture counted.
TEST_F(D3D11Device, AFailingLookupTextureIsLoggedAndTheDeviceStillComesUp) {
  d3d11fake::FailCall("CreateTexture3D", 1, E_OUTOFMEMORY);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  EXPECT_TRUE(LogHas("RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました"));
  EXPECT_EQ(D3D11Module.lookupVolumeTexture, nullptr);
  EXPECT_EQ(D3D11Module.lookupVolumeView, nullptr);
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_TEXTURE3D], 0);
}

TEST_F(D3D11Device, AFailingLookupViewReleasesTheTexture) {
  // The first view is the swap chain's back buffer's, the second the lookup volume's.
  d3d11fake::FailCall("CreateShaderResourceView", 2, E_FAIL);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  EXPECT_TRUE(LogHas("ボリュームテクスチャ用シェーダーリソースビューの作成に失敗しました"));
  // A 3D texture count of zero shows that the texture made just before the failing view was
  // released again.
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_TEXTURE3D], 0);
  EXPECT_EQ(D3D11Module.lookupVolumeTexture, nullptr);
  EXPECT_EQ(D3D11Module.lookupVolumeView, nullptr);
}

// Two adapters: adapter 0 with two outputs side by side, adapter 1 with one output to their right.
D3D11_ADAPTER_INFO TwoAdapters() {
  D3D11_ADAPTER_INFO info{};
  info.count = 2;
  info.enumerated = 1;
  info.adapters[0].outputCount = 2;
  // Desktop rectangles: adapter 0 covers x 0 to 2000, and adapter 1 covers x 2000 to 3000.
  info.adapters[0].outputs[0].DesktopCoordinates = RECT{0, 0, 1000, 800};
  info.adapters[0].outputs[0].AttachedToDesktop = 1;
  info.adapters[0].outputs[1].DesktopCoordinates = RECT{1000, 0, 2000, 800};
  info.adapters[0].outputs[1].AttachedToDesktop = 1;
  info.adapters[1].outputCount = 1;
  info.adapters[1].outputs[0].DesktopCoordinates = RECT{2000, 0, 3000, 800};
  info.adapters[1].outputs[0].AttachedToDesktop = 1;
  return info;
}

// window is the window rectangle in desktop coordinates, current is the adapter in use, and
// expected is the index the choice must return.
struct ADAPTER_CASE {
  const char* name;
  RECT window;
  int current;
  int expected;
};

TEST(D3D11AdapterChoice, TheWindowsMonitorDecides) {
  const D3D11_ADAPTER_INFO info = TwoAdapters();
  // Overlaps are counted in columns. Window 1640 to 2280 overlaps adapter 0 by 360 and adapter 1
  // by 280, so adapter 0 wins. Window 1680 to 2320 overlaps each by 320; the tie goes to adapter 0
  // even though adapter 1 is current.
  const ADAPTER_CASE cases[] = {
      {"inside the current adapter's output", {100, 100, 740, 580}, 0, 0},
      {"inside the current adapter's second output", {1100, 100, 1740, 580}, 0, 0},
      {"inside another adapter's output", {2100, 100, 2740, 580}, 0, 1},
      {"back inside adapter 0", {100, 100, 740, 580}, 1, 0},
      // Adapter 0's last desktop output overlaps 300 columns, adapter 1's 340.
      {"straddling, the larger overlap wins", {1700, 100, 2340, 580}, 0, 1},
      {"straddling the other way", {1640, 100, 2280, 580}, 1, 0},
      {"equal overlaps keep the earlier adapter", {1680, 100, 2320, 580}, 1, 0},
      {"on no output keeps the current adapter", {5000, 5000, 5640, 5480}, 1, 1},
      {"on no output keeps adapter 0", {-900, 100, -260, 580}, 0, 0},
  };
  for (const ADAPTER_CASE& c : cases) {
    EXPECT_EQ(D3D11Api_ChooseAdapterIndex(c.window, info, c.current), c.expected) << c.name;
  }
  // Only the last desktop-attached output of an adapter counts for the overlap.
  D3D11_ADAPTER_INFO detached = info;
  // Detaching adapter 0's second output makes its first output, x 0 to 1000, the last attached
  // one, so the same window now overlaps adapter 0 far less.
  detached.adapters[0].outputs[1].AttachedToDesktop = 0;
  EXPECT_EQ(D3D11Api_ChooseAdapterIndex(RECT{900, 100, 2200, 580}, detached, 0), 1);  // 100 against 200 columns
  EXPECT_EQ(D3D11Api_ChooseAdapterIndex(RECT{900, 100, 2200, 580}, info, 1), 0);      // 1000 against 200
}

TEST_F(D3D11Device, TheDeviceIsMadeOnTheAdapterWhoseOutputHoldsTheWindow) {
  // The headless window sits near the desktop's origin, which only the second adapter shows.
  d3d11fake::SetAdapters({
      d3d11fake::FAKE_ADAPTER{u"Far Adapter", SIZE_T{2048} << 20, {{RECT{4000, 0, 5920, 1080}, 1}}},
      d3d11fake::FAKE_ADAPTER{u"Near Adapter", SIZE_T{512} << 20, {{RECT{-100, -100, 1820, 980}, 1}}},
  });
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  EXPECT_EQ(D3D11Module.adapterIndex, 1);
  EXPECT_TRUE(InOrder({"\tAdapter No.0 Desc:Far Adapter  VRAM:2048MB",
                       "\t\tOutput Device No.0 Name:\\\\.\\DISPLAY1 ( 4000, 0 )-( 5920, 1080 )",
                       "\tAdapter No.1 Desc:Near Adapter  VRAM:512MB", "Graphics Device:Near Adapter"}));
  EXPECT_NE(d3d11fake::TraceText().find("EnumAdapterByGpuPreference 1 2"), std::string::npos);
}

TEST(D3D11Caps, TheFeatureLevelGivesTheCapabilities) {
  struct LEVEL_CASE {
    D3D_FEATURE_LEVEL level;
    int size, targets, primitives, bgra;
  };
  const LEVEL_CASE cases[] = {
      {D3D_FEATURE_LEVEL_9_1, 2048, 1, 65535, 0},     {D3D_FEATURE_LEVEL_9_2, 2048, 1, 1048575, 0},
      {D3D_FEATURE_LEVEL_9_3, 4096, 4, 1048575, 0},   {D3D_FEATURE_LEVEL_10_0, 8192, 8, 2147483647, 1},
      {D3D_FEATURE_LEVEL_10_1, 8192, 8, 2147483647, 1}, {D3D_FEATURE_LEVEL_11_1, 16384, 8, 2147483647, 1},
  };
  for (const LEVEL_CASE& c : cases) {
    GRAPHICS_DEVICE_INFO caps{};
    // Presetting powerOfTwoOnly to 1 shows that levels from 10_0 up clear it and lower levels
    // leave it untouched.
    caps.powerOfTwoOnly = 1;
    Graphics_D3D11_FillDeviceCaps(c.level, &caps);
    EXPECT_EQ(caps.maxTextureWidth, c.size) << c.level;
    EXPECT_EQ(caps.maxTextureHeight, c.size) << c.level;
    EXPECT_EQ(caps.maxTextureSize, c.size) << c.level;
    EXPECT_EQ(caps.renderTargetCount, c.targets) << c.level;
    EXPECT_EQ(caps.maxPrimitiveCount, c.primitives) << c.level;
    EXPECT_EQ(caps.vertexColorBGRA, c.bgra) << c.level;
    // The vertex index limit is 65535 at every level in the table.
    EXPECT_EQ(caps.maxVertexIndex, 65535) << c.level;
    EXPECT_EQ(caps.powerOfTwoOnly, c.level >= D3D_FEATURE_LEVEL_10_0 ? 0 : 1) << c.level;
  }
}

struct BRIGHT_CASE {
  int r, g, b;
  int outR, outG, outB;
};

TEST(D3D11LookupTexture, RgbToMaxBrightnessKeepsHueAndSaturation) {
  // The largest channel is scaled to 255 and the others keep their ratio: (10, 20, 30) times
  // 255/30 = 8.5 gives (85, 170, 255). Black and every grey become white, and inputs above 255 end
  // at 255.
  const BRIGHT_CASE cases[] = {
      {200, 100, 50, 255, 128, 64}, {10, 20, 30, 85, 170, 255},      {128, 64, 0, 255, 127, 0},
      {60, 60, 30, 255, 255, 128},  {0, 0, 0, 255, 255, 255},        {100, 100, 100, 255, 255, 255},
      {300, 0, 0, 255, 0, 0},       {254, 254, 254, 255, 255, 255},  // grey
      {14, 0, 14, 255, 0, 255},     {2, 0, 0, 255, 0, 0},            // near black keeps its hue here
      {-5, 5, 0, 255, 255, 255},    {0, -1, -1, 255, 255, 255},      // negatives count as 0
  };
  for (const BRIGHT_CASE& c : cases) {
    // Presetting the outputs to 1 lets a result the function never wrote show up as a mismatch.
    uint8_t r = 1, g = 1, b = 1;
    RgbToMaxBrightnessRgbI(c.r, c.g, c.b, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{c.outR, c.outG, c.outB}))
        << c.r << ", " << c.g << ", " << c.b;
  }
}

TEST(D3D11LookupTexture, TheNearBlackCornerIsWhiteAndEveryOtherTexelItsBrightestColour) {
  // 128³ texels at 4 bytes each.
  std::vector<uint8_t> block(size_t{128} * 128 * 128 * 4);
  Graphics_D3D11_FillLookupVolume(block.data());
  auto texel = [&](int x, int y, int z) {
    // Texels are laid out z-major, and each one is stored blue, green, red, alpha, so the lambda
    // reorders the bytes. A texel coordinate stands for twice its value as a colour: x is red, y
    // is green and z is blue.
    const uint8_t* t = &block[((size_t(z) * 128 + y) * 128 + x) * 4];
    return std::vector<int>{t[2], t[1], t[0], t[3]};  // red, green, blue, alpha
  };
  EXPECT_EQ(texel(0, 0, 0), (std::vector<int>{255, 255, 255, 255}));
  // For (14, 0, 14) the volume gives white, while RgbToMaxBrightnessRgbI alone gives (255, 0,
  // 255).
  EXPECT_EQ(texel(7, 0, 7), (std::vector<int>{255, 255, 255, 255}));  // (14, 0, 14): near black
  EXPECT_EQ(texel(8, 0, 0), (std::vector<int>{255, 0, 0, 255}));      // (16, 0, 0)
  // (100, 50, 25) stands for (200, 100, 50), which gives (255, 128, 64) as in the brightness cases
  // above.
  EXPECT_EQ(texel(100, 50, 25), (std::vector<int>{255, 128, 64, 255}));
  EXPECT_EQ(texel(5, 10, 15), (std::vector<int>{85, 170, 255, 255}));
  EXPECT_EQ(texel(127, 127, 127), (std::vector<int>{255, 255, 255, 255}));
}

TEST_F(D3D11Device, TheLookupTextureIsMadeAndFilledOnce) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(d3d11fake::Record().textures3D.size(), 1u);
  const D3D11_TEXTURE3D_DESC& d = d3d11fake::Record().textures3D[0];
  EXPECT_EQ(d.Width, 128u);
  EXPECT_EQ(d.Depth, 128u);
  EXPECT_EQ(d.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(d.BindFlags, D3D11_BIND_SHADER_RESOURCE);
  EXPECT_NE(d3d11fake::TraceText().find("CreateShaderResourceView 28 8 -> 0x00000000"), std::string::npos);
  // 512 matches a row of 128 four-byte texels, and 65536 matches a slice of 128 such rows, so the
  // whole volume goes up in one upload.
  EXPECT_NE(d3d11fake::TraceText().find("UpdateSubresource 0 512 65536 box"), std::string::npos);
}

TEST_F(D3D11Device, SetFullscreenSwitchesTheMainSwapChainOnlyWhenTheStateChanges) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  // Clearing the fake's records after start-up means the counts below cover only these calls.
  d3d11fake::Reset();
  // The window already starts windowed, so asking for windowed again reaches no swap chain.
  EXPECT_EQ(Graphics_D3D11_Device_SetFullscreen(0), 0);
  EXPECT_EQ(d3d11fake::Record().counts.count("SetFullscreenState"), 0u);
  EXPECT_EQ(Graphics_D3D11_Device_SetFullscreen(1), 0);
  // Repeating the fullscreen request adds no second SetFullscreenState call.
  EXPECT_EQ(Graphics_D3D11_Device_SetFullscreen(1), 0);
  EXPECT_EQ(d3d11fake::Record().counts.at("SetFullscreenState"), 1);
  EXPECT_EQ(D3D11OutputWindows.mainFullscreenState, 1);
  EXPECT_EQ(Graphics_D3D11_Device_SetFullscreen(0), 0);
  EXPECT_EQ(d3d11fake::Record().counts.at("SetFullscreenState"), 2);
  EXPECT_EQ(D3D11OutputWindows.mainFullscreenState, 0);
}

}  // namespace

namespace {

TEST_F(D3D11Device, RecreateReleasesTheDeviceAndMakesItAgainAtTheNewSize) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  EXPECT_EQ(Graphics_D3D11_Device_Recreate(1, 800, 600, 32, 60), 0);
  EXPECT_EQ(D3D11Api_IsDeviceCreated(), 1);
  EXPECT_EQ(GraphicsSettings.screenColorBits, 32);
  EXPECT_EQ(GraphicsSettings.screenRefreshRate, 60);
  // The old device's objects went with it: one lookup texture is alive, the new device's, and the new swap chain
  // has the new size.
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_TEXTURE3D], 1);
  EXPECT_NE(D3D11Module.lookupVolumeView, nullptr);
  ASSERT_FALSE(d3d11fake::Record().swapChains.empty());
  EXPECT_EQ(d3d11fake::Record().swapChains.back().BufferDesc.Width, 800u);
  EXPECT_EQ(d3d11fake::Record().swapChains.back().BufferDesc.Height, 600u);
  // The recreate loads d3d11.dll again but does not log a second adapter list, and releasing the
  // old device logs its zero object total once.
  EXPECT_EQ(CountLines("d3d11.dll の読み込み.... 成功"), 2);
  EXPECT_EQ(CountLines("IDXGIAdapter を列挙"), 1);
  EXPECT_EQ(CountLines("Direct3D11 のオブジェクト合計数 : 0"), 1);
  ASSERT_EQ(LibraryEnd(), 0);
  EXPECT_TRUE(CountersAllZero());
}

}  // namespace
