// Internal markers inside the runtime's UTF-8 texts: 0x01, a length byte L (the bytes after the 0x01), a code
// byte and L - 2 argument bytes. Numbers are stored as base-64 digits, each plus 14, so that a digit byte is
// never 0x00, 0x01, a line break or (below 4096) a backslash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kMarkerStart = 0x01;
inline constexpr int kMarkerDigitOffset = 14;

enum MarkerCode : uint8_t {
  MarkerBackslash = 0x01,
  MarkerColour = 0x02,
  MarkerFontSize = 0x03,
  MarkerMove = 0x04,
  MarkerEnd = 0x05,
  MarkerNoWait = 0x06,
  MarkerLetterSpacing = 0x07,
  MarkerRuby = 0x09,
  MarkerSkipEnd = 0x0B,
  MarkerSpeed = 0x0C,
  MarkerPause = 0x0E,
  MarkerKeyWait = 0x0F,
  MarkerClose = 0x10,
  MarkerFontSlot = 0x11,
  MarkerSpace = 0x12,
  MarkerAlignLeft = 0x13,
  MarkerAlignCentre = 0x14,
  MarkerAlignRight = 0x15,
  MarkerIcon = 0x16,
  MarkerImage = 0x17,
  MarkerMoveX = 0x18,
  MarkerMoveY = 0x19,
  MarkerAntialiasOn = 0x1A,
  MarkerAntialiasOff = 0x1B,
  MarkerPositionX = 0x1D,
  MarkerPositionY = 0x1E,
  MarkerSmallIcon = 0x1F,
  MarkerSkip = 0x20,
  MarkerEdgeColour = 0x21,
  MarkerSharpImage = 0x22,
  MarkerEdgeWidth = 0x23,
  MarkerShadowColour = 0x24,
  MarkerIconSize = 0x25,
  MarkerBaseX = 0x26,
  MarkerFontSizeOffset = 0x27,
  MarkerShadowOn = 0x28,
  MarkerShadowOff = 0x29,
};

// The whole marker of a literal backslash (no arguments): how texts keep a typed or escaped backslash.
inline constexpr char kBackslashMarkerText[] = "\x01\x02\x01";

// A marker as it lies in a text. Texts from saves, string variables and fuzzing may hold a stray 0x01, a
// length byte above 127 or a marker cut short by the text's end; every reader takes a marker through this
// view so that it always moves forward and never reads past the end.
struct TextMarker {
  size_t position = 0;   // of the 0x01
  size_t byteCount = 1;  // bytes it covers: 1 + its length byte read unsigned and at least 1, cut at the end
  int lengthByte = -1;   // -1 when the text ends right after the 0x01
  int code = -1;         // -1 when the marker holds no code byte inside the text
};

// The marker that starts at `position` (which must hold 0x01 and lie inside `text`).
TextMarker ReadMarkerAt(std::string_view text, size_t position);

// Appends a marker: start, length byte, code, then the argument bytes as given.
void AppendMarker(std::string& out, uint8_t code, std::string_view argumentBytes = {});
// `digitCount` base-64 digits of `value` (0 or more, kept in range by the caller), most significant first.
std::string MarkerDigits(int32_t value, int digitCount);
// The value of `digitCount` digits that start at `position`. A digit at or past the text's end reads as 0, so a
// marker cut short by the end of its text is read as far as it goes and never beyond.
int32_t ReadMarkerDigits(std::string_view text, size_t position, int digitCount);
