// A picture the imaging decoders made: either indices with the BGRA colour of each index (GIF), or BGRA rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

// The largest picture a decoder makes (1 GiB of BGRA), whatever a file's header claims.
inline constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 30;

struct Picture {
  uint32_t width = 0, height = 0;
  bool indexed = false;
  std::vector<uint8_t> indices;  // indexed: width * height
  uint8_t palette[256][4] = {};  // indexed: blue, green, red, alpha
  std::vector<uint8_t> bgra;     // not indexed: width * 4 bytes a row, top row first
};

// Whether width x height BGRA pixels stay within kMaxPixelBytes (and are not empty).
inline bool PictureSizeAllowed(uint64_t width, uint64_t height) {
  return width != 0 && height != 0 && width * height <= kMaxPixelBytes / 4;
}

// Each decoder: false when the bytes are not its format or do not decode.
bool DecodeGif(const uint8_t* data, size_t size, Picture* picture);
bool DecodeIcon(const uint8_t* data, size_t size, Picture* picture);
bool DecodeTiff(const uint8_t* data, size_t size, Picture* picture);

}  // namespace imaging
