/*
 * Turns the game's requested size into a window size, optionally snapped to the nearest standard
 * size, and turns a frames-per-second setting into a frame time unit.
 */
#include "runtime/game/screen_size.h"

#include <cstdlib>

namespace {

struct StandardSize {
  int width;
  int height;
};

constexpr StandardSize kStandardSizes[] = {{320, 240}, {640, 480}, {800, 600},  {848, 480},  {854, 480}, {960, 720},
                                           {960, 540}, {1024, 768}, {1024, 576}, {1280, 960}, {1280, 720}};

}  // namespace

ScreenSize ChooseScreenSize(int width, int height, bool snap) {
  if (snap) {
    const StandardSize* best = &kStandardSizes[0];
    int bestDistance = -1;
    for (const StandardSize& size : kStandardSizes) {
      int distance = std::abs(size.width - width) + std::abs(size.height - height);
      // Strict less-than keeps the earliest of equal distances; for example 900x500 picks 854x480
      // (distance 66) over 848x480 (distance 72).
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = &size;
      }
    }
    width = best->width;
    height = best->height;
  }
  int scale = width == 320 && height == 240 ? 2 : 1;
  return {width * scale, height * scale, scale};
}

int ComputeFrameTimeUnit(int framesPerSecond) {
  // 30 fps gives 2; 0 or less counts as 1 and gives 60; above 60 the quotient 0 is raised to 1.
  int unit = 60 / (framesPerSecond < 1 ? 1 : framesPerSecond);
  return unit < 1 ? 1 : unit;
}
