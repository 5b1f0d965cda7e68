/*
 * Keeps the default font's settings and the handle made from them. Setters write into
 * Module.settings; before the module starts they also mark which values InitializeFontModule keeps
 * instead of resetting, and once it runs each setter calls SetupDefaultFont. SetupDefaultFont
 * keeps the current default while it still fits the settings, otherwise makes it again, and falls
 * back to the built-in font when that fails. ReinitializeCore and RecreateAllFonts delete fonts
 * and make them again; GetDefaultFontHandle makes a default on demand.
 */
#include "library/font/default_font.h"

#include "library/core/char_code.h"
#include "library/core/handle.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/font/builtin_font.h"
#include "library/font/font_file.h"
#include "library/font/font_handle.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// name keeps a zero in its last unit since setters copy at most 255 units; an empty name is passed
// on as null.
struct DEFAULT_FONT_SETTINGS {
  char16_t name[256];
  int size = 16;
  int thickness = 6;
  int fontType = -1;
  int charSetIndex = 0;
  int edgeSize = 1;
  int italic = 0;
  int space = 0;
  int lineSpacingSet = 0;
  int lineSpacing = 0;
  // Set before the module started: kept through the start.
  bool nameSet, sizeSet, thicknessSet, typeSet, charSetSet, edgeSet, italicSet, spaceSet;
};

// defaultHandle -1 means no default font; ideographicSpace is replaced at start by that space's
// code in the wide encoding.
struct FONT_MODULE_STATE {
  int started;
  DEFAULT_FONT_SETTINGS settings;
  int charSetChanged;
  int defaultHandle = -1;
  int builtinInUse;
  uint32_t ideographicSpace = 0x3000;
};
FONT_MODULE_STATE Module;

void WaitForActiveWindow() {
  if (!IsMainWindowActive() && !MainWindow.activationInProgress) WaitWhileWindowInactive();
}

// A negative handle is stored without registering the field with HandleSetLostFlag.
void RegisterDefault(int handle) {
  Module.defaultHandle = handle;
  if (handle >= 0) HandleSetLostFlag(handle, &Module.defaultHandle);
}

// Example: type 1 with edge size 2 gains FONTTYPE_EDGE; edge size 1 or a negative type leaves it
// as given.
int TypeWithEdge(int type, int edgeSize) { return edgeSize > 1 && type >= 0 ? (type | FONTTYPE_EDGE) : type; }

// The re-initialisation core: every font deleted; with rebuild, the default font made again from what it was
// (or from the settings when there was none).
int ReinitializeCore(bool rebuild) {
  LogWriteTextUTF16LE(u"フォントの初期化を行います\n");
  LogIndentIncrease();
  const DEFAULT_FONT_SETTINGS& s = Module.settings;
  std::u16string name(s.name);
  int size = s.size, thickness = s.thickness, type = s.fontType, charSet = s.charSetIndex, edge = s.edgeSize,
      italic = s.italic;
  // Copied out before HandleDeleteAllOfType, which deletes the handle f points into.
  if (FONT_HANDLE_DATA* f = Module.defaultHandle >= 0 ? GetFontHandleData(Module.defaultHandle) : nullptr) {
    name = f->fontName;
    size = f->size;
    thickness = f->thickness;
    type = f->fontType;
    charSet = f->charSetIndex;
    edge = f->edgeSize;
    italic = f->italic;
  }
  HandleDeleteAllOfType(HANDLE_TYPE_FONT);
  // Spacing and line spacing are not applied to the rebuilt default.
  Module.builtinInUse = 0;
  if (rebuild) {
    FONT_CREATE_PARAM param;
    InitFontCreateParam(&param);
    RegisterDefault(MakeFontHandleW(&param, name.empty() ? nullptr : name.c_str(), size, thickness, type, charSet,
                                    edge, italic, -1, 0));
  }
  LogIndentDecrease();
  LogWriteTextUTF16LE(u"フォントの初期化は正常に終了しました\n");
  return 0;
}

// Derives the type and edge the settings would produce and compares them with f. Example: fontType
// -1 with FontAntiAliasOption set wants FONTTYPE_ANTIALIASING and skips the edge size;
// FONTTYPE_NORMAL | FONTTYPE_EDGE with edge 3 and the option clear wants that type and edge size
// 3.
bool DefaultFontMatchesSettings(const FONT_HANDLE_DATA* f) {
  const DEFAULT_FONT_SETTINGS& s = Module.settings;
  int wantedType = s.fontType;
  if (wantedType < 0) wantedType = FontAntiAliasOption ? FONTTYPE_ANTIALIASING : FONTTYPE_NORMAL;
  if (FontAntiAliasOption) wantedType = FONTTYPE_ANTIALIASING | (wantedType & FONTTYPE_EDGE);
  int wantedEdge = (s.fontType >= 0 && (s.fontType & FONTTYPE_EDGE)) ? s.edgeSize : -1;
  if (wantedEdge > 1) wantedType |= FONTTYPE_EDGE;
  if (wantedEdge < 0) wantedEdge = 1;
  // Negative size and thickness stand for 16 and 6, the values the setters store for -1.
  const int size = s.size < 0 ? 16 : s.size;
  const int thickness = s.thickness < 0 ? 6 : s.thickness;
  // An empty name matches any face.
  if (s.name[0] != 0 && std::u16string_view(s.name) != std::u16string_view(f->fontName)) return false;
  if (wantedType != f->fontType || size != f->size || thickness != f->thickness) return false;
  // A changed character set forces a new font until SetupDefaultFont clears the flag.
  if (Module.charSetChanged) return false;
  if ((wantedType & FONTTYPE_EDGE) && wantedEdge != f->edgeSize) return false;
  return (s.italic ? 1 : 0) == f->italic;
}

// After a setter: the default font follows the settings once the module runs.
int AfterSetter() {
  if (Module.started) SetupDefaultFont();
  return 0;
}

}  // namespace

int IsFontModuleStarted() { return Module.started; }
int IsBuiltinFontInUse() { return Module.builtinInUse; }
uint32_t FontIdeographicSpaceCode() { return Module.ideographicSpace; }

int SetupDefaultFont() {
  if (Module.defaultHandle >= 0) {
    FONT_HANDLE_DATA* f = GetFontHandleData(Module.defaultHandle);
    if (f) {
      // The built-in font is kept while its glyph graphs exist, whatever the settings now say.
      if (Module.builtinInUse && BuiltinGlyphGraphsExist()) return 0;
      if (!Module.builtinInUse && DefaultFontMatchesSettings(f)) return 0;
    }
    HandleDelete(Module.defaultHandle);
    Module.defaultHandle = -1;
  }
  const DEFAULT_FONT_SETTINGS& s = Module.settings;
  const bool edgeType = s.fontType >= 0 && (s.fontType & FONTTYPE_EDGE);
  WaitForActiveWindow();
  FONT_CREATE_PARAM param;
  InitFontCreateParam(&param);
  // The number is taken first and filled by MakeFontHandleCore; on failure it is deleted so no
  // empty font handle remains. Edge size goes only with an edge type.
  int handle = HandleNew(HANDLE_TYPE_FONT, 0, -1);
  if (handle >= 0 && MakeFontHandleCore(&param, handle, s.name[0] ? s.name : nullptr, s.size, s.thickness,
                                        s.fontType, s.charSetIndex, edgeType ? s.edgeSize : -1, s.italic, 0) < 0) {
    HandleDelete(handle);
    handle = -1;
  }
  // Cleared whether or not the font was made, so a failed attempt does not keep forcing rebuilds.
  Module.charSetChanged = 0;
  if (handle >= 0) {
    Module.builtinInUse = 0;
    SetFontSpace(s.space, handle);
    if (s.lineSpacingSet) SetFontLineSpacing(s.lineSpacing, handle);
    RegisterDefault(handle);
    return 0;
  }
  // builtinInUse follows whether the built-in handle is valid; the result is MakeBuiltinFont's.
  int builtin = -1;
  const int result = MakeBuiltinFont(&builtin);
  Module.builtinInUse = builtin >= 0 ? 1 : 0;
  RegisterDefault(builtin);
  return result;
}

int GetDefaultFontHandle() {
  SetupDefaultFont();
  // -1 when neither a font nor the built-in one could be made.
  return Module.defaultHandle;
}

int SetDefaultFontName(const char* name, int charSetIndex) {
  if (!name) return SetDefaultFontNameW(nullptr, charSetIndex);
  const size_t length = std::strlen(name);
  // Two spare units leave room for the terminator; the bound passed is in bytes.
  std::u16string wide(length + 2, u'\0');
  TranscodeString(name, -1, GetNarrowTextEncoding(), wide.data(), static_cast<int>(wide.size() * sizeof(char16_t)),
                  GetWideTextEncoding());
  return SetDefaultFontNameW(wide.c_str(), charSetIndex);
}

int SetDefaultFontNameW(const char16_t* name, int charSetIndex) {
  DEFAULT_FONT_SETTINGS& s = Module.settings;
  std::memset(s.name, 0, sizeof(s.name));
  // A null name clears the stored name; the character-set flag is raised only when the index
  // changes.
  for (int i = 0; name && i < 255 && name[i]; ++i) s.name[i] = name[i];
  if (charSetIndex != s.charSetIndex) {
    s.charSetIndex = charSetIndex;
    Module.charSetChanged = 1;
  }
  if (!Module.started) s.nameSet = s.charSetSet = true;
  return AfterSetter();
}

int SetDefaultFontType(int fontType) {
  Module.settings.fontType = fontType;
  if (!Module.started) Module.settings.typeSet = true;
  return AfterSetter();
}

int SetDefaultFontSize(int size) {
  // Only -1 becomes 16; other negatives are kept and read as 16 by DefaultFontMatchesSettings.
  Module.settings.size = size == -1 ? 16 : size;
  if (!Module.started) Module.settings.sizeSet = true;
  return AfterSetter();
}

int SetDefaultFontThickness(int thickness) {
  Module.settings.thickness = thickness == -1 ? 6 : thickness;
  if (!Module.started) Module.settings.thicknessSet = true;
  return AfterSetter();
}

int SetDefaultFontSpace(int spacing) {
  if (!Module.started) {
    Module.settings.space = spacing;
    Module.settings.spaceSet = true;
    return 0;
  }
  // The default is made first, then the space is stored and set directly, so a font just made with
  // the old space still ends with the new one.
  SetupDefaultFont();
  Module.settings.space = spacing;
  if (Module.defaultHandle >= 0) SetFontSpace(spacing, Module.defaultHandle);
  return 0;
}

int SetDefaultFontState(const char16_t* name, int size, int thickness, int fontType, int charSetIndex, int edgeSize,
                        int italic) {
  DEFAULT_FONT_SETTINGS& s = Module.settings;
  std::memset(s.name, 0, sizeof(s.name));
  for (int i = 0; name && i < 255 && name[i]; ++i) s.name[i] = name[i];
  // Negative arguments fall back to defaults; a given type gains FONTTYPE_EDGE when edgeSize is
  // above 1.
  s.fontType = fontType < 0 ? -1 : TypeWithEdge(fontType, edgeSize);
  s.size = size < 0 ? 16 : size;
  s.thickness = thickness < 0 ? 6 : thickness;
  s.edgeSize = edgeSize < 0 ? 1 : edgeSize;
  s.italic = italic;
  if (charSetIndex != s.charSetIndex) {
    s.charSetIndex = charSetIndex;
    Module.charSetChanged = 1;
  }
  if (!Module.started) {
    s.nameSet = s.sizeSet = s.thicknessSet = s.typeSet = s.charSetSet = s.edgeSet = s.italicSet = true;
  }
  return AfterSetter();
}

int InitializeFontModule() {
  if (Module.started) return -1;
  Module.started = 1;
  InitializeFontHandleType();
  char16_t space[4] = {};
  const char16_t ideographic[2] = {0x3000, 0};
  TranscodeString(ideographic, -1, 1200, space, sizeof(space), GetWideTextEncoding());
  Module.ideographicSpace = CodeGetFirstChar(space, GetWideTextEncoding(), nullptr);
  DEFAULT_FONT_SETTINGS& s = Module.settings;
  if (!s.nameSet) std::memset(s.name, 0, sizeof(s.name));
  if (!s.typeSet) s.fontType = -1;
  if (!s.sizeSet) s.size = 16;
  if (!s.thicknessSet) s.thickness = 6;
  // Without a set character set the system's index is taken and marked changed, so the first
  // default is made from it.
  if (!s.charSetSet) {
    s.charSetIndex = GetCharSetIndex();
    Module.charSetChanged = 1;
  }
  if (!s.edgeSet) s.edgeSize = 1;
  if (!s.italicSet) s.italic = 0;
  if (!s.spaceSet) {
    s.space = 0;
    s.lineSpacingSet = 0;
    s.lineSpacing = 0;
  }
  // Cleared so a start after TerminateFontModule resets each value not set again in between.
  s.nameSet = s.sizeSet = s.thicknessSet = s.typeSet = s.charSetSet = s.edgeSet = s.italicSet = s.spaceSet = false;
  ReinitializeCore(true);
  return 0;
}

int ReinitializeFonts() { return ReinitializeCore(true); }

int TerminateFontModule() {
  if (!Module.started) return -1;
  // Deletes every font without a rebuild before the handle type ends.
  ReinitializeCore(false);
  TerminateFontHandleType();
  ReleaseBuiltinFont();
  Module.defaultHandle = -1;
  Module.builtinInUse = 0;
  Module.started = 0;
  return 0;
}

int RecreateAllFonts() {
  HANDLE_TYPE_TABLE& table = HandleTypeTables[HANDLE_TYPE_FONT];
  if (!table.initialised) return -1;
  // Bounds taken once; each font is made again under its old number, so the range stays the same.
  const int first = table.lowestUsedSlot, last = table.highestUsedSlot;
  for (int slot = first; slot <= last && slot < table.maxCount; ++slot) {
    HANDLE_COMMON_HEAD* head = table.slots[slot];
    if (!head) continue;
    const int handle = head->handle;
    FONT_HANDLE_DATA* f = GetFontHandleData(handle);
    if (!f) continue;
    // Copied out first, since deleting the handle frees f and its glyph array.
    const int codeFormat = f->charCodeFormat, space = f->space, lineSpacingSet = f->lineSpacingSet,
              lineSpacing = f->lineSpacing, edgeSize = f->edgeSize;
    // The default font stays the default: without this the next use of -2 made another font and the re-created
    // one lived on unowned, one more handle per device re-creation.
    const bool wasDefault = handle == Module.defaultHandle;
    // Image glyphs belong to the font, not to its cache: they come back with it.
    const int imageGlyphCount = f->imageGlyphCount;
    std::vector<FONT_GLYPH> imageGlyphs(f->imageGlyphs, f->imageGlyphs + imageGlyphCount);
    FONT_CREATE_PARAM param;
    InitFontCreateParam(&param);
    int made = -1;
    if (f->isFontFile) {
      const int size = f->fileImageSize;
      // The image lives in the handle's data, so a copy outlives HandleDelete; when it cannot be
      // allocated that font is left as it was.
      void* copy = TrackedAlloc(static_cast<size_t>(size), "Font", __LINE__);
      if (!copy) {
        LogWriteFormatUTF16LE(u"フォントファイルイメージを一時的に保存するメモリ領域の確保に失敗しました\n");
        continue;
      }
      std::memcpy(copy, f->fileImage, static_cast<size_t>(size));
      HandleDelete(handle);
      WaitForActiveWindow();
      // The font is made again only when HandleNew hands back the old number.
      if (HandleNew(HANDLE_TYPE_FONT, 0, handle) == handle) {
        made = MakeFontHandleFromFileImageCore(&param, handle, copy, size, edgeSize, 0);
        if (made < 0) HandleDelete(handle);
      }
      TrackedFree(copy);
    } else {
      const std::u16string name(f->fontName);
      const int size = f->size, thickness = f->thickness, type = f->fontType, charSet = f->charSetIndex,
                italic = f->italic;
      HandleDelete(handle);
      WaitForActiveWindow();
      if (HandleNew(HANDLE_TYPE_FONT, 0, handle) == handle) {
        made = MakeFontHandleCore(&param, handle, name.empty() ? nullptr : name.c_str(), size, thickness, type,
                                  charSet, (type & FONTTYPE_EDGE) ? edgeSize : -1, italic, 0);
        if (made < 0) HandleDelete(handle);
      }
    }
    if (made < 0) continue;
    // Properties MakeFontHandleCore does not take are restored afterwards.
    SetFontSpace(space, handle);
    if (lineSpacingSet) SetFontLineSpacing(lineSpacing, handle);
    SetFontCharCodeFormat(codeFormat, handle);
    if (FONT_HANDLE_DATA* again = GetFontHandleData(handle)) {
      std::copy(imageGlyphs.begin(), imageGlyphs.end(), again->imageGlyphs);
      again->imageGlyphCount = imageGlyphCount;
    }
    // Re-registers the default so Module.defaultHandle still names this handle.
    if (wasDefault) RegisterDefault(handle);
  }
  return 0;
}
