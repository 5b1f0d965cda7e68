#include "runtime/text/marker_conversions.h"

#include <array>
#include <cstdint>

#include "runtime/text/internal_marker.h"

namespace {

struct ShortMarkerHead {
  uint8_t shortCode;
  uint8_t length;
  uint8_t code;
};

// The old backslash marker had code 0x1F, the one that later went to "\iS[".
constexpr std::array<ShortMarkerHead, 28> kShortMarkerHeads{{
    {0x01, 0x02, 0x01}, {0x02, 0x06, 0x02}, {0x11, 0x04, 0x11}, {0x03, 0x05, 0x03}, {0x04, 0x05, 0x04},
    {0x05, 0x02, 0x05}, {0x06, 0x02, 0x06}, {0x07, 0x03, 0x07}, {0x09, 0x02, 0x09}, {0x20, 0x02, 0x20},
    {0x0B, 0x02, 0x0B}, {0x0C, 0x06, 0x0C}, {0x0E, 0x02, 0x0E}, {0x0F, 0x02, 0x0F}, {0x10, 0x02, 0x10},
    {0x12, 0x04, 0x12}, {0x13, 0x02, 0x13}, {0x14, 0x02, 0x14}, {0x15, 0x02, 0x15}, {0x16, 0x05, 0x16},
    {0x17, 0x02, 0x17}, {0x18, 0x05, 0x18}, {0x19, 0x05, 0x19}, {0x1A, 0x02, 0x1A}, {0x1B, 0x02, 0x1B},
    {0x1D, 0x05, 0x1D}, {0x1E, 0x05, 0x1E}, {0x1F, 0x02, 0x01},
}};

// The text code of a two-byte marker, or null when the marker has none.
const char* TextFormOf(int code) {
  switch (code) {
    case MarkerBackslash: return "\\";
    case MarkerEnd: return "\\E";
    case MarkerNoWait: return "\\N";
    case MarkerRuby: return "\\r[";
    case MarkerSkipEnd: return "\\<";
    case MarkerPause: return "\\.";
    case MarkerKeyWait: return "\\!";
    case MarkerClose: return "\\^";
    case MarkerAlignLeft: return "<L>";
    case MarkerAlignCentre: return "<C>";
    case MarkerAlignRight: return "<R>";
    case MarkerImage: return "\\img[";
    case MarkerAntialiasOn: return "\\A+";
    case MarkerAntialiasOff: return "\\A-";
    case MarkerSkip: return "\\>";
    case MarkerSharpImage: return "\\imgS[";
    case MarkerShadowOn: return "\\sh+";
    case MarkerShadowOff: return "\\sh-";
    default: return nullptr;
  }
}

// Five-byte markers that only move or size things, meaningless in a name or a path.
bool IsDroppedMarker(int code) {
  switch (code) {
    case MarkerFontSize: case MarkerIcon: case MarkerMoveX: case MarkerMoveY: case MarkerPositionX:
    case MarkerPositionY: case MarkerSmallIcon: case MarkerEdgeColour: case MarkerEdgeWidth:
    case MarkerShadowColour:
      return true;
    default:
      return false;
  }
}

constexpr int kArgumentlessLength = 2;
constexpr int kDroppedLength = 5;

}  // namespace

std::string ConvertShortMarkers(std::string text) {
  if (text.find(kMarkerStart) == std::string::npos) return text;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kMarkerStart || i + 1 >= text.size()) continue;
    const uint8_t code = static_cast<uint8_t>(text[i + 1]);
    for (const ShortMarkerHead& head : kShortMarkerHeads) {
      if (head.shortCode != code) continue;
      text.replace(i, 2, std::string{kMarkerStart, static_cast<char>(head.length), static_cast<char>(head.code)});
      // Lands after the marker's arguments with the loop's own step.
      i += head.length;
      break;
    }
  }
  return text;
}

std::string MarkersToTextCodes(std::string text) {
  if (text.find(kMarkerStart) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != kMarkerStart) {
      out += text[i++];
      continue;
    }
    const TextMarker marker = ReadMarkerAt(text, i);
    const bool whole = marker.byteCount == static_cast<size_t>(marker.lengthByte) + 1;
    const char* textForm = marker.lengthByte == kArgumentlessLength ? TextFormOf(marker.code) : nullptr;
    if (whole && textForm != nullptr) {
      out += textForm;
    } else if (!(whole && marker.lengthByte == kDroppedLength && IsDroppedMarker(marker.code))) {
      // Markers without a text form stay as they are; the walk goes on after them.
      out.append(text, i, marker.byteCount);
    }
    i += marker.byteCount;
  }
  return out;
}

std::string RestoreBackslashes(std::string text) {
  if (text.find(kMarkerStart) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != kMarkerStart) {
      out += text[i++];
      continue;
    }
    const TextMarker marker = ReadMarkerAt(text, i);
    if (marker.lengthByte == kArgumentlessLength && marker.code == MarkerBackslash) {
      out += '\\';
    } else {
      out.append(text, i, marker.byteCount);
    }
    i += marker.byteCount;
  }
  return out;
}
