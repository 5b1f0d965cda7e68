// The text renderer: one routine, two passes. The layout pass measures every line into the sprite's line
// metrics; the draw pass draws what the reveal count has reached, one character per draw call, and carries out
// the markers met on the way (colours, fonts, moves, waits, ruby, icons and images).
#include "library/graphics/whole_pixels.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/message/text_host.h"
#include "runtime/message/text_resources.h"
#include "runtime/message/text_sprite.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/internal_marker.h"
#include "runtime/text/marker_conversions.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Bytes of the UTF-8 character that starts with `lead`, cut at the text's end.
size_t CharacterBytes(std::string_view text, size_t position) {
  // Classified from the lead byte alone, with no check of the continuation bytes: 0xE3 gives 3,
  // 0xF8 to 0xFF and stray continuation bytes 0x80 to 0xBF give 1.
  const auto lead = static_cast<uint8_t>(text[position]);
  size_t n = 1;
  if (lead >= 0xF0 && lead <= 0xF7) n = 4;
  else if (lead >= 0xE0) n = lead <= 0xEF ? 3 : 1;
  else if (lead >= 0xC0) n = 2;
  // Cut at the end: a 0xE3 lead with one byte left gives 1.
  return std::min(n, text.size() - position);
}

// Holds the state of one layout or draw pass over a sprite; alignment, shadow, spacing, smoothing
// and the instant flag start afresh on each pass, while the sprite keeps the reveal and wait state
// between passes.
class TextPass {
 public:
  TextPass(Game_TextSprite& sprite, int32_t draw, double angle, double xScale, double yScale)
      : s_(sprite), host_(CurrentTextHost()), res_(TextResources), draw_(draw != 0) {
    version_ = host_.BehaviorVersion();
    // Rotation applies only to behaviour version 230 and above; older versions always draw
    // upright.
    angle_ = version_ >= 230 ? angle : 0.0;
    // Whole multiples of the text scale: 200 gives 2, while 150 and 50 both give 1.
    g_ = std::max(1, res_.textScale / 100);
    z_ = res_.textScale > 0 ? res_.textScale : 100;
    sx_ = g_ * xScale;
    sy_ = g_ * yScale;
    scale_ = std::max(1, host_.ScreenScale());
    width_ = host_.ScreenWidth();
    height_ = host_.ScreenHeight();
    tile_ = host_.TileSize();
    // e_ turns font sizes into device pixels as e_ * size / 2: at screen scale 2 and g_ 1, size 20
    // gives 40 pixels; at g_ 2 the glyph is made at 20 and the 2x scale in sx_ and sy_ enlarges
    // it.
    e_ = g_ == 2 ? scale_ : 2 * scale_;
    // Example: version 230, screen scale 2, g_ 2 gives 4 halved to 2; version 202 with g_ 2 gives
    // 1.
    k_ = version_ <= 202 ? 2 : 2 * scale_;
    if (g_ == 2) k_ = std::max(1, k_ / 2);
  }

  void Run();

 private:
  uint32_t Black() { return host_.GetColorCode(0, 0, 0); }
  int32_t Digits(int count) { return ReadMarkerDigits(s_.text, static_cast<size_t>(s_.position), count); }
  // Position and allowance rise together, so a marker's argument bytes never count toward the
  // reveal.
  void Skip(int32_t bytes, int32_t allowance) {
    s_.position += bytes;
    s_.markerAllowance += allowance;
  }
  int32_t Handle() {
    const int32_t glyph = e_ * s_.fontSize / 2;
    // Creates the font before looking it up so that the lookup finds a handle for this slot, size,
    // edge and smoothing.
    res_.CreateGameFont(s_.fontSlot, glyph, host_.SystemVariable(125), s_.edgeSize, smoothing_);
    return res_.GameFontHandle(s_.fontSlot, glyph, s_.edgeSize, smoothing_);
  }
  int32_t AlignmentOffset() {
    const size_t at = static_cast<size_t>(std::max(0, s_.line));
    const int32_t lineWidth = at < s_.lineDeviceWidths.size() ? s_.lineDeviceWidths[at] : 0;
    return WholePixels((s_.widestDeviceLine - lineWidth) * alignment_ * sx_ * 0.5);
  }
  bool OnScreen(int32_t height, int32_t width, int32_t a) {
    // Rotated text is never culled.
    if (angle_ != 0.0) return true;
    const float y0 = static_cast<float>(WholePixels((lineHeight_ - height + s_.penY) * sy_)) + s_.baseY;
    const float x0 = static_cast<float>(a) + s_.baseX + static_cast<float>(WholePixels(s_.penX * sx_));
    // The margins in double: a glyph scaled far past the screen must not overflow them.
    return y0 < (height_ / scale_) * scale_ && y0 > -(double(WholePixels(height * sy_)) + 2.0 * tile_) * scale_ &&
           x0 > -(double(WholePixels(width * sx_)) + 2.0 * tile_) * scale_ && x0 < (width_ / scale_) * scale_;
  }
  // Draws a string at pen-space (px, py), device pixels before the scales, the three ways of the renderer.
  int DrawAt(double px, double py, int32_t a, int32_t d, const std::string& str, uint32_t colour, int32_t font,
             uint32_t edge) {
    // Unscaled and upright text uses the integer call; scaled upright text uses the float call;
    // rotated text turns the point (u, v) about the base position by the angle.
    if (angle_ == 0.0 && sx_ == 1.0 && sy_ == 1.0)
      return host_.DrawTextWithFont(WholePixels(a + s_.baseX + px + d), WholePixels(py + s_.baseY + d), str, colour,
                                    font, edge);
    if (angle_ == 0.0)
      return host_.DrawScaledStringF(static_cast<float>(a + s_.baseX + px * sx_ + d),
                                     static_cast<float>(py * sy_ + s_.baseY + d), sx_, sy_, str, colour, font, edge);
    const double u = a + px * sx_;
    const double v = py * sy_;
    return host_.DrawRotatedString(WholePixels(s_.baseX + u * std::cos(angle_) - v * std::sin(angle_) + d),
                                   WholePixels(s_.baseY + v * std::cos(angle_) + u * std::sin(angle_) + d), sx_, sy_,
                                   angle_, str, colour, font, edge);
  }
  // Shadow first, then the string itself; the result of the second call.
  int DrawWithShadow(double px, double py, int32_t a, const std::string& str, int32_t font) {
    // The shadow is offset by shadow_ pixels on both axes and uses the shadow colour for both fill
    // and edge.
    if (shadow_ != 0) {
      const uint32_t shadowColour = s_.GetTextColor(s_.shadowColorIndex);
      DrawAt(px, py, a, shadow_, str, shadowColour, font, shadowColour);
    }
    return DrawAt(px, py, a, 0, str, s_.GetTextColor(s_.colorIndex), font, s_.GetTextColor(s_.edgeColorIndex));
  }
  int32_t Advance(int32_t width, size_t n) {
    // Example: width 20, e_ 2, no adjustment, spacing 4, a 3-byte character gives 20 - 2*2*4/4 =
    // 16; a one-byte character takes off only half as much.
    return width - e_ * spacingAdjustment_ / 2 - e_ * static_cast<int32_t>(std::min<size_t>(n, 2)) *
                                                      characterSpacing_ / 4;
  }

  void NewLine();
  void PlaceCharacter(const std::string& character, size_t n);
  // False when the marker's code has no effect of its own (its two head bytes are then a character).
  bool Marker(int code, int lengthByte);
  void Ruby();
  void IconOrImage(int code);
  void PositionTail() {
    // For versions 202 and below, a position marker counts as content, so later newlines advance
    // the pen.
    if (version_ <= 202) ++contentCount_;
    if (!draw_) s_.RecordLineMetrics(lineHeight_);
  }
  // Undoes the text scale: z_ 200 turns 100 into 50.
  int32_t PerScale(int32_t value) { return value * 100 / z_; }

  Game_TextSprite& s_;
  TextHost& host_;
  Game_TextResources& res_;
  bool draw_;
  int version_ = 0;
  double angle_ = 0;
  int32_t g_ = 1, z_ = 100;
  double sx_ = 1, sy_ = 1;
  int32_t scale_ = 1, width_ = 0, height_ = 0, tile_ = 32, e_ = 2, k_ = 2;

  int32_t lineHeight_ = 0;
  int32_t lineStartX_ = 0;
  int32_t alignment_ = 0;
  int32_t shadow_ = 0;
  int32_t iconPercent_ = 100;
  bool spacingOverrideSet_ = false;
  int32_t spacingOverride_ = 0;
  int32_t spacingAdjustment_ = 0;
  bool instant_ = false;
  int32_t smoothing_ = 0;
  int32_t characterSpacing_ = 0;
  int32_t contentCount_ = 0;
};

void TextPass::Run() {
  Game_TextSprite& s = s_;
  // The text is laid out again only when the source changed or nothing has been taken yet;
  // otherwise the reveal and wait state carry over between frames.
  if (s.sourceText != s.laidOutText || s.text.empty()) {
    s.laidOutText = s.sourceText;
    s.lineWidths.clear();
    s.lineTops.clear();
    s.lineHeights.clear();
    s.widestDeviceLine = 0;
    // showAll reveals everything at once through a count no text reaches.
    s.revealCount = s.showAll ? 1000000.0 : 0.0;
    s.text = s.sourceText;
    s.pausePosition = s.pauseFrames = s.keyWaitPosition = s.markerAllowance = 0;
    s.waitingForKey = s.autoClose = 0;
    // When that three-byte sequence occurs, its byte offset caps the speed: at offset 9 with frame
    // unit 1, (9 + 1) * 30 = 300, and the speed never goes below 1.
    const size_t speed = s.text.find(std::string_view("\x01\x06\x0C", 3));
    if (speed != std::string::npos) {
      const int unit = std::max(1, host_.FrameTimeUnit());
      s.revealSpeed = std::max(1.0, std::min(s.revealSpeed, (static_cast<double>(speed) + 1) * 30 / unit));
    }
  }
  // The colour table and the size-80 font handle tables are built once per sprite, with negative
  // colour components raised to 0.
  if (s.firstUse) {
    s.firstUse = 0;
    s.colorTable.clear();
    for (const auto& rgb : host_.TextColourRows())
      s.colorTable.push_back(static_cast<int32_t>(
          host_.GetColorCode(std::max(0, rgb[0]), std::max(0, rgb[1]), std::max(0, rgb[2]))));
    for (int edge = 0; edge < 2; ++edge)
      for (int column = 0; column < 2; ++column) res_.fontHandles[0][edge][column].resize(80, 0);
  }

  shadow_ = host_.SystemVariable(21);
  smoothing_ = res_.smoothingFlag;
  // The stored byte is read as signed: 250 gives -6, while a missing byte (-1) becomes 0 first.
  characterSpacing_ = static_cast<int8_t>(std::max(0, host_.BasicSettingByte(10)));
  s.position = 0;
  s.colorIndex = 0;
  s.fontSlot = 0;
  s.edgeSize = 0;
  s.fontSize = ClampFontSize(host_.SystemVariable(8), scale_, version_);
  // -1 picks no separate edge or shadow colour index until a marker sets one.
  s.edgeColorIndex = s.shadowColorIndex = -1;
  s.penX = s.penY = s.line = 0;
  s.markerAllowance = 0;
  s.unitFactor = e_;
  res_.CreateGameFont(0, s.fontSize, host_.SystemVariable(125), 0, -1);

  const std::string& text = s.text;
  while (s.position >= 0 && static_cast<size_t>(s.position) < text.size()) {
    // A pause stops the pass just past its marker while its frames run out, since pausePosition is
    // the marker's end plus one.
    if (s.pauseFrames > 0 && s.pausePosition - 1 <= s.position) break;
    const size_t start = static_cast<size_t>(s.position);
    const size_t n = CharacterBytes(text, start);
    s.position += static_cast<int32_t>(n);
    // Each character counts as at most two reveal units: a 3-byte character moves position by 3
    // and the allowance by 1.
    s.markerAllowance += std::max(0, static_cast<int32_t>(n) - 2);
    if (draw_) {
      if (instant_) {
        // Inside an instant stretch, the reveal count is pulled up to everything passed, so the
        // stretch appears in one frame.
        if (s.position - s.markerAllowance > s.revealCount) s.revealCount = s.position - s.markerAllowance;
      } else if (s.position > static_cast<int32_t>(s.revealCount) + s.markerAllowance) {
        break;
      }
    }
    // A key wait lets nothing past its position until the wait is cleared.
    if (s.waitingForKey && s.keyWaitPosition < s.position) break;
    std::string character = text.substr(start, n);
    size_t count = n;
    if (character[0] == kMarkerStart) {
      // A text cut inside a marker's head ends here.
      if (start + 2 >= text.size()) break;
      const int lengthByte = static_cast<uint8_t>(text[start + 1]);
      const int code = static_cast<uint8_t>(text[start + 2]);
      s.position += 2;
      // The length and code bytes are skipped, and all three head bytes go into the allowance, so
      // a marker costs no reveal time.
      s.markerAllowance += 3;
      if (code == MarkerBackslash) {
        character = "\\";
      } else if (Marker(code, lengthByte)) {
        continue;
      } else {
        // An unknown code is drawn as its own two head bytes, counted as a two-byte character.
        character = text.substr(start + 1, 2);
        count = 2;
      }
    }
    if (character == "\n") {
      NewLine();
    } else if (character != "\r") {
      PlaceCharacter(character, count);
    }
  }
}

void TextPass::NewLine() {
  Game_TextSprite& s = s_;
  s.penX = lineStartX_;
  // From version 203 every newline advances; older versions skip newlines that come before any
  // content.
  if (version_ > 202 || contentCount_ > 0) {
    // lineHeight_ is 0 on the first line and after a vertical position marker from version 220, so
    // an empty line still takes a font size.
    if (!s.choiceMode && lineHeight_ == 0 && version_ > 202) lineHeight_ = s.fontSize;
    s.penY += e_ * lineHeight_ / 2;
  }
  const size_t ended = static_cast<size_t>(std::max(0, s.line));
  if (s.choiceMode && s.lineHeights.size() <= ended) s.lineHeights.resize(ended + 1, 0);
  // Extra spacing is added only below lines whose recorded height is nonzero.
  if (ended < s.lineHeights.size() && s.lineHeights[ended] != 0) {
    const int32_t m = std::min(tile_, 32);
    if (!spacingOverrideSet_) {
      int option = host_.BasicSettingByte(s.choiceMode ? 12 : 11);
      if (option < 0) option = 6;
      // Default option 6 when the byte is missing; example: option 6, tile 16, e_ 2 gives 6*16/32
      // = 3, then 3*2/2 = 3 pixels.
      s.penY += option * m / 32 * e_ / 2;
    } else {
      s.penY += e_ * spacingOverride_ / 2 * m / 32;
    }
  }
  ++s.line;
  lineHeight_ = 0;
  // In choice mode lines start at height 0 and record no height here.
  if (s.choiceMode) return;
  lineHeight_ = s.fontSize;
  const size_t at = static_cast<size_t>(s.line);
  if (s.lineHeights.size() <= at) s.lineHeights.resize(at + 1, 0);
  // Only the layout pass writes line heights; the draw pass reads what it stored.
  if (!draw_) s.lineHeights[at] = e_ * s.fontSize / 2;
}

void TextPass::PlaceCharacter(const std::string& character, size_t n) {
  Game_TextSprite& s = s_;
  lineHeight_ = std::max(lineHeight_, s.fontSize);
  const int32_t font = Handle();
  ++contentCount_;
  if (draw_) {
    const int32_t a = AlignmentOffset();
    const bool visible = OnScreen(s.fontSize, s.fontSize, a);
    // A glyph the library cannot cache is reported and skipped without advancing the pen.
    if (visible && !host_.SoftwareDrawing() &&
        (host_.IsFontTextureCached(font) == 0 || host_.CheckFontHandle(font) == 0)) {
      // Once per character and size until the fonts are reset, not once per frame.
      if (res_.reportedGlyphs.emplace(character, s.fontSize).second) {
        host_.Report(FormatText(LocalizeText("次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d"),
                                character.c_str(), s.fontSize),
                     "", "");
      }
      return;
    }
    if (visible) {
      // Smaller text sits on the line's bottom: line height 30, font 20, k_ 2 lowers it by 10.
      const int32_t dy = (lineHeight_ - s.fontSize) * k_ / 2;
      // Only the main string's result is checked, not the shadow's.
      if (DrawWithShadow(s.penX, dy + s.penY, a, character, font) == -1)
        host_.Report("Can't Draw Message.", s.sourceText, character);
    }
  }
  const int32_t width = host_.GetTextWidthWithFont(character, font);
  // An outlined space gets 2 extra pixels.
  s.penX += Advance(width, n) + (s.edgeSize != 0 && character == " " ? 2 : 0);
  if (!draw_) s.RecordLineMetrics(lineHeight_);
  // In choice mode the line heights list always matches the choice count.
  if (s.choiceMode) s.lineHeights.resize(static_cast<size_t>(std::max(0, host_.ChoiceCount())), 0);
}

bool TextPass::Marker(int code, int lengthByte) {
  Game_TextSprite& s = s_;
  switch (code) {
    case MarkerColour: {
      const int32_t rows = static_cast<int32_t>(s.colorTable.size());
      s.colorIndex = Digits(3);
      // An index past the table takes the last row; with no rows it becomes -2.
      if (s.colorIndex > rows - 1) s.colorIndex = rows > 0 ? rows - 1 : -2;
      Skip(4, 4);
      break;
    }
    case MarkerFontSize:
      if (lengthByte == 4 || lengthByte == 5) s.fontSize = ClampFontSize(Digits(lengthByte == 4 ? 1 : 2), scale_, version_);
      lineHeight_ = std::max(lineHeight_, s.fontSize);
      Skip(3, 3);
      break;
    case MarkerMove:  // the line height
      lineHeight_ = Digits(2);
      Skip(3, 3);
      break;
    case MarkerEnd:  // outline on
      s.edgeSize = 1;
      break;
    case MarkerNoWait:  // outline off
      s.edgeSize = 0;
      break;
    case MarkerLetterSpacing:
      // The byte after the marker, minus 120: byte 125 gives 5, and Advance then subtracts e_ * 5
      // / 2 from each character.
      spacingAdjustment_ = s.position < static_cast<int32_t>(s.text.size())
                               ? static_cast<uint8_t>(s.text[static_cast<size_t>(s.position)]) - 120
                               : 0;
      Skip(1, 1);
      break;
    case MarkerRuby:
      Ruby();
      break;
    case MarkerSkipEnd:
      instant_ = false;
      break;
    case MarkerSkip:
      instant_ = true;
      break;
    case MarkerSpeed: {
      int32_t v = Digits(3);
      // 0 and 65535 fall back to system variable 11; only a draw pass changes the speed.
      if (v == 0 || v == 65535) v = host_.SystemVariable(11);
      if (draw_) s.revealSpeed = std::max(1, v);
      ++contentCount_;
      Skip(4, 4);
      break;
    }
    case MarkerPause:
      // The marker fires once: pausePosition is set past it, so later passes that reach it again
      // are not greater than it.
      if (draw_ && s.position > s.pausePosition) {
        s.pausePosition = s.position + 1;
        s.pauseFrames = 16;
      }
      break;
    case MarkerKeyWait:
      // Choice lists never wait for keys; recording the position keeps the marker from firing
      // twice.
      if (draw_ && !s.choiceMode && s.position > s.keyWaitPosition) {
        s.keyWaitPosition = s.position;
        s.waitingForKey = 1;
      }
      break;
    case MarkerClose:
      if (draw_) s.autoClose = 1;
      break;
    case MarkerFontSlot:
      s.fontSlot = std::clamp(Digits(1), 0, 3);
      Skip(2, 2);
      break;
    case MarkerSpace:  // line spacing
      // The stored digits are offset by 1000, so 1000 means no extra spacing.
      spacingOverride_ = Digits(2) - 1000;
      spacingOverrideSet_ = true;
      Skip(2, 2);
      break;
    case MarkerAlignLeft: alignment_ = 0; break;
    case MarkerAlignCentre: alignment_ = 1; break;
    case MarkerAlignRight: alignment_ = 2; break;
    case MarkerIcon:
    case MarkerSmallIcon:
    case MarkerImage:
    case MarkerSharpImage:
      IconOrImage(code);
      break;
    case MarkerMoveX:
      // Relative move, offset by 5000 and undone by the text scale: digits 5010 at z_ 100 move 10.
      s.penX += PerScale(Digits(2) - 5000);
      Skip(3, 3);
      PositionTail();
      break;
    case MarkerMoveY:
      s.penY += PerScale(Digits(2) - 5000);
      Skip(3, 3);
      PositionTail();
      break;
    case MarkerAntialiasOn: smoothing_ = 1; break;
    case MarkerAntialiasOff: smoothing_ = 0; break;
    case 0x1C:
    case MarkerPositionX:
      s.penX = PerScale(Digits(2) - 5000);
      Skip(3, 3);
      PositionTail();
      break;
    case MarkerPositionY:
      s.penY = PerScale(Digits(2) - 5000);
      // From version 220, a vertical position resets the line height, so the next newline measures
      // from there.
      if (version_ >= 220) lineHeight_ = 0;
      Skip(3, 3);
      PositionTail();
      break;
    case MarkerEdgeColour:
      // Stored one lower, so a digit value of 0 gives -1, the pass's starting value.
      s.edgeColorIndex = Digits(3) - 1;
      Skip(3, 3);
      break;
    case MarkerEdgeWidth:
      // A digit byte below the digit offset would give a negative size: no outline then.
      s.edgeSize = std::clamp(Digits(2), 0, 9);
      Skip(3, 3);
      break;
    case MarkerShadowColour:
      s.shadowColorIndex = Digits(3) - 1;
      Skip(3, 3);
      break;
    case MarkerIconSize:
      // Applies to every icon and image after it in this pass.
      iconPercent_ = Digits(3);
      Skip(3, 3);
      break;
    case MarkerBaseX:
      // Read by NewLine as the pen's start on every later line.
      lineStartX_ = PerScale(Digits(2) - 5000);
      Skip(3, 3);
      break;
    case MarkerFontSizeOffset:
      s.fontSize = ClampFontSize(s.fontSize + Digits(2) - 5000, scale_, version_);
      lineHeight_ = std::max(lineHeight_, s.fontSize);
      Skip(3, 3);
      break;
    case MarkerShadowOn:
      // Shadow on always offsets by at least one pixel.
      shadow_ = std::max(1, host_.SystemVariable(21));
      break;
    case MarkerShadowOff:
      shadow_ = 0;
      break;
    default:
      return false;
  }
  return true;
}

void TextPass::Ruby() {
  Game_TextSprite& s = s_;
  const std::string& text = s.text;
  lineHeight_ = std::max(lineHeight_, s.fontSize);
  if (!draw_) s.RecordLineMetrics(lineHeight_);
  int32_t font = Handle();
  const int32_t savedFontSize = s.fontSize;
  const int32_t savedColour = s.colorIndex;
  // From version 230 the ruby marker's head counts three more bytes of allowance.
  if (version_ >= 230) s.markerAllowance += 3;
  const int32_t baseStart = s.penX;
  int32_t baseBytes = 0;
  // Ends the ruby by restoring the size and colour that the ruby part changed.
  auto finish = [&] {
    s.colorIndex = savedColour;
    s.fontSize = savedFontSize;
    ++contentCount_;
    if (!draw_) s.RecordLineMetrics(lineHeight_);
  };

  const int32_t a = draw_ ? AlignmentOffset() : 0;
  bool comma = false;
  while (static_cast<size_t>(s.position) < text.size()) {
    // From version 230 the base text is revealed character by character and stops at the reveal
    // count.
    if (draw_ && version_ >= 230 && s.position >= static_cast<int32_t>(s.revealCount) + s.markerAllowance) {
      finish();
      return;
    }
    const size_t n = CharacterBytes(text, static_cast<size_t>(s.position));
    std::string character = text.substr(static_cast<size_t>(s.position), n);
    s.position += static_cast<int32_t>(n);
    baseBytes += static_cast<int32_t>(n);
    // A comma ends the base text; the ruby follows it.
    if (character == ",") {
      comma = true;
      break;
    }
    // A zero byte is drawn as a backslash.
    if (character[0] == '\0') character = "\\";
    if (draw_) DrawWithShadow(s.penX, lineHeight_ - s.fontSize + s.penY, a, character, font);
    s.penX += std::max(0, Advance(host_.GetTextWidthWithFont(character, font), n));
  }
  // Without a comma there is no ruby, only the base text.
  if (!comma) {
    finish();
    return;
  }

  // Ruby text takes its size from system variable 23.
  s.fontSize = host_.SystemVariable(23);
  font = Handle();
  std::string ruby;
  std::vector<std::string> characters;
  while (static_cast<size_t>(s.position) < text.size()) {
    const size_t n = CharacterBytes(text, static_cast<size_t>(s.position));
    std::string character = text.substr(static_cast<size_t>(s.position), n);
    s.position += static_cast<int32_t>(n);
    if (character == "]") break;
    if (character[0] == '\0') character = "\\";
    ruby += character;
    characters.push_back(character);
  }
  const int32_t c = static_cast<int32_t>(characters.size());
  // An empty ruby draws nothing (its share of the base would divide by zero).
  if (draw_ && c > 0 && font > 0) {
    const int32_t rubyWidth = host_.GetTextWidthWithFont(ruby, font);
    const int32_t b = s.penX - baseStart;
    // Ruby is always drawn with colour index 13.
    s.colorIndex = 13;
    const int32_t top = s.penY + lineHeight_ - e_ * s.fontSize / 2 - savedFontSize;
    if (rubyWidth > b) {
      // Ruby wider than its base is centred on the base's midpoint.
      DrawWithShadow((s.penX + baseStart) / 2 - rubyWidth / 2, top, a, ruby, font);
    } else {
      for (int32_t k = 0; k < c; ++k) {
        const std::string& one = characters[static_cast<size_t>(k)];
        const int32_t w = host_.GetTextWidthWithFont(one, font);
        // Otherwise each ruby character is centred in an equal share of the base: base 60, 3
        // characters, width 12, k 1 gives baseStart + 20 + 4.
        const int32_t x = baseStart + static_cast<int32_t>(static_cast<double>(k) / c * b) + (b / c - w) / 2;
        DrawWithShadow(x, top, a, one, font);
      }
    }
  }
  if (version_ < 230) {
    // Before version 230 the reveal count jumps past the ruby in one step, and the base's bytes
    // come off the allowance.
    if (draw_ && s.position - baseBytes > s.revealCount) s.revealCount = s.position - baseBytes;
    s.markerAllowance -= baseBytes;
  } else {
    // The ruby and its bracket go into the allowance, costing no reveal time.
    s.markerAllowance += static_cast<int32_t>(ruby.size()) + 1;
  }
  finish();
}

void TextPass::IconOrImage(int code) {
  Game_TextSprite& s = s_;
  const size_t line = static_cast<size_t>(std::max(0, s.line));
  // Makes sure the line has a width entry before anything reads it.
  if (s.lineDeviceWidths.size() <= line) s.lineDeviceWidths.resize(line + 1, 0);
  const bool icon = code == MarkerIcon || code == MarkerSmallIcon;
  // Small icons and sharp images draw with filter mode 0 while they draw.
  const bool sharp = code == MarkerSmallIcon || code == MarkerSharpImage;
  int32_t graph = 0, w = 0, h = 0;
  if (icon) {
    const int32_t n = Digits(3);
    // The position moves past the three digit bytes without raising the allowance.
    s.position += 3;
    // An index outside the loaded icons, or a graph of 0 or less, draws nothing and leaves the pen
    // where it is.
    if (n < 0 || n > 9999 || static_cast<size_t>(n) >= res_.iconHandles.size()) return;
    graph = res_.iconHandles[static_cast<size_t>(n)];
    if (graph <= 0) return;
    const size_t at = static_cast<size_t>(n);
    w = (at < res_.iconWidths.size() ? res_.iconWidths[at] : 0) * iconPercent_ / 100;
    h = (at < res_.iconHeights.size() ? res_.iconHeights[at] : 0) * iconPercent_ / 100;
  } else {
    std::string name;
    const std::string& text = s.text;
    while (static_cast<size_t>(s.position) < text.size()) {
      const char byte = text[static_cast<size_t>(s.position++)];
      if (byte == ']') break;
      // The name runs up to "]", zero bytes becoming backslashes, and is turned back into text
      // codes before the lookup.
      name += byte == '\0' ? '\\' : byte;
    }
    if (name.empty()) return;
    graph = host_.LoadTableGraph(MarkersToTextCodes(name));
    if (graph <= 0) return;
    int width = 0, height = 0;
    host_.QueryGraphSize(graph, width, height);
    w = width * iconPercent_ / 100;
    h = height * iconPercent_ / 100;
  }
  if (draw_ && sharp) host_.SetDrawFilterMode(0);
  lineHeight_ = std::max(lineHeight_, h);
  if (draw_) {
    const int32_t a = AlignmentOffset();
    if (angle_ != 0.0 || OnScreen(h, w, a)) {
      const double lh = lineHeight_;
      // Three cases: full-size text scale stretches between computed corners, other scales use k_,
      // and rotation turns the top-left point about the base.
      if (angle_ == 0.0 && z_ == 100) {
        host_.DrawGraphStretched(
            WholePixels(static_cast<float>(WholePixels(s.penX * sx_)) + a + s.baseX),
            WholePixels(static_cast<float>(WholePixels((lh - h + s.penY) * sy_)) + s.baseY),
            WholePixels(static_cast<float>(WholePixels((e_ * w / 2 + s.penX) * sx_)) + a + s.baseX),
            WholePixels(((e_ - 2) * h / 2 + s.penY + lh) * sy_ + s.baseY), graph);
      } else if (angle_ == 0.0) {
        host_.DrawGraphStretched(WholePixels(s.penX * sx_ + a + s.baseX),
                                 WholePixels(((lh - 2 * h / k_) * k_ / 2 + s.penY) * sy_ + s.baseY),
                                 WholePixels((w * k_ / scale_ + s.penX) * sx_ + a + s.baseX),
                                 WholePixels((lh * k_ / 2 + s.penY) * sy_ + s.baseY), graph);
      } else {
        const double u = a + s.penX * sx_;
        const double v = (z_ == 100 ? (lh - h + s.penY) : ((lh - 2 * h / k_) * k_ / 2 + s.penY)) * sy_;
        host_.DrawGraphRotatedAboutPoint(WholePixels(s.baseX + u * std::cos(angle_) - v * std::sin(angle_)),
                                         WholePixels(s.baseY + v * std::cos(angle_) + u * std::sin(angle_)),
                                         scale_ * sx_ * iconPercent_ / 100, scale_ * sy_ * iconPercent_ / 100,
                                         angle_, graph);
      }
    }
  }
  // Integer division: scale 1 doubles the width, scale 2 keeps it, scale 3 or more gives 0.
  if (z_ == 200) w = (2 / scale_) * w;
  s.penX += e_ * w / 2 - e_ * spacingAdjustment_ / 2;
  ++contentCount_;
  if (!draw_) s.RecordLineMetrics(lineHeight_);
  // Restores the filter: nearest when the sprite asks for it, otherwise the screen's default.
  if (draw_ && sharp) host_.SetDrawFilterMode(s.nearestFilter == 1 ? 0 : host_.DefaultFilterMode());
}

}  // namespace

void Game_TextSprite::RenderTextWithCodes(int32_t draw, double angle, double xScale, double yScale) {
  // An empty source skips the pass entirely, so the layout and reveal state stay as they were.
  if (sourceText.empty()) return;
  TextPass(*this, draw, angle, xScale, yScale).Run();
}
