/*
 * Parses picture names without loading anything. StartsAt and StartsWith bound every comparison by
 * position, and ReadDecimalAt turns a run of digits into a saturated int32. ReadShapeKeyword and
 * ReadCutPrefix use them to pick a shape keyword or to split the cut prefix into its numbers and a
 * file name.
 */
#include "runtime/picture_table/picture_show_names.h"

#include <limits>

namespace {

bool StartsAt(const std::string& text, size_t position, const char* part) {
  const std::string p(part);
  // The test position <= size keeps compare from throwing out_of_range when the position lies past
  // the end of the name.
  return position <= text.size() && text.compare(position, p.size(), p) == 0 && text.size() - position >= p.size();
}

bool StartsWith(const std::string& text, const char* part) { return StartsAt(text, 0, part); }

}  // namespace

int32_t ReadDecimalAt(const std::string& text, size_t position) {
  int64_t value = 0;
  // Stops at the first non-digit or at the end; a position past the end runs no step and yields 0.
  for (size_t i = position; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // value is at most INT32_MAX before each step, so value * 10 + 9 fits in int64. For example,
    // "9999999999" stops at its tenth digit with 2147483647.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

PictureShapeKeyword ReadShapeKeyword(const std::string& name) {
  PictureShapeKeyword shape;
  bool outlineTest = false;
  // The tests run in this order, and the first prefix that matches picks the kind.
  if (StartsWith(name, "<SQUARE>")) {
    shape.shapeKind = 0;
    outlineTest = true;
  } else if (StartsWith(name, "<LINE>")) {
    shape.shapeKind = 1;
  } else if (StartsWith(name, "<CIRCLE>")) {
    shape.shapeKind = 2;
    outlineTest = true;
  } else if (StartsWith(name, "<TRI-")) {
    shape.shapeKind = 3;
    outlineTest = true;
    static const char* const kDirections[] = {"DOWN>", "LEFT>", "RIGHT>", "UP>"};
    for (int32_t d = 0; d < 4; ++d) {
      // The direction name must begin right after "<TRI-"; for example, "<TRI-LEFT>" gives
      // direction 2.
      if (StartsAt(name, 5, kDirections[d])) {
        shape.setsDirection = true;
        shape.direction = d + 1;
        break;
      }
    }
    shape.badTriangle = !shape.setsDirection;
  } else if (name.size() == 15 && (StartsWith(name, "<GRADX-") || StartsWith(name, "<GRADY-"))) {
    shape.shapeKind = name[5] == 'X' ? 4 : 5;
    shape.setsDirection = true;
    // Digits at 7-9 and 11-13 are joined, so "<GRADX-123-456>" gives 123456; a non-digit cuts the
    // number short at that point.
    shape.direction = ReadDecimalAt(name.substr(7, 3) + name.substr(11, 3), 0);
  } else {
    // With no keyword, known stays false and every other field keeps its default.
    return shape;
  }
  shape.known = true;
  shape.outline = outlineTest && name.find("FRAME") != std::string::npos;
  return shape;
}

bool HasCutPrefix(const std::string& name) { return StartsWith(name, "<CUT/X") && name.size() >= 14; }

PictureCutPrefix ReadCutPrefix(const std::string& name) {
  PictureCutPrefix cut;
  constexpr size_t npos = std::string::npos;
  // The numbers are read as written; two non-negative int32 values always have an int32 difference.
  const size_t p1 = name.find('-', 6);
  // For example, "<CUT/X10-50/Y20-80>a.png" gives cutX 10, cutWidth 40, cutY 20, cutHeight 60 and
  // file "a.png".
  cut.cutX = ReadDecimalAt(name, 6);
  const size_t p2 = p1 == npos ? npos : name.find("/Y", p1 + 1);
  // With no "-" after x1, the width becomes 0 - cutX.
  cut.cutWidth = (p1 == npos ? 0 : ReadDecimalAt(name, p1 + 1)) - cut.cutX;
  const size_t p3 = p2 == npos ? npos : name.find('-', p2 + 2);
  cut.cutY = p2 == npos ? 0 : ReadDecimalAt(name, p2 + 2);
  const size_t p4 = p3 == npos ? npos : name.find('>', p3 + 1);
  cut.cutHeight = (p3 == npos ? 0 : ReadDecimalAt(name, p3 + 1)) - cut.cutY;
  // Without the closing ">", closed stays false and file stays empty.
  if (p4 != npos) {
    cut.closed = true;
    cut.file = name.substr(p4 + 1);
  }
  return cut;
}
