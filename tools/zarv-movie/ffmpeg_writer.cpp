/*
 * Writes a generated movie with libavformat and libavcodec: a YUV420P video stream and, when sound
 * is asked for, a mono 440 Hz tone. WriteFFmpegMovie allocates the muxer into an Output, whose
 * destructor frees every context and closes the file on any return. It opens the encoders before
 * the header is written, because the streams must exist then. It writes all video frames, then all
 * audio, then the trailer. Drain is the one route from an encoder to the file, and a null frame
 * passed to it flushes that encoder.
 */
#include "tools/zarv-movie/ffmpeg_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>

namespace {

struct Output {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~Output() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

// EAGAIN means the encoder wants more input and EOF means a flush has finished; both count as
// success. Time stamps are rescaled from the codec's time base to the stream's, which the muxer
// may change when it writes the header.
bool Drain(Output& o, AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
  if (avcodec_send_frame(codec, frame) < 0) return false;
  for (;;) {
    const int r = avcodec_receive_packet(codec, o.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    av_packet_rescale_ts(o.packet, codec->time_base, stream->time_base);
    o.packet->stream_index = stream->index;
    if (av_interleaved_write_frame(o.format, o.packet) < 0) return false;
  }
}

bool OpenVideo(Output& o, const FFMPEG_WRITER_OPTIONS& options) {
  const AVCodec* codec = avcodec_find_encoder_by_name(options.videoCodec.c_str());
  if (!codec) return false;
  o.videoStream = avformat_new_stream(o.format, nullptr);
  o.video = avcodec_alloc_context3(codec);
  if (!o.videoStream || !o.video) return false;
  o.video->width = options.width;
  o.video->height = options.height;
  // With a time base of 1/fps, each frame's pts is simply its index k.
  o.video->time_base = AVRational{1, options.fps};
  o.video->framerate = AVRational{options.fps, 1};
  o.video->gop_size = options.keyframeInterval;
  o.video->max_b_frames = options.bFrames;
  o.video->pix_fmt = AV_PIX_FMT_YUV420P;
  // Fixed-quantiser coding: global_quality is a quantiser times FF_QP2LAMBDA. It is 2 for the flat
  // greys and 6 for the moving pattern.
  o.video->flags |= AV_CODEC_FLAG_QSCALE;
  o.video->global_quality = FF_QP2LAMBDA * (options.moving ? 6 : 2);
  // Containers that set this flag take codec headers as extradata, so the encoder must be told
  // before it is opened.
  if (o.format->oformat->flags & AVFMT_GLOBALHEADER) o.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(o.video, codec, nullptr) < 0) return false;
  o.videoStream->time_base = o.video->time_base;
  o.videoStream->avg_frame_rate = o.video->framerate;
  return avcodec_parameters_from_context(o.videoStream->codecpar, o.video) >= 0;
}

bool OpenAudio(Output& o, const FFMPEG_WRITER_OPTIONS& options) {
  // The audio codec follows the container: 16-bit PCM for avi, MP2 for mpeg and vob, AAC for
  // anything else.
  const AVCodecID id = options.container == "avi"                              ? AV_CODEC_ID_PCM_S16LE
                       : options.container == "mpeg" || options.container == "vob" ? AV_CODEC_ID_MP2
                                                                                    : AV_CODEC_ID_AAC;
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return false;
  o.audioStream = avformat_new_stream(o.format, nullptr);
  o.audio = avcodec_alloc_context3(codec);
  if (!o.audioStream || !o.audio) return false;
  o.audio->sample_rate = options.sampleRate;
  av_channel_layout_default(&o.audio->ch_layout, 1);
  // The AAC encoder takes planar float and the other two take 16-bit samples; with one channel
  // both use only data[0].
  o.audio->sample_fmt = id == AV_CODEC_ID_AAC ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  o.audio->bit_rate = 64000;
  // Audio pts are counted in samples.
  o.audio->time_base = AVRational{1, options.sampleRate};
  if (o.format->oformat->flags & AVFMT_GLOBALHEADER) o.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(o.audio, codec, nullptr) < 0) return false;
  o.audioStream->time_base = o.audio->time_base;
  return avcodec_parameters_from_context(o.audioStream->codecpar, o.audio) >= 0;
}

bool WriteVideo(Output& o, const FFMPEG_WRITER_OPTIONS& options) {
  AVFrame* f = av_frame_alloc();
  if (!f) return false;
  f->format = AV_PIX_FMT_YUV420P;
  f->width = options.width;
  f->height = options.height;
  bool ok = av_frame_get_buffer(f, 0) >= 0;
  for (int k = 0; ok && k < options.frameCount; ++k) {
    // The encoder may still hold the previous buffer, so make_writable gives the frame its own
    // copy before it is overwritten.
    ok = av_frame_make_writable(f) >= 0;
    for (int y = 0; ok && y < options.height; ++y) {
      uint8_t* row = f->data[0] + y * f->linesize[0];
      if (!options.moving) {
        std::memset(row, FFmpegFixtureLuma(k), options.width);
        continue;
      }
      for (int x = 0; x < options.width; ++x) {
        // Example: frame k = 5 (binary 101) in the top 16 rows has columns 0–7 at 235, columns
        // 8–15 at 16, columns 16–23 at 235, and every column after that at 16.
        row[x] = options.numbered && y < 16 ? static_cast<uint8_t>((k >> (x / 8)) & 1 ? 235 : 16)
                                            : static_cast<uint8_t>(((x + k * 3) ^ (y + k)) & 0xFF);
      }
    }
    for (int y = 0; ok && y < (options.height + 1) / 2; ++y) {
      uint8_t* u = f->data[1] + y * f->linesize[1];
      uint8_t* v = f->data[2] + y * f->linesize[2];
      if (!options.colouredChroma) {
        std::memset(u, 128, (options.width + 1) / 2);
        std::memset(v, 128, (options.width + 1) / 2);
        continue;
      }
      for (int x = 0; x < (options.width + 1) / 2; ++x) {
        // U and V stay within 40 to 40 + 47 × 4 = 228.
        u[x] = static_cast<uint8_t>(40 + ((x * 5 + k * 7) % 48) * 4);
        v[x] = static_cast<uint8_t>(40 + ((y * 6 + x + k * 5) % 48) * 4);
      }
    }
    f->pts = k;
    ok = ok && Drain(o, o.video, o.videoStream, f);
  }
  av_frame_free(&f);
  return ok && Drain(o, o.video, o.videoStream, nullptr);
}

bool WriteAudio(Output& o, const FFMPEG_WRITER_OPTIONS& options) {
  const int total = static_cast<int>(options.soundSeconds * options.sampleRate);
  // Encoders with a fixed frame size dictate the chunk; an encoder that reports no size gets 1024.
  const int chunk = o.audio->frame_size > 0 ? o.audio->frame_size : 1024;
  AVFrame* f = av_frame_alloc();
  if (!f) return false;
  bool ok = true;
  for (int done = 0; ok && done < total; done += chunk) {
    f->format = o.audio->sample_fmt;
    f->nb_samples = chunk;
    f->sample_rate = options.sampleRate;
    av_channel_layout_copy(&f->ch_layout, &o.audio->ch_layout);
    ok = av_frame_get_buffer(f, 0) >= 0;
    for (int i = 0; ok && i < chunk; ++i) {
      // Samples past total are silent, so the last chunk is still full. Example: 0.5 s at 22050 Hz
      // is 11025 samples, or 11 chunks of 1024, and the last chunk holds 785 tone samples and 239
      // zeros.
      const double s = done + i < total ? 0.25 * std::sin(2.0 * M_PI * 440.0 * (done + i) / options.sampleRate) : 0.0;
      if (f->format == AV_SAMPLE_FMT_FLTP) reinterpret_cast<float*>(f->data[0])[i] = static_cast<float>(s);
      else reinterpret_cast<int16_t*>(f->data[0])[i] = static_cast<int16_t>(s * 32767);
    }
    f->pts = done;
    ok = ok && Drain(o, o.audio, o.audioStream, f);
    // The buffers are released every round and allocated again by av_frame_get_buffer, so a buffer
    // the encoder still references is not written over.
    av_frame_unref(f);
  }
  av_frame_free(&f);
  return ok && Drain(o, o.audio, o.audioStream, nullptr);
}

}  // namespace

bool WriteFFmpegMovie(const std::string& path, const FFMPEG_WRITER_OPTIONS& options) {
  av_log_set_level(AV_LOG_QUIET);
  Output o;
  if (avformat_alloc_output_context2(&o.format, nullptr, options.container.c_str(), path.c_str()) < 0) return false;
  o.packet = av_packet_alloc();
  // The video stream is created first, so it has index 0 and audio has index 1.
  if (!o.packet || !OpenVideo(o, options)) return false;
  if (options.soundSeconds > 0 && !OpenAudio(o, options)) return false;
  // The file is opened only after every stream exists, because avformat_write_header needs both
  // the streams and the open output.
  if (avio_open(&o.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(o.format, nullptr) < 0) return false;
  if (!WriteVideo(o, options)) return false;
  // Audio goes out after all the video; av_interleaved_write_frame buffers packets and orders them
  // across the streams by time.
  if (o.audio && !WriteAudio(o, options)) return false;
  return av_write_trailer(o.format) >= 0;
}
