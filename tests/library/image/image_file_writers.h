// Writers of small image files for the loader tests: BMP, TGA, PNG (deflate through zlib, chunks with their
// CRC), and the library's raw "BGRA" and "DBIM" formats. Each writes the fields one by one, so a test can build
// exactly the variant (or the damage) it needs.
#pragma once

#include "library/image/pixel_io.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace image_files {

inline void PutLe16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void PutLe32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutBe32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutBytes(std::vector<uint8_t>& b, const std::vector<uint8_t>& more) {
  b.insert(b.end(), more.begin(), more.end());
}

// ---- BMP ----

struct BmpFile {
  int width = 0;
  int height = 0;  // positive; topDown writes it negated
  bool topDown = false;
  int bitCount = 24;
  uint32_t compression = 0;
  std::vector<uint8_t> palette;  // 4 bytes per entry (blue, green, red, reserved)
  uint32_t masks[3] = {};        // written with compression 3
  // Uncompressed: the image's rows, top row first, packed without padding (the writer pads and orders them).
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> rleData;  // compression 1 and 2: written as it is
};

inline std::vector<uint8_t> BmpBytes(const BmpFile& f) {
  std::vector<uint8_t> pixels;
  if (f.compression == 1 || f.compression == 2) {
    pixels = f.rleData;
  } else {
    const size_t rowBytes = ((size_t(f.width) * f.bitCount + 7) / 8 + 3) & ~size_t{3};
    for (int i = 0; i < f.height; ++i) {
      std::vector<uint8_t> row = f.rows[size_t(f.topDown ? i : f.height - 1 - i)];
      row.resize(rowBytes, 0);
      PutBytes(pixels, row);
    }
  }
  const uint32_t extra = f.compression == 3 ? 12 : 0;
  const uint32_t offset = 14 + 40 + extra + uint32_t(f.palette.size());
  std::vector<uint8_t> b = {'B', 'M'};
  PutLe32(b, offset + uint32_t(pixels.size()));
  PutLe32(b, 0);
  PutLe32(b, offset);
  PutLe32(b, 40);
  PutLe32(b, uint32_t(f.width));
  PutLe32(b, uint32_t(f.topDown ? -f.height : f.height));
  PutLe16(b, 1);
  PutLe16(b, uint32_t(f.bitCount));
  PutLe32(b, f.compression);
  for (int i = 0; i < 5; ++i) PutLe32(b, 0);
  if (f.compression == 3) {
    for (uint32_t m : f.masks) PutLe32(b, m);
  }
  PutBytes(b, f.palette);
  PutBytes(b, pixels);
  return b;
}

// ---- TGA ----

struct TgaFile {
  uint8_t idLength = 0;
  uint8_t type = 2;
  uint16_t firstEntry = 0, mapLength = 0;
  uint8_t entryBits = 0;
  uint16_t xOrigin = 0, yOrigin = 0;
  uint16_t width = 0, height = 0;
  uint8_t pixelBits = 24;
  uint8_t descriptor = 0x20;
  std::vector<uint8_t> colorMap;  // mapLength entries as stored
  std::vector<uint8_t> data;      // pixels, indices or run-length packets as stored
  bool footer = false;
};

inline std::vector<uint8_t> TgaBytes(const TgaFile& f) {
  std::vector<uint8_t> b = {f.idLength, uint8_t(f.mapLength != 0 ? 1 : 0), f.type};
  PutLe16(b, f.firstEntry);
  PutLe16(b, f.mapLength);
  b.push_back(f.entryBits);
  PutLe16(b, f.xOrigin);
  PutLe16(b, f.yOrigin);
  PutLe16(b, f.width);
  PutLe16(b, f.height);
  b.push_back(f.pixelBits);
  b.push_back(f.descriptor);
  for (int i = 0; i < f.idLength; ++i) b.push_back(uint8_t(0xA0 + i));
  PutBytes(b, f.colorMap);
  PutBytes(b, f.data);
  if (f.footer) {
    PutLe32(b, 0);
    PutLe32(b, 0);
    const char sig[] = "TRUEVISION-XFILE.";
    b.insert(b.end(), sig, sig + 18);  // with its zero byte
  }
  return b;
}

// ---- PNG ----

inline void PutChunk(std::vector<uint8_t>& b, const char* type, const std::vector<uint8_t>& data,
                     bool badCrc = false) {
  PutBe32(b, uint32_t(data.size()));
  const size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  PutBytes(b, data);
  uint32_t crc = uint32_t(crc32(0, b.data() + start, uInt(b.size() - start)));
  if (badCrc) crc ^= 0xdeadbeef;
  PutBe32(b, crc);
}

inline std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
  out.resize(size);
  return out;
}

inline uint8_t PaethPredict(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

// Filters one raw row with the given type against the raw row above (empty for the first row).
inline std::vector<uint8_t> FilterRow(int type, const std::vector<uint8_t>& row, const std::vector<uint8_t>& above,
                                      size_t distance) {
  std::vector<uint8_t> out = {uint8_t(type)};
  for (size_t i = 0; i < row.size(); ++i) {
    const int a = i >= distance ? row[i - distance] : 0;
    const int b = above.empty() ? 0 : above[i];
    const int c = (above.empty() || i < distance) ? 0 : above[i - distance];
    int predicted = 0;
    switch (type) {
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) / 2; break;
      case 4: predicted = PaethPredict(a, b, c); break;
      default: break;
    }
    out.push_back(uint8_t(row[i] - predicted));
  }
  return out;
}

struct PngFile {
  uint32_t width = 0, height = 0;
  uint8_t depth = 8, colorType = 2, interlace = 0;
  std::vector<std::vector<uint8_t>> rows;  // raw (unfiltered) rows
  std::vector<uint8_t> palette;            // PLTE data
  std::vector<uint8_t> transparency;       // tRNS data; written when not empty
  bool writeTransparency = false;
  int filterCycle = 5;        // row y uses filter y % filterCycle (5: all five types in turn)
  int idatPieces = 1;         // IDAT data split over this many chunks, with a text chunk between them
  int trimInflated = 0;       // bytes cut from the end of the raw stream before deflating
  bool badCrc = false;        // every chunk gets a wrong CRC
  int firstFilterByte = -1;   // when 0 or more: stored as the first row's filter type byte
};

inline std::vector<uint8_t> PngBytes(const PngFile& f) {
  static const int kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
  const size_t bits = size_t(f.depth) * kSamples[f.colorType];
  const size_t distance = bits < 8 ? 1 : bits / 8;
  std::vector<uint8_t> raw;
  for (size_t y = 0; y < f.rows.size(); ++y) {
    const int type = int(y % size_t(f.filterCycle));
    PutBytes(raw, FilterRow(type, f.rows[y], y == 0 ? std::vector<uint8_t>{} : f.rows[y - 1], distance));
  }
  if (f.firstFilterByte >= 0 && !raw.empty()) raw[0] = uint8_t(f.firstFilterByte);
  raw.resize(raw.size() - size_t(f.trimInflated));
  const std::vector<uint8_t> z = Deflate(raw);
  std::vector<uint8_t> b = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  PutBe32(ihdr, f.width);
  PutBe32(ihdr, f.height);
  ihdr.push_back(f.depth);
  ihdr.push_back(f.colorType);
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(f.interlace);
  PutChunk(b, "IHDR", ihdr, f.badCrc);
  if (!f.palette.empty()) PutChunk(b, "PLTE", f.palette, f.badCrc);
  if (f.writeTransparency) PutChunk(b, "tRNS", f.transparency, f.badCrc);
  const size_t piece = (z.size() + size_t(f.idatPieces) - 1) / size_t(f.idatPieces);
  for (size_t at = 0; at < z.size(); at += piece) {
    if (at != 0) PutChunk(b, "tEXt", {'k', 0, 'v'}, f.badCrc);
    const size_t n = std::min(piece, z.size() - at);
    PutChunk(b, "IDAT", std::vector<uint8_t>(z.begin() + long(at), z.begin() + long(at + n)), f.badCrc);
  }
  PutChunk(b, "IEND", {}, f.badCrc);
  return b;
}

// ---- The library's raw formats ----

inline std::vector<uint8_t> BgraBytes(uint32_t depth, uint32_t width, uint32_t height,
                                      const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> b = {'B', 'G', 'R', 'A'};
  PutLe32(b, depth);
  PutLe32(b, width);
  PutLe32(b, height);
  PutBytes(b, pixels);
  return b;
}

}  // namespace image_files
