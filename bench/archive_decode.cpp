// Decoding a large archive file packed with LZ and then Huffman, beside zlib's inflate of the same contents and
// a memcpy of the same size. Throughput is of decoded bytes.
#include "bench/bench_ratio.h"
#include "library/file/archive_file_data.h"
#include "library/file/archive_huffman.h"
#include "library/file/archive_lz.h"
#include "library/file/archive_reader.h"
#include "tools/zarv-archive/archive_huffman_encoder.h"
#include "tools/zarv-archive/archive_lz_encoder.h"
#include "tools/zarv-archive/archive_writer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Every decoder here must produce exactly this many bytes (16 MiB), and the throughput of most
// benchmarks is counted in these decoded bytes.
constexpr size_t kSize = size_t{16} << 20;

// Game-like contents: text made of a small vocabulary, runs, and stretches of noisy binary data.
const std::vector<uint8_t>& Contents() {
  // Built once, on the first call, and then shared by every benchmark. The fixed seed gives the
  // same contents on every run, so stored sizes and times can be compared between runs.
  static const std::vector<uint8_t> data = [] {
    std::mt19937 rng(2024);
    const char* words[] = {"event", "picture", "map", "switch", "variable", "message", "\xE3\x81\x82", "sound",
                           "the", "of", "and", "\r\n", "0", "100", "\xE7\x94\xBB\xE5\x83\x8F", ","};
    std::vector<uint8_t> d;
    d.reserve(kSize);
    while (d.size() < kSize) {
      // Kinds 0 to 6 (seven in ten) give 64 words, each followed by a space. Kind 7 gives a run of
      // 200 to 999 copies of one byte. Kinds 8 and 9 give 1,024 noisy bytes.
      const unsigned kind = rng() % 10;
      if (kind < 7) {
        for (int w = 0; w < 64; ++w) {
          const char* word = words[rng() % 16];
          d.insert(d.end(), word, word + std::strlen(word));
          d.push_back(' ');
        }
      } else if (kind < 8) {
        d.insert(d.end(), 200 + rng() % 800, static_cast<uint8_t>(rng()));
      } else {
        // The low six bits are random and i & 0xC0 raises the band every 64 bytes. For example, at
        // i = 70 the term is 64, so the byte lies in 64..127.
        for (int i = 0; i < 1024; ++i) d.push_back(static_cast<uint8_t>(rng() % 64 + (i & 0xC0)));
      }
    }
    // The last chunk can run past kSize by up to one chunk; this trims the buffer to exactly
    // kSize.
    d.resize(kSize);
    return d;
  }();
  return data;
}

// The stages nest: the Huffman stream encodes the LZ stream, so decoding runs Huffman first and
// then LZ.
struct Packed {
  std::vector<uint8_t> lz;       // LZ stream of the contents
  std::vector<uint8_t> huffman;  // Huffman stream of the LZ stream
  std::vector<uint8_t> zlib;
};

const Packed& GetPacked() {
  static const Packed p = [] {
    Packed packed;
    const auto& c = Contents();
    packed.lz = ArchiveLzEncode(c.data(), c.size());
    packed.huffman = ArchiveHuffmanEncode(packed.lz.data(), packed.lz.size());
    // The buffer is first sized to zlib's worst case. compress2 writes the real length back into
    // bound, and the buffer is then shrunk to that length.
    uLongf bound = compressBound(c.size());
    packed.zlib.resize(bound);
    compress2(packed.zlib.data(), &bound, c.data(), c.size(), 6);
    packed.zlib.resize(bound);
    return packed;
  }();
  return p;
}

void BM_ArchiveLzHuffmanDecode(benchmark::State& state) {
  const Packed& p = GetPacked();
  // lz is exactly as long as the stored LZ stream, so a correct Huffman decode fills it
  // completely.
  std::vector<uint8_t> lz(p.lz.size()), out(kSize);
  for (auto _ : state) {
    // A run counts only if both stages return their full expected sizes. A short or failed stage
    // ends the run with an error.
    if (Archive_HuffmanDecode(p.huffman.data(), p.huffman.size(), lz.data(), lz.size()) !=
            static_cast<int64_t>(lz.size()) ||
        Archive_LzDecode(lz.data(), lz.size(), out.data(), out.size()) != static_cast<int64_t>(kSize)) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Counting decoded bytes rather than stored bytes keeps throughput comparable across the
  // decoders. stored_bytes reports the packed size beside it.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
  state.counters["stored_bytes"] = static_cast<double>(p.huffman.size());
}

void BM_ArchiveLzDecode(benchmark::State& state) {
  const Packed& p = GetPacked();
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    Archive_LzDecode(p.lz.data(), p.lz.size(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
  state.counters["stored_bytes"] = static_cast<double>(p.lz.size());
}

void BM_ArchiveHuffmanDecodeOfLzStream(benchmark::State& state) {
  const Packed& p = GetPacked();
  std::vector<uint8_t> out(p.lz.size());
  for (auto _ : state) {
    Archive_HuffmanDecode(p.huffman.data(), p.huffman.size(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  // Unlike the others, this throughput counts the LZ stream's length, since that is what this
  // stage outputs.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.lz.size()));
}

// The whole read through the reader: lookup, key, descrambling, both decoders.
void BM_ArchiveReadWholeFileFromMemory(benchmark::State& state) {
  // A one-file image is built and opened outside the timed loop, so the loop times only the read.
  ArchiveWriterEntry root;
  root.directory = true;
  root.children.push_back({});
  root.children.back().name = "big.bin";
  root.children.back().contents = Contents();
  root.children.back().storage = ArchiveStorage::LzHuffman;
  std::vector<uint8_t> image;
  std::string error;
  ArchiveWriteImage(root, {}, &image, &error);
  VFA_ARCHIVE archive;
  Archive_Clear(&archive);
  Archive_OpenFromMemory(&archive, image.data(), image.size(), 0, 1, nullptr, nullptr);
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    // The file is asked for in upper case, although it was written as "big.bin".
    if (Archive_ReadWholeFile(&archive, "BIG.BIN", out.data(), out.size()) != static_cast<int64_t>(kSize)) {
      state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  Archive_Close(&archive);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_ZlibInflate(benchmark::State& state) {
  const Packed& p = GetPacked();
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    // size goes in as the buffer's capacity and comes back as the number of bytes inflated.
    uLongf size = out.size();
    if (uncompress(out.data(), &size, p.zlib.data(), p.zlib.size()) != Z_OK || size != kSize) {
      state.SkipWithError("inflate failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
  state.counters["stored_bytes"] = static_cast<double>(p.zlib.size());
}

void BM_Memcpy(benchmark::State& state) {
  const auto& c = Contents();
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    std::memcpy(out.data(), c.data(), kSize);
    benchmark::DoNotOptimize(out.data());
    // This makes the copy's writes count as observed, so the memcpy cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_ArchiveLzHuffmanDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveLzDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveHuffmanDecodeOfLzStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveReadWholeFileFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each ratio is the peer's time over ours. The first asks that zlib take at least twice as long
  // as the LZ and Huffman decode. The second asks that the bare decode take at least 0.9 of the
  // whole-file read; for example, 10 ms against 11 ms gives 0.91.
  return bench::RunWithRatios(
      argc, argv,
      {{"decode/zlib inflate", "BM_ArchiveLzHuffmanDecode", "BM_ZlibInflate", 2.0},
       {"whole-file read/decode alone", "BM_ArchiveReadWholeFileFromMemory", "BM_ArchiveLzHuffmanDecode", 0.9}});
}
