// One draw pass of a 4-line message (Japanese and Latin, a colour and a font-size marker) through the text renderer,
// on the software screen of a started library, beside the bare string calls it makes for the same characters: one
// DrawTextWithFont and one GetTextWidthWithFont per character at the same places. Prints the bare calls' time over
// the renderer's; the goal is the renderer at most 1.3 times the bare calls (a ratio of 0.77 or more).
#include "bench/bench_ratio.h"
#include "library/core/char_code.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/string_draw.h"
#include "library/image/color_code.h"
#include "library/system/library_init.h"
#include "library/window/window.h"
#include "platform/include/win_d3d11.h"
#include "platform/include/win_d3d9.h"
#include "runtime/message/text_host.h"
#include "runtime/message/text_resources.h"
#include "runtime/message/text_sprite.h"
#include "runtime/text/text_code_expansion.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class BenchHost : public TextHost {
 public:
  int32_t SystemVariable(int32_t number) override { return number == 8 ? 20 : number == 125 ? 5 : 0; }
  int BehaviorVersion() override { return 250; }
  int ScreenScale() override { return 1; }
  int ScreenWidth() override { return 640; }
  int ScreenHeight() override { return 480; }
  int TileSize() override { return 32; }
  int BasicSettingByte(int index) override { return index == 11 || index == 12 ? 6 : index == 14 ? 1 : 0; }
  std::string BasicFontName(int) override { return "IPAGothic"; }
  std::vector<std::array<int32_t, 3>> TextColourRows() override { return {{255, 255, 255}, {255, 200, 80}}; }
  bool SoftwareDrawing() override { return true; }
  int FrameTimeUnit() override { return 1; }
  std::string DataFolder() override { return "/nonexistent/"; }
  bool ReadWholeFile(const std::string&, std::string&) override { return false; }
  std::vector<std::string> FindFiles(const std::string&) override { return {}; }
  void Report(const std::string&, const std::string&, const std::string&) override {}
};

const char kMessage[] =
    "吾輩は猫である。名前はまだ無い。\\c[1]どこで\\c[0]生れたか\n"
    "とんと見当がつかぬ。何でも薄暗いじめじめした\n"
    "所で\\f[24]ニャーニャー\\f[20]泣いていた事だけは記憶している。\n"
    "The cat has no name yet, 2026.";

struct World {
  BenchHost host;
  Game_TextSprite sprite;
  // The bare calls: each character with its place and font, as the renderer draws them.
  struct Call {
    std::string character;
    int x, y, font;
    uint32_t colour;
  };
  std::vector<Call> calls;
  bool ready = false;
};

World& Fixture() {
  static World w;
  static bool started = false;
  if (started) return w;
  started = true;
  // The library writes its log into the current folder: a folder of this run's own, inside the runtime folder
  // that the headless set-up gives the process and removes at exit.
  const char* runtime = std::getenv("ZARV_TEST_RUNTIME_DIR");
  std::string folder = std::string(runtime ? runtime : "/tmp") + "/zarv-bench-text-XXXXXX";
  if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) return w;
  // No sound device (SDL knows no driver of this name): a mixing thread would wake at its raised priority and
  // take the processor from the measured loops, which shows in their real time on a busy machine.
  setenv("SDL_AUDIODRIVER", "none", 1);
  SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
  ChangeWindowMode(1);
  SetScreenModeParams(640, 480, 32, 60);
  // The software renderer is what this benchmark times, not the Direct3D defaults.
  PlatformSetDirect3D11ByDefault(false);
  PlatformSetDirect3D9ByDefault(false);
  if (LibraryInitialize() != 0) return w;
  InstallTextHost(&w.host);
  TextResources.ChooseFontFamilyForLanguage();
  w.sprite.sourceText = ExpandTextCodes(kMessage, 0, 0, 0, false, false, nullptr, nullptr, false);
  w.sprite.showAll = 1;
  w.sprite.baseX = 16;
  w.sprite.baseY = 360;
  w.sprite.RenderTextWithCodes(0, 0.0, 1.0, 1.0);
  w.sprite.RenderTextWithCodes(1, 0.0, 1.0, 1.0);  // warms the glyph cache
  // The same characters at the places the renderer gave them, recorded through a host that only listens.
  class Recorder : public BenchHost {
   public:
    std::vector<World::Call>* out = nullptr;
    int DrawTextWithFont(int x, int y, const std::string& text, uint32_t colour, int font, uint32_t) override {
      out->push_back({text, x, y, font, colour});
      return 0;
    }
  } recorder;
  recorder.out = &w.calls;
  InstallTextHost(&recorder);
  w.sprite.RenderTextWithCodes(1, 0.0, 1.0, 1.0);
  InstallTextHost(&w.host);
  w.ready = !w.calls.empty();
  return w;
}

void BM_RendererDrawPass(benchmark::State& state) {
  World& w = Fixture();
  if (!w.ready) {
    state.SkipWithError("the library did not start");
    return;
  }
  for (auto _ : state) w.sprite.RenderTextWithCodes(1, 0.0, 1.0, 1.0);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.calls.size()));
}

void BM_BareStringCalls(benchmark::State& state) {
  World& w = Fixture();
  if (!w.ready) {
    state.SkipWithError("the library did not start");
    return;
  }
  for (auto _ : state) {
    int width = 0;
    for (const auto& c : w.calls) {
      DrawTextWithFont(c.x, c.y, c.character.c_str(), c.colour, c.font, 0, 0);
      width += GetTextWidthWithFont(c.character.c_str(), -1, c.font, 0);
    }
    benchmark::DoNotOptimize(width);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.calls.size()));
}

BENCHMARK(BM_RendererDrawPass);
BENCHMARK(BM_BareStringCalls);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"bare calls/renderer", "BM_RendererDrawPass", "BM_BareStringCalls", 0.77}});
}
