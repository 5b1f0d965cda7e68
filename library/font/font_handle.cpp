/*
 * Creates font handles and answers queries on them. MakeFontHandle turns a narrow name into a wide
 * one for MakeFontHandleW, which takes a handle and either builds the font at once with
 * MakeFontHandleCore or writes the arguments into an asynchronous load item.
 * MakeFontHandleASyncTask reads that item back in the same order and ends in FinishFontHandleLoad.
 * MakeFontHandleCore fills in defaults, stores the settings, creates the platform font and sets up
 * its glyph cache. Every getter and setter goes through UsableRecord, which maps -2 to the default
 * font and completes a pending load first, while the type's lock guards the queue bookkeeping
 * shared by queueing and finishing.
 */
#include "library/font/font_handle.h"

#include "library/core/async_load.h"
#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/core/tracked_memory.h"
#include "library/font/default_font.h"
#include "library/font/font_graphics_calls.h"
#include "library/font/glyph_cache.h"
#include "library/font/windows/font_win.h"
#include "library/image/base_image_shape.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"

#include <cstring>

// Starting parameters of every font made through MakeFontHandle, copied whole by
// InitFontCreateParam.
FONT_CREATE_PARAM FontCreateSettings = {};
// When nonzero, MakeFontHandleCore resolves type -1 to FONTTYPE_ANTIALIASING and reduces every
// type to plain anti-aliasing, keeping only the edge bit.
int FontAntiAliasOption = 0;

namespace {

// Code page of each character-set index; 0xFFFF = none (the library narrow format).
const uint16_t kCodePages[8] = {0xFFFF, 932, 949, 950, 936, 1252, 32764, 65001};

// Looks the handle up without taking the type's lock; null when there is no record or the handle
// belongs to another type. The cast holds because the common head is the record's first member.
FONT_HANDLE_DATA* RecordOf(int handle) {
  HANDLE_COMMON_HEAD* head = HandleGetRecordNoLock(handle);
  if (!head || HandleTypeOf(handle) != HANDLE_TYPE_FONT) return nullptr;
  return reinterpret_cast<FONT_HANDLE_DATA*>(head);
}

// The font table's lock, taken by QueueFontHandleLoad and FinishFontHandleLoad around the record's
// queue fields.
LOCK_RECORD* FontTypeLock() { return &HandleTypeTables[HANDLE_TYPE_FONT].lock; }

// Completes the handle's pending loads (the main thread runs them at once); 0, or -1 when that fails or the
// record is gone afterwards.
int CompletePendingLoad(int handle) { return HandleCompletePendingLoad(handle, HANDLE_TYPE_FONT, FontTypeLock()); }

// The record of a handle that operations may use: -2 is the default font; pending loads are completed first.
FONT_HANDLE_DATA* UsableRecord(int handle) {
  // When the default font cannot be had (a negative handle), every operation on -2 fails.
  if (handle == FONT_DEFAULT_HANDLE) {
    handle = GetDefaultFontHandle();
    if (handle < 0) return nullptr;
  }
  if (!RecordOf(handle)) return nullptr;
  // The record is looked up again afterwards because a failed asynchronous load deletes the handle
  // in FinishFontHandleLoad, so the first pointer may no longer name a live font.
  if (CompletePendingLoad(handle) != 0) return nullptr;
  return RecordOf(handle);
}

// Runs on the loader thread. The fields are read in exactly the order PutParams wrote them; the
// parameter struct is used only when its stored size matches, otherwise it stays zeroed. The last
// argument 1 makes the core take the record directly instead of completing this handle's own
// pending load.
void MakeFontHandleASyncTask(ASYNC_LOAD_ITEM* item) {
  const unsigned char* block = ASyncLoadParamBlock(item);
  size_t offset = 0;
  size_t paramSize = 0;
  FONT_CREATE_PARAM param{};
  const void* paramBytes = ParamBlockGetBytes(block, &offset, &paramSize);
  if (paramBytes && paramSize == sizeof(param)) std::memcpy(&param, paramBytes, sizeof(param));
  int handle = ParamBlockGetInt(block, &offset);
  const char16_t* name = ParamBlockGetString(block, &offset);
  int size = ParamBlockGetInt(block, &offset);
  int thickness = ParamBlockGetInt(block, &offset);
  int type = ParamBlockGetInt(block, &offset);
  int charSet = ParamBlockGetInt(block, &offset);
  int edgeSize = ParamBlockGetInt(block, &offset);
  int italic = ParamBlockGetInt(block, &offset);
  FinishFontHandleLoad(handle,
                       MakeFontHandleCore(&param, handle, name, size, thickness, type, charSet, edgeSize, italic, 1));
}

// Serializes the creation arguments in a fixed order and returns the bytes used. MakeFontHandleW
// calls it twice: with a null block to learn the size for AllocASyncLoad, then with the item's
// block to write them.
size_t PutParams(void* block, const FONT_CREATE_PARAM* param, int handle, const char16_t* name, int size,
                 int thickness, int type, int charSet, int edgeSize, int italic) {
  size_t offset = 0;
  ParamBlockPutBytes(block, &offset, param, sizeof(*param));
  ParamBlockPutInt(block, &offset, handle);
  ParamBlockPutString(block, &offset, name);
  ParamBlockPutInt(block, &offset, size);
  ParamBlockPutInt(block, &offset, thickness);
  ParamBlockPutInt(block, &offset, type);
  ParamBlockPutInt(block, &offset, charSet);
  ParamBlockPutInt(block, &offset, edgeSize);
  ParamBlockPutInt(block, &offset, italic);
  return offset;
}

}  // namespace

// Only the super-sampling bits choose the factor and the edge bit does not, so 18 and 19 both give
// 4, and the plain types 0 to 3 give 1.
int FontSampleFactor(int fontType) {
  switch (fontType) {
    case 18: case 19: return 4;
    case 34: case 35: return 8;
    case 50: case 51: return 16;
    default: return 1;
  }
}

const char16_t* FontTypeName(int fontType) {
  switch (fontType) {
    case 0: return u"FONTTYPE_NORMAL";
    case 1: return u"FONTTYPE_EDGE";
    case 2: return u"FONTTYPE_ANTIALIASING";
    case 3: return u"FONTTYPE_ANTIALIASING_EDGE";
    case 18: return u"FONTTYPE_ANTIALIASING_4X4";
    case 19: return u"FONTTYPE_ANTIALIASING_EDGE_4X4";
    case 34: return u"FONTTYPE_ANTIALIASING_8X8";
    case 35: return u"FONTTYPE_ANTIALIASING_EDGE_8X8";
    case 50: return u"FONTTYPE_ANTIALIASING_16X16";
    case 51: return u"FONTTYPE_ANTIALIASING_EDGE_16X16";
    default: return u"Null";
  }
}

// Registers the record size, the table's capacity and the three record callbacks below, so the
// handle manager runs InitFontHandleRecord on each new record and ReleaseFontHandleRecord on
// deletion.
int InitializeFontHandleType() {
  return HandleTypeInitialize(HANDLE_TYPE_FONT, sizeof(FONT_HANDLE_DATA), HANDLE_MAX_FONT, InitFontHandleRecord,
                              ReleaseFontHandleRecord, DumpFontHandleInfo, u"Font");
}

int TerminateFontHandleType() { return HandleTypeTerminate(HANDLE_TYPE_FONT); }

void InitFontCreateParam(FONT_CREATE_PARAM* param) { *param = FontCreateSettings; }

// A null name goes through as null, which leaves the face name empty in MakeFontHandleCore.
// Whether creation is asynchronous follows the library's global switch.
int MakeFontHandle(const char* name, int size, int thickness, int fontType, int charSetIndex, int edgeSize,
                   int italic, int reuseHandle) {
  FONT_CREATE_PARAM param;
  InitFontCreateParam(&param);
  if (!name) {
    return MakeFontHandleW(&param, nullptr, size, thickness, fontType, charSetIndex, edgeSize, italic, reuseHandle,
                           GetASyncLoadSwitch());
  }
  // Each narrow byte gives at most one wide unit (a 4-byte UTF-8 character gives two).
  size_t length = std::strlen(name);
  // For a 10-byte name this reserves 12 units, 24 bytes, which is also the output size given to
  // TranscodeString, leaving room for the terminator.
  char16_t* wide = static_cast<char16_t*>(TrackedAlloc((length + 2) * sizeof(char16_t), "Font", __LINE__));
  if (!wide) return -1;
  TranscodeString(name, -1, GetNarrowTextEncoding(), wide, static_cast<int>((length + 2) * sizeof(char16_t)),
                  GetWideTextEncoding());
  int handle = MakeFontHandleW(&param, wide, size, thickness, fontType, charSetIndex, edgeSize, italic, reuseHandle,
                               GetASyncLoadSwitch());
  TrackedFree(wide);
  return handle;
}

// On the synchronous path a fresh handle has no pending load, so the core's UsableRecord finds it
// at once. On the asynchronous path the handle is returned before the font exists, and any later
// operation through UsableRecord completes the load first. Every failure deletes the handle and
// returns -1.
int MakeFontHandleW(const FONT_CREATE_PARAM* param, const char16_t* name, int size, int thickness, int fontType,
                    int charSetIndex, int edgeSize, int italic, int reuseHandle, int asyncFlag) {
  // Blocks while the main window is inactive, unless its activation is already under way.
  if (!IsMainWindowActive() && !MainWindow.activationInProgress) WaitWhileWindowInactive();
  // The pending load is counted when the item is queued (HandleASyncLoadBegin), not at creation.
  int handle = HandleNew(HANDLE_TYPE_FONT, 0, reuseHandle);
  if (handle < 0) return -1;
  if (!asyncFlag) {
    if (MakeFontHandleCore(param, handle, name, size, thickness, fontType, charSetIndex, edgeSize, italic, 0) < 0) {
      HandleDelete(handle);
      return -1;
    }
    return handle;
  }
  size_t bytes = PutParams(nullptr, param, handle, name, size, thickness, fontType, charSetIndex, edgeSize, italic);
  ASYNC_LOAD_ITEM* item = AllocASyncLoad(bytes);
  if (!item) {
    HandleDelete(handle);
    return -1;
  }
  PutParams(ASyncLoadParamBlock(item), param, handle, name, size, thickness, fontType, charSetIndex, edgeSize, italic);
  item->loadFunction = MakeFontHandleASyncTask;
  return QueueFontHandleLoad(handle, item);
}

int QueueFontHandleLoad(int handle, ASYNC_LOAD_ITEM* item) {
  // The load counts as pending before the item can run, and the type's lock is held until its queue slot is
  // recorded, so that a load finishing at once finds the handle's bookkeeping complete.
  SectionLockEnter(FontTypeLock(), __FILE__, __LINE__);
  // If the pending count cannot begin, nothing was queued, so only the item and handle are freed;
  // after a failed queue the begun count is ended first. Both paths leave the lock before freeing
  // and deleting.
  if (HandleASyncLoadBegin(handle, -1) != 0) {
    SectionLockLeave(FontTypeLock());
    FreeASyncLoad(item);
    HandleDelete(handle);
    return -1;
  }
  if (QueueASyncLoad(item) != 0) {
    HandleASyncLoadEnd(handle);
    SectionLockLeave(FontTypeLock());
    FreeASyncLoad(item);
    HandleDelete(handle);
    return -1;
  }
  // FinishFontHandleLoad takes the same lock, so its reset of queueIndex to -1 always comes after
  // this store.
  if (FONT_HANDLE_DATA* record = RecordOf(handle)) record->head.queueIndex = item->queueIndex;
  SectionLockLeave(FontTypeLock());
  return handle;
}

// Stores the core's result and marks the record as no longer queued under the lock, then ends the
// pending count outside it; only after that is a failed font deleted.
void FinishFontHandleLoad(int handle, int result) {
  SectionLockEnter(FontTypeLock(), __FILE__, __LINE__);
  if (FONT_HANDLE_DATA* record = RecordOf(handle)) {
    record->head.loadResult = result;
    record->head.queueIndex = -1;
  }
  SectionLockLeave(FontTypeLock());
  HandleASyncLoadEnd(handle);
  if (result < 0) HandleDelete(handle);
}

FONT_HANDLE_DATA* GetFontHandleDataNoWait(int handle) { return RecordOf(handle); }

// Defaults are filled in before the record is touched: type -1 follows FontAntiAliasOption, and
// negative size, thickness and edge size become 16, 6 and 1. onLoaderThread selects RecordOf
// instead of UsableRecord, so the loader does not wait on its own pending load. On -1 the callers
// delete the handle.
int MakeFontHandleCore(const FONT_CREATE_PARAM* param, int handle, const char16_t* name, int size, int thickness,
                       int fontType, int charSetIndex, int edgeSize, int italic, int onLoaderThread) {
  if (fontType == -1) fontType = FontAntiAliasOption ? FONTTYPE_ANTIALIASING : FONTTYPE_NORMAL;
  if (size < 0) size = 16;
  if (thickness < 0) thickness = 6;
  if (edgeSize < 0) edgeSize = 1;

  int checkFace = 0;
  uint16_t codePage;
  // An index outside 0 to 7 takes the current character set with no code page and sets checkFace
  // for Font_Win_Create.
  if (charSetIndex > 7 || charSetIndex < 0) {
    charSetIndex = GetCharSetIndex();
    codePage = 0xFFFF;
    checkFace = 1;
  } else {
    codePage = kCodePages[charSetIndex];
  }

  // Edge size is kept only for types with bit 0. With the anti-alias option, type 35 becomes 3 and
  // 18 becomes 2, dropping super-sampling.
  if (!(fontType & FONTTYPE_EDGE)) edgeSize = 0;
  if (FontAntiAliasOption) fontType = FONTTYPE_ANTIALIASING | (fontType & FONTTYPE_EDGE);

  FONT_HANDLE_DATA* font = onLoaderThread ? RecordOf(handle) : UsableRecord(handle);
  if (!font) return -1;

  // An 8-bit screen clears the anti-aliasing bit, so type 3 becomes 1.
  if (FontScreenColorBitDepth() == 8) fontType &= ~FONTTYPE_ANTIALIASING;

  // Every value the getters and setters touch is reset here, so a new font starts with no extra
  // spacing, no line spacing, no code format and no deleted flag.
  font->size = static_cast<uint16_t>(size);
  font->thickness = static_cast<uint16_t>(thickness);
  font->italic = static_cast<uint8_t>(italic ? 1 : 0);
  font->charSetIndex = static_cast<uint16_t>(charSetIndex);
  font->codePage = codePage;
  font->fontType = fontType;
  font->edgeSize = edgeSize;
  font->space = 0;
  font->lineSpacingSet = 0;
  font->lineSpacing = 0;
  font->charCodeFormat = -1;
  font->deletedFlag = nullptr;
  font->isFontFile = 0;
  std::memset(font->fontName, 0, sizeof(font->fontName));
  // At most 255 units are copied, so after the memset the last unit always stays 0 as a
  // terminator.
  for (int i = 0; name && i < 255 && name[i]; ++i) font->fontName[i] = name[i];

  // Only edge sizes above 4 need a brush; sizes 1 to 4 use GlyphEdgeShape's fixed masks, and the
  // release callback frees the brush under the same condition.
  if (edgeSize > 4 && MakeFontEdgeBrush(font) < 0) return -1;

  if (Font_Win_Create(param, font, checkFace) < 0) return -1;

  // The narrow name is made from fontName after Font_Win_Create, one byte short of the buffer so
  // its last byte stays 0.
  std::memset(font->fontNameNarrow, 0, sizeof(font->fontNameNarrow));
  TranscodeString(font->fontName, -1, GetWideTextEncoding(), font->fontNameNarrow, sizeof(font->fontNameNarrow) - 1,
                  GetNarrowTextEncoding());

  // A failed cache setup releases the platform font made just before.
  if (SetupGlyphCache(param, font, onLoaderThread) < 0) {
    Font_Win_Release(font);
    return -1;
  }
  return 0;
}

// The brush is 2 x edgeSize + 1 pixels square, 11 x 11 for edge size 5. Palette index 1 is white,
// the image is cleared to index 0 and the disc drawn around the centre; GlyphEdgeShape treats each
// nonzero pixel as an offset.
int MakeFontEdgeBrush(FONT_HANDLE_DATA* font) {
  const int edgeSize = font->edgeSize;
  const int side = edgeSize * 2 + 1;
  if (AllocPAL8BaseImage(side, side, &font->edgeBrush, 0) < 0) return -1;
  auto* palette = font->edgeBrush.format.palette;
  std::memset(palette, 0, sizeof(font->edgeBrush.format.palette));
  palette[1] = {255, 255, 255, 0};
  FillBaseImage(&font->edgeBrush, 0, 0, 0, 0);
  DrawCircleToBaseImage(&font->edgeBrush, edgeSize, edgeSize, edgeSize, 255, 255, 255, 0, 1);
  return 0;
}

FONT_HANDLE_DATA* GetFontHandleData(int handle) { return UsableRecord(handle); }
int CheckFontHandle(int handle) { return UsableRecord(handle) ? 1 : 0; }

int IsFontTextureCached(int handle) {
  FONT_HANDLE_DATA* f = UsableRecord(handle);
  return f ? f->textureCache : -1;
}

int GetFontSize(int handle) {
  FONT_HANDLE_DATA* f = UsableRecord(handle);
  return f ? f->size : -1;
}

int GetFontSpace(int handle) {
  FONT_HANDLE_DATA* f = UsableRecord(handle);
  return f ? f->space : -1;
}

// name must hold the whole 256-unit fontName array, since all of it is copied; null pointers are
// skipped.
int GetFontState(int handle, char16_t* name, int* size, int* thickness, int* fontType, int* charSetIndex,
                 int* edgeSize, int* italic) {
  FONT_HANDLE_DATA* f = UsableRecord(handle);
  if (!f) return -1;
  if (name) std::memcpy(name, f->fontName, sizeof(f->fontName));
  if (size) *size = f->size;
  if (thickness) *thickness = f->thickness;
  if (fontType) *fontType = f->fontType;
  if (charSetIndex) *charSetIndex = f->charSetIndex;
  if (edgeSize) *edgeSize = f->edgeSize;
  if (italic) *italic = f->italic;
  return 0;
}

// The default handle -2 is refused here rather than resolved. An explicit format wins, then the
// code page of the character set, so index 1 gives 932, then the library's narrow encoding when
// there is none.
int GetFontCharCodeFormat(int handle) {
  if (handle == FONT_DEFAULT_HANDLE) return -1;
  FONT_HANDLE_DATA* f = UsableRecord(handle);
  if (!f) return -1;
  if (f->charCodeFormat >= 0) return f->charCodeFormat;
  if (f->codePage != 0xFFFF) return f->codePage;
  return GetNarrowTextEncoding();
}

int SetFontSpace(int spacing, int handle) {
  FONT_HANDLE_DATA* f = UsableRecord(handle);
  if (!f) return -1;
  f->space = spacing;
  return 0;
}

// lineSpacingSet marks the value as chosen, so an explicit 0 can be told from none.
int SetFontLineSpacing(int value, int handle) {
  FONT_HANDLE_DATA* f = UsableRecord(handle);
  if (!f) return -1;
  f->lineSpacing = value;
  f->lineSpacingSet = 1;
  return 0;
}

int SetFontCharCodeFormat(int format, int handle) {
  FONT_HANDLE_DATA* f = UsableRecord(handle);
  if (!f) return -1;
  f->charCodeFormat = format;
  return 0;
}

// The caller's int is cleared now and set to 1 by ReleaseFontHandleRecord, so it must live as long
// as the font.
int SetFontDeletedFlag(int handle, int* flag) {
  FONT_HANDLE_DATA* f = UsableRecord(handle);
  if (!f) return -1;
  f->deletedFlag = flag;
  if (flag) *flag = 0;
  return 0;
}

int DeleteFontHandle(int handle) { return HandleDelete(handle); }

// -1 marks the cache graphs as absent, which ReleaseFontHandleRecord and CreateFontCacheTexture
// test before deleting them.
int InitFontHandleRecord(HANDLE_COMMON_HEAD* record) {
  auto* f = reinterpret_cast<FONT_HANDLE_DATA*>(record);
  f->platform = &f->platformData;
  f->cacheGraph = -1;
  f->cacheEdgeGraph = -1;
  return 0;
}

// Runs when a handle is deleted. The cache graphs are deleted only when the body graph exists, a
// font file's kerning pairs are not freed here, and the edge brush is released under the condition
// that made it. The deleted flag is raised last.
int ReleaseFontHandleRecord(HANDLE_COMMON_HEAD* record) {
  auto* f = reinterpret_cast<FONT_HANDLE_DATA*>(record);
  Font_Win_Terminate(f);
  TrackedFree(f->softCachePixels);
  f->softCachePixels = nullptr;
  TrackedFree(f->workBuffer);
  f->workBuffer = nullptr;
  if (f->cacheGraph >= 0) {
    FontDeleteGraph(f->cacheGraph);
    FontDeleteGraph(f->cacheEdgeGraph);
    f->cacheGraph = -1;
    f->cacheEdgeGraph = -1;
  }
  TrackedFree(f->cacheImage.pixels);
  f->cacheImage.pixels = nullptr;
  if (!f->isFontFile) TrackedFree(f->kerningPairs);
  f->kerningPairs = nullptr;
  TrackedFree(f->fileImage);
  f->fileImage = nullptr;
  if (f->edgeSize > 4) ReleaseBaseImage(&f->edgeBrush);
  if (f->deletedFlag) *f->deletedFlag = 1;
  return 0;
}

int DumpFontHandleInfo(HANDLE_COMMON_HEAD* record) {
  auto* f = reinterpret_cast<FONT_HANDLE_DATA*>(record);
  // A font file's name and metrics are copied from its header into the record when it is read, so both kinds
  // print the record's own fields.
  LogWriteFormatWide(f->isFontFile
                         ? u"Handle:0x%08x IsFontFile:true  FontName:%s FontType:%s Size:%d Thickness:%d Height:%d"
                         : u"Handle:0x%08x IsFontFile:false FontName:%s FontType:%s Size:%d Thickness:%d Height:%d",
                     f->head.handle, f->fontName, FontTypeName(f->fontType), f->size, f->thickness, f->height);
  return 0;
}
