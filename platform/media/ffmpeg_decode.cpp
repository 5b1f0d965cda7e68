/*
 * Opens the decoder of a container's best stream of one kind, then pulls decoded frames. It reads
 * packets until the decoder yields a frame and drains the decoder once the container runs out.
 */
#include "platform/media/ffmpeg_decode.h"

int OpenBestStreamDecoder(AVFormatContext* format, AVMediaType kind, int threadCount, AVCodecContext** codec) {
  if (avformat_find_stream_info(format, nullptr) < 0) return -1;
  const AVCodec* decoder = nullptr;
  const int index = av_find_best_stream(format, kind, -1, -1, &decoder, 0);
  if (index < 0 || !decoder) return -1;
  *codec = avcodec_alloc_context3(decoder);
  // If this or a later step fails, *codec still points to the context allocated above.
  if (!*codec || avcodec_parameters_to_context(*codec, format->streams[index]->codecpar) < 0) return -1;
  if (threadCount > 0) (*codec)->thread_count = threadCount;
  if (avcodec_open2(*codec, decoder, nullptr) < 0) return -1;
  return index;
}

bool ReceiveNextFrame(AVFormatContext* format, AVCodecContext* codec, int streamIndex, AVPacket* packet,
                      AVFrame* frame, FfmpegDecodeState& state, const FfmpegPacketHook& hook) {
  for (;;) {
    const int got = avcodec_receive_frame(codec, frame);
    if (got == 0) return true;
    // Once ended is set, every later call returns false without reading.
    if (got == AVERROR_EOF || state.ended) return false;
    if (state.draining) {
      state.ended = true;
      return false;
    }
    if (av_read_frame(format, packet) < 0) {
      // A null packet starts the decoder's drain. The loop then takes its remaining frames until
      // it reports the end.
      avcodec_send_packet(codec, nullptr);
      state.draining = true;
      continue;
    }
    if (packet->stream_index == streamIndex && (!hook || hook(packet))) avcodec_send_packet(codec, packet);
    av_packet_unref(packet);
  }
}
