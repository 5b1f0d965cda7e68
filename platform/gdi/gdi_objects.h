// The objects behind HFONT, HBITMAP and memory HDC values, and the one FreeType library and fontconfig set-up
// that every font function shares. A handle is the object's address; the registry of live objects lets a
// stale or foreign handle be refused instead of read.
#pragma once

#include "platform/include/win_gdi.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>
#include <vector>

namespace gdi {

enum class ObjectKind { Font, Bitmap, Dc };

struct GdiObject {
  explicit GdiObject(ObjectKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  ObjectKind kind;
};

// The last glyph rendered by a font: the rasteriser asks for a glyph's size and then for its bits, so the
// second call copies instead of rendering again.
struct RenderedGlyph {
  bool valid = false;
  UINT glyph = 0;
  UINT format = 0;
  GLYPHMETRICS metrics{};
  std::vector<uint8_t> bits;
};

struct FontObject : GdiObject {
  FontObject() : GdiObject(ObjectKind::Font) {}
  ~FontObject() override;
  LOGFONTW requested{};      // as the caller gave it: GetObjectW gives it back unchanged
  std::string path;          // file and face fontconfig chose
  int faceIndex = 0;
  std::mutex lock;           // guards the face and the caches below (fonts are made on loader threads)
  FT_Face face = nullptr;
  int ppem = 0;              // pixels per em
  bool scalable = true;
  bool embolden = false;     // synthetic bold: the face is lighter than the weight asked for
  bool oblique = false;      // synthetic italic: the face is upright
  TEXTMETRICW metrics{};
  RenderedGlyph last;
  bool kerningRead = false;
  std::vector<KERNINGPAIR> kerning;
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(ObjectKind::Bitmap) {}
  int width = 0;
  int height = 0;           // rows; the sign of the DIB's height is kept in topDown
  bool topDown = false;
  int bitsPerPixel = 0;
  int pitch = 0;            // bytes per row, a multiple of 4
  // Channel masks of 16- and 32-bit sections (BI_BITFIELDS, else 5-5-5 and 8-8-8).
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  // The colour table of a 1- or 8-bit section (blue, green, red, reserved), as it was created.
  std::vector<RGBQUAD> colours;
  std::vector<uint8_t> pixels;
};

struct DcObject : GdiObject {
  DcObject() : GdiObject(ObjectKind::Dc) {}
  FontObject* font = nullptr;
  BitmapObject* bitmap = nullptr;
  COLORREF textColour = 0;
  COLORREF backColour = 0xFFFFFF;
  int backMode = OPAQUE;
  int display = -1;  // a display's DC (CreateDCW): the display it answers for
};

// Registers a new object and gives its handle value.
void* Register(GdiObject* object);
// The live object behind a handle when it is of that kind, else null.
GdiObject* Find(const void* handle, ObjectKind kind);
// Unregisters and frees; false when the handle is no live object.
bool Destroy(const void* handle);

// The font selected into a memory DC, or null (no font selected, or no memory DC).
FontObject* FontOfDc(HDC dc);
// What SelectObject hands back for a DC that had no font or bitmap selected yet, as GDI hands back its stock
// objects; selecting them again clears the selection.
extern char kStockFont;
extern char kStockBitmap;

// fontconfig and FreeType, brought up once (FcInit with the configuration FONTCONFIG_FILE names, then the
// project's alias file). The library lock guards face creation and disposal.
void EnsureFontSystem();
FT_Library FreeTypeLibrary();
std::mutex& FreeTypeLock();

// Draws the source rectangle of a device-independent bitmap (1, 4 and 8 bits with colours, 16 and 32 bits BI_RGB or
// BI_BITFIELDS, 24 bits) into a 16-, 24- or 32-bit section, or an 8-bit one as the index of the nearest colour
// of its table (the first of equal ones), nearest pixel. Source rows are counted from the top
// row whatever the bitmap's orientation. A negative source extent runs from its origin backwards; the
// destination rectangle always runs from (xDest, yDest) over the extents' sizes. The picture is turned over left
// to right when the two widths differ in sign, and top to bottom when the two heights differ in sign, except
// for a top-down source, where equal signs turn it over (so the upright copy of a top-down source passes its
// negative height as the destination height, as GDI has it). The source rows drawn, or 0 for a layout not
// taken.
int DrawDibIntoBitmap(BitmapObject* target, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                      int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info);

// The aliases of the project's alias file (generated from platform/gdi/font_aliases.conf).
extern const char kFontAliasConfig[];

}  // namespace gdi
