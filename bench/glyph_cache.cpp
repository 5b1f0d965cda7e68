// The glyph cache over 1,000 kanji of IPAGothic at 24 pixels, grey levels, software cache of 1,024 slots,
// beside FreeType's own small-bitmap cache (FTC_SBitCache) on the same face file at the same pixels per em:
//   caching: an empty cache takes the 1,000 characters (ours: CacheStringGlyphs, one batch; FreeType: a lookup
//            of each after FTC_Manager_Reset), rasterising each once;
//   hits:    the 1,000 characters looked up again in the full cache (ours: GetFontGlyph).
// Prints FreeType's time over ours; the goal for hits is 1.0 or more.
#include "bench/bench_ratio.h"
#include "library/core/char_code.h"
#include "library/font/font_handle.h"
#include "library/font/glyph_cache.h"
#include "platform/include/win_gdi.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <string>
#include <vector>

namespace {

struct Setup {
  FONT_HANDLE_DATA* font = nullptr;
  std::u16string text;
  std::vector<uint32_t> kanji;
  std::string path;
  int faceIndex = 0;
  int ppem = 24;
  FT_Library library = nullptr;
  FTC_Manager manager = nullptr;
  FTC_SBitCache sbits = nullptr;
  FTC_CMapCache cmaps = nullptr;
};

FT_Error RequestFace(FTC_FaceID, FT_Library library, FT_Pointer data, FT_Face* face) {
  const Setup* s = static_cast<const Setup*>(data);
  return FT_New_Face(library, s->path.c_str(), s->faceIndex, face);
}

void Prepare(Setup& s) {
    SetNarrowTextEncoding(65001);
    InitializeFontHandleType();
    FontCreateSettings.cacheSlotsWanted = 1024;
    const int handle = MakeFontHandle("IPAGothic", 24, -1, FONTTYPE_ANTIALIASING, 7, -1, 0, -1);
    s.font = GetFontHandleData(handle);
    if (!s.font) return;
    char path[1024] = "";
    PlatformFontFace(s.font->platform->font, path, sizeof(path), &s.faceIndex, &s.ppem);
    s.path = path;
    FT_Init_FreeType(&s.library);
    FTC_Manager_New(s.library, 0, 0, 64 << 20, RequestFace, &s, &s.manager);
    FTC_SBitCache_New(s.manager, &s.sbits);
    FTC_CMapCache_New(s.manager, &s.cmaps);
    // The first 1,000 ideographs the face carries.
    for (uint32_t c = 0x4E00; s.kanji.size() < 1000 && c < 0x9FFF; ++c) {
      if (FTC_CMapCache_Lookup(s.cmaps, &s.faceIndex, -1, c) != 0) {
        s.kanji.push_back(c);
        s.text += static_cast<char16_t>(c);
      }
    }
}

// Set up in place: FreeType's caches know the face by the address of this record.
Setup& Fixture() {
  static Setup s;
  static const bool prepared = (Prepare(s), true);
  (void)prepared;
  return s;
}

FTC_ImageTypeRec ImageType(Setup& s) {
  FTC_ImageTypeRec type{};
  type.face_id = &s.faceIndex;
  type.width = static_cast<FT_UInt>(s.ppem);
  type.height = static_cast<FT_UInt>(s.ppem);
  type.flags = FT_LOAD_DEFAULT | FT_LOAD_RENDER;
  return type;
}

long long PeerLookups(Setup& s) {
  FTC_ImageTypeRec type = ImageType(s);
  long long total = 0;
  for (uint32_t c : s.kanji) {
    FTC_SBit sbit = nullptr;
    const FT_UInt index = FTC_CMapCache_Lookup(s.cmaps, &s.faceIndex, -1, c);
    if (FTC_SBitCache_Lookup(s.sbits, &type, index, &sbit, nullptr) == 0 && sbit) total += sbit->width;
  }
  return total;
}

bool Ready(benchmark::State& state, Setup& s) {
  if (s.font && s.kanji.size() == 1000 && s.font->slotCount >= 1000) return true;
  state.SkipWithError("IPAGothic (fonts-ipafont-gothic) is not installed");
  return false;
}

void BM_CacheKanji_Ours(benchmark::State& state) {
  Setup& s = Fixture();
  if (!Ready(state, s)) return;
  for (auto _ : state) {
    ResetGlyphCache(s.font);
    benchmark::DoNotOptimize(CacheStringGlyphs(s.font, s.text.c_str(), static_cast<int>(s.text.size()), nullptr,
                                               nullptr, nullptr));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}

void BM_CacheKanji_FTCSBitCache(benchmark::State& state) {
  Setup& s = Fixture();
  if (!Ready(state, s)) return;
  for (auto _ : state) {
    FTC_Manager_Reset(s.manager);
    benchmark::DoNotOptimize(PeerLookups(s));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}

void BM_Hits_Ours(benchmark::State& state) {
  Setup& s = Fixture();
  if (!Ready(state, s)) return;
  ResetGlyphCache(s.font);
  CacheStringGlyphs(s.font, s.text.c_str(), static_cast<int>(s.text.size()), nullptr, nullptr, nullptr);
  for (auto _ : state) {
    long long total = 0;
    for (uint32_t c : s.kanji) {
      const FONT_GLYPH* g = GetFontGlyph(s.font, c, 0, nullptr, nullptr, nullptr, 1, 0);
      if (g) total += g->width;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}

void BM_Hits_FTCSBitCache(benchmark::State& state) {
  Setup& s = Fixture();
  if (!Ready(state, s)) return;
  PeerLookups(s);
  for (auto _ : state) benchmark::DoNotOptimize(PeerLookups(s));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}

BENCHMARK(BM_CacheKanji_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheKanji_FTCSBitCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hits_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hits_FTCSBitCache)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"caching 1000 kanji FTC_SBitCache/ours", "BM_CacheKanji_Ours",
                                "BM_CacheKanji_FTCSBitCache", 0},
                               {"hits FTC_SBitCache/ours", "BM_Hits_Ours", "BM_Hits_FTCSBitCache", 1.0}});
}
