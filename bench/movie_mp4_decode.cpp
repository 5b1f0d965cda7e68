// A 640 x 480 MP4 movie (MPEG-4 part 2, 60 frames, a keyframe every 30, written with libavcodec at set-up), read
// frame by frame: through the Media Foundation source-reader stand-in (libavformat and libavcodec, the frame laid
// out as an IYUV sample with rounded strides, the sample and buffer objects), against a plain libavformat and
// libavcodec decode loop over the same file. Frames per second are the items per second; the ratio line compares
// the time per frame.
#include "bench/bench_ratio.h"
#include "platform/include/win_media_foundation.h"
#include "tools/zarv-movie/ffmpeg_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Builds the movie on the first call only, through the static lambda, so both benchmarks decode
// the same file and main can remove it afterwards. mkstemps with a suffix length of 4 fills in the
// XXXXXX but keeps ".mp4". The descriptor is closed at once because only the name is passed to
// WriteFFmpegMovie.
const std::string& MoviePath() {
  static const std::string path = [] {
    char name[] = "/tmp/zarv-bench-movie-XXXXXX.mp4";
    const int fd = mkstemps(name, 4);
    if (fd >= 0) close(fd);
    FFMPEG_WRITER_OPTIONS o;
    o.width = 640;
    o.height = 480;
    o.frameCount = 60;
    o.keyframeInterval = 30;
    o.moving = true;
    WriteFFmpegMovie(name, o);
    return std::string(name);
  }();
  return path;
}

void BM_Mp4ThroughSourceReader(benchmark::State& state) {
  const std::string& path = MoviePath();
  // Widens each char to a char16_t, which holds because the /tmp path and mkstemps' filled-in
  // letters are ASCII.
  const std::u16string wide(path.begin(), path.end());
  IMFSourceReader* reader = nullptr;
  IMFMediaType* type = nullptr;
  if (FAILED(win::MFCreateSourceReaderFromURL(wide.c_str(), nullptr, &reader)) ||
      FAILED(win::MFCreateMediaType(&type))) {
    state.SkipWithError("open failed");
    return;
  }
  // Asks for IYUV video output, so each sample the reader returns is a decoded planar frame rather
  // than a compressed packet.
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_IYUV);
  reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, type);
  int64_t frames = 0;
  for (auto _ : state) {
    DWORD flags = 0;
    LONGLONG time = 0;
    IMFSample* sample = nullptr;
    // Each iteration reads one frame. A null sample means the end of the stream.
    reader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, nullptr, &flags, &time, &sample);
    // At the end of the stream, rewinds to time 0 (GUID_NULL takes the VT_I8 value as 100-ns
    // units) and goes on without counting a frame. That iteration's time still counts, so frames
    // and iterations differ.
    if (!sample) {
      PROPVARIANT start{};
      start.vt = VT_I8;
      start.hVal = 0;
      reader->SetCurrentPosition(GUID_NULL, start);
      continue;
    }
    IMFMediaBuffer* buffer = nullptr;
    sample->GetBufferByIndex(0, &buffer);
    BYTE* data = nullptr;
    // Locks the buffer so its data pointer is really obtained, then unlocks and releases it at
    // once.
    buffer->Lock(&data, nullptr, nullptr);
    benchmark::DoNotOptimize(data);
    buffer->Unlock();
    buffer->Release();
    sample->Release();
    ++frames;
  }
  // Reports real frames rather than iterations, so the rewinding iterations add no items.
  state.SetItemsProcessed(frames);
  type->Release();
  reader->Release();
}

void BM_Mp4DecodeLoop(benchmark::State& state) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, MoviePath().c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    state.SkipWithError("open failed");
    return;
  }
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, format->streams[index]->codecpar);
  // Keeps the decode on one thread, so real time measures one thread's work.
  context->thread_count = 1;
  avcodec_open2(context, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int64_t frames = 0;
  for (auto _ : state) {
    for (;;) {
      // A frame left over from packets sent earlier is taken before any more input is read, giving
      // one frame per iteration.
      if (avcodec_receive_frame(context, frame) == 0) {
        benchmark::DoNotOptimize(frame->data[0]);
        av_frame_unref(frame);
        ++frames;
        break;
      }
      // At end of file, a null packet puts the decoder into draining, so its last buffered frames
      // come out here. Once none are left, it seeks to the start and flushes, so the decoder
      // accepts packets again.
      if (av_read_frame(format, packet) < 0) {
        avcodec_send_packet(context, nullptr);
        if (avcodec_receive_frame(context, frame) == 0) {
          av_frame_unref(frame);
          ++frames;
          break;
        }
        av_seek_frame(format, index, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(context);
        continue;
      }
      // Packets of other streams are dropped. Each packet is unreferenced after sending, so it can
      // be reused for the next read.
      if (packet->stream_index == index) avcodec_send_packet(context, packet);
      av_packet_unref(packet);
    }
  }
  state.SetItemsProcessed(frames);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
}

BENCHMARK(BM_Mp4ThroughSourceReader)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Mp4DecodeLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const int result = bench::RunWithRatios(
      argc, argv, {{"libavcodec loop/source reader", "BM_Mp4ThroughSourceReader", "BM_Mp4DecodeLoop", 0}});
  // Deletes the temporary movie once every benchmark has run.
  std::remove(MoviePath().c_str());
  return result;
}
