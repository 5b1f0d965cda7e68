// Small rules of directions and positions that the moves, the map events' starts and the player share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// The change of x and of y of a step of `s` half cells in numeric-keypad direction `dir` (0 for none).
inline int32_t StepX(int32_t dir, int32_t s) {
  return (dir == 3 || dir == 6 || dir == 9) ? s : (dir == 1 || dir == 4 || dir == 7) ? -s : 0;
}
inline int32_t StepY(int32_t dir, int32_t s) {
  return (dir == 1 || dir == 2 || dir == 3) ? s : (dir == 7 || dir == 8 || dir == 9) ? -s : 0;
}

// The shortest of d, d - size, d + size on a looping axis.
inline int32_t LoopDistance(int32_t d, int32_t size, bool loops) {
  if (!loops) return d;
  if (std::abs(d - size) < std::abs(d)) d -= size;
  if (std::abs(d + size) < std::abs(d)) d += size;
  return d;
}

// System variables of the point, in pixels from the screen's middle, where the camera keeps the player.
inline constexpr int32_t kCameraOffsetXVariable = 131;
inline constexpr int32_t kCameraOffsetYVariable = 132;
// The system variable of the shadow number that the player and its followers take.
inline constexpr int32_t kShadowVariable = 36;

// The scroll position on one axis, in quarter pixels, that puts the centre of a character at half cell `cell`
// where the camera keeps the player (`offset` the camera offset of that axis), kept inside a map that does not
// loop.
inline int64_t CameraScrollTarget(int32_t cell, int64_t tile, int64_t screen, int32_t offset, int32_t mapTiles,
                                  bool loops) {
  int64_t target = 2 * ((int64_t{cell} + 1) * tile - screen - 2 * int64_t{offset});
  if (!loops) target = std::max<int64_t>(std::min(target, (mapTiles * tile - screen) * 4), 0);
  return target;
}

// Variable identifiers a map event's page or route names relative to the event: self variable `id` mod 10 and
// its own attribute `id` mod 10 of event `eventId`.
inline constexpr int32_t kMapSelfVariableBase = 1000000;
inline constexpr int32_t kRelativeMapSelfFirst = 1100000;
inline constexpr int32_t kRelativeMapSelfLast = 1199999;
inline constexpr int32_t kOwnAttributeFirst = 9190000;
inline constexpr int32_t kOwnAttributeLast = 9199999;
inline constexpr int32_t kCharacterAttributeBase = 9100000;

inline int32_t SelfVariableOfEvent(int32_t id, int32_t eventId) {
  return static_cast<int32_t>(int64_t{kMapSelfVariableBase} + int64_t{10} * eventId + id % 10);
}
// An identifier in the own-attribute range becomes the attribute of `characterId`; others stay.
inline int32_t OwnAttributeOf(int32_t id, int32_t characterId) {
  if (id < kOwnAttributeFirst || id > kOwnAttributeLast) return id;
  return static_cast<int32_t>(int64_t{kCharacterAttributeBase} + int64_t{10} * characterId + id % 10);
}
