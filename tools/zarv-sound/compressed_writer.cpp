// Compressed sound writers over libsndfile, lame and FFmpeg, all writing into memory.
#include "tools/zarv-sound/compressed_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}
#include <lame/lame.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace sound_kit {

namespace {

// A growable memory file for libsndfile's and libavformat's writers.
struct MemoryFile {
  // The whole written file; it grows whenever a write reaches past its end.
  Bytes bytes;
  // The read and write offset. Seek may move it past the end of the bytes.
  int64_t position = 0;

  // Grows the buffer first, so a write after a seek past the end zero-fills the gap: at position
  // 10 with 8 bytes, writing 4 bytes resizes to 14, leaving bytes 8-9 as zero. The return value is
  // always n.
  int64_t Write(const void* data, int64_t n) {
    if (position + n > static_cast<int64_t>(bytes.size())) bytes.resize(static_cast<size_t>(position + n));
    std::memcpy(bytes.data() + position, data, static_cast<size_t>(n));
    position += n;
    return n;
  }
  int64_t Read(void* data, int64_t n) {
    // Clamps n to the bytes left. Past the end the difference is negative, so n becomes 0 and
    // nothing is copied.
    n = std::max<int64_t>(0, std::min<int64_t>(n, static_cast<int64_t>(bytes.size()) - position));
    std::memcpy(data, bytes.data() + position, static_cast<size_t>(n));
    position += n;
    return n;
  }
  int64_t Seek(int64_t offset, int whence) {
    // SEEK_SET, and any other whence value, counts from 0.
    const int64_t base = whence == SEEK_CUR ? position : whence == SEEK_END ? static_cast<int64_t>(bytes.size()) : 0;
    // A target before the start returns -1 and leaves position unchanged.
    if (base + offset < 0) return -1;
    position = base + offset;
    return position;
  }
};

// libsndfile virtual-I/O callbacks; each one forwards to the MemoryFile passed as user data.
sf_count_t SfLength(void* f) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(f)->bytes.size()); }
sf_count_t SfSeek(sf_count_t offset, int whence, void* f) { return static_cast<MemoryFile*>(f)->Seek(offset, whence); }
sf_count_t SfRead(void* p, sf_count_t n, void* f) { return static_cast<MemoryFile*>(f)->Read(p, n); }
sf_count_t SfWrite(const void* p, sf_count_t n, void* f) { return static_cast<MemoryFile*>(f)->Write(p, n); }
sf_count_t SfTell(void* f) { return static_cast<MemoryFile*>(f)->position; }

// An unlisted codec gives 0, which leaves only SF_FORMAT_WAV in the format.
int SubtypeOf(WaveCodec codec) {
  switch (codec) {
    case WaveCodec::ImaAdpcm: return SF_FORMAT_IMA_ADPCM;
    case WaveCodec::MsAdpcm: return SF_FORMAT_MS_ADPCM;
    case WaveCodec::MuLaw: return SF_FORMAT_ULAW;
    case WaveCodec::ALaw: return SF_FORMAT_ALAW;
    case WaveCodec::Gsm610: return SF_FORMAT_GSM610;
  }
  return 0;
}

// libavformat writes through this; AvSeek answers AVSEEK_SIZE with the total size without moving,
// and strips AVSEEK_FORCE so only the plain SEEK_ value remains.
int AvWrite(void* opaque, uint8_t* data, int n) { return static_cast<int>(static_cast<MemoryFile*>(opaque)->Write(data, n)); }
int64_t AvSeek(void* opaque, int64_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(f->bytes.size());
  return f->Seek(offset, whence & ~AVSEEK_FORCE);
}

// Encodes through libavcodec into a libavformat container in memory.
Bytes EncodeWithLibav(const char* encoderName, const char* container, AVSampleFormat sampleFormat,
                      const std::vector<int16_t>& samples, int channels, int rate) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
  if (!encoder) return {};
  // This sets libav's logging level for the whole process, not only for this call.
  av_log_set_level(AV_LOG_QUIET);
  MemoryFile file;
  Bytes result;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(65536));
  // Write flag 1 with no read callback. If this allocation fails, ioBuffer is freed on its own
  // further down.
  AVIOContext* io = avio_alloc_context(ioBuffer, 65536, 1, &file, nullptr, &AvWrite, &AvSeek);
  // A failed allocation skips encoding but still reaches the cleanup below.
  bool ok = codec && frame && packet && io && avformat_alloc_output_context2(&format, nullptr, container, nullptr) >= 0;
  AVStream* stream = ok ? avformat_new_stream(format, nullptr) : nullptr;
  if (ok && stream) {
    format->pb = io;
    codec->sample_rate = rate;
    codec->sample_fmt = sampleFormat;
    av_channel_layout_default(&codec->ch_layout, channels);
    codec->bit_rate = 128000;
    codec->time_base = AVRational{1, rate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(codec, encoder, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
    // Both time bases are 1/rate, so pts counts samples per channel.
    stream->time_base = AVRational{1, rate};
    ok = ok && avformat_write_header(format, nullptr) >= 0;
    // An encoder that reports no fixed frame size gets chunks of 1152.
    const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1152;
    // Integer division: trailing samples that do not fill a whole frame are not encoded.
    const int total = static_cast<int>(samples.size()) / channels;
    // Collects every packet that is ready; any non-zero receive result ends the loop.
    auto drain = [&] {
      while (ok && avcodec_receive_packet(codec, packet) == 0) {
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        ok = av_interleaved_write_frame(format, packet) >= 0;
      }
    };
    for (int at = 0; ok && at < total; at += frameSize) {
      // The last chunk is shorter: with 2500 frames and a size of 1024, the chunks are 1024, 1024
      // and 452.
      const int n = std::min(frameSize, total - at);
      av_frame_unref(frame);
      frame->nb_samples = n;
      frame->format = sampleFormat;
      frame->sample_rate = rate;
      av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
      frame->pts = at;
      if (av_frame_get_buffer(frame, 0) < 0) {
        ok = false;
        break;
      }
      for (int i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
          const int16_t v = samples[static_cast<size_t>(at + i) * channels + c];
          // Planar float uses one plane per channel scaled by 1/32768, so -32768 becomes -1.0.
          // Interleaved s16 fills plane 0.
          if (sampleFormat == AV_SAMPLE_FMT_FLTP) reinterpret_cast<float*>(frame->extended_data[c])[i] = v / 32768.0f;
          else reinterpret_cast<int16_t*>(frame->extended_data[0])[i * channels + c] = v;
        }
      }
      ok = avcodec_send_frame(codec, frame) >= 0;
      drain();
    }
    if (ok) {
      // A null frame puts the encoder into draining, so its delayed packets are written before the
      // trailer.
      avcodec_send_frame(codec, nullptr);
      drain();
      ok = av_write_trailer(format) >= 0;
    }
    // Pushes the buffered bytes into file before they are copied out.
    avio_flush(io);
    if (ok) result = file.bytes;
  }
  if (format) {
    // pb is detached so that io is freed only by the code below.
    format->pb = nullptr;
    avformat_free_context(format);
  }
  if (io) {
    // io->buffer rather than ioBuffer, because the context may have replaced its buffer.
    av_freep(&io->buffer);
    avio_context_free(&io);
  } else {
    av_free(ioBuffer);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  return result;
}

}  // namespace

Bytes EncodeCompressedWave(WaveCodec codec, const std::vector<int16_t>& samples, int channels, int rate) {
  MemoryFile file;
  SF_VIRTUAL_IO io{&SfLength, &SfSeek, &SfRead, &SfWrite, &SfTell};
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SubtypeOf(codec);
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!f) return {};
  const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
  // ok needs every frame written; sf_close still runs and finishes the file before its bytes are
  // returned.
  const bool ok = sf_writef_short(f, samples.data(), frames) == frames;
  sf_close(f);
  return ok ? file.bytes : Bytes{};
}

Bytes EncodeMp3(const std::vector<int16_t>& samples, int channels, int rate, int kbps) {
  lame_global_flags* gf = lame_init();
  if (!gf) return {};
  lame_set_num_channels(gf, channels);
  lame_set_in_samplerate(gf, rate);
  lame_set_out_samplerate(gf, rate);
  lame_set_brate(gf, kbps);
  lame_set_mode(gf, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_bWriteVbrTag(gf, 0);
  lame_set_quality(gf, 7);
  Bytes out;
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    return {};
  }
  const int frames = static_cast<int>(samples.size()) / channels;
  // Room for 1.25 x frames + 7200 bytes, plus a 16384-byte margin shared with the flush.
  std::vector<unsigned char> buffer(static_cast<size_t>(frames) * 5 / 4 + 7200 + 16384);
  // For mono the same samples are passed as both the left and the right channel.
  int n = channels == 1 ? lame_encode_buffer(gf, samples.data(), samples.data(), frames, buffer.data(), static_cast<int>(buffer.size()))
                        : lame_encode_buffer_interleaved(gf, const_cast<short*>(samples.data()), frames, buffer.data(),
                                                         static_cast<int>(buffer.size()));
  // A negative count is an error code and adds nothing.
  if (n >= 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  n = lame_encode_flush(gf, buffer.data(), static_cast<int>(buffer.size()));
  if (n >= 0) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  lame_close(gf);
  return out;
}

// ID3v2.3 header: flags 0, then the size as four 7-bit bytes, then size zero bytes. A size of 300
// is written 0, 0, 2, 44.
Bytes Id3v2Tag(uint32_t size) {
  Bytes tag = {'I', 'D', '3', 3, 0, 0};
  for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<uint8_t>((size >> shift) & 0x7F));
  tag.resize(10 + size, 0);
  return tag;
}

// A 128-byte ID3v1 tag: "TAG", the title "title", all other bytes zero.
Bytes Id3v1Tag() {
  Bytes tag(128, 0);
  std::memcpy(tag.data(), "TAG", 3);
  std::memcpy(tag.data() + 3, "title", 5);
  // Bytes that would parse as an invalid frame header if the tag were scanned.
  tag[40] = 0xFF;
  tag[41] = 0xFF;
  tag[42] = 0xFF;
  tag[43] = 0xFF;
  return tag;
}

Bytes EncodeFlac(const std::vector<int16_t>& samples, int channels, int rate) {
  return EncodeWithLibav("flac", "flac", AV_SAMPLE_FMT_S16, samples, channels, rate);
}

// AAC takes planar float samples here and goes into libavformat's "ipod" muxer; FLAC above keeps
// interleaved 16-bit.
Bytes EncodeM4aAac(const std::vector<int16_t>& samples, int channels, int rate) {
  return EncodeWithLibav("aac", "ipod", AV_SAMPLE_FMT_FLTP, samples, channels, rate);
}

// True when the linked libavcodec has no encoder by that name.
bool EncoderMissing(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) == nullptr; }

}  // namespace sound_kit
