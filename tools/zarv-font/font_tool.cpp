// zarv-font builtin: draws the built-in 8 x 16 font's sheet from DejaVu Sans Mono through FreeType and writes
// library/font/builtin_font_data.inc (the font-file image and the sheet as Base64 text).
//
//   zarv-font builtin OUT.inc [FONT.ttf]
//
// zarv-font probe: what the font module makes of a face. Prints the face fontconfig chose, the record's metrics
// and cell, the kerning pairs of the given text, and each character of it as text art, as the rasteriser hands
// it to the glyph cache. Only reads; uses the system's fontconfig configuration.
//
//   zarv-font probe [-s SIZE] [-t FONTTYPE] [-k] FACE [TEXT]
//
// zarv-font draw: a text as a player sees it. Starts the library headless in software on a 32-bit screen, draws
// TEXT (UTF-8, "\n" for a line break) white on black with a FONTTYPE code, edged in blue, and writes the drawn
// part of the screen as a PNG.
//
//   zarv-font draw TEXT FACE SIZE TYPE OUT.png
//     SIZE      pixels (default 16); FONTTYPE a FONTTYPE code (default 0, 2 for grey levels)
//     -k        print every kerning pair, not only those of the text
//     TEXT      UTF-8 characters to draw (default "A")
#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/software/soft_screen.h"
#include "library/graphics/string_draw.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "library/window/window.h"
#include "tools/zarv-shapes-demo/frame_png.h"
#include "library/font/font_handle.h"
#include "library/font/glyph_write_record.h"
#include "library/font/windows/font_win.h"
#include "platform/include/win_gdi.h"

#include "fntf_writer.h"
#include "tools/zarv-archive/archive_base64_encoder.h"
#include "tools/zarv-archive/archive_lz_encoder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints both usage texts and returns 2, the wrong-arguments status, which each subcommand passes
// straight back to main.
int Usage() {
  std::fprintf(stderr, "usage: zarv-font draw TEXT FACE SIZE TYPE OUT.png\n");
  std::fprintf(stderr, "usage: zarv-font probe [-s SIZE] [-t FONTTYPE] [-k] FACE [TEXT]\n"
                       "       zarv-font builtin OUT.inc [FONT.ttf]\n");
  return 2;
}

// 16 cells across and 8 down, at 8 x 16 pixels each, give a 128 x 128 sheet with one cell for each
// of the codes 0 to 127.
constexpr int kCellW = 8, kCellH = 16, kSheetW = 16 * kCellW, kSheetH = 8 * kCellH;

// The sheet: an 8-bit BMP, palette 0 magenta (transparent), 1 white; cell i at column i % 16, row i / 16.
std::vector<uint8_t> DrawSheet(const char* fontPath) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontPath, 0, &face) != 0) return {};
  // 13 pixels to the em: DejaVu Sans Mono advances 0.602 em, 8 pixels, and its capitals stand 10 pixels tall.
  FT_Set_Pixel_Sizes(face, 0, 13);
  // Row 12 of the 16-row cell is the baseline; a glyph's top row lands at 12 - bitmap_top, so a
  // glyph 10 rows tall with bitmap_top 10 covers rows 2 to 11.
  const int baseline = 12;
  std::vector<uint8_t> index(static_cast<size_t>(kSheetW) * kSheetH, 0);
  // Only codes 33 to 126 are drawn; the other cells, and any character FreeType cannot load, stay
  // palette index 0.
  for (int code = 33; code < 127; ++code) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    // 'A' (65) lands in column 1, row 4, so its cell starts at x 8, y 64.
    const int cellX = (code % 16) * kCellW, cellY = (code / 16) * kCellH;
    for (unsigned y = 0; y < g->bitmap.rows; ++y) {
      for (unsigned x = 0; x < g->bitmap.width; ++x) {
        const uint8_t* row = g->bitmap.buffer + static_cast<ptrdiff_t>(y) * g->bitmap.pitch;
        // Mono bitmaps hold 8 pixels per byte, most significant bit first: x >> 3 picks the byte
        // and 7 - (x & 7) the bit.
        if (!((row[x >> 3] >> (7 - (x & 7))) & 1)) continue;
        const int px = g->bitmap_left + static_cast<int>(x), py = baseline - g->bitmap_top + static_cast<int>(y);
        // Pixels outside the 8 x 16 cell are dropped rather than spilling into the neighbouring
        // cells.
        if (px < 0 || py < 0 || px >= kCellW || py >= kCellH) continue;
        index[static_cast<size_t>(cellY + py) * kSheetW + cellX + px] = 1;
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  // A 14-byte file header, a 40-byte info header and 256 four-byte palette entries place the
  // pixels at 1078; only entries 0 and 1 are set, and the rest stay zero.
  std::vector<uint8_t> bmp(14 + 40 + 256 * 4, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  const uint32_t pixelsAt = static_cast<uint32_t>(bmp.size());
  bmp[0] = 'B';
  bmp[1] = 'M';
  // The file size is 1078 + 128 * 128 = 17462; rows are 128 bytes, already a multiple of 4, so no
  // row padding is needed.
  put32(2, pixelsAt + kSheetW * kSheetH);
  put32(10, pixelsAt);
  put32(14, 40);
  put32(18, kSheetW);
  put32(22, kSheetH);
  // One plane and 8 bits per pixel; the compression field at 30 stays 0 (uncompressed), and 34 and
  // 46 give the image size and the 256 colours used.
  bmp[26] = 1;
  bmp[28] = 8;
  put32(34, kSheetW * kSheetH);
  put32(46, 256);
  // Palette entries are blue, green, red, reserved.
  const uint8_t magenta[4] = {255, 0, 255, 0}, white[4] = {255, 255, 255, 0};
  std::copy(magenta, magenta + 4, bmp.begin() + 54);
  std::copy(white, white + 4, bmp.begin() + 58);
  // A BMP with a positive height stores its rows bottom-up, so the last sheet row is appended
  // first.
  for (int y = kSheetH - 1; y >= 0; --y) {
    bmp.insert(bmp.end(), index.begin() + static_cast<ptrdiff_t>(y) * kSheetW,
               index.begin() + static_cast<ptrdiff_t>(y + 1) * kSheetW);
  }
  return bmp;
}

// argv[0] is the output path and the optional argv[1] is the font to draw from.
int Builtin(int argc, char** argv) {
  if (argc < 1 || argc > 2) return Usage();
  const char* fontPath = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  const std::vector<uint8_t> sheet = DrawSheet(fontPath);
  if (sheet.empty()) {
    std::fprintf(stderr, "zarv-font: cannot read %s\n", fontPath);
    return 1;
  }
  // The sheet is LZ-packed and then Base64-encoded, so the .inc can hold it as a string literal.
  const std::vector<uint8_t> packed = ArchiveLzEncode(sheet.data(), sheet.size());
  const std::string text = ArchiveBase64Encode(packed.data(), packed.size());

  // No glyphs or kerning pairs: the fields not set here keep FntfFont's defaults, such as version
  // 1 and bitmap kind 0.
  FntfFont font;
  font.name = u"ＭＳ ゴシック";
  font.thickness = 0;
  font.size = 16;
  font.height = 18;
  font.cellSize = 40;
  font.charSetIndex = 1;
  font.ascent = 15;
  const std::vector<uint8_t> file = WriteFntf(font);

  std::string out = "// Written by `zarv-font builtin` (tools/zarv-font); run it again rather than editing this file.\n";
  out += "// The built-in font's file image: no glyphs, only the face name and metrics.\n";
  out += "const uint8_t kBuiltinFontFile[" + std::to_string(file.size()) + "] = {";
  // Sixteen values per line, each followed by a comma, including the last one before the closing
  // brace.
  for (size_t i = 0; i < file.size(); ++i) {
    out += (i % 16 == 0) ? "\n    " : " ";
    out += std::to_string(file[i]) + ",";
  }
  out += "\n};\n// The 8 x 16 sheet drawn from DejaVu Sans Mono: an LZ-packed 8-bit BMP as Base64 text.\n";
  out += "const char kBuiltinFontSheet[] =";
  // The text is split into 96-character literals; adjacent literals join into one string in C and
  // C++.
  for (size_t i = 0; i < text.size(); i += 96) out += "\n    \"" + text.substr(i, 96) + "\"";
  out += ";\n";
  // Binary mode keeps the '\n' line ends exactly as built.
  FILE* f = std::fopen(argv[0], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
    std::fprintf(stderr, "zarv-font: cannot write %s\n", argv[0]);
    if (f) std::fclose(f);
    return 1;
  }
  std::fclose(f);
  std::printf("sheet %zu bytes -> %zu characters; font file %zu bytes\n", sheet.size(), text.size(), file.size());
  return 0;
}

// The lead byte picks the length (below 0x80 one byte, below 0xE0 two, below 0xF0 three, else
// four), and the mask keeps its payload bits: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9. A
// sequence cut off at the end of s contributes only the bytes that are present.
std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t code = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) code = code << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(code);
    i += static_cast<size_t>(n);
  }
  return out;
}

// The reverse of DecodeUtf8, choosing 1 to 4 bytes by range: U+00E9 becomes 0xC3 0xA9.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// One pixel of a glyph bitmap of the given kind as a character.
char Pixel(const GLYPH_CACHE_WRITE& w, int x, int y) {
  // pitch is the record's bytes per row; x and y must lie inside the recorded width and height.
  const uint8_t* row = w.bitmap.data() + static_cast<size_t>(y) * w.pitch;
  int level;  // 0 to 4
  switch (w.bitmapKind) {
    // Kinds 0 to 3 are read as 1 bit per pixel, most significant bit first. Kind 6 divides by 16
    // with rounding, so 8 gives 2 and 16 gives 4. Kind 7 divides by 64, so 32 gives 2 and 64 gives
    // 4. Any other kind counts a nonzero byte as full.
    case 0: case 1: case 2: case 3: level = (row[x >> 3] & (0x80 >> (x & 7))) ? 4 : 0; break;
    case 6: level = (row[x] * 4 + 8) / 16; break;
    case 7: level = (row[x] * 4 + 32) / 64; break;
    default: level = row[x] ? 4 : 0; break;
  }
  return " .:o#"[level];
}

// Options may come anywhere; a trailing -s or -t with no value is kept as FACE or TEXT instead.
int Probe(int argc, char** argv) {
  int size = 16, type = 0;
  bool allPairs = false;
  std::vector<std::string> rest;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-s" && i + 1 < argc) size = std::atoi(argv[++i]);
    else if (a == "-t" && i + 1 < argc) type = std::atoi(argv[++i]);
    else if (a == "-k") allPairs = true;
    else rest.push_back(a);
  }
  // A size that atoi cannot read becomes 0 and, like any size outside 1 to 1024, counts as wrong
  // arguments.
  if (rest.empty() || rest.size() > 2 || size <= 0 || size > 1024) return Usage();
  const std::string face = rest[0];
  const std::u32string text = DecodeUtf8(rest.size() > 1 ? rest[1] : "A");

  SetNarrowTextEncoding(65001);
  InitializeFontHandleType();
  // Turned on before the handle is made, so that LastGlyphCacheWrite below returns what the
  // rasteriser handed over for each glyph.
  RecordGlyphWrites(true);
  int handle = MakeFontHandle(face.c_str(), size, -1, type, 7, -1, 0, -1);
  FONT_HANDLE_DATA* f = GetFontHandleData(handle);
  if (!f) {
    std::fprintf(stderr, "zarv-font: no font could be made for \"%s\"\n", face.c_str());
    return 1;
  }
  char path[1024] = "";
  int ppem = 0;
  PlatformFontFace(f->platform->font, path, sizeof(path), nullptr, &ppem);
  std::printf("face      \"%s\" -> %s\n", f->fontNameNarrow, path);
  std::printf("type      %d, size %d px, ppem %d\n", f->fontType, f->size, ppem);
  std::printf("cell      height %d px (adjusted by %d), slot %d px square, ascent %d px\n", f->height,
              f->heightAdjust, f->cellSize, f->ascent);
  std::printf("outlines  %s\n", f->platform->noOutline ? "none (drawn with TextOutW)" : "yes");
  std::printf("kerning   %u pairs\n", f->kerningPairCount);
  for (uint32_t i = 0; i < f->kerningPairCount; ++i) {
    const FONT_KERNING_PAIR& p = f->kerningPairs[i];
    bool inText = false;
    // A pair matches only when its two characters stand next to each other in that order: "AV"
    // matches first 'A', second 'V', but not 'V' then 'A'.
    for (size_t k = 0; k + 1 < text.size(); ++k) inText |= text[k] == p.first && text[k + 1] == p.second;
    if (allPairs || inText) {
      std::printf("  %s%s %d px\n", Utf8(p.first).c_str(), Utf8(p.second).c_str(), p.amount);
    }
  }
  // Glyph rendering needs the font's cache DC; if it cannot be had, the probe ends with status 1
  // before any glyph is printed.
  if (Font_Win_GetCacheDC(f) != 0) return 1;
  for (char32_t c : text) {
    FONT_GLYPH slot{};
    if (Font_Win_RenderGlyph(f, &slot, c, 0, 0) != 0) {
      std::printf("\n'%s': not rendered\n", Utf8(c).c_str());
      continue;
    }
    // Read right after each render call, before the next call replaces it.
    const GLYPH_CACHE_WRITE& w = LastGlyphCacheWrite();
    std::printf("\n'%s' U+%04X: kind %d, %d x %d px at (%d, %d), advance %d px\n", Utf8(c).c_str(),
                static_cast<unsigned>(c), w.bitmapKind, w.noBitmap ? 0 : w.width, w.noBitmap ? 0 : w.height,
                w.xOffset, w.yOffset, w.advance);
    if (w.bitmap.empty()) continue;
    for (int y = 0; y < w.height; ++y) {
      std::string line = "  |";
      for (int x = 0; x < w.width; ++x) line += Pixel(w, x, y);
      std::printf("%s|\n", line.c_str());
    }
  }
  // Teardown runs in the reverse order of setup: first the DC, then the font handle type.
  Font_Win_ReleaseDC(f);
  TerminateFontHandleType();
  return 0;
}

}  // namespace

// Takes exactly five arguments: TEXT, FACE, SIZE, TYPE and OUT.png.
int Draw(int argc, char** argv) {
  if (argc != 5) return Usage();
  std::string text;
  // Only a backslash followed by 'n' becomes a line break; any other backslash is kept as it is.
  for (const char* p = argv[0]; *p; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      text += '\n';
      ++p;
    } else {
      text += *p;
    }
  }
  const int size = std::atoi(argv[2]), type = std::atoi(argv[3]);
  if (size <= 0 || size > 512) return Usage();
  constexpr int kScreenW = 1600, kScreenH = 1200, kMargin = 4;
  // The final 0 keeps a value that is already set in the environment, so the dummy drivers apply
  // only when none was chosen.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
  SetLogOutputEnabled(0);
  // These settings are made before LibraryInitialize; the 1600 x 1200 screen also bounds the crop
  // below.
  ChangeWindowMode(1);
  SetMainWindowTitle("zarv-font draw");
  SetScreenModeParams(kScreenW, kScreenH, 32, 60);
  if (LibraryInitialize() != 0) {
    std::fprintf(stderr, "zarv-font: the library did not start\n");
    return 1;
  }
  // Stays 1 unless the PNG is written; LibraryEnd runs after a successful start whatever happens
  // with the font.
  int result = 1;
  const int font = MakeFontHandle(argv[1], size, -1, type, 7, -1, 0, -1);
  FONT_HANDLE_DATA* f = font >= 0 ? GetFontHandleData(font) : nullptr;
  if (!f) {
    std::fprintf(stderr, "zarv-font: no font %s at %d in type %d\n", argv[1], size, type);
  } else {
    int width = GetTextWidthWithFont(text.c_str(), -1, font, 0);
    int lines = 1;
    for (char c : text) lines += c == '\n';
    // Uses the set line spacing if there is one, else the cell height minus the adjustment: height
    // 18 with adjust 2 gives 16 per line.
    const int lineHeight = f->lineSpacingSet ? f->lineSpacing : f->height - f->heightAdjust;
    // The text width (at least 1) plus both margins and half a cell, capped at the screen width:
    // width 100 with cellSize 16 gives 100 + 8 + 8 = 116.
    width = std::min(kScreenW, std::max(1, width) + 2 * kMargin + f->cellSize / 2);
    // Two lines of 16 with adjust 2 give 32 + 2 + 8 = 42 rows.
    const int height = std::min(kScreenH, lines * lineHeight + f->heightAdjust + 2 * kMargin);
    DrawTextWithFont(kMargin, kMargin, text.c_str(), GetColorCode(255, 255, 255), font, GetColorCode(40, 80, 200), 0);
    const MEMIMG& m = SoftScreen.mainScreen;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint32_t v;
        // memcpy reads each 32-bit pixel at x * 4 within a row of pitch bytes, whatever its
        // alignment.
        std::memcpy(&v, m.pixels + static_cast<size_t>(y) * m.body->pitch + static_cast<size_t>(x) * 4, 4);
        // The top byte is dropped, leaving the low 24 bits for WriteFramePng.
        pixels.push_back(v & 0xFFFFFF);
      }
    }
    if (WriteFramePng(argv[4], width, height, pixels)) {
      std::printf("zarv-font: %dx%d written to %s\n", width, height, argv[4]);
      result = 0;
    } else {
      std::fprintf(stderr, "zarv-font: cannot write %s\n", argv[4]);
    }
  }
  LibraryEnd();
  return result;
}

// argv[1] names the subcommand, and each subcommand receives the arguments after it, starting at
// its own argv[0].
int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "probe") == 0) return Probe(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "builtin") == 0) return Builtin(argc - 2, argv + 2);
  if (std::strcmp(argv[1], "draw") == 0) return Draw(argc - 2, argv + 2);
  return Usage();
}
