/*
 * Uploads BASEIMAGE pixels into Direct3D 9 textures. BltImage is the entry: it issues pending
 * draws, clips the rectangle into pieces per texture tile, then either converts once into
 * system-memory surfaces and copies those into drawable textures, or for other textures calls
 * TransferImage (top level only) or TransferMipImage (every level). Both of those go face by face
 * and level by level through WriteLevel, which either locks the level itself or fills a cache
 * surface of the level's size and copies it in with UpdateSurface. A DXT texture only takes a
 * whole image of its own block kind, copied unchanged; all other uploads are converted by
 * ConvertPixelFormatBlt. asyncFlag travels with every device and cache call.
 */
#include "library/graphics/d3d9/d3d9_texture_transfer.h"

#include "library/core/async_load.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_formats.h"
#include "library/graphics/d3d9/d3d9_sysmem_cache.h"
#include "library/graphics/d3d9/d3d9_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graph_transfer.h"
#include "library/image/base_image.h"
#include "library/image/base_image_copy.h"
#include "library/image/pixel_convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Tag given to the tracked allocation of the mip work buffer.
constexpr const char* kSource = "D3D9TextureTransfer";

// Logs and answers -1, so one return both reports and fails.
int Fail(const char16_t* text) {
  LogWriteTextUTF16LE(text);
  return -1;
}

// Every kind from DXT1 to BC7_SRGB counts as block-compressed, relying on those kinds being
// numbered without gaps.
bool IsBlockKind(int kind) { return kind >= PIXEL_KIND_DXT1 && kind <= PIXEL_KIND_BC7_SRGB; }
// 8 bytes per 4x4 block for DXT1, 16 for every other block kind.
int BlockBytes(int kind) { return kind == PIXEL_KIND_DXT1 ? 8 : 16; }
// A mipCount of 0 means a single level.
int Levels(const GRAPH_ORIG_DATA* orig) { return orig->format.mipCount == 0 ? 1 : orig->format.mipCount; }
int Faces(const GRAPH_ORIG_DATA* orig) { return orig->format.cubeMap ? 6 : 1; }

// Bytes of one level of the image as it is stored: block rows for compressed kinds, the image's pitch for the
// top level of others and packed rows below it.
size_t ImageLevelBytes(const BASEIMAGE& image, int level) {
  // Example: a 100x60 DXT5 image at level 1 is 50x30, so 13 by 8 blocks of 16 bytes, 1664 bytes.
  const int w = std::max(1, image.width >> level), h = std::max(1, image.height >> level);
  if (IsBlockKind(image.format.kind)) {
    return static_cast<size_t>(BlockBytes(image.format.kind)) * ((w + 3) / 4) * ((h + 3) / 4);
  }
  // The top level uses the image's pitch, which may hold padding; lower levels are taken as packed
  // rows.
  if (level == 0) return static_cast<size_t>(image.pitch) * h;
  return static_cast<size_t>(w) * image.format.bytesPerPixel * h;
}

// Face k of the image: a cube map stores its faces one after another, each with all its levels.
BASEIMAGE ImageFace(const BASEIMAGE& image, int k) {
  // A copy of the image whose pixels point at face k; face 0 and an image without pixels come back
  // unchanged.
  BASEIMAGE face = image;
  if (image.pixels == nullptr || k == 0) return face;
  size_t faceBytes = 0;
  // Example: a 64x64 image of 4-byte pixels, pitch 256 and one level has faces of 16384 bytes, so
  // face 2 starts 32768 bytes in.
  for (int level = 0; level < std::max(1, image.mipCount); ++level) faceBytes += ImageLevelBytes(image, level);
  face.pixels = static_cast<uint8_t*>(image.pixels) + faceBytes * static_cast<size_t>(k);
  return face;
}

const uint8_t* ImageLevel(const BASEIMAGE& face, int level) {
  const uint8_t* p = static_cast<const uint8_t*>(face.pixels);
  // Steps over the bytes of every earlier level; level 0 is the face's start.
  for (int l = 0; l < level; ++l) p += ImageLevelBytes(face, l);
  return p;
}

// One level of one face of a texture.
struct LEVEL {
  IDirect3DBaseTexture9* texture;
  int cube;
  int face;
  int level;
};

// Cube textures lock a face's level, others a level; a null rect locks the whole level.
HRESULT LockLevel(const LEVEL& t, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags, void* async) {
  if (t.cube) {
    return D3D9Api_CubeTexture_LockRect_ASync(static_cast<IDirect3DCubeTexture9*>(t.texture),
                                              static_cast<D3DCUBEMAP_FACES>(t.face), static_cast<UINT>(t.level),
                                              locked, rect, flags, async);
  }
  return D3D9Api_Texture_LockRect_ASync(static_cast<IDirect3DTexture9*>(t.texture), static_cast<UINT>(t.level),
                                        locked, rect, flags, async);
}

void UnlockLevel(const LEVEL& t, void* async) {
  if (t.cube) {
    D3D9Api_CubeTexture_UnlockRect_ASync(static_cast<IDirect3DCubeTexture9*>(t.texture),
                                         static_cast<D3DCUBEMAP_FACES>(t.face), static_cast<UINT>(t.level), async);
  } else {
    D3D9Api_Texture_UnlockRect_ASync(static_cast<IDirect3DTexture9*>(t.texture), static_cast<UINT>(t.level), async);
  }
}

// Null on failure; a returned surface carries a reference the caller must release.
IDirect3DSurface9* LevelSurface(const LEVEL& t, void* async) {
  IDirect3DSurface9* surface = nullptr;
  const HRESULT hr =
      t.cube ? D3D9Api_CubeTexture_GetCubeMapSurface_ASync(static_cast<IDirect3DCubeTexture9*>(t.texture),
                                                           static_cast<D3DCUBEMAP_FACES>(t.face),
                                                           static_cast<UINT>(t.level), &surface, async)
             : D3D9Api_Texture_GetSurfaceLevel_ASync(static_cast<IDirect3DTexture9*>(t.texture),
                                                     static_cast<UINT>(t.level), &surface, async);
  return hr == D3D_OK ? surface : nullptr;
}

// Writes a rectangle (the whole level when rect is null) of one level: fill gets the locked rectangle's first
// row and pitch. Through memory the rectangle is written into a cache surface of the level's size and copied
// into the level with UpdateSurface; directly the level itself is locked. fill's failure is the result.
template <class Fill>
int WriteLevel(const LEVEL& t, int throughMemory, int levelWidth, int levelHeight, D3DFORMAT format, const RECT* rect,
               const char16_t* lockFailure, const char16_t* cacheFailure, void* async, Fill fill) {
  D3DLOCKED_RECT locked{};
  // Directly the level is locked with no flags and unlocked right after fill.
  if (!throughMemory) {
    if (LockLevel(t, &locked, rect, 0, async) != D3D_OK) return Fail(lockFailure);
    const int result = fill(static_cast<uint8_t*>(locked.pBits), static_cast<int>(locked.Pitch));
    UnlockLevel(t, async);
    return result;
  }
  // The cache surface has the whole level's size, not the rectangle's, so the rectangle's
  // coordinates hold unchanged in both.
  const int index = Graphics_D3D9_SysMemSurface_Wait(levelWidth, levelHeight, format, async);
  if (index < 0) return Fail(cacheFailure);
  IDirect3DSurface9* memory = D3D9SysMemCaches.surfaces[index].surface;
  int result = -1;
  // The cache surface is locked with DISCARD, so only the rectangle that fill writes carries
  // meaning.
  if (D3D9Api_Surface_LockRect_ASync(memory, &locked, rect, D3DLOCK_DISCARD, async) != D3D_OK) {
    LogWriteTextUTF16LE(lockFailure);
  } else {
    result = fill(static_cast<uint8_t*>(locked.pBits), static_cast<int>(locked.Pitch));
    D3D9Api_Surface_UnlockRect_ASync(memory, async);
    // The level is only updated when fill succeeded; UpdateSurface puts the rectangle at the same
    // top-left of the level, or copies the whole surface when rect is null.
    if (result == 0) {
      IDirect3DSurface9* destination = LevelSurface(t, async);
      if (destination == nullptr) {
        result = -1;
      } else {
        const POINT at{rect != nullptr ? rect->left : 0, rect != nullptr ? rect->top : 0};
        if (D3D9Api_Device_UpdateSurface_ASync(memory, rect, destination, rect != nullptr ? &at : nullptr, async) !=
            D3D_OK) {
          result = -1;
        }
        // The level surface's reference is dropped whether or not the update worked.
        D3D9Api_Release_ASync(destination, async);
      }
    }
  }
  // After a successful wait the entry goes back on every path, lock failure included.
  Graphics_D3D9_SysMemSurface_Release(index, async);
  return result;
}

// Copies rows of bytes between two pitches.
void CopyRows(uint8_t* destination, int destinationPitch, const uint8_t* source, int sourcePitch, size_t rowBytes,
              int rows) {
  // rowBytes are copied per row; the two pitches may differ, such as a locked pitch against packed
  // image rows.
  for (int y = 0; y < rows; ++y) {
    std::memcpy(destination + static_cast<ptrdiff_t>(y) * destinationPitch,
                source + static_cast<ptrdiff_t>(y) * sourcePitch, rowBytes);
  }
}

// The image's rectangle into the locked pixels, with the graph's transparent colour keyed into alpha when asked
// and the texture has alpha that no alpha image gives, and a blend image's alpha taken from its red.
int ConvertInto(uint8_t* bits, int pitch, const PIXELFORMAT* format, const BASEIMAGE& image, const BASEIMAGE* alpha,
                const RECT& sourceRect, const GRAPH_ORIG_DATA* orig, int blendImage, int transparentColour) {
  // Keying into alpha needs a transparent-colour request, alpha bits in the texture format and no
  // separate alpha image.
  const bool keyToAlpha = transparentColour && format->alphaWidth != 0 && alpha == nullptr;
  return ConvertPixelFormatBlt(bits, pitch, format, image.pixels, image.pitch, &image.format,
                               alpha != nullptr ? alpha->pixels : nullptr, alpha != nullptr ? alpha->pitch : 0,
                               alpha != nullptr ? &alpha->format : nullptr, 0, 0, &sourceRect, 0, keyToAlpha ? 1 : 0,
                               orig->transparentColor, 0, 0, blendImage ? 1 : 0, 0, 0);
}

bool SameFormat(const PIXELFORMAT& a, const PIXELFORMAT& b) {
  // Layout fields are compared one by one, and a palette on either side answers false, so paletted
  // images are always converted.
  return a.kind == b.kind && a.channelCount == b.channelCount && a.channelBits == b.channelBits &&
         a.isFloat == b.isFloat && a.bytesPerPixel == b.bytesPerPixel && a.colorBits == b.colorBits &&
         a.redMask == b.redMask && a.greenMask == b.greenMask && a.blueMask == b.blueMask &&
         a.alphaMask == b.alphaMask && a.maxPaletteIndex == 0 && b.maxPaletteIndex == 0;
}

// Logged when a compressed texture is offered anything but a whole image of its own block kind.
constexpr const char16_t* kDxtRefused = u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n";

// Pending draws reach the device before the texture changes under them; for a loader thread on the main thread,
// which owns the batch.
void FlushPending(void* async) {
  // The lambda's 0 answer is ignored.
  RunHereOrOnMainThread(async != nullptr, [] {
    Graphics_FlushPendingVertices();
    if (IsModelDrawPending()) Graphics_FlushPendingModelDraw();
    return 0;
  });
}

}  // namespace

D3DFORMAT Graphics_D3D9_DxtFormatOfKind(int kind) {
  // Only the five DXT kinds map; BC7 and every other kind give D3DFMT_UNKNOWN.
  switch (kind) {
    case PIXEL_KIND_DXT1: return D3DFMT_DXT1;
    case PIXEL_KIND_DXT2: return D3DFMT_DXT2;
    case PIXEL_KIND_DXT3: return D3DFMT_DXT3;
    case PIXEL_KIND_DXT4: return D3DFMT_DXT4;
    case PIXEL_KIND_DXT5: return D3DFMT_DXT5;
    default: return D3DFMT_UNKNOWN;
  }
}

int Graphics_D3D9_DxtKindOfFormat(D3DFORMAT format) {
  // Searches the five DXT kinds; any other format answers 0, which callers read as an uncompressed
  // texture.
  for (int kind = PIXEL_KIND_DXT1; kind <= PIXEL_KIND_DXT5; ++kind) {
    if (Graphics_D3D9_DxtFormatOfKind(kind) == format) return kind;
  }
  return 0;
}

int Graphics_D3D9_Texture_TransferImage(GRAPH_ORIG_DATA* orig, const RECT* sourceRect, const RECT* destRect,
                                        int throughMemory, IDirect3DBaseTexture9* texture, int textureWidth,
                                        int textureHeight, int usedWidth, int usedHeight, const BASEIMAGE* image,
                                        const BASEIMAGE* alphaImage, const PIXELFORMAT* format, int blendImage,
                                        int transparentColour, void* asyncFlag) {
  if (orig == nullptr || sourceRect == nullptr || destRect == nullptr || texture == nullptr || image == nullptr) {
    return -1;
  }
  const D3DFORMAT d3dFormat = Graphics_D3D9_TextureFormat(orig);
  const int textureDxt = Graphics_D3D9_DxtKindOfFormat(d3dFormat);
  // Whole means the destination covers the entire texture, which a block copy needs.
  const bool whole = destRect->left == 0 && destRect->top == 0 && destRect->right == textureWidth &&
                     destRect->bottom == textureHeight;
  const bool blockCopy = textureDxt != 0 && whole && image->format.kind == textureDxt;
  // A compressed texture cannot take converted pixels: refused before anything is locked, so it stays unchanged.
  if (textureDxt != 0 && !blockCopy) return Fail(kDxtRefused);
  // Converted uploads need a target pixel format and an uncompressed image.
  if (!blockCopy && (format == nullptr || IsBlockKind(image->format.kind))) return -1;
  RECT rect = *destRect;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // When the rectangle ends at the used width of a wider texture, one more column is locked for
  // RepeatEdges: used width 100 in a 128 texture turns right 100 into 101.
  const int extraColumn = !blockCopy && usedWidth < textureWidth && rect.right == usedWidth ? 1 : 0;
  const int extraRow = !blockCopy && usedHeight < textureHeight && rect.bottom == usedHeight ? 1 : 0;
  rect.right += extraColumn;
  rect.bottom += extraRow;
  for (int face = 0; face < Faces(orig); ++face) {
    const BASEIMAGE source = ImageFace(*image, face);
    BASEIMAGE alphaFace{};
    if (alphaImage != nullptr) alphaFace = ImageFace(*alphaImage, face);
    const LEVEL level{texture, orig->format.cubeMap, face, 0};
    const int result = WriteLevel(
        level, throughMemory, textureWidth, textureHeight, d3dFormat, &rect, u"テクスチャのロックに失敗しました\n",
        u"テクスチャのロックに失敗しました\n", asyncFlag, [&](uint8_t* bits, int pitch) {
          if (blockCopy) {
            // Example: a 256-wide DXT1 texture has 64 blocks of 8 bytes, 512 bytes per block row,
            // taken as the image's packed pitch.
            const size_t rowBytes = static_cast<size_t>(BlockBytes(textureDxt)) * ((textureWidth + 3) / 4);
            CopyRows(bits, pitch, static_cast<const uint8_t*>(source.pixels), static_cast<int>(rowBytes), rowBytes,
                     (textureHeight + 3) / 4);
            return 0;
          }
          if (ConvertInto(bits, pitch, format, source, alphaImage != nullptr ? &alphaFace : nullptr, *sourceRect,
                          orig, blendImage, transparentColour) < 0) {
            return -1;
          }
          // width and height are the rectangle's sizes before the extra column and row.
          Graphics_D3D9_RepeatEdges(bits, pitch, width, height, format->bytesPerPixel, extraColumn, extraRow);
          return 0;
        });
    // The first failing face ends the call; faces already written keep their new pixels.
    if (result < 0) return -1;
  }
  return 0;
}

int Graphics_D3D9_Texture_TransferMipImage(GRAPH_ORIG_DATA* orig, const RECT* sourceRect, const RECT* destRect,
                                           int throughMemory, IDirect3DBaseTexture9* texture, int textureWidth,
                                           int textureHeight, const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                           const PIXELFORMAT* format, int blendImage, int transparentColour,
                                           void* asyncFlag) {
  if (orig == nullptr || sourceRect == nullptr || destRect == nullptr || texture == nullptr || image == nullptr) {
    return -1;
  }
  const D3DFORMAT d3dFormat = Graphics_D3D9_TextureFormat(orig);
  const int textureDxt = Graphics_D3D9_DxtKindOfFormat(d3dFormat);
  const int levels = Levels(orig);
  const int cube = orig->format.cubeMap;
  const bool whole = destRect->left == 0 && destRect->top == 0 && destRect->right == textureWidth &&
                     destRect->bottom == textureHeight;
  // The image must carry at least as many levels as the texture for any unchanged copy.
  const bool allLevels = image->mipCount >= levels;
  const char16_t* lockFailure =
      cube ? u"キューブマップミップマップテクスチャのロックに失敗しました\n" : u"ミップマップテクスチャのロックに失敗しました\n";
  const char16_t* cacheFailure = u"ミップマップテクスチャ用のメモリサーフェスの取得に失敗しました\n";

  // The image's own levels, copied unchanged: compressed ones of the texture's format, and others only when the
  // format and every level's size are the texture's, so that no copy reads past a level or mixes layouts.
  const bool blockCopy = whole && allLevels && textureDxt != 0 && image->format.kind == textureDxt;
  if (!blockCopy && textureDxt != 0) return Fail(kDxtRefused);
  if (!blockCopy && (format == nullptr || IsBlockKind(image->format.kind))) return -1;
  const bool plainCopy = !blockCopy && whole && allLevels && SameFormat(image->format, *format) &&
                         image->width == textureWidth && image->height == textureHeight &&
                         image->pitch == textureWidth * format->bytesPerPixel && sourceRect->left == 0 &&
                         sourceRect->top == 0 && sourceRect->right == textureWidth &&
                         sourceRect->bottom == textureHeight;
  if (blockCopy || plainCopy) {
    for (int face = 0; face < Faces(orig); ++face) {
      const BASEIMAGE source = ImageFace(*image, face);
      for (int level = 0; level < levels; ++level) {
        // Level sides halve down to 1: a 256x64 texture is 2x1 at level 7.
        const int w = std::max(1, textureWidth >> level), h = std::max(1, textureHeight >> level);
        const uint8_t* pixels = ImageLevel(source, level);
        const size_t rowBytes = blockCopy ? static_cast<size_t>(BlockBytes(textureDxt)) * ((w + 3) / 4)
                                          : static_cast<size_t>(w) * format->bytesPerPixel;
        const int rows = blockCopy ? (h + 3) / 4 : h;
        const LEVEL target{texture, cube, face, level};
        // A null rect writes the whole level, with a cache surface of that level's size.
        if (WriteLevel(target, throughMemory, w, h, d3dFormat, nullptr, lockFailure, cacheFailure, asyncFlag,
                       [&](uint8_t* bits, int pitch) {
                         CopyRows(bits, pitch, pixels, static_cast<int>(rowBytes), rowBytes, rows);
                         return 0;
                       }) < 0) {
          return -1;
        }
      }
    }
    return 0;
  }

  // Level 0 converted into a work image of power-of-two sides, each further level halved from the one before.
  const int rectWidth = destRect->right - destRect->left, rectHeight = destRect->bottom - destRect->top;
  // Sides rounded up to powers of two: a 100x60 rectangle gets a 128x64 work image.
  int sideW = 1, sideH = 1;
  while (sideW < rectWidth) sideW <<= 1;
  while (sideH < rectHeight) sideH <<= 1;
  const int bpp = format->bytesPerPixel, pitch = sideW * bpp;
  const size_t half = static_cast<size_t>(pitch) * static_cast<size_t>(sideH);
  // One allocation holds both work images, freed at the end on every path past this check.
  auto* block = static_cast<uint8_t*>(TrackedAlloc(half * 2, kSource, __LINE__));
  if (block == nullptr) return Fail(u"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
  uint8_t* work[2] = {block, block + half};
  int result = 0;
  for (int face = 0; face < Faces(orig) && result == 0; ++face) {
    const BASEIMAGE source = ImageFace(*image, face);
    BASEIMAGE alphaFace{};
    if (alphaImage != nullptr) alphaFace = ImageFace(*alphaImage, face);
    // Zeroed so that the part outside the converted rectangle is 0 before it is shrunk into later
    // levels.
    std::memset(work[0], 0, half);
    if (ConvertInto(work[0], pitch, format, source, alphaImage != nullptr ? &alphaFace : nullptr, *sourceRect, orig,
                    blendImage, transparentColour) < 0) {
      result = -1;
      break;
    }
    int w = sideW, h = sideH;
    for (int level = 0; level < levels; ++level) {
      // The work images alternate: level k is shrunk from work[(k - 1) & 1] into work[k & 1].
      uint8_t* current = work[level & 1];
      if (level > 0) {
        // The previous level's w by h is halved into the current buffer, then w and h follow it
        // down.
        if (ShrinkImageHalf(format, current, pitch, work[(level - 1) & 1], pitch, 0, 0, 0, 0, w, h) < 0) {
          result = -1;
          break;
        }
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
      }
      // The rectangle scales with the level: left 10, right 40 at level 2 gives 2 to 10; a width
      // or height that reaches 0 is kept at 1.
      RECT rect{destRect->left >> level, destRect->top >> level, destRect->right >> level, destRect->bottom >> level};
      if (rect.right == rect.left) rect.right = rect.left + 1;
      if (rect.bottom == rect.top) rect.bottom = rect.top + 1;
      const int levelW = std::max(1, textureWidth >> level), levelH = std::max(1, textureHeight >> level);
      // The copy stays inside both the level's rectangle and the work image's current size.
      const int copyW = std::min<int>(rect.right - rect.left, w), copyH = std::min<int>(rect.bottom - rect.top, h);
      const LEVEL target{texture, cube, face, level};
      if (WriteLevel(target, throughMemory, levelW, levelH, d3dFormat, &rect, lockFailure, cacheFailure, asyncFlag,
                     [&](uint8_t* bits, int lockedPitch) {
                       CopyRows(bits, lockedPitch, current, pitch, static_cast<size_t>(copyW) * bpp, copyH);
                       return 0;
                     }) < 0) {
        result = -1;
        break;
      }
    }
  }
  // Freed whether or not every face succeeded.
  TrackedFree(block);
  return result;
}

int Graphics_D3D9_Texture_BltImage(const RECT* sourceRect, int destX, int destY, int graph, const BASEIMAGE* image,
                                   const BASEIMAGE* alphaImage, int blendImage, int transparentColour, int perTexture,
                                   void* asyncFlag) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  // Pending draws are issued before the argument checks, so they reach the device even when the
  // call then fails.
  FlushPending(asyncFlag);
  if (sourceRect == nullptr || image == nullptr) return -1;
  const int width = sourceRect->right - sourceRect->left, height = sourceRect->bottom - sourceRect->top;
  // An empty or inverted rectangle answers 0 without touching the texture.
  if (width <= 0 || height <= 0) return 0;
  int noWait = 1;
  // A loader-thread call passes a no-wait flag to the look-up; a main-thread call passes none.
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph, asyncFlag != nullptr ? &noWait : nullptr);
  if (g == nullptr || g->image == nullptr) return -1;
  GRAPH_ORIG_DATA* orig = g->image;
  if (!orig->format.texture) return -1;
  const D3DFORMAT d3dFormat = Graphics_D3D9_TextureFormat(orig);
  const PIXELFORMAT* format = Graphics_D3D9_Format_GetPixelFormat(d3dFormat);
  const int compressed = IsBlockKind(image->format.kind) ? 1 : 0;
  const POINT origin{sourceRect->left, sourceRect->top};

  // The texture areas the rectangle reaches, each with its part of the texture and of the image.
  struct PIECE {
    GRAPH_TEXTURE_TILE* tile;
    RECT textureRect, source;
  };
  // Kept from call to call: a game transfers into a texture every frame, and the list's storage stays. Nothing
  // below transfers an image again, so one list per thread is enough.
  thread_local std::vector<PIECE> pieces;
  pieces.clear();
  // perTexture 1 clips against every tile of the original image, otherwise against the graph's
  // draw-info tiles; pieces that fail the clip are left out.
  if (perTexture == 1) {
    for (int t = 0; t < orig->tileCount; ++t) {
      PIECE p{&orig->tiles[t], {}, {}};
      if (Graphics_ClipTransferRectToTile(p.tile, origin, width, height, destX, destY, &p.textureRect, &p.source,
                                          compressed) >= 0) {
        pieces.push_back(p);
      }
    }
  } else {
    for (int i = 0; i < g->drawInfoCount; ++i) {
      const GRAPH_TILE_DRAW_INFO& info = g->drawInfo[i];
      PIECE p{info.tile, {}, {}};
      if (info.tile != nullptr && Graphics_ClipTransferRectToImage(&info, origin, width, height, destX, destY,
                                                                   &p.textureRect, &p.source, compressed) >= 0) {
        pieces.push_back(p);
      }
    }
  }

  if (orig->format.drawable) {
    if (format == nullptr || compressed) return -1;
    // The rectangle converted once per face into system-memory surfaces, then copied into every texture it meets.
    const int imageFaces = std::min(image->cubeFaceCount == 6 ? 6 : 1, Faces(orig));
    IDirect3DSurface9* staged[6] = {};
    const auto releaseStaged = [&] {
      for (auto*& s : staged) {
        if (s != nullptr) D3D9Api_Release_ASync(s, asyncFlag);
        s = nullptr;
      }
    };
    for (int face = 0; face < imageFaces; ++face) {
      if (D3D9Api_Device_CreateOffscreenPlainSurface_ASync(static_cast<UINT>(width), static_cast<UINT>(height),
                                                           d3dFormat, D3DPOOL_SYSTEMMEM, &staged[face], nullptr,
                                                           asyncFlag) != D3D_OK) {
        // A creation failure ends the staging loop, which leaves the last face's slot null and
        // sends control to the fallback below.
        staged[face] = nullptr;
        break;
      }
      D3DLOCKED_RECT locked{};
      if (D3D9Api_Surface_LockRect_ASync(staged[face], &locked, nullptr, D3DLOCK_DISCARD, asyncFlag) != D3D_OK) {
        releaseStaged();
        return Fail(u"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
      }
      const BASEIMAGE source = ImageFace(*image, face);
      BASEIMAGE alphaFace{};
      if (alphaImage != nullptr) alphaFace = ImageFace(*alphaImage, face);
      ConvertInto(static_cast<uint8_t*>(locked.pBits), locked.Pitch, format, source,
                  alphaImage != nullptr ? &alphaFace : nullptr, *sourceRect, orig, blendImage, transparentColour);
      D3D9Api_Surface_UnlockRect_ASync(staged[face], asyncFlag);
    }
    // Any missing staged face falls back; only a single face into a single non-cube tile with a
    // device area and a clipped piece can still be served.
    if (staged[imageFaces - 1] == nullptr) {
      releaseStaged();
      // One face into one texture still goes through a system-memory texture of the tile's size.
      if (imageFaces != 1 || orig->format.cubeMap || orig->tileCount != 1 || orig->tiles[0].deviceArea == nullptr ||
          pieces.empty()) {
        return Fail(u"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
      }
      GRAPH_TEXTURE_TILE& tile = orig->tiles[0];
      IDirect3DTexture9* memory = nullptr;
      // A one-level system-memory texture of the tile's texture size is filled by locking, then
      // moved over with UpdateTexture when the transfer succeeded.
      if (D3D9Api_Device_CreateTexture_ASync(static_cast<UINT>(tile.textureWidth),
                                             static_cast<UINT>(tile.textureHeight),
                                             1, 0, d3dFormat, D3DPOOL_SYSTEMMEM, &memory, nullptr,
                                             asyncFlag) != D3D_OK) {
        return Fail(u"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
      }
      // With a single tile the first piece is the only one.
      const PIECE& p = pieces[0];
      const int result = Graphics_D3D9_Texture_TransferImage(
          orig, &p.source, &p.textureRect, 0, memory, tile.textureWidth, tile.textureHeight, tile.usedWidth,
          tile.usedHeight, image, alphaImage, format, blendImage, transparentColour, asyncFlag);
      if (result == 0) {
        D3D9Api_Device_UpdateTexture_ASync(memory, Graphics_D3D9_TextureRecord(&tile)->texture, asyncFlag);
      }
      D3D9Api_Release_ASync(memory, asyncFlag);
      return result;
    }
    int result = 0;
    for (const PIECE& p : pieces) {
      D3D9_TEXTURE_RECORD* r = Graphics_D3D9_TextureRecord(p.tile);
      if (r == nullptr) continue;
      // Piece coordinates are the image's; the staged surface starts at the rectangle's top-left:
      // origin (20, 10) and source (30, 10)-(60, 40) give (10, 0)-(40, 30).
      const RECT from{p.source.left - origin.x, p.source.top - origin.y, p.source.right - origin.x,
                      p.source.bottom - origin.y};
      const POINT to{p.textureRect.left, p.textureRect.top};
      for (int face = 0; face < imageFaces && result == 0; ++face) {
        // Face 0 also goes to the multisample surface when the record has one; the first failure
        // stops every remaining piece.
        if (r->surfaces[face] == nullptr ||
            D3D9Api_Device_UpdateSurface_ASync(staged[face], &from, r->surfaces[face], &to, asyncFlag) != D3D_OK ||
            (face == 0 && r->multisampleSurface != nullptr &&
             D3D9Api_Device_UpdateSurface_ASync(staged[face], &from, r->multisampleSurface, &to, asyncFlag) !=
                 D3D_OK)) {
          result = Fail(u"描画可能テクスチャへの画像の転送に失敗しました\n");
        }
      }
      if (result < 0) break;
    }
    releaseStaged();
    return result;
  }

  for (const PIECE& p : pieces) {
    D3D9_TEXTURE_RECORD* r = Graphics_D3D9_TextureRecord(p.tile);
    if (r == nullptr || r->texture == nullptr) continue;
    const GRAPH_TEXTURE_TILE& tile = *p.tile;
    const bool whole = p.textureRect.left == 0 && p.textureRect.top == 0 && p.textureRect.right == tile.textureWidth &&
                       p.textureRect.bottom == tile.textureHeight;
    const int levels = Levels(orig);
    const auto transfer = [&](IDirect3DBaseTexture9* into, int throughMemory) {
      if (levels < 2) {
        return Graphics_D3D9_Texture_TransferImage(orig, &p.source, &p.textureRect, throughMemory, into,
                                                   tile.textureWidth, tile.textureHeight, tile.usedWidth,
                                                   tile.usedHeight, image, alphaImage, format, blendImage,
                                                   transparentColour, asyncFlag);
      }
      return Graphics_D3D9_Texture_TransferMipImage(orig, &p.source, &p.textureRect, throughMemory, into,
                                                    tile.textureWidth, tile.textureHeight, image, alphaImage, format,
                                                    blendImage, transparentColour, asyncFlag);
    };
    // A whole, unmanaged texture is written through a cached system-memory texture holding all its
    // levels.
    if (whole && !r->managed) {
      // The whole texture at once: a system-memory copy filled by locking and moved over with one UpdateTexture.
      const int index = Graphics_D3D9_SysMemTexture_Wait(orig->format.cubeMap, tile.textureWidth, tile.textureHeight,
                                                         levels, d3dFormat, asyncFlag);
      // A failed wait ends the whole call; pieces already written keep their pixels.
      if (index < 0) return -1;
      IDirect3DBaseTexture9* memory = D3D9SysMemCaches.textures[index].texture;
      int result = transfer(memory, 0);
      if (result == 0 && D3D9Api_Device_UpdateTexture_ASync(memory, r->texture, asyncFlag) != D3D_OK) result = -1;
      Graphics_D3D9_SysMemTexture_Release(index, asyncFlag);
      if (result < 0) return -1;
    } else if (transfer(r->texture, r->managed ? 0 : 1) < 0) {
      return -1;
    }
  }
  return 0;
}

// Tells, for the image and the alpha image, whether their blocks must be decoded before a transfer
// into this graph.
int Graphics_D3D9_Texture_CheckCompressedFormat(GRAPH_ORIG_DATA* orig, int imageKind, int* decode, int alphaKind,
                                                int* alphaDecode) {
  const bool device = orig != nullptr && orig->format.texture;
  const D3DFORMAT textureFormat = device ? Graphics_D3D9_TextureFormat(orig) : D3DFMT_UNKNOWN;
  const auto needsDecode = [&](int kind) {
    // A negative kind means no image, which needs no decoding.
    if (kind < 0) return 0;
    if (device) {
      // This interface has no BC7 textures, so those blocks are always decoded first.
      if (kind == PIXEL_KIND_BC7 || kind == PIXEL_KIND_BC7_SRGB) return 1;
      const D3DFORMAT f = Graphics_D3D9_DxtFormatOfKind(kind);
      // A DXT kind other than the texture's own format decodes; a kind with no DXT format answers
      // 0.
      return f != D3DFMT_UNKNOWN && f != textureFormat ? 1 : 0;
    }
    // Without a device texture, kinds 1 through 7 decode and all others do not.
    return kind >= 1 && kind <= 7 ? 1 : 0;
  };
  // A null output is skipped; the answer is always 0.
  if (decode != nullptr) *decode = needsDecode(imageKind);
  if (alphaDecode != nullptr) *alphaDecode = needsDecode(alphaKind);
  return 0;
}
