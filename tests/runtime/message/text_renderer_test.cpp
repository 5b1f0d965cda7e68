// The renderer's rules read off a recording host: what is drawn where, what is measured, what waits.
#include "runtime/message/text_resources.h"
#include "runtime/message/text_sprite.h"
#include "runtime/text/internal_marker.h"
#include "runtime/text/text_code_expansion.h"
#include "tests/runtime/message/recording_text_host.h"

#include <gtest/gtest.h>

namespace {

// Every argument but the text is zero, false or null, so only the backslash codes are turned into
// internal markers.
std::string Expand(const std::string& text) {
  return ExpandTextCodes(text, 0, 0, 0, false, false, nullptr, nullptr, false);
}

// One host and one sprite per test; tests that run several cases reset the sprite themselves
// between cases.
class TextRendererTest : public ::testing::Test {
 protected:
  RecordingTextHost host;
  Game_TextSprite sprite;

  void SetUp() override {
    InstallTextHost(&host);
    host.installed = {"Meiryo"};
    // Variable 8 sets the 20-pixel base size and variable 23 the 10-pixel ruby size used in the
    // positions below.
    host.bytes[14] = 1;  // plain font types, text scale 100
    host.variables[8] = 20;
    host.variables[23] = 10;
    // Run after the host is installed and configured, so the font family is chosen against this
    // host.
    ResetResources();
  }
  void TearDown() override {
    InstallTextHost(nullptr);
    TextResources = Game_TextResources();
  }
  void ResetResources() {
    TextResources = Game_TextResources();
    TextResources.ChooseFontFamilyForLanguage();
    // Clears the log so setup draws never count in a test.
    host.log.clear();
  }
  // Lays the text out, then draws it with the given reveal count.
  void Show(const std::string& text, double reveal, double angle = 0.0, double scale = 1.0) {
    sprite.sourceText = text;
    // The pass with 0 lays the text out; the pass with 1 draws it, and only the drawing pass is
    // left in the log.
    sprite.RenderTextWithCodes(0, angle, scale, scale);
    // Set between the passes, so it governs the drawing pass.
    sprite.revealCount = reveal;
    host.log.clear();
    sprite.RenderTextWithCodes(1, angle, scale, scale);
  }
};

// Worked rows: size 0 gives 7 before version 220 and 4 from it; 500 is held at 128 at scale 1 and
// at 64 at scale 2.
TEST(ClampFontSizeTest, SizesByScaleAndVersion) {
  struct Case {
    int size, scale, version, expected;
  } cases[] = {
      {0, 1, 219, 7},  {0, 1, 220, 4},   {5, 1, 219, 7},   {5, 1, 220, 5},   {8, 1, 220, 7},   {22, 1, 220, 21},
      {500, 1, 219, 128}, {500, 1, 220, 128}, {500, 2, 220, 64}, {500, 2, 219, 64}, {90, 2, 219, 64}, {5, 2, 220, 6},
      {0, 2, 220, 2},  {4, 2, 220, 3},   {22, 2, 220, 22},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClampFontSize(c.size, c.scale, c.version), c.expected)
        << c.size << " at scale " << c.scale << ", version " << c.version;
}

// A fractional count rounds down (1.9 draws only "A"); the three-byte character costs two counts,
// so at 2.0 it is drawn without the "B".
TEST_F(TextRendererTest, RevealCountsBytesWithLongCharactersAsTwo) {
  struct Case {
    std::string text;
    double reveal;
    std::string drawn;
  } cases[] = {
      {"AB", 1.0, "A"}, {"AB", 1.9, "A"}, {"AB", 2.0, "AB"},
      {"\xE3\x81\x82" "B", 2.0, "\xE3\x81\x82"}, {"\xE3\x81\x82" "B", 3.0, "\xE3\x81\x82" "B"},
      {"A\rB", 3.0, "AB"},  // a carriage return draws nothing
  };
  for (const auto& c : cases) {
    sprite = Game_TextSprite();
    Show(c.text, c.reveal);
    EXPECT_EQ(host.DrawnText(), c.drawn) << c.text << " at " << c.reveal;
  }
}

// The instant marker sits after "A" and costs nothing: with a count of 2 all four letters draw and
// the count is raised to 4.
TEST_F(TextRendererTest, InstantModeRaisesTheRevealCount) {
  Show(Expand("A\\>BCD"), 2.0);  // up to the marker
  EXPECT_EQ(host.DrawnText(), "ABCD");
  EXPECT_EQ(sprite.revealCount, 4.0);
}

// The assert pins the speed marker right after the ten digits; layout lowers a faster speed to 330
// but leaves a slower 100 as it is.
TEST_F(TextRendererTest, FirstSpeedMarkerCapsTheRevealSpeed) {
  sprite.revealSpeed = 1000.0;
  sprite.sourceText = Expand("0123456789\\sp[5]AB");
  ASSERT_EQ(sprite.sourceText.substr(10, 3), std::string("\x01\x06\x0C", 3));
  sprite.RenderTextWithCodes(0, 0.0, 1.0, 1.0);
  EXPECT_EQ(sprite.revealSpeed, 330.0);
  Game_TextSprite slow;
  slow.revealSpeed = 100.0;
  slow.sourceText = sprite.sourceText;
  slow.RenderTextWithCodes(0, 0.0, 1.0, 1.0);
  EXPECT_EQ(slow.revealSpeed, 100.0);
}

// From version 203 the two leading line feeds move the pen down 40 pixels (two lines of the
// 20-pixel base size), from 6 to 46.
TEST_F(TextRendererTest, LeadingLineFeedsMoveThePenFromVersion203) {
  for (const auto& [version, y] : {std::pair{202, 6}, std::pair{203, 46}}) {
    host.version = version;
    sprite = Game_TextSprite();
    sprite.showAll = 1;
    Show("\n\nA", 100);
    ASSERT_EQ(host.Draws("text").size(), 1u);
    EXPECT_EQ(host.Draws("text")[0].rfind("text 0 " + std::to_string(y) + " A ", 0), 0u) << version;
  }
}

// Text scale byte 2 makes the font at half the base size (10) and draws each glyph scaled by 2, so
// "B" lands at 10 pixels of advance times 2.
TEST_F(TextRendererTest, TextScale200DrawsHalfSizeGlyphsScaledTwice) {
  host.bytes[14] = 2;
  ResetResources();
  host.fontsMade.clear();
  Show("AB", 2);
  const auto scaled = host.Draws("scaled");
  ASSERT_EQ(scaled.size(), 2u);
  EXPECT_EQ(scaled[0].substr(0, 18), "scaled 0 0 2 2 A c");
  EXPECT_EQ(scaled[1].substr(0, 19), "scaled 20 0 2 2 B c") << "10 pixels of advance, scaled twice";
  ASSERT_FALSE(host.fontsMade.empty());
  EXPECT_EQ(host.fontsMade.back().substr(0, 10), "Meiryo 10 ");
}

// A picture's text placed far beyond the int range (a save may hold such a position) is drawn held at a billion
// pixels on its own side; converted unchecked, both ends became the lowest int.
TEST_F(TextRendererTest, PositionsBeyondTheIntRangeAreHeldNotWrapped) {
  // Version 230 is needed for the rotated draw that reports the held position; 3e9 and -3e9 come
  // out as plus and minus a billion.
  host.version = 230;
  sprite.baseX = 3e9f;
  sprite.baseY = -3e9f;
  Show("A", 1, 0.5);
  const auto rotated = host.Draws("rotated");
  ASSERT_EQ(rotated.size(), 1u);
  EXPECT_EQ(rotated[0].rfind("rotated 1000000000 -1000000000 ", 0), 0u) << rotated[0];
}

// Below version 230 the angle is ignored and a plain text draw is logged.
TEST_F(TextRendererTest, AngleNeedsVersion230) {
  host.version = 229;
  Show("A", 1, 0.5);
  EXPECT_EQ(host.Draws("text").size(), 1u);
  host.version = 230;
  sprite = Game_TextSprite();
  Show("A", 1, 0.5);
  EXPECT_EQ(host.Draws("rotated").size(), 1u);
}

// Width is two bytes times 10; the line takes the larger size at once, and a smaller size does not
// shrink it.
TEST_F(TextRendererTest, FontSizeMarkersRaiseTheLineAtOnce) {
  sprite.sourceText = Expand("A\\f[30]B");
  int32_t w = 0, h = 0;
  sprite.MeasureText(w, h);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(w, 20);
  sprite = Game_TextSprite();
  sprite.sourceText = Expand("A\\f[12]B");
  sprite.MeasureText(w, h);
  EXPECT_EQ(h, 20) << "a smaller size leaves the line height";
}

TEST_F(TextRendererTest, LineHeightMarkerMayLowerTheLine) {
  std::string text = "A";
  // The move marker is built by hand with the digits 5, so the line height is lowered below the
  // 20-pixel default.
  AppendMarker(text, MarkerMove, MarkerDigits(5, 2) + kMarkerStart);  // the line height
  sprite.sourceText = text + Expand("\\mx[0]");
  sprite.RenderTextWithCodes(0, 0.0, 1.0, 1.0);
  ASSERT_FALSE(sprite.lineHeights.empty());
  EXPECT_EQ(sprite.lineHeights[0], 5);
}

// The pause arms 16 frames and stops the draw after "A"; once the owner zeroes it, the next draw
// finishes without arming it again. The key wait behaves the same, and a choice list arms none.
TEST_F(TextRendererTest, PauseAndKeyWaitAreNotArmedTwice) {
  Show(Expand("A\\.B"), 100);
  EXPECT_EQ(host.DrawnText(), "A");
  EXPECT_EQ(sprite.pauseFrames, 16);
  sprite.pauseFrames = 0;  // the owner counted the pause down
  host.log.clear();
  sprite.RenderTextWithCodes(1, 0.0, 1.0, 1.0);
  EXPECT_EQ(host.DrawnText(), "AB");
  EXPECT_EQ(sprite.pauseFrames, 0);

  sprite = Game_TextSprite();
  Show(Expand("A\\!B"), 100);
  EXPECT_EQ(host.DrawnText(), "A");
  EXPECT_EQ(sprite.waitingForKey, 1);
  sprite.waitingForKey = 0;  // the key came
  host.log.clear();
  sprite.RenderTextWithCodes(1, 0.0, 1.0, 1.0);
  EXPECT_EQ(host.DrawnText(), "AB");
  EXPECT_EQ(sprite.waitingForKey, 0);

  sprite = Game_TextSprite();
  sprite.choiceMode = 1;
  Show(Expand("A\\!B"), 100);
  EXPECT_EQ(sprite.waitingForKey, 0) << "no key wait in a choice list";
}

// "AB" is 20 wide and "wxyz" 40, so the ruby is centred at -10, 10 pixels above the line; "xy"
// over the 40-pixel "ABCD" is spread to 5 and 25. Base glyphs come first in the log, the ruby
// after.
TEST_F(TextRendererTest, RubyIsCentredWhenWiderAndSpreadWhenNarrower) {
  Show(Expand("\\r[AB,wxyz]"), 100);
  auto draws = host.Draws("text");
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[2].substr(0, 17), "text -10 -10 wxyz");

  sprite = Game_TextSprite();
  Show(Expand("\\r[ABCD,xy]"), 100);
  draws = host.Draws("text");
  ASSERT_EQ(draws.size(), 6u);
  EXPECT_EQ(draws[4].substr(0, 13), "text 5 -10 x ");
  EXPECT_EQ(draws[5].substr(0, 14), "text 25 -10 y ");
}

TEST_F(TextRendererTest, EmptyRubyDrawsNoRuby) {
  Show(Expand("\\r[AB,]C"), 100);
  EXPECT_EQ(host.DrawnText(), "ABC");
}

// The icon is found by the folder pattern and loaded as graph 100. Icon 3 holds back "B" until a
// count of 4, the image with its 20-byte name until 22, and an unknown icon draws nothing and
// costs what "B" needs.
TEST_F(TextRendererTest, IconsAndImagesTakeTheirArgumentBytesOfRevealTime) {
  host.folders["/game/Data/BasicData/icon???.png"] = {"icon003.png"};
  host.graphFiles["BasicData/icon003.png"] = {24, 24};
  host.graphFiles["abcdefghijklmnop.png"] = {16, 16};
  TextResources.LoadTextIcons();
  struct Case {
    std::string text;
    double reveal;
    size_t graphs;
    std::string drawn;
  } cases[] = {
      {Expand("\\i[3]B"), 3, 1, ""},
      {Expand("\\i[3]B"), 4, 1, "B"},
      {Expand("\\img[abcdefghijklmnop.png]B"), 21, 1, ""},
      {Expand("\\img[abcdefghijklmnop.png]B"), 22, 1, "B"},
      {Expand("\\i[9]B"), 4, 0, "B"},  // no such icon: nothing drawn
  };
  for (const auto& c : cases) {
    sprite = Game_TextSprite();
    Show(c.text, c.reveal);
    EXPECT_EQ(host.Draws("graph").size(), c.graphs) << c.reveal;
    EXPECT_EQ(host.DrawnText(), c.drawn) << c.reveal;
  }
  sprite = Game_TextSprite();
  Show(Expand("\\i[3]"), 10);
  ASSERT_EQ(host.Draws("graph").size(), 1u);
  // The icon is drawn at its own 24 x 24 size and the pen advances by its width.
  EXPECT_EQ(host.Draws("graph")[0], "graph 0 0 24 24 g100");
  EXPECT_EQ(sprite.penX, 24);
}

// Colour 5 lies beyond the two rows and is held at the last, white; an empty table gives 0.
TEST_F(TextRendererTest, ColourMarkersStopAtTheLastColour) {
  Show(Expand("\\c[5]A"), 10);
  ASSERT_EQ(host.Draws("text").size(), 1u);
  EXPECT_NE(host.Draws("text")[0].find(" c16777215 "), std::string::npos);
  host.colours.clear();  // a type 12 without rows
  sprite = Game_TextSprite();
  Show(Expand("\\c[5]A"), 10);
  ASSERT_EQ(host.Draws("text").size(), 1u);
  EXPECT_NE(host.Draws("text")[0].find(" c0 "), std::string::npos);
}

// Only the outline differs between the two runs, so the 2 extra pixels come from it.
TEST_F(TextRendererTest, OutlineAddsTwoPixelsToASpace) {
  Show("A A", 3);
  const int plain = sprite.penX;
  sprite = Game_TextSprite();
  Show(Expand("\\EA A"), 3);
  EXPECT_EQ(sprite.penX, plain + 2);
}

// Each head is a marker cut short at the end of the text; the "A" before it must still draw and
// nothing past the end is read.
TEST_F(TextRendererTest, TextsCutInsideMarkersAreReadNoFurther) {
  const std::string heads[] = {"\x01", "\x01\x05", "\x01\x05\x03", "\x01\x05\x03\x2C", "\x01\x05\x02\x0E",
                               "\x01\x03\x09" "AB", "\x01\x05\x17" "img", "\x01\x05\x16\x0E"};
  for (const auto& head : heads) {
    sprite = Game_TextSprite();
    Show("A" + head, 100);
    EXPECT_EQ(host.DrawnText().substr(0, 1), "A");
  }
}

// The failed make is remembered: a second draw neither reports again nor retries, and only
// ResetFontHandleCache allows one more attempt.
TEST_F(TextRendererTest, FontThatCannotBeMadeIsReportedOnce) {
  host.failMakes = 3;
  Show("AAA", 3);
  sprite.RenderTextWithCodes(1, 0.0, 1.0, 1.0);
  EXPECT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0], "Meiryo|This font was not generable.|");
  EXPECT_EQ(host.fontsMade.size(), 3u) << "not retried until the next reset";
  TextResources.ResetFontHandleCache();
  sprite.RenderTextWithCodes(1, 0.0, 1.0, 1.0);
  EXPECT_EQ(host.fontsMade.size(), 4u);
}

// Hardware drawing with no cached texture skips every glyph; "A" is reported once for its two uses
// and "B" once, with the size 20 in the report.
TEST_F(TextRendererTest, UncachedGlyphIsReportedOncePerCharacterAndSize) {
  host.softwareDrawing = false;
  host.textureCached = 0;
  Show("AAB", 3);
  sprite.RenderTextWithCodes(1, 0.0, 1.0, 1.0);
  ASSERT_EQ(host.reports.size(), 2u);
  EXPECT_NE(host.reports[0].find("A"), std::string::npos);
  EXPECT_NE(host.reports[0].find("20"), std::string::npos);
  EXPECT_EQ(host.DrawnText(), "");
  EXPECT_EQ(sprite.penX, 0) << "a skipped glyph does not advance";
}

// An empty sprite measures 0 x 0; recording a shorter line after a longer one keeps 40. Colour -1
// and colour 0 both give 0, the black first row.
TEST_F(TextRendererTest, MeasureAndLineMetrics) {
  int32_t w = 1, h = 1;
  sprite.MeasureText(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  sprite.unitFactor = 2;
  sprite.penX = 40;
  sprite.RecordLineMetrics(20);
  sprite.penX = 10;
  sprite.RecordLineMetrics(20);
  EXPECT_EQ(sprite.lineWidths[0], 40) << "a recorded width is never lowered";
  EXPECT_EQ(sprite.lineDeviceWidths[0], 40);
  EXPECT_EQ(sprite.GetTextColor(-1), 0u);
  EXPECT_EQ(sprite.GetTextColor(0), 0u);
}

// The copy owns its line widths, and Release empties only the copy's text.
TEST_F(TextRendererTest, CopiesShareNothing) {
  sprite.sourceText = "AB";
  sprite.RenderTextWithCodes(0, 0.0, 1.0, 1.0);
  Game_TextSprite copy(sprite);
  copy.lineWidths[0] = 99;
  EXPECT_NE(sprite.lineWidths[0], 99);
  copy.Release();
  EXPECT_TRUE(copy.text.empty());
  EXPECT_EQ(sprite.text, "AB");
}

}  // namespace

