// Writes Ogg Theora movies for tests and benchmarks. Frame k of the default pattern has a flat luma that encodes k
// (MovieFixtureLuma) and the area outside the picture region is white, so that a reader that shows the wrong
// frame or the padding is caught by one pixel. Its chroma carries a small texture that stays the same in every
// frame: libtheora codes wholly flat frames as keyframes only, and the readers' keyframe handling needs frames
// between keyframes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct THEORA_WRITER_OPTIONS {
  int pictureWidth = 32;
  int pictureHeight = 32;
  int pictureX = 0;  // picture offset inside the coded frame, from its top-left corner
  int pictureY = 0;
  int frameCount = 12;
  int fpsNumerator = 10;
  int fpsDenominator = 1;
  int keyframeInterval = 4;
  int chroma = 0;  // 0 4:2:0, 2 4:2:2, 3 4:4:4 (libtheora's pixel format numbers)
  int quality = 63;
  // Data pages are flushed after these numbers of packets, taken in turn (1, 3, 1, 3, ...).
  std::vector<int> packetsPerPage{1, 3};
  // Granule positions written with their keyframe number and offset multiplied by this, so that the stamped
  // frames name later time frames and leave time frames that no packet names (1: as encoded).
  int granuleScale = 1;
  bool withVorbis = false;  // a Vorbis stream whose beginning page comes first and whose pages interleave
  // Sample (frame, plane 0 Y / 1 U / 2 V, x, y) in the plane's own coordinates of the coded frame; empty: the
  // flat pattern above.
  std::function<uint8_t(int frame, int plane, int x, int y)> sample;
};

// The Theora stream's serial number in the written files.
inline constexpr uint32_t kTheoraWriterSerial = 0x7E0A;
// The granule shift of the written streams.
inline constexpr int kTheoraWriterGranuleShift = 6;

// Luma of frame k in the flat pattern (k = 0..14).
inline int MovieFixtureLuma(int frame) { return 40 + 12 * frame; }
// Luma of the area outside the picture in the flat pattern.
inline constexpr int kMovieFixturePaddingLuma = 235;
// Chroma of the flat pattern at a sample of plane 1 (U) or 2 (V): 120 to 136.
inline int MovieFixtureChroma(int plane, int x, int y) { return 128 + ((x * 7 + y * 13 + plane * 3) % 5 - 2) * 4; }

// The whole Ogg file; empty when the encoder refuses the options.
std::vector<uint8_t> WriteTheoraMovie(const THEORA_WRITER_OPTIONS& options);

// One Ogg page of a file as the tests check indexes against it.
struct OGG_PAGE_INFO {
  uint64_t offset;
  uint32_t serial;
  int64_t granule;
  int bos;
  int completedPackets;  // packets that end on this page
};
// The pages of an Ogg file, read field by field from the bytes.
std::vector<OGG_PAGE_INFO> ListOggPages(const std::vector<uint8_t>& file);
