// A graphics front end for the font tests: the font module's table of graphics calls filled with fakes, so that
// the texture cache can be laid out and checked byte for byte without a device (hardware rendering "forced"),
// and the built-in font's sheet is cut into cells the test can look at.
#pragma once

#include "library/font/font_graphics_calls.h"
#include "library/image/base_image.h"
#include "library/image/image_load.h"
#include "platform/include/windows_types.h"

#include <cstdint>
#include <vector>

namespace font_fake {

struct FakeGraphics {
  int hardware = 1;
  int deviceReady = 1;
  int maxTexture = 4096;
  int screenWidth = 640, screenHeight = 480;
  int nextGraph = 100;
  struct Graph {
    int handle, width, height, bits, alphaChannel, alphaTest;
    int derivedFrom = -1;
    RECT derivedRect{};
    int* lostFlag = nullptr;
  };
  std::vector<Graph> graphs;
  std::vector<std::pair<int, RECT>> transfers;   // graph, rectangle of each transfer
  std::vector<int> deleted;
  // The sheet cut by MakeDivGraphsFromMemoryImage: the decoded image and the cells' handles.
  BASEIMAGE sheet{};
  std::vector<int> cellHandles;

  Graph* Find(int handle) {
    for (Graph& g : graphs) {
      if (g.handle == handle) return &g;
    }
    return nullptr;
  }
};

inline FakeGraphics& Fake() {
  static FakeGraphics fake;
  return fake;
}

inline void Install(bool hardware) {
  Fake() = FakeGraphics{};
  Fake().hardware = hardware ? 1 : 0;
  FontGraphicsCalls = FONT_GRAPHICS_CALLS{
      [] { return 32; },
      [](int handle, int) {
        Fake().deleted.push_back(handle);
        return 0;
      },
      [] { return Fake().hardware; },
      [] { return Fake().deviceReady; },
      [] { return Fake().maxTexture; },
      [](int* w, int* h) {
        *w = Fake().screenWidth;
        *h = Fake().screenHeight;
        return 0;
      },
      nullptr,
      [](int w, int h, int bits, int alphaChannel, int alphaTest, int) {
        const int handle = Fake().nextGraph++;
        Fake().graphs.push_back({handle, w, h, bits, alphaChannel, alphaTest});
        return handle;
      },
      [](int source, int x, int y, int w, int h) {
        const int handle = Fake().nextGraph++;
        FakeGraphics::Graph g{handle, w, h, 0, 0, 0};
        g.derivedFrom = source;
        g.derivedRect = RECT{x, y, x + w, y + h};
        Fake().graphs.push_back(g);
        return handle;
      },
      [](int graph, int* flag) {
        if (auto* g = Fake().Find(graph)) g->lostFlag = flag;
        return 0;
      },
      [](int graph, int* w, int* h) {
        auto* g = Fake().Find(graph);
        if (!g) return -1;
        *w = g->width;
        *h = g->height;
        return 0;
      },
      [](const BASEIMAGE*, const RECT* rect, int graph) {
        Fake().transfers.push_back({graph, *rect});
        return 0;
      },
      [](int graph, int* w, int* h) {
        *w = graph >= 1000 ? 8 : 0;
        *h = graph >= 1000 ? 16 : 0;
        return 0;
      },
      [](const void* image, int size, int count, int, int, int, int, int* handles) {
        if (LoadBaseImageOrDIBDefault(nullptr, image, size, 1, 0, 0, 1, &Fake().sheet, nullptr, nullptr) < 0) return -1;
        for (int i = 0; i < count; ++i) handles[i] = 1000 + i;
        Fake().cellHandles.assign(handles, handles + count);
        return 0;
      },
  };
}

inline void Uninstall() { FontGraphicsCalls = FONT_GRAPHICS_CALLS{}; }

}  // namespace font_fake
