/*
 * Decodes a file's best video stream from start to end with libavcodec and keeps each picture as a
 * FFMPEG_REFERENCE_FRAME. DecodeFFmpegReferenceFrames opens the demuxer and decoder into a
 * Decoding, whose destructor frees them on every return path. It feeds the decoder the packets of
 * the chosen stream and calls TakeFrames after each one and once more after the end-of-stream
 * flush. Any failure, including a frame that is not YUV420P, gives an empty vector.
 */
#include "tools/zarv-movie/ffmpeg_reference.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

namespace {

struct Decoding {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~Decoding() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) avformat_close_input(&format);
  }
};

// Takes every frame the decoder has ready; false when one is not planar 4:2:0.
bool TakeFrames(Decoding& d, std::vector<FFMPEG_REFERENCE_FRAME>& out) {
  while (avcodec_receive_frame(d.codec, d.frame) == 0) {
    const AVFrame* f = d.frame;
    if (f->format != AV_PIX_FMT_YUV420P) return false;
    FFMPEG_REFERENCE_FRAME r;
    // The number is the count of frames already taken, so it follows decoder output order and
    // ignores time stamps.
    r.number = static_cast<int64_t>(out.size());
    r.width = f->width;
    r.height = f->height;
    for (int y = 0; y < f->height; ++y) {
      // Rows are copied one at a time because linesize may be larger than width; only the first
      // width bytes of each row are kept.
      const uint8_t* row = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
      r.y.insert(r.y.end(), row, row + f->width);
    }
    // The chroma size rounds up, so a 5x3 picture gives 3x2 = 6 U/V pairs, 12 bytes in uv.
    for (int y = 0; y < (f->height + 1) / 2; ++y) {
      for (int x = 0; x < (f->width + 1) / 2; ++x) {
        r.uv.push_back(f->data[1][static_cast<ptrdiff_t>(y) * f->linesize[1] + x]);
        r.uv.push_back(f->data[2][static_cast<ptrdiff_t>(y) * f->linesize[2] + x]);
      }
    }
    out.push_back(std::move(r));
    av_frame_unref(d.frame);
  }
  return true;
}

}  // namespace

std::vector<FFMPEG_REFERENCE_FRAME> DecodeFFmpegReferenceFrames(const std::string& path) {
  av_log_set_level(AV_LOG_QUIET);
  Decoding d;
  std::vector<FFMPEG_REFERENCE_FRAME> frames;
  if (avformat_open_input(&d.format, path.c_str(), nullptr, nullptr) < 0) return {};
  if (avformat_find_stream_info(d.format, nullptr) < 0) return {};
  const AVCodec* decoder = nullptr;
  const int index = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (index < 0 || !decoder) return {};
  const AVStream* stream = d.format->streams[index];
  d.codec = avcodec_alloc_context3(decoder);
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.codec || !d.packet || !d.frame || avcodec_parameters_to_context(d.codec, stream->codecpar) < 0 ||
      avcodec_open2(d.codec, decoder, nullptr) < 0) {
    return {};
  }
  while (av_read_frame(d.format, d.packet) >= 0) {
    const bool ours = d.packet->stream_index == index;
    if (ours) avcodec_send_packet(d.codec, d.packet);
    av_packet_unref(d.packet);
    // Frames are drained after every packet of the stream, so the list grows in the decoder's
    // output order.
    if (ours && !TakeFrames(d, frames)) return {};
  }
  // A null packet starts draining, so pictures the decoder still holds for reordering come out in
  // the last TakeFrames.
  avcodec_send_packet(d.codec, nullptr);
  if (!TakeFrames(d, frames)) return {};
  return frames;
}
