// What a show reads from a picture's name before it loads anything: the shape keywords of window pictures
// ("<SQUARE>", "<LINE>", "<CIRCLE>", "<TRI-...>", the gradients) and the cut prefix of image pictures
// ("<CUT/X" x1 "-" x2 "/Y" y1 "-" y2 ">" file). Names come from game data: every read stays inside the name.
#pragma once

#include <cstdint>
#include <string>

struct PictureShapeKeyword {
  bool known = false;         // false: no keyword matched, the show reports it and erases the picture
  int32_t shapeKind = -1;     // 0 box, 1 line, 2 ellipse, 3 triangle, 4 horizontal and 5 vertical gradient
  bool setsDirection = false;  // false: the picture keeps its direction
  int32_t direction = -1;      // triangle 1 down, 2 left, 3 right, 4 up; gradient: the six digits as a number
  bool badTriangle = false;    // "<TRI-" without a direction it knows: reported, direction kept
  bool outline = false;        // "FRAME" in the name of a box, ellipse or triangle
};

PictureShapeKeyword ReadShapeKeyword(const std::string& name);

struct PictureCutPrefix {
  int32_t cutX = 0, cutWidth = 0, cutY = 0, cutHeight = 0;
  bool closed = false;  // a ">" ended the prefix; `file` is what follows it
  std::string file;
};

// True for a name that carries a cut prefix: "<CUT/X" and at least 14 characters.
bool HasCutPrefix(const std::string& name);
// Reads the prefix left to right. A delimiter that is missing makes every number after it 0.
PictureCutPrefix ReadCutPrefix(const std::string& name);
// The decimal number whose digits start at `position`, up to the first non-digit: 0 when there is none or the
// position is past the end; a number too large for int32 stops at its largest value.
int32_t ReadDecimalAt(const std::string& text, size_t position);
