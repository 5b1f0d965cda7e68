// Graphics start-up with the device back ends failing, the dispatchers at kind 0, and the software present.
#include "library/window/window_test_support.h"

#include "library/core/library_state.h"
#include "library/core/log.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/graphics_start.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/present.h"
#include "library/graphics/screen_settings.h"
#include "library/window/graphics_settings.h"
#include "library/graphics/software/soft_screen.h"
#include "library/system/library_init.h"
#include "library/window/window.h"
#include "platform/include/win_d3d11.h"
#include "platform/include/win_d3d9.h"
#include "platform/include/win_gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>

namespace {

// Runs graphics start-up cases on the window fixture while keeping the process-wide graphics state
// (interface kind, hardware flag, background colour) as it was found, so that cases run in any
// order see the same starting values.
class GraphicsStart : public WindowWorld {
 protected:
  // What a case sets outlives its library end (the interface kind, the background colour): each case gives back
  // what it found, so the cases after it in the same process start from the same place.
  void SetUp() override {
    // The base fixture is set up first, so the values kept below are the ones in place once the
    // window world exists.
    WindowWorld::SetUp();
    // Kept here and written back in TearDown, because a start that picks a device changes this
    // global and a later LibraryEnd is not shown to put it back.
    keptKind_ = GraphicsApiKind;
    keptActive_ = GraphicsModule.hardwareRenderingActive;
    // The background is an array of four ints, so it is copied element by element rather than
    // assigned.
    std::copy(std::begin(BackgroundColorRGBA), std::end(BackgroundColorRGBA), keptBackground_);
  }
  void TearDown() override {
    // The base tear-down runs before the restore, so anything it does to these globals is
    // overwritten by the kept values.
    WindowWorld::TearDown();
    GraphicsApiKind = keptKind_;
    GraphicsModule.hardwareRenderingActive = keptActive_;
    std::copy(std::begin(keptBackground_), std::end(keptBackground_), BackgroundColorRGBA);
  }
  // Takes a fresh copy of the log lines on each call and reports whether any line contains the
  // text as a substring, so a check passes whatever else the line holds.
  bool LogHas(const std::string& text) const {
    auto lines = LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

 private:
  // Interface kind found at SetUp, written back in TearDown.
  int keptKind_ = 0;
  // Hardware-rendering flag found at SetUp.
  int keptActive_ = 0;
  // The four background channels found at SetUp.
  int keptBackground_[4] = {};
};

// With no device back end able to start, the start must fall back to software screens, clear the
// hardware flag, and still show frames in the window.
TEST_F(GraphicsStart, HardwareFailingGivesSoftwareScreensAndPresentsThem) {
  // A previous run that had a device must not leave its flag behind.
  GraphicsModule.hardwareRenderingActive = 1;
  // Magenta: 0xFF and 0 keep their exact values through 5-6-5 packing, so the window pixel read
  // later can be compared with 0xFF00FF exactly.
  BackgroundColorRGBA[0] = 0xFF, BackgroundColorRGBA[1] = 0, BackgroundColorRGBA[2] = 0xFF;
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  // GRAPHICS_API_NONE is the kind that remains once each device back end has failed.
  EXPECT_EQ(GraphicsApiKind, GRAPHICS_API_NONE);
  EXPECT_EQ(GraphicsModule.hardwareRenderingActive, 0);
  EXPECT_EQ(IsHardwareRendering(), 0);
  // Software start-up still counts as initialised graphics, and this is the flag LibraryEnd clears
  // below.
  EXPECT_EQ(GraphicsModule.graphicsInitialised, 1);
  // The software path still reports a DirectDraw object, and it must be gone once the library
  // ends.
  EXPECT_NE(Graphics_GetDirectDrawObject(), nullptr);
  // Both Direct3D back ends must have been tried and logged as failed before the software
  // fallback.
  EXPECT_TRUE(LogHas("d3d11.dll の読み込み.... 失敗"));
  EXPECT_TRUE(LogHas("d3d9.dll の読み込みに失敗しました"));

  // 640 x 480 at 16 bits unless set: 16-bit screen images of the screen size, the draw target the front screen.
  for (const MEMIMG* m : {&SoftScreen.mainScreen, &SoftScreen.auxScreen, &SoftScreen.textWork, &SoftScreen.textWorkAlpha}) {
    // Each of the four software images must be allocated before its size is read.
    ASSERT_TRUE(IsMemImgValid(m));
    EXPECT_EQ(m->width, 640);
    EXPECT_EQ(m->height, 480);
  }
  // Two bytes per pixel is the 16-bit default that applies when no colour depth was set.
  EXPECT_EQ(SoftScreen.mainScreen.body->format->bytesPerPixel, 2);
  EXPECT_EQ(SoftScreen.drawTarget, &SoftScreen.mainScreen);
  // The handle the library reports while the front screen is the draw target; other tests here use
  // -2 for the back screen.
  EXPECT_EQ(GetDrawTargetHandle(), -4);

  // The start-up's presents put the cleared screen (background colour, 5-6-5 bits) into the window.
  EXPECT_EQ(PlatformReadWindowPixel(GetMainWindowHwnd(), 320, 240), 0xFF00FF);
  // Drawing into the front screen is kept on the window by the refresh timer.
  EXPECT_EQ(PlatformWindowTimerCount(GetMainWindowHwnd()), 1);

  // Ending the library must free the software screens and the DirectDraw object, as the checks
  // below show.
  EXPECT_EQ(LibraryEnd(), 0);
  EXPECT_EQ(GraphicsModule.graphicsInitialised, 0);
  EXPECT_FALSE(IsMemImgValid(&SoftScreen.mainScreen));
  EXPECT_EQ(Graphics_GetDirectDrawObject(), nullptr);
  EXPECT_EQ(Graphics_ShutDown(), 0);  // a second end only ends the font module
}

// A present after start-up must carry what was drawn since, not a frame kept from start-up.
TEST_F(GraphicsStart, AFollowingPresentShowsWhatWasDrawnAfterwards) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  // The background is changed after the start, so only the erased rectangle takes the new colour.
  BackgroundColorRGBA[0] = 0, BackgroundColorRGBA[1] = 0, BackgroundColorRGBA[2] = 0xFF;
  // Covers pixels 10 to 19 on each axis: (15, 15) lies inside it, (25, 25) outside.
  RECT r{10, 10, 20, 20};
  EraseDrawTargetRect(&r);
  EXPECT_EQ(PresentScreen(), 0);
  EXPECT_EQ(PlatformReadWindowPixel(GetMainWindowHwnd(), 15, 15), 0x0000FF);
  EXPECT_EQ(PlatformReadWindowPixel(GetMainWindowHwnd(), 25, 25), 0x000000);
}

// Interface choices are settings made before the start; after it each setter returns -1 and
// changes nothing.
TEST_F(GraphicsStart, InterfaceSettingsAreRefusedOnceStarted) {
  // Both values are refused even before the start.
  EXPECT_EQ(SelectDirect3DVersion(4), -1);
  EXPECT_EQ(SelectDirect3DVersion(-1), -1);
  EXPECT_EQ(SetAllowHardwareRendering(1), 0);
  // Before the start this reports what is allowed, not whether a device is running.
  EXPECT_EQ(IsHardwareRendering(), 1);  // before start: allowed, even though no device will come
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_EQ(SetAllowHardwareRendering(0), -1);
  EXPECT_EQ(SetAllowDirect3D11(0), -1);
  EXPECT_EQ(SelectDirect3DVersion(3), -1);
  // The refused call to SetAllowHardwareRendering(0) left the forbidden flag unset.
  EXPECT_EQ(GraphicsSettings.hardwareRenderingForbidden, 0);
}

// A back end that comes up: the interface choice stops at the first one that starts.
int StartsFine() { return 0; }
// Presents counted by the fake back end; a test that reads it resets it before starting.
int presents = 0;
// The comma operator increments the counter and then returns 0, which a present reports as
// success.
int CountPresent() { return ++presents, 0; }

// With the Direct3D 9 slot replaced by a back end that starts, the choice passes the failing
// Direct3D 11 and stops at Direct3D 9.
TEST_F(GraphicsStart, AWorkingDirect3D9BackEndIsChosenAfterDirect3D11Fails) {
  GRAPHICS_API_BACK_END fake{};
  fake.name = "fake";
  fake.TryInitialize = StartsFine;
  fake.PresentFrame = CountPresent;
  // The real back end is kept so the table is put back before any check can end the test.
  const GRAPHICS_API_BACK_END* saved = GraphicsApiBackEnds[GRAPHICS_API_D3D9];
  GraphicsApiBackEnds[GRAPHICS_API_D3D9] = &fake;
  presents = 0;
  int result = StartWindowedLibrary(title_);
  // The state is read before LibraryEnd, which ends the device and frees the screens.
  int kind = GraphicsApiKind, active = GraphicsModule.hardwareRenderingActive;
  bool screens = IsMemImgValid(&SoftScreen.mainScreen);
  LibraryEnd();
  // Restored before the expectations, so a failing check cannot leave the fake in the global table
  // for later tests.
  GraphicsApiBackEnds[GRAPHICS_API_D3D9] = saved;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(kind, GRAPHICS_API_D3D9);
  EXPECT_EQ(active, 1);
  EXPECT_FALSE(screens);  // the device path makes no software screens
  EXPECT_GE(presents, 6);  // the start-up's six cleared frames, then the presents of the draw-target changes
}

// On a software rasteriser (the tests' llvmpipe) the Direct3D shims refuse their hardware devices unless
// ZARV_ALLOW_SOFTWARE_GL allows it, so a start with both of them falls back to software; the Direct3D 9 attempts
// that failed on the way (32 bits, 800 x 600, 1024 x 768) leave the screen size and depth the start asked for.
struct SoftwareGlStartCase {
  const char* allow;  // null: unset
  // The interface kind the start is expected to choose in this case.
  int kind;
};

// Starts through both Direct3D shims with the variable unset and then set to "1", checking the
// chosen kind and that the asked 320 x 240 at 16 bits survives.
TEST_F(GraphicsStart, ASoftwareRasteriserGivesSoftwareAtTheAskedScreenUnlessAllowed) {
  const char* set = std::getenv("ZARV_ALLOW_SOFTWARE_GL");
  // An unset variable is kept as an empty string and written back as one at the end of each case.
  const std::string kept = set ? set : "";
  const SoftwareGlStartCase cases[] = {{nullptr, GRAPHICS_API_NONE}, {"1", GRAPHICS_API_D3D11}};
  for (const SoftwareGlStartCase& c : cases) {
    SCOPED_TRACE(c.allow ? c.allow : "unset");
    // Clearing the log and removing its file makes LogHas see only the lines of this case's start.
    LogResetForTest();
    std::remove((folder_ + "/Log.txt").c_str());
    if (c.allow) setenv("ZARV_ALLOW_SOFTWARE_GL", c.allow, 1);
    else unsetenv("ZARV_ALLOW_SOFTWARE_GL");
    // Both shims are switched on so each Direct3D attempt goes through them, and both are switched
    // off again after the case.
    PlatformUseDirect3D11Shim(true);
    PlatformUseDirect3D9Shim(true);
    // The asked mode; the checks below expect exactly these values after the start, whichever path
    // it took.
    ASSERT_EQ(SetScreenModeParams(320, 240, 16, 60), 0);
    const int result = StartWindowedLibrary(title_);
    // Read before LibraryEnd, which frees the screens and ends the device.
    const int kind = GraphicsApiKind, active = GraphicsModule.hardwareRenderingActive;
    const int width = GraphicsSettings.screenWidth, height = GraphicsSettings.screenHeight;
    const int bits = GraphicsSettings.screenColorBits;
    const int screenWidth = SoftScreen.mainScreen.width, screenHeight = SoftScreen.mainScreen.height;
    const bool d3d9Failed = LogHas("Direct3DDevice9 の作成に失敗しました");
    LibraryEnd();
    PlatformUseDirect3D9Shim(false);
    PlatformUseDirect3D11Shim(false);
    setenv("ZARV_ALLOW_SOFTWARE_GL", kept.c_str(), 1);
    // Puts back the screen settings so the next case and later tests do not inherit 320 x 240 at
    // 16 bits.
    Graphics_ResetScreenSettings();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(kind, c.kind);
    // The hardware flag is 1 exactly when a device kind was chosen.
    EXPECT_EQ(active, c.kind != GRAPHICS_API_NONE);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(bits, 16);
    // The Direct3D 9 device failure is logged only when the start fell back to software.
    EXPECT_EQ(d3d9Failed, c.kind == GRAPHICS_API_NONE);
    // Software screens exist only without a device, so their size is checked only then.
    if (c.kind == GRAPHICS_API_NONE) {
      EXPECT_EQ(screenWidth, 320);
      EXPECT_EQ(screenHeight, 240);
    }
  }
}

// Pairs a dispatcher's name, used in the failure message, with a call that runs it.
struct NoneCase {
  const char* name;
  std::function<int()> call;
};

// Needs no fixture: without a started library the kind is NONE, and each dispatcher must return 0
// and touch nothing.
TEST(GraphicsDispatch, EveryDispatcherGivesItsNoneValueWithoutADevice) {
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_NONE);
  RECT r{0, 0, 1, 1};
  // A sentinel passed as the out-pointer of CheckCompressedFormat; it must still read 7
  // afterwards.
  int flag = 7;
  const NoneCase cases[] = {
      {"SetupGraphicsSystem", [] { return Graphics_Api_SetupGraphicsSystem(); }},
      {"AfterSetup", [] { return Graphics_Api_AfterSetup(); }},
      {"ReleaseDeviceObjects", [] { return Graphics_Api_ReleaseDeviceObjects(); }},
      {"CheckDeviceLost", [] { return Graphics_Api_CheckDeviceLost(); }},
      {"ReleaseIdleMemoryCaches", [] { return Graphics_Api_ReleaseIdleMemoryCaches(); }},
      {"ReapplyDeviceState", [] { return Graphics_Api_ReapplyDeviceState(); }},
      {"ApplyDialogBoxMode", [] { return Graphics_Api_ApplyDialogBoxMode(1); }},
      {"IsDeviceReady", [] { return Graphics_Api_IsDeviceReady(); }},
      {"GetShaderModelVersion", [] { return Graphics_Api_GetShaderModelVersion(); }},
      {"SetupSubBackBuffer", [] { return Graphics_Api_SetupSubBackBuffer(1); }},
      {"AfterSetDrawTarget (not the front screen)", [] { return Graphics_Api_AfterSetDrawTarget(-2); }},
      {"SetRenderTarget", [] { return Graphics_Api_SetRenderTarget(-2, 0, 0, nullptr, nullptr, nullptr, nullptr); }},
      {"SetRenderTargetIndex", [] { return Graphics_Api_SetRenderTargetIndex(1, -1, 0, 0); }},
      {"RefreshDrawTargetState", [] { return Graphics_Api_RefreshDrawTargetState(); }},
      {"ApplyTargetDepthBuffer", [] { return Graphics_Api_ApplyTargetDepthBuffer(); }},
      {"CheckDepthBufferGraph", [] { return Graphics_Api_CheckDepthBufferGraph(-2, nullptr); }},
      {"ClearDrawTarget", [&] { return Graphics_Api_ClearDrawTarget(&r); }},
      {"LockDrawTarget", [&] { return Graphics_Api_LockDrawTarget(&r, nullptr, nullptr, -4, 0, 0, 1, 0); }},
      {"UnlockDrawTarget", [] { return Graphics_Api_UnlockDrawTarget(); }},
      {"ReadPixel", [] { return Graphics_Api_ReadPixel(0, 0); }},
      {"CopyDrawTargetToGraph", [&] { return Graphics_Api_CopyDrawTargetToGraph(nullptr, nullptr, -2, 0, 0, 1, 1, &r, 0, 0); }},
      {"FillGraph", [] { return Graphics_Api_FillGraph(nullptr, 1, 2, 3, 4); }},
      {"CreateGraphTexture", [] { return Graphics_Api_CreateGraphTexture(nullptr, nullptr); }},
      {"ReleaseGraphTexture", [] { return Graphics_Api_ReleaseGraphTexture(nullptr); }},
      {"TransferImageToTexture", [&] { return Graphics_Api_TransferImageToTexture(nullptr, &r, nullptr, nullptr, 0, 0, 0, 0, 1, nullptr); }},
      {"CheckCompressedFormat", [&] { return Graphics_Api_CheckCompressedFormat(nullptr, 1, &flag, 0, &flag); }},
      {"ReleaseMemoryCaches", [] { return Graphics_Api_ReleaseMemoryCaches(); }},
      {"UpdateMovieGraphSurface", [] { return Graphics_Api_UpdateMovieGraphSurface(nullptr, nullptr); }},
      {"FlushVertexBuffer", [] { return Graphics_Api_FlushVertexBuffer(0); }},
      {"SetBlendGraphTexture", [] { return Graphics_Api_SetBlendGraphTexture(nullptr, 1, nullptr); }},
      {"ApplyBlendAndBright", [] { return Graphics_Api_ApplyBlendAndBright(); }},
      {"SetDrawAdditiveColor", [] { return Graphics_Api_SetDrawAdditiveColor(1, 2, 3); }},
      {"SetDrawClipRect", [] { return Graphics_Api_SetDrawClipRect(); }},
      {"SetDrawFilterMode", [] { return Graphics_Api_SetDrawFilterMode(1); }},
      {"SetTextureAddressMode", [] { return Graphics_Api_SetTextureAddressMode(1, 1, -1); }},
      {"SetMaxAnisotropy", [] { return Graphics_Api_SetMaxAnisotropy(4); }},
      {"ApplyFogEnable", [] { return Graphics_Api_ApplyFogEnable(); }},
      {"SetFogEnable", [] { return Graphics_Api_SetFogEnable(1); }},
      {"SetFogMode", [] { return Graphics_Api_SetFogMode(3); }},
      {"SetFogColor", [] { return Graphics_Api_SetFogColor(-1); }},
      {"SetFogRange", [] { return Graphics_Api_SetFogRange(0.0f, 1.0f); }},
      {"SetLighting", [] { return Graphics_Api_SetLighting(1); }},
      {"SetLightEnable", [] { return Graphics_Api_SetLightEnable(0, 1); }},
      {"SetLightParam", [] { return Graphics_Api_SetLightParam(0, nullptr); }},
      {"SetViewMatrix", [] { return Graphics_Api_SetViewMatrix(nullptr); }},
      {"SetWorldMatrix", [] { return Graphics_Api_SetWorldMatrix(nullptr); }},
      {"ApplyViewMatrix", [] { return Graphics_Api_ApplyViewMatrix(nullptr); }},
      {"ApplyWorldMatrix", [] { return Graphics_Api_ApplyWorldMatrix(nullptr); }},
      {"ApplyProjection", [] { return Graphics_Api_ApplyProjection(); }},
      {"SetMatrixByIndex", [] { return Graphics_Api_SetMatrixByIndex(1, nullptr, 0); }},
      {"DrawGraph", [] { return Graphics_Api_DrawGraph(1, 2, 1, 2, nullptr, nullptr, 1, 1); }},
      {"DrawGraphStretched", [] { return Graphics_Api_DrawGraphStretched(0, 0, 1, 1, 0, 0, 1, 1, nullptr, nullptr, 1, 1); }},
      {"DrawGraphDeformed", [] { return Graphics_Api_DrawGraphDeformed(0, 0, 1, 0, 1, 1, 0, 1, nullptr, nullptr, 1, 1); }},
      {"DrawGraphRotated", [] { return Graphics_Api_DrawGraphRotated(0, 0, 0, 0, 1.0, 0.5, nullptr, nullptr, 1, 0, 0, 1); }},
      {"DrawGraphRotatedFast", [] { return Graphics_Api_DrawGraphRotatedFast(0, 0, 0, 0, 1.0f, 0.5f, nullptr, nullptr, 1, 0, 0, 1); }},
      {"DrawGraphQuadList", [] { return Graphics_Api_DrawGraphQuadList(nullptr, nullptr, nullptr); }},
      {"DrawScreenVertexList", [] { return Graphics_Api_DrawScreenVertexList(nullptr, 3, 0, nullptr, 1); }},
      {"DrawFillBox", [] { return Graphics_Api_DrawFillBox(0, 0, 5, 5, 0xFFFFFF); }},
      {"DrawBoxOutline", [] { return Graphics_Api_DrawBoxOutline(0, 0, 5, 5, 0xFFFFFF); }},
      {"DrawLine", [] { return Graphics_Api_DrawLine(0, 0, 5, 5, 0xFFFFFF); }},
      {"DrawFillQuad", [] { return Graphics_Api_DrawFillQuad(0, 0, 1, 0, 1, 1, 0, 1, 0xFFFFFF, 1); }},
      {"DrawTriangle", [] { return Graphics_Api_DrawTriangle(0, 0, 1, 0, 1, 1, 0xFFFFFF, 1); }},
      {"DrawCircle", [] { return Graphics_Api_DrawCircle(5, 5, 3, 0xFFFFFF, 1, 0, 0); }},
      {"DrawCircleThick", [] { return Graphics_Api_DrawCircleThick(5, 5, 3, 0xFFFFFF, 2); }},
      {"DrawOval", [] { return Graphics_Api_DrawOval(5, 5, 3, 2, 0xFFFFFF, 1, 0, 0); }},
      {"DrawOvalThick", [] { return Graphics_Api_DrawOvalThick(5, 5, 3, 2, 0xFFFFFF, 2); }},
      {"CreateShader", [] { return Graphics_Api_CreateShader(nullptr); }},
      {"ReleaseShader", [] { return Graphics_Api_ReleaseShader(nullptr); }},
      {"RefreshShaderUseIndex", [] { return Graphics_Api_RefreshShaderUseIndex(); }},
      {"ReleaseConstantBuffer", [] { return Graphics_Api_ReleaseConstantBuffer(nullptr); }},
      {"WriteVertexBuffer", [] { return Graphics_Api_WriteVertexBuffer(nullptr, 0, nullptr, 1); }},
      {"WriteIndexBuffer", [] { return Graphics_Api_WriteIndexBuffer(nullptr, 0, nullptr, 1); }},
      {"ReleaseVertexIndexBuffer", [] { return Graphics_Api_ReleaseVertexIndexBuffer(nullptr); }},
      {"ReleaseShadowMap", [] { return Graphics_Api_ReleaseShadowMap(nullptr); }},
      {"ShadowMapSlotsChanged", [] { return Graphics_Api_ShadowMapSlotsChanged(8, 0); }},
      {"UpdateShadowMapParams", [] { return Graphics_Api_UpdateShadowMapParams(); }},
      {"UpdateShadowMapMatrices", [] { return Graphics_Api_UpdateShadowMapMatrices(); }},
      {"Terminate", [] { return Graphics_Api_Terminate(); }},
  };
  // Each call is made in turn; a non-zero result names the dispatcher that returned it.
  for (const NoneCase& c : cases) EXPECT_EQ(c.call(), 0) << c.name;
  EXPECT_EQ(flag, 7);  // no out-value written
}

}  // namespace
