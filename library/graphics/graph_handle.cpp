/*
 * Creates graph handles, describes their images and tears them down. Each graph record points at
 * an image record that is shared and reference-counted and holds either device texture tiles or a
 * software memory image, and each graph also keeps draw information for the tiles its rectangle
 * covers. Creation copies the global creation settings into a parameter block and can queue the
 * set-up as an asynchronous job. Set-up builds a texture format description, splits the size into
 * tiles, allocates the image record with its tiles and device areas in one block, and then derives
 * the draw information. Lookups finish any pending load before returning a record, and termination
 * detaches the graph from the draw targets and frees the image once its last user lets go.
 */
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_restore.h"

#include "library/core/async_load.h"
#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"
#include "library/image/color_code.h"
#include "library/image/image_load.h"
#include "library/image/pixel_format.h"
#include "library/image/mem_img_format.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"

#include <algorithm>
#include <cstring>

// Aggregate-initialised in member order, so any reordering of the settings struct's members must
// be mirrored in this list.
GRAPH_CREATE_SETTINGS GraphCreateSettings{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, nullptr, 0};

namespace {

// Chooses between the device texture path and the software memory-image path throughout this file.
bool UsesDevice() { return GraphicsModule.hardwareRenderingActive != 0; }

int MaxTextureSize() { return GraphicsDeviceCaps.maxTextureSize; }

}  // namespace

// Copies the global creation settings into a fresh parameter block; fields not listed stay
// value-initialised.
int Graphics_InitGraphCreateParam(GRAPH_CREATE_PARAM* p) {
  const GRAPH_CREATE_SETTINGS& s = GraphCreateSettings;
  *p = GRAPH_CREATE_PARAM{};
  p->transparentColor = s.transparentColor;
  p->colorBits = s.colorBits;
  p->channelBits = s.channelBits;
  p->alphaTest = s.alphaTest;
  p->alphaChannel = s.alphaChannel;
  p->cubeMap = s.cubeMap;
  p->blendImage = s.blendImage;
  // Two settings are stored negated, so a zero setting turns backEndFlagA and drawableDepthBuffer
  // on.
  p->backEndFlagA = !s.notBackEndFlagA;
  p->platformFormat = s.platformFormat;
  p->drawable = s.drawable;
  p->drawableAlphaChannel = s.drawableAlphaChannel;
  p->drawableFloat = s.drawableFloat;
  p->drawableDepthBuffer = !s.notDrawableDepthBuffer;
  p->drawableMipCount = s.drawableMipCount;
  p->drawableChannelCount = s.drawableChannelCount;
  p->drawableDepthBits = s.drawableDepthBits;
  p->drawableMultiSampleCount = s.drawableMultiSampleCount;
  p->drawableMultiSampleQuality = s.drawableMultiSampleQuality;
  p->mipCount = s.mipCount;
  p->maxTextureSize = s.maxTextureSize;
  p->unreadFlag = s.unreadFlag;
  p->noAlphaFile = s.noAlphaFile;
  p->noPaletteGraphs = s.noPaletteGraphs;
  p->keptByDeleteAll = s.keptByDeleteAll;
  p->createAtHandle = s.createAtHandle;
  // The divided-handle array is copied into a new allocation owned by the parameter block, not
  // shared with the settings. If the allocation fails the failure is logged, the pointer stays
  // null and the count stays 0, and the function still returns 0.
  if (s.dividedHandles && s.dividedHandleCount > 0) {
    const size_t bytes = sizeof(int) * static_cast<size_t>(s.dividedHandleCount);
    p->dividedHandles = static_cast<int*>(TrackedAlloc(bytes, __FILE__, __LINE__));
    if (!p->dividedHandles) {
      LogWriteFormatUTF16LE(u"分割画像グラフィックハンドル値指定用配列のメモリ %dbyte の確保に失敗しました",
                            static_cast<int>(bytes));
    } else {
      std::memcpy(p->dividedHandles, s.dividedHandles, bytes);
      p->dividedHandleCount = s.dividedHandleCount;
    }
  }
  return 0;
}

// Builds a parameter block from explicit values and ignores the global settings, so the results do
// not depend on earlier setting calls.
int Graphics_InitGraphCreateParamDefault(GRAPH_CREATE_PARAM* p, int colorBits, int alphaChannel, int alphaTest) {
  *p = GRAPH_CREATE_PARAM{};
  p->colorBits = colorBits;
  p->alphaChannel = alphaChannel;
  p->alphaTest = alphaTest;
  p->transparentColor = 0xFF00FF;
  p->backEndFlagA = 1;
  p->mipCount = 1;
  p->noAlphaFile = 1;
  p->unreadFlag = 1;
  return 0;
}

// Like the default block, but drawable, with alpha used for both the image and the drawable
// channel, and without backEndFlagA.
int Graphics_InitScreenCreateParam(GRAPH_CREATE_PARAM* p, int colorBits, int alpha) {
  *p = GRAPH_CREATE_PARAM{};
  p->colorBits = colorBits;
  p->alphaChannel = alpha;
  p->drawableAlphaChannel = alpha;
  p->drawable = 1;
  p->transparentColor = 0xFF00FF;
  p->mipCount = 1;
  p->noAlphaFile = 1;
  p->unreadFlag = 1;
  return 0;
}

int MakeEmptyGraph(int width, int height, int ignored) {
  GRAPH_CREATE_PARAM p;
  Graphics_InitGraphCreateParam(&p);
  // Whether the set-up is queued follows the current asynchronous-load switch; with no context it
  // is queued, otherwise it runs at once.
  return MakeEmptyGraphWithParam(&p, width, height, ignored, 0, 0, GetASyncLoadSwitch(), nullptr);
}

int MakeDrawableGraph(int width, int height, int alpha) {
  // A drawable graph with an alpha channel needs the device, so the software path refuses it with
  // -1 before any handle is made.
  if (alpha && !UsesDevice()) return -1;
  GRAPH_CREATE_PARAM p;
  Graphics_InitGraphCreateParam(&p);
  p.drawable = 1;
  p.drawableAlphaChannel = alpha;
  return MakeEmptyGraphWithParam(&p, width, height, 0, 0, 0, GetASyncLoadSwitch(), nullptr);
}

namespace {

// This lock guards the graph records while the asynchronous bookkeeping (result, queue index) is
// written.
LOCK_RECORD* GraphTypeLock() { return &HandleTypeTables[GRAPH_HANDLE_TYPE].lock; }

// Writes the creation block and then seven ints. Called once with no block to get the size, and
// again into the allocated block. The job reads the same order back, so both must change together.
size_t PutEmptyGraphParams(void* block, const GRAPH_CREATE_PARAM* param, int handle, int width, int height,
                           int ignored, int palette, int paletteBits, int alpha) {
  size_t offset = 0;
  ParamBlockPutBytes(block, &offset, param, sizeof(*param));
  for (int v : {handle, width, height, ignored, palette, paletteBits, alpha}) ParamBlockPutInt(block, &offset, v);
  return offset;
}

}  // namespace

// Runs the queued set-up: it reads back the parameter block, then handle, width, height, ignored,
// palette, paletteBits and alpha.
void Graphics_MakeEmptyGraphJob(ASYNC_LOAD_ITEM* item) {
  const unsigned char* block = ASyncLoadParamBlock(item);
  size_t offset = 0, size = 0;
  GRAPH_CREATE_PARAM param{};
  const void* bytes = ParamBlockGetBytes(block, &offset, &size);
  // If the stored block has the wrong size, the parameters stay value-initialised rather than
  // being partly copied.
  if (bytes && size == sizeof(param)) std::memcpy(&param, bytes, sizeof(param));
  int v[7];
  for (int& value : v) value = ParamBlockGetInt(block, &offset);
  const int handle = v[0];
  // The ints are passed in the set-up's argument order (ignored, alpha, palette, paletteBits),
  // which differs from the storage order.
  const int result = Graphics_SetupGraphHandle(&param, handle, v[1], v[2], v[3], v[6], v[4], v[5], 0, -1, item) < 0
                         ? -1
                         : 0;
  // The outcome and the cleared queue slot are written under the type lock, so a waiting lookup
  // sees both together.
  SectionLockEnter(GraphTypeLock(), __FILE__, __LINE__);
  if (auto* g = reinterpret_cast<GRAPH_HANDLE_DATA*>(HandleGetRecordNoLock(handle))) {
    g->head.loadResult = result;
    g->head.queueIndex = -1;
  }
  SectionLockLeave(GraphTypeLock());
  // The pending load is ended before any deletion, and a failed set-up then removes the handle the
  // caller already holds.
  HandleASyncLoadEnd(handle);
  if (result < 0) HandleDelete(handle);
}

int MakeEmptyGraphWithParam(GRAPH_CREATE_PARAM* param, int width, int height, int ignored, int palette,
                            int paletteBits, int async, void* asyncContext) {
  // A positive createAtHandle asks for that particular handle value; -1 lets the table choose one.
  int handle = HandleNew(GRAPH_HANDLE_TYPE, 0, param->createAtHandle > 0 ? param->createAtHandle : -1);
  if (handle < 0) return -1;
  // An empty graph has no image to tell whether it has an alpha channel: the parameters say it (a font's smoothed
  // glyph cache asks for one, and without it every glyph would be drawn as a solid box).
  const int alpha = param->alphaChannel ? 1 : 0;
  // The queued path returns the handle before the set-up has run. Later lookups through
  // GetGraphHandleData wait for it or run it.
  if (async && !asyncContext) {
    const size_t bytes = PutEmptyGraphParams(nullptr, param, handle, width, height, ignored, palette, paletteBits, alpha);
    ASYNC_LOAD_ITEM* item = AllocASyncLoad(bytes);
    if (!item) {
      HandleDelete(handle);
      return -1;
    }
    PutEmptyGraphParams(ASyncLoadParamBlock(item), param, handle, width, height, ignored, palette, paletteBits, alpha);
    item->loadFunction = Graphics_MakeEmptyGraphJob;
    // Counted as pending before the item can run; the type's lock is held until its queue slot is recorded.
    SectionLockEnter(GraphTypeLock(), __FILE__, __LINE__);
    // Each failure unwinds in reverse: end the pending mark if it was set, release the lock, free
    // the item and delete the handle.
    if (HandleASyncLoadBegin(handle, -1) != 0 || QueueASyncLoad(item) != 0) {
      if (HandleIsASyncLoading(handle) > 0) HandleASyncLoadEnd(handle);
      SectionLockLeave(GraphTypeLock());
      FreeASyncLoad(item);
      HandleDelete(handle);
      return -1;
    }
    if (auto* g = reinterpret_cast<GRAPH_HANDLE_DATA*>(HandleGetRecordNoLock(handle))) {
      // The queue slot is recorded while the lock is still held, so the job cannot clear it first.
      g->head.queueIndex = item->queueIndex;
    }
    SectionLockLeave(GraphTypeLock());
    return handle;
  }
  // The synchronous path deletes the handle on failure, so a caller never gets a handle that was
  // half set up.
  if (Graphics_SetupGraphHandle(param, handle, width, height, ignored, alpha, palette, paletteBits, 0, -1,
                                asyncContext) < 0) {
    HandleDelete(handle);
    return -1;
  }
  return handle;
}

// Turns creation parameters into the texture format description used to pick a colour format and
// to create the storage.
int Graphics_SetupTextureFormatDesc(TEXTURE_FORMAT_DESC* d, const GRAPH_CREATE_PARAM* p, int width, int height,
                                    int alpha, int palette, int paletteBits, int compressedKind, int mipCount) {
  *d = TEXTURE_FORMAT_DESC{};
  d->texture = UsesDevice() ? 1 : 0;
  d->backEndFlagA = static_cast<uint8_t>(p->backEndFlagA);
  d->cubeMap = static_cast<uint8_t>(p->cubeMap);
  d->backEndFlagB = static_cast<uint8_t>(p->backEndFlagB);
  d->platformFormat = static_cast<uint8_t>(p->platformFormat);
  d->compressedKind = static_cast<uint8_t>(compressedKind);
  int mips = mipCount;
  // An explicit mipCount argument wins. Otherwise the parameter's mipCount, at least 1, is used,
  // and -1 in both means a full chain.
  if (mips == -1) mips = p->mipCount != -1 ? std::max(p->mipCount, 1) : -1;
  if (mips == -1) {
    mips = 1;
    // A full chain counts levels until both sides reach 1, halving each side with a floor of 1;
    // for example, 8×2 goes 8×2, 4×1, 2×1, 1×1, giving 4 levels.
    for (int w = width, h = height; w != 1 || h != 1; w = std::max(w / 2, 1), h = std::max(h / 2, 1)) ++mips;
  }
  d->mipCount = static_cast<uint8_t>(mips);
  // Drawable graphs take their alpha from the drawable setting and drop mipmaps, alpha test, blend
  // image and backEndFlagA.
  if (p->drawable == 1) {
    d->drawable = 1;
    d->alphaChannel = static_cast<uint8_t>(p->drawableAlphaChannel);
    d->mipCount = 1;
    d->alphaTest = d->blendImage = d->backEndFlagA = 0;
  } else {
    d->alphaChannel = static_cast<uint8_t>(alpha);
    d->alphaTest = static_cast<uint8_t>(p->alphaTest);
    d->blendImage = static_cast<uint8_t>(p->blendImage);
  }
  if (d->texture) {
    // With no colour depth given, a texture uses 32 bits when it has alpha and the screen's depth
    // otherwise.
    d->colorBits = static_cast<uint8_t>(p->colorBits ? p->colorBits : (alpha == 1 ? 32 : GetScreenColorBitDepth()));
    d->channelCount = static_cast<uint8_t>(p->channelCount);
    d->channelBits = static_cast<uint8_t>(p->channelCount > 0 ? p->channelBits : 0);
    d->floatType = static_cast<uint8_t>(p->floatType);
    // An alpha channel makes the alpha test redundant, so the test is cleared.
    if (d->alphaChannel) d->alphaTest = 0;
    // A blend image overrides the rest: 32 bits, alpha channel, no alpha test and never drawable.
    if (d->blendImage) {
      d->colorBits = 32;
      d->alphaTest = 0;
      d->alphaChannel = 1;
      d->drawable = 0;
    } else if (d->drawable) {
      // A drawable graph's mip count, channel layout, float type and multisampling come from the
      // drawable-specific parameters.
      d->mipCount = static_cast<uint8_t>(p->drawableMipCount > 0 ? p->drawableMipCount : 1);
      d->channelCount = static_cast<uint8_t>(p->drawableChannelCount);
      d->floatType = static_cast<uint8_t>(p->drawableFloat);
      d->multiSampleCount = static_cast<uint8_t>(p->drawableMultiSampleCount);
      d->multiSampleQuality = static_cast<uint8_t>(p->drawableMultiSampleQuality);
      d->channelBits = static_cast<uint8_t>(p->channelBits);
    } else if (palette) {
      // Palette textures are 4-bit only when paletteBits is 4, and 8-bit for any other value.
      d->colorBits = paletteBits == 4 ? 4 : 8;
    }
  } else {
    // The software path has no compression, channels, float, mipmaps or multisampling, lives in
    // system memory and is drawable unless it is a blend image.
    d->compressedKind = 0;
    d->colorBits = static_cast<uint8_t>(p->colorBits ? p->colorBits : GetScreenColorBitDepth());
    d->palette = static_cast<uint8_t>(palette);
    d->drawable = d->blendImage ? 0 : 1;
    d->channelCount = d->channelBits = d->alphaTest = d->floatType = 0;
    d->systemMemory = 1;
    d->backEndFlagA = d->cubeMap = d->mipCount = d->multiSampleCount = d->multiSampleQuality = 0;
  }
  return 0;
}

// Maps a description to an index into the colour-format table. Compressed kinds 1–11 map to 12–22,
// and one- and two-channel formats map to 27–34, or 41–48 when drawable.
int Graphics_GetTextureColorFormatIndex(const TEXTURE_FORMAT_DESC* d) {
  int bits = d->colorBits, cb = d->channelBits;
  if (d->compressedKind >= 1 && d->compressedKind <= 11) return 11 + d->compressedKind;
  if (d->channelCount == 1) {
    int v = cb ? cb : bits;
    if (d->floatType) return d->drawable ? (v < 32 ? 43 : 44) : (v < 32 ? 29 : 30);
    return d->drawable ? (v < 16 ? 41 : 42) : (v < 16 ? 27 : 28);
  }
  if (d->channelCount == 2) {
    if (d->floatType) {
      // For two channels the channel bits decide when set, and otherwise the total bits do; for
      // example, float 64-bit with no channel bits gives 34, or 48 when drawable.
      bool low = cb ? cb < 32 : bits < 64;
      return d->drawable ? (low ? 47 : 48) : (low ? 33 : 34);
    }
    bool low = cb ? cb < 16 : bits < 32;
    return d->drawable ? (low ? 45 : 46) : (low ? 31 : 32);
  }
  // Palette formats: 4-bit gives 0, 2 or 4 and 8-bit gives 1, 3 or 5, for plain, alpha channel and
  // alpha test.
  if (bits == 4) return d->alphaChannel ? 2 : d->alphaTest ? 4 : 0;
  if (bits == 8) return d->alphaChannel ? 3 : d->alphaTest ? 5 : 1;
  bool is16 = bits == 16;
  if (!d->drawable) {
    if (d->floatType) return (cb ? cb < 32 : bits < 128) ? 25 : 26;
    if (cb >= 9) return 24;
    // Non-drawable colour formats, for example 16-bit with alpha gives 8 and 32-bit plain gives 7.
    // Drawable ones collapse alpha channel and alpha test to 37.
    if (d->alphaChannel) return is16 ? 8 : 9;
    if (d->alphaTest) return is16 ? 10 : 11;
    return is16 ? 6 : 7;
  }
  if (d->floatType) return (cb ? cb < 32 : bits < 128) ? 39 : 40;
  if (cb >= 9) return 38;
  if (d->alphaChannel || d->alphaTest) return 37;
  return is16 ? 35 : 36;
}

// Splits one side of an image into texture sizes and returns how many, or -1 when the device limit
// is not positive or the list would exceed GRAPH_TILE_LIST_MAX. Compressed sizes have a minimum of
// 4 and are rounded up to multiples of 4.
int Graphics_ListTextureSizes(int size, int* list, int allowSingle, int forceSplit, int userMax, int compressed) {
  int min = compressed ? 4 : 1;
  int max = userMax ? userMax : MaxTextureSize();
  if (max <= 0) return -1;
  bool anySize = !GraphicsDeviceCaps.powerOfTwoOnly || GraphicsDeviceCaps.nonPowerOfTwoConditional;
  // A device that takes any size uses a single texture of the exact size while it fits the limit.
  if (!forceSplit && anySize && size <= max) {
    list[0] = compressed ? (size + 3) / 4 * 4 : size;
    return 1;
  }
  if (size <= min) {
    list[0] = min;
    return 1;
  }
  int e = max;
  while (e > min && e > size) e /= 2;
  int screenWidth = 0;
  GetGraphModeSize(&screenWidth, nullptr);
  // When allowed, a single texture of twice the step is used if it stays within the limit. For
  // example, size 500 with limit 512 gives step 256 and one 512 texture.
  if (allowSingle || (userMax == 0 && size <= screenWidth)) {
    if (2 * e <= max) {
      list[0] = e < size ? 2 * e : e;
      return 1;
    }
  }
  int n = 0;
  // Otherwise takes steps greedily, halving while the remainder is smaller. For example, size 300
  // with limit 256 gives 256, 32, 8, 4.
  for (;;) {
    if (n == GRAPH_TILE_LIST_MAX) return -1;
    list[n++] = e;
    size -= e;
    if (size <= 0) break;
    // A remainder over three quarters of the step widens the last texture to twice the step
    // instead of adding more.
    if (size > 3 * e / 4 && e < max) {
      list[n - 1] = 2 * e;
      break;
    }
    while (size < e && e > min) e /= 2;
  }
  // Two equal trailing textures merge into one of twice the size when that fits the limit.
  if (n >= 2 && list[n - 1] == list[n - 2] && 2 * list[n - 1] <= max) {
    list[n - 2] *= 2;
    --n;
  }
  return n;
}

// Fills a new graph record: the description, the tile layout, one allocation for the image record,
// then either the device texture or a memory image, and finally the draw information. Returns -1
// on any failure.
int Graphics_SetupGraphHandle(GRAPH_CREATE_PARAM* p, int handle, int width, int height, int, int alpha,
                              int palette, int paletteBits, int compressedKind, int mipCount, void* asyncContext) {
  auto* g = reinterpret_cast<GRAPH_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
  if (!g || width <= 0 || height <= 0) return -1;
  TEXTURE_FORMAT_DESC desc;
  Graphics_SetupTextureFormatDesc(&desc, p, width, height, alpha, palette, paletteBits, compressedKind, mipCount);
  int columns[GRAPH_TILE_LIST_MAX], rows[GRAPH_TILE_LIST_MAX], columnCount = 1, rowCount = 1;
  if (desc.texture) {
    // An adopted texture keeps one tile of the full size, with no splitting and no square
    // conversion.
    if (p->adoptedTexture) {
      columns[0] = width;
      rows[0] = height;
    } else {
      bool compressed = compressedKind >= 1 && compressedKind <= 7;
      // Sizes are split per axis with the caller's maxTextureSize as the limit. The grid is the
      // product of the two lists, and drawable graphs must fit in one tile.
      columnCount = Graphics_ListTextureSizes(width, columns, 1, 0, p->maxTextureSize, compressed);
      rowCount = Graphics_ListTextureSizes(height, rows, 1, 0, p->maxTextureSize, compressed);
      // Sizes needing more tiles than the image record holds are refused.
      if (columnCount < 1 || rowCount < 1 || columnCount * rowCount > GRAPH_TILE_MAX) return -1;
      if (desc.drawable && columnCount * rowCount > 1) return -1;
    }
  }
  // Tiles laid out row by row; a device of square textures only takes each oblong tile as squares of its
  // shorter side, the extra squares appended after the grid.
  GRAPH_TEXTURE_TILE layout[GRAPH_TILE_MAX];
  int tileCount = 0;
  if (desc.texture) {
    for (int r = 0, y = 0; r < rowCount; y += rows[r++]) {
      for (int c = 0, x = 0; c < columnCount; x += columns[c++]) {
        layout[tileCount++] = GRAPH_TEXTURE_TILE{nullptr, x, y, 0, 0, columns[c], rows[r]};
      }
    }
    if (GraphicsDeviceCaps.squareOnly && !p->adoptedTexture) {
      const int gridCount = tileCount;
      // For example, a 256×64 tile becomes a 64×64 square, and squares at x offsets 64, 128 and
      // 192 are added after the grid.
      for (int i = 0; i < gridCount; ++i) {
        GRAPH_TEXTURE_TILE& t = layout[i];
        if (t.textureWidth == t.textureHeight) continue;
        const bool tall = t.textureHeight > t.textureWidth;
        const int side = tall ? t.textureWidth : t.textureHeight;
        const int length = tall ? t.textureHeight : t.textureWidth;
        for (int at = side; at < length; at += side) {
          // The extra squares count toward GRAPH_TILE_MAX, and running out fails the whole set-up.
          if (tileCount == GRAPH_TILE_MAX) return -1;
          layout[tileCount++] = GRAPH_TEXTURE_TILE{nullptr, tall ? t.x : t.x + at, tall ? t.y + at : t.y, 0, 0,
                                                   side, side};
        }
        t.textureWidth = t.textureHeight = side;
      }
    }
  }
  // The tiles and then one device area per tile, in the same allocation as the image record.
  const size_t areaBytes = (static_cast<size_t>(tileCount ? Graphics_Api_TileDeviceAreaBytes() : 0) + 15) / 16 * 16;
  const size_t tilesEnd = (sizeof(GRAPH_ORIG_DATA) + sizeof(GRAPH_TEXTURE_TILE) * tileCount + 15) / 16 * 16;
  size_t bytes = tilesEnd + areaBytes * tileCount;
  auto* image = static_cast<GRAPH_ORIG_DATA*>(TrackedAllocZero(bytes, __FILE__, __LINE__));
  if (!image) {
    LogWriteTextUTF16LE(u"グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
    return -1;
  }
  // The tile array sits directly after the image record in the same block, so freeing the record
  // frees the tiles too.
  image->tiles = reinterpret_cast<GRAPH_TEXTURE_TILE*>(image + 1);
  image->movieHandle = -1;
  image->format = desc;
  image->transparentColor = p->transparentColor;
  image->adoptedTexture = p->adoptedTexture;
  image->width = width;
  image->height = height;
  // The image starts with one user, this graph; graphs sharing it raise the count, and termination
  // frees it when the count reaches 0.
  image->refCount = 1;
  g->image = image;
  g->systemGraph = static_cast<uint32_t>(p->systemGraph);
  g->keptByDeleteAll = static_cast<uint32_t>(p->keptByDeleteAll);
  g->imageX = g->imageY = 0;
  g->imageXF = g->imageYF = 0;
  g->width = width;
  g->height = height;
  g->widthF = static_cast<float>(width);
  g->heightF = static_cast<float>(height);
  if (desc.texture) {
    image->colorFormat = Graphics_GetTextureColorFormatIndex(&desc);
    image->mipCount = desc.mipCount;
    image->tileCount = tileCount;
    for (int i = 0; i < tileCount; ++i) {
      GRAPH_TEXTURE_TILE& t = image->tiles[i];
      t = layout[i];
      if (areaBytes) t.deviceArea = reinterpret_cast<uint8_t*>(image) + tilesEnd + areaBytes * i;
      // Used sizes are clamped to the image, so edge tiles stop at its border. For example, with
      // width 300 and columns 256, 32, 8, 4, the tile at x 256 uses 32 and the one at x 296 uses
      // 4.
      t.usedWidth = std::max(0, std::min(t.textureWidth, width - t.x));
      t.usedHeight = std::max(0, std::min(t.textureHeight, height - t.y));
    }
    if (desc.drawable && p->drawableDepthBuffer) {
      image->hasDepthBuffer = 1;
      // Depth bits of 24 give format 1, 32 give format 2, and any other value gives 0.
      image->depthBufferFormat = p->drawableDepthBits == 24 ? 1 : p->drawableDepthBits == 32 ? 2 : 0;
    }
    // Only a result of exactly -1 from texture creation is treated as failure here.
    if (Graphics_Api_CreateGraphTexture(image, asyncContext) == -1) return -1;
  } else if (desc.blendImage) {
    // One byte per pixel: the software blits step through a blend image byte by byte.
    if (SetupMemImg(&image->softImage, width, height, -1, 0, MEMIMG_FORMAT_SINGLE8, 0, 0, 0, nullptr) < 0) {
      LogWriteTextUTF16LE(u"ブレンド画像用メモリイメージの作成に失敗しました\n");
      return -1;
    }
  } else {
    bool is16 = desc.colorBits == 16;
    // Software images get indices 51–54, which lie outside the table GetTextureColorFormatByIndex
    // serves, so it returns null for them.
    image->colorFormat = is16 ? (desc.alphaChannel ? 52 : 51) : (desc.alphaChannel ? 54 : 53);
    MEMIMG& m = image->softImage;
    int formatIndex = is16 ? MEMIMG_FORMAT_16BIT : MEMIMG_FORMAT_32BIT;
    // The key is a pixel value of the image's own format (a palette index for palette images).
    unsigned c = p->transparentColor;
    // Palette images use a fixed key of 0xFFFF. Other images pack the 0xRRGGBB transparent colour
    // into the image's own pixel format.
    uint32_t key = desc.palette ? 0xFFFF
                                : PackColorByFormat(GetMemImgPixelFormat(formatIndex, desc.alphaChannel, 0),
                                                    (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 0);
    if (SetupMemImg(&m, width, height, -1, key, formatIndex, desc.palette, desc.alphaChannel, 0, nullptr) < 0) {
      LogWriteTextUTF16LE(u"メモリイメージの作成に失敗しました\n");
      return -1;
    }
  }
  return Graphics_SetupGraphDrawInfo(handle, 0, asyncContext);
}

// Rebuilds the per-graph draw information from the graph's rectangle (imageX, imageY, width,
// height) within its image, in integer or float coordinates. It must run again whenever that
// rectangle changes.
int Graphics_SetupGraphDrawInfo(int handle, int useFloat, void*) {
  auto* g = reinterpret_cast<GRAPH_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
  if (!g || !g->image) return -1;
  GRAPH_ORIG_DATA* image = g->image;
  if (!image->format.texture) {
    // A software graph is a view of the shared memory image at its rectangle, and any previous
    // view is released first.
    if (IsMemImgValid(&g->softImage)) ReleaseMemImg(&g->softImage);
    return DeriveMemImg(&g->softImage, &image->softImage, g->imageX, g->imageY, g->width, g->height);
  }
  // One axis of the overlap test: the graph starts inside the tile, or the tile starts inside the graph.
  auto overlaps = [](auto graphStart, auto graphSize, auto tileStart, auto tileSize) {
    // Both tests are half-open, so a graph ending exactly where a tile starts does not overlap it.
    return (graphStart >= tileStart && graphStart < tileStart + tileSize) ||
           (tileStart >= graphStart && tileStart < graphStart + graphSize);
  };
  int overlapping[GRAPH_TILE_MAX], count = 0;
  for (int i = 0; i < image->tileCount && i < GRAPH_TILE_MAX; ++i) {
    const GRAPH_TEXTURE_TILE& t = image->tiles[i];
    const bool onX = useFloat ? overlaps(g->imageXF, g->widthF, static_cast<float>(t.x), static_cast<float>(t.usedWidth))
                              : overlaps(g->imageX, g->width, t.x, t.usedWidth);
    const bool onY = useFloat
                         ? overlaps(g->imageYF, g->heightF, static_cast<float>(t.y), static_cast<float>(t.usedHeight))
                         : overlaps(g->imageY, g->height, t.y, t.usedHeight);
    if (onX && onY) overlapping[count++] = i;
  }
  if (count == 0) {
    LogWriteTextUTF16LE(u"テクスチャ描画情報の作成に失敗しました\n");
    return -1;
  }
  // The record itself holds draw information for four tiles; more tiles grow the record, and the
  // pointer is fetched again after the resize.
  if (count > 4) {
    int size = static_cast<int>(sizeof(GRAPH_HANDLE_DATA) + sizeof(GRAPH_TILE_DRAW_INFO) * (count - 4));
    if (HandleResizeRecord(handle, size) < 0) {
      LogWriteTextUTF16LE(u"画像描画情報格納用メモリの確保に失敗しました\n");
      return -1;
    }
    g = reinterpret_cast<GRAPH_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
  }
  g->drawInfoCount = count;
  for (int k = 0; k < count; ++k) {
    GRAPH_TEXTURE_TILE& t = image->tiles[overlapping[k]];
    GRAPH_TILE_DRAW_INFO& d = g->drawInfo[k];
    if (!useFloat) {
      // The tile's part of the graph: where it lands in the graph, where it starts in the tile and
      // how much of it overlaps. For example, with imageX 200, width 100 and tiles of 256, the
      // first tile gives dest 0, source 200, width 56, and the second gives dest 56, source 0,
      // width 44.
      d.destX = t.x > g->imageX ? t.x - g->imageX : 0;
      d.destY = t.y > g->imageY ? t.y - g->imageY : 0;
      d.srcX = g->imageX > t.x ? g->imageX - t.x : 0;
      d.srcY = g->imageY > t.y ? g->imageY - t.y : 0;
      d.width = std::min(t.usedWidth - d.srcX, g->width - d.destX);
      d.height = std::min(t.usedHeight - d.srcY, g->height - d.destY);
      d.destXF = static_cast<float>(d.destX);
      d.destYF = static_cast<float>(d.destY);
      d.srcXF = static_cast<float>(d.srcX);
      d.srcYF = static_cast<float>(d.srcY);
      d.widthF = static_cast<float>(d.width);
      d.heightF = static_cast<float>(d.height);
    } else {
      const float tx = static_cast<float>(t.x), ty = static_cast<float>(t.y);
      d.destXF = tx > g->imageXF ? tx - g->imageXF : 0.0f;
      d.destYF = ty > g->imageYF ? ty - g->imageYF : 0.0f;
      d.srcXF = g->imageXF > tx ? g->imageXF - tx : 0.0f;
      d.srcYF = g->imageYF > ty ? g->imageYF - ty : 0.0f;
      d.widthF = std::min(static_cast<float>(t.usedWidth) - d.srcXF, g->widthF - d.destXF);
      d.heightF = std::min(static_cast<float>(t.usedHeight) - d.srcYF, g->heightF - d.destYF);
      d.destX = static_cast<int>(d.destXF);
      d.destY = static_cast<int>(d.destYF);
      d.srcX = static_cast<int>(d.srcXF);
      d.srcY = static_cast<int>(d.srcYF);
      // The integer size covers every texel the float rectangle touches, within the tile's used part.
      auto whole = [](float start, float size, int intStart, int limit) {
        const float end = start + size - static_cast<float>(intStart);
        int n = static_cast<int>(end);
        // For example, source 0.5 with width 10.2 ends at 10.7, which rounds up to 11 texels. Ends
        // within 0.01 of a whole number do not round up.
        if (end - static_cast<float>(n) > 0.01f) ++n;
        return std::min(n, limit - intStart);
      };
      d.width = whole(d.srcXF, d.widthF, d.srcX, t.usedWidth);
      d.height = whole(d.srcYF, d.heightF, d.srcY, t.usedHeight);
    }
    float tw = static_cast<float>(t.textureWidth), th = static_cast<float>(t.textureHeight);
    // Vertex index bit 0 selects the right side and bit 1 the bottom. Texture coordinates are
    // normalised by the tile's full texture size, not its used size.
    for (int v = 0; v < 4; ++v) {
      bool right = v & 1, bottom = v & 2;
      GRAPH_TILE_VERTEX& vx = d.vertex[v];
      vx.x = d.destXF + (right ? d.widthF : 0);
      vx.y = d.destYF + (bottom ? d.heightF : 0);
      vx.u = (d.srcXF + (right ? d.widthF : 0)) / tw;
      vx.v = (d.srcYF + (bottom ? d.heightF : 0)) / th;
      // Marks whether a vertex lies on or above the line from the graph's bottom-left corner to
      // its top-right corner, in graph-relative coordinates.
      d.onOrAboveDiagonal[v] = vx.y <= g->heightF - vx.x * (g->heightF / g->widthF) ? 1 : 0;
    }
    d.tile = &t;
  }
  return 0;
}

// Runs when a graph handle is deleted. It detaches the graph from render targets and the depth
// buffer, releases its own data, and frees the shared image only for its last user.
int GraphHandleTerminate(HANDLE_COMMON_HEAD* record) {
  auto* g = reinterpret_cast<GRAPH_HANDLE_DATA*>(record);
  // The render-target slot count is clamped to 1–8.
  int slots = std::max(1, std::min(GraphicsDeviceCaps.renderTargetCount, 8));
  for (int i = 0; i < slots; ++i) {
    if (DrawSettings.renderTargetGraph[i] != g->head.handle) continue;
    if (i == 0) {
      // The first target falls back to handle -4, which QueryGraphSize, like -2, answers with the
      // screen size. The other slots are cleared only when the device is active.
      SelectDrawTarget(-4);
    } else if (GraphicsModule.hardwareRenderingActive) {
      DrawSettings.renderTargetGraph[i] = -1;
      DrawSettings.renderTargetSurface[i] = DrawSettings.renderTargetMip[i] = 0;
      Graphics_Api_RefreshDrawTargetState();
      Graphics_Api_SetRenderTargetIndex(i, -1, 0, 0);
    }
  }
  if (DrawSettings.depthBufferGraph == g->head.handle && GraphicsModule.graphicsInitialised) {
    // The device is touched only after waiting for the window to become active, unless activation
    // is already under way.
    if (!IsMainWindowActive() && !MainWindow.activationInProgress) WaitWhileWindowInactive();
    if (Graphics_Api_CheckDepthBufferGraph(-2, nullptr) >= 0) {
      DrawSettings.depthBufferGraph = -2;
      Graphics_Api_ApplyTargetDepthBuffer();
    }
  }
  if (IsMemImgValid(&g->softImage)) ReleaseMemImg(&g->softImage);
  Graphics_ReleaseGraphRestoreData(static_cast<GRAPH_RESTORE_DATA*>(g->restoreData));
  g->restoreData = nullptr;
  if (GRAPH_ORIG_DATA* image = g->image) {
    if (--image->refCount == 0) {
      if (image->movieHandle != -1) HandleDelete(image->movieHandle);
      if (image->format.texture) Graphics_Api_ReleaseGraphTexture(image);
      else ReleaseMemImg(&image->softImage);
      TrackedFree(image);
    }
    g->image = nullptr;
  }
  for (int i = 0; i < 2; ++i) {
    if (g->ownedBlock[i]) TrackedFree(g->ownedBlock[i]);
    g->ownedBlock[i] = nullptr;
  }
  // A registered notifier is set to 1 so its owner can tell the graph is gone.
  if (g->lostNotifier) *g->lostNotifier = 1;
  return 0;
}

int GraphHandleDumpLine(HANDLE_COMMON_HEAD* record) {
  auto* g = reinterpret_cast<GRAPH_HANDLE_DATA*>(record);
  const auto* restore = static_cast<const GRAPH_RESTORE_DATA*>(g->restoreData);
  const char16_t* file = restore && restore->fileName ? restore->fileName : u"None";
  LogWriteFormatUTF16LE(u"Handle:0x%08x Size:%dx%d UsePos:%d,%d File:%s", g->head.handle, g->width, g->height,
                        g->imageX, g->imageY, file);
  return 0;
}

// While nonzero on the calling thread, lookups return records without completing their pending
// loads.
thread_local int GraphJobRunning = 0;

// Returns null for handles of other types or missing records. The noWait pointer is only tested
// for null, so passing any non-null pointer skips the wait.
GRAPH_HANDLE_DATA* GetGraphHandleData(int handle, int* noWait) {
  if (HandleTypeOf(handle) != GRAPH_HANDLE_TYPE) return nullptr;
  auto* g = reinterpret_cast<GRAPH_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
  if (!g) return nullptr;
  // A queued job's body works on the handles whose pending load it is: waiting for them would wait for itself.
  if (g->head.pendingLoads > 0 && !noWait && !GraphJobRunning) {
    // A queued set-up runs at once on the main thread rather than waiting for a loader thread.
    if (HandleCompletePendingLoad(handle, GRAPH_HANDLE_TYPE, GraphTypeLock()) < 0) return nullptr;
    g = reinterpret_cast<GRAPH_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
    // A load that finished with a negative result makes the handle look invalid, though the record
    // still exists.
    if (!g || g->head.loadResult < 0) return nullptr;
  }
  return g;
}

int IsValidGraphHandle(int handle) { return GetGraphHandleData(handle) ? 1 : 0; }

int GetGraphHandleCount() { return HandleTypeTables[GRAPH_HANDLE_TYPE].liveCount; }

int QueryGraphSize(int handle, int* width, int* height) {
  int w, h;
  // Handles -2 and -4 report the screen size; shadow-map handles report their own size.
  if (handle == -2 || handle == -4) {
    GetGraphModeSize(&w, &h);
  } else if (HandleTypeOf(handle) == SHADOWMAP_HANDLE_TYPE) {
    SHADOWMAP_HANDLE_DATA* m = GetShadowMapHandleData(handle);
    if (!m) return -1;
    w = m->width;
    h = m->height;
  } else {
    GRAPH_HANDLE_DATA* g = GetGraphHandleData(handle);
    if (!g) return -1;
    w = g->width;
    h = g->height;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int QueryGraphTextureSize(int handle, int* width, int* height) {
  int w, h;
  if (HandleTypeOf(handle) == SHADOWMAP_HANDLE_TYPE) {
    SHADOWMAP_HANDLE_DATA* m = GetShadowMapHandleData(handle);
    if (!m) return -1;
    w = m->width;
    h = m->height;
  } else {
    GRAPH_HANDLE_DATA* g = GetGraphHandleData(handle);
    if (!g || !g->image) return -1;
    // Reports the first tile's texture size, which can be larger than the graph, or the graph size
    // for software graphs.
    if (g->image->format.texture && g->image->tileCount > 0) {
      w = g->image->tiles[0].textureWidth;
      h = g->image->tiles[0].textureHeight;
    } else {
      w = g->width;
      h = g->height;
    }
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int IsGraphMultiSampleTexture(int handle) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(handle);
  if (!g || !g->image) return 0;
  return g->image->format.texture && g->image->format.multiSampleCount != 0 ? 1 : 0;
}

namespace {

// The 49 formats of the colour-format indices, built on the first call and kept.
const PIXELFORMAT* TextureColorFormatTable() {
  static const auto table = [] {
    static PIXELFORMAT formats[49];
    auto channels = [](PIXELFORMAT* f, int count, int bits, int isFloat) {
      SetPixelFormatFromMasks(f, 0, 0, 0, 0, 0, count, bits, isFloat);
    };
    SetPixelFormatR5G6B5(&formats[6]);
    SetPixelFormatXRGB8(&formats[7]);
    SetPixelFormatFromMasks(&formats[8], 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0);
    SetPixelFormatARGB8(&formats[9]);
    SetPixelFormatFromMasks(&formats[10], 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0);
    SetPixelFormatARGB8(&formats[11]);
    // Compressed kinds share one 32-bit layout, differing only in kind and in a colour depth of 4
    // for kind 1 and 8 otherwise.
    for (int kind = 1; kind <= 11; ++kind) {
      PIXELFORMAT& f = formats[11 + kind];
      SetPixelFormatARGB8(&f);
      f.kind = static_cast<uint8_t>(kind);
      f.colorBits = static_cast<uint8_t>(kind == 1 ? 4 : 8);
    }
    channels(&formats[24], 4, 16, 0);
    channels(&formats[25], 4, 16, 1);
    channels(&formats[26], 4, 32, 1);
    channels(&formats[27], 1, 8, 0);
    channels(&formats[28], 1, 16, 0);
    channels(&formats[29], 1, 16, 1);
    channels(&formats[30], 1, 32, 1);
    channels(&formats[31], 2, 8, 0);
    channels(&formats[32], 2, 16, 0);
    channels(&formats[33], 2, 16, 1);
    channels(&formats[34], 2, 32, 1);
    SetPixelFormatR5G6B5(&formats[35]);
    SetPixelFormatXRGB8(&formats[36]);
    SetPixelFormatARGB8(&formats[37]);
    channels(&formats[38], 4, 16, 0);
    channels(&formats[39], 4, 16, 1);
    channels(&formats[40], 4, 32, 1);
    channels(&formats[41], 1, 8, 0);
    channels(&formats[42], 1, 16, 0);
    channels(&formats[43], 1, 16, 1);
    channels(&formats[44], 1, 32, 1);
    channels(&formats[45], 2, 8, 0);
    channels(&formats[46], 2, 16, 0);
    channels(&formats[47], 2, 16, 1);
    channels(&formats[48], 2, 32, 1);
    return static_cast<const PIXELFORMAT*>(formats);
  }();
  return table;
}

}  // namespace

const PIXELFORMAT* GetTextureColorFormatByIndex(int index) {
  if (index < 0 || index > 48) return nullptr;
  return &TextureColorFormatTable()[index];
}

const PIXELFORMAT* GetTextureColorFormat(int alphaChannel, int alphaTest, int is32Bit, int drawable) {
  TEXTURE_FORMAT_DESC desc{};
  desc.texture = 1;
  desc.alphaChannel = static_cast<uint8_t>(alphaChannel ? 1 : 0);
  // The alpha test is requested only when there is no alpha channel, matching the description
  // rules above.
  desc.alphaTest = static_cast<uint8_t>(alphaChannel || !alphaTest ? 0 : 1);
  desc.drawable = static_cast<uint8_t>(drawable ? 1 : 0);
  desc.colorBits = static_cast<uint8_t>(is32Bit ? 32 : 16);
  return GetTextureColorFormatByIndex(Graphics_GetTextureColorFormatIndex(&desc));
}

int GetTransparentColor(int* red, int* green, int* blue) {
  // On an 8-bit screen the colour cannot be read, and setting it is silently skipped.
  if (GetScreenColorBitDepth() == 8) return -1;
  const unsigned c = GraphCreateSettings.transparentColor;
  if (red) *red = static_cast<int>((c >> 16) & 0xFF);
  if (green) *green = static_cast<int>((c >> 8) & 0xFF);
  if (blue) *blue = static_cast<int>(c & 0xFF);
  return 0;
}

int SetTransparentColorRGB(int red, int green, int blue) {
  if (GetScreenColorBitDepth() == 8) return 0;
  // Packs as 0xRRGGBB; for example, red 255, green 128, blue 0 gives 0xFF8000. The image loader is
  // given the same value.
  const unsigned c = static_cast<unsigned>((red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
  GraphCreateSettings.transparentColor = c;
  SetImageLoadTransparentColor(c);
  return 0;
}

int RegisterGraphLostNotifier(int handle, int* notifier) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(handle);
  if (!g) return -1;
  g->lostNotifier = notifier;
  // Registering resets the notifier to 0; termination later sets it to 1.
  if (notifier) *notifier = 0;
  return 0;
}

int CheckBlendGraphUsable(const GRAPH_HANDLE_DATA* graph) {
  // The device path always accepts. The software path needs the third blendGraphExtra entry to be
  // 0 and a blend graph at least as large as the drawn graph on both axes.
  if (UsesDevice()) return 0;
  if (DrawSettings.blendGraphExtra[2] != 0) return -1;
  const GRAPH_HANDLE_DATA* blend = GetGraphHandleData(DrawSettings.blendGraph);
  if (!blend || !graph) return -1;
  return blend->width < graph->width || blend->height < graph->height ? -1 : 0;
}

int Graphics_GetMipLevelSize(int width, int height, int level, int* outWidth, int* outHeight) {
  // Each level halves with truncation and is then clamped to 1; for example, 5×3 at level 2 gives
  // 1×0, reported as 1×1.
  for (int i = 0; i < level; ++i) width /= 2, height /= 2;
  if (outWidth) *outWidth = std::max(width, 1);
  if (outHeight) *outHeight = std::max(height, 1);
  return 0;
}

int DeleteGraphHandle(int handle) { return HandleDelete(handle); }

// Returns 1 for system graphs, and for graphs flagged keptByDeleteAll while graphics is not
// shutting down.
int GraphKeptByDeleteAll(HANDLE_COMMON_HEAD* record) {
  auto* g = reinterpret_cast<GRAPH_HANDLE_DATA*>(record);
  if (g->systemGraph) return 1;
  return g->keptByDeleteAll && !GraphicsModule.shuttingDown ? 1 : 0;
}

int DeleteAllGraphs() {
  // Graphs pass through the keep test; the handles of type 18 are deleted without any filter.
  HandleDeleteAllOfType(GRAPH_HANDLE_TYPE, GraphKeptByDeleteAll);
  int result = HandleDeleteAllOfType(18);
  Graphics_Api_ReleaseMemoryCaches();
  return result;
}

int SetGraphDeletableByDeleteAll(int flag) {
  // The flag is stored inverted: nonzero means deletable, so keptByDeleteAll is cleared.
  GraphCreateSettings.keptByDeleteAll = flag ? 0 : 1;
  return 0;
}

int GetGraphDeletableByDeleteAll() { return GraphCreateSettings.keptByDeleteAll ? 0 : 1; }

int SetGraphCreateOption1(int flag) {
  // Both options are stored inverted: a nonzero flag clears noAlphaFile or noPaletteGraphs.
  GraphCreateSettings.noAlphaFile = flag ? 0 : 1;
  return 0;
}

int SetGraphCreateOption2(int flag) {
  GraphCreateSettings.noPaletteGraphs = flag ? 0 : 1;
  return 0;
}
