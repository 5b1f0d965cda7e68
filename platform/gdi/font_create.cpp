// CreateFontW over fontconfig's choice of face, the face's metrics as GDI reports them, and fonts of a game's
// own files added for this process.
#include "platform/gdi/gdi_objects.h"

#include "platform/include/platform_modules.h"
#include "platform/kernel/file_object.h"
#include "platform/kernel/utf_convert.h"

#include <fontconfig/fontconfig.h>
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace gdi;

// Gives the fontconfig language tag for the CJK character sets so that matching prefers a face
// covering that language. Other sets add no language to the pattern.
const char* LanguageOfCharSet(int charSet) {
  switch (charSet) {
    case SHIFTJIS_CHARSET: return "ja";
    case HANGUL_CHARSET: return "ko";
    case GB2312_CHARSET: return "zh-cn";
    case CHINESEBIG5_CHARSET: return "zh-tw";
    default: return nullptr;
  }
}

// fontconfig's weights: 80 regular, 180 bold (GDI: 400 and 700).
int FcWeightOfGdi(int weight) {
  // A weight of zero or below (FW_DONTCARE) is matched as FW_NORMAL.
  if (weight <= 0) weight = FW_NORMAL;
  return static_cast<int>(FcWeightFromOpenTypeDouble(weight));
}

// Builds a pattern from the LOGFONT, applies configuration substitution before the default one,
// and takes fontconfig's best match. It reports the matched file, face index, weight and slant.
// The caller compares that weight and slant with the request to decide on synthetic bold or
// oblique. It fails only when there is no match or the match carries no file.
bool MatchFace(const LOGFONTW& lf, int pixelHeight, std::string* path, int* index, int* weight, int* slant) {
  EnsureFontSystem();
  FcPattern* pattern = FcPatternCreate();
  // The name need not be terminated within LF_FACESIZE, so its length is bounded by the array. An
  // empty name adds no family and fontconfig's defaults decide.
  std::string name = kernel::Utf16ToUtf8(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE,
                                                                   u'\0') - lf.lfFaceName);
  if (!name.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightOfGdi(lf.lfWeight));
  FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // A pixel height of zero adds no size, so size plays no part in the match.
  if (pixelHeight > 0) FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelHeight);
  if (const char* lang = LanguageOfCharSet(lf.lfCharSet)) {
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    *path = reinterpret_cast<const char*>(file);
    // A match lacking these properties falls back to index 0, regular weight and roman slant.
    if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, weight) != FcResultMatch) *weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(match, FC_SLANT, 0, slant) != FcResultMatch) *slant = FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return ok;
}

// Rounds halves away from zero, as std::lround does.
LONG Round(double v) { return static_cast<LONG>(std::lround(v)); }

// Sizes the face and fills GDI's metrics. Outline faces: ppem from the cell or character height; bitmap faces:
// the strike nearest to the height asked for.
bool SizeFace(FontObject* f) {
  FT_Face face = f->face;
  LONG h = f->requested.lfHeight;
  TEXTMETRICW& tm = f->metrics;
  tm = TEXTMETRICW{};
  if (!FT_IS_SCALABLE(face)) {
    if (face->num_fixed_sizes <= 0) return false;
    // Negative and positive heights both ask for that many pixels, and zero asks for 16. Example:
    // strikes of 12, 16 and 24 with want 18 choose 16, since 2 < 6. On a tie the strict < keeps
    // the earlier strike.
    int want = h < 0 ? -h : (h == 0 ? 16 : h);
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
      if (std::abs(face->available_sizes[i].height - want) < std::abs(face->available_sizes[best].height - want)) {
        best = i;
      }
    }
    if (FT_Select_Size(face, best) != 0) return false;
    f->scalable = false;
    f->ppem = face->size->metrics.y_ppem;
    // 26.6 fixed point.
    tm.tmAscent = static_cast<LONG>((face->size->metrics.ascender + 63) >> 6);
    tm.tmDescent = static_cast<LONG>((-face->size->metrics.descender + 63) >> 6);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // Whatever part of the cell lies beyond the em, never negative.
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - f->ppem);
    tm.tmMaxCharWidth = static_cast<LONG>((face->size->metrics.max_advance + 63) >> 6);
    tm.tmAveCharWidth = face->available_sizes[best].width;
  } else {
    // A zero units-per-em falls back to 1000 so the divisions below stay defined.
    double upem = face->units_per_EM ? face->units_per_EM : 1000;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // The Windows metrics of the OS/2 table are preferred. A version of 0xFFFF is treated as
    // having no usable OS/2 table, and the face's own ascender and descender are used instead.
    double winAscent = os2 && os2->version != 0xFFFF ? os2->usWinAscent : face->ascender;
    double winDescent = os2 && os2->version != 0xFFFF ? os2->usWinDescent : -face->descender;
    if (winAscent + winDescent <= 0) {
      winAscent = face->bbox.yMax;
      winDescent = -face->bbox.yMin;
    }
    // A face whose bounding box is also empty cannot be sized.
    if (winAscent + winDescent <= 0) return false;
    int ppem;
    // A positive height is the cell. Example: upem 2048, win ascent 1854 and win descent 434 (sum
    // 2288), h 20 gives 20 × 2048 / 2288 = 17.9, so ppem 18. A negative height is the em itself,
    // and zero is taken as a cell of 16.
    if (h > 0) ppem = static_cast<int>(std::lround(h * upem / (winAscent + winDescent)));
    else if (h < 0) ppem = -h;
    else ppem = static_cast<int>(std::lround(16 * upem / (winAscent + winDescent)));
    if (ppem < 1) ppem = 1;
    if (ppem > 4096) ppem = 4096;  // a larger em only exhausts memory in the rasteriser
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)) != 0) return false;
    f->ppem = ppem;
    double scale = ppem / upem;
    if (h > 0) {
      // The cell is exactly the height asked for, split in the face's proportion.
      tm.tmHeight = h;
      // Continuing the example: 1854 × 20 / 2288 = 16.2, so the ascent is 16 and the descent is 4.
      tm.tmAscent = Round(winAscent * h / (winAscent + winDescent));
      tm.tmDescent = h - tm.tmAscent;
    } else {
      // Example with h -18 and the same face: scale is 18 / 2048, ascent 16.3 rounds to 16,
      // descent 3.8 rounds to 4, height 20, internal leading 2.
      tm.tmAscent = Round(winAscent * scale);
      tm.tmDescent = Round(winDescent * scale);
      tm.tmHeight = tm.tmAscent + tm.tmDescent;
    }
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - ppem);
    if (hhea) {
      // The hhea line gap, less whatever the win metrics already add beyond hhea's
      // ascender-to-descender span. A negative result becomes zero.
      double gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
      tm.tmExternalLeading = std::max<LONG>(0, Round(gap * scale));
    }
    tm.tmMaxCharWidth = Round(face->max_advance_width * scale);
    // Without an OS/2 table the average width is taken as half the widest advance.
    tm.tmAveCharWidth = os2 && os2->version != 0xFFFF ? Round(os2->xAvgCharWidth * scale) : tm.tmMaxCharWidth / 2;
  }
  if (f->embolden) {
    // FT_GlyphSlot_Embolden widens each glyph by about ppem / 24 pixels.
    int extra = std::max(1, f->ppem / 24);
    tm.tmMaxCharWidth += extra;
    tm.tmAveCharWidth += extra;
  }
  // Reports the requested weight, not the matched face's weight.
  tm.tmWeight = f->requested.lfWeight > 0 ? f->requested.lfWeight : FW_NORMAL;
  tm.tmItalic = f->requested.lfItalic ? 1 : 0;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  // TMPF_FIXED_PITCH (set for variable pitch, as GDI spells it), TMPF_VECTOR, TMPF_TRUETYPE.
  tm.tmPitchAndFamily = static_cast<BYTE>(FT_IS_FIXED_WIDTH(face) ? 0 : 1) | (f->scalable ? 0x6 : 0);
  // Echoes the requested character set.
  tm.tmCharSet = f->requested.lfCharSet;
  return true;
}

// The files added through AddFontResourceExW, kept so the rest can be re-added after fontconfig
// clears them all.
struct PrivateFonts {
  std::mutex lock;
  std::vector<std::string> files;
};

PrivateFonts& Private() {
  static PrivateFonts p;
  return p;
}

}  // namespace

// Copies at most pathSize - 1 bytes and always terminates the path. A null path or a size of zero
// skips the copy. Returns false when the handle is not a live font.
bool PlatformFontFace(HFONT font, char* path, size_t pathSize, int* faceIndex, int* ppem) {
  auto* f = static_cast<FontObject*>(Find(font, ObjectKind::Font));
  if (!f) return false;
  if (path && pathSize) {
    std::strncpy(path, f->path.c_str(), pathSize - 1);
    path[pathSize - 1] = 0;
  }
  if (faceIndex) *faceIndex = f->faceIndex;
  if (ppem) *ppem = f->ppem;
  return true;
}

namespace win {

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  auto* f = new FontObject();
  f->requested = *lf;
  // The stored copy is terminated even when the caller's name fills the array.
  f->requested.lfFaceName[LF_FACESIZE - 1] = 0;
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  LONG h = lf->lfHeight;
  // The absolute height is passed, since either sign asks for that many pixels.
  if (!MatchFace(f->requested, h < 0 ? -h : h, &f->path, &f->faceIndex, &weight, &slant)) {
    delete f;
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> g(FreeTypeLock());
    // On failure the face is left null so the object can be deleted below without closing
    // anything.
    if (FT_New_Face(FreeTypeLibrary(), f->path.c_str(), f->faceIndex, &f->face) != 0) f->face = nullptr;
  }
  if (!f->face) {
    delete f;
    return nullptr;
  }
  f->scalable = FT_IS_SCALABLE(f->face);
  // Synthetic bold when semibold (600) or heavier is requested but the matched face is lighter
  // than demibold. Synthetic oblique when italic is requested but the face is roman. Both are set
  // before SizeFace, which widens the metrics for emboldening.
  f->embolden = f->requested.lfWeight >= FW_SEMIBOLD && weight < FC_WEIGHT_DEMIBOLD;
  f->oblique = f->requested.lfItalic && slant == FC_SLANT_ROMAN;
  if (!SizeFace(f)) {
    delete f;
    return nullptr;
  }
  // Only fonts that opened and sized successfully are registered.
  return static_cast<HFONT>(Register(f));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  // Non-zero flags become 1, the byte fields are truncated to their low byte, and the face name
  // keeps at most 31 characters, the rest staying zero from the initialiser.
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic != 0);
  lf.lfUnderline = static_cast<BYTE>(underline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  for (int i = 0; faceName && i < LF_FACESIZE - 1 && faceName[i]; ++i) lf.lfFaceName[i] = faceName[i];
  return CreateFontIndirectW(&lf);
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  FontObject* f = FontOfDc(dc);
  // Fails when the DC has no font selected or its font has been deleted.
  if (!f || !metrics) return 0;
  *metrics = f->metrics;
  return 1;
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
  // The name is converted from UTF-8, and wideName outlives the call that receives a pointer into
  // it.
  const std::u16string wideName = faceName ? kernel::Utf8ToUtf16(faceName) : std::u16string();
  return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                     outPrecision, clipPrecision, quality, pitchAndFamily, faceName ? wideName.c_str() : nullptr);
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  TEXTMETRICW wide{};
  if (!metrics || !GetTextMetricsW(dc, &wide)) return 0;
  // Characters above 0xFF become 0xFF, so tmLastChar 0xFFFC reads 0xFF while 0x1F and 0x20 pass
  // through.
  auto narrowChar = [](WCHAR c) { return static_cast<BYTE>(c > 0xFF ? 0xFF : c); };
  metrics->tmHeight = wide.tmHeight;
  metrics->tmAscent = wide.tmAscent;
  metrics->tmDescent = wide.tmDescent;
  metrics->tmInternalLeading = wide.tmInternalLeading;
  metrics->tmExternalLeading = wide.tmExternalLeading;
  metrics->tmAveCharWidth = wide.tmAveCharWidth;
  metrics->tmMaxCharWidth = wide.tmMaxCharWidth;
  metrics->tmWeight = wide.tmWeight;
  metrics->tmOverhang = wide.tmOverhang;
  metrics->tmDigitizedAspectX = wide.tmDigitizedAspectX;
  metrics->tmDigitizedAspectY = wide.tmDigitizedAspectY;
  metrics->tmFirstChar = narrowChar(wide.tmFirstChar);
  metrics->tmLastChar = narrowChar(wide.tmLastChar);
  metrics->tmDefaultChar = narrowChar(wide.tmDefaultChar);
  metrics->tmBreakChar = narrowChar(wide.tmBreakChar);
  metrics->tmItalic = wide.tmItalic;
  metrics->tmUnderlined = wide.tmUnderlined;
  metrics->tmStruckOut = wide.tmStruckOut;
  metrics->tmPitchAndFamily = wide.tmPitchAndFamily;
  metrics->tmCharSet = wide.tmCharSet;
  return 1;
}

int AddFontResourceExW(LPCWSTR path, DWORD, void*) {
  if (!path) return 0;
  EnsureFontSystem();
  // Both add and remove resolve the path the same way, so they compare equal strings.
  std::string file = kernel::ResolveFilePath(kernel::Utf16ToUtf8(path));
  FT_Face face = nullptr;
  {
    std::lock_guard<std::mutex> g(FreeTypeLock());
    // Face index -1 asks FreeType only to open the file and report how many faces it holds. That
    // count is the return value.
    if (FT_New_Face(FreeTypeLibrary(), file.c_str(), -1, &face) != 0) return 0;
  }
  int faces = static_cast<int>(face->num_faces);
  {
    std::lock_guard<std::mutex> g(FreeTypeLock());
    FT_Done_Face(face);
  }
  // The list lock is held across the fontconfig call, so the list and fontconfig's application
  // fonts change together. A file is recorded only when fontconfig accepts it. Adding one file
  // twice records it twice.
  std::lock_guard<std::mutex> g(Private().lock);
  if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()))) return 0;
  Private().files.push_back(file);
  return faces;
}

// fontconfig removes application fonts only all at once: the others are added again.
BOOL RemoveFontResourceExW(LPCWSTR path, DWORD, void*) {
  if (!path) return 0;
  EnsureFontSystem();
  std::string file = kernel::ResolveFilePath(kernel::Utf16ToUtf8(path));
  std::lock_guard<std::mutex> g(Private().lock);
  auto& files = Private().files;
  auto it = std::find(files.begin(), files.end(), file);
  // A file that was added twice loses one record here, and the re-add below keeps it available.
  if (it == files.end()) return 0;
  files.erase(it);
  FcConfigAppFontClear(nullptr);
  for (const std::string& other : files) {
    FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(other.c_str()));
  }
  return 1;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Gdi32FontExports, PLATFORM_EXPORT_FN(CreateFontW), PLATFORM_EXPORT_FN(CreateFontA),
                        PLATFORM_EXPORT_FN(CreateFontIndirectW), PLATFORM_EXPORT_FN(GetTextMetricsW),
                        PLATFORM_EXPORT_FN(GetTextMetricsA), PLATFORM_EXPORT_FN(AddFontResourceExW),
                        PLATFORM_EXPORT_FN(RemoveFontResourceExW));
