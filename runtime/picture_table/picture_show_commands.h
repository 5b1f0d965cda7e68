// The show-picture commands: one show over every number of a range, taking the record that is there or inserting
// one in sorted place, each record getting the same operands and noting which event showed it.
#pragma once

#include <cstdint>
#include <string>

// A range of more numbers than this is refused with the range report: nothing is shown.
inline constexpr int64_t kMaxPicturesPerShow = 100000;

// The ordinary form (an image split into patterns, a window skin or a shape), in the order of
// Game_PictureEntry::Show.
struct PictureShowOperands {
  int32_t splitX = 1, splitY = 1;  // cells of an image; width and height in pixels of a window or shape
  int32_t x = 0, y = 0;
  int32_t pattern = 1;   // counted from 1
  int32_t opacity = 255;
  int32_t flags = 0;     // bits 0-3 blend (15 unchanged), 0x100 follows the map, 0x200 tiles a window's edges
  int32_t frames = 0;    // 1/60 s
  int32_t zoomX = 100, zoomY = 100;  // percent
  int32_t angle = 0;     // tenths of a degree
  int32_t origin = 0;    // 0 top-left ... 6 bottom-centre
  int32_t colour = 0x1000000;  // red, green, blue percent in bits 16-23, 8-15, 0-7; bit 24 keeps the colour
  int32_t delay = 0;     // frames before the show runs
};

// The extended form: an image placed by its four corners (top-left, top-right, bottom-left, bottom-right).
struct PictureShowExtendedOperands {
  int32_t splitX = 1, splitY = 1;
  int32_t cornerX[4] = {0, 0, 0, 0};
  int32_t cornerY[4] = {0, 0, 0, 0};
  int32_t pattern = 1, opacity = 255, flags = 0, frames = 0, zoomX = 100, zoomY = 100, angle = 0, origin = 0;
  int32_t colour = 0x1000000, delay = 0;
};

// The string form.
struct PictureStringOperands {
  int32_t x = 0, y = 0;
  int32_t pattern = 1, opacity = 255, flags = 0, frames = 0, zoomX = 100, zoomY = 100, angle = 0, origin = 0;
  int32_t colour = 0x1000000, delay = 0;
};

void ShowPicture(const int32_t& first, const int32_t& last, const std::string& name,
                 const PictureShowOperands& operands, bool relative, bool window);
void ShowPictureExtended(const int32_t& first, const int32_t& last, const std::string& name,
                         const PictureShowExtendedOperands& operands, bool relative);
// `text` has its text codes expanded already.
void ShowStringPicture(const int32_t& first, const int32_t& last, const std::string& text,
                       const PictureStringOperands& operands, bool relative);
