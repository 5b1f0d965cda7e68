#include "library/model/model_builtin_graphs.h"

#include "library/core/handle.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graph_restore.h"
#include "library/image/base_image.h"
#include "library/model/model_system.h"

#include <cstring>

namespace {

// A TGA file of image type 10 (run-length coded true colour), top row first, whose pixel at (x, y) is
// pixel(x, y) as 0xAARRGGBB; bits is 24 or 32 (with 8 alpha bits). Runs never cross a row and hold at most 128
// pixels; the file ends with the version 2 footer.
template <typename PixelOf>
std::vector<uint8_t> RunLengthTga(int width, int height, int bits, PixelOf pixel) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 10;
  out[12] = static_cast<uint8_t>(width);
  out[13] = static_cast<uint8_t>(width >> 8);
  out[14] = static_cast<uint8_t>(height);
  out[15] = static_cast<uint8_t>(height >> 8);
  out[16] = static_cast<uint8_t>(bits);
  out[17] = static_cast<uint8_t>(0x20 | (bits == 32 ? 8 : 0));
  const int bytes = bits / 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      const uint32_t p = pixel(x, y);
      int run = 1;
      while (x + run < width && run < 128 && pixel(x + run, y) == p) ++run;
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(p >> (8 * i)));
      x += run;
    }
  }
  for (int i = 0; i < 8; ++i) out.push_back(0);  // no extension area, no developer directory
  static const char kSignature[] = "TRUEVISION-XFILE.";
  out.insert(out.end(), kSignature, kSignature + sizeof(kSignature));
  return out;
}

int MakeFromImage(const std::vector<uint8_t>& image, int transparentColorNotApplied) {
  GRAPH_LOAD_PARAM param;
  Graphics_InitGraphLoadParam(&param);
  Graphics_InitGraphCreateParamDefault(&param.createParam, 32, 1, 0);
  param.transparentColorNotApplied = transparentColorNotApplied;
  return MakeGraphFromMemoryImageWithParam(&param, 0, -1, image.data(), static_cast<int32_t>(image.size()), nullptr,
                                           0, 1, 0, 0);
}

// Keeps the graph in its module handle, which the handle manager sets back to -1 when the graph is deleted;
// the graph is deleted at device loss, so the next request makes it again. The result of the mark.
int KeepBuiltIn(int* slot, int graph) {
  *slot = graph;
  if (graph < 0) return -1;
  HandleSetLostFlag(graph, slot);
  return SetGraphDeleteOnLost(graph, 1);
}

}  // namespace

const std::vector<uint8_t>& MDL_WhiteTextureImage() {
  static const std::vector<uint8_t> image = RunLengthTga(8, 8, 32, [](int, int) { return 0xFFFFFFFFu; });
  return image;
}

const std::vector<uint8_t>& MDL_BlackTextureImage() {
  static const std::vector<uint8_t> image = RunLengthTga(8, 8, 24, [](int, int) { return 0u; });
  return image;
}

const std::vector<uint8_t>& MDL_DefaultToonImage() {
  static const std::vector<uint8_t> image =
      RunLengthTga(256, 8, 24, [](int x, int) { return 0x555555u * static_cast<uint32_t>(x / 64); });
  return image;
}

int MDL_CreateGradationGraph() {
  BASEIMAGE image;
  std::memset(&image, 0, sizeof(image));
  if (AllocXRGB8BaseImage(256, 8, &image) < 0) return -1;
  for (int y = 0; y < 8; ++y) {
    auto* row = static_cast<uint8_t*>(image.pixels) + static_cast<size_t>(y) * image.pitch;
    for (int x = 0; x < 256; ++x) {
      row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = static_cast<uint8_t>(x);
      row[x * 4 + 3] = 0xFF;
    }
  }
  GRAPH_LOAD_PARAM param;
  Graphics_InitGraphLoadParam(&param);
  Graphics_InitGraphCreateParamDefault(&param.createParam, 32, 1, 0);
  param.transparentColorNotApplied = 1;
  const int graph = MakeGradationGraphWithParam(&param, 0, -1, &image, nullptr, 1, 0, 0, nullptr);
  ReleaseBaseImage(&image);
  return graph;
}

int MDL_GetBuiltInToonGraph(int toonIndex) {
  if (toonIndex == -2) {
    if (ModelSystem.gradationGraph < 0) KeepBuiltIn(&ModelSystem.gradationGraph, MDL_CreateGradationGraph());
    return ModelSystem.gradationGraph;
  }
  if (toonIndex == -1) {
    if (ModelSystem.defaultToonGraph < 0) KeepBuiltIn(&ModelSystem.defaultToonGraph, MakeFromImage(MDL_DefaultToonImage(), 1));
    return ModelSystem.defaultToonGraph;
  }
  return -1;
}

int MDL_CreateNoTextureGraphs() {
  KeepBuiltIn(&ModelSystem.whiteGraph, MakeFromImage(MDL_WhiteTextureImage(), 0));
  return KeepBuiltIn(&ModelSystem.blackGraph, MakeFromImage(MDL_BlackTextureImage(), 0));
}
