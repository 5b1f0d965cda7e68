/*
 * Keeps one reference-counted record per graph of where its pixels came from and rebuilds graphs
 * from those records. The record holds a full file path, a copy of the memory image, or copies of
 * base images with their pixels, all in a single tracked allocation. Graphics_SetGraphRestoreData
 * builds a new record or shares an existing one. Graphics_ReloadAllGraphs walks the used slots of
 * the graph handle table, reads a file or memory image once for consecutive graphs with the same
 * source, and transfers the pixels back. DeleteUnrestorableGraphs instead removes graphs flagged
 * through SetGraphDeleteOnLost.
 */
#include "library/graphics/graph_restore.h"

#include "library/core/handle.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/file/file_path.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graph_transfer.h"
#include "library/image/base_image.h"
#include "library/image/image_load.h"

#include <cstring>

namespace {

GRAPH_RESTORE_DATA* RestoreOf(GRAPH_HANDLE_DATA* g) { return static_cast<GRAPH_RESTORE_DATA*>(g->restoreData); }

// Rounds up to a multiple of 16, so each piece of the record starts aligned: 20 becomes 32 and 32
// stays 32.
size_t Align16(size_t v) { return (v + 15) & ~size_t{15}; }

// Size of the pixel block: pitch times height when the pitch is set, otherwise the size the image
// library computes. For example, pitch 256 and height 4 give 1024. A missing image or missing
// pixels count as 0, and a negative result becomes -1 so the caller can refuse it.
int64_t PixelBytes(const BASEIMAGE* image) {
  if (!image || !image->pixels) return 0;
  const int64_t bytes = image->pitch != 0 ? static_cast<int64_t>(image->pitch) * image->height
                                          : GetBaseImageDataSize(image);
  return bytes < 0 ? -1 : bytes;
}

// Copies header and pixels of image to *at, advancing it; the copy's pixels follow its header.
BASEIMAGE* PlaceImage(const BASEIMAGE* image, uint8_t** at, int64_t bytes) {
  auto* copy = reinterpret_cast<BASEIMAGE*>(*at);
  *copy = *image;
  *at += Align16(sizeof(BASEIMAGE));
  // The copy's pixels point into the record, not at the caller's buffer, so the record stays valid
  // after the caller releases its image.
  copy->pixels = *at;
  if (bytes > 0) std::memcpy(*at, image->pixels, static_cast<size_t>(bytes));
  *at += Align16(static_cast<size_t>(bytes));
  return copy;
}

GRAPH_HANDLE_DATA* SlotGraph(int slot) {
  const HANDLE_TYPE_TABLE& table = HandleTypeTables[GRAPH_HANDLE_TYPE];
  // Out-of-range or uninitialised tables give null instead of reading past the slot array.
  if (!table.initialised || slot < 0 || slot >= table.maxCount) return nullptr;
  return reinterpret_cast<GRAPH_HANDLE_DATA*>(table.slots[slot]);
}

}  // namespace

void Graphics_ReleaseGraphRestoreData(GRAPH_RESTORE_DATA* data) {
  // Null is allowed. The record is freed only when its last sharing graph lets go of it.
  if (data && --data->refCount == 0) TrackedFree(data);
}

int Graphics_SetGraphRestoreData(int noKeep, int graph, const char16_t* name, const PIXELFORMAT*, void*, void*,
                                 const void* image, int32_t size, const void* alphaImage, int32_t alphaSize,
                                 const BASEIMAGE* baseImage, const BASEIMAGE* alphaBaseImage, int mirror,
                                 int premultiplied, int transparentColorNotApplied, int shareFrom, void*) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g) return -1;
  GRAPH_HANDLE_DATA* share = shareFrom >= 0 ? GetGraphHandleData(shareFrom) : nullptr;
  GRAPH_RESTORE_DATA* kept = share ? RestoreOf(share) : nullptr;
  if (kept) ++kept->refCount;  // before the drop: the graph may share with itself
  Graphics_ReleaseGraphRestoreData(RestoreOf(g));
  g->restoreData = nullptr;
  // Only one source is stored, chosen in the order name, then memory image, then base image.
  const bool source = name || image || baseImage;
  // With nothing to store, a graph that names a share target takes that target's record, using the
  // reference already added above. In every other case that extra reference is dropped and the
  // graph is left with no record.
  if (noKeep || !source) {
    if (!noKeep && share) {
      g->restoreData = kept;
      return 0;
    }
    Graphics_ReleaseGraphRestoreData(kept);
    return 0;
  }
  Graphics_ReleaseGraphRestoreData(kept);
  // Layout: the header aligned to 16 bytes, then the source data. For a 10-character path that is
  // the aligned header plus 22 bytes, the path plus its terminator.
  size_t bytes = Align16(sizeof(GRAPH_RESTORE_DATA));
  char16_t full[2048];
  int64_t pixelBytes = 0, alphaPixelBytes = 0;
  const char16_t* message = nullptr;
  if (name) {
    if (ConvertToFullPath(name, full, sizeof full, nullptr) < 0) std::memcpy(full, u"", sizeof(char16_t));
    size_t length = 0;
    while (full[length]) ++length;
    bytes += (length + 1) * sizeof(char16_t);
    message = u"転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n";
  } else if (image) {
    bytes += Align16(static_cast<size_t>(size)) + (alphaImage ? static_cast<size_t>(alphaSize) : 0);
    message = u"転送する画像データを保存するメモリ領域の確保に失敗しました\n";
  } else {
    pixelBytes = PixelBytes(baseImage);
    alphaPixelBytes = PixelBytes(alphaBaseImage);
    // A pixel size that cannot be computed stops the call before anything is allocated.
    if (pixelBytes < 0 || alphaPixelBytes < 0) return -1;
    bytes += Align16(sizeof(BASEIMAGE)) + Align16(static_cast<size_t>(pixelBytes));
    if (alphaBaseImage) bytes += Align16(sizeof(BASEIMAGE)) + Align16(static_cast<size_t>(alphaPixelBytes));
    message = u"転送する基本イメージを保存するメモリ領域の確保に失敗しました\n";
  }
  auto* data = static_cast<GRAPH_RESTORE_DATA*>(TrackedAllocZero(bytes, __FILE__, __LINE__));
  if (!data) {
    LogWriteTextUTF16LE(message);
    return -1;
  }
  uint8_t* at = reinterpret_cast<uint8_t*>(data) + Align16(sizeof(GRAPH_RESTORE_DATA));
  if (name) {
    data->fileName = reinterpret_cast<char16_t*>(at);
    // The bytes left after the header are exactly the path with its terminator, as counted above.
    std::memcpy(at, full, bytes - Align16(sizeof(GRAPH_RESTORE_DATA)));
  } else if (image) {
    data->memoryImage = at;
    data->memorySize = size;
    std::memcpy(at, image, static_cast<size_t>(size));
    if (alphaImage) {
      // The alpha image follows the main image at the next 16-byte boundary, which is where the
      // size computation above placed it.
      data->alphaMemoryImage = at + Align16(static_cast<size_t>(size));
      data->alphaMemorySize = alphaSize;
      std::memcpy(data->alphaMemoryImage, alphaImage, static_cast<size_t>(alphaSize));
    }
  } else {
    data->baseImage = PlaceImage(baseImage, &at, pixelBytes);
    if (alphaBaseImage) data->alphaBaseImage = PlaceImage(alphaBaseImage, &at, alphaPixelBytes);
  }
  data->mirror = mirror;
  data->premultiplied = premultiplied;
  data->transparentColorNotApplied = transparentColorNotApplied;
  data->refCount = 1;
  g->restoreData = data;
  return 0;
}

int Graphics_SetGraphRestoreSource(int graph, const char16_t* name, const BASEIMAGE* baseImage,
                                   const BASEIMAGE* alphaBaseImage, int mirror, int shareFrom, void* asyncContext) {
  // A record made through here never holds a memory image and never marks premultiplied alpha. The
  // keep and transparency choices come from the global load settings.
  return Graphics_SetGraphRestoreData(GraphLoadSettings.keepNoRestoreData, graph, name, nullptr, nullptr, nullptr,
                                      nullptr, 0, nullptr, 0, baseImage, alphaBaseImage, mirror, 0,
                                      GraphLoadSettings.transparentColorNotApplied, shareFrom, asyncContext);
}

int Graphics_ReloadAllGraphs() {
  LogWriteTextUTF16LE(u"グラフィックを復帰します\n");
  const HANDLE_TYPE_TABLE& table = HandleTypeTables[GRAPH_HANDLE_TYPE];
  // With no live graphs the reload still writes both the start and the end log lines.
  if (!table.initialised || table.liveCount == 0) {
    LogWriteTextUTF16LE(u"グラフィックの復帰が完了しました\n");
    return 0;
  }
  for (int s = table.lowestUsedSlot; s <= table.highestUsedSlot; ++s) {
    // Every graph's reloaded mark is cleared first, so only marks set during this pass make the
    // loop below skip a graph.
    if (GRAPH_HANDLE_DATA* g = SlotGraph(s); g && g->image) g->image->reloaded = 0;
  }
  // The last image read, reused while the graphs that follow name the same source.
  BASEIMAGE cached[2]{};
  bool cachedAlpha = false;
  const GRAPH_RESTORE_DATA* cachedFrom = nullptr;
  auto dropCache = [&] {
    ReleaseBaseImage(&cached[0]);
    ReleaseBaseImage(&cached[1]);
    cachedFrom = nullptr;
    cachedAlpha = false;
  };
  // Two records match when their mirror and premultiplied settings match and either their paths
  // compare equal character by character or they point at the same memory image. Each record
  // copies its own memory image, so memory sources match only for graphs that share one record.
  auto sameSource = [](const GRAPH_RESTORE_DATA* a, const GRAPH_RESTORE_DATA* b) {
    if (!a || a->mirror != b->mirror || a->premultiplied != b->premultiplied) return false;
    if (a->fileName && b->fileName) {
      size_t i = 0;
      while (a->fileName[i] && a->fileName[i] == b->fileName[i]) ++i;
      return a->fileName[i] == b->fileName[i];
    }
    return a->memoryImage && a->memoryImage == b->memoryImage && a->alphaMemoryImage == b->alphaMemoryImage;
  };
  for (int s = table.lowestUsedSlot; s <= table.highestUsedSlot; ++s) {
    GRAPH_HANDLE_DATA* g = SlotGraph(s);
    if (!g || !g->image || !g->restoreData || g->image->reloaded) continue;
    GRAPH_RESTORE_DATA* data = RestoreOf(g);
    const BASEIMAGE* image = nullptr;
    const BASEIMAGE* alpha = nullptr;
    // Base-image records are used directly and never go through the cache.
    if (data->baseImage) {
      image = data->baseImage;
      alpha = data->alphaBaseImage;
    } else {
      if (!sameSource(cachedFrom, data)) {
        dropCache();
        LOAD_IMAGE_PARAMS params;
        InitLoadImageParams(&params, 0);
        params.convertPremultipliedAlpha = data->premultiplied;
        const bool file = data->fileName != nullptr;
        const int r = LoadBaseImageWithAlpha(
            &params, data->fileName, data->memoryImage, data->memorySize, file ? 0 : 1, data->alphaMemoryImage,
            data->alphaMemorySize, file ? ALPHA_SOURCE_FILE : ALPHA_SOURCE_MEMORY, &cached[0],
            file || data->alphaMemoryImage ? &cached[1] : nullptr, data->mirror, data->transparentColorNotApplied);
        if (r < 0) {
          if (file) LogWriteFormatUTF16LE(u"Image File Load Error : %s", data->fileName);
          else LogWriteTextUTF16LE(u"メモリからの画像データのローができませんでした");
          // A failed read logs the source and skips the graph. The cache was already dropped, so
          // the next graph reads its own source again.
          continue;
        }
        cachedFrom = data;
        // A result of 0 means the alpha image was loaded as well; other non-negative results mean
        // only the main image was.
        cachedAlpha = r == 0;
      }
      image = &cached[0];
      alpha = cachedAlpha ? &cached[1] : nullptr;
    }
    const int handle = g->head.handle;
    // Graphs in the colour-format range 12 to 18 that are textures get the whole image transferred
    // into their full rectangle and are marked reloaded. All other graphs take the image from
    // their own source position.
    if (g->image->colorFormat >= 12 && g->image->colorFormat <= 18 && g->image->format.texture) {
      const RECT whole{0, 0, g->image->width, g->image->height};
      Graphics_TransferBaseImageToGraph(&whole, 0, 0, handle, image, alpha, 0, 0, 1, nullptr);
      g->image->reloaded = 1;
    } else {
      Graphics_TransferImageToGraphPos(image, alpha, g->sourceX, g->sourceY, handle,
                                       GraphLoadSettings.transparentColorNotApplied ? 0 : 1, nullptr);
    }
  }
  // Releases the last cached pair, which the loop leaves held.
  dropCache();
  LogWriteTextUTF16LE(u"グラフィックの復帰が完了しました\n");
  return 0;
}

int DeleteUnrestorableGraphs() {
  const HANDLE_TYPE_TABLE& table = HandleTypeTables[GRAPH_HANDLE_TYPE];
  if (!table.initialised) return 0;
  // The live count is read on every pass, so the walk stops as soon as the deletions have emptied
  // the table.
  for (int s = table.lowestUsedSlot; table.liveCount > 0 && s <= table.highestUsedSlot; ++s) {
    GRAPH_HANDLE_DATA* g = SlotGraph(s);
    if (g && g->image && g->deleteOnLost) HandleDelete(g->head.handle);
  }
  return 0;
}

int SetGraphDeleteOnLost(int graph, int flag) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g) return -1;
  g->deleteOnLost = flag;
  return 0;
}
