// zarv-font probe: what the font module makes of a face. Prints the face fontconfig chose, the record's metrics
// and cell, the kerning pairs of the given text, and each character of it as text art, as the rasteriser hands
// it to the glyph cache. Only reads; uses the system's fontconfig configuration.
//
//   zarv-font probe [-s SIZE] [-t FONTTYPE] [-k] FACE [TEXT]
//     SIZE      pixels (default 16); FONTTYPE a FONTTYPE code (default 0, 2 for grey levels)
//     -k        print every kerning pair, not only those of the text
//     TEXT      UTF-8 characters to draw (default "A")
#include "library/core/char_code.h"
#include "library/font/font_handle.h"
#include "library/font/glyph_cache_stand_in.h"
#include "library/font/windows/font_win.h"
#include "platform/include/win_gdi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: zarv-font probe [-s SIZE] [-t FONTTYPE] [-k] FACE [TEXT]\n");
  return 2;
}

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
  const uint8_t* row = w.bitmap.data() + static_cast<size_t>(y) * w.pitch;
  int level;  // 0 to 4
  switch (w.bitmapKind) {
    case 0: case 1: case 2: case 3: level = (row[x >> 3] & (0x80 >> (x & 7))) ? 4 : 0; break;
    case 6: level = (row[x] * 4 + 8) / 16; break;
    case 7: level = (row[x] * 4 + 32) / 64; break;
    default: level = row[x] ? 4 : 0; break;
  }
  return " .:o#"[level];
}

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
  if (rest.empty() || rest.size() > 2 || size <= 0 || size > 1024) return Usage();
  const std::string face = rest[0];
  const std::u32string text = DecodeUtf8(rest.size() > 1 ? rest[1] : "A");

  SetNarrowTextEncoding(65001);
  InitializeFontHandleType();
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
    for (size_t k = 0; k + 1 < text.size(); ++k) inText |= text[k] == p.first && text[k + 1] == p.second;
    if (allPairs || inText) {
      std::printf("  %s%s %d px\n", Utf8(p.first).c_str(), Utf8(p.second).c_str(), p.amount);
    }
  }
  if (Font_Win_GetCacheDC(f) != 0) return 1;
  for (char32_t c : text) {
    FONT_GLYPH slot{};
    if (Font_Win_RenderGlyph(f, &slot, c, 0, 0) != 0) {
      std::printf("\n'%s': not rendered\n", Utf8(c).c_str());
      continue;
    }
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
  Font_Win_ReleaseDC(f);
  TerminateFontHandleType();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "probe") == 0) return Probe(argc - 2, argv + 2);
  return Usage();
}
