#include "d3d9_world.h"

#include "library/graphics/d3d11/d3d11_device.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_batch.h"
#include "library/graphics/d3d9/d3d9_device.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_scene.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/system/library_init.h"
#include "library/window/graphics_settings.h"
#include "library/window/window.h"
#include "platform/d3d9/fake/fake_device9.h"
#include "platform/include/win_com.h"
#include "platform/include/win_ddraw.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_user.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(ZARV_SOURCE_DIR) + "/tests/fixtures/d3d9/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class D3D9Start : public D3D9World {
 protected:
  // The log from the DirectDraw object to the Z buffer, timings replaced by N.
  std::string StartText() const {
    const auto lines = LogLines();
    std::string text;
    bool in = false;
    for (const std::string& line : lines) {
      if (line.find("DirectDraw オブジェクトの取得を行います") != std::string::npos) in = true;
      if (!in) continue;
      std::string l = std::regex_replace(line, std::regex("[0-9]+nsec"), "Nnsec");
      l = std::regex_replace(l, std::regex("バックバッファロックを使用(します|しません)"), "バックバッファロックを使用…");
      text += l + "\n";
      if (line.find("Ｚバッファを作成します") != std::string::npos) break;
    }
    return text;
  }
};

TEST_F(D3D9Start, WindowStartWithExLogsInOrder) {
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
  EXPECT_EQ(D3D9Api_IsDirect3DExCreated(), 1);
  EXPECT_NE(D3D9Module.deviceEx, nullptr);
  const std::string text = StartText();
  if (getenv("ZARV_UPDATE_GOLDEN")) {
    std::ofstream(std::string(ZARV_SOURCE_DIR) + "/tests/fixtures/d3d9/fake_window_start.txt") << text;
  }
  EXPECT_EQ(text, Fixture("fake_window_start.txt"));
}

}  // namespace

namespace {

TEST_F(D3D9Start, WindowStartOnTheGlShimLogsInOrder) {
  d3d9fake::Uninstall();
  PlatformUseDirect3D9Shim(true);
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D9);
  std::string text = StartText();
  // The driver line names the machine's renderer.
  text = std::regex_replace(text, std::regex("Driver:[^\n]*"), "Driver:…");
  if (getenv("ZARV_UPDATE_GOLDEN")) {
    std::ofstream(std::string(ZARV_SOURCE_DIR) + "/tests/fixtures/d3d9/gl_window_start.txt") << text;
  }
  EXPECT_EQ(text, Fixture("gl_window_start.txt"));
}

TEST_F(D3D9Start, NoExFlagMakesAPlainDevice) {
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_EQ(SetUseDirect3D9Ex(0), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_FALSE(LogHas("IDirect3D9Ex オブジェクトを取得します"));
  EXPECT_TRUE(InOrder({"IDirect3D9 オブジェクトを取得します.... 成功", "IDirect3DDevice9 オブジェクトを取得します"}));
  EXPECT_EQ(D3D9Api_IsDirect3DExCreated(), 0);
  EXPECT_EQ(d3d9fake::Record().counts.count("CreateDeviceEx"), 0u);
  EXPECT_EQ(d3d9fake::Record().counts.at("CreateDevice"), 1);
}

TEST_F(D3D9Start, ExDeviceFailingTwiceEndsWithAPlainDevice) {
  d3d9fake::FailCall("CreateDeviceEx", 1, D3DERR_NOTAVAILABLE);
  d3d9fake::FailCall("CreateDeviceEx", 2, D3DERR_NOTAVAILABLE);
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_TRUE(InOrder({"IDirect3DDevice9Ex オブジェクトを取得します.... Direct3DDevice9Ex の作成に失敗しました",
                       "IDirect3D9 オブジェクトを取得します.... 成功", "IDirect3DDevice9 オブジェクトを取得します"}));
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 1);
  EXPECT_EQ(D3D9Module.deviceEx, nullptr);
  EXPECT_EQ(GraphicsModule.direct3D9NoEx, 1);
  // The second Ex try was made with software vertex processing.
  EXPECT_NE(d3d9fake::TraceText().find("CreateDeviceEx 0 1 32 "), std::string::npos);
}

TEST_F(D3D9Start, HalBelowShader20UsesSoftwareVertexProcessing) {
  d3d9fake::SetShaderVersions(D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 4));
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_TRUE(LogHas("ソフトウエア頂点演算を使用します"));
  EXPECT_NE(d3d9fake::TraceText().find("CreateDeviceEx 0 1 32 "), std::string::npos);
  EXPECT_TRUE(LogHas("ハードウェア頂点シェーダーバージョンコード：101"));
  EXPECT_TRUE(LogHas("エミュレーション頂点シェーダーバージョンコード：101"));
}

// After the Z buffer the start-up makes the base shaders; with programmable shaders in use it then makes the 66
// declarations and the brightness lookup, without them neither.
class D3D9StartShaders : public D3D9Start {
 protected:
  void Check(DWORD vertex, DWORD pixel, int used, int shaderModel) {
    d3d9fake::SetShaderVersions(vertex, pixel);
    ASSERT_EQ(SetAllowDirect3D11(0), 0);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    EXPECT_EQ(GraphicsShadersAvailable, used);
    EXPECT_EQ(GetShaderModelVersion(), shaderModel);
    EXPECT_TRUE(InOrder({"Ｚバッファを作成します", used ? "プログラマブルシェーダーを使用します"
                                                          : "プログラマブルシェーダーを使用しません"}));
    EXPECT_EQ(D3D9Module.brightnessLookup != nullptr, used == 1);
    for (IDirect3DVertexDeclaration9* d : D3D9Module.fixedDeclarations) EXPECT_EQ(d != nullptr, used == 1);
    for (IDirect3DVertexDeclaration9* d : D3D9Module.modelDeclarations) EXPECT_EQ(d != nullptr, used == 1);
    const auto& counts = d3d9fake::Record().counts;
    EXPECT_EQ(counts.count("CreateVertexDeclaration") ? counts.at("CreateVertexDeclaration") : 0, used ? 66 : 0);
    EXPECT_EQ(counts.count("CreateVolumeTexture") ? counts.at("CreateVolumeTexture") : 0, used ? 2 : 0);
  }
};

TEST_F(D3D9StartShaders, ShaderModelThreeMakesDeclarationsAndTheLookup) {
  Check(D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), 1, 300);
}

TEST_F(D3D9StartShaders, ShaderModelTwoOnEitherStageIsModelTwo) {
  Check(D3DVS_VERSION(3, 0), D3DPS_VERSION(2, 0), 1, 200);
}

TEST_F(D3D9StartShaders, WithoutPixelShaderTwoNeitherIsMade) { Check(D3DVS_VERSION(2, 0), D3DPS_VERSION(1, 4), 0, 0); }

// In an exclusive full screen the start-up also makes the sub back buffer, right after the brightness lookup and
// before the graphics set-up sends its first state.
TEST_F(D3D9StartShaders, ExclusiveFullScreenMakesTheSubBackBufferAtStartUp) {
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ChangeFullScreenResolutionMode(1);
  ChangeWindowMode(0);
  SetMainWindowTitle(title_.c_str());
  const int started = LibraryInitialize();
  const std::string trace = d3d9fake::TraceText();
  const int windowed = IsWindowedMode(), mode = QueryFullScreenResolutionMode();
  LibraryEnd();
  ChangeWindowMode(1);
  ChangeFullScreenResolutionMode(0);
  ASSERT_EQ(started, 0);
  ASSERT_EQ(windowed, 0);
  ASSERT_NE(mode, 0);
  const size_t lookup = trace.rfind("CreateVolumeTexture");
  ASSERT_NE(lookup, std::string::npos);
  const size_t texture = trace.find("CreateTexture", lookup);
  const size_t copy = trace.find("StretchRect", lookup);
  const size_t firstState = trace.find("SetRenderState 26", lookup);
  EXPECT_LT(texture, copy);
  EXPECT_LT(copy, firstState);
}

TEST_F(D3D9Start, FourthAttemptLeaves1024x768x32) {
  GraphicsSettings.screenColorBits = 16;
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_EQ(SetUseDirect3D9Ex(0), 0);
  for (int n = 1; n <= 6; ++n) d3d9fake::FailCall("CreateDevice", n, D3DERR_NOTAVAILABLE);  // two tries each
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(d3d9fake::Record().counts.at("CreateDevice"), 7);
  EXPECT_EQ(GraphicsSettings.screenWidth, 1024);
  EXPECT_EQ(GraphicsSettings.screenHeight, 768);
  EXPECT_EQ(GraphicsSettings.screenColorBits, 32);
  ASSERT_FALSE(d3d9fake::Record().devices.empty());
  EXPECT_EQ(d3d9fake::Record().devices.back().BackBufferWidth, 1024u);
}

// In window mode the first picture is the background colour, its alpha included (A8R8G8B8).
TEST_F(D3D9Start, FirstPictureIsFourClearsAndThreePresents) {
  int kept[4];
  std::copy(std::begin(BackgroundColorRGBA), std::end(BackgroundColorRGBA), kept);
  const int background[4] = {0x12, 0x34, 0x56, 0x78};
  std::copy(std::begin(background), std::end(background), BackgroundColorRGBA);
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  const int started = StartWindowedLibrary(title_);
  std::copy(std::begin(kept), std::end(kept), BackgroundColorRGBA);
  ASSERT_EQ(started, 0);
  const std::string clear = "Clear 0 1 " + std::to_string(0x78123456u) + " ";
  std::string order;
  for (const std::string& line : d3d9fake::Record().trace) {
    if (line.rfind("Clear ", 0) == 0) {
      order += "C";
      EXPECT_EQ(line.substr(0, clear.size()), clear);
    }
    if (line.rfind("Present", 0) == 0) order += "P";
    if (line.rfind("GetSwapChain", 0) == 0) break;
  }
  EXPECT_EQ(order, "CPCPCPC");
}

// The start-up needs the DirectDraw 7 object of the vertical-blank wait: without its COM class the device is not
// made and the library draws in software, with "d3d9.dll" given back.
TEST_F(D3D9Start, NoDirectDrawObjectMeansSoftware) {
  PlatformHideComClass(CLSID_DirectDraw7, true);
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  const int started = StartWindowedLibrary(title_);
  PlatformHideComClass(CLSID_DirectDraw7, false);
  ASSERT_EQ(started, 0);
  EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_NONE);
  EXPECT_EQ(D3D9Api_IsDirect3DCreated(), 0);
  EXPECT_EQ(D3D9Module.module, nullptr);
  EXPECT_TRUE(InOrder({"DirectDraw オブジェクトの取得を行います", "オブジェクトの取得に失敗しました"}));
  EXPECT_EQ(d3d9fake::Record().counts.count("CreateDeviceEx"), 0u);
}

// After a draw-target change the front-screen refresh timer is armed for the front screen only.
TEST_F(D3D9Start, FrontScreenTargetArmsTheRefreshTimer) {
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  const HWND window = GetMainWindowHwnd();
  win::KillTimer(window, FRONT_SCREEN_TIMER_ID);
  const int timers = PlatformWindowTimerCount(window);
  EXPECT_EQ(Graphics_D3D9_Target_AfterSetDrawScreen(-2), 0);
  EXPECT_EQ(PlatformWindowTimerCount(window), timers);
  EXPECT_EQ(Graphics_D3D9_Target_AfterSetDrawScreen(-4), 0);
  EXPECT_EQ(PlatformWindowTimerCount(window), timers + 1);
}

// The probe with a scripted reader: each pass reads (5, 16) and then (26, 16).
std::vector<int> ProbeReads;
size_t ProbeAt = 0;
std::vector<std::string> ProbeDrawn;  // "box RRGGBB" and "circle RRGGBB" in the order drawn
int ScriptedRead(int, int) { return ProbeAt < ProbeReads.size() ? ProbeReads[ProbeAt++] : 0; }
std::string Hex(unsigned colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", colour);
  return text;
}
int NoCircle(int, int, int, unsigned colour, int, int) {
  ProbeDrawn.push_back("circle " + Hex(colour));
  return 0;
}
int NoBox(int, int, int, int, unsigned colour, int) {
  ProbeDrawn.push_back("box " + Hex(colour));
  return 0;
}
unsigned NoColour(int red, int green, int blue) { return static_cast<unsigned>(red << 16 | green << 8 | blue); }

TEST(D3D9Probe, StartOffsetFollowsTheLitPixels) {
  const D3D9_PROBE_CALLS saved = D3D9ProbeCalls;
  D3D9ProbeCalls = D3D9_PROBE_CALLS{NoCircle, NoBox, ScriptedRead, NoColour};
  const struct {
    std::vector<int> reads;
    float start;
  } cases[] = {
      {{0, 1}, -0.5f},        // left dark, right lit: as drawn
      {{1, 1, 0, 1}, -0.1f},  // left lit once, then right
      {{1, 1, 1, 1}, 0.0f},   // left lit twice
      {{0, 0, 0, 0}, 0.0f},   // right dark twice
      // As the device's pixel read gives them: 0xFFRRGGBB, black with its alpha byte set.
      {{int(0xFF000000), int(0xFFFFFFFF)}, -0.5f},
      {{int(0xFFFFFFFF), int(0xFFFFFFFF), int(0xFF000000), int(0xFFFFFFFF)}, -0.1f},
      {{int(0xFF000000), int(0xFF000000), int(0xFF000000), int(0xFF000000)}, 0.0f},
  };
  // A grey background: the circle is still drawn on black, else (5, 16) would always read lit.
  const int background = GraphicsSettings.backgroundColor;
  GraphicsSettings.backgroundColor = 0x3C3C3C;
  for (const auto& c : cases) {
    ProbeReads = c.reads;
    ProbeAt = 0;
    ProbeDrawn.clear();
    Graphics_D3D9_Device_AfterSetup();
    EXPECT_EQ(D3D9Module.spanStartOffset, c.start);
    EXPECT_EQ(D3D9Module.spanEndOffset, -0.5f);
    EXPECT_EQ(ProbeAt, c.reads.size());
    std::vector<std::string> expected;
    for (size_t pass = 0; pass < c.reads.size() / 2; ++pass) {
      expected.insert(expected.end(), {"box 000000", "circle FFFFFF", "box 3C3C3C"});
    }
    EXPECT_EQ(ProbeDrawn, expected);
  }
  GraphicsSettings.backgroundColor = background;
  D3D9ProbeCalls = saved;
}

TEST(D3D9Declarations, OffsetsAndStrides) {
  // The stride is the end of the last element; D3DDECL_END is last.
  auto stride = [](const std::vector<D3DVERTEXELEMENT9>& e) {
    const D3DVERTEXELEMENT9& last = e[e.size() - 2];
    const int sizes[] = {4, 8, 12, 16, 4, 4};
    return last.Offset + sizes[last.Type];
  };
  const int fixedStrides[12] = {28, 20, 28, 40, 40, 16, 24, 48, 88, 84, 48, 88};
  for (int i = 0; i < 12; ++i) {
    const auto e = Graphics_D3D9_FixedDeclarationElements(i);
    EXPECT_EQ(e.back().Stream, 0xFF) << i;
    EXPECT_EQ(stride(e), fixedStrides[i]) << i;
  }
  const int firstExtra[6] = {32, 52, 72, 56, 76, 96};
  for (int bump = 0; bump < 2; ++bump) {
    for (int skin = 0; skin < 3; ++skin) {
      for (int n = 0; n <= 8; ++n) {
        const auto e = Graphics_D3D9_ModelDeclarationElements((bump * 3 + skin) * 9 + n);
        EXPECT_EQ(stride(e), firstExtra[bump * 3 + skin] + 16 * n) << bump << skin << n;
      }
    }
  }
  // Bump and eight-bone skin: the normal after tangent and binormal at 76.
  const auto e = Graphics_D3D9_ModelDeclarationElements((1 * 3 + 2) * 9 + 1);
  ASSERT_EQ(e.size(), 12u);
  EXPECT_EQ(e[7].Usage, D3DDECLUSAGE_NORMAL);
  EXPECT_EQ(e[7].Offset, 76);
  EXPECT_EQ(e[10].Usage, D3DDECLUSAGE_TEXCOORD);
  EXPECT_EQ(e[10].Offset, 96);
}

TEST_F(D3D9World, DeclarationsAreMadeAndReleased) {
  MakeBareDevice();
  Graphics_D3D9_VertexDeclaration_Create();
  EXPECT_EQ(d3d9fake::Record().counts.at("CreateVertexDeclaration"), 66);
  const int live = d3d9fake::Record().liveObjects;
  Graphics_D3D9_VertexDeclaration_Terminate();
  EXPECT_EQ(d3d9fake::Record().liveObjects, live - 66);
}

TEST(D3D9Brightness, TexelsOfTheLookup) {
  const struct {
    int r, g, b;
    uint8_t out[3];
  } examples[] = {{200, 100, 50, {255, 128, 64}}, {10, 20, 30, {85, 170, 255}}, {128, 64, 0, {255, 127, 0}},
                  {60, 60, 30, {255, 255, 128}},  {0, 0, 0, {255, 255, 255}},   {300, 0, 0, {255, 0, 0}}};
  for (const auto& e : examples) {
    uint8_t r, g, b;
    RgbToMaxBrightnessRgbI(e.r, e.g, e.b, &r, &g, &b);
    EXPECT_EQ(r, e.out[0]);
    EXPECT_EQ(g, e.out[1]);
    EXPECT_EQ(b, e.out[2]);
  }
  std::vector<uint8_t> block(128 * 128 * 512);
  Graphics_D3D11_FillLookupVolume(block.data());
  auto texel = [&](int x, int y, int z) { return &block[static_cast<size_t>(z) * 65536 + y * 512 + x * 4]; };
  // (x, y, z) = (100, 50, 25): red 200, green 100, blue 50, stored blue first.
  EXPECT_EQ(texel(100, 50, 25)[0], 64);
  EXPECT_EQ(texel(100, 50, 25)[1], 128);
  EXPECT_EQ(texel(100, 50, 25)[2], 255);
  EXPECT_EQ(texel(100, 50, 25)[3], 255);
  EXPECT_EQ(texel(7, 7, 7)[0], 255);
  EXPECT_EQ(texel(8, 0, 0)[0], 0);  // pure red past the white corner
  EXPECT_EQ(texel(8, 0, 0)[2], 255);
}

TEST_F(D3D9World, BrightnessLookupFailuresReleaseWhatWasMade) {
  MakeBareDevice();
  const int live = d3d9fake::Record().liveObjects;
  EXPECT_EQ(Graphics_D3D9_Device_CreateBrightnessLookup(), 0);
  EXPECT_EQ(d3d9fake::Record().counts.at("UpdateTexture"), 1);
  EXPECT_EQ(d3d9fake::Record().liveObjects, live + 1);  // the lookup stays, the source went
  D3D9Module.brightnessLookup->Release();
  D3D9Module.brightnessLookup = nullptr;
  d3d9fake::FailCall("CreateVolumeTexture", 4, D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(Graphics_D3D9_Device_CreateBrightnessLookup(), -1);
  EXPECT_TRUE(LogHas("RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャの作成に失敗しました"));
  EXPECT_EQ(D3D9Module.brightnessLookup, nullptr);
  EXPECT_EQ(d3d9fake::Record().liveObjects, live);
}

}  // namespace


namespace {

// The device, the adapter identifier and the display mode all come from the selected display's adapter.
TEST_F(D3D9Start, SelectedAdapterIsUsedThroughout) {
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  GraphicsSettings.displayChosen = 1;
  GraphicsSettings.chosenDisplayIndex = 1;
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  const std::string trace = d3d9fake::TraceText();
  EXPECT_NE(trace.find("GetAdapterDisplayMode 1 "), std::string::npos);
  EXPECT_NE(trace.find("GetAdapterIdentifier 1 0 "), std::string::npos);
  EXPECT_NE(trace.find("CreateDeviceEx 1 1 "), std::string::npos);
  EXPECT_EQ(trace.find("GetAdapterDisplayMode 0 "), std::string::npos);
  EXPECT_EQ(trace.find("GetAdapterIdentifier 0 "), std::string::npos);
}

}  // namespace

namespace {

// The start-up enables constant set 0, the graphics set-up fills and sends the state shadow, and the first flip's
// sub back buffer becomes render target 0 through it.
TEST_F(D3D9Start, StartUpFillsAndSendsTheStateShadow) {
  ASSERT_EQ(SetAllowDirect3D11(0), 0);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_EQ(D3D9ShaderConstants.enabledMask, 1);
  EXPECT_EQ(D3D9ShaderConstants.owners[D3D9_CONSTANT_PIXEL_FLOAT][0], D3D9_CONSTANT_SET_LIBRARY);
  const float* c0 = d3d9fake::Record().pixelConstantsF[0];
  EXPECT_EQ(std::vector<float>(c0, c0 + 4), std::vector<float>({0.0f, 0.5f, 1.0f, 2.0f}));
  // The reset's draw preparation (flag word 0) leaves Z off, as every 2-D draw runs.
  EXPECT_EQ(D3D9DeviceState.zEnable, 0);
  EXPECT_EQ(D3D9DeviceState.fillMode, D3DFILL_SOLID);
  // The first draw's preparation takes the front end's alpha test, reset by then.
  Graphics_D3D9_Batch_ApplyDrawSettings(D3D9_DRAW_TEXTURED);
  EXPECT_EQ(D3D9DrawSettings.alphaTestFunc, -1);
  EXPECT_EQ(D3D9DrawSettings.force, 0);
  ASSERT_NE(D3D9Scene.subBackBuffer, nullptr);
  EXPECT_EQ(D3D9DeviceState.renderTargets[0], D3D9Scene.subBackBuffer);
  // The material sources were made unknown by the capabilities and sent by the re-send.
  EXPECT_EQ(d3d9fake::Record().renderStates.at(D3DRS_DIFFUSEMATERIALSOURCE), D3DMCS_COLOR1);
}

}  // namespace
