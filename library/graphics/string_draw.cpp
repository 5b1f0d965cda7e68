/*
 * Draws and measures strings with font handles. The narrow entry points resolve the font, convert
 * the string to UTF-16 through WideCopy and call the wide ones. Each wide draw fills a DrawCall
 * and goes through DrawWide, which clamps positions, waits while the window is inactive and, when
 * a mask or subtract emulation is active, brackets the draw with them over a computed rectangle.
 * RunWorker then takes the texture path when the font has a texture cache, else the software path,
 * which renders into a work image and blits it into the software draw target under a temporary
 * draw area that is then restored. Measuring calls the same ProcessFontString with drawing off.
 */
#include "library/graphics/string_draw.h"

#include "library/core/base_functions.h"
#include "library/core/char_code.h"
#include "library/core/char_string.h"
#include "library/core/format_print.h"
#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/core/tracked_memory.h"
#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/font/glyph_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/font_string.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/software/mem_img_blt.h"
#include "library/graphics/software/soft_screen.h"
#include "library/graphics/mask.h"
#include "library/graphics/whole_pixels.h"
#include "library/image/mem_img_rotate.h"
#include "library/image/mem_img_state.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

// Blend mode 3 is emulated in DrawWide when the device reports no blend operation support.
constexpr int kBlendModeSubtract = 3;
// Narrow strings of up to this many characters are converted on the stack.
constexpr int kStackCharacters = 504;

// FONT_DEFAULT_HANDLE becomes the current default font's handle; every other value passes through
// unchanged.
int ResolveFont(int font) { return font == FONT_DEFAULT_HANDLE ? GetDefaultFontHandle() : font; }

bool MaskDrawingOn() { return IsMaskDrawingActive() != 0; }

// A narrow string of the font's format in the wide format: 4 bytes per character (a character above U+FFFF
// takes a surrogate pair) plus the terminator's room.
class WideCopy {
 public:
  // units -1 when the string could not be converted.
  WideCopy(const char* string, int format) {
    // A negative count is taken as 0, so the buffer still has the terminator's room.
    const int chars = std::max(0, CodeStrCharCount(string, format));
    // For example, 10 characters need 44 bytes.
    const size_t bytes = static_cast<size_t>(chars) * 4 + 4;
    // At 504 characters, bytes is 2020, exactly the 1010 units of the stack buffer.
    if (chars <= kStackCharacters) {
      text_ = stack_;
    } else {
      heap_ = static_cast<char16_t*>(TrackedAlloc(bytes, "Font", __LINE__));
      // On a failed allocation units_ stays -1, which every caller takes as a failure.
      if (!heap_) return;
      text_ = heap_;
    }
    const int written = TranscodeString(string, -1, format, text_, static_cast<int>(bytes), TEXT_ENCODING_UTF16LE);
    if (written < 0) return;
    // written counts bytes including the terminator: 12 bytes are 6 UTF-16 units, 5 without the
    // terminator.
    units_ = written == 0 ? 0 : written / FormatCodeUnitBytes(TEXT_ENCODING_UTF16LE) - 1;
    if (written == 0) text_[0] = 0;
  }
  // heap_ is set only when the string outgrew the stack buffer.
  ~WideCopy() { TrackedFree(heap_); }
  WideCopy(const WideCopy&) = delete;
  WideCopy& operator=(const WideCopy&) = delete;

  const char16_t* text() const { return text_; }
  int units() const { return units_; }

 private:
  char16_t stack_[kStackCharacters * 2 + 2];
  char16_t* heap_ = nullptr;
  char16_t* text_ = nullptr;
  int units_ = -1;
};

// The narrow format of a font (handle already resolved), or -1.
int NarrowFormatOf(int font) { return GetFontCharCodeFormat(font); }

enum class Kind { kPlain, kScaled, kRotated };

struct DrawCall {
  Kind kind;
  int x, y;
  float xF, yF;
  // 1 when the position came as integers and 0 from the float scaled entry; the scaled texture
  // worker passes it on to ProcessFontString.
  int integerBase;
  double sx = 1.0, sy = 1.0;
  // The rotation centre, in the string's own pixels, measured from its top-left.
  int cx = 0, cy = 0;
  double angle = 0.0;
  const char16_t* string = nullptr;
  // -1 and other non-zero values are passed on; 0 makes DrawWide draw nothing.
  int length = 0;
  uint32_t color = 0, edge = 0;
  int vertical = 0;
};

// ---- texture workers ----

int PlainTexture(FONT_HANDLE_DATA* f, const DrawCall& d) {
  // The plain path rebuilds the cache texture only when it is lost, while the scaled and rotated
  // paths always call CreateFontCacheTexture.
  if (f->cacheTextureLost) CreateFontCacheTexture(f, 0);
  RECT clip = DrawSettings.drawArea;
  return ProcessFontString(1, d.x, d.y, static_cast<float>(d.x), static_cast<float>(d.y), 1, 0, 1.0, 1.0, 0, 0, 0,
                           0.0, d.string, d.color, nullptr, &clip, 1, f, d.edge, d.length, d.vertical, nullptr,
                           nullptr, nullptr, 0, nullptr, 0);
}

int ScaledTexture(FONT_HANDLE_DATA* f, const DrawCall& d) {
  CreateFontCacheTexture(f, 0);
  RECT clip = DrawSettings.drawArea;
  return ProcessFontString(1, d.x, d.y, d.xF, d.yF, d.integerBase, 1, d.sx, d.sy, 0, 0, 0, 0.0, d.string, d.color,
                           nullptr, &clip, 1, f, d.edge, d.length, d.vertical, nullptr, nullptr, nullptr, 0, nullptr,
                           0);
}

int RotatedTexture(FONT_HANDLE_DATA* f, const DrawCall& d) {
  CreateFontCacheTexture(f, 0);
  RECT clip = DrawSettings.drawArea;
  return ProcessFontString(1, d.x, d.y, static_cast<float>(d.x), static_cast<float>(d.y), 1, 1, d.sx, d.sy, 1,
                           static_cast<float>(d.cx), static_cast<float>(d.cy), d.angle, d.string, d.color, nullptr,
                           &clip, 1, f, d.edge, d.length, d.vertical, nullptr, nullptr, nullptr, 0, nullptr, 0);
}

// ---- software workers ----

// The work image's drawn rectangle as an image of its own, so that the blits read no pixel outside it.
bool WorkView(MEMIMG* work, const RECT& rect, MEMIMG* view) {
  // A rectangle with no positive extent gives no view; the callers then skip the blit but still
  // restore the state.
  if (rect.right <= 0 || rect.bottom <= 0) return false;
  // The view runs from the work image's origin to the drawn rectangle's right and bottom edges and
  // shares its pixels, so it is released after the blit.
  return DeriveMemImg(view, work, 0, 0, rect.right, rect.bottom) == 0;
}

void RestoreAfterWork(const RECT& savedArea, int savedBright) {
  // The saved area and brightness go back into both the draw settings and the kernel state.
  SetMemImgDrawArea(&savedArea);
  DrawSettings.bright = savedBright;
  SetMemImgDrawState(static_cast<uint32_t>(savedBright));
}

// The string drawn into the work image: the image, its extent, the rectangle it fills, and the draw area and
// bright to put back once a worker has drawn it.
struct WorkString {
  MEMIMG* image = nullptr;
  int extent[2] = {};
  RECT rect{}, savedArea{};
  int savedBright = 0;
};

bool RenderWork(FONT_HANDLE_DATA* f, const DrawCall& d, WorkString* w) {
  return RenderStringToWorkImage(f, d.string, d.length, d.color, d.edge, d.vertical, &w->image, w->extent, &w->rect,
                                 &w->savedArea, &w->savedBright) >= 0;
}

int PlainSoft(FONT_HANDLE_DATA* f, const DrawCall& d) {
  MEMIMG* target = SoftScreen.drawTarget;
  if (!IsMemImgValid(target)) return 0;
  const bool antiAliased = (f->fontType & 2) != 0;
  const int mode = DrawSettings.blendMode, param = DrawSettings.blendParam;
  // A font without anti-aliasing, drawn with blending off or at parameter 255, goes straight into
  // the target; every other case goes through the work image so that the blit applies the blend.
  if (!antiAliased && (mode == 0 || (mode == 1 && param == 255))) {
    RECT clip = DrawSettings.drawArea;
    ProcessFontString(1, d.x, d.y, 0, 0, 1, 0, 1.0, 1.0, 0, 0, 0, 0.0, d.string, d.color, target, &clip, 1, f,
                      d.edge, d.length, d.vertical, nullptr, nullptr, nullptr, 0, nullptr, 0);
    return 0;
  }
  WorkString w;
  if (!RenderWork(f, d, &w)) return 0;
  // A vertical string lies in the work image shifted by its extent (its first column at the right): shift it
  // back so that its first column lands at x, as the direct road draws it.
  const int left = d.vertical ? d.x - (w.extent[0] - f->height) : d.x;
  RECT area{left, d.y, left + w.rect.right, d.y + w.rect.bottom};
  // The draw area is cut to the string's rectangle and then to the caller's area, so the blit
  // cannot write outside either.
  ClipRectToRect(&area, &w.savedArea);
  SetMemImgDrawArea(&area);
  MEMIMG view{};
  if (WorkView(w.image, w.rect, &view)) {
    MemImg_Blt(target, &view, left, d.y, 1, SoftScreen.blendImage);
    ReleaseMemImg(&view);
  }
  RestoreAfterWork(w.savedArea, w.savedBright);
  return 0;
}

int ScaledSoft(FONT_HANDLE_DATA* f, const DrawCall& d) {
  MEMIMG* target = SoftScreen.drawTarget;
  if (!IsMemImgValid(target)) return 0;
  WorkString w;
  if (!RenderWork(f, d, &w)) return 0;
  const int left = d.vertical ? WholePixels(d.x - (w.extent[0] - f->height) * d.sx) : d.x;
  // The area is three pixels wider and taller than the scaled drawn size.
  RECT area{left, d.y, left + WholePixels(w.rect.right * d.sx) + 3, d.y + WholePixels(w.rect.bottom * d.sy) + 3};
  ClipRectToRect(&area, &w.savedArea);
  SetMemImgDrawArea(&area);
  // The destination scales the whole work image rather than the drawn rectangle; the area set
  // above limits what lands.
  const RECT to{left, d.y, left + WholePixels(w.image->width * d.sx) + 3,
                d.y + WholePixels(w.image->height * d.sy) + 3};
  MemImg_BltStretched(target, w.image, &to, 1, SoftScreen.blendImage);
  RestoreAfterWork(w.savedArea, w.savedBright);
  return 0;
}

int RotatedSoft(FONT_HANDLE_DATA* f, const DrawCall& d) {
  MEMIMG* target = SoftScreen.drawTarget;
  if (!IsMemImgValid(target)) return 0;
  WorkString w;
  if (!RenderWork(f, d, &w)) return 0;
  // Rotated strings may land anywhere, so the caller's whole area is used.
  SetMemImgDrawArea(&w.savedArea);
  MEMIMG view{};
  if (WorkView(w.image, w.rect, &view)) {
    // The blit runs at full brightness; RestoreAfterWork puts the saved value back afterwards.
    SetMemImgDrawState(0xFFFFFF);
    if (d.angle != 0.0) {
      // The image's middle, measured from the centre, is scaled and then rotated to find where it
      // lands. For an extent of 100 by 20 with centre 0, 0 and scale 1, this gives dx 50 and dy
      // 10, so at angle 0 the middle goes to x + 50, y + 10.
      const double dx = (w.extent[0] * 0.5 - d.cx) * d.sx, dy = (w.extent[1] * 0.5 - d.cy) * d.sy;
      float s, c;
      MathSinCosF(static_cast<float>(d.angle), &s, &c);
      MemImg_BltRotated(target, &view, WholePixels(d.x + dx * c - dy * s), WholePixels(d.y + dx * s + dy * c),
                        static_cast<float>(d.angle), static_cast<float>(d.sx), static_cast<float>(d.sy), 1, 0, 0,
                        SoftScreen.blendImage);
    } else if (d.sx != 1.0 || d.sy != 1.0) {
      // Unrotated but scaled: the top-left is placed so that the centre stays at x, y.
      const double l = d.x - d.sx * d.cx, t = d.y - d.sy * d.cy;
      const RECT to{WholePixels(l), WholePixels(t), WholePixels(l + w.extent[0] * d.sx),
                    WholePixels(t + w.extent[1] * d.sy)};
      MemImg_BltStretched(target, &view, &to, 1, SoftScreen.blendImage);
    } else {
      // Neither rotated nor scaled: the string is only shifted by its centre.
      MemImg_Blt(target, &view, d.x - d.cx, d.y - d.cy, 1, SoftScreen.blendImage);
    }
    ReleaseMemImg(&view);
  }
  RestoreAfterWork(w.savedArea, w.savedBright);
  return 0;
}

int RunWorker(FONT_HANDLE_DATA* f, const DrawCall& d) {
  // The default case covers kRotated.
  if (f->textureCache) {
    switch (d.kind) {
      case Kind::kPlain: return PlainTexture(f, d);
      case Kind::kScaled: return ScaledTexture(f, d);
      default: return RotatedTexture(f, d);
    }
  }
  switch (d.kind) {
    case Kind::kPlain: return PlainSoft(f, d);
    case Kind::kScaled: return ScaledSoft(f, d);
    default: return RotatedSoft(f, d);
  }
}

// The wide drawing front end shared by the four families. Positions are held at +-1e9 pixels (see
// whole_pixels.h), so that a string placed or scaled far off the screen never overflows its rectangles.
int DrawWide(int font, DrawCall d) {
  // A null, empty or zero-length string, or suppressed drawing, gives 0 with nothing drawn.
  if (!d.string || !d.string[0] || d.length == 0 || DrawSettings.drawingSuppressed) return 0;
  d.x = WholePixels(d.x), d.y = WholePixels(d.y), d.cx = WholePixels(d.cx), d.cy = WholePixels(d.cy);
  d.xF = std::clamp(d.xF, -1e9f, 1e9f), d.yF = std::clamp(d.yF, -1e9f, 1e9f);
  // Blocks until the main window is active again before anything is drawn.
  if (!IsMainWindowActive()) WaitWhileWindowInactive();
  FONT_HANDLE_DATA* f = GetFontHandleData(ResolveFont(font));
  if (!f) {
    LogWriteTextUTF16LE(u"フォントハンドル値が異常です\n");
    return -1;
  }
  // Hardware rendering installs the 2D transform once, before its first string draw.
  if (IsHardwareRendering() && !DrawSettings.transform2DInstalled) Graphics_Setup2DTransform();
  // Emulation applies only to subtract blending on hardware without blend operation support, with
  // a texture-cached font.
  const bool emulate = DrawSettings.blendMode == kBlendModeSubtract && !GraphicsDeviceCaps.blendOperationSupported &&
                       f->textureCache && IsHardwareRendering();
  const bool mask = MaskDrawingOn();
  // With no emulation and no mask, no bracketing rectangle is needed.
  if (!emulate && !mask) return RunWorker(f, d);

  const RECT& area = DrawSettings.drawArea;
  RECT r{};
  if (d.kind == Kind::kPlain) {
    // Halves heightAdjust rounding down: 3 gives 1 and -3 gives -2.
    const int h = f->heightAdjust >= 0 ? f->heightAdjust / 2 : -((-f->heightAdjust + 1) / 2);
    // The rectangle runs from the string's start to the area's edge along the writing direction,
    // and spans the font height plus 3 across it.
    r = d.vertical ? RECT{d.x + h, d.y, d.x + 2 * h + f->height + 3, area.bottom}
                   : RECT{d.x, d.y - h, area.right, d.y + f->height + 3};
    // Clipped only when it overlaps the area; otherwise it is left as computed.
    if (r.left < area.right && r.right > area.left && r.top < area.bottom && r.bottom > area.top) {
      ClipRectToRect(&r, &area);
    }
  } else if (d.kind == Kind::kScaled) {
    const int tx = WholePixels(d.xF), ty = WholePixels(d.yF);
    const int across = WholePixels(f->height * d.sy) + 3;
    // The across size uses the vertical scale for both directions.
    r = d.vertical ? RECT{tx, ty, tx + across, area.bottom} : RECT{tx, ty, area.right, ty + across};
  } else {
    r = area;
  }
  // Only a start at or beyond the area's right edge skips the draw, returning 0.
  if (r.left >= area.right) return 0;
  // The mask brackets the emulation, which in turn brackets the worker.
  if (mask) Mask_DrawBegin(&r);
  int result;
  if (emulate) {
    BlendMode3Emulation_Begin(&r);
    result = RunWorker(f, d);
    BlendMode3Emulation_End(&r);
  } else {
    result = RunWorker(f, d);
  }
  if (mask) Mask_DrawEnd(&r);
  return result;
}

int MeasureWide(FONT_HANDLE_DATA* f, const char16_t* string, int units, int maxUnits, int scaleFlag, double sx,
                int vertical) {
  // A null string measures 0.
  if (!string) return 0;
  // Zero units means measuring up to the terminator, capped at maxUnits when that is not negative;
  // a non-zero count is used as given.
  if (units == 0) {
    units = WideStrLength(string);
    if (maxUnits >= 0) units = std::min(units, maxUnits);
    if (units == 0) return 0;
  }
  // Mode 0 only measures; the width comes from ProcessFontString's result.
  return ProcessFontString(0, 0, 0, 0, 0, 1, scaleFlag, sx, 1.0, 0, 0, 0, 0.0, string, 0, nullptr, nullptr, 1, f, 0,
                           units, vertical, nullptr, nullptr, nullptr, 0, nullptr, 0);
}

}  // namespace

int DrawTextWithFontW(int x, int y, const char16_t* string, int length, uint32_t color, int font,
                      uint32_t edgeColor, int vertical) {
  // Integer entry: the float position copies the integers and integerBase is 1.
  DrawCall d{Kind::kPlain, x, y, static_cast<float>(x), static_cast<float>(y), 1};
  d.string = string, d.length = length, d.color = color, d.edge = edgeColor, d.vertical = vertical;
  return DrawWide(font, d);
}

int DrawScaledStringWF(float x, float y, double scaleX, double scaleY, const char16_t* string, int length,
                       uint32_t color, int font, uint32_t edgeColor, int vertical) {
  // The float position is kept in xF and yF with integerBase 0, while x and y take its whole-pixel
  // value.
  DrawCall d{Kind::kScaled, WholePixels(x), WholePixels(y), x, y, 0};
  d.sx = scaleX, d.sy = scaleY;
  d.string = string, d.length = length, d.color = color, d.edge = edgeColor, d.vertical = vertical;
  return DrawWide(font, d);
}

int DrawScaledStringW(int x, int y, double scaleX, double scaleY, const char16_t* string, int length,
                      uint32_t color, int font, uint32_t edgeColor, int vertical) {
  DrawCall d{Kind::kScaled, x, y, static_cast<float>(x), static_cast<float>(y), 1};
  d.sx = scaleX, d.sy = scaleY;
  d.string = string, d.length = length, d.color = color, d.edge = edgeColor, d.vertical = vertical;
  return DrawWide(font, d);
}

int DrawRotatedStringW(int x, int y, double scaleX, double scaleY, int centreX, int centreY, double angle,
                       uint32_t color, int font, uint32_t edgeColor, int vertical, const char16_t* string,
                       int length) {
  DrawCall d{Kind::kRotated, x, y, static_cast<float>(x), static_cast<float>(y), 1};
  d.sx = scaleX, d.sy = scaleY, d.cx = centreX, d.cy = centreY, d.angle = angle;
  d.string = string, d.length = length, d.color = color, d.edge = edgeColor, d.vertical = vertical;
  return DrawWide(font, d);
}

int DrawTextWithFont(int x, int y, const char* string, uint32_t color, int font, uint32_t edgeColor, int vertical) {
  // A null or empty string gives 0 before the font is even checked.
  if (!string || !string[0]) return 0;
  font = ResolveFont(font);
  const int format = NarrowFormatOf(font);
  // -1 when the font has no narrow format.
  if (format < 0) return -1;
  WideCopy wide(string, format);
  if (wide.units() < 0) return -1;
  return DrawTextWithFontW(x, y, wide.text(), wide.units(), color, font, edgeColor, vertical);
}

int DrawStringDefaultFont(int x, int y, const char* string, uint32_t color, uint32_t edgeColor) {
  return DrawTextWithFont(x, y, string, color, FONT_DEFAULT_HANDLE, edgeColor, 0);
}

int DrawFormattedString(int x, int y, uint32_t color, const char* format, ...) {
  const int font = ResolveFont(FONT_DEFAULT_HANDLE);
  const int narrow = GetFontCharCodeFormat(font);
  if (narrow < 0) return -1;
  // The formatted text is limited to the 2048-byte buffer, whose size CodeFormatPrint receives.
  char buffer[2048];
  va_list args;
  va_start(args, format);
  const int written = CodeFormatPrint(narrow, 0, narrow, GetWideTextEncoding(), buffer, sizeof(buffer), format, args);
  va_end(args);
  if (written < 0) return -1;
  // Drawn with no edge colour and horizontally.
  return DrawTextWithFont(x, y, buffer, color, font, 0, 0);
}

int DrawScaledStringF(float x, float y, double scaleX, double scaleY, const char* string, uint32_t color, int font,
                      uint32_t edgeColor, int vertical) {
  if (!string || !string[0]) return 0;
  font = ResolveFont(font);
  const int format = NarrowFormatOf(font);
  if (format < 0) return -1;
  WideCopy wide(string, format);
  if (wide.units() < 0) return -1;
  return DrawScaledStringWF(x, y, scaleX, scaleY, wide.text(), wide.units(), color, font, edgeColor, vertical);
}

int DrawRotatedString(int x, int y, double scaleX, double scaleY, int centreX, int centreY, double angle,
                      uint32_t color, int font, uint32_t edgeColor, int vertical, const char* string) {
  if (!string || !string[0]) return 0;
  font = ResolveFont(font);
  const int format = NarrowFormatOf(font);
  if (format < 0) return -1;
  WideCopy wide(string, format);
  if (wide.units() < 0) return -1;
  return DrawRotatedStringW(x, y, scaleX, scaleY, centreX, centreY, angle, color, font, edgeColor, vertical,
                            wide.text(), wide.units());
}

int GetTextWidthWithFontW(const char16_t* string, int units, int maxUnits, int font, int vertical) {
  FONT_HANDLE_DATA* f = GetFontHandleData(ResolveFont(font));
  if (!f) return -1;
  return MeasureWide(f, string, units, maxUnits, 0, 1.0, vertical);
}

int GetTextWidthScaledW(double scaleX, const char16_t* string, int units, int maxUnits, int font, int vertical) {
  FONT_HANDLE_DATA* f = GetFontHandleData(ResolveFont(font));
  if (!f) return -1;
  // Scaled measuring refuses fonts without a texture cache with -1.
  if (!f->textureCache) return -1;
  return MeasureWide(f, string, units, maxUnits, 1, scaleX, vertical);
}

int GetTextWidthWithFont(const char* string, int length, int font, int vertical) {
  font = ResolveFont(font);
  const int format = NarrowFormatOf(font);
  if (format < 0) return -1;
  // The font's format is checked first, so a null string gives 0 only for a valid font.
  if (!string) return 0;
  // A negative length measures the whole string.
  if (length < 0) {
    WideCopy wide(string, format);
    if (wide.units() < 0) return -1;
    return GetTextWidthWithFontW(wide.text(), 0, -1, font, vertical);
  }
  // The first length characters only: a copy cut after them, zero units behind.
  const int chars = std::min(length, std::max(0, CodeStrCharCount(string, format)));
  const char* end = static_cast<const char*>(CodeStrCharAddress(string, format, chars));
  if (!end) return -1;
  const size_t bytes = static_cast<size_t>(end - string);
  // Eight code units of zeros follow the copied characters as the terminator in the format's own
  // unit size.
  const size_t total = bytes + 8 * static_cast<size_t>(FormatCodeUnitBytes(format));
  char stack[512];
  // The copy is on the stack when it fits in 512 bytes, otherwise on the heap.
  char* copy = total <= sizeof(stack) ? stack : static_cast<char*>(TrackedAlloc(total, "Font", __LINE__));
  if (!copy) return -1;
  std::memcpy(copy, string, bytes);
  std::memset(copy + bytes, 0, total - bytes);
  int result;
  {
    // Scoped so that the wide copy is freed before the narrow copy.
    WideCopy wide(copy, format);
    result = wide.units() < 0 ? -1 : GetTextWidthWithFontW(wide.text(), 0, -1, font, vertical);
  }
  if (copy != stack) TrackedFree(copy);
  return result;
}

int GetTextWidthDefaultFont(const char* string, int length, int vertical) {
  // Measures with the default font.
  return GetTextWidthWithFont(string, length, FONT_DEFAULT_HANDLE, vertical);
}
