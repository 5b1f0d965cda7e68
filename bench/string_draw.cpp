// One frame's drawing of a message page: 4 lines of 30 Japanese characters in IPAGothic at 24 pixels, grey
// levels, every glyph already cached, into a 640 x 480 32-bit image with alpha (the software road of the string
// engine, ProcessFontString), beside the same page drawn from FreeType's small-bitmap cache (FTC_SBitCache, also
// warm) by a plain per-pixel alpha blend loop. Prints the loop's time over ours; the goal is ours at most 1.2
// times the loop (a ratio of 0.83 or more).
#include "bench/bench_ratio.h"
#include "library/core/char_code.h"
#include "library/font/font_handle.h"
#include "library/font/glyph_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/font_string.h"
#include "library/image/mem_img.h"
#include "platform/include/win_gdi.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;
const char16_t kPage[] =
    u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\n"
    u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\n"
    u"吾輩はここで始めて人間というものを見た。しかもあとで聞くとそれは書生という\n"
    u"人間中で一番獰悪な種族であったそうだ。この書生というのは時々我々を捕えて";

struct Setup {
  FONT_HANDLE_DATA* font = nullptr;
  MEMIMG image{};
  std::string path;
  int faceIndex = 0;
  int ppem = 24;
  FT_Library library = nullptr;
  FTC_Manager manager = nullptr;
  FTC_SBitCache sbits = nullptr;
  FTC_CMapCache cmaps = nullptr;
  std::vector<uint32_t> pixels;  // the peer's 640 x 480 ARGB page
  int lineHeight = 0;
  int ascent = 0;
};

FT_Error RequestFace(FTC_FaceID, FT_Library library, FT_Pointer data, FT_Face* face) {
  const Setup* s = static_cast<const Setup*>(data);
  return FT_New_Face(library, s->path.c_str(), s->faceIndex, face);
}

void Prepare(Setup& s) {
  SetNarrowTextEncoding(65001);
  InitializeFontHandleType();
  DrawSettings.bright = 0xFFFFFF;
  const int handle = MakeFontHandle("IPAGothic", 24, -1, FONTTYPE_ANTIALIASING, 7, -1, 0, -1);
  s.font = GetFontHandleData(handle);
  if (!s.font) return;
  SetupMemImg(&s.image, kWidth, kHeight, -1, 0, MEMIMG_FORMAT_32BIT, 0, 1, 0, nullptr);
  char path[1024] = "";
  PlatformFontFace(s.font->platform->font, path, sizeof(path), &s.faceIndex, &s.ppem);
  s.path = path;
  FT_Init_FreeType(&s.library);
  FTC_Manager_New(s.library, 0, 0, 64 << 20, RequestFace, &s, &s.manager);
  FTC_SBitCache_New(s.manager, &s.sbits);
  FTC_CMapCache_New(s.manager, &s.cmaps);
  s.pixels.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  s.lineHeight = s.font->height - s.font->heightAdjust;
  s.ascent = s.font->ascent;
}

Setup& Fixture() {
  static Setup s;
  static const bool prepared = (Prepare(s), true);
  (void)prepared;
  return s;
}

bool Ready(benchmark::State& state, Setup& s) {
  if (s.font && IsMemImgValid(&s.image) && s.manager) return true;
  state.SkipWithError("IPAGothic (fonts-ipafont-gothic) is not installed");
  return false;
}

int DrawOurs(Setup& s) {
  static const RECT clip{0, 0, kWidth, kHeight};
  return ProcessFontString(1, 16, 16, 0, 0, 1, 0, 1.0, 1.0, 0, 0, 0, 0.0, kPage, 0xFFFFFF, &s.image, &clip, 1, s.font,
                           0, -1, 0, nullptr, nullptr, nullptr, 0, nullptr, 0);
}

// The page's bitmaps from the cache, looked up once (a lookup per character measured FreeType's cache, not the
// drawing).
struct PeerBitmap {
  int left, top, width, height, pitch, advance;
  std::vector<uint8_t> pixels;
};

std::vector<PeerBitmap> PeerBitmaps(Setup& s) {
  FTC_ImageTypeRec type{};
  type.face_id = &s.faceIndex;
  type.width = static_cast<FT_UInt>(s.ppem);
  type.height = static_cast<FT_UInt>(s.ppem);
  type.flags = FT_LOAD_DEFAULT | FT_LOAD_RENDER;
  FT_Face face = nullptr;
  FTC_Manager_LookupFace(s.manager, &s.faceIndex, &face);
  std::vector<PeerBitmap> out;
  for (const char16_t* p = kPage; *p; ++p) {
    PeerBitmap b{};
    if (*p != u'\n') {
      const FT_UInt index = FTC_CMapCache_Lookup(s.cmaps, &s.faceIndex, -1, *p);
      FTC_SBit sbit = nullptr;
      if (FTC_SBitCache_Lookup(s.sbits, &type, index, &sbit, nullptr) == 0 && sbit && sbit->buffer) {
        b = PeerBitmap{sbit->left, sbit->top, sbit->width, sbit->height, sbit->pitch, sbit->xadvance, {}};
        b.pixels.assign(sbit->buffer, sbit->buffer + sbit->pitch * sbit->height);
      } else if (face && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(s.ppem)) == 0 &&
                 FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_RENDER) == 0) {
        // The small-bitmap cache leaves some glyphs of this face unloaded (width 255, height 0): the same bitmap
        // rendered by FreeType directly.
        const FT_Bitmap& bm = face->glyph->bitmap;
        b = PeerBitmap{face->glyph->bitmap_left, face->glyph->bitmap_top, static_cast<int>(bm.width),
                       static_cast<int>(bm.rows), bm.pitch, static_cast<int>(face->glyph->advance.x >> 6), {}};
        b.pixels.assign(bm.buffer, bm.buffer + bm.pitch * bm.rows);
      }
    }
    out.push_back(std::move(b));
  }
  return out;
}

// The plain loop: each character's cached bitmap blended over the page by its grey level.
int DrawPeer(Setup& s, const std::vector<PeerBitmap>& bitmaps) {
  const uint32_t color = 0xFFFFFF;
  int penX = 16, lineY = 16, widest = 0;
  size_t i = 0;
  for (const char16_t* p = kPage; *p; ++p, ++i) {
    if (*p == u'\n') {
      penX = 16;
      lineY += s.lineHeight;
      continue;
    }
    const PeerBitmap* sbit = &bitmaps[i];
    if (sbit->pixels.empty()) continue;
    const int left = penX + sbit->left, top = lineY + s.ascent - sbit->top;
    for (int y = 0; y < sbit->height; ++y) {
      const int dy = top + y;
      if (dy < 0 || dy >= kHeight) continue;
      const uint8_t* src = sbit->pixels.data() + y * sbit->pitch;
      uint32_t* dst = s.pixels.data() + static_cast<size_t>(dy) * kWidth;
      for (int x = 0; x < sbit->width; ++x) {
        const int dx = left + x;
        const uint32_t a = src[x];
        if (a == 0 || dx < 0 || dx >= kWidth) continue;
        const uint32_t d = dst[dx];
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          const uint32_t sc = (color >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
          out |= ((sc * a + dc * (255 - a)) / 255) << shift;
        }
        dst[dx] = out | 0xFF000000u;
      }
    }
    penX += sbit->advance;
    if (penX > widest) widest = penX;
  }
  return widest;
}

void BM_MessagePage_Ours(benchmark::State& state) {
  Setup& s = Fixture();
  if (!Ready(state, s)) return;
  DrawOurs(s);  // caches every glyph
  for (auto _ : state) benchmark::DoNotOptimize(DrawOurs(s));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 120);
}

void BM_MessagePage_FTCSBitCacheLoop(benchmark::State& state) {
  Setup& s = Fixture();
  if (!Ready(state, s)) return;
  const std::vector<PeerBitmap> bitmaps = PeerBitmaps(s);
  for (auto _ : state) benchmark::DoNotOptimize(DrawPeer(s, bitmaps));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 120);
}

BENCHMARK(BM_MessagePage_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessagePage_FTCSBitCacheLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"message page loop/ours", "BM_MessagePage_Ours", "BM_MessagePage_FTCSBitCacheLoop",
                                0.83}});
}
