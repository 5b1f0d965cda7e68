// "msacm32.dll": conversion streams. Each stream owns its own decoder: libavcodec for the WAVE tags (one
// source block a packet), libmpg123 in feed mode for MP3 with gapless trimming off and the info frame decoded
// as audio, so that every frame the caller counted comes out as its samples.
#include "platform/audio/msacm_codec.h"
#include "platform/include/platform_modules.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Only the block-based tags map to a decoder; any other tag yields AV_CODEC_ID_NONE, for which no
// decoder is found and OpenCodec fails.
AVCodecID CodecFor(WORD tag) {
  switch (tag) {
    case WAVE_FORMAT_ADPCM: return AV_CODEC_ID_ADPCM_MS;
    case WAVE_FORMAT_IMA_ADPCM: return AV_CODEC_ID_ADPCM_IMA_WAV;
    case WAVE_FORMAT_ALAW: return AV_CODEC_ID_PCM_ALAW;
    case WAVE_FORMAT_MULAW: return AV_CODEC_ID_PCM_MULAW;
    case WAVE_FORMAT_GSM610: return AV_CODEC_ID_GSM_MS;
    default: return AV_CODEC_ID_NONE;
  }
}

// Used both by acmStreamClose and to undo a half-built stream in acmStreamOpen; the libavcodec
// free calls accept members that are still null and clear them.
void FreeStream(HACMSTREAM s) {
  if (!s) return;
  avcodec_free_context(&s->codec);
  av_packet_free(&s->packet);
  av_frame_free(&s->frame);
  if (s->mpeg) mpg123_delete(s->mpeg);
  delete s;
}

bool OpenCodec(HACMSTREAM s) {
  // Damaged blocks are an answer here, not news: FFmpeg's own log stays quiet.
  av_log_set_level(AV_LOG_QUIET);
  const AVCodec* decoder = avcodec_find_decoder(CodecFor(s->layout.tag));
  if (!decoder) return false;
  s->codec = avcodec_alloc_context3(decoder);
  s->packet = av_packet_alloc();
  s->frame = av_frame_alloc();
  if (!s->codec || !s->packet || !s->frame) return false;
  // Set before avcodec_open2, which reads them; 8 coded bits for A-law and µ-law, 4 for the other
  // tags.
  s->codec->sample_rate = static_cast<int>(s->layout.rate);
  av_channel_layout_default(&s->codec->ch_layout, s->layout.channels);
  s->codec->block_align = static_cast<int>(s->layout.blockBytes);
  s->codec->bits_per_coded_sample = s->layout.tag == WAVE_FORMAT_ALAW || s->layout.tag == WAVE_FORMAT_MULAW ? 8 : 4;
  if (!s->extra.empty()) {
    // libavcodec expects extradata followed by AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes; the
    // context then owns the buffer and avcodec_free_context releases it.
    s->codec->extradata = static_cast<uint8_t*>(av_mallocz(s->extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!s->codec->extradata) return false;
    std::memcpy(s->codec->extradata, s->extra.data(), s->extra.size());
    s->codec->extradata_size = static_cast<int>(s->extra.size());
  }
  return avcodec_open2(s->codec, decoder, nullptr) == 0;
}

bool OpenMpeg(HACMSTREAM s) {
  static std::once_flag once;
  // mpg123_init runs once per process, however many streams open, even from several threads.
  std::call_once(once, [] { mpg123_init(); });
  int error = 0;
  s->mpeg = mpg123_new(nullptr, &error);
  if (!s->mpeg) return false;
  mpg123_param(s->mpeg, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(s->mpeg, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0);
  // Clearing every output format first leaves only the one added next, so the decoder can only
  // produce the 16-bit rate and channel layout that acmStreamOpen required of the destination.
  mpg123_format_none(s->mpeg);
  const int channels = s->layout.channels == 1 ? MPG123_MONO : MPG123_STEREO;
  if (mpg123_format(s->mpeg, static_cast<long>(s->layout.rate), channels, MPG123_ENC_SIGNED_16) != MPG123_OK) return false;
  return mpg123_open_feed(s->mpeg) == MPG123_OK;
}

// Appends a decoded frame as interleaved 16-bit samples.
void AppendFrame(const AVFrame* f, int channels, std::vector<BYTE>& out) {
  // Planar frames keep a plane per channel, packed ones interleave in plane 0: in stereo, sample 3
  // of channel 1 is plane 1 index 3, or plane 0 index 7. 32-bit samples keep their top 16 bits,
  // unhandled formats write silence, bytes go out low first.
  const int n = f->nb_samples;
  const auto fmt = static_cast<AVSampleFormat>(f->format);
  const bool planar = av_sample_fmt_is_planar(fmt) != 0;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(n) * channels * 2);
  BYTE* dst = out.data() + at;
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < channels; ++c) {
      int v = 0;
      const int plane = planar ? c : 0;
      const int index = planar ? i : i * channels + c;
      switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(f->extended_data[plane])[index]; break;
        case AV_SAMPLE_FMT_S32: v = reinterpret_cast<const int32_t*>(f->extended_data[plane])[index] >> 16; break;
        case AV_SAMPLE_FMT_FLT: {
          const float x = reinterpret_cast<const float*>(f->extended_data[plane])[index] * 32768.0f;
          v = static_cast<int>(std::clamp(x, -32768.0f, 32767.0f));
          break;
        }
        default: v = 0; break;
      }
      *dst++ = static_cast<BYTE>(v & 0xFF);
      *dst++ = static_cast<BYTE>((v >> 8) & 0xFF);
    }
  }
}

// Decodes one packet of source bytes into out; false when the decoder refuses it.
bool DecodePacket(HACMSTREAM s, const BYTE* data, size_t bytes, std::vector<BYTE>& out) {
  // The packet borrows the caller's bytes without a copy, so it is only used within this call.
  s->packet->data = const_cast<BYTE*>(data);
  s->packet->size = static_cast<int>(bytes);
  if (avcodec_send_packet(s->codec, s->packet) < 0) return false;
  // Every frame the packet yields is drained before the next send; the loop ends on the first
  // nonzero return.
  while (avcodec_receive_frame(s->codec, s->frame) == 0) {
    AppendFrame(s->frame, s->layout.channels, out);
    av_frame_unref(s->frame);
  }
  return true;
}

DWORD TakePending(HACMSTREAM s, BYTE* dst, DWORD room) {
  // pendingTaken marks how much of pending has gone out already; once all of it has, the buffer is
  // emptied and the mark reset.
  const size_t left = s->pending.size() - s->pendingTaken;
  const DWORD n = static_cast<DWORD>(std::min<size_t>(left, room));
  // An empty pending buffer has no data pointer, and memcpy may not be handed null even for 0 bytes.
  if (n != 0) std::memcpy(dst, s->pending.data() + s->pendingTaken, n);
  s->pendingTaken += n;
  if (s->pendingTaken == s->pending.size()) {
    s->pending.clear();
    s->pendingTaken = 0;
  }
  return n;
}

void ConvertMpeg(HACMSTREAM s, ACMSTREAMHEADER* h) {
  // Leftovers from earlier calls go out first so the audio stays in order.
  DWORD made = TakePending(s, h->pbDst, h->cbDstLength);
  // New source is fed only while room remains; otherwise cbSrcLengthUsed stays 0. When fed, all of
  // it counts as used, as mpg123 keeps what it has not decoded yet.
  if (made < h->cbDstLength && h->cbSrcLength > 0) {
    mpg123_feed(s->mpeg, h->pbSrc, h->cbSrcLength);
    h->cbSrcLengthUsed = h->cbSrcLength;
    for (;;) {
      off_t frameNumber = 0;
      unsigned char* audio = nullptr;
      size_t bytes = 0;
      const int r = mpg123_decode_frame(s->mpeg, &frameNumber, &audio, &bytes);
      if (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
        // Straight into the destination while it has room and nothing waits before it; the rest waits.
        size_t direct = 0;
        if (s->pending.empty()) {
          direct = std::min<size_t>(bytes, h->cbDstLength - made);
          if (direct != 0) std::memcpy(h->pbDst + made, audio, direct);
          made += static_cast<DWORD>(direct);
        }
        // Once anything is pending, whole frames go after it, so no frame overtakes an earlier
        // one.
        if (bytes > direct) s->pending.insert(s->pending.end(), audio + direct, audio + bytes);
        continue;
      }
      // MPG123_NEED_MORE waits for the next feed; a damaged frame is skipped by the decoder's own resync.
      if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
      // The loop ends on need-more, done, or an error with a set error code; any other result
      // tries the next frame.
      if (r == MPG123_ERR && mpg123_errcode(s->mpeg) != MPG123_OK) break;
    }
    made += TakePending(s, h->pbDst + made, h->cbDstLength - made);
  }
  h->cbDstLengthUsed = made;
}

void ConvertBlocks(HACMSTREAM s, ACMSTREAMHEADER* h, bool blockAlign) {
  const msacm::SourceLayout& l = s->layout;
  const size_t blockOut = static_cast<size_t>(l.samplesPerBlock) * l.channels * 2;
  // Whole blocks limited by both buffers: IMA mono 256-byte blocks give 1010 PCM bytes each, so
  // 1000 source and 4096 destination bytes allow min(3, 4) = 3.
  size_t blocks = std::min<size_t>(h->cbSrcLength / l.blockBytes, h->cbDstLength / blockOut);
  // Without block alignment a final partial block is decoded too, when its whole output fits.
  size_t tail = 0;
  // A tail is taken only when the source, not the destination, set the limit: above, the tail is
  // 232 bytes and 4 * 1010 = 4040 fits in 4096, so it is kept.
  if (!blockAlign && blocks == h->cbSrcLength / l.blockBytes) {
    tail = h->cbSrcLength - blocks * l.blockBytes;
    if ((blocks + 1) * blockOut > h->cbDstLength) tail = 0;
  }
  // A-law and µ-law blocks are single sample frames: decode them in one packet.
  const size_t perPacket = l.samplesPerBlock == 1 ? std::max<size_t>(blocks, 1) : 1;
  std::vector<BYTE> out;
  size_t used = 0;
  // A refused packet stops the loop, and used then counts only the blocks that decoded.
  while (used / l.blockBytes < blocks) {
    const size_t count = std::min(perPacket, blocks - used / l.blockBytes);
    if (!DecodePacket(s, h->pbSrc + used, count * l.blockBytes, out)) break;
    used += count * l.blockBytes;
  }
  // The tail is tried only after every whole block decoded.
  if (tail && used == blocks * l.blockBytes && DecodePacket(s, h->pbSrc + used, tail, out)) used += tail;
  // Output past the destination length is not kept for a later call.
  const size_t made = std::min<size_t>(out.size(), h->cbDstLength);
  if (made != 0) std::memcpy(h->pbDst, out.data(), made);
  h->cbSrcLengthUsed = static_cast<DWORD>(used);
  h->cbDstLengthUsed = static_cast<DWORD>(made);
}

}  // namespace

namespace win {

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, WAVEFORMATEX* source, WAVEFORMATEX* destination, void*,
                       DWORD_PTR, DWORD_PTR, DWORD flags) {
  if (stream) *stream = nullptr;
  if (!source || !destination) return MMSYSERR_INVALPARAM;
  msacm::SourceLayout layout;
  if (!msacm::DescribeSource(source, &layout)) return ACMERR_NOTPOSSIBLE;
  const WAVEFORMATEX pcm = msacm::SuggestedPcm(layout);
  // The destination must be the suggested PCM exactly; no resampling or channel change is offered.
  if (destination->wFormatTag != WAVE_FORMAT_PCM || destination->nChannels != pcm.nChannels ||
      destination->nSamplesPerSec != pcm.nSamplesPerSec || destination->wBitsPerSample != 16 ||
      destination->nBlockAlign != pcm.nBlockAlign) {
    return ACMERR_NOTPOSSIBLE;
  }
  // A query answers from the formats alone, so it needs no handle and builds no stream.
  if (flags & ACM_STREAMOPENF_QUERY) return MMSYSERR_NOERROR;
  if (!stream) return MMSYSERR_INVALPARAM;
  auto* s = new HACMSTREAM__;
  s->layout = layout;
  // The cbSize specific bytes after the format become the decoder's set-up data.
  if (layout.tag != WAVE_FORMAT_MPEGLAYER3) s->extra.assign(WaveFormatExtra(source), WaveFormatExtra(source) + source->cbSize);
  const bool ok = layout.tag == WAVE_FORMAT_MPEGLAYER3 ? OpenMpeg(s) : OpenCodec(s);
  if (!ok) {
    FreeStream(s);
    return ACMERR_NOTPOSSIBLE;
  }
  *stream = s;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD) {
  if (!stream) return MMSYSERR_INVALHANDLE;
  FreeStream(stream);
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
  if (!stream) return MMSYSERR_INVALHANDLE;
  // Preparing checks the buffers and sets the prepared flag, replacing any earlier status, DONE
  // included.
  if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER) || !header->pbSrc || header->cbSrcLength == 0 ||
      !header->pbDst || header->cbDstLength == 0) {
    return MMSYSERR_INVALPARAM;
  }
  header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (!header) return MMSYSERR_INVALPARAM;
  if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  // Used counts start at zero, so a call that decodes nothing reports nothing used; DONE is set
  // either way.
  header->cbSrcLengthUsed = 0;
  header->cbDstLengthUsed = 0;
  if (stream->layout.tag == WAVE_FORMAT_MPEGLAYER3) ConvertMpeg(stream, header);
  else ConvertBlocks(stream, header, (flags & ACM_STREAMCONVERTF_BLOCKALIGN) != 0);
  header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (!header) return MMSYSERR_INVALPARAM;
  if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  header->fdwStatus &= ~(ACMSTREAMHEADER_STATUSF_PREPARED | ACMSTREAMHEADER_STATUSF_DONE);
  return MMSYSERR_NOERROR;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(MsacmStreamExports, PLATFORM_EXPORT_FN(acmStreamOpen), PLATFORM_EXPORT_FN(acmStreamClose),
                        PLATFORM_EXPORT_FN(acmStreamPrepareHeader), PLATFORM_EXPORT_FN(acmStreamConvert),
                        PLATFORM_EXPORT_FN(acmStreamUnprepareHeader));
