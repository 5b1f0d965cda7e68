// A 640 x 480 Ogg Theora movie (60 frames, a keyframe every 30, written with libtheora's encoder at set-up),
// played frame by frame: through the library's decoder (its thread decoding ahead into the stock, the main thread
// converting each frame into the XRGB8 image), against libtheora's own decode loop (th_decode_packetin and
// th_decode_ycbcr_out) over the same packets. Frames per second are the items per second; the ratio line compares
// the time per frame, both in real time (the decoder works on two threads).
#include "bench/bench_ratio.h"
#include "library/file/memory_stream.h"
#include "library/file/file_system.h"
#include "library/movie/theora_movie_decoder.h"
#include "tools/zarv-movie/theora_writer.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <vector>

namespace {

constexpr int kFrames = 60;

const std::vector<uint8_t>& Movie() {
  static const std::vector<uint8_t> movie = [] {
    THEORA_WRITER_OPTIONS o{};
    o.pictureWidth = 640;
    o.pictureHeight = 480;
    o.frameCount = kFrames;
    o.keyframeInterval = 30;
    o.quality = 40;
    o.packetsPerPage = {4};
    // A moving pattern: every frame differs, as in a real movie.
    o.sample = [](int frame, int plane, int x, int y) {
      if (plane == 0) return static_cast<uint8_t>(((x + frame * 3) ^ (y + frame)) & 0xFF);
      return static_cast<uint8_t>(96 + ((x * (plane + 1) + y + frame * 2) & 63));
    };
    return WriteTheoraMovie(o);
  }();
  return movie;
}

void BM_TheoraThroughDecoder(benchmark::State& state) {
  const std::vector<uint8_t>& movie = Movie();
  MEMORY_STREAM* stream = CreateMemStream(movie.data(), movie.size());
  THEORA_MOVIE_DECODER* decoder =
      TheoraMovie_Open(GetMemStreamFunctions(), stream, kTheoraStockSize, 0, 1, nullptr);
  if (!decoder) {
    state.SkipWithError("open failed");
    MemStream_Close(stream);
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    TheoraMovie_AdvanceTimeFrames(decoder, 1);
    if (TheoraMovie_ConvertFrame(decoder, 1, 0, 0, nullptr) == 1) ++frames;
  }
  state.SetItemsProcessed(frames);
  TheoraMovie_Close(decoder);
  MemStream_Close(stream);
}

// The packets of the movie's Theora stream, headers first.
std::vector<std::vector<uint8_t>> Packets() {
  const std::vector<uint8_t>& movie = Movie();
  std::vector<std::vector<uint8_t>> packets;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(movie.size()));
  std::copy(movie.begin(), movie.end(), buffer);
  ogg_sync_wrote(&sync, static_cast<long>(movie.size()));
  ogg_stream_state stream;
  ogg_stream_init(&stream, static_cast<int>(kTheoraWriterSerial));
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    ogg_stream_pagein(&stream, &page);
    ogg_packet packet;
    while (ogg_stream_packetout(&stream, &packet) == 1) packets.emplace_back(packet.packet, packet.packet + packet.bytes);
  }
  ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return packets;
}

void BM_TheoraDecodeLoop(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>> packets = Packets();
  th_info info;
  th_info_init(&info);
  th_comment comment;
  th_comment_init(&comment);
  th_setup_info* setup = nullptr;
  size_t next = 0;
  ogg_packet packet{};
  for (; next < 3 && next < packets.size(); ++next) {
    packet.packet = const_cast<unsigned char*>(packets[next].data());
    packet.bytes = static_cast<long>(packets[next].size());
    packet.b_o_s = next == 0;
    th_decode_headerin(&info, &comment, &setup, &packet);
  }
  th_dec_ctx* decoder = th_decode_alloc(&info, setup);
  int64_t frames = 0;
  size_t at = 3;
  for (auto _ : state) {
    if (at == packets.size()) {
      // Loop as the movie does: start again at the first (key) frame.
      th_decode_free(decoder);
      decoder = th_decode_alloc(&info, setup);
      at = 3;
    }
    packet = ogg_packet{};
    packet.packet = const_cast<unsigned char*>(packets[at].data());
    packet.bytes = static_cast<long>(packets[at].size());
    packet.granulepos = -1;
    ++at;
    th_decode_packetin(decoder, &packet, nullptr);
    th_ycbcr_buffer yuv;
    th_decode_ycbcr_out(decoder, yuv);
    benchmark::DoNotOptimize(yuv[0].data);
    ++frames;
  }
  state.SetItemsProcessed(frames);
  th_decode_free(decoder);
  th_setup_free(setup);
  th_comment_clear(&comment);
  th_info_clear(&info);
}

BENCHMARK(BM_TheoraThroughDecoder)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TheoraDecodeLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"libtheora loop/decoder with XRGB8", "BM_TheoraThroughDecoder", "BM_TheoraDecodeLoop", 0}});
}
