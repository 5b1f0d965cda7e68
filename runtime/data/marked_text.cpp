/*
 * Searches, strips and converts game texts that carry 0x01 markers. FindText and
 * StripControlMarkers walk a text marker by marker, using each marker's length byte to jump over
 * it. ConvertShortMarkers rewrites the two-byte short markers of older saves into the long form
 * with a length byte, which the other two need to step correctly. The functions share no state.
 */
#include "runtime/data/marked_text.h"

#include <array>

int32_t FindText(const std::string& text, const std::string& needle, int32_t start) {
  if (needle.empty()) return -1;
  if (start < 0) start = 0;
  if (static_cast<size_t>(start) > text.size()) return -1;
  if (needle.size() > 3) {
    size_t found = text.find(needle, static_cast<size_t>(start));
    return found == std::string::npos ? -1 : static_cast<int32_t>(found);
  }
  // A needle that begins with 0x01 looks for a marker itself, so markers are then compared byte by
  // byte instead of skipped.
  bool findMarkers = needle[0] == '\x01';
  size_t position = static_cast<size_t>(start);
  // The loop stops once the needle can no longer fit in what is left of the text.
  while (position + needle.size() <= text.size()) {
    if (text[position] == '\x01' && !findMarkers) {
      // A marker's length byte past the end of the text ends the search.
      if (position + 1 >= text.size()) break;
      // The jump is L + 1 bytes: a marker 01 02 01 at position 5 moves the search to position 8.
      position += static_cast<unsigned char>(text[position + 1]) + 1;
      continue;
    }
    if (text.compare(position, needle.size(), needle) == 0) return static_cast<int32_t>(position);
    ++position;
  }
  return -1;
}

std::string StripControlMarkers(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x01') {
      out.push_back(text[i++]);
      continue;
    }
    // A marker: its length byte and kind byte, each read only when the text holds them.
    unsigned length = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    unsigned kind = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
    // after is the first byte past the marker: for 01 03 09 x at i = 0, after is 4. A zero length,
    // or one that runs past the end, swallows the rest of the text.
    size_t after = i + length + 1;
    if (length == 0 || after > text.size()) after = text.size();
    if (kind == 1) {
      out.push_back('\\');
      i = after;
    } else if (kind == 9) {
      // Example: 01 02 09 "Name,x]tail" gives "Nametail": the text up to the comma is kept, and
      // the search goes on past the next "]".
      size_t comma = text.find(',', after);
      if (comma == std::string::npos) {
        out.append(text, after, std::string::npos);
        break;
      }
      out.append(text, after, comma - after);
      size_t close = text.find(']', comma);
      i = close == std::string::npos ? text.size() : close + 1;
    } else if (kind == 23 || kind == 34) {
      size_t close = text.find(']', after);
      i = close == std::string::npos ? text.size() : close + 1;
    } else {
      i = after;
    }
  }
  return out;
}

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

}  // namespace

std::string ConvertShortMarkers(std::string text) {
  if (text.find('\x01') == std::string::npos) return text;
  for (size_t i = 0; i < text.size(); ++i) {
    // A 0x01 as the last byte has no code to read and is kept as it is.
    if (text[i] != '\x01' || i + 1 >= text.size()) continue;
    const uint8_t code = static_cast<uint8_t>(text[i + 1]);
    for (const ShortMarkerHead& head : kShortMarkerHeads) {
      // Codes with no entry in the table are left unchanged.
      if (head.shortCode != code) continue;
      // The marker grows from two bytes to three. For code 0x02 (length 6), i moves on to i + 7,
      // just past the marker's seven bytes.
      text.replace(i, 2, std::string{'\x01', static_cast<char>(head.length), static_cast<char>(head.code)});
      // Lands after the marker's arguments with the loop's own step.
      i += head.length;
      break;
    }
  }
  return text;
}
