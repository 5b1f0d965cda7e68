// The two full-screen image layers of the map: the panorama behind everything and the fog over tiles and
// characters. Each repeats one image endlessly, scrolls by its own speed (eighth pixels a frame), follows the
// map's scroll through a divisor (parallax), its shake and its zoom, and applies the settings that event
// commands change (number, speeds, text) the next time it is drawn.
#pragma once

#include <cstdint>
#include <string>

enum class ScrollLayerKind { Panorama, Fog };

struct Game_ScrollLayer {
  ScrollLayerKind kind = ScrollLayerKind::Panorama;
  int32_t appliedNumber = -1;
  int32_t graphic = -1;  // graphic-table index
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t drawnX = 0;  // eighths of a pixel
  int32_t drawnY = 0;
  int32_t accumulatedX = 0;
  int32_t accumulatedY = 0;

  explicit Game_ScrollLayer(ScrollLayerKind layerKind = ScrollLayerKind::Panorama) : kind(layerKind) {}
  // Applied number -1, no graphic, sizes, offsets and sums 0.
  void Reset();
  // Applies the number setting.
  void ChangeByNumber();
  // Applies the layer's text (file name, then optional lines of x speed, y speed and divisor).
  void ChangeByText();
  // One frame's scroll step.
  void Scroll();
  // Re-applies changed settings, then draws.
  void Draw();
};

// The layer settings that are not system-state fields: the fog's text with its flag and both divisors (the
// panorama's text, divisor and flag are the map's, runtime/map/map_services.h).
extern std::string FogText;
extern bool FogTextFlag;
extern int32_t FogDivisor;

// The layers that system variables 66 and 61 change at once; null while no map scene exists.
extern Game_ScrollLayer* PanoramaLayer;
extern Game_ScrollLayer* FogLayer;
