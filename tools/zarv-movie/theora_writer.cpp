/*
 * Builds a whole Ogg Theora file in memory, optionally with an interleaved Vorbis sound stream.
 * WriteTheoraMovie first writes the beginning pages (the Vorbis one ahead of the Theora one), then
 * the other header pages of both streams. It then encodes the frames, flushing a Theora page after
 * a chosen number of packets and feeding Vorbis a matching span of samples after each flush, so
 * the data pages of the two streams alternate. VorbisSide holds the Vorbis encoder state, and its
 * Start must precede its other calls. ListOggPages reads the page headers back from the bytes for
 * the tests.
 */
#include "tools/zarv-movie/theora_writer.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int kVorbisSerial = 0x50B1;
constexpr int kVorbisRate = 8000;

// libogg keeps a page's header and body in separate buffers, and the page on disk is one followed
// by the other.
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// A flush forces out even a partial page, so callers use it to end a page right after a chosen
// packet.
void FlushAll(std::vector<uint8_t>& out, ogg_stream_state* stream) {
  ogg_page page;
  while (ogg_stream_flush(stream, &page) > 0) AppendPage(out, page);
}

// The sound beside the picture: a quiet tone, encoded as the frames go so that its pages interleave.
class VorbisSide {
 public:
  bool Start() {
    vorbis_info_init(&info_);
    // Mono sound at 8000 Hz with VBR quality 0.1.
    if (vorbis_encode_init_vbr(&info_, 1, kVorbisRate, 0.1f) != 0) return false;
    vorbis_comment_init(&comment_);
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    ogg_stream_init(&stream_, kVorbisSerial);
    ogg_packet id, comment, code;
    // All three headers are queued here; WriteFirstPage takes the page holding the first one and
    // WriteHeaderPages flushes the rest.
    vorbis_analysis_headerout(&dsp_, &comment_, &id, &comment, &code);
    ogg_stream_packetin(&stream_, &id);
    ogg_stream_packetin(&stream_, &comment);
    ogg_stream_packetin(&stream_, &code);
    started_ = true;
    return true;
  }
  // The beginning page (the identification header alone).
  void WriteFirstPage(std::vector<uint8_t>& out) {
    ogg_page page;
    if (ogg_stream_pageout(&stream_, &page) > 0) AppendPage(out, page);
  }
  void WriteHeaderPages(std::vector<uint8_t>& out) { FlushAll(out, &stream_); }
  // Encodes `samples` more samples (or ends the stream for 0) and writes the pages that are complete.
  void Feed(std::vector<uint8_t>& out, int samples, bool flush) {
    if (samples > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp_, samples);
      // The phase continues from written_, so the tone runs on across calls without a jump.
      for (int i = 0; i < samples; ++i) buffer[0][i] = 0.1f * std::sin(static_cast<float>(written_ + i) * 0.05f);
      written_ += samples;
    }
    // A count of 0 marks the end of the sound, which makes the encoder give out its last blocks.
    vorbis_analysis_wrote(&dsp_, samples);
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
      vorbis_analysis(&block_, nullptr);
      vorbis_bitrate_addblock(&block_);
      while (vorbis_bitrate_flushpacket(&dsp_, &packet)) ogg_stream_packetin(&stream_, &packet);
    }
    ogg_page page;
    if (flush) {
      FlushAll(out, &stream_);
    } else {
      while (ogg_stream_pageout(&stream_, &page) > 0) AppendPage(out, page);
    }
  }
  ~VorbisSide() {
    // started_ stays false unless Start got past the encoder setup, so the clears below never run
    // on structs that were never set up.
    if (!started_) return;
    ogg_stream_clear(&stream_);
    vorbis_block_clear(&block_);
    vorbis_dsp_clear(&dsp_);
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }

 private:
  bool started_ = false;
  long written_ = 0;
  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_;
  vorbis_block block_;
  ogg_stream_state stream_;
};

uint8_t FlatSample(const THEORA_WRITER_OPTIONS& o, int frame, int plane, int x, int y) {
  // Chroma depends only on its position, so it is the same in every frame.
  if (plane != 0) return static_cast<uint8_t>(MovieFixtureChroma(plane, x, y));
  const bool inside = x >= o.pictureX && x < o.pictureX + o.pictureWidth && y >= o.pictureY &&
                      y < o.pictureY + o.pictureHeight;
  return static_cast<uint8_t>(inside ? MovieFixtureLuma(frame) : kMovieFixturePaddingLuma);
}

}  // namespace

std::vector<uint8_t> WriteTheoraMovie(const THEORA_WRITER_OPTIONS& o) {
  th_info info;
  th_info_init(&info);
  // The coded frame is rounded up to whole 16-pixel blocks covering the offset and the picture;
  // for example, a 20x10 picture at pictureX = 5 gives 25 → 32 wide and 10 → 16 high.
  info.frame_width = static_cast<ogg_uint32_t>((o.pictureX + o.pictureWidth + 15) & ~15);
  info.frame_height = static_cast<ogg_uint32_t>((o.pictureY + o.pictureHeight + 15) & ~15);
  info.pic_width = static_cast<ogg_uint32_t>(o.pictureWidth);
  info.pic_height = static_cast<ogg_uint32_t>(o.pictureHeight);
  info.pic_x = static_cast<ogg_uint32_t>(o.pictureX);
  info.pic_y = static_cast<ogg_uint32_t>(o.pictureY);
  info.fps_numerator = static_cast<ogg_uint32_t>(o.fpsNumerator);
  info.fps_denominator = static_cast<ogg_uint32_t>(o.fpsDenominator);
  info.aspect_numerator = 1;
  info.aspect_denominator = 1;
  info.colorspace = TH_CS_UNSPECIFIED;
  // The option's numbers are libtheora's pixel format values and pass through unchanged.
  info.pixel_fmt = static_cast<th_pixel_fmt>(o.chroma);
  info.target_bitrate = 0;
  info.quality = o.quality;
  info.keyframe_granule_shift = kTheoraWriterGranuleShift;
  th_enc_ctx* encoder = th_encode_alloc(&info);
  if (!encoder) {
    th_info_clear(&info);
    return {};
  }
  ogg_uint32_t keyframeFrequency = static_cast<ogg_uint32_t>(o.keyframeInterval);
  th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &keyframeFrequency, sizeof keyframeFrequency);

  std::vector<uint8_t> out;
  VorbisSide vorbis;
  if (o.withVorbis) {
    if (!vorbis.Start()) {
      th_encode_free(encoder);
      th_info_clear(&info);
      return {};
    }
    vorbis.WriteFirstPage(out);
  }
  ogg_stream_state stream;
  ogg_stream_init(&stream, static_cast<int>(kTheoraWriterSerial));
  th_comment comment;
  th_comment_init(&comment);
  ogg_packet packet;
  // The identification header alone on the beginning page, then the other two headers on their own pages.
  bool first = true;
  while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
    ogg_stream_packetin(&stream, &packet);
    // Theora's identification header is flushed alone so that it forms its own beginning page
    // right after the Vorbis one.
    if (first) FlushAll(out, &stream);
    first = false;
  }
  // Every beginning page comes before any other header page, as multiplexed Ogg streams require.
  if (o.withVorbis) vorbis.WriteHeaderPages(out);
  FlushAll(out, &stream);

  // 4:2:0 halves chroma both ways, 4:2:2 only across, and 4:4:4 neither; a 32x32 frame gets 16x16
  // or 16x32 or 32x32 chroma planes.
  const int hShift = o.chroma == TH_PF_444 ? 0 : 1;
  const int vShift = o.chroma == TH_PF_420 ? 1 : 0;
  const int width = static_cast<int>(info.frame_width), height = static_cast<int>(info.frame_height);
  std::vector<uint8_t> planes[3];
  th_ycbcr_buffer buffer;
  for (int p = 0; p < 3; ++p) {
    const int w = p == 0 ? width : width >> hShift, h = p == 0 ? height : height >> vShift;
    planes[p].resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    buffer[p].width = w;
    buffer[p].height = h;
    buffer[p].stride = w;
    buffer[p].data = planes[p].data();
  }
  // patternIndex walks packetsPerPage in a cycle, and onPage counts the packets queued since the
  // last flush.
  size_t patternIndex = 0;
  int onPage = 0;
  for (int k = 0; k < o.frameCount; ++k) {
    for (int p = 0; p < 3; ++p) {
      for (int y = 0; y < buffer[p].height; ++y) {
        for (int x = 0; x < buffer[p].width; ++x) {
          planes[p][static_cast<size_t>(y) * static_cast<size_t>(buffer[p].width) + static_cast<size_t>(x)] =
              o.sample ? o.sample(k, p, x, y) : FlatSample(o, k, p, x, y);
        }
      }
    }
    // If the encoder refuses a frame, the loop stops and the file ends with the frames encoded so
    // far.
    if (th_encode_ycbcr_in(encoder, buffer) != 0) break;
    // The last frame is passed with the end-of-stream flag, so its packets close the Theora
    // stream.
    while (th_encode_packetout(encoder, k == o.frameCount - 1, &packet) > 0) {
      // Packets without a granule position (-1) are left alone. Example with shift 6: keyframe 4
      // and offset 2 give 258, and a scale of 2 turns that into (8 << 6) | 4 = 516. The scaled
      // offset must stay below 64, or it spills into the keyframe bits.
      if (packet.granulepos >= 0 && o.granuleScale != 1) {
        const ogg_int64_t mask = (ogg_int64_t{1} << kTheoraWriterGranuleShift) - 1;
        const ogg_int64_t keyframe = packet.granulepos >> kTheoraWriterGranuleShift;
        const ogg_int64_t offset = packet.granulepos & mask;
        packet.granulepos = ((keyframe * o.granuleScale) << kTheoraWriterGranuleShift) | (offset * o.granuleScale);
      }
      ogg_stream_packetin(&stream, &packet);
      // With the default {1, 3}, pages end after packet 1, then after packets 2–4, then after
      // packet 5, and so on.
      const int perPage = o.packetsPerPage.empty() ? 1 : o.packetsPerPage[patternIndex % o.packetsPerPage.size()];
      if (++onPage >= perPage) {
        FlushAll(out, &stream);
        onPage = 0;
        ++patternIndex;
        // perPage frames last 8000 × fpsDenominator × perPage / fpsNumerator samples; at 10 fps
        // with 3 packets per page that is 2400.
        if (o.withVorbis) vorbis.Feed(out, kVorbisRate * o.fpsDenominator * perPage / o.fpsNumerator, false);
      }
    }
  }
  // The remaining Theora packets are flushed before the Vorbis stream is ended, so the last Vorbis
  // pages come after them.
  FlushAll(out, &stream);
  if (o.withVorbis) vorbis.Feed(out, 0, true);
  ogg_stream_clear(&stream);
  th_comment_clear(&comment);
  th_encode_free(encoder);
  th_info_clear(&info);
  return out;
}

std::vector<OGG_PAGE_INFO> ListOggPages(const std::vector<uint8_t>& file) {
  std::vector<OGG_PAGE_INFO> pages;
  size_t at = 0;
  // Each page header is 27 bytes: the capture pattern, version, flags at byte 5, the granule at
  // bytes 6–13, the serial at 14–17, and the segment count at 26, followed by the lacing table.
  // Scanning stops at the first offset that does not start a page.
  while (at + 27 <= file.size() && std::memcmp(&file[at], "OggS", 4) == 0) {
    OGG_PAGE_INFO page{};
    page.offset = at;
    // Flag 0x02 marks the beginning page of a stream.
    page.bos = (file[at + 5] & 2) != 0;
    uint64_t granule = 0;
    // The granule is little-endian, so it is assembled from byte 13 down to byte 6.
    for (int i = 7; i >= 0; --i) granule = (granule << 8) | file[at + 6 + static_cast<size_t>(i)];
    page.granule = static_cast<int64_t>(granule);
    page.serial = static_cast<uint32_t>(file[at + 14]) | static_cast<uint32_t>(file[at + 15]) << 8 |
                  static_cast<uint32_t>(file[at + 16]) << 16 | static_cast<uint32_t>(file[at + 17]) << 24;
    const size_t segments = file[at + 26];
    if (at + 27 + segments > file.size()) break;
    size_t body = 0;
    for (size_t s = 0; s < segments; ++s) {
      const uint8_t lacing = file[at + 27 + s];
      body += lacing;
      // A lacing value below 255 ends a packet; a table that ends in 255 leaves a packet running
      // on to the next page, and that packet is not counted here.
      if (lacing < 255) ++page.completedPackets;
    }
    pages.push_back(page);
    // The next page starts after this header, the lacing table, and the body, whose length is the
    // sum of the lacing values.
    at += 27 + segments + body;
  }
  return pages;
}
