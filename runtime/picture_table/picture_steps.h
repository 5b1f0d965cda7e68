// Small steps that the shows, moves, update, drawing and reloads of pictures share.
#pragma once

#include "runtime/picture_table/picture_entry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The shown value of a running change: target + (previous - target) x left / duration, with a duration below 1
// counted as 1 (saves carry it unchecked). The integer form multiplies first and truncates toward zero.
inline double InterpReal(double target, double previous, int32_t left, int32_t duration) {
  return target + (previous - target) * left / std::max(1, duration);
}
inline int32_t InterpInt(int32_t target, int32_t previous, int32_t left, int32_t duration) {
  return static_cast<int32_t>(target + (int64_t(previous) - target) * left / std::max(1, duration));
}

// Picture angles are kept in tenths of a degree.
inline constexpr double kTenthDegreeToRadian = 3.1415926535 / 1800;

// A real truncated toward zero and saturated to the int32 range.
inline int32_t TruncToInt(double v) {
  return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// A change that has run out: what the picture shows becomes its targets (the four corners, or x and y).
void SettleAtTargets(Game_PictureEntry& p, bool corners);
// The running change brought to the present frame, one frame's time on: while it still runs (frames left above
// 0, returned), what the picture shows now becomes its previous values, except the angle, which shows and moves
// round differently and so bring on themselves; once it has ended, everything settles at its targets.
int32_t CatchUpToPresent(Game_PictureEntry& p, bool corners);

// The colour offsets of a packed colour operand (R x 65536 + G x 256 + B percent): trunc((percent - 100) x 2.55)
// each, with signed division and remainder.
void UnpackColourOffsets(int32_t colour, int32_t& red, int32_t& green, int32_t& blue);
// A packed colour operand of three channel percentages, each kept within 0..200.
inline int32_t PackColourPercents(int64_t red, int64_t green, int64_t blue) {
  auto channel = [](int64_t percent) { return static_cast<int32_t>(std::clamp<int64_t>(percent, 0, 200)); };
  return channel(red) * 65536 + channel(green) * 256 + channel(blue);
}
// Bit 24 of a colour operand keeps the colour.
inline constexpr int32_t kKeepColour = 0x1000000;
inline bool ColourKept(int32_t colour) { return (colour & kKeepColour) != 0; }

// The part of the width (height) that lies left of (above) the anchor point of an origin kind: 0 top-left,
// 1 centre, 2 bottom-left, 3 top-right, 4 bottom-right, 5 top-centre, 6 bottom-centre; any other kind is 0.
double OriginFractionX(int32_t originKind);
double OriginFractionY(int32_t originKind);

// False after the pattern-too-large report: an image picture with cells whose pattern lies beyond them.
bool PatternFits(const Game_PictureEntry& picture);

// Drops the picture's private filter copy but keeps its filter list, so that the filters can be applied again:
// with deleteCopy the copy and its cells are deleted (they are the picture's own), without it they are only
// forgotten (a copied record shares its source's). The picture shows its own image and cells again.
void DiscardFilterCopy(Game_PictureEntry& picture, bool deleteCopy);
// Every filter of the list applied again, in order, on a new copy.
void ReapplyFilters(Game_PictureEntry& picture);
