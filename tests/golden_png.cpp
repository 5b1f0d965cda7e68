/*
 * Writes and reads the golden images of graphics tests as 8-bit RGB PNGs through zlib.
 * EncodeRgbPng packs each 0x00RRGGBB pixel into three bytes behind a zero filter byte per row,
 * compresses that at level 9 and wraps it in IHDR, IDAT and IEND chunks. DecodeRgbPng reads only
 * that exact layout back: IHDR right after the signature, then a single IDAT. MatchesGoldenPng
 * either rewrites the fixture from a frame or decodes it and compares it with the frame pixel by
 * pixel.
 */
#include "golden_png.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Big-endian, most significant byte first: 640 appends 00 00 02 80.
void Be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// A chunk is its data length, the four-letter type, the data, then a CRC-32 over type and data
// only, not the length.
void Chunk(std::string& png, const char* type, const std::string& data) {
  Be32(png, uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  Be32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

}  // namespace

std::string EncodeRgbPng(int width, int height, const std::vector<uint32_t>& pixels) {
  std::string raw;
  // Each row starts with filter type 0 (none), so a 2x1 image gives 1 + 2*3 = 7 raw bytes; the top
  // byte of every pixel is dropped.
  for (int y = 0; y < height; ++y) {
    raw += char(0);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      raw += char((p >> 16) & 0xFF);
      raw += char((p >> 8) & 0xFF);
      raw += char(p & 0xFF);
    }
  }
  // compressBound gives a size compress2 can always fill; packedSize then holds the real length,
  // which the resize keeps.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), 9);
  packed.resize(packedSize);
  std::string png = kSignature, header;
  Be32(header, uint32_t(width));
  Be32(header, uint32_t(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits per channel, RGB, no interlace
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  return png;
}

bool DecodeRgbPng(const std::string& png, int* width, int* height, std::vector<uint32_t>* pixels) {
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
  };
  // Offsets follow from the encoder's layout: 8 signature bytes, then IHDR's length and type
  // (8..15), its 13 data bytes (width at 16, height at 20) and CRC, so the IDAT chunk starts at
  // 33; 45 is 33 plus an empty chunk's 12 bytes. CRCs are not checked.
  if (png.size() < 45 || png.compare(0, 8, kSignature) != 0) return false;
  const int w = int(be32(16)), h = int(be32(20));
  // The 4096 bound keeps the raw buffer below about 50 MB for any header.
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;
  const size_t at = 33, length = be32(at);
  if (png.compare(at + 4, 4, "IDAT") != 0 || at + 8 + length > png.size()) return false;
  std::string raw(size_t(h) * (1 + 3 * size_t(w)), '\0');
  uLongf rawSize = uLongf(raw.size());
  // The inflated data must fill the buffer exactly, so a size that disagrees with the header
  // fails.
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(&png[at + 8]),
                 uLong(length)) != Z_OK ||
      rawSize != raw.size()) {
    return false;
  }
  pixels->assign(size_t(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    const char* row = &raw[size_t(y) * (1 + 3 * size_t(w))];
    // Only filter 0 is accepted, since that is all EncodeRgbPng writes.
    if (row[0] != 0) return false;
    for (int x = 0; x < w; ++x) {
      (*pixels)[size_t(y) * w + x] = uint32_t(uint8_t(row[1 + 3 * x])) << 16 |
                                     uint32_t(uint8_t(row[2 + 3 * x])) << 8 | uint32_t(uint8_t(row[3 + 3 * x]));
    }
  }
  *width = w;
  *height = h;
  return true;
}

::testing::AssertionResult MatchesGoldenPng(const std::string& name, int width, int height,
                                            const std::vector<uint32_t>& pixels) {
  const std::string path = std::string(ZARV_FIXTURES_DIR) + "/graphics/" + name + ".png";
  // With the variable set the fixture is rewritten from this frame and the check passes without
  // any comparison.
  if (std::getenv("ZARV_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << EncodeRgbPng(width, height, pixels);
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << path << " is missing; run with ZARV_UPDATE_GOLDEN=1, then look at it";
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int w = 0, h = 0;
  std::vector<uint32_t> golden;
  if (!DecodeRgbPng(png, &w, &h, &golden)) return ::testing::AssertionFailure() << path << " is no PNG of ours";
  if (w != width || h != height) {
    return ::testing::AssertionFailure() << "size " << width << "x" << height << ", golden " << w << "x" << h;
  }
  for (size_t i = 0; i < golden.size(); ++i) {
    if (golden[i] != pixels[i]) {
      // The actual frame goes to the current directory; the position is i % width, i / width, so i
      // = 1300 at width 640 reads (20, 2).
      std::ofstream(name + ".actual.png", std::ios::binary) << EncodeRgbPng(width, height, pixels);
      return ::testing::AssertionFailure() << "first difference at (" << i % width << ", " << i / width << "): 0x"
                                           << std::hex << pixels[i] << ", golden 0x" << golden[i];
    }
  }
  return ::testing::AssertionSuccess();
}
