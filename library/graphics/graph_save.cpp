#include "library/graphics/graph_save.h"

#include "library/core/tracked_memory.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/image/base_image.h"
#include "library/image/dds_file.h"
#include "library/image/image_savers.h"

namespace {

// The saver's own result decides: a file that could not be written is a failure, not a success.
int SaveByType(const char16_t* name, BASEIMAGE* image, int type, int quality, int sampling, int level) {
  int result = 0;
  switch (type) {
    case GRAPH_SAVE_BMP: result = SaveBaseImageToBmp(name, image); break;
    case GRAPH_SAVE_JPEG: result = SaveBaseImageToJpeg(name, image, quality, sampling); break;
    case GRAPH_SAVE_PNG: result = SaveBaseImageToPng(name, image, level); break;
    case GRAPH_SAVE_DDS: result = SaveBaseImageToDds(name, image, 0, 1); break;
    default: return 0;
  }
  return result < 0 ? -1 : 0;
}

template <class F>
int WithWideName(const char* name, F f) {
  if (!name) return -1;
  char16_t local[256];
  char16_t* allocated = nullptr;
  const char16_t* wide = Graphics_WidenFileName(name, local, sizeof local, &allocated);
  if (!wide) return -1;
  const int result = f(wide);
  if (allocated) TrackedFree(allocated);
  return result;
}

}  // namespace

int SaveDrawTargetToWideFile(int x1, int y1, int x2, int y2, const char16_t* name, int type, int jpegQuality,
                             int jpegSampling, int pngLevel) {
  if (!name || x1 < 0 || x1 >= x2 || x2 > DrawSettings.drawTargetWidth || y1 < 0 || y1 >= y2 ||
      y2 > DrawSettings.drawTargetHeight) {
    return -1;
  }
  BASEIMAGE image{};
  if (AllocXRGB8BaseImage(x2 - x1, y2 - y1, &image) < 0) return -1;
  int result = CopyDrawTargetToImage(x1, y1, x2, y2, &image);
  if (result == 0) result = SaveByType(name, &image, type, jpegQuality, jpegSampling, pngLevel);
  ReleaseBaseImage(&image);
  return result;
}

int SaveDrawTargetToFile(int x1, int y1, int x2, int y2, const char* name, int type, int jpegQuality,
                         int jpegSampling, int pngLevel) {
  return WithWideName(name, [&](const char16_t* wide) {
    return SaveDrawTargetToWideFile(x1, y1, x2, y2, wide, type, jpegQuality, jpegSampling, pngLevel);
  });
}

int SaveDrawTargetAsJpeg(int x1, int y1, int x2, int y2, const char* name, int quality, int sampling) {
  return SaveDrawTargetToFile(x1, y1, x2, y2, name, GRAPH_SAVE_JPEG, quality, sampling, -1);
}

int SaveGraphToWideFile(int graph, int x1, int y1, int x2, int y2, const char16_t* name, int type, int jpegQuality,
                        int jpegSampling, int pngLevel) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g || !g->image || !name) return -1;
  if (x1 < 0 || x1 >= x2 || x2 > g->width || y1 < 0 || y1 >= y2 || y2 > g->height) return -1;
  if (g->image->format.texture) {
    BASEIMAGE image{};
    if (AllocARGB8BaseImage(x2 - x1, y2 - y1, &image) < 0) return -1;
    const RECT r{x1, y1, x2, y2};
    int result = Graphics_Api_LockDrawTarget(&r, &image, g, x2 - x1, y2 - y1) < 0 ? -1 : 0;
    if (result == 0) {
      Graphics_Api_UnlockDrawTarget();
      result = SaveByType(name, &image, type, jpegQuality, jpegSampling, pngLevel);
    }
    ReleaseBaseImage(&image);
    return result;
  }
  // A view on the graph's software image: the savers only read it.
  const MEMIMG& m = g->softImage;
  if (!IsMemImgValid(&m)) return -1;
  BASEIMAGE view{};
  view.format = *m.body->format;
  view.width = x2 - x1;
  view.height = y2 - y1;
  view.pitch = m.body->pitch;
  view.pixels = m.pixels + static_cast<ptrdiff_t>(y1) * m.body->pitch + static_cast<ptrdiff_t>(x1) *
                                                                          m.body->format->bytesPerPixel;
  return SaveByType(name, &view, type, jpegQuality, jpegSampling, pngLevel);
}

int SaveGraphToFile(int graph, int x1, int y1, int x2, int y2, const char* name, int type, int jpegQuality,
                    int jpegSampling, int pngLevel) {
  return WithWideName(name, [&](const char16_t* wide) {
    return SaveGraphToWideFile(graph, x1, y1, x2, y2, wide, type, jpegQuality, jpegSampling, pngLevel);
  });
}

int SaveGraphAsPng(int x1, int y1, int x2, int y2, int graph, const char* name, int level) {
  return SaveGraphToFile(graph, x1, y1, x2, y2, name, GRAPH_SAVE_PNG, 80, 1, level);
}
