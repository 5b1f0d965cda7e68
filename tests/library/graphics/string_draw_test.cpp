// Strings laid out, measured and drawn with font handles on a software screen: the measure tables, the narrow
// conversion of characters above U+FFFF, the software road's frames (goldens), the equal roads (direct and work
// image, rotated and plain), clipping to the image, and the texture road's placements through a recorder.
#include "golden_png.h"
#include "text_screen_test_support.h"

#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/font/glyph_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/font_string.h"
#include "library/graphics/mask.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/software/soft_screen.h"
#include "library/graphics/string_draw.h"
#include "library/image/color_code.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fontconfig reads its configuration once per process, at the first font call: any case of this binary that
// starts the library before these would otherwise leave the system's fonts in place for the goldens below.
const bool kTestFonts = (font_test::UseTestFonts(), true);

class StringDraw : public TextScreenWorld {
 protected:
  void Start(int bits = 32, int width = 320, int height = 240) { StartScreen(width, height, bits); }

  static int Font(const char* face, int size, int type) {
    const int handle = MakeFontHandle(face, size, -1, type, 7, -1, 0, -1);
    EXPECT_GE(handle, 0) << face << " type " << type;
    return handle;
  }
  static int Measure(FONT_HANDLE_DATA* f, const char16_t* s, int vertical, int* extent, int* lines = nullptr) {
    return ProcessFontString(0, 0, 0, 0, 0, 1, 0, 1.0, 1.0, 0, 0, 0, 0.0, s, 0, nullptr, nullptr, 1, f, 0, -1,
                             vertical, extent, lines, nullptr, 0, nullptr, 0);
  }
  // The pixels inside a rectangle of the screen that differ from black.
  int InkIn(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) n += ScreenPixel(x, y) != 0;
    }
    return n;
  }
};

// ---- measure tables ----

// A space and an ideographic space have no pixels; on the super-sampled types their advance must come back to
// screen pixels like every other glyph's, or every blank in a smoothed text is several times too wide.
TEST_F(StringDraw, BlankGlyphsMeasureAlikeOnEverySmoothingType) {
  Start();
  const int plain = Font("DejaVu Sans", 20, FONTTYPE_NORMAL);
  const int plainSpace = GetTextWidthWithFontW(u" ", 0, -1, plain, 0);
  const int plainWide = GetTextWidthWithFontW(u"\u3000", 0, -1, plain, 0);
  ASSERT_GT(plainSpace, 0);
  for (int type : {18, 34, 50}) {
    const int handle = Font("DejaVu Sans", 20, type);
    EXPECT_NEAR(GetTextWidthWithFontW(u" ", 0, -1, handle, 0), plainSpace, 1) << "type " << type;
    EXPECT_NEAR(GetTextWidthWithFontW(u"\u3000", 0, -1, handle, 0), plainWide, 1) << "type " << type;
  }
}


// A string wider than the int range (a font spaced a billion pixels, as a string picture of a save's zoom is
// scaled on a device) measures as a billion pixels instead of a conversion out of range.
TEST_F(StringDraw, AWidthBeyondTheIntRangeMeasuresAsABillionPixels) {
  Start();
  const int handle = Font("DejaVu Sans", 16, FONTTYPE_NORMAL);
  FONT_HANDLE_DATA* f = GetFontHandleData(handle);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(SetFontSpace(1'000'000'000, handle), 0);
  int extent[2] = {0, 0};
  EXPECT_EQ(Measure(f, u"ABC", 0, extent), 1'000'000'000);
  EXPECT_EQ(extent[0], 1'000'000'000);
  EXPECT_EQ(Measure(f, u"ABC", 1, extent), 1'000'000'000);
  EXPECT_EQ(extent[1], 1'000'000'000);
  EXPECT_EQ(GetTextWidthWithFontW(u"ABC", 0, -1, handle, 0), 1'000'000'000);
}

TEST_F(StringDraw, MeasureTable) {
  Start();
  const int handle = Font("DejaVu Sans", 16, FONTTYPE_NORMAL);
  FONT_HANDLE_DATA* f = GetFontHandleData(handle);
  ASSERT_NE(f, nullptr);
  int extent[2] = {-1, -1}, lines = -1;

  // Nothing to measure.
  EXPECT_EQ(Measure(f, nullptr, 0, extent), 0);
  EXPECT_EQ(Measure(f, u"", 0, extent), 0);
  EXPECT_EQ(GetTextWidthWithFontW(nullptr, 0, -1, handle, 0), 0);
  EXPECT_EQ(GetTextWidthWithFontW(u"", 0, -1, handle, 0), 0);
  EXPECT_EQ(GetTextWidthWithFont("", -1, handle, 0), 0);

  const int a = Measure(f, u"A", 0, extent);
  const int b = Measure(f, u"B", 0, extent);
  const int lineHeight = f->height - f->heightAdjust;
  ASSERT_GT(a, 0);
  EXPECT_EQ(extent[1], lineHeight);

  // Two lines: the widest line, two lines, the second line's advance below the first.
  EXPECT_EQ(Measure(f, u"A\nB", 0, extent, &lines), std::max(a, b));
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(extent[0], std::max(a, b));
  EXPECT_EQ(extent[1], lineHeight + lineHeight);

  // A trailing space counts.
  const int space = Measure(f, u" ", 0, extent);
  EXPECT_GT(space, 0);
  EXPECT_EQ(Measure(f, u"A ", 0, extent), a + space);

  // Vertical writing swaps the extent.
  int horizontal[2];
  Measure(f, u"AB", 0, horizontal);
  Measure(f, u"AB", 1, extent);
  EXPECT_EQ(extent[0], horizontal[1]);
  EXPECT_EQ(extent[1], horizontal[0]);

  // The width functions agree with the engine; a maximum cuts the counted units.
  EXPECT_EQ(GetTextWidthWithFontW(u"AB", 0, -1, handle, 0), horizontal[0]);
  EXPECT_EQ(GetTextWidthWithFontW(u"AB", 0, 1, handle, 0), a);
  EXPECT_EQ(GetTextWidthWithFontW(u"AB", 1, -1, handle, 0), a);
  EXPECT_EQ(GetTextWidthWithFont("AB", 1, handle, 0), a);
  EXPECT_EQ(GetTextWidthWithFont("AB", 9, handle, 0), horizontal[0]);

  // Software fonts refuse scaled measuring; bad handles give -1.
  EXPECT_EQ(GetTextWidthScaledW(2.0, u"AB", 0, -1, handle, 0), -1);
  EXPECT_EQ(GetTextWidthWithFontW(u"AB", 0, -1, 12345, 0), -1);
  EXPECT_EQ(DrawTextWithFontW(0, 0, u"AB", -1, GetColorCode(255, 255, 255), 12345, 0, 0), -1);
  // An empty string never touches the handle.
  EXPECT_EQ(DrawTextWithFontW(0, 0, u"", -1, 0, 12345, 0, 0), 0);
  EXPECT_EQ(DrawTextWithFontW(0, 0, u"AB", 0, 0, 12345, 0, 0), 0);
}

TEST_F(StringDraw, KerningIsNeverLookedUpAfterTheLastCharacter) {
  Start();
  FONT_HANDLE_DATA* f = GetFontHandleData(Font("DejaVu Sans", 16, FONTTYPE_NORMAL));
  ASSERT_NE(f, nullptr);
  int extent[2];
  const int a = Measure(f, u"A", 0, extent), b = Measure(f, u"B", 0, extent);
  FONT_GLYPH* ga = GetFontGlyph(f, 'A', 0, nullptr, nullptr, nullptr, 0, 0);
  FONT_GLYPH* gb = GetFontGlyph(f, 'B', 0, nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(ga, nullptr);
  ASSERT_NE(gb, nullptr);
  FONT_KERNING_PAIR pairs[3] = {{'A', 'B', 5, 0}, {'B', 0, 100, 0}, {'B', 'A', 100, 0}};
  FONT_KERNING_PAIR* keptPairs = f->kerningPairs;
  const uint32_t keptCount = f->kerningPairCount;
  FONT_GLYPH keptA = *ga, keptB = *gb;
  f->kerningPairs = pairs;
  f->kerningPairCount = 3;
  ga->kerning = &pairs[0], ga->kerningCount = 1;
  gb->kerning = &pairs[1], gb->kerningCount = 2;
  EXPECT_EQ(Measure(f, u"AB", 0, extent), a + 5 + b);
  EXPECT_EQ(Measure(f, u"B", 0, extent), b);
  *ga = keptA, *gb = keptB;
  f->kerningPairs = keptPairs;
  f->kerningPairCount = keptCount;
}

TEST_F(StringDraw, LongStringsTakeOneWorkAllocation) {
  Start();
  FONT_HANDLE_DATA* f = GetFontHandleData(Font("DejaVu Sans", 12, FONTTYPE_NORMAL));
  ASSERT_NE(f, nullptr);
  int extent[2];
  const int one = Measure(f, u"a", 0, extent);
  struct Case {
    int units;
    size_t allocation;
  };
  for (const Case c : {Case{1024, 0}, Case{1025, 8200}}) {
    const std::u16string s(static_cast<size_t>(c.units), u'a');
    const int blocks = GetTrackedAllocCount();
    EXPECT_EQ(Measure(f, s.c_str(), 0, extent), one * c.units) << c.units;
    EXPECT_EQ(FontStringLastWorkAllocation, c.allocation) << c.units;
    EXPECT_EQ(GetTrackedAllocCount(), blocks) << c.units;
  }
}

// Narrow strings: characters above U+FFFF take two units each; long strings of them are converted whole.
TEST_F(StringDraw, NarrowStringsKeepCharactersAboveTheBasicPlane) {
  Start();
  const int handle = Font("IPAGothic", 16, FONTTYPE_NORMAL);
  for (int count : {1, 40, 503, 505, 700}) {
    std::string narrow;
    std::u16string wide;
    for (int i = 0; i < count; ++i) narrow += "\xF0\xA0\xAE\x9F", wide += u"\U00020B9F";
    narrow += "end", wide += u"end";
    const int expected = GetTextWidthWithFontW(wide.c_str(), 0, -1, handle, 0);
    ASSERT_GT(expected, 0);
    EXPECT_EQ(GetTextWidthWithFont(narrow.c_str(), -1, handle, 0), expected) << count;
    EXPECT_EQ(GetTextWidthWithFont(narrow.c_str(), count + 3, handle, 0), expected) << count;
  }
  // A length in characters counts a four-byte character once.
  EXPECT_EQ(GetTextWidthWithFont("ab\xF0\xA0\xAE\x9F" "cd", 3, handle, 0),
            GetTextWidthWithFontW(u"ab\U00020B9F", 0, -1, handle, 0));
}

TEST_F(StringDraw, LineWithCharactersAboveTheBasicPlaneDrawsWhole) {
  Start(32, 640, 64);
  const int handle = Font("IPAGothic", 12, FONTTYPE_NORMAL);
  const uint32_t white = GetColorCode(255, 255, 255);
  std::string narrow;
  std::u16string wide;
  for (int i = 0; i < 40; ++i) narrow += "\xF0\xA0\xAE\x9F", wide += u"\U00020B9F";
  narrow += "END", wide += u"END";
  ASSERT_EQ(DrawTextWithFontW(0, 0, wide.c_str(), -1, white, handle, 0, 0), 0);
  const std::vector<uint32_t> expected = ScreenPixels();
  const int width = GetTextWidthWithFontW(wide.c_str(), 0, -1, handle, 0);
  ASSERT_LT(width, 640);
  EXPECT_GT(InkIn(width - 20, 0, width, 20), 0) << "the last letters are drawn";
  EraseDrawTarget();
  ASSERT_EQ(DrawTextWithFont(0, 0, narrow.c_str(), white, handle, 0, 0), 0);
  EXPECT_EQ(ScreenPixels(), expected);
}

// ---- software frames ----

struct FrameCase {
  const char* name;
  int bits;
};

class StringFrames : public StringDraw, public ::testing::WithParamInterface<FrameCase> {};

// Hello and a Japanese line in each font type, a vertical two-line string, strings clipped at each edge of the
// draw area, and a string under a draw bright.
TEST_P(StringFrames, Golden) {
  Start(GetParam().bits, 320, 240);
  const uint32_t white = GetColorCode(255, 255, 255), edge = GetColorCode(40, 80, 200);
  const int types[] = {FONTTYPE_NORMAL, FONTTYPE_EDGE, FONTTYPE_ANTIALIASING, FONTTYPE_ANTIALIASING_EDGE,
                       FONTTYPE_ANTIALIASING_8X8, FONTTYPE_ANTIALIASING_EDGE_8X8};
  for (int i = 0; i < 6; ++i) {
    const int latin = Font("DejaVu Sans", 14, types[i]);
    const int japanese = Font("IPAGothic", 14, types[i]);
    EXPECT_EQ(DrawTextWithFontW(4, 4 + 22 * i, u"Hello", -1, white, latin, edge, 0), 0);
    EXPECT_EQ(DrawTextWithFontW(70, 4 + 22 * i, u"日本語の文章", -1, white, japanese, edge, 0), 0);
  }
  const int vertical = Font("IPAGothic", 14, FONTTYPE_ANTIALIASING_EDGE);
  EXPECT_EQ(DrawTextWithFontW(290, 4, u"縦書き\nです", -1, white, vertical, edge, 1), 0);
  const int clipFont = Font("DejaVu Sans", 14, FONTTYPE_NORMAL);
  SetDrawClipRect(160, 140, 300, 200);
  PaintBox(160, 140, 300, 200, GetColorCode(60, 60, 60), 1);
  EXPECT_EQ(DrawTextWithFontW(150, 150, u"Left", -1, white, clipFont, 0, 0), 0);
  EXPECT_EQ(DrawTextWithFontW(270, 150, u"Right", -1, white, clipFont, 0, 0), 0);
  EXPECT_EQ(DrawTextWithFontW(200, 132, u"Top", -1, white, clipFont, 0, 0), 0);
  EXPECT_EQ(DrawTextWithFontW(200, 190, u"Bottom", -1, white, clipFont, 0, 0), 0);
  SetDrawClipRect(0, 0, 320, 240);
  SetDrawBrightness(255, 128, 0);
  EXPECT_EQ(DrawTextWithFontW(4, 210, u"Bright", -1, white, clipFont, 0, 0), 0);
  EXPECT_EQ(DrawTextWithFontW(70, 210, u"明るさ", -1, white, Font("IPAGothic", 14, FONTTYPE_ANTIALIASING), 0, 0), 0);
  SetDrawBrightness(255, 255, 255);
  EXPECT_TRUE(MatchesGoldenPng(GetParam().name, 320, 240, ScreenPixels()));
}

INSTANTIATE_TEST_SUITE_P(Depths, StringFrames,
                         ::testing::Values(FrameCase{"strings_32bit", 32}, FrameCase{"strings_16bit", 16}),
                         [](const auto& info) { return std::to_string(info.param.bits); });

// The work-image road (taken here for the additive blend onto black) and the direct road give the same colours
// under a draw bright, also for a vertical string of two lines.
TEST_F(StringDraw, DirectAndWorkImageRoadsGiveTheSameColours) {
  Start(32, 200, 120);
  const int handle = Font("IPAGothic", 16, FONTTYPE_EDGE);
  const uint32_t color = GetColorCode(200, 220, 90), edge = GetColorCode(20, 40, 160);
  struct Case {
    const char16_t* text;
    int vertical;
  };
  for (const Case c : {Case{u"Text 文字", 0}, Case{u"縦の\n二行", 1}}) {
    EraseDrawTarget();
    SetDrawBrightness(128, 255, 200);
    DrawTextWithFontW(40, 10, c.text, -1, color, handle, edge, c.vertical);
    const std::vector<uint32_t> direct = ScreenPixels();
    EraseDrawTarget();
    SelectDrawBlendMode(2, 255);
    DrawTextWithFontW(40, 10, c.text, -1, color, handle, edge, c.vertical);
    SelectDrawBlendMode(0, 255);
    SetDrawBrightness(255, 255, 255);
    EXPECT_EQ(ScreenPixels(), direct) << "vertical " << c.vertical;
    EXPECT_GT(InkIn(0, 0, 200, 120), 0);
    if (c.vertical) {
      EXPECT_GT(InkIn(0, 0, 40, 120), 0) << "the second column lies left of x";
    }
  }
}

TEST_F(StringDraw, RotationZeroAboutTheOriginEqualsThePlainDraw) {
  Start(32, 200, 80);
  const int handle = Font("DejaVu Sans", 16, FONTTYPE_ANTIALIASING);
  const uint32_t white = GetColorCode(255, 255, 255);
  DrawTextWithFontW(30, 20, u"Turn me", -1, white, handle, 0, 0);
  const std::vector<uint32_t> plain = ScreenPixels();
  EraseDrawTarget();
  ASSERT_EQ(DrawRotatedStringW(30, 20, 1.0, 1.0, 0, 0, 0.0, white, handle, 0, 0, u"Turn me", -1), 0);
  EXPECT_EQ(ScreenPixels(), plain);
  // A centre moves the plain blit by itself.
  EraseDrawTarget();
  DrawRotatedStringW(40, 25, 1.0, 1.0, 10, 5, 0.0, white, handle, 0, 0, u"Turn me", -1);
  EXPECT_EQ(ScreenPixels(), plain);
}

// Under a mask the string is framed by the masked draw: hidden where the mask hides, the same as unmasked where it
// shows; a string starting right of the draw area has nothing to draw.
TEST_F(StringDraw, MaskedDrawsShowTheStringOnlyWhereTheMaskShows) {
  Start(32, 160, 60);
  const int handle = Font("DejaVu Sans", 16, FONTTYPE_ANTIALIASING_EDGE);
  const uint32_t white = GetColorCode(255, 255, 255), edge = GetColorCode(0, 0, 255);
  DrawTextWithFontW(10, 10, u"Masked", -1, white, handle, edge, 0);
  const std::vector<uint32_t> plain = ScreenPixels();
  EraseDrawTarget();
  ASSERT_EQ(SetupMaskScreen(), 0);
  ASSERT_EQ(IsMaskDrawingActive(), 1);
  ASSERT_EQ(ClearMaskScreenTo(1), 0);
  EXPECT_EQ(DrawTextWithFontW(10, 10, u"Masked", -1, white, handle, edge, 0), 0);
  EXPECT_EQ(InkIn(0, 0, 160, 60), 0);
  ASSERT_EQ(ClearMaskScreenTo(0), 0);
  EXPECT_EQ(DrawTextWithFontW(10, 10, u"Masked", -1, white, handle, edge, 0), 0);
  EXPECT_EQ(ScreenPixels(), plain);
  SetDrawClipRect(0, 0, 100, 60);
  const std::vector<uint32_t> before = ScreenPixels();
  EXPECT_EQ(DrawTextWithFontW(100, 30, u"Masked", -1, white, handle, edge, 0), 0);
  SetDrawClipRect(0, 0, 160, 60);
  EXPECT_EQ(ScreenPixels(), before);
  ReleaseMaskScreen();
}

// The software road writes only inside the destination image, whatever the clip it is given.
TEST_F(StringDraw, SoftwareRoadStaysInsideTheImage) {
  Start();
  for (int type : {FONTTYPE_NORMAL, FONTTYPE_EDGE, FONTTYPE_ANTIALIASING, FONTTYPE_ANTIALIASING_EDGE}) {
    FONT_HANDLE_DATA* f = GetFontHandleData(Font("DejaVu Sans", 20, type));
    ASSERT_NE(f, nullptr);
    constexpr int kW = 12, kH = 10, kPitch = kW * 4, kGuard = 256;
    std::vector<uint8_t> memory(kGuard * 2 + kPitch * kH, 0xA5);
    MEMIMG image{};
    ASSERT_EQ(SetupMemImg(&image, kW, kH, kPitch, 0, MEMIMG_FORMAT_32BIT, 0, 1, 0, memory.data() + kGuard), 0);
    const RECT wide{-1000, -1000, 1000, 1000};
    for (int vertical : {0, 1}) {
      for (int at : {-8, 0, 6}) {
        ProcessFontString(1, at, at, 0, 0, 1, 0, 1.0, 1.0, 0, 0, 0, 0.0, u"WMW\nWW", 0x00FFFFFF, &image, &wide, 0, f,
                          0x000000FF, -1, vertical, nullptr, nullptr, nullptr, 0, nullptr, 0);
      }
    }
    for (int i = 0; i < kGuard; ++i) {
      ASSERT_EQ(memory[i], 0xA5) << "before, type " << type;
      ASSERT_EQ(memory[memory.size() - 1 - i], 0xA5) << "after, type " << type;
    }
    ReleaseMemImg(&image);
  }
}

// ---- texture road ----

struct Call {
  std::string name;
  std::vector<double> v;
};
std::vector<Call>* Calls = nullptr;

void Record(const char* name, std::vector<double> v) { Calls->push_back(Call{name, std::move(v)}); }

class TextureRoad : public StringDraw {
 protected:
  void SetUp() override {
    StringDraw::SetUp();
    Start();
    handle_ = Font("DejaVu Sans", 16, FONTTYPE_NORMAL);
    f_ = GetFontHandleData(handle_);
    ASSERT_NE(f_, nullptr);
    int extent[2];
    Measure(f_, u"AB", 0, extent);  // cached while the cache is still the software one
    kept_ = *f_;
    f_->textureCache = 1;
    f_->cacheGraph = 77;
    f_->cacheEdgeGraph = 78;
    f_->cacheTexelU = 1.0f / 256;
    f_->cacheTexelV = 1.0f / 512;
    f_->cacheTextureLost = 0;
    keptCalls_ = FontStringDrawCalls;
    Calls = &calls_;
    FontStringDrawCalls = FONT_STRING_DRAW_CALLS{
        [] { return 1; },
        [](int x, int y, int g, int) { return Record("At", {double(x), double(y), double(g)}), 0; },
        [](float x, float y, int g, int) { return Record("AtF", {x, y, double(g)}), 0; },
        [](int x, int y, int sx, int sy, int w, int h, int g, int, int, int) {
          return Record("Rect", {double(x), double(y), double(sx), double(sy), double(w), double(h), double(g)}), 0;
        },
        [](float x, float y, int sx, int sy, int w, int h, int g, int, int, int) {
          return Record("RectF", {x, y, double(sx), double(sy), double(w), double(h), double(g)}), 0;
        },
        [](float x1, float y1, float x2, float y2, int g, int) { return Record("StretchF", {x1, y1, x2, y2, double(g)}), 0; },
        [](float x1, float y1, float x2, float y2, int sx, int sy, int w, int h, int g, int) {
          return Record("RectStretchF", {x1, y1, x2, y2, double(sx), double(sy), double(w), double(h), double(g)}), 0;
        },
        [](float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int g, int) {
          return Record("DeformedF", {x1, y1, x2, y2, x3, y3, x4, y4, double(g)}), 0;
        },
        [](const GRAPH_QUAD_LIST* l) {
          std::vector<double> v;
          for (int i = 0; i < 4; ++i) {
            v.insert(v.end(), {l->vertices[i].x, l->vertices[i].y, l->vertices[i].u, l->vertices[i].v});
          }
          v.push_back(l->graph);
          return Record("QuadList", v), 0;
        },
        [](int x, int y, int w, int h, int g) { return Record("Derive", {double(x), double(y), double(w), double(h), double(g)}), 500; },
        [](int g) { return Record("Delete", {double(g)}), 0; },
        [](int, int* w, int* h) { return *w = 256, *h = 512, 0; },
        [](int l, int t, int r, int b) { return Record("Clip", {double(l), double(t), double(r), double(b)}), 0; },
    };
    a_ = GetFontGlyph(f_, 'A', 0, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(a_, nullptr);
    ua_ = a_->column * f_->cellSize + 1;
    va_ = a_->row * f_->cellSize + 1;
  }
  void TearDown() override {
    FontStringDrawCalls = keptCalls_;
    Calls = nullptr;
    f_->textureCache = kept_.textureCache;
    f_->cacheGraph = kept_.cacheGraph;
    f_->cacheEdgeGraph = kept_.cacheEdgeGraph;
    f_->cacheTextureLost = kept_.cacheTextureLost;
    StringDraw::TearDown();
  }
  int Draw(int x, int y, float xF, float yF, int integer, int scale, double sx, double sy, int rotate, int vertical,
           int edgeMode = 0) {
    calls_.clear();
    return ProcessFontString(1, x, y, xF, yF, integer, scale, sx, sy, rotate, 0, 0, 0.0, u"A", 0xFFFFFF, nullptr,
                             nullptr, 1, f_, 0, -1, vertical, nullptr, nullptr, nullptr, 0, nullptr, edgeMode);
  }
  double Hp() const { return -0.5; }

  int handle_ = -1;
  FONT_HANDLE_DATA* f_ = nullptr;
  FONT_HANDLE_DATA kept_{};
  FONT_STRING_DRAW_CALLS keptCalls_{};
  std::vector<Call> calls_;
  FONT_GLYPH* a_ = nullptr;
  int ua_ = 0, va_ = 0;
};

TEST_F(TextureRoad, PlacementRows) {
  const double dy = f_->heightAdjust / 2;  // taken off the base
  const double X = 10, Y = 20 - dy;
  const double w = a_->width, h = a_->height, gx = a_->drawX, gy = a_->drawY;

  Draw(10, 20, 0, 0, 1, 0, 1, 1, 0, 0);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].name, "Rect");
  EXPECT_EQ(calls_[0].v, (std::vector<double>{X + gx, Y + gy, double(ua_), double(va_), w, h, 77}));

  Draw(0, 0, 10.25f, 20.5f, 0, 0, 1, 1, 0, 0);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].name, "RectF");
  EXPECT_EQ(calls_[0].v, (std::vector<double>{10.25 + gx - 1, 20.5 - dy + gy - 1, double(ua_ - 1), double(va_ - 1),
                                              w + 2, h + 2, 77}));

  Draw(10, 20, 0, 0, 1, 1, 2.0, 3.0, 0, 0);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].name, "RectStretchF");
  const double sy0 = 20 - int(dy * 3.0);
  const double x1 = 10 + (gx - 1) * 2.0, y1 = sy0 + (gy - 1) * 3.0;
  EXPECT_EQ(calls_[0].v, (std::vector<double>{x1, y1, x1 + (w + 2) * 2.0, y1 + (h + 2) * 3.0, double(ua_ - 1),
                                              double(va_ - 1), w + 2, h + 2, 77}));

  // Rotation by 0 about the origin: the margin box where the float row puts it, half a pixel up and left.
  Draw(10, 20, 0, 0, 1, 1, 1.0, 1.0, 1, 0);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].name, "QuadList");
  const std::vector<double>& q = calls_[0].v;
  EXPECT_FLOAT_EQ(q[0], X + gx - 1 + Hp());
  EXPECT_FLOAT_EQ(q[1], Y + gy - 1 + Hp());
  EXPECT_FLOAT_EQ(q[4], X + gx + w + 1 + Hp());  // top-right
  EXPECT_FLOAT_EQ(q[9], Y + gy + h + 1 + Hp());  // bottom-left
  EXPECT_FLOAT_EQ(q[2], (ua_ - 1) / 256.0f);
  EXPECT_FLOAT_EQ(q[3], (va_ - 1) / 512.0f);
  EXPECT_EQ(q[16], 77);

  // Vertical, integer base, no scale: the whole cache graph turned under a clip of the glyph's column.
  Draw(100, 20, 0, 0, 1, 0, 1, 1, 0, 1);
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(calls_[0].name, "Clip");
  EXPECT_EQ(calls_[1].name, "DeformedF");
  EXPECT_EQ(calls_[2].name, "Clip");
  const double vx0 = (100 - int(dy)) + (f_->height - (gy - 1)), vy0 = 20 + (gx - 1);
  EXPECT_FLOAT_EQ(calls_[1].v[0], vx0 + (va_ - 1) + Hp());
  EXPECT_FLOAT_EQ(calls_[1].v[1], vy0 - (ua_ - 1) + Hp());
  EXPECT_FLOAT_EQ(calls_[1].v[3], vy0 - (ua_ - 1) + 256 + Hp());
  EXPECT_FLOAT_EQ(calls_[1].v[4], vx0 + (va_ - 1) - 512 + Hp());
  EXPECT_EQ(calls_[1].v[8], 77);

  // Vertical and scaled: a temporary graph of the margin box, drawn and deleted.
  Draw(100, 20, 0, 0, 1, 1, 2.0, 2.0, 0, 1);
  std::vector<std::string> names;
  for (const Call& c : calls_) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Derive", "Clip", "DeformedF", "Clip", "Delete"}));
  EXPECT_EQ(calls_[0].v, (std::vector<double>{double(ua_ - 1), double(va_ - 1), w + 2, h + 2, 77}));
  EXPECT_EQ(calls_[2].v[8], 500);
}

TEST_F(TextureRoad, EdgeOnlyOnAFontWithoutEdgeDrawsNothingButMeasures) {
  EXPECT_GT(Draw(10, 20, 0, 0, 1, 0, 1, 1, 0, 0, 2), 0);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(TextureRoad, ScaleOrRotationOnASoftwareDestinationIsRefused) {
  MEMIMG* dest = &SoftScreen.mainScreen;
  RECT clip{0, 0, 10, 10};
  EXPECT_EQ(ProcessFontString(1, 0, 0, 0, 0, 1, 1, 2.0, 2.0, 0, 0, 0, 0.0, u"A", 0, dest, &clip, 1, f_, 0, -1, 0,
                              nullptr, nullptr, nullptr, 0, nullptr, 0),
            -1);
  EXPECT_EQ(ProcessFontString(1, 0, 0, 0, 0, 1, 0, 1.0, 1.0, 1, 0, 0, 0.5, u"A", 0, dest, &clip, 1, f_, 0, -1, 0,
                              nullptr, nullptr, nullptr, 0, nullptr, 0),
            -1);
}

TEST_F(StringDraw, CharInfoRecords) {
  Start();
  FONT_HANDLE_DATA* f = GetFontHandleData(Font("IPAGothic", 16, FONTTYPE_NORMAL));
  ASSERT_NE(f, nullptr);
  FONT_CHAR_INFO info[3];
  std::memset(info, 0x7F, sizeof(info));
  int count = 0;
  const int width = ProcessFontString(0, 5, 7, 0, 0, 1, 0, 1.0, 1.0, 0, 0, 0, 0.0, u"a\U00020B9F\n", 0, nullptr,
                                      nullptr, 1, f, 0, -1, 0, nullptr, nullptr, info, 2, &count, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::string(info[0].character), "a");
  EXPECT_EQ(info[0].byteCount, 1);
  EXPECT_EQ(std::string(info[1].character), "\xF0\xA0\xAE\x9F");
  EXPECT_EQ(info[1].byteCount, 4);
  EXPECT_FLOAT_EQ(info[1].x, 5.0f + info[0].width);
  EXPECT_FLOAT_EQ(info[1].x + info[1].width, 5.0f + width);
  EXPECT_EQ(static_cast<uint8_t>(info[2].character[0]), 0x7F) << "beyond the capacity nothing is written";
}

}  // namespace
