// Writers of WAVE images and encoders of Ogg Vorbis and Opus test sounds.
#include "tools/zarv-sound/sound_writer.h"

#include <opusenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sound_kit {

// Only the low 16 bits are written, low byte first; PutLe32 and PutLe64 build on this by writing
// the low half before the high half.
void PutLe16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(Bytes& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}
void PutLe64(Bytes& out, uint64_t v) {
  PutLe32(out, static_cast<uint32_t>(v));
  PutLe32(out, static_cast<uint32_t>(v >> 32));
}

// Writes the 16 bytes of the common fields in file order; the resize then zero-fills any extra
// length, such as the 2-byte extension size of an 18-byte body.
Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond, uint16_t blockAlign,
              uint16_t bits, size_t bodyBytes) {
  Bytes b;
  PutLe16(b, tag);
  PutLe16(b, channels);
  PutLe32(b, rate);
  PutLe32(b, bytesPerSecond);
  PutLe16(b, blockAlign);
  PutLe16(b, bits);
  b.resize(bodyBytes, 0);
  return b;
}

Bytes FmtBodyFor(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t bodyBytes) {
  // Both derived fields follow from channels and bits: 2 channels of 16 bits give a block align of
  // 4 and, at 44100 Hz, 176400 bytes per second.
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  return FmtBody(tag, channels, rate, block * rate, block, bits, bodyBytes);
}

Bytes SmplBody(uint32_t loopStart, uint32_t loopEnd, size_t bodyBytes) {
  // Manufacturer, product, sample period, unity note, pitch fraction, SMPTE format and offset, loop count,
  // sampler data; then one loop record: identifier, type, start, end, fraction, play count.
  Bytes b;
  for (int i = 0; i < 7; ++i) PutLe32(b, 0);
  // Loop count 1, then the sampler data length and the loop record's identifier and type, all
  // zero.
  PutLe32(b, 1);
  PutLe32(b, 0);
  PutLe32(b, 0);
  PutLe32(b, 0);
  PutLe32(b, loopStart);
  PutLe32(b, loopEnd);
  // Fraction and play count zero; fifteen fields of four bytes make the 60 bytes of the default
  // body.
  PutLe32(b, 0);
  PutLe32(b, 0);
  b.resize(bodyBytes, 0);
  return b;
}

Bytes Ds64Body(uint64_t riffSize, uint64_t dataSize, uint64_t sampleCount) {
  Bytes b;
  PutLe64(b, riffSize);
  PutLe64(b, dataSize);
  PutLe64(b, sampleCount);
  // Three 8-byte sizes plus this zero table count make 28 bytes.
  PutLe32(b, 0);
  return b;
}

Bytes WaveImage(const std::vector<WaveChunk>& chunks, bool rf64) {
  Bytes body;
  for (const WaveChunk& c : chunks) {
    // An id shorter than four characters is padded with spaces and anything past four is dropped,
    // so every chunk header stays eight bytes.
    for (size_t i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(i < c.id.size() ? c.id[i] : ' '));
    // A stated size changes only the header field; the whole body is still written, which is how
    // lying chunks are made.
    PutLe32(body, c.statedSize ? *c.statedSize : static_cast<uint32_t>(c.body.size()));
    body.insert(body.end(), c.body.begin(), c.body.end());
    if (c.padded && (c.body.size() & 1)) body.push_back(0);
  }
  Bytes out;
  out.reserve(body.size() + 12);
  for (char ch : std::string(rf64 ? "RF64" : "RIFF")) out.push_back(static_cast<uint8_t>(ch));
  // The RIFF size counts the "WAVE" id plus every chunk, pad bytes included. RF64 stores all ones
  // here, so the real sizes must come from a ds64 chunk the caller places first.
  PutLe32(out, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(body.size() + 4));
  for (char ch : std::string("WAVE")) out.push_back(static_cast<uint8_t>(ch));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const uint8_t* pcm, size_t bytes) {
  // Tag 1 is integer PCM; the fmt fields are derived from channels and bits as in FmtBodyFor.
  return WaveImage({{"fmt ", FmtBodyFor(1, channels, rate, bits)}, {"data", Bytes(pcm, pcm + bytes)}});
}

Bytes Int16Bytes(const std::vector<int16_t>& samples) {
  Bytes b;
  b.reserve(samples.size() * 2);
  for (int16_t s : samples) PutLe16(b, static_cast<uint16_t>(s));
  return b;
}

std::vector<int16_t> SineTone(int channels, int rate, int frames) {
  std::vector<int16_t> s(static_cast<size_t>(channels) * frames);
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      // Channel 0 plays 440 Hz, channel 1 880 Hz and so on, at amplitude 12000, well below the
      // 16-bit limit.
      const double hz = 440.0 * (c + 1);
      s[static_cast<size_t>(f) * channels + c] =
          static_cast<int16_t>(12000.0 * std::sin(2.0 * 3.14159265358979 * hz * f / rate));
    }
  }
  return s;
}

namespace {

void AppendPage(Bytes& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// libopusenc hands over each stretch of finished Ogg data here; returning 0 reports success.
int AppendOpusBytes(void* user, const unsigned char* data, opus_int32 length) {
  Bytes* out = static_cast<Bytes*>(user);
  out->insert(out->end(), data, data + length);
  return 0;
}

int CloseOpusOutput(void*) { return 0; }

}  // namespace

Bytes EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate,
                      const std::vector<std::string>& comments) {
  Bytes out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // VBR at quality 0.1; an unsupported channel count or rate fails here and yields an empty image.
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.1f) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const std::string& c : comments) vorbis_comment_add(&vc, c.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&vd, &vc, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &commentHeader);
  ogg_stream_packetin(&os, &codeHeader);
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) AppendPage(out, page);

  // Moves every complete block through analysis and the bitrate manager into the stream; pageout
  // only returns full pages, and the rest waits for later packets or the final flush.
  auto drain = [&] {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) AppendPage(out, page);
      }
    }
  };
  const size_t frames = samples.size() / channels;
  constexpr size_t kChunkFrames = 1024;
  for (size_t at = 0; at < frames; at += kChunkFrames) {
    const size_t n = std::min(kChunkFrames, frames - at);
    float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
    for (size_t f = 0; f < n; ++f) {
      // Scaling by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
      for (int c = 0; c < channels; ++c) buffer[c][f] = samples[(at + f) * channels + c] / 32768.0f;
    }
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    drain();
  }
  // Writing zero frames marks the end of the input, so the last drain emits the final packets and
  // the flush emits the partial last page.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &page)) AppendPage(out, page);

  // Released in the reverse order of their set-up.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

Bytes EncodeOpus(const std::vector<int16_t>& samples, int channels, int rate, const std::vector<std::string>& comments) {
  Bytes out;
  OggOpusComments* tags = ope_comments_create();
  if (!tags) return out;
  for (const std::string& c : comments) {
    const size_t eq = c.find('=');
    // A comment without '=' has no tag name and is skipped.
    if (eq == std::string::npos) continue;
    ope_comments_add(tags, c.substr(0, eq).c_str(), c.substr(eq + 1).c_str());
  }
  OpusEncCallbacks callbacks = {AppendOpusBytes, CloseOpusOutput};
  int error = 0;
  OggOpusEnc* encoder =
      ope_encoder_create_callbacks(&callbacks, &out, tags, rate, channels, channels > 2 ? 1 : 0, &error);
  if (!encoder) {
    ope_comments_destroy(tags);
    return Bytes();
  }
  const int frames = static_cast<int>(samples.size() / channels);
  // The drain runs only if the write succeeded; unless both succeed, the partial output is dropped
  // and an empty image is returned.
  bool ok = ope_encoder_write(encoder, samples.data(), frames) == OPE_OK && ope_encoder_drain(encoder) == OPE_OK;
  ope_encoder_destroy(encoder);
  ope_comments_destroy(tags);
  return ok ? out : Bytes();
}

}  // namespace sound_kit
