/*
 * Writes pixels to image files: a region of the current draw target, a region of a graph, or every
 * face and mip level of a texture graph as one DDS file. The narrow-name entry points widen the
 * name and call the wide ones. Each wide one builds or locks a BASEIMAGE, passes it to SaveByType,
 * and releases or unlocks it on every path.
 */
#include "library/graphics/graph_save.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/image/base_image.h"
#include "library/image/base_image_copy.h"
#include "library/image/base_image_pixel.h"
#include "library/image/dds_file.h"
#include "library/image/image_savers.h"

#include <algorithm>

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

int SaveScreenFlippedVertically = 0;

int SaveDrawTargetToWideFile(int x1, int y1, int x2, int y2, const char16_t* name, int type, int jpegQuality,
                             int jpegSampling, int pngLevel) {
  // The right and bottom edges are exclusive and must lie within the draw target. For example, x1
  // 10 and x2 110 give an image 100 pixels wide, while x2 equal to x1 is refused.
  if (!name || x1 < 0 || x1 >= x2 || x2 > DrawSettings.drawTargetWidth || y1 < 0 || y1 >= y2 ||
      y2 > DrawSettings.drawTargetHeight) {
    return -1;
  }
  BASEIMAGE image{};
  if (AllocXRGB8BaseImage(x2 - x1, y2 - y1, &image) < 0) return -1;
  int result = CopyDrawTargetToImage(x1, y1, x2, y2, &image);
  // The image is already a copy of the target, so it is flipped in place.
  const int target = DrawSettings.renderTargetGraph[0];
  // The flip applies only when the global switch is on and the first render target is one of the
  // two values -2 or -4.
  if (result == 0 && SaveScreenFlippedVertically != 0 && (target == -2 || target == -4)) {
    result = FlipBaseImageVertically(&image) < 0 ? -1 : 0;
  }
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
  // The PNG level of -1 is never used, because a JPEG save reads only quality and sampling.
  return SaveDrawTargetToFile(x1, y1, x2, y2, name, GRAPH_SAVE_JPEG, quality, sampling, -1);
}

namespace {

// Every mip level of every face of a device graph's image into one DDS file.
int SaveGraphLevelsToDds(int graph, const GRAPH_HANDLE_DATA* g, const char16_t* name) {
  // A cube map has six faces and anything else has one. A mip count of 0 still saves one level.
  const int faces = g->image->format.cubeMap ? 6 : 1;
  const int levels = std::max(1, g->image->mipCount);
  const size_t count = static_cast<size_t>(faces) * static_cast<size_t>(levels);
  auto* images = static_cast<BASEIMAGE*>(TrackedAllocZero(sizeof(BASEIMAGE) * count, __FILE__, __LINE__));
  if (!images) {
    LogWriteTextUTF16LE(
        u"描画対象にできるグラフィックハンドル保存処理で使用する BASEIMAGE 構造体配列を保存するためのメモリの確保に失敗しました\n");
    return -1;
  }
  auto releaseAll = [&] {
    for (size_t i = 0; i < count; ++i) {
      if (images[i].pixels) ReleaseBaseImage(&images[i]);
    }
    TrackedFree(images);
  };
  for (int face = 0; face < faces; ++face) {
    for (int level = 0; level < levels; ++level) {
      int w = 0, h = 0;
      Graphics_GetMipLevelSize(g->width, g->height, level, &w, &h);
      const RECT r{0, 0, w, h};
      BASEIMAGE locked{};
      if (Graphics_LockDrawScreenBuffer(&r, &locked, graph, face, level, 1, 0) < 0) {
        releaseAll();
        return -1;
      }
      // Images are stored face by face with their levels in order: with 3 levels, face 2 level 1
      // goes to index 7.
      BASEIMAGE& copy = images[static_cast<size_t>(face) * levels + level];
      const bool made = AllocBaseImageByFormat(w, h, &locked.format, &copy) == 0 &&
                        CopyBaseImage(0, 0, &locked, &copy) == 0;
      // The buffer is unlocked before the copy result is checked, so a failed copy never leaves it
      // locked.
      Graphics_UnlockDrawScreenBuffer();
      if (!made) {
        LogWriteTextUTF16LE(u"描画対象にできるグラフィックハンドル保存処理で使用するメモリの確保に失敗しました\n");
        releaseAll();
        return -1;
      }
    }
  }
  // The cube flag and the level count tell the DDS writer how to read the flat array.
  const int result = SaveBaseImageToDds(name, images, faces == 6 ? 1 : 0, levels);
  releaseAll();
  return result;
}

}  // namespace

int SaveGraphToWideFile(int graph, int x1, int y1, int x2, int y2, const char16_t* name, int type, int jpegQuality,
                        int jpegSampling, int pngLevel) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g || !g->image || !name) return -1;
  const bool whole = x1 == 0 && y1 == 0 && x2 == g->width && y2 == g->height;
  // A DDS request covering an entire texture graph is sent to the all-levels path before the
  // bounds check, which applies only to the single-region path.
  if (type == GRAPH_SAVE_DDS && whole && g->image->format.texture) return SaveGraphLevelsToDds(graph, g, name);
  if (x1 < 0 || x1 >= x2 || x2 > g->width || y1 < 0 || y1 >= y2 || y2 > g->height) return -1;
  // A view on the graph's pixels (or the device's readable copy): the savers only read it.
  const RECT r{x1, y1, x2, y2};
  BASEIMAGE view{};
  if (Graphics_LockDrawScreenBuffer(&r, &view, graph, 0, 0, 1, 0) < 0) return -1;
  const int result = SaveByType(name, &view, type, jpegQuality, jpegSampling, pngLevel);
  // Unlocking comes after the save, because the savers read directly from the locked view.
  Graphics_UnlockDrawScreenBuffer();
  return result;
}

int SaveGraphToFile(int graph, int x1, int y1, int x2, int y2, const char* name, int type, int jpegQuality,
                    int jpegSampling, int pngLevel) {
  return WithWideName(name, [&](const char16_t* wide) {
    return SaveGraphToWideFile(graph, x1, y1, x2, y2, wide, type, jpegQuality, jpegSampling, pngLevel);
  });
}

int SaveGraphAsPng(int x1, int y1, int x2, int y2, int graph, const char* name, int level) {
  // The coordinates come before the graph here. The fixed JPEG quality 80 and sampling 1 have no
  // effect, because a PNG save uses only the level.
  return SaveGraphToFile(graph, x1, y1, x2, y2, name, GRAPH_SAVE_PNG, 80, 1, level);
}
