/*
 * Moves pixels into graphs. Every image transfer ends in Graphics_TransferBaseImageToGraph, which
 * checks the graph and rounds block-compressed images out to 4-pixel blocks. It decodes those
 * images when the target is a software image or the device rejects their format, then writes into
 * the software image or through the back end's texture transfer. The position forms first record
 * the graph's source offset (sourceX/sourceY and their float copies), and the loader form also
 * records restore data afterwards. Divided graphs that share one image are refilled by one
 * whole-image transfer, others one by one; the draw-target copy, the colour fill and the clip
 * helpers use the same graph records.
 */
#include "library/graphics/graph_transfer.h"

#include "library/core/log.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/software/soft_screen.h"
#include "library/image/base_image.h"
#include "library/image/base_image_shape.h"
#include "library/image/color_code.h"
#include "library/image/dxt_codec.h"
#include "library/image/mem_img.h"
#include "library/image/mem_img_shape.h"

#include <algorithm>

namespace {

// Format kinds 1 to 7 count as block-compressed; their pixels come in 4x4 blocks, which is why
// sizes and rectangles are rounded with RoundUp4.
bool IsCompressed(const BASEIMAGE& image) { return image.format.kind >= 1 && image.format.kind <= 7; }
// Rounds up to a multiple of 4: 5 gives 8&~3 = 8, 8 gives 11&~3 = 8.
int RoundUp4(int v) { return (v + 3) & ~3; }

}  // namespace

int Graphics_TransferBaseImageToGraph(const RECT* sourceRect, int destX, int destY, int graph, const BASEIMAGE* image,
                                      const BASEIMAGE* alphaImage, int blendImage, int applyTransparentColor,
                                      int wholeImage, void* asyncContext) {
  if (!GraphicsModule.graphicsInitialised || !image || !sourceRect) return -1;
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g || !g->image) return -1;
  BASEIMAGE body = *image, alpha{};
  if (alphaImage) alpha = *alphaImage;
  RECT rect = *sourceRect;
  // The image sizes and the rectangle are widened to block edges: a 10x6 image becomes 12x8, and a
  // rectangle (1,2)-(9,5) becomes (4,4)-(12,8).
  if (IsCompressed(body)) {
    body.width = RoundUp4(body.width);
    body.height = RoundUp4(body.height);
    if (alphaImage) {
      alpha.width = RoundUp4(alpha.width);
      alpha.height = RoundUp4(alpha.height);
    }
    rect = RECT{RoundUp4(rect.left), RoundUp4(rect.top), RoundUp4(rect.right), RoundUp4(rect.bottom)};
  }
  // The image and the graph must agree on being a cube map; a face image into a plain graph, or
  // the reverse, fails.
  if ((body.cubeFaceCount != 0) != (g->image->format.cubeMap != 0)) return -1;
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // An empty rectangle transfers nothing and still succeeds.
  if (width < 1 || height < 1) return 0;
  const bool software = !g->image->format.texture;
  // Decoded copies own new pixels; the caller's compressed pixels stay theirs.
  bool bodyDecoded = false, alphaDecoded = false;
  // Frees only the copies decoded here; each exit after decoding may have started calls it.
  auto release = [&] {
    if (bodyDecoded) ReleaseBaseImage(&body);
    if (alphaDecoded) ReleaseBaseImage(&alpha);
  };
  // Both flags start as usable, because the software path skips the device check and decides on
  // software alone.
  int usable = 1, alphaUsable = 1;
  if (!software) {
    Graphics_Api_CheckCompressedFormat(g->image, body.format.kind, &usable, alphaImage ? alpha.format.kind : 0,
                                       &alphaUsable);
  }
  // Decoding replaces body's pixels with a decoded copy that this function then owns. This happens
  // when a software image cannot hold blocks or the device reports the format unusable.
  if (IsCompressed(body) && (software || !usable)) {
    if (DecodeBlockCompressedImage(&body, 0) < 0) {
      LogWriteTextUTF16LE(u"標準イメージ用のメモリ確保に失敗しました\n");
      return -1;
    }
    bodyDecoded = true;
  }
  // A failure here must free the body already decoded above before returning.
  if (alphaImage && IsCompressed(alpha) && (software || !alphaUsable)) {
    if (DecodeBlockCompressedImage(&alpha, 0) < 0) {
      LogWriteTextUTF16LE(u"標準イメージ用のメモリ確保に失敗しました\n");
      release();
      return -1;
    }
    alphaDecoded = true;
  }
  int result = 0;
  if (software) {
    MEMIMG& target = g->image->softImage;
    // With wholeImage the limits and destination are image coordinates; otherwise the clip uses
    // the graph's own size and then shifts by its place in the image. Example: a graph 32 wide at
    // imageX 64, destX 10 and width 40 gives width min(40, 22) = 22 and destX 74.
    const int limitW = wholeImage ? g->image->width : g->width;
    const int limitH = wholeImage ? g->image->height : g->height;
    width = std::min(width, limitW - destX);
    height = std::min(height, limitH - destY);
    if (!wholeImage) {
      destX += g->imageX;
      destY += g->imageY;
    }
    // A negative destination or a clip that leaves nothing skips the copy, and the result stays 0.
    if (width > 0 && height > 0 && destX >= 0 && destY >= 0) {
      if (CopyBaseImageToMemImg(&body, alphaImage ? &alpha : nullptr, &target, rect.left, rect.top, width, height,
                                destX, destY, applyTransparentColor) < 0) {
        result = -1;
      }
    }
    // For a palette image, the image's transparent colour is packed in the palette's format and
    // searched for; its index becomes the key. 32-bit palettes compare the low 24 bits, others the
    // low 16; with no match, index 0 is used.
    if (result == 0 && target.body && target.body->hasPalette) {
      // Palette images key on the entry of the creation transparent colour.
      const unsigned c = g->image->transparentColor;
      const bool wide = target.body->formatIndex == MEMIMG_FORMAT_32BIT;
      const uint32_t packed = PackColorByFormat(target.body->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 0);
      uint32_t index = 0;
      for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t entry = wide ? (static_cast<uint32_t*>(target.body->paletteEntries)[i] & 0xFFFFFF)
                                    : static_cast<uint16_t*>(target.body->paletteEntries)[i];
        if (entry == (wide ? packed & 0xFFFFFF : packed & 0xFFFF)) {
          index = i;
          break;
        }
      }
      SetMemImgKeyColor(&target, index);
    }
  } else if (Graphics_Api_TransferImageToTexture(g, &rect, &body, alphaImage ? &alpha : nullptr, destX, destY,
                                                 wholeImage, blendImage, applyTransparentColor, asyncContext) < 0) {
    result = -1;
  }
  // Both paths reach here, so decoded copies are freed on success and on failure alike.
  release();
  return result;
}

int Graphics_TransferBaseImageToGraphSimple(const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                            const RECT* sourceRect, int destX, int destY, int graph,
                                            int applyTransparentColor, void* asyncContext) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g || !image || !sourceRect) return -1;
  // Records where the graph's (0,0) lies in the source: a rectangle starting at left 100 with
  // destX 20 gives sourceX 80.
  g->sourceX = sourceRect->left - destX;
  g->sourceY = sourceRect->top - destY;
  g->sourceXF = static_cast<float>(g->sourceX);
  g->sourceYF = static_cast<float>(g->sourceY);
  // No blend image, and wholeImage 0, so the destination is in graph coordinates.
  return Graphics_TransferBaseImageToGraph(sourceRect, destX, destY, graph, image, alphaImage,
                                           0, applyTransparentColor, 0,
                                           asyncContext);
}

int Graphics_TransferImageToGraphPos(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int x, int y, int graph,
                                     int applyTransparentColor, void* asyncContext) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g || !image) return -1;
  g->sourceX = x;
  g->sourceY = y;
  g->sourceXF = static_cast<float>(x);
  g->sourceYF = static_cast<float>(y);
  // The rectangle spans the whole image as if placed at (x, y), and it is written at the graph's
  // (0,0).
  const RECT rect{x, y, x + image->width, y + image->height};
  // A blend graph's texture keeps the rule in its alpha: the device transfer must know it is one, else a loaded
  // rule would arrive fully opaque and every wipe through it would show the whole image.
  return Graphics_TransferBaseImageToGraph(&rect, 0, 0, graph, image, alphaImage, g->image->format.blendImage,
                                           applyTransparentColor, 0, asyncContext);
}

int TransferImageIntoGraph(const PIXELFORMAT*, void*, void*, int bitmapMode, const BASEIMAGE* image,
                           const BASEIMAGE* alphaImage, int x, int y, int graph) {
  if (bitmapMode != 0 || !GraphicsModule.graphicsInitialised) return -1;
  // The loader setting that turns the transparent colour off becomes the inverted apply flag.
  const int apply = GraphLoadSettings.transparentColorNotApplied ? 0 : 1;
  if (Graphics_TransferImageToGraphPos(image, alphaImage, x, y, graph, apply, nullptr) < 0) return -1;
  // Reached only after a successful transfer: the image and alpha are handed on as the graph's
  // restore data, together with the same transparent-colour setting.
  return Graphics_SetGraphRestoreData(0, graph, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, image,
                                      alphaImage, 0, 0, GraphLoadSettings.transparentColorNotApplied, -1, nullptr);
}

int TransferImageRectIntoGraph(const PIXELFORMAT*, void*, void*, int bitmapMode, const BASEIMAGE* image,
                               const BASEIMAGE* alphaImage, const RECT* sourceRect, int destX, int destY,
                               int graph) {
  if (bitmapMode != 0 || !GraphicsModule.graphicsInitialised) return -1;
  const int apply = GraphLoadSettings.transparentColorNotApplied ? 0 : 1;
  // Unlike TransferImageIntoGraph, this form records no restore data.
  return Graphics_TransferBaseImageToGraphSimple(image, alphaImage, sourceRect, destX, destY, graph, apply,
                                                 nullptr);
}

int Graphics_TransferImageToDivGraphs(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int count, int columns,
                                      int rows, int xStep, float xStepF, int yStep, float yStepF,
                                      const int* handles, int mirror, int applyTransparentColor, void* asyncContext) {
  // count must be at least 1 and fit in columns x rows. Every handle is checked before any graph
  // is changed, so one bad handle leaves all graphs as they were.
  if (columns * rows < count || !GraphicsModule.graphicsInitialised || count < 1 || !handles) return -1;
  for (int i = 0; i < count; ++i) {
    if (!GetGraphHandleData(handles[i])) return -1;
  }
  GRAPH_HANDLE_DATA* first = GetGraphHandleData(handles[0]);
  bool shared = true;
  for (int i = 0; i < count; ++i) {
    GRAPH_HANDLE_DATA* g = GetGraphHandleData(handles[i]);
    // Graphs run row-major: with 4 columns, i = 6 is row 1, column 2, and mirror turns the column
    // into 1.
    const int row = i / columns, column = mirror ? columns - 1 - i % columns : i % columns;
    g->sourceX = column * xStep;
    g->sourceY = row * yStep;
    g->sourceXF = static_cast<float>(column) * xStepF;
    g->sourceYF = static_cast<float>(row) * yStepF;
    // shared stays true only if every graph shows the same image as the first.
    shared = shared && g->image == first->image;
  }
  // One transfer of the whole shared image (wholeImage 1) through the first handle fills every
  // division at once.
  if (shared) {
    const RECT whole{0, 0, first->image->width, first->image->height};
    return Graphics_TransferBaseImageToGraph(&whole, 0, 0, handles[0], image, alphaImage, 0, applyTransparentColor,
                                             1, asyncContext);
  }
  // Otherwise each graph gets its own rectangle at its source offset. The loop stops at the first
  // failure, and the graphs already written stay written.
  for (int i = 0; i < count; ++i) {
    GRAPH_HANDLE_DATA* g = GetGraphHandleData(handles[i]);
    if (!g) return -1;
    const RECT r{g->sourceX, g->sourceY, g->sourceX + g->width, g->sourceY + g->height};
    if (Graphics_TransferBaseImageToGraph(&r, 0, 0, handles[i], image, alphaImage, 0, applyTransparentColor, 0,
                                          asyncContext) < 0) {
      return -1;
    }
  }
  return 0;
}

int CopyDrawTargetToGraph(int x1, int y1, int x2, int y2, int graph) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  // The graph's size must match the rectangle exactly: a 64x32 graph needs x2 - x1 = 64 and y2 -
  // y1 = 32.
  if (!g || g->width != x2 - x1 || g->height != y2 - y1) return -1;
  // Copies from render target slot 0 into the graph at (0,0).
  return Graphics_CopyDrawTargetToGraph(DrawSettings.renderTargetGraph[0], DrawSettings.renderTargetSurface[0],
                                        DrawSettings.renderTargetMip[0], x1, y1, x2, y2, 0, 0, graph);
}

int Graphics_CopyDrawTargetToGraph(int source, int surface, int mip, int x1, int y1, int x2, int y2, int destX,
                                   int destY, int graph) {
  GRAPH_HANDLE_DATA* dest = GetGraphHandleData(graph);
  if (!dest) return -1;
  GRAPH_HANDLE_DATA* from = GetGraphHandleData(source);
  // Without a source graph, the bounds are the draw target's size.
  const int sourceW = from ? from->width : DrawSettings.drawTargetWidth;
  const int sourceH = from ? from->height : DrawSettings.drawTargetHeight;
  // Nothing is clipped: the rectangle must be non-empty and inside the source, and the destination
  // must fit wholly in the graph, else -1.
  if (x1 < 0 || x1 >= x2 || y1 < 0 || y1 >= y2 || x2 > sourceW || y2 > sourceH) return -1;
  if (destX < 0 || destY < 0 || destX + (x2 - x1) > dest->width || destY + (y2 - y1) > dest->height) return -1;
  // Without hardware rendering, the copy is a MEMIMG copy from the source graph's soft image or
  // from the main soft screen.
  if (!GraphicsModule.hardwareRenderingActive) {
    const MEMIMG* image = from ? &from->softImage : &SoftScreen.mainScreen;
    const RECT r{x1, y1, x2, y2};
    return CopyMemImg(&dest->softImage, image, &r, destX, destY) < 0 ? -1 : 0;
  }
  const RECT sourceRect{x1, y1, x2, y2};
  return Graphics_Api_CopyDrawTargetToGraph(dest, from, source, surface, mip, sourceW, sourceH, &sourceRect, destX,
                                            destY) < 0
             ? -1
             : 0;
}

int FillGraphWithColor(int graph, int red, int green, int blue, int alpha) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g || !g->image) return -1;
  // A graph that shows only part of a larger image is filled as a rectangle, so the rest of that
  // image keeps its pixels.
  if (g->width != g->image->width || g->height != g->image->height) {
    return FillGraphRectWithColor(graph, 0, 0, g->width, g->height, red, green, blue, alpha);
  }
  // Each channel is clamped: 300 becomes 255 and -5 becomes 0.
  auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  red = clamp(red), green = clamp(green), blue = clamp(blue), alpha = clamp(alpha);
  if (g->image->format.texture) {
    // A back-end result of 2 asks for the fallback below; any other result returns 0.
    if (Graphics_Api_FillGraph(g, red, green, blue, alpha) != 2) return 0;
    BASEIMAGE image{};
    // The fallback builds a full-size ARGB8 image of the colour and transfers it like a load,
    // which also records it as restore data.
    if (AllocARGB8BaseImage(g->width, g->height, &image) < 0) return -1;
    FillBaseImage(&image, red, green, blue, alpha);
    const int result = TransferImageIntoGraph(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, graph);
    ReleaseBaseImage(&image);
    return result;
  }
  // The whole graph, not the part that overlaps the draw target's area.
  const RECT r{0, 0, g->width, g->height};
  // Software graphs take a colour code from red, green and blue only; alpha is not used.
  return Graphics_FillSoftGraphBox(g, &r, GetColorCode(red, green, blue));
}

namespace {

// Overlaps a width x height transfer at (x, y) with an area at (areaX, areaY) of size areaW x
// areaH. t is the overlap in the area's own coordinates; s is the same span in transfer
// coordinates, moved by origin. Example: area at x 64 and 64 wide, transfer at x 50 and 30 wide,
// gives t columns 0..16 and s columns 14..30.
int ClipToArea(int areaX, int areaY, int areaW, int areaH, POINT origin, int width, int height, int x, int y,
               RECT* textureRect, RECT* sourceRect, int compressed) {
  // Edges that only touch count as no overlap.
  if (x + width <= areaX || y + height <= areaY || x >= areaX + areaW || y >= areaY + areaH) return -1;
  RECT t{std::max(0, x - areaX), std::max(0, y - areaY), std::min(areaW, x + width - areaX),
         std::min(areaH, y + height - areaY)};
  RECT s{std::max(0, areaX - x), std::max(0, areaY - y), 0, 0};
  s.right = s.left + (t.right - t.left);
  s.bottom = s.top + (t.bottom - t.top);
  s.left += origin.x, s.right += origin.x, s.top += origin.y, s.bottom += origin.y;
  // With compressed set, all eight edges are rounded up to multiples of 4.
  if (compressed) {
    for (LONG* v : {&t.left, &t.top, &t.right, &t.bottom, &s.left, &s.top, &s.right, &s.bottom}) {
      *v = RoundUp4(*v);
    }
  }
  *textureRect = t;
  *sourceRect = s;
  return 0;
}

}  // namespace

int Graphics_ClipTransferRectToImage(const GRAPH_TILE_DRAW_INFO* d, POINT origin, int width, int height, int x,
                                     int y, RECT* textureRect, RECT* sourceRect, int compressed) {
  // Passes compressed 0 so that rounding happens only after the draw info's source offset has been
  // added below.
  if (ClipToArea(d->destX, d->destY, d->width, d->height, origin, width, height, x, y, textureRect, sourceRect,
                 0) < 0) {
    return -1;
  }
  // Moves the area-local rectangle into the texture's coordinates by the draw info's srcX and
  // srcY.
  textureRect->left += d->srcX, textureRect->right += d->srcX;
  textureRect->top += d->srcY, textureRect->bottom += d->srcY;
  if (compressed) {
    for (LONG* v : {&textureRect->left, &textureRect->top, &textureRect->right, &textureRect->bottom,
                    &sourceRect->left, &sourceRect->top, &sourceRect->right, &sourceRect->bottom}) {
      *v = RoundUp4(*v);
    }
  }
  return 0;
}

int Graphics_ClipTransferRectToTile(const GRAPH_TEXTURE_TILE* tile, POINT origin, int width, int height, int x,
                                    int y, RECT* textureRect, RECT* sourceRect, int compressed) {
  // A tile's clip needs no shift; the area is the used part of the tile.
  return ClipToArea(tile->x, tile->y, tile->usedWidth, tile->usedHeight, origin, width, height, x, y, textureRect,
                    sourceRect, compressed);
}
