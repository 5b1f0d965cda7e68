/*
 * Builds a PNG file from 0xRRGGBB-packed pixels. Each row gets filter byte 0 followed by three
 * bytes per pixel, the rows go through zlib at level 9 into one IDAT chunk, and Chunk frames every
 * chunk with its length and CRC.
 */
#include "frame_png.h"

#include <zlib.h>

#include <fstream>

namespace {

// Most significant byte first, as PNG needs for lengths, sizes and CRCs: 300 is written 00 00 01
// 2C.
void Be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// The CRC-32 covers the four type bytes and the data, never the length.
void Chunk(std::string& png, const char* type, const std::string& data) {
  Be32(png, uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  Be32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

// pixels must hold width x height entries, row by row; each entry's top byte is dropped.
bool WriteFramePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += char(0);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      raw += char((p >> 16) & 0xFF);
      raw += char((p >> 8) & 0xFF);
      raw += char(p & 0xFF);
    }
  }
  // Worst-case size for the buffer; compress2 then lowers packedSize to the real length.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                uLong(raw.size()), 9) != Z_OK) {
    return false;
  }
  packed.resize(packedSize);
  std::string png("\x89PNG\r\n\x1a\n", 8), header;
  Be32(header, uint32_t(width));
  Be32(header, uint32_t(height));
  // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace all 0.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  std::ofstream out(path, std::ios::binary);
  out << png;
  // False when the file could not be opened or written.
  return bool(out);
}
