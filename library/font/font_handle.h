// Font handles (handle type 8 "Font"): one face at one size, thickness, style and FONTTYPE with its own glyph
// cache. The handle value -2 stands for the default font in every operation.
#pragma once

#include "library/core/async_load.h"
#include "library/core/handle.h"
#include "library/font/font_glyph.h"
#include "library/font/windows/font_win_data.h"
#include "library/image/base_image.h"
#include "platform/include/windows_types.h"

#include <cstddef>
#include <cstdint>

// FONTTYPE codes: bit 0 edge, bit 1 anti-aliased, bits 4-5 super-sampling level.
enum : int {
  FONTTYPE_NORMAL = 0,
  FONTTYPE_EDGE = 1,
  FONTTYPE_ANTIALIASING = 2,
  FONTTYPE_ANTIALIASING_EDGE = 3,
  FONTTYPE_ANTIALIASING_4X4 = 18,
  FONTTYPE_ANTIALIASING_EDGE_4X4 = 19,
  FONTTYPE_ANTIALIASING_8X8 = 34,
  FONTTYPE_ANTIALIASING_EDGE_8X8 = 35,
  FONTTYPE_ANTIALIASING_16X16 = 50,
  FONTTYPE_ANTIALIASING_EDGE_16X16 = 51,
};

inline constexpr int FONT_DEFAULT_HANDLE = -2;
inline constexpr int FONT_GLYPH_SLOT_COUNT = 2025;
inline constexpr int FONT_WIDE_GLYPH_MAX = 1024;
inline constexpr int FONT_IMAGE_GLYPH_MAX = 256;
inline constexpr int FONT_NAME_ENTRY_BYTES = 64;   // narrow entries of EnumFontNamesFiltered

// Options copied from the module's creation settings whenever a font is made; nothing sets them, so all are 0.
struct FONT_CREATE_PARAM {
  int32_t softwareCacheForced;
  int32_t cache16BitForced;
  int32_t cacheSlotsWanted;       // 0 = automatic
  int32_t premultipliedCache;
  int32_t noSizeAdjustment;
};

struct FONT_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  FONT_PLATFORM_DATA* platform;   // the record's own platformData
  int* deletedFlag;               // set to 0 when registered, 1 when the font is deleted; null = none
  int32_t isFontFile;             // 1 = made from a font-file image
  void* fileImage;
  int32_t fileImageSize;
  void* fileHeader;
  void* fileGlyphs;
  void* fileBitmaps;
  int32_t fileBitmapKind;
  void* fileCodeTable;
  void* fileWideCodes;
  void* fileUnpackBuffer;
  FONT_GLYPH glyphs[FONT_GLYPH_SLOT_COUNT];
  FONT_CODE_ENTRY codeTable[65536];
  int32_t wideGlyphCount;
  FONT_GLYPH* wideGlyphs[FONT_WIDE_GLYPH_MAX];
  int32_t nextSlot;
  int32_t slotCount;
  void* softCachePixels;
  int32_t softCachePitch;
  int32_t softCacheBits;
  FONT_KERNING_PAIR* kerningPairs;
  int32_t imageGlyphCount;
  FONT_GLYPH imageGlyphs[FONT_IMAGE_GLYPH_MAX];
  char fontNameNarrow[256];       // library narrow format
  char16_t fontName[256];         // the requested face name (see Font_Win_Create)
  // Metrics block: 64 bytes, held byte for byte by font files.
  uint16_t thickness;             // GDI weight = thickness x 100
  uint16_t size;                  // requested size in pixels
  uint16_t height;                // line cell height in pixels, edge included
  int16_t heightAdjust;           // pixels the size adjustment added to the cell
  uint8_t italic;
  uint8_t reserved0;
  uint16_t cellSize;              // edge of one square cache slot in pixels
  uint16_t charSetIndex;          // 0 to 7
  uint16_t codePage;              // 0xFFFF = none (the library narrow format)
  uint16_t ascent;                // pixels
  uint16_t reserved1;
  uint32_t kerningPairCount;
  uint8_t reserved2[40];
  // End of the metrics block.
  int32_t charCodeFormat;         // -1 = none
  int32_t space;                  // extra pixels between characters
  int32_t lineSpacingSet;
  int32_t lineSpacing;
  int32_t fontType;               // FONTTYPE code
  int32_t edgeSize;               // pixels; 0 for types without the edge bit
  BASEIMAGE edgeBrush;            // edgeSize above 4: 8-bit palette disc of (2 x edgeSize + 1) pixels square
  int32_t cacheWidth;
  int32_t cacheHeight;
  int32_t cacheRows;
  void* workBuffer;
  int32_t workBufferSize;
  int32_t cacheGraph;
  int32_t cacheEdgeGraph;
  int32_t cacheTextureLost;
  BASEIMAGE cacheImage;
  int32_t cacheBits;
  int32_t cachePremultiplied;
  int32_t cacheTextureWidth;
  int32_t cacheTextureHeight;
  float cacheTexelU;
  float cacheTexelV;
  int32_t cacheDirty;
  RECT cacheDirtyRect;
  int32_t textureCache;
  FONT_PLATFORM_DATA platformData;
};
static_assert(offsetof(FONT_HANDLE_DATA, charCodeFormat) - offsetof(FONT_HANDLE_DATA, thickness) == 64,
              "the metrics block is 64 bytes");

// Module settings this file reads: the creation settings and the anti-alias option (never set here).
extern FONT_CREATE_PARAM FontCreateSettings;
extern int FontAntiAliasOption;

// The sample factor of a FONTTYPE: 4, 8 or 16 for the super-sampled types, 1 for the others.
int FontSampleFactor(int fontType);
// The dump line's spelling of a FONTTYPE ("Null" for any other value).
const char16_t* FontTypeName(int fontType);

// Registers handle type 8 (at most 256 fonts) and ends it; graphics start-up and shut-down run these.
int InitializeFontHandleType();
int TerminateFontHandleType();

void InitFontCreateParam(FONT_CREATE_PARAM* param);

int MakeFontHandle(const char* name, int size, int thickness, int fontType, int charSetIndex, int edgeSize,
                   int italic, int reuseHandle);
int MakeFontHandleW(const FONT_CREATE_PARAM* param, const char16_t* name, int size, int thickness, int fontType,
                    int charSetIndex, int edgeSize, int italic, int reuseHandle, int asyncFlag);
int MakeFontHandleCore(const FONT_CREATE_PARAM* param, int handle, const char16_t* name, int size, int thickness,
                       int fontType, int charSetIndex, int edgeSize, int italic, int onLoaderThread);

// The font's edge brush for edge sizes above 4: a filled disc of radius edgeSize. 0, -1.
int MakeFontEdgeBrush(FONT_HANDLE_DATA* font);

FONT_HANDLE_DATA* GetFontHandleData(int handle);
// The record without completing a pending load (the loader thread's own record).
FONT_HANDLE_DATA* GetFontHandleDataNoWait(int handle);
// Queues the asynchronous creation of a font (item's function and parameters set): the handle, or -1 with the
// handle deleted.
int QueueFontHandleLoad(int handle, ASYNC_LOAD_ITEM* item);
// Ends an asynchronous creation on the loader thread with the result of its core; a failed font is deleted.
void FinishFontHandleLoad(int handle, int result);
int CheckFontHandle(int handle);
int IsFontTextureCached(int handle);
int GetFontSize(int handle);
int GetFontSpace(int handle);
int GetFontState(int handle, char16_t* name, int* size, int* thickness, int* fontType, int* charSetIndex,
                 int* edgeSize, int* italic);
int GetFontCharCodeFormat(int handle);
int SetFontSpace(int spacing, int handle);
int SetFontLineSpacing(int value, int handle);
int SetFontCharCodeFormat(int format, int handle);
int SetFontDeletedFlag(int handle, int* flag);
// The public delete (shared with graphs): the handle manager's deletion.
int DeleteFontHandle(int handle);

// Record callbacks of handle type 8.
int InitFontHandleRecord(HANDLE_COMMON_HEAD* record);
int ReleaseFontHandleRecord(HANDLE_COMMON_HEAD* record);
int DumpFontHandleInfo(HANDLE_COMMON_HEAD* record);
