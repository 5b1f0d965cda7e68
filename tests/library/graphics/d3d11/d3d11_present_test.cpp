// The Direct3D 11 present: its source and destination rectangles for every window and full-screen case, and on
// the recording fake the resize, the background clear, the sync interval and a failed resize.
#include "d3d11_world.h"

#include "library/graphics/d3d11/d3d11_output_window.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/present.h"
#include "library/system/library_init.h"
#include "library/window/graphics_settings.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "platform/d3d11/fake/fake_device.h"

#include <string>

namespace {

// One case: the present input and the source and destination rectangles it must give.
struct RECTS_CASE {
  const char* name;
  D3D11_PRESENT_INPUT in;
  RECT source, destination;
};

// A 640 x 480 windowed screen at the same rate on both axes, with every other input zero.
D3D11_PRESENT_INPUT Windowed(double rate, int backWidth, int backHeight) {
  D3D11_PRESENT_INPUT in{};
  in.screenWidth = 640;
  in.screenHeight = 480;
  in.windowed = 1;
  in.rateX = in.rateY = rate;
  in.backBufferWidth = backWidth;
  in.backBufferHeight = backHeight;
  return in;
}

TEST(D3D11PresentRects, EachWindowAndFullScreenCaseHasItsRectangles) {
  std::vector<RECTS_CASE> cases;
  // 640 x 480 times 2 is 1280 x 960, which fits the buffer, so the whole source is shown.
  cases.push_back({"scale 2 fills a client twice the screen", Windowed(2.0, 1280, 960), {0, 0, 640, 480},
                   {0, 0, 1280, 960}});
  // The worked example of the rule: 200 of the 1000 destination pixels lie beyond an 800-wide buffer.
  cases.push_back({"a destination wider than the buffer cuts the source in proportion", Windowed(1.5625, 800, 750),
                   {0, 0, 512, 480}, {0, 0, 800, 750}});
  {
    // An 800-wide picture centred in a maximised window with a 1000-wide client: 50 of its pixels lie beyond an
    // 850-wide buffer, so 50 / 800 of the source goes (not 50 / 900).
    D3D11_PRESENT_INPUT in = Windowed(1.25, 850, 700);
    // The client is the window less its frame: 1016 - 16 = 1000 by 640 - 40 = 600. The 800 x 600
    // picture gives a left of (1000 - 800) / 2 = 100 and a top of 0, and 640 x 750 / 800 = 600
    // source columns remain.
    in.maximisedCentred = 1;
    in.maximisedWindowWidth = 1016;
    in.maximisedWindowHeight = 640;
    in.frameWidth = 16;
    in.frameHeight = 40;
    cases.push_back({"a centred picture is cut in proportion to its own width", in, {0, 0, 600, 480},
                     {100, 0, 850, 600}});
  }
  {
    // 640 x 1.5 = 960 by 720 inside a 1280-wide client gives a left of (1280 - 960) / 2 = 160 and
    // a right of 1120. The 2000 buffer cuts nothing.
    D3D11_PRESENT_INPUT in = Windowed(1.5, 2000, 2000);
    in.maximisedCentred = 1;
    in.maximisedWindowWidth = 1300;
    in.maximisedWindowHeight = 1000;
    in.frameWidth = 20;
    in.frameHeight = 41;  // (1000 - 720 - 41) / 2 = 119.5 truncates
    cases.push_back({"a maximised window centres the picture inside its frame", in, {0, 0, 640, 480},
                     {160, 119, 1120, 839}});
  }
  {
    D3D11_PRESENT_INPUT in = Windowed(1.5, 2000, 2000);
    // The source is the 320 x 240 corner, and the destination is 640 x 1.5 = 960 by 480 x 1.5 =
    // 720.
    in.emulation320x240 = 1;
    cases.push_back({"320 x 240 emulation shows the corner at 640 x 480 times the scale", in, {0, 0, 320, 240},
                     {0, 0, 960, 720}});
  }
  {
    D3D11_PRESENT_INPUT in = Windowed(1.0, 640, 530);
    in.toolbar = 1;
    in.toolbarAtBottom = 1;
    // The client is 530 high, 480 rows of picture plus the 50-row bar, and the picture ends at the
    // client bottom.
    in.toolbarHeight = 50;
    in.clientHeight = 530;
    cases.push_back({"a tool bar puts the picture at the bottom", in, {0, 0, 640, 480}, {0, 50, 640, 530}});
    // The same input is reused, so the second case keeps the tool bar flag and the client height
    // and starts at the 30-row bar height.
    in.toolbarAtBottom = 0;
    in.toolbarHeight = 30;
    cases.push_back({"with frame resizing it goes under the tool bar", in, {0, 0, 640, 480}, {0, 30, 640, 510}});
  }
  {
    D3D11_PRESENT_INPUT in = Windowed(3.0, 1920, 1080);
    in.windowed = 0;
    // Mode 2 ignores the rate of 3 and takes the screen size. This case has no scaling rectangle,
    // since that is set only in the loop after it.
    in.resolutionMode = 2;
    cases.push_back({"full-screen mode 2 takes the screen size", in, {0, 0, 640, 480}, {0, 0, 640, 480}});
    for (int mode : {0, 1, 3}) {
      in.resolutionMode = mode;
      in.scalingRect = RECT{240, 0, 1680, 1080};
      cases.push_back({"full-screen modes 0, 1 and 3 take the scaling rectangle", in, {0, 0, 640, 480},
                       {240, 0, 1680, 1080}});
    }
  }
  for (const RECTS_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // Every field is compared on its own, so a failure names the side and edge, and the trace
    // names the case.
    const D3D11_PRESENT_RECTS r = Graphics_D3D11_PresentRects(c.in);
    EXPECT_EQ(r.source.left, c.source.left);
    EXPECT_EQ(r.source.top, c.source.top);
    EXPECT_EQ(r.source.right, c.source.right);
    EXPECT_EQ(r.source.bottom, c.source.bottom);
    EXPECT_EQ(r.destination.left, c.destination.left);
    EXPECT_EQ(r.destination.top, c.destination.top);
    EXPECT_EQ(r.destination.right, c.destination.right);
    EXPECT_EQ(r.destination.bottom, c.destination.bottom);
  }
}

class D3D11Present : public D3D11World {
 protected:
  void TearDown() override {
    // The background colour and the vertical-blank setting are globals that the tests change, so
    // they are reset here for the tests that follow.
    for (int& c : BackgroundColorRGBA) c = 0;
    GraphicsSettings.flipWithoutVBlank = 0;
    D3D11World::TearDown();
  }
  // The trace lines from the first that starts with first, in order, of the methods a present uses.
  std::vector<std::string> PresentCalls() const {
    std::vector<std::string> out;
    for (const std::string& line : d3d11fake::Record().trace) {
      for (const char* method : {"ResizeBuffers", "ClearRenderTargetView", "Present", "GetBuffer"}) {
        // rfind at position 0 matches only a prefix, so a line is kept when it starts with one of
        // the four names, in trace order.
        if (line.rfind(method, 0) == 0) out.push_back(line);
      }
    }
    return out;
  }
};

TEST_F(D3D11Present, ALargerClientResizesTheBuffersAndClearsToTheBackgroundBeforeTheStretch) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  ASSERT_EQ(SetWindowScaleRate(2.0, 2.0), 0);
  // Messages are pumped so the window resize from the new scale reaches the client rectangle
  // before it is checked.
  for (int i = 0; i < 3; ++i) ProcessWindowMessages();
  ASSERT_EQ(MainWindow.clientScreenRect.right - MainWindow.clientScreenRect.left, 1280);
  BackgroundColorRGBA[0] = 10;
  BackgroundColorRGBA[1] = 20;
  BackgroundColorRGBA[2] = 30;
  // Reset before the present so the trace holds only this present's calls.
  d3d11fake::Reset();
  ASSERT_EQ(PresentScreen(), 0);
  // The resize comes before the buffer is fetched and cleared to the background (alpha 0), and
  // Present goes last with sync interval 1.
  const std::vector<std::string> expected = {
      "ResizeBuffers 2 1280 960 28 0 -> 0x00000000", "GetBuffer 0 -> 0x00000000", "ClearRenderTargetView 10 20 30 0",
      "Present 1 0 -> 0x00000000"};
  EXPECT_EQ(PresentCalls(), expected);
  EXPECT_EQ(D3D11OutputWindows.records[0].backBufferDesc.Width, 1280u);

  // Same size again: nothing is resized; the buffer still differs from the 640 x 480 sub back buffer, so it is
  // cleared again. Without the vertical-blank wait the interval is 0.
  GraphicsSettings.flipWithoutVBlank = 1;
  d3d11fake::Reset();
  ASSERT_EQ(PresentScreen(), 0);
  // Without the wait the first Present argument is 0.
  EXPECT_EQ(PresentCalls(), (std::vector<std::string>{"ClearRenderTargetView 10 20 30 0", "Present 0 0 -> 0x00000000"}));
}

TEST_F(D3D11Present, AClientOfWidthZeroKeepsTheBuffersAndAFailedResizeIsTriedAgain) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  const RECT kept = MainWindow.clientScreenRect;
  // Minimised: the client has no width.
  MainWindow.clientScreenRect.right = MainWindow.clientScreenRect.left;
  d3d11fake::Reset();
  ASSERT_EQ(PresentScreen(), 0);
  // With no client width there is no resize and no clear; only Present is recorded.
  EXPECT_EQ(PresentCalls(), (std::vector<std::string>{"Present 1 0 -> 0x00000000"}));

  // A resize that fails leaves the window without a back buffer: nothing is cleared or stretched into it, the
  // present still runs, and the next present resizes again.
  MainWindow.clientScreenRect = kept;
  // 100 wider than the 640 client, so the resize asks for 740 x 480.
  MainWindow.clientScreenRect.right += 100;
  d3d11fake::Reset();
  // Only the first ResizeBuffers fails; its HRESULT appears in the trace as 0x8007000E.
  d3d11fake::FailCall("ResizeBuffers", 1, E_OUTOFMEMORY);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_TRUE(LogHas("バックバッファのサイズ変更に失敗しました"));
  EXPECT_EQ(D3D11OutputWindows.records[0].backBuffer, nullptr);
  EXPECT_EQ(PresentCalls(), (std::vector<std::string>{"ResizeBuffers 2 740 480 28 0 -> 0x8007000E",
                                                      "Present 1 0 -> 0x00000000"}));
  d3d11fake::Reset();
  ASSERT_EQ(PresentScreen(), 0);
  // The retry asks for the same size and succeeds. This test sets no background, so the clear is 0
  // 0 0.
  EXPECT_EQ(PresentCalls(),
            (std::vector<std::string>{"ResizeBuffers 2 740 480 28 0 -> 0x00000000", "GetBuffer 0 -> 0x00000000",
                                      "ClearRenderTargetView 0 0 0 0", "Present 1 0 -> 0x00000000"}));
  MainWindow.clientScreenRect = kept;
}

TEST_F(D3D11Present, AFailedPresentIsReportedAndARemadeSwapChainPresentsAgain) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  d3d11fake::Reset();
  d3d11fake::FailCall("Present", 1, DXGI_ERROR_DEVICE_REMOVED);
  // A Present reporting a removed device makes PresentScreen return -1.
  EXPECT_EQ(PresentScreen(), -1);
  // The swap chain made anew (as a switch between window and full screen does) keeps its record and views.
  const int live = d3d11fake::Record().liveObjects;
  d3d11fake::Reset();
  ASSERT_EQ(Graphics_D3D11_OutputWindow_RemakeSwapChain(0), 0);
  EXPECT_EQ(d3d11fake::Record().counts.at("CreateSwapChainForHwnd"), 1);
  // The live object count matches the one before the remake, so each object it released was
  // replaced by one it made.
  EXPECT_EQ(d3d11fake::Record().liveObjects, live);
  EXPECT_NE(D3D11OutputWindows.records[0].backBufferTarget, nullptr);
  EXPECT_NE(D3D11OutputWindows.records[0].output, nullptr);
  // The remade swap chain presents once since the reset.
  EXPECT_EQ(PresentScreen(), 0);
  EXPECT_EQ(d3d11fake::Record().counts.at("Present"), 1);
}

TEST_F(D3D11Present, ASecondOutputWindowForTheSameWindowIsTheFirst) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  d3d11fake::Reset();
  // A second create for a window already registered returns 0, adds no record and makes no device
  // call; the trace is printed if one was made.
  EXPECT_EQ(Graphics_D3D11_OutputWindow_Create(GetMainWindowHwnd(), 1), 0);
  EXPECT_EQ(D3D11OutputWindows.usedCount, 1);
  EXPECT_TRUE(d3d11fake::Record().trace.empty()) << d3d11fake::TraceText();
}

}  // namespace

TEST_F(D3D11Present, APictureCoveringTheInactiveWindowIsNotPaintedOver) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  struct Case {
    int active, pictureSet, pictureDrawing, presents;
  };
  // A present is skipped only when the window is inactive, an inactive picture is set and it is
  // not being drawn; an active window, a picture being drawn or no picture each give one Present.
  const Case cases[] = {{0, 1, 0, 0}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 0, 1}};
  const int keptActive = MainWindow.activeFlag;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "active " << c.active << " set " << c.pictureSet << " drawing "
                                      << c.pictureDrawing);
    MainWindow.activeFlag = c.active;
    MainWindow.inactivePictureSetFlag = c.pictureSet;
    MainWindow.inactivePictureDrawingFlag = c.pictureDrawing;
    d3d11fake::Reset();
    EXPECT_EQ(Graphics_D3D11_Device_Present(), 0);
    // count is checked before at, because at throws when no Present was recorded.
    EXPECT_EQ(d3d11fake::Record().counts.count("Present") ? d3d11fake::Record().counts.at("Present") : 0, c.presents);
  }
  // The saved active flag and cleared picture flags are restored so later tests see the window as
  // it was.
  MainWindow.activeFlag = keptActive;
  MainWindow.inactivePictureSetFlag = 0;
  MainWindow.inactivePictureDrawingFlag = 0;
}
