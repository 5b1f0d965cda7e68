// The FFmpeg steps both source readers share: opening the decoder of a file's best stream of one kind, and
// pulling its decoded frames one by one through the end of the data.
#pragma once

#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Finds the stream information of an opened container, its best stream of the given kind and opens that
// stream's decoder into *codec (threadCount 0 keeps FFmpeg's default). The stream's index, or -1.
int OpenBestStreamDecoder(AVFormatContext* format, AVMediaType kind, int threadCount, AVCodecContext** codec);

// Where a stream's decoding stands: reading packets, draining the decoder after the last one, or ended.
struct FfmpegDecodeState {
  bool draining = false;
  bool ended = false;
};

// Sees each packet of the stream before the decoder does, and may change it: false keeps it from the decoder.
using FfmpegPacketHook = std::function<bool(AVPacket*)>;

// The next decoded frame of the stream into frame: true when one came, false at the end of the data. Packets
// of other streams are passed over; after the last packet the decoder is drained of what it still holds.
bool ReceiveNextFrame(AVFormatContext* format, AVCodecContext* codec, int streamIndex, AVPacket* packet,
                      AVFrame* frame, FfmpegDecodeState& state, const FfmpegPacketHook& hook = nullptr);
