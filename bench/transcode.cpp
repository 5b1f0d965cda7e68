// Transcoding throughput: UTF-8 to UTF-16LE and Shift_JIS (code page 932) to UTF-16LE on about 4 MB of
// Japanese text, through TranscodeString and through glibc's iconv in the same run.
#include "bench/bench_ratio.h"
#include "library/core/char_code.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Japanese-looking text: hiragana, katakana, common kanji, full-width punctuation and some ASCII, in UTF-16.
std::u16string MakeJapaneseText(size_t characters) {
  const std::u16string kanji = u"日本語文章漢字東京都市場時間会社学校先生電話番号天気予報新聞記事物語世界";
  const std::u16string punctuation = u"。、「」！？・ー";
  const std::u16string ascii = u"RPG Maker 2024 ver1.0 ";
  std::u16string text;
  text.reserve(characters);
  uint32_t seed = 12345;
  // A fixed-seed linear congruential step, so every run builds the same text; each draw is bits 16
  // and up of the new seed, reduced modulo range.
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  while (text.size() < characters) {
    // Out of 100 draws, on average 50 pick hiragana, 15 katakana, 20 kanji, 7 punctuation and 8
    // ASCII.
    uint32_t kind = next(100);
    // Offsets 0 to 0x52 give code units 0x3041 through 0x3093.
    if (kind < 50) text += static_cast<char16_t>(0x3041 + next(0x53));       // hiragana
    else if (kind < 65) text += static_cast<char16_t>(0x30A1 + next(0x53));  // katakana
    else if (kind < 85) text += kanji[next(static_cast<uint32_t>(kanji.size()))];
    else if (kind < 92) text += punctuation[next(static_cast<uint32_t>(punctuation.size()))];
    else text += ascii[next(static_cast<uint32_t>(ascii.size()))];
  }
  return text;
}

// Holds the same text in two encodings, with its UTF-16 length, which the runners use to size
// their output and to check each result.
struct CORPUS {
  std::string utf8;
  std::string sjis;
  size_t utf16Units = 0;
};

const CORPUS& Corpus() {
  static const CORPUS corpus = [] {
    CORPUS c;
    std::u16string text = MakeJapaneseText(1400000);  // about 4 MB of UTF-8
    c.utf16Units = text.size();
    // The first call, with no buffer, returns the bytes needed; the string is sized to that and
    // the second call fills it.
    int bytes = TranscodeString(text.c_str(), -1, TEXT_ENCODING_UTF16LE, nullptr, 0, TEXT_ENCODING_UTF8);
    c.utf8.resize(static_cast<size_t>(bytes));
    TranscodeString(text.c_str(), -1, TEXT_ENCODING_UTF16LE, c.utf8.data(), bytes, TEXT_ENCODING_UTF8);
    // Drops the terminator written by the -1 length, so the source size counts only the text.
    c.utf8.pop_back();
    bytes = TranscodeString(text.c_str(), -1, TEXT_ENCODING_UTF16LE, nullptr, 0, TEXT_ENCODING_SHIFT_JIS);
    c.sjis.resize(static_cast<size_t>(bytes));
    TranscodeString(text.c_str(), -1, TEXT_ENCODING_UTF16LE, c.sjis.data(), bytes, TEXT_ENCODING_SHIFT_JIS);
    c.sjis.pop_back();
    return c;
  }();
  return corpus;
}

void RunOurs(benchmark::State& state, const std::string& source, int format) {
  // The buffer holds twice the expected units plus two, so neither converter can run out of room.
  std::vector<char16_t> out(Corpus().utf16Units * 2 + 2);
  for (auto _ : state) {
    int n = TranscodeString(source.data(), static_cast<int>(source.size()), format, out.data(),
                            static_cast<int>(out.size() * sizeof(char16_t)), TEXT_ENCODING_UTF16LE);
    benchmark::DoNotOptimize(n);
    // The expected result is the text plus a two-byte terminator: 1,400,000 units give 2,800,002
    // bytes.
    if (n != static_cast<int>((Corpus().utf16Units + 1) * 2)) state.SkipWithError("wrong length");
  }
  // Throughput is counted in source bytes, so the UTF-8 and Shift_JIS figures differ for the same
  // text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

void RunIconv(benchmark::State& state, const std::string& source, const char* name) {
  iconv_t cd = iconv_open("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  std::vector<char16_t> out(Corpus().utf16Units * 2 + 2);
  for (auto _ : state) {
    // Calling iconv with no input resets the conversion state, so each pass starts from the
    // initial state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(source.data());
    size_t inLeft = source.size();
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size() * sizeof(char16_t);
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    benchmark::DoNotOptimize(r);
    // Input left over means iconv stopped before the end, on an invalid sequence or a full output.
    if (inLeft != 0) state.SkipWithError("iconv stopped early");
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

void BM_Utf8ToUtf16_Ours(benchmark::State& state) { RunOurs(state, Corpus().utf8, TEXT_ENCODING_UTF8); }
void BM_Utf8ToUtf16_Iconv(benchmark::State& state) { RunIconv(state, Corpus().utf8, "UTF-8"); }
void BM_Cp932ToUtf16_Ours(benchmark::State& state) {
  TranscodeChar(0x82A0, TEXT_ENCODING_SHIFT_JIS, TEXT_ENCODING_UTF16LE);  // the table is built outside the timing
  RunOurs(state, Corpus().sjis, TEXT_ENCODING_SHIFT_JIS);
}
void BM_Cp932ToUtf16_Iconv(benchmark::State& state) { RunIconv(state, Corpus().sjis, "CP932"); }

// Milliseconds, since each iteration converts the whole corpus of several megabytes.
BENCHMARK(BM_Utf8ToUtf16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToUtf16_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp932ToUtf16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp932ToUtf16_Iconv)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each line pairs our benchmark with iconv's over the same corpus.
  return bench::RunWithRatios(argc, argv,
                              {{"UTF-8 to UTF-16 ours/iconv", "BM_Utf8ToUtf16_Ours", "BM_Utf8ToUtf16_Iconv", 3.0},
                               {"CP932 to UTF-16 ours/iconv", "BM_Cp932ToUtf16_Ours", "BM_Cp932ToUtf16_Iconv", 3.0}});
}
