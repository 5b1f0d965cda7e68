/*
 * Keeps the registry of live GDI objects and builds DCs, stock objects, selection, text colours
 * and DIB sections on top of it. Each handle is the object's own address. Register records that
 * address, Find accepts it only while it is recorded and of the kind asked for, and Destroy
 * forgets it before deleting the object, so a stale or foreign handle finds nothing. Font start-up
 * (fontconfig, its alias rules and FreeType) runs once, on the first EnsureFontSystem call, and
 * every FreeType face is opened or closed under FreeTypeLock.
 */
#include "platform/gdi/gdi_objects.h"

#include "platform/include/platform_modules.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <unordered_set>

namespace gdi {

// The addresses of these two bytes serve as the stock font and stock bitmap handles. They are
// never registered, so Find never returns them, and each function compares them by address.
char kStockFont = 0;
char kStockBitmap = 0;

namespace {

// The set of addresses of live objects, guarded by its own mutex.
struct Registry {
  std::mutex lock;
  std::unordered_set<const void*> live;
};

Registry& Objects() {
  static Registry registry;
  return registry;
}

// Written once inside EnsureFontSystem's call_once and only read after that.
FT_Library Library = nullptr;
std::once_flag FontSystemOnce;

}  // namespace

// Faces share one FreeType library, so closing a face takes the same lock as opening one. A font
// whose face failed to open has a null face and skips this.
FontObject::~FontObject() {
  if (face) {
    std::lock_guard<std::mutex> g(FreeTypeLock());
    FT_Done_Face(face);
  }
}

void* Register(GdiObject* object) {
  std::lock_guard<std::mutex> g(Objects().lock);
  Objects().live.insert(object);
  return object;
}

// Membership is checked before the cast, so an unregistered pointer is never dereferenced. The
// kind check makes a font handle passed as a DC find nothing.
GdiObject* Find(const void* handle, ObjectKind kind) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> g(Objects().lock);
  if (!Objects().live.count(handle)) return nullptr;
  auto* object = static_cast<GdiObject*>(const_cast<void*>(handle));
  return object->kind == kind ? object : nullptr;
}

// The entry is erased under the lock but the object is deleted after the lock is released. A
// second Destroy of the same handle returns false.
bool Destroy(const void* handle) {
  GdiObject* object = nullptr;
  {
    std::lock_guard<std::mutex> g(Objects().lock);
    auto it = Objects().live.find(handle);
    if (it == Objects().live.end()) return false;
    object = static_cast<GdiObject*>(const_cast<void*>(handle));
    Objects().live.erase(it);
  }
  delete object;
  return true;
}

// Two lookups, so a font that was deleted while still selected yields null instead of a dangling
// pointer.
FontObject* FontOfDc(HDC dc) {
  auto* d = static_cast<DcObject*>(Find(dc, ObjectKind::Dc));
  if (!d || !d->font) return nullptr;
  return static_cast<FontObject*>(Find(d->font, ObjectKind::Font));
}

std::mutex& FreeTypeLock() {
  static std::mutex lock;
  return lock;
}

void EnsureFontSystem() {
  // call_once runs FcInit, the alias rules and FreeType start-up exactly once, even when the first
  // callers race.
  std::call_once(FontSystemOnce, [] {
    FcInit();
    // Rules added to the current configuration apply to every later substitution.
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(kFontAliasConfig),
                                   FcTrue);
    FT_Init_FreeType(&Library);
  });
}

FT_Library FreeTypeLibrary() {
  EnsureFontSystem();
  return Library;
}

}  // namespace gdi

using namespace gdi;

bool PlatformGdiDeleteObject(HGDIOBJ object) {
  // Stock handles report success without being freed, because they were never allocated.
  if (object == &kStockFont || object == &kStockBitmap) return true;
  if (Find(object, ObjectKind::Dc)) return false;  // a DC goes with DeleteDC
  // A font or bitmap may still be selected into a DC: the DC keeps only its address and looks it up again at
  // every use, so a deleted object is never read.
  return Destroy(object);
}

namespace win {

// The argument is ignored. Each call registers a fresh DcObject in its default state.
HDC CreateCompatibleDC(HDC) { return static_cast<HDC>(Register(new DcObject())); }

BOOL DeleteDC(HDC dc) {
  if (!Find(dc, ObjectKind::Dc)) return 0;
  return Destroy(dc) ? 1 : 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto* d = static_cast<DcObject*>(Find(dc, ObjectKind::Dc));
  if (!d || !object) return nullptr;
  if (object == &kStockFont || Find(object, ObjectKind::Font)) {
    // With nothing selected, the stock handle is returned, so selecting the returned value
    // restores the default. Selecting the stock font stores null.
    HGDIOBJ previous = d->font ? static_cast<HGDIOBJ>(d->font) : &kStockFont;
    d->font = object == &kStockFont ? nullptr : static_cast<FontObject*>(object);
    return previous;
  }
  if (object == &kStockBitmap || Find(object, ObjectKind::Bitmap)) {
    HGDIOBJ previous = d->bitmap ? static_cast<HGDIOBJ>(d->bitmap) : &kStockBitmap;
    d->bitmap = object == &kStockBitmap ? nullptr : static_cast<BitmapObject*>(object);
    return previous;
  }
  return nullptr;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  auto* d = static_cast<DcObject*>(Find(dc, ObjectKind::Dc));
  // 0xFFFFFFFF (GDI's CLR_INVALID) for a handle that is not a live DC.
  if (!d) return 0xFFFFFFFFu;
  COLORREF old = d->textColour;
  d->textColour = colour;
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  auto* d = static_cast<DcObject*>(Find(dc, ObjectKind::Dc));
  if (!d) return 0xFFFFFFFFu;
  COLORREF old = d->backColour;
  d->backColour = colour;
  return old;
}

int SetBkMode(HDC dc, int mode) {
  auto* d = static_cast<DcObject*>(Find(dc, ObjectKind::Dc));
  // Any mode other than OPAQUE or TRANSPARENT fails with 0 and leaves the DC unchanged.
  if (!d || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  int old = d->backMode;
  d->backMode = mode;
  return old;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  // Cleared first, so every failure path leaves *bits null.
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int bpp = h.biBitCount;
  const bool fields = h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32);
  // INT32_MIN is refused because negating it for a top-down height would overflow.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || (h.biCompression != BI_RGB && !fields) ||
      (bpp != 1 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) {
    return nullptr;
  }
  int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // Rows are padded to 4 bytes; 64-bit arithmetic so that a huge request fails instead of wrapping.
  int64_t pitch = ((static_cast<int64_t>(h.biWidth) * bpp + 31) / 32) * 4;
  // Example: width 10 at 24 bpp gives (240 + 31) / 32 = 8 dwords, a 32-byte row. The whole image
  // is capped at 2 GiB.
  if (pitch * rows > (int64_t{1} << 31)) return nullptr;
  auto* b = new BitmapObject();
  b->width = h.biWidth;
  b->height = rows;
  b->topDown = h.biHeight < 0;
  b->bitsPerPixel = bpp;
  b->pitch = static_cast<int>(pitch);
  if (bpp == 1 || bpp == 8) {
    const DWORD full = 1u << bpp;
    // A biClrUsed of 0, or one at least the full count, takes the whole table: 256 entries for 8
    // bpp, 2 for 1 bpp.
    const DWORD count = h.biClrUsed != 0 && h.biClrUsed < full ? h.biClrUsed : full;
    b->colours.resize(count);
    std::memcpy(b->colours.data(), reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER),
                count * sizeof(RGBQUAD));
  }
  if (fields) {
    // The three masks follow the header in place of the first colour entries.
    const auto* masks = reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
    uint32_t m[3];
    std::memcpy(m, masks, sizeof(m));
    b->redMask = m[0];
    b->greenMask = m[1];
    b->blueMask = m[2];
  } else if (bpp == 16) {
    // Without BI_BITFIELDS, 16-bit pixels are 5-5-5 and 24/32-bit pixels are 8-8-8.
    b->redMask = 0x7C00, b->greenMask = 0x03E0, b->blueMask = 0x001F;
  } else {
    b->redMask = 0xFF0000, b->greenMask = 0xFF00, b->blueMask = 0xFF;
  }
  // Zero-filled. The pointer handed back addresses this vector's storage and stays valid while the
  // bitmap is registered.
  b->pixels.assign(static_cast<size_t>(pitch * rows), 0);
  if (bits) *bits = b->pixels.data();
  return static_cast<HBITMAP>(Register(b));
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
  if (auto* f = static_cast<FontObject*>(Find(object, ObjectKind::Font))) {
    // A null buffer asks for the size. A font copies min(size, sizeof(LOGFONTW)) bytes, while a
    // bitmap below requires room for a whole BITMAP.
    if (!out) return sizeof(LOGFONTW);
    int n = size < static_cast<int>(sizeof(LOGFONTW)) ? size : static_cast<int>(sizeof(LOGFONTW));
    if (n <= 0) return 0;
    std::memcpy(out, &f->requested, static_cast<size_t>(n));
    return n;
  }
  if (auto* b = static_cast<BitmapObject*>(Find(object, ObjectKind::Bitmap))) {
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;
    bm.bmWidthBytes = b->pitch;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(b->bitsPerPixel);
    // Points at the bitmap's live pixels, not a copy.
    bm.bmBits = b->pixels.data();
    std::memcpy(out, &bm, sizeof(bm));
    return sizeof(BITMAP);
  }
  return 0;
}

// The narrow form gives the face name in UTF-8, the narrow format of this platform.
int GetObjectA(HGDIOBJ object, int size, void* out) {
  auto* f = static_cast<FontObject*>(Find(object, ObjectKind::Font));
  if (!f) return GetObjectW(object, size, out);
  if (!out) return sizeof(LOGFONTA);
  if (size < static_cast<int>(sizeof(LOGFONTA))) return 0;
  LOGFONTA a{};
  // LOGFONTA and LOGFONTW agree field for field up to the face name, so those bytes are copied
  // unchanged.
  std::memcpy(&a, &f->requested, offsetof(LOGFONTA, lfFaceName));
  // Whole characters only, so that the name stays valid UTF-8 within its 31 bytes.
  size_t used = 0;
  for (const char16_t* p = f->requested.lfFaceName; *p && p < f->requested.lfFaceName + LF_FACESIZE; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      // Example: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is encoded as
      // four bytes below.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    char buf[4];
    size_t n = 0;
    if (c < 0x80) {
      buf[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      buf[n++] = static_cast<char>(0xC0 | (c >> 6));
      buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      buf[n++] = static_cast<char>(0xE0 | (c >> 12));
      buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      buf[n++] = static_cast<char>(0xF0 | (c >> 18));
      buf[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    // A character that no longer fits is dropped whole. The zero-initialised buffer keeps the
    // terminator in its last byte.
    if (used + n > LF_FACESIZE - 1) break;
    std::memcpy(a.lfFaceName + used, buf, n);
    used += n;
  }
  std::memcpy(out, &a, sizeof(a));
  return sizeof(LOGFONTA);
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Gdi32ObjectExports, PLATFORM_EXPORT_FN(CreateCompatibleDC), PLATFORM_EXPORT_FN(DeleteDC),
                        PLATFORM_EXPORT_FN(SelectObject), PLATFORM_EXPORT_FN(GetObjectW),
                        PLATFORM_EXPORT_FN(GetObjectA), PLATFORM_EXPORT_FN(SetTextColor),
                        PLATFORM_EXPORT_FN(SetBkColor), PLATFORM_EXPORT_FN(SetBkMode),
                        PLATFORM_EXPORT_FN(CreateDIBSection));
