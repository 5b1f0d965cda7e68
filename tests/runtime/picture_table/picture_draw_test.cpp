// Picture drawing through a recording front end: the library calls a picture's draw makes for rest and move
// start, anchors and zoom, rotation by version, corners, tone factors, colours, the erase fade, shapes, windows,
// text and the map loop, and the faults mended on the way (patterns beyond the cells, skins of size 0).
#include "picture_test_support.h"

#include "library/image/color_code.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_draw_calls.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/runtime_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Call {
  std::string name;
  std::vector<double> args;
};

std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

void Record(const char* name, std::vector<double> args) { Calls().push_back({name, std::move(args)}); }

PictureDrawCalls RecordingCalls() {
  PictureDrawCalls c{};
  c.drawGraphStretched = [](int x1, int y1, int x2, int y2, int g, int t) {
    Record("stretched", {double(x1), double(y1), double(x2), double(y2), double(g), double(t)});
    return 0;
  };
  c.drawGraphStretchedF = [](float x1, float y1, float x2, float y2, int g, int t) {
    Record("stretchedF", {x1, y1, x2, y2, double(g), double(t)});
    return 0;
  };
  c.drawGraphRotatedF = [](float x, float y, double scale, double angle, int g, int t, int, int) {
    Record("rotatedF", {x, y, scale, angle, double(g), double(t)});
    return 0;
  };
  c.drawGraphRotatedAboutPointFast = [](int x, int y, int cx, int cy, float sx, float sy, float angle, int g, int t,
                                        int, int) {
    Record("rotatedAboutPoint", {double(x), double(y), double(cx), double(cy), sx, sy, angle, double(g), double(t)});
    return 0;
  };
  c.drawGraphDeformedF = [](float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int g,
                            int t) {
    Record("deformed", {x1, y1, x2, y2, x3, y3, x4, y4, double(g), double(t)});
    return 0;
  };
  c.drawGraphTiledInRect = [](int x1, int y1, int x2, int y2, int ox, int oy, double scale, double angle, int g,
                              int t) {
    Record("tiled", {double(x1), double(y1), double(x2), double(y2), double(ox), double(oy), scale, angle, double(g),
                     double(t)});
    return 0;
  };
  c.paintBox = [](int x1, int y1, int x2, int y2, unsigned colour, int fill) {
    Record("box", {double(x1), double(y1), double(x2), double(y2), double(colour), double(fill)});
    return 0;
  };
  c.paintLine = [](int x1, int y1, int x2, int y2, unsigned colour, int thickness) {
    Record("line", {double(x1), double(y1), double(x2), double(y2), double(colour), double(thickness)});
    return 0;
  };
  c.paintOval = [](int cx, int cy, int rx, int ry, unsigned colour, int fill, int thickness) {
    Record("oval", {double(cx), double(cy), double(rx), double(ry), double(colour), double(fill), double(thickness)});
    return 0;
  };
  c.paintTriangle = [](int x1, int y1, int x2, int y2, int x3, int y3, unsigned colour, int fill) {
    Record("triangle", {double(x1), double(y1), double(x2), double(y2), double(x3), double(y3), double(colour),
                        double(fill)});
    return 0;
  };
  c.renderText = [](Game_TextSprite& sprite, int draw, double angle, double xScale, double yScale) {
    Record("text", {double(draw), angle, xScale, yScale, sprite.baseX, sprite.baseY});
  };
  c.selectDrawBlendMode = [](int mode, int param) {
    Record("blend", {double(mode), double(param)});
    return 0;
  };
  c.setDrawBrightness = [](int r, int g, int b) {
    Record("brightness", {double(r), double(g), double(b)});
    return 0;
  };
  c.setDrawFilterMode = [](int mode) {
    Record("filter", {double(mode)});
    return 0;
  };
  c.switchMaskDrawing = [](int on) {
    Record("mask", {double(on)});
    return 0;
  };
  c.deriveGraphFromRect = [](int x, int y, int w, int h, int source) {
    Record("derive", {double(x), double(y), double(w), double(h), double(source)});
    return 900;
  };
  c.deleteGraphHandle = [](int handle) {
    Record("delete", {double(handle)});
    return 0;
  };
  return c;
}

// The recorded calls of one name.
std::vector<Call> Named(const std::string& name) {
  std::vector<Call> found;
  for (const Call& c : Calls()) {
    if (c.name == name) found.push_back(c);
  }
  return found;
}

// The drawing calls alone (no state changes).
std::vector<Call> Draws() {
  std::vector<Call> found;
  for (const Call& c : Calls()) {
    if (c.name != "blend" && c.name != "brightness" && c.name != "filter" && c.name != "mask") found.push_back(c);
  }
  return found;
}

class PictureDrawTest : public PictureFrameWorld {
 protected:
  void SetUp() override {
    PictureFrameWorld::SetUp();
    Calls().clear();
    PictureDraw = RecordingCalls();
  }
  void TearDown() override {
    PictureDraw = LibraryPictureDrawCalls();
    PictureFrameWorld::TearDown();
  }
};

TEST_F(PictureDrawTest, AtRestTheTargetsAtMoveStartTheStartValues) {
  Game_PictureEntry p = ShownPicture(1, 0, 0, 40, 30);
  p.xTarget = 100;
  p.framesLeft = p.duration = 10;
  p.Draw(1);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].args, (std::vector<double>{0, 0, 40, 30, 101, 1}));
  Calls().clear();
  p.framesLeft = 0;
  p.Draw(1);
  EXPECT_EQ(Draws()[0].args, (std::vector<double>{100, 0, 140, 30, 101, 1}));
  // Normal blending at the picture's opacity, then the state put back.
  const std::vector<Call> blends = Named("blend");
  EXPECT_EQ(blends.front().args, (std::vector<double>{1, 255}));
  EXPECT_EQ(blends.back().args, (std::vector<double>{0, 255}));
  EXPECT_EQ(p.lastDrawnOpacity, 255);
}

TEST_F(PictureDrawTest, BottomRightAnchorAtDoubleZoom) {
  Game_PictureEntry p = ShownPicture(1, 300, 200, 50, 20);
  p.originKind = p.previousOriginKind = 4;
  p.zoomXTarget = p.zoomXPrevious = p.zoomYTarget = p.zoomYPrevious = 200;
  p.Draw(1);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].args, (std::vector<double>{200, 160, 300, 200, 101, 1}));
  EXPECT_EQ(p.drawnLeft, 200);
  EXPECT_EQ(p.drawnRight, 300);
}

// A save may place a picture anywhere an int32 reaches and zoom it as far: a rectangle beyond the int32 range is
// clamped to it, never wrapped round. Wrapped, the picture far above the screen got a top far below it and was
// drawn flipped over the whole screen.
TEST_F(PictureDrawTest, RectanglesBeyondTheInt32RangeAreClampedNotWrapped) {
  struct Case {
    const char* name;
    double y;
    int16_t origin;
    double zoom;
    double top, bottom;
  };
  const Case cases[] = {
      // Centred on the lowest y, 16 x 1000 = 16,000 tall: the top lies 8,000 beyond the range.
      {"above", -2147483648.0, 1, 100000, INT32_MIN, -2147475600.0},
      // From near the highest y down 16,000: the bottom lies beyond the range.
      {"below", 2147480000.0, 0, 100000, 2147480000.0, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calls().clear();
    Game_PictureEntry p = ShownPicture(1, 10, c.y, 16, 16);
    p.originKind = p.previousOriginKind = c.origin;
    p.zoomXTarget = p.zoomXPrevious = p.zoomYTarget = p.zoomYPrevious = c.zoom;
    p.Draw(1);
    EXPECT_EQ(p.drawnTop, c.top);
    EXPECT_EQ(p.drawnBottom, c.bottom);
    EXPECT_TRUE(Draws().empty()) << "the picture lies off the screen";
  }
}

// The zoom pulse of a save's values (a negative period, the counter at the top) adds a step whose product passes
// 64 bits: it is taken in floating point, a growth of 6,291,455,999 percent (16 pixels become 1,006,632,975).
// Overflowed, it wrapped round to a shrink past zero and drew the picture flipped.
TEST_F(PictureDrawTest, AZoomPulseBeyond64BitsGrowsThePictureInsteadOfFlippingIt) {
  Game_PictureEntry p = ShownPicture(1, 10, 10, 16, 16);
  p.effect7Period = INT32_MIN;
  p.effect7Counter = INT32_MAX;
  p.effect7A = p.effect7B = 2097152000;
  p.Draw(1);
  EXPECT_EQ(p.drawnLeft, 10);
  EXPECT_EQ(p.drawnRight, 10 + 1006632975);
  EXPECT_NEAR(p.drawnBottom, 10 + 1006632975, 64) << "the bottom is summed in single precision";
}

// A save's colour far below -255 darkens its channel wholly. The toned brightness overflowed 32 bits and wrapped
// round to a brightness of millions: the darkest picture was drawn at full light.
TEST_F(PictureDrawTest, AColourFarBelowTheRangeDarkensInsteadOfWrappingToFullLight) {
  Game_PictureEntry p = ShownPicture(1, 10, 10, 16, 16);
  p.colorRTarget = p.colorRPrevious = -1931957413;
  p.Draw(1);
  const std::vector<Call> brightness = Named("brightness");
  ASSERT_FALSE(brightness.empty());
  EXPECT_LE(brightness.front().args[0], 0);
  EXPECT_EQ(brightness.front().args[1], 255);
}

// A save's tone with more frames left than its length runs on past its start: red 200 % back to 0 % over one
// frame, 2^24 frames left, stands at 200 x 2^24 % (beyond the int32 range) and lights red wholly. Narrowed to 32
// bits it wrapped round below zero and darkened red instead.
TEST_F(PictureDrawTest, AToneRunningFarPastItsStartLightsInsteadOfWrappingToDark) {
  Game_PictureEntry p = ShownPicture(1, 10, 10, 16, 16);
  p.effect1ColorPrevious = 200 * 65536 + 100 * 256 + 100;
  p.effect1ColorTarget = 0 * 65536 + 100 * 256 + 100;
  p.effect1Duration = 1;
  p.effect1FramesLeft = 1 << 24;
  p.Draw(1);
  const std::vector<Call> brightness = Named("brightness");
  ASSERT_GE(brightness.size(), 2u) << "a normal pass and an additive one";
  EXPECT_EQ(brightness[0].args, (std::vector<double>{255, 255, 255}));
  EXPECT_GE(brightness[1].args[0], 255) << "red added wholly";
  EXPECT_EQ(brightness[1].args[1], 0);
  EXPECT_EQ(brightness[1].args[2], 0);
}

TEST_F(PictureDrawTest, TopAndBottomCentreAnchors) {
  for (int16_t kind : {5, 6}) {
    Calls().clear();
    Game_PictureEntry p = ShownPicture(1, 100, 100, 40, 20);
    p.originKind = p.previousOriginKind = kind;
    p.Draw(1);
    const double top = kind == 5 ? 100 : 80;
    EXPECT_EQ(Draws()[0].args, (std::vector<double>{80, top, 120, top + 20, 101, 1})) << kind;
  }
}

TEST_F(PictureDrawTest, WholeTurnsDrawUnrotatedOtherAnglesByVersion) {
  Game_PictureEntry p = ShownPicture(1, 100, 100, 40, 20);
  p.angleTarget = p.anglePrevious = 3600;
  p.Draw(1);
  EXPECT_EQ(Draws()[0].name, "stretched");

  SetBehaviorVersion(230);
  Calls().clear();
  p.angleTarget = p.anglePrevious = 900;
  p.zoomXTarget = p.zoomXPrevious = 150;
  p.Draw(1);
  ASSERT_EQ(Draws().size(), 1u);
  const Call turned = Draws()[0];
  EXPECT_EQ(turned.name, "rotatedAboutPoint");
  EXPECT_EQ(turned.args[0], 130);  // the centre: anchor + half the zoomed size
  EXPECT_EQ(turned.args[1], 110);
  EXPECT_EQ(turned.args[2], 20);
  EXPECT_EQ(turned.args[3], 10);
  EXPECT_FLOAT_EQ(turned.args[4], 1.5f);
  EXPECT_FLOAT_EQ(turned.args[5], 1.0f);
  EXPECT_FLOAT_EQ(turned.args[6], static_cast<float>(900 * 0.0017453292519444446));

  SetBehaviorVersion(229);
  Calls().clear();
  p.Draw(1);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].name, "rotatedF");
  EXPECT_DOUBLE_EQ(Draws()[0].args[2], 1.5);

  // A start angle different from the target turns as well, even at whole turns.
  Calls().clear();
  p.angleTarget = 3600;
  p.anglePrevious = 0;
  p.framesLeft = p.duration = 10;
  p.Draw(1);
  EXPECT_EQ(Draws()[0].name, "rotatedF");
}

// The angle offset effect is part of the angle that decides the rotated draw: an unrotated picture it turns is
// drawn rotated by the offset, and an offset of a whole turn keeps it unrotated.
TEST_F(PictureDrawTest, TheAngleOffsetEffectTurnsAnUnrotatedPicture) {
  SetBehaviorVersion(230);
  struct Case {
    int32_t offset;
    const char* drawn;
  };
  for (const Case& c : {Case{450, "rotatedAboutPoint"}, Case{3600, "stretched"}, Case{0, "stretched"}}) {
    SCOPED_TRACE(c.offset);
    Game_PictureEntry p = ShownPicture(1, 100, 100, 40, 20);
    p.effect13Active = true;
    p.effect13Target = p.effect13Previous = c.offset;
    Calls().clear();
    p.Draw(1);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].name, c.drawn);
    if (c.offset == 450) {
      EXPECT_FLOAT_EQ(Draws()[0].args[6], static_cast<float>(450 * 0.0017453292519444446));
    }
  }
}

TEST_F(PictureDrawTest, CornersDrawDeformedInDrawingOrder) {
  Game_PictureEntry p = ShownPicture(1, 0, 0, 10, 10);
  p.fourCornerMode = 1;
  const double xs[4] = {10, 90, 20, 80}, ys[4] = {5, 15, 60, 70};
  for (int k = 0; k < 4; ++k) p.cornerXTarget[k] = p.cornerXPrevious[k] = xs[k], p.cornerYTarget[k] = p.cornerYPrevious[k] = ys[k];
  p.Draw(1);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].args, (std::vector<double>{10, 5, 90, 15, 80, 70, 20, 60, 101, 1}));
  EXPECT_EQ(p.drawnCornerX[1], 20);  // stored X: top-left, bottom-left, top-right, bottom-right
  EXPECT_EQ(p.drawnCornerY[1], 15);  // stored Y: top-left, top-right, bottom-left, bottom-right
}

TEST_F(PictureDrawTest, NegativePictureUnderADarkToneFromVersion306) {
  SetBehaviorVersion(306);
  SystemState.toneCurrent = {-100, 0, 50};
  Game_PictureEntry p = ShownPicture(-5, 0, 0, 10, 10);
  p.Draw(1);
  EXPECT_EQ(Named("brightness").front().args, (std::vector<double>{155, 255, 255}));
  SetBehaviorVersion(305);
  Calls().clear();
  p.Draw(1);
  EXPECT_EQ(Named("brightness").front().args, (std::vector<double>{255, 255, 255}));
}

TEST_F(PictureDrawTest, NegativeColourDarkensPositiveColourAddsASecondPass) {
  Game_PictureEntry dark = ShownPicture(1, 0, 0, 10, 10);
  dark.colorRTarget = dark.colorRPrevious = -255;
  dark.Draw(1);
  EXPECT_EQ(Named("brightness").front().args, (std::vector<double>{0, 255, 255}));
  EXPECT_EQ(Draws().size(), 1u);

  Calls().clear();
  Game_PictureEntry light = ShownPicture(1, 0, 0, 10, 10);
  light.colorGTarget = light.colorGPrevious = 255;
  light.Draw(1);
  ASSERT_EQ(Draws().size(), 2u);
  const std::vector<Call> brightness = Named("brightness");
  EXPECT_EQ(brightness[0].args, (std::vector<double>{255, 255, 255}));
  EXPECT_EQ(brightness[1].args, (std::vector<double>{0, 255, 0}));
  EXPECT_EQ(Named("blend")[1].args, (std::vector<double>{2, 255}));
}

TEST_F(PictureDrawTest, ErasingFadesFromTheTargetOpacity) {
  Game_PictureEntry p = ShownPicture(1, 0, 0, 10, 10);
  p.opacityTarget = 200;
  p.opacityPrevious = 50;
  p.isErasing = 1;
  p.framesLeft = 5;
  p.duration = 10;
  p.xTarget = 30;  // stands at its target while it fades
  p.Draw(1);
  EXPECT_EQ(Named("blend")[0].args, (std::vector<double>{1, 100}));
  EXPECT_EQ(p.lastDrawnOpacity, 100);
  EXPECT_EQ(Draws()[0].args[0], 30);
}

TEST_F(PictureDrawTest, FaultsDrawNothingOrNoColour) {
  Game_PictureEntry beyond = ShownPicture(1, 0, 0, 10, 10);
  beyond.splitHandles = {11, 12};
  beyond.pattern = 5;  // saves do not check it
  beyond.Draw(1);
  EXPECT_TRUE(Calls().empty());
  beyond.pattern = 0;
  beyond.Draw(1);
  EXPECT_TRUE(Calls().empty());
  beyond.pattern = 2;
  beyond.Draw(1);
  EXPECT_EQ(Draws()[0].args[4], 12);

  // A flash in and out of one frame has no half-length: no colour.
  Calls().clear();
  Game_PictureEntry flash = ShownPicture(1, 0, 0, 10, 10);
  flash.effect17Color = 200 << 16 | 200 << 8 | 200;
  flash.effect17Duration = flash.effect17FramesLeft = 1;
  flash.Draw(1);
  EXPECT_EQ(Named("brightness").front().args, (std::vector<double>{255, 255, 255}));
  EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(PictureDrawTest, HiddenPicturesAndGeometryOnlyCalls) {
  Game_PictureEntry p = ShownPicture(1, 5, 6, 10, 10);
  p.Draw(0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(p.drawnLeft, 5);
  p.opacityTarget = p.opacityPrevious = 0;
  p.xTarget = p.xPrevious = 50;
  p.Draw(1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(p.drawnLeft, 50);  // the stored rectangle is still updated
  p.graphicsMissing = 1;
  p.xTarget = p.xPrevious = 70;
  p.Draw(1);
  EXPECT_EQ(p.drawnLeft, 50);
  Game_PictureEntry off = ShownPicture(1, 700, 0, 10, 10);  // beyond the 640-pixel screen
  off.Draw(1);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(PictureDrawTest, CutPictureDrawsATemporaryPieceOfItsCell) {
  Game_PictureEntry p = ShownPicture(1, 0, 0, 20, 10);
  p.isCut = 1;
  p.cutX = 3, p.cutY = 4, p.cutWidth = 20, p.cutHeight = 10;
  p.Draw(1);
  const std::vector<Call> draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].args, (std::vector<double>{3, 4, 20, 10, 101}));
  EXPECT_EQ(draws[1].args[4], 900);
  EXPECT_EQ(draws[2].args, std::vector<double>{900});
}

TEST_F(PictureDrawTest, HorizontalGradientInOnePixelStrips) {
  Game_PictureEntry p = ShownPicture(1, 0, 0, 1, 1);
  p.isWindowPicture = 1;
  p.shapeKind = 4;
  p.shapeDirection = 900009;
  p.splitX = 100;
  p.splitY = 10;
  p.Draw(1);
  const std::vector<Call> boxes = Named("box");
  ASSERT_EQ(boxes.size(), 101u);
  EXPECT_EQ(boxes[0].args, (std::vector<double>{0, 0, 1, 10, double(GetColorCode(255, 0, 0)), 1}));
  EXPECT_EQ(boxes[50].args[4], double(GetColorCode(128, 0, 127)));
  EXPECT_EQ(boxes[99].args, (std::vector<double>{99, 0, 100, 10, double(GetColorCode(3, 0, 252)), 1}));
  EXPECT_EQ(boxes[100].args, (std::vector<double>{100, 0, 100, 10, double(GetColorCode(0, 0, 255)), 1}));
}

// A save may make a gradient a billion pixels wide: only the strips on the screen (640 wide here) are painted,
// each with the colour of its place in the whole. Before, all billion strips were painted, one call each.
TEST_F(PictureDrawTest, AGradientFarWiderThanTheScreenPaintsOnlyItsStripsOnTheScreen) {
  Game_PictureEntry p = ShownPicture(1, -500000000, 0, 1, 1);
  p.isWindowPicture = 1;
  p.shapeKind = 4;
  p.shapeDirection = 900009;
  p.splitX = 1000000000;
  p.splitY = 10;
  p.Draw(1);
  const std::vector<Call> boxes = Named("box");
  ASSERT_GE(boxes.size(), 641u);
  ASSERT_LE(boxes.size(), 644u);
  // Strip 500,000,000 lies at x = 0: half way through the gradient.
  bool halfWay = false;
  for (const Call& box : boxes) {
    if (box.args[0] == 0) halfWay = box.args[4] == double(GetColorCode(128, 0, 127));
  }
  EXPECT_TRUE(halfWay);
  EXPECT_EQ(boxes.back().args[0], 500000000) << "the last colour from the gradient's end";
}

TEST_F(PictureDrawTest, EveryShapeAndTriangleDirection) {
  Game_PictureEntry p = ShownPicture(1, 10, 20, 1, 1);
  p.isWindowPicture = 1;
  p.splitX = 40;
  p.splitY = 30;
  const double white = GetColorCode(255, 255, 255);
  struct Case {
    int32_t kind, direction, fill;
    const char* name;
    std::vector<double> args;
  };
  const Case cases[] = {
      {0, 0, 0, "box", {10, 20, 50, 50, white, 0}},
      {1, 0, 3, "line", {10, 20, 50, 50, white, 3}},
      {2, 0, 1, "oval", {30, 35, 20, 15, white, 1, 1}},
      {3, 1, 1, "triangle", {10, 20, 50, 20, 30, 50, white, 1}},
      {3, 2, 1, "triangle", {50, 20, 50, 50, 10, 35, white, 1}},
      {3, 3, 1, "triangle", {10, 20, 10, 50, 50, 35, white, 1}},
      {3, 4, 0, "triangle", {10, 50, 50, 50, 30, 20, white, 0}},
  };
  for (const Case& c : cases) {
    Calls().clear();
    p.shapeKind = c.kind;
    p.shapeDirection = c.direction;
    p.shapeFillOrThickness = c.fill;
    p.Draw(1);
    ASSERT_EQ(Draws().size(), 1u) << c.kind << "/" << c.direction;
    EXPECT_EQ(Draws()[0].name, c.name);
    EXPECT_EQ(Draws()[0].args, c.args) << c.kind << "/" << c.direction;
  }
  Calls().clear();
  p.shapeKind = 3;
  p.shapeDirection = 7;
  p.Draw(1);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(PictureDrawTest, WindowSkinStretchedTiledAndOfSizeZero) {
  Game_PictureEntry p = ShownPicture(1, 10, 10, 8, 8);
  p.isWindowPicture = 1;
  p.splitX = 100;
  p.splitY = 50;
  p.splitHandles = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  p.Draw(1);
  std::vector<Call> draws = Draws();
  ASSERT_EQ(draws.size(), 9u);
  EXPECT_EQ(draws[0].args, (std::vector<double>{10, 10, 18, 18, 1, 1}));
  EXPECT_EQ(draws[3].args, (std::vector<double>{102, 52, 110, 60, 9, 1}));
  EXPECT_EQ(draws[7].args, (std::vector<double>{18, 18, 102, 52, 5, 1}));  // the centre

  Calls().clear();
  p.tileWindowEdges = 1;
  p.angleTarget = p.anglePrevious = 900;
  p.Draw(1);
  draws = Draws();
  ASSERT_EQ(draws.size(), 9u);
  EXPECT_EQ(draws[4].name, "tiled");
  // Left edge: offset (0, ((60 - 8 - 10) mod 16) / 2) = (0, 5); top: (((110 - 8 - 10) mod 16) / 2, 0) = (6, 0).
  EXPECT_EQ(draws[4].args, (std::vector<double>{10, 18, 18, 52, 0, 5, 1, 0, 4, 1}));
  EXPECT_EQ(draws[6].args[4], 6);
  EXPECT_EQ(draws[7].args[8], 5);
  EXPECT_NEAR(draws[7].args[7], 3.1415926535 / 2, 1e-9);  // only the centre turns

  Calls().clear();
  p.width = p.height = 0;  // a skin cell of size 0 tiles without an offset
  p.Draw(1);
  draws = Draws();
  ASSERT_EQ(draws.size(), 9u);
  EXPECT_EQ(draws[4].args[4], 0);
  EXPECT_EQ(draws[4].args[5], 0);

  // A negative size draws with its edges in order.
  Calls().clear();
  p.width = p.height = 8;
  p.tileWindowEdges = 0;
  p.splitX = -100;
  p.Draw(1);
  EXPECT_EQ(p.drawnLeft, -90);
  EXPECT_EQ(p.drawnRight, 10);
}

TEST_F(PictureDrawTest, TextTakesAngleThenScales) {
  Game_PictureEntry p = ShownPicture(1, 100, 50, 60, 20);
  p.splitHandles.clear();
  p.isTextPicture = 1;
  p.angleTarget = p.anglePrevious = 900;
  p.zoomXTarget = p.zoomXPrevious = 200;
  p.zoomYTarget = p.zoomYPrevious = 50;
  p.Draw(1);
  const std::vector<Call> text = Named("text");
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].args[0], 1);
  EXPECT_NEAR(text[0].args[1], 3.1415926535 / 2, 1e-9);
  EXPECT_DOUBLE_EQ(text[0].args[2], 2.0);
  EXPECT_DOUBLE_EQ(text[0].args[3], 0.5);
  EXPECT_FLOAT_EQ(text[0].args[4], 100);
  EXPECT_FLOAT_EQ(text[0].args[5], 50);

  // Centred: the text turns about its centre, which stays on the position.
  Calls().clear();
  p.originKind = p.previousOriginKind = 1;
  p.angleTarget = p.anglePrevious = 0;
  p.zoomXTarget = p.zoomXPrevious = p.zoomYTarget = p.zoomYPrevious = 100;
  p.Draw(1);
  EXPECT_FLOAT_EQ(Named("text")[0].args[4], 70);
  EXPECT_FLOAT_EQ(Named("text")[0].args[5], 40);
}

TEST_F(PictureDrawTest, MapLinkedPictureWrapsOnALoopingMap) {
  MapState.mapData.header.width = 20;  // 320 pixels of tiles 16 on a 640-pixel screen: bound -160
  MapState.mapData.header.height = 20;
  MapState.loopHorizontal = true;
  MapState.scrollX = 4 * 100;
  Game_PictureEntry p = ShownPicture(1, -100, 0, 10, 10);
  p.followsMap = 1;
  p.Draw(1);
  EXPECT_EQ(p.drawOffsetX, 320);
  EXPECT_EQ(p.drawnLeft, 120);
  EXPECT_EQ(p.GetInfo(0), -100 - 100 + 320);

  MapState.loopHorizontal = false;
  p.Draw(1);
  EXPECT_EQ(p.drawOffsetX, 0);
  EXPECT_EQ(p.drawnLeft, -200);
}

TEST_F(PictureDrawTest, LayersDrawTheirBandsInNumberOrder) {
  for (int32_t n : {-100001, -100000, -99999, -1, 0, 3, 5, 99999, 100000}) {
    PictureTable.entries.push_back(ShownPicture(n, 0, 0, 10, 10));
    PictureTable.entries.back().splitHandles = {n};
  }
  auto drawn = [](int32_t band) {
    Calls().clear();
    DrawPictureLayer(band);
    std::vector<double> graphs;
    for (const Call& c : Draws()) graphs.push_back(c.args[4]);
    return graphs;
  };
  EXPECT_EQ(drawn(-2), (std::vector<double>{-100001, -100000}));
  EXPECT_EQ(drawn(-1), (std::vector<double>{-99999, -1}));
  EXPECT_EQ(drawn(0), (std::vector<double>{0, 3, 5, 99999}));
  EXPECT_EQ(drawn(1), (std::vector<double>{100000}));
  EXPECT_TRUE(drawn(2).empty());
}

}  // namespace
