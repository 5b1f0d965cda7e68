/*
 * Turns texts that already hold internal markers back into something a person or a file system can
 * use. Both functions share one walk. Bytes other than the marker start are copied. At each marker
 * start, ReadMarkerAt gives the marker's length byte, its code and the bytes it spans. Those
 * decide whether a text code, a backslash, nothing or the raw bytes are written, and the walk then
 * jumps past the marker.
 */
#include "runtime/text/marker_conversions.h"

#include <cstdint>

#include "runtime/text/internal_marker.h"

namespace {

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

std::string MarkersToTextCodes(std::string text) {
  // With no marker start anywhere, the text is returned unchanged and no copy is built.
  if (text.find(kMarkerStart) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != kMarkerStart) {
      out += text[i++];
      continue;
    }
    const TextMarker marker = ReadMarkerAt(text, i);
    // A marker counts as whole only when the bytes it spans equal its length byte plus one; a
    // marker that is not whole is always copied raw.
    const bool whole = marker.byteCount == static_cast<size_t>(marker.lengthByte) + 1;
    const char* textForm = marker.lengthByte == kArgumentlessLength ? TextFormOf(marker.code) : nullptr;
    // A whole two-byte marker with a text form is written as that code, and a whole five-byte move
    // or size marker is dropped; every other marker keeps its original bytes.
    if (whole && textForm != nullptr) {
      out += textForm;
    } else if (!(whole && marker.lengthByte == kDroppedLength && IsDroppedMarker(marker.code))) {
      // Markers without a text form stay as they are; the walk goes on after them.
      out.append(text, i, marker.byteCount);
    }
    // Advancing by the marker's own byte count keeps the walk aligned, whether the marker was
    // rewritten, dropped or copied.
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
    // Only a two-byte backslash marker is rewritten; every other marker, including five-byte ones,
    // is copied byte for byte.
    if (marker.lengthByte == kArgumentlessLength && marker.code == MarkerBackslash) {
      out += '\\';
    } else {
      out.append(text, i, marker.byteCount);
    }
    i += marker.byteCount;
  }
  return out;
}
