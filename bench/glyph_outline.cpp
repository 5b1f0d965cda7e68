// GetGlyphOutlineW of the font rasteriser (size query, then the grey bitmap, as the rasteriser asks) over 1,000
// kanji of IPAGothic at 24 pixels per em, beside its peer in the same run: plain FT_Load_Char + FT_Render_Glyph
// of the same characters on the same file. Prints the ratio of the two; the goal is 1.5 or less.
#include "platform/include/win_gdi.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kPixelsPerEm = 24;
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

struct Setup {
  HDC dc = nullptr;
  HFONT font = nullptr;
  std::string path;
  int faceIndex = 0;
  std::vector<uint32_t> kanji;
};

Setup& Fixture() {
  static Setup s = [] {
    Setup s;
    // Weight 400: the face's own outlines, no synthetic bold, as in the peer.
    s.font = win::CreateFontW(-kPixelsPerEm, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 3, 1, u"IPAGothic");
    s.dc = win::CreateCompatibleDC(nullptr);
    win::SelectObject(s.dc, s.font);
    char path[1024] = "";
    PlatformFontFace(s.font, path, sizeof(path), &s.faceIndex, nullptr);
    s.path = path;
    // The first 1,000 ideographs the face carries.
    for (char16_t c = 0x4E00; s.kanji.size() < 1000 && c < 0x9FFF; ++c) {
      WCHAR glyph[2] = {};
      GCP_RESULTSW r{};
      r.lpGlyphs = glyph;
      r.nGlyphs = 2;
      win::GetCharacterPlacementW(s.dc, &c, 1, 0, &r, GCP_GLYPHSHAPE);
      if (glyph[0] != 0) s.kanji.push_back(c);
    }
    return s;
  }();
  return s;
}

void BM_GetGlyphOutlineW(benchmark::State& state) {
  Setup& s = Fixture();
  if (s.kanji.size() < 1000) state.SkipWithError("IPAGothic (fonts-ipafont-gothic) is not installed");
  std::vector<uint8_t> buffer(64 * 64 * 2);
  for (auto _ : state) {
    long long total = 0;
    for (uint32_t c : s.kanji) {
      GLYPHMETRICS gm{};
      DWORD size = win::GetGlyphOutlineW(s.dc, c, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity);
      if (size == GDI_ERROR || size > buffer.size()) continue;
      total += win::GetGlyphOutlineW(s.dc, c, GGO_GRAY8_BITMAP, &gm, size, buffer.data(), &kIdentity);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.kanji.size()));
}

void BM_PlainFreeType(benchmark::State& state) {
  Setup& s = Fixture();
  if (s.kanji.size() < 1000) state.SkipWithError("IPAGothic (fonts-ipafont-gothic) is not installed");
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlatformRenderCharsWithPlainFreeType(s.path.c_str(), s.faceIndex, kPixelsPerEm,
                                                                  s.kanji.data(), static_cast<int>(s.kanji.size())));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.kanji.size()));
}

BENCHMARK(BM_GetGlyphOutlineW)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFreeType)->Unit(benchmark::kMillisecond);

// Console output, and each benchmark's time per iteration kept for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ours = reporter.times.find("BM_GetGlyphOutlineW");
  auto peer = reporter.times.find("BM_PlainFreeType");
  if (ours != reporter.times.end() && peer != reporter.times.end() && peer->second > 0) {
    std::printf("GetGlyphOutlineW / plain FreeType: %.2fx (goal 1.5x or less)\n", ours->second / peer->second);
  }
  benchmark::Shutdown();
  return 0;
}
