// The description of a device filter run over the w x h rectangle at the source's top-left corner, as the front
// end hands it to a back end before planning the passes: no blend graph, no down-scale, written at the
// destination's top-left corner.
#pragma once

#include "library/graphics/image_filter.h"

inline GRAPHFILTER_INFO DeviceFilterInfo(int source, int destination, int type, int w, int h) {
  GRAPHFILTER_INFO info{};
  info.deviceFlag = 1;
  info.type = type;
  info.source = source;
  info.destination = destination;
  info.blendGraph = -1;
  info.sourceX2 = w;
  info.sourceY2 = h;
  info.scaleFactor = 1;
  return info;
}
