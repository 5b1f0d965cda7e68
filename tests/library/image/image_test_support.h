// Shared by the image tests: images that free themselves, memory streams over bytes, and a DDS header builder.
#pragma once

#include "library/file/file_system.h"
#include "library/file/memory_stream.h"
#include "library/image/base_image.h"
#include "library/image/pixel_io.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace image_test {

// A BASEIMAGE released at scope end.
struct OwnedImage {
  BASEIMAGE image{};
  OwnedImage() = default;
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage() { ReleaseBaseImage(&image); }
  BASEIMAGE* operator->() { return &image; }
  BASEIMAGE* get() { return &image; }
};

// A STREAM_DATA over a copy of the bytes, closed at scope end.
class ByteStream {
 public:
  explicit ByteStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    data_.functions = {MemStream_Tell, MemStream_Seek, MemStream_Read, MemStream_Eof, MemStream_IdleCheck,
                       MemStream_Close};
    data_.stream = CreateMemStream(bytes_.data(), bytes_.size());
  }
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;
  ~ByteStream() { MemStream_Close(data_.stream); }
  STREAM_DATA* get() { return &data_; }

 private:
  std::vector<uint8_t> bytes_;
  STREAM_DATA data_{};
};

// The header fields a test sets; the rest stay 0. Offsets are from the start of the file.
struct DdsHeader {
  uint32_t headerSize = 124;
  uint32_t flags = 0x100F;
  uint32_t height = 4;
  uint32_t width = 4;
  uint32_t pitch = 16;  // a row of the default 4 ARGB8 pixels
  uint32_t mipCount = 0;
  uint32_t pixelFlags = 0x40;
  uint32_t fourCc = 0;
  uint32_t bitCount = 32;
  uint32_t masks[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
  uint32_t caps = 0x1000;
  uint32_t caps2 = 0;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    WriteLe32(&b[4], headerSize);
    WriteLe32(&b[8], flags);
    WriteLe32(&b[12], height);
    WriteLe32(&b[16], width);
    WriteLe32(&b[20], pitch);
    WriteLe32(&b[28], mipCount);
    WriteLe32(&b[76], 32);
    WriteLe32(&b[80], pixelFlags);
    WriteLe32(&b[84], fourCc);
    WriteLe32(&b[88], bitCount);
    for (int i = 0; i < 4; ++i) WriteLe32(&b[92 + 4 * i], masks[i]);
    WriteLe32(&b[108], caps);
    WriteLe32(&b[112], caps2);
    return b;
  }
};

inline uint32_t FourCc(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace image_test
