/*
 * Reads and builds the internal markers of runtime texts and stores their numbers as base-64 digit
 * bytes. ReadMarkerAt limits each marker to the text's end. MarkerDigits and ReadMarkerDigits are
 * inverses for in-range values.
 */
#include "runtime/text/internal_marker.h"

#include <algorithm>

TextMarker ReadMarkerAt(std::string_view text, size_t position) {
  TextMarker marker;
  marker.position = position;
  const size_t available = text.size() - position;
  // With fewer than two bytes there is no length byte, and the marker covers only its 0x01.
  if (available < 2) return marker;
  marker.lengthByte = static_cast<uint8_t>(text[position + 1]);
  // Length bytes 0 and 1 still cover two bytes, so readers always move forward. A length byte of
  // 200 with 50 bytes left covers 50.
  marker.byteCount = std::min<size_t>(1 + std::max(marker.lengthByte, 1), available);
  if (marker.lengthByte >= 2 && available > 2) marker.code = static_cast<uint8_t>(text[position + 2]);
  return marker;
}

void AppendMarker(std::string& out, uint8_t code, std::string_view argumentBytes) {
  out += kMarkerStart;
  out += static_cast<char>(2 + argumentBytes.size());
  out += static_cast<char>(code);
  out += argumentBytes;
}

std::string MarkerDigits(int32_t value, int digitCount) {
  std::string digits(static_cast<size_t>(digitCount), '\0');
  // The leading digit keeps whatever is left above the lower digits: offsets up to 10000 in two digits.
  for (int i = digitCount - 1; i >= 0; --i) {
    // The value 100 in two digits gives 100 % 64 = 36 (byte 50) and a leading digit of 1 (byte
    // 15).
    const int32_t digit = i > 0 ? value % 64 : value;
    digits[static_cast<size_t>(i)] = static_cast<char>(digit + kMarkerDigitOffset);
    value /= 64;
  }
  return digits;
}

int32_t ReadMarkerDigits(std::string_view text, size_t position, int digitCount) {
  int32_t value = 0;
  for (int i = 0; i < digitCount; ++i) {
    const size_t at = position + static_cast<size_t>(i);
    const int32_t digit = at < text.size() ? static_cast<uint8_t>(text[at]) - kMarkerDigitOffset : 0;
    value = value * 64 + digit;
  }
  return value;
}
