// A recording fake of the library drawing calls the map makes, and fake graphics entered straight into the
// graphic table (so that no file is read and no library is started): each graph handle is 1000 x entry + cell,
// and its size is answered from the entry's image size.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "runtime/map/map_draw_calls.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/services/text_helpers.h"

namespace map_draw_test {

struct Recorder {
  std::vector<std::string> calls;
  std::map<int, std::pair<int, int>> sizes;
  int nextDerived = 900000;
};

inline Recorder& Record() {
  static Recorder recorder;
  return recorder;
}

inline MapDrawCalls RecordingCalls() {
  MapDrawCalls calls{};
  calls.drawGraphAt = [](int x, int y, int graph, int) {
    Record().calls.push_back(FormatText("at %d %d g%d", x, y, graph));
    return 0;
  };
  calls.drawGraphRect = [](int x, int y, int sx, int sy, int w, int h, int graph, int, int, int) {
    Record().calls.push_back(FormatText("rect %d %d from %d %d size %d %d g%d", x, y, sx, sy, w, h, graph));
    return 0;
  };
  calls.drawGraphStretched = [](int x1, int y1, int x2, int y2, int graph, int) {
    Record().calls.push_back(FormatText("stretch %d %d %d %d g%d", x1, y1, x2, y2, graph));
    return 0;
  };
  calls.drawGraphStretchedF = [](float x1, float y1, float x2, float y2, int graph, int) {
    Record().calls.push_back(FormatText("stretchF %.1f %.1f %.1f %.1f g%d", x1, y1, x2, y2, graph));
    return 0;
  };
  calls.selectDrawBlendMode = [](int mode, int param) {
    Record().calls.push_back(FormatText("blend %d %d", mode, param));
    return 0;
  };
  calls.setDrawBrightness = [](int r, int g, int b) {
    Record().calls.push_back(FormatText("bright %d %d %d", r, g, b));
    return 0;
  };
  calls.setDrawFilterMode = [](int mode) {
    Record().calls.push_back(FormatText("filter %d", mode));
    return 0;
  };
  calls.switchMaskDrawing = [](int on) {
    Record().calls.push_back(FormatText("mask %d", on));
    return 0;
  };
  calls.deriveGraphFromRect = [](int x, int y, int w, int h, int source) {
    const int handle = Record().nextDerived++;
    Record().calls.push_back(FormatText("derive %d %d %d %d g%d -> g%d", x, y, w, h, source, handle));
    return handle;
  };
  calls.deleteGraphHandle = [](int handle) {
    Record().calls.push_back(FormatText("delete g%d", handle));
    return 0;
  };
  calls.queryGraphSize = [](int handle, int* w, int* h) {
    auto found = Record().sizes.find(handle);
    if (found == Record().sizes.end()) return -1;
    *w = found->second.first;
    *h = found->second.second;
    return 0;
  };
  return calls;
}

// Enters `name` as an image of width x height cut into across x down cells.
inline int FakeGraphic(const std::string& name, int width, int height, int across, int down) {
  const int index = static_cast<int>(GraphicTable.entries.size());
  std::vector<int32_t> handles;
  for (int cell = 0; cell <= across * down; ++cell) handles.push_back(1000 * (index + 1) + cell);
  GraphicTable.entries.push_back(handles);
  GraphicTable.nameIndex[name] = index;
  GraphicTable.cellsAcross.push_back(across);
  GraphicTable.cellsDown.push_back(down);
  Record().sizes[1000 * (index + 1)] = {width, height};
  return index;
}

// Only the calls that draw a graph.
inline std::vector<std::string> Draws() {
  std::vector<std::string> draws;
  for (const std::string& call : Record().calls) {
    if (call.rfind("at ", 0) == 0 || call.rfind("rect ", 0) == 0 || call.rfind("stretch", 0) == 0) {
      draws.push_back(call);
    }
  }
  return draws;
}

}  // namespace map_draw_test
