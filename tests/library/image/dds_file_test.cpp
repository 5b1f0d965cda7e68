// The DDS reader and writer: round trips through a file, hand-made headers, and damaged files that must fail
// cleanly with nothing left allocated.
#include "library/core/tracked_memory.h"
#include "library/image/base_image_pixel.h"
#include "library/image/dds_file.h"
#include "library/image/dxt_codec.h"
#include "library/image/pixel_io.h"
#include "image_test_support.h"
#include "library/file/file_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using image_test::ByteStream;
using image_test::DdsHeader;
using image_test::FourCc;
using image_test::OwnedImage;

// Builds a mask-described format: the bit count and the red, green, blue and alpha masks are
// filled in, and the three channel arguments stay zero. Channels() below does the opposite.
PIXELFORMAT Masks(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  PIXELFORMAT f;
  SetPixelFormatFromMasks(&f, bits, r, g, b, a, 0, 0, 0);
  return f;
}

// Builds a channel-described format from a channel count, bits per channel and a float flag, with
// every mask and the bit count left zero.
PIXELFORMAT Channels(int count, int bits, int isFloat) {
  PIXELFORMAT f;
  SetPixelFormatFromMasks(&f, 0, 0, 0, 0, 0, count, bits, isFloat);
  return f;
}

// Fills the image's rows (not the padding) with a pattern.
void Pattern(BASEIMAGE* image, int seed) {
  // Only width * bytesPerPixel bytes of each row are written, so any pitch padding keeps whatever
  // the allocator left there.
  for (int y = 0; y < image->height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(image->pixels) + y * image->pitch;
    for (int i = 0; i < image->width * image->format.bytesPerPixel; ++i) {
      // Column, row and seed all enter the byte, so rows differ from each other and images with
      // different seeds differ too. The cast wraps the value to 0..255.
      row[i] = static_cast<uint8_t>(i * 7 + y * 31 + seed * 13 + 1);
    }
  }
}

// Compares only the used bytes of each row, so two images with different pitches still count as
// equal when their pixels match. The pitch comes from each image itself.
bool SameRows(const BASEIMAGE* a, const BASEIMAGE* b) {
  if (a->width != b->width || a->height != b->height) return false;
  // The first image's format sets the row length; the second is assumed to have the same bytes per
  // pixel.
  const int bytes = a->width * a->format.bytesPerPixel;
  for (int y = 0; y < a->height; ++y) {
    if (std::memcmp(static_cast<const uint8_t*>(a->pixels) + y * a->pitch,
                    static_cast<const uint8_t*>(b->pixels) + y * b->pitch, bytes) != 0) {
      return false;
    }
  }
  return true;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads the whole file as raw bytes; a missing file gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own temporary folder, and files written there are read back from the same
// place.
class DdsFiles : public testing::Test {
 protected:
  // The writer takes a 16-bit path, so the folder and the file name are both widened.
  std::u16string PathOf(const std::string& name) const { return folder_.Wide() + u"/" + file_test::Widen(name); }
  std::vector<uint8_t> BytesOf(const std::string& name) const { return ReadAll(folder_.path() / name); }
  file_test::TempFolder folder_;
};

TEST_F(DdsFiles, WriteThenReadEveryLayout) {
  struct Case {
    const char* name;
    PIXELFORMAT format;
    bool sameFormat;  // false: the reader names the same bytes as a packed layout
  };
  const Case cases[] = {
      {"ARGB8", Masks(32, 0xff0000, 0xff00, 0xff, 0xff000000), true},
      {"XRGB8", Masks(32, 0xff0000, 0xff00, 0xff, 0), true},
      {"RGB8", Masks(24, 0xff0000, 0xff00, 0xff, 0), true},
      {"R5G6B5", Masks(16, 0xf800, 0x7e0, 0x1f, 0), true},
      {"A4R4G4B4", Masks(16, 0xf00, 0xf0, 0xf, 0xf000), true},
      {"A2B10G10R10", Masks(32, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000), true},
      {"8-bit x1", Channels(1, 8, 0), true},
      {"8-bit x2", Channels(2, 8, 0), true},
      {"8-bit x4", Channels(4, 8, 0), false},
      {"16-bit x1", Channels(1, 16, 0), true},
      {"16-bit x2", Channels(2, 16, 0), true},
      {"16-bit x4", Channels(4, 16, 0), true},
      {"half x1", Channels(1, 16, 1), true},
      {"half x2", Channels(2, 16, 1), true},
      {"half x4", Channels(4, 16, 1), true},
      {"float x1", Channels(1, 32, 1), true},
      {"float x2", Channels(2, 32, 1), true},
      {"float x4", Channels(4, 32, 1), true},
  };
  // Each layout is written as one 3x5 image with one level, read back from memory and compared row
  // by row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage image;
    ASSERT_EQ(AllocBaseImageByFormat(3, 5, &c.format, image.get()), 0);
    Pattern(image.get(), 1);
    // The arguments 0 and 1 mean not a cube and one level, as the cube tests below pass 1 and 3
    // for a cube of three levels.
    ASSERT_EQ(SaveBaseImageToDds(PathOf("out.dds").c_str(), image.get(), 0, 1), 0);
    const std::vector<uint8_t> bytes = BytesOf("out.dds");
    // One level is never padded, so the file is the 128-byte header plus the packed pixels: ARGB8
    // gives 128 + 3*5*4 = 188.
    EXPECT_EQ(bytes.size(), 128u + 3 * 5 * c.format.bytesPerPixel);

    OwnedImage back;
    ByteStream stream(bytes);
    ASSERT_EQ(DecodeDdsToBaseImage(stream.get(), back.get(), 0), 0);
    EXPECT_EQ(back->format.bytesPerPixel, c.format.bytesPerPixel);
    if (c.sameFormat) {
      // The whole PIXELFORMAT record must match byte for byte, masks and channel fields included.
      EXPECT_EQ(std::memcmp(&back->format, &c.format, sizeof(PIXELFORMAT)), 0);
    }
    // The reader gives packed rows: 3 pixels times the bytes per pixel, with no alignment.
    EXPECT_EQ(back->pitch, 3 * c.format.bytesPerPixel);
    // A file of a single level reads back with a mip count of 0, not 1, and not as a cube.
    EXPECT_EQ(back->mipCount, 0);
    EXPECT_EQ(back->cubeFaceCount, 0);
    EXPECT_TRUE(SameRows(image.get(), back.get()));
  }
}

TEST_F(DdsFiles, CubeWithMipLevelsRoundTrip) {
  // Six faces of 4x4, 2x2 and 1x1, face by face.
  std::vector<OwnedImage> images(18);
  for (int i = 0; i < 18; ++i) {
    // i % 3 picks the level within a face: 4 >> 0, 1, 2 gives 4, 2 and 1.
    const int size = 4 >> (i % 3);
    ASSERT_EQ(AllocARGB8BaseImage(size, size, images[i].get()), 0);
    Pattern(images[i].get(), i);
  }
  std::vector<BASEIMAGE> array;
  // The writer takes a flat array of BASEIMAGE records, face after face and, within a face, level
  // after level.
  for (OwnedImage& i : images) array.push_back(i.image);
  ASSERT_EQ(SaveBaseImageToDds(PathOf("cube.dds").c_str(), array.data(), 1, 3), 0);
  const std::vector<uint8_t> bytes = BytesOf("cube.dds");
  // 128 + 6 * 88 = 656 bytes: per face 64 + 16, plus the 4-byte 1x1 level written as 8.
  ASSERT_EQ(bytes.size(), 128u + 6 * (64 + 16 + 8));  // the 1x1 level padded to 8 bytes
  EXPECT_EQ(ReadLe32(&bytes[8]), 0x2100Fu);
  // The 32-bit field at offset 28 holds the level count written for the file.
  EXPECT_EQ(ReadLe32(&bytes[28]), 3u);
  // These are the same caps and caps2 values that the hand-made cube header in the next test uses.
  EXPECT_EQ(ReadLe32(&bytes[108]), 0x401008u | 0x2u);
  EXPECT_EQ(ReadLe32(&bytes[112]), 0xFE00u);

  OwnedImage back;
  ByteStream stream(bytes);
  ASSERT_EQ(DecodeDdsToBaseImage(stream.get(), back.get(), 0), 0);
  EXPECT_EQ(back->mipCount, 3);
  EXPECT_EQ(back->cubeFaceCount, 6);
  // The pitch is that of the top level: 4 pixels * 4 bytes.
  EXPECT_EQ(back->pitch, 16);
  // 6 * 84 = 504: the data size counts only the packed levels, so the 4 padding bytes per face are
  // not kept.
  EXPECT_EQ(GetBaseImageDataSize(back.get()), 6 * 84);
  // Each face's levels come back where they were, the padding after every 1x1 level left out.
  for (int i = 0; i < 18; ++i) {
    SCOPED_TRACE(i);
    // Face f starts at f * 84, and within it the levels start at 0, 64 (after 4x4*4) and 80 (after
    // another 2x2*4).
    const size_t at = size_t(i / 3) * 84 + (i % 3 == 0 ? 0 : i % 3 == 1 ? 64 : 80);
    const size_t size = size_t(4 >> (i % 3));
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(back->pixels) + at, images[i]->pixels, size * size * 4), 0);
  }
}

// A cube of 4x4 ARGB8 faces with levels 4x4, 2x2 and 1x1 (64, 16 and 4 bytes; the 1x1 level padded to 8 in this
// system's files, so the padded data is 24 bytes longer than the packed). A packed file followed by trailing bytes,
// as many as the padding or more, must read as packed; this system's padded file as padded; a file too short for
// either fails. Every byte of every face and level is non-zero, so that a packed file shows no zeros where the
// padded layout keeps its padding. Each file is read from a stream that can measure what is left and from one
// that cannot.
TEST_F(DdsFiles, CubeFilesWithShortLevelsReadPackedOrPaddedByWhatTheirBytesShow) {
  constexpr int kFaces = 6, kLevels = 3;
  std::vector<std::vector<uint8_t>> written;  // face by face, each face's levels from the top down
  for (int face = 0; face < kFaces; ++face) {
    for (int level = 0; level < kLevels; ++level) {
      const int size = 4 >> level;
      std::vector<uint8_t> bytes(size_t(size * size * 4));
      for (size_t i = 0; i < bytes.size(); ++i) {
        // x % 255 + 1 lies in 1..255, so no byte is ever zero.
        bytes[i] = static_cast<uint8_t>((face * 61 + level * 17 + i * 7) % 255 + 1);
      }
      written.push_back(bytes);
    }
  }
  DdsHeader h;
  // These are the same flags and caps that the writer produced in the previous test, so this
  // header describes the same cube shape without padding.
  h.flags = 0x2100F;
  h.mipCount = kLevels;
  h.caps = 0x401008;
  h.caps2 = 0xFE00;
  std::vector<uint8_t> packed = h.Bytes();
  // The levels follow the header in the order they were generated, with no padding between them.
  for (const std::vector<uint8_t>& level : written) packed = image_test::Concat(packed, level);
  // 128 + 6 * 84 = 632.
  ASSERT_EQ(packed.size(), 128u + 6 * 84);

  std::vector<OwnedImage> images(written.size());
  std::vector<BASEIMAGE> array;
  for (size_t i = 0; i < written.size(); ++i) {
    const int size = 4 >> (i % kLevels);
    ASSERT_EQ(AllocARGB8BaseImage(size, size, images[i].get()), 0);
    // The same bytes go through the writer, so the padded file differs from the packed one only by
    // the 4 zero bytes after each face's 1x1 level.
    std::memcpy(images[i]->pixels, written[i].data(), written[i].size());
    array.push_back(images[i].image);
  }
  ASSERT_EQ(SaveBaseImageToDds(PathOf("cube.dds").c_str(), array.data(), 1, kLevels), 0);
  const std::vector<uint8_t> padded = BytesOf("cube.dds");
  // 656 bytes: 24 more than the packed file.
  ASSERT_EQ(padded.size(), 128u + 6 * 88);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads;
  };
  // The second case is as long as the padded file, so only the contents tell the two apart. In the
  // packed file, the bytes where padding would sit are the next face's data, and that data is
  // non-zero.
  const Case cases[] = {
      {"packed", packed, true},
      {"packed, 24 zero bytes after it (the padding's length)", image_test::Concat(packed, std::vector<uint8_t>(24, 0)),
       true},
      {"packed, 24 bytes after it", image_test::Concat(packed, std::vector<uint8_t>(24, 0xA5)), true},
      {"packed, 100 bytes after it", image_test::Concat(packed, std::vector<uint8_t>(100, 0)), true},
      {"padded, as this system's writer writes it", padded, true},
      {"packed, cut one byte short", std::vector<uint8_t>(packed.begin(), packed.end() - 1), false},
      {"padded, cut short of even the packed data",
       std::vector<uint8_t>(padded.begin(), padded.begin() + 128 + 6 * 84 - 1), false},
      {"the header alone", h.Bytes(), false},
  };
  for (const Case& c : cases) {
    for (bool measurable : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (measurable ? "" : ", from a stream that cannot measure it"));
      // The count is taken before the image and the stream are made, so after a failure anything
      // beyond the stream's one block would be left over from the reader.
      const int live = GetTrackedAllocCount();
      OwnedImage back;
      ByteStream stream(c.bytes);
      // Clearing Tell and Seek takes away the stream's way to measure what is left. The comma
      // operator clears both in one statement.
      if (!measurable) stream.get()->functions.Tell = nullptr, stream.get()->functions.Seek = nullptr;
      const int result = DecodeDdsToBaseImage(stream.get(), back.get(), 0);
      if (!c.loads) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(back->pixels, nullptr);
        EXPECT_EQ(GetTrackedAllocCount(), live + 1) << "only the stream record is live";
        continue;
      }
      EXPECT_EQ(result, 0);
      EXPECT_EQ(back->cubeFaceCount, 6);
      EXPECT_EQ(back->mipCount, kLevels);
      // Stops before the byte comparison if the data has the wrong size, so the loop never reads
      // past the decoded block.
      if (result != 0 || GetBaseImageDataSize(back.get()) != 6 * 84) {
        ADD_FAILURE() << "no image of six faces of three levels";
        continue;
      }
      const auto* data = static_cast<const uint8_t*>(back->pixels);
      size_t at = 0;
      // Decoded data is packed, so the offset just adds up each level's size in the order the
      // levels were written.
      for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "face " << i / kLevels << " level " << i % kLevels);
        EXPECT_EQ(std::vector<uint8_t>(data + at, data + at + written[i].size()), written[i]);
        at += written[i].size();
      }
    }
  }
}

// Every layout the writer names, as one image, with levels down to 1x1, as a cube and as a cube with levels:
// read back, each face's each level holds the rows that were written, whether the level was padded in the file
// (shorter than 8 bytes) or not.
TEST_F(DdsFiles, EveryWrittenFileReadsBackFaceByFaceLevelByLevel) {
  // The list includes layouts that the round-trip test lacks: an 8-bit masked layout and three
  // 8-bit channels.
  const PIXELFORMAT formats[] = {
      Masks(32, 0xff0000, 0xff00, 0xff, 0xff000000), Masks(32, 0xff0000, 0xff00, 0xff, 0),
      Masks(24, 0xff0000, 0xff00, 0xff, 0),          Masks(16, 0xf800, 0x7e0, 0x1f, 0),
      Masks(16, 0xf00, 0xf0, 0xf, 0xf000),           Masks(8, 0xe0, 0x1c, 0x3, 0),
      Channels(1, 8, 0),  Channels(2, 8, 0),  Channels(3, 8, 0),  Channels(4, 8, 0),
      Channels(1, 16, 0), Channels(2, 16, 0), Channels(4, 16, 0), Channels(1, 16, 1),
      Channels(2, 16, 1), Channels(4, 16, 1), Channels(1, 32, 1), Channels(2, 32, 1),
      Channels(4, 32, 1),
  };
  struct Shape {
    const char* name;
    int cube, levels;
  };
  // 5x3 has levels 5x3, 2x1 and 1x1.
  const Shape shapes[] = {{"one image", 0, 1}, {"levels", 0, 3}, {"cube", 1, 1}, {"cube with levels", 1, 3}};
  for (const PIXELFORMAT& format : formats) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(testing::Message() << shape.name << ", " << format.bytesPerPixel << " bytes a pixel, "
                                      << int(format.channelCount) << " channels, colour bits " << int(format.colorBits));
      const int faces = shape.cube ? 6 : 1;
      std::vector<OwnedImage> images(size_t(faces * shape.levels));
      std::vector<BASEIMAGE> array;
      for (size_t i = 0; i < images.size(); ++i) {
        // Images are laid out face by face, so i % levels is the level within the current face.
        const int level = int(i) % shape.levels;
        ASSERT_EQ(AllocBaseImageByFormat(int(MipLevelSize(5, level)), int(MipLevelSize(3, level)), &format,
                                         images[i].get()),
                  0);
        Pattern(images[i].get(), int(i) + 3);
        array.push_back(images[i].image);
      }
      // Before saving, every level of every face holds a different pattern (seed i + 3), so a
      // misplaced level would show.
      ASSERT_EQ(SaveBaseImageToDds(PathOf("all.dds").c_str(), array.data(), shape.cube, shape.levels), 0);
      OwnedImage back;
      ByteStream stream(BytesOf("all.dds"));
      ASSERT_EQ(DecodeDdsToBaseImage(stream.get(), back.get(), 0), 0);
      EXPECT_EQ(back->cubeFaceCount, shape.cube ? 6 : 0);
      // Fewer than two levels reads back as a mip count of 0.
      EXPECT_EQ(back->mipCount, shape.levels >= 2 ? shape.levels : 0);
      ASSERT_EQ(back->format.bytesPerPixel, format.bytesPerPixel);
      // Faces follow each other; within a face the top level is followed by the smaller ones, rows packed.
      const auto* data = static_cast<const uint8_t*>(back->pixels);
      size_t at = 0;
      for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "face " << i / size_t(shape.levels) << " level " << i % size_t(shape.levels));
        const BASEIMAGE& source = images[i].image;
        // The source rows may be wider than this because of their pitch, while the decoded rows
        // are packed.
        const size_t row = size_t(source.width) * format.bytesPerPixel;
        for (int y = 0; y < source.height; ++y) {
          EXPECT_EQ(std::memcmp(data + at + size_t(y) * row, static_cast<const uint8_t*>(source.pixels) + y * source.pitch,
                                row),
                    0)
              << "row " << y;
        }
        at += row * size_t(source.height);
      }
      // The sum of all packed levels must equal the reported data size, so no padding remains in
      // the decoded block.
      EXPECT_EQ(int64_t(at), GetBaseImageDataSize(back.get()));
    }
  }
}

// Files of other tools carry short levels packed, without this system's padding; the file's size tells.
TEST(DdsReader, PackedShortLevelsOfOtherWritersStillRead) {
  // 8-bit grey, 2x2, 1x1 levels of 4 and 1 bytes, packed: 5 bytes after the header.
  DdsHeader h;
  h.width = 2;
  h.height = 2;
  h.flags = 0x2100F;
  h.mipCount = 2;
  h.caps = 0x401008;
  h.pitch = 2;
  // With this pixel flag the header is read as a mask-described layout; pixel flags of 0x2 alone
  // fail, as in the damaged-file cases.
  h.pixelFlags = 0x40;
  h.bitCount = 8;
  h.masks[0] = 0xff;
  h.masks[1] = h.masks[2] = h.masks[3] = 0;
  // The 1x1 level is a single byte and is not padded, so the data is only 5 bytes and the file's
  // length must select the packed reading.
  const std::vector<uint8_t> bytes = image_test::Concat(h.Bytes(), {1, 2, 3, 4, 9});
  OwnedImage back;
  ByteStream stream(bytes);
  ASSERT_EQ(DecodeDdsToBaseImage(stream.get(), back.get(), 0), 0);
  EXPECT_EQ(back->mipCount, 2);
  const auto* p = static_cast<const uint8_t*>(back->pixels);
  // The 2x2 level and the 1x1 level come back back to back: 4 bytes, then the single byte 9.
  EXPECT_EQ(std::vector<uint8_t>(p, p + 5), (std::vector<uint8_t>{1, 2, 3, 4, 9}));
}

// With mip levels, a level shorter than 8 bytes is followed by zeros up to 8; without levels nothing is added.
TEST_F(DdsFiles, ShortLevelsArePaddedToEightBytes) {
  struct Level {
    int width, height, bytesPerPixel;
  };
  // 8-bit grey: levels of 4x2 (8 bytes), 2x1 (2 bytes), 1x1 (1 byte); ARGB8: 2x2, 1x1 (4 bytes).
  const PIXELFORMAT grey = Channels(1, 8, 0);
  const PIXELFORMAT argb = Masks(32, 0xff0000, 0xff00, 0xff, 0xff000000);
  struct Case {
    const char* name;
    const PIXELFORMAT* format;
    std::vector<Level> levels;
    std::vector<size_t> written;  // bytes after the header for each level
  };
  // For grey, the 4x2 level is 8 bytes and is not padded, while 2 bytes and 1 byte each grow to 8.
  // For ARGB8, 16 bytes are kept and 4 grow to 8.
  const Case cases[] = {
      {"grey", &grey, {{4, 2, 1}, {2, 1, 1}, {1, 1, 1}}, {8, 8, 8}},
      {"argb", &argb, {{2, 2, 4}, {1, 1, 4}}, {16, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OwnedImage> images(c.levels.size());
    std::vector<BASEIMAGE> array;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      ASSERT_EQ(AllocBaseImageByFormat(c.levels[i].width, c.levels[i].height, c.format, images[i].get()), 0);
      Pattern(images[i].get(), int(i) + 1);
      array.push_back(images[i].image);
    }
    ASSERT_EQ(SaveBaseImageToDds(PathOf("levels.dds").c_str(), array.data(), 0, int(c.levels.size())), 0);
    const std::vector<uint8_t> bytes = BytesOf("levels.dds");
    // Level data starts right after the 128-byte header.
    size_t at = 128;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      SCOPED_TRACE(i);
      const Level& l = c.levels[i];
      const size_t data = size_t(l.width) * size_t(l.height) * size_t(l.bytesPerPixel);
      // Makes sure the level and its padding lie inside the file before any byte is read.
      ASSERT_LE(at + c.written[i], bytes.size());
      for (int y = 0; y < l.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(images[i]->pixels) + y * images[i]->pitch;
        // In the file, rows are packed at width * bytesPerPixel, while the source is read at its
        // own pitch.
        EXPECT_EQ(std::memcmp(&bytes[at + size_t(y) * l.width * l.bytesPerPixel], row,
                              size_t(l.width) * l.bytesPerPixel), 0);
      }
      // From the end of the level's data up to its written length, every byte must be zero.
      for (size_t k = data; k < c.written[i]; ++k) EXPECT_EQ(bytes[at + k], 0) << "padding byte " << k;
      at += c.written[i];
    }
    // After the last level and its padding the file must end.
    EXPECT_EQ(bytes.size(), at);
  }
  // One level of one byte: no padding.
  OwnedImage single;
  ASSERT_EQ(AllocBaseImageByFormat(1, 1, &grey, single.get()), 0);
  ASSERT_EQ(SaveBaseImageToDds(PathOf("one.dds").c_str(), single.get(), 0, 1), 0);
  // 128 + 1: a single level is written as-is even when it is shorter than 8 bytes.
  EXPECT_EQ(BytesOf("one.dds").size(), 129u);
}

TEST_F(DdsFiles, WriterRefusals) {
  struct Case {
    const char* name;
    PIXELFORMAT format;
    const char* logged;  // null: refused quietly
  };
  const Case cases[] = {
      {"float x3", Channels(3, 32, 1), "float型チャンネル数"},
      {"float of 64 bits", Channels(1, 64, 1), "float型ビット数"},
      {"16-bit x3", Channels(3, 16, 0), "整数型1チャンネル16ビット"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage image;
    ASSERT_EQ(AllocBaseImageByFormat(2, 2, &c.format, image.get()), 0);
    // The save returns -1 for each of these channel layouts.
    EXPECT_EQ(SaveBaseImageToDds(PathOf("refused.dds").c_str(), image.get(), 0, 1), -1);
    // A refused save leaves no file in the folder.
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "refused.dds"));
    // Called before the folder's log is searched for the message that the refusal wrote.
    LogFileEnd();
    EXPECT_NE(folder_.Log().find(c.logged), std::string::npos);
  }
  OwnedImage compressed;
  ASSERT_EQ(AllocARGB8BaseImage(4, 4, compressed.get()), 0);
  // The pixels stay ARGB8, but marking the kind as block-compressed is enough for the writer to
  // refuse.
  compressed->format.kind = PIXEL_KIND_DXT1;
  EXPECT_EQ(SaveBaseImageToDds(PathOf("refused.dds").c_str(), compressed.get(), 0, 1), -1);
  OwnedImage plain;
  ASSERT_EQ(AllocARGB8BaseImage(1, 1, plain.get()), 0);
  // A path in a folder that does not exist makes the save fail with -1.
  EXPECT_EQ(SaveBaseImageToDds(u"/no/such/folder/x.dds", plain.get(), 0, 1), -1);
}

// A DDS file of the header plus `data` bytes.
std::vector<uint8_t> File(const DdsHeader& h, size_t data) {
  std::vector<uint8_t> b = h.Bytes();
  // Bytes 1, 4, 7 and so on, wrapping at 256, so the data is never all zeros.
  for (size_t i = 0; i < data; ++i) b.push_back(static_cast<uint8_t>(i * 3 + 1));
  return b;
}

DdsHeader Dxt(const char* code, uint32_t width, uint32_t height) {
  DdsHeader h;
  // Pixel flags 0x4 make the reader take the layout from fourCc, as the half-float and 16-bit
  // cases below also rely on.
  h.pixelFlags = 0x4;
  h.fourCc = FourCc(code);
  h.width = width;
  h.height = height;
  // Unlike the default header, these flags lack the pitch bit (see PitchFromTheHeader).
  h.flags = 0x1007;
  return h;
}

TEST(DdsReader, BlockCompressedStaysCompressed) {
  OwnedImage image;
  // A 6x6 image needs 2x2 blocks of 4x4; at 8 bytes per block for DXT1, that is 32 bytes.
  ByteStream stream(File(Dxt("DXT1", 6, 6), 32));
  ASSERT_EQ(DecodeDdsToBaseImage(stream.get(), image.get(), 0), 0);
  EXPECT_EQ(image->format.kind, PIXEL_KIND_DXT1);
  EXPECT_EQ(image->format.colorBits, 4);
  EXPECT_EQ(image->format.bytesPerPixel, 4);
  EXPECT_EQ(image->format.alphaMask, 0xff000000u);
  // Compressed data has no row pitch, so the pitch is 0 until the image is decoded.
  EXPECT_EQ(image->pitch, 0);
  EXPECT_EQ(GetBaseImageDataSize(image.get()), 32);
  // Decoding in place turns the blocks into pixels and sets a pitch.
  ASSERT_EQ(DecodeBlockCompressedImage(image.get(), 1), 0);
  EXPECT_EQ(image->pitch, 32);

  for (const char* code : {"DXT2", "DXT3", "DXT4", "DXT5"}) {
    OwnedImage other;
    // 8x4 is two blocks; at 16 bytes per block for these codes, that is 32 bytes.
    ByteStream s(File(Dxt(code, 8, 4), 32));
    ASSERT_EQ(DecodeDdsToBaseImage(s.get(), other.get(), 0), 0) << code;
    // The kind must equal the code's digit, 2 to 5.
    EXPECT_EQ(other->format.kind, code[3] - '0');
    EXPECT_EQ(other->format.colorBits, 8);
  }

  // BC7 through the extended header is kept but never decoded.
  std::vector<uint8_t> dx10 = Dxt("DX10", 4, 4).Bytes();
  std::vector<uint8_t> extended(20, 0);
  // The first extended-header field is set to 98, which the reader is expected to map to BC7.
  WriteLe32(extended.data(), 98);
  dx10 = image_test::Concat(dx10, extended);
  // One 16-byte block for the 4x4 image.
  dx10.resize(dx10.size() + 16, 0);
  OwnedImage bc7;
  ByteStream s7(dx10);
  ASSERT_EQ(DecodeDdsToBaseImage(s7.get(), bc7.get(), 0), 0);
  EXPECT_EQ(bc7->format.kind, PIXEL_KIND_BC7);
  // Decoding a BC7 image fails with -1, and the image stays compressed.
  EXPECT_EQ(DecodeBlockCompressedImage(bc7.get(), 1), -1);
}

TEST(DdsReader, HeaderVariants) {
  struct Case {
    const char* name;
    DdsHeader header;
    size_t data;
    int channels, channelBits, isFloat, bytesPerPixel, mipCount, cubeFaces;
  };
  DdsHeader half;
  half.pixelFlags = 0x4;
  half.fourCc = 113;
  half.flags = 0x1007;
  const DdsHeader plain;
  DdsHeader someFaces = plain;
  // Only two of the face bits are set, so the file reads as one image.
  someFaces.caps2 = 0x200 | 0x0C00;
  DdsHeader allFaces = plain;
  allFaces.caps2 = 0x200 | 0xFC00;
  DdsHeader mipsNoFlag = plain;
  // A mip count given without the mip-count flag is ignored.
  mipsNoFlag.mipCount = 3;
  mipsNoFlag.caps = 0x401008;
  DdsHeader mipsNoCaps = plain;
  mipsNoCaps.mipCount = 3;
  mipsNoCaps.flags = 0x2100F;
  // The flag is set but the caps lack the mip bits, so the count is ignored here too.
  mipsNoCaps.caps = 0x1008;
  DdsHeader mips = plain;
  mips.mipCount = 3;
  mips.flags = 0x2100F;
  mips.caps = 0x401008;
  DdsHeader tooManyMips = mips;
  // The chain of a 4x4 image ends at 1x1, so the count is cut to 3 levels.
  tooManyMips.mipCount = 1000000;
  DdsHeader l16;
  l16.pixelFlags = 0x4;
  l16.fourCc = 81;
  l16.pitch = 8;
  DdsHeader twoChannels;
  twoChannels.bitCount = 16;
  twoChannels.masks[0] = 0xff00;
  twoChannels.masks[1] = 0xff;
  twoChannels.masks[2] = 0;
  twoChannels.masks[3] = 0;
  twoChannels.pitch = 8;
  // The last case has 3 bytes for a 1x1 level that needs 4. That level is dropped and the read
  // succeeds with 2 levels. A cube cut short in the same way fails (see DamagedFilesFailCleanly).
  const Case cases[] = {
      {"code 113: four half floats", half, 4 * 4 * 8, 4, 16, 1, 8, 0, 0},
      {"code 81: one 16-bit channel", l16, 4 * 4 * 2, 1, 16, 0, 2, 0, 0},
      {"16 bits, masks ff00/ff: two 8-bit channels", twoChannels, 4 * 4 * 2, 2, 8, 0, 2, 0, 0},
      {"some face bits: one image", someFaces, 64, 0, 0, 0, 4, 0, 0},
      {"all face bits: a cube", allFaces, 6 * 64, 0, 0, 0, 4, 0, 6},
      {"mip count without the flag", mipsNoFlag, 64, 0, 0, 0, 4, 0, 0},
      {"mip count without the caps", mipsNoCaps, 64, 0, 0, 0, 4, 0, 0},
      {"mip levels", mips, 64 + 16 + 4, 0, 0, 0, 4, 3, 0},
      {"a mip count beyond the chain is cut", tooManyMips, 64 + 16 + 4, 0, 0, 0, 4, 3, 0},
      {"missing lower levels keep the levels there", mips, 64 + 16 + 3, 0, 0, 0, 4, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage image;
    ByteStream stream(File(c.header, c.data));
    ASSERT_EQ(DecodeDdsToBaseImage(stream.get(), image.get(), 0), 0);
    EXPECT_EQ(image->format.channelCount, c.channels);
    EXPECT_EQ(image->format.channelBits, c.channelBits);
    EXPECT_EQ(image->format.isFloat, c.isFloat);
    EXPECT_EQ(image->format.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(image->mipCount, c.mipCount);
    EXPECT_EQ(image->cubeFaceCount, c.cubeFaces);
    EXPECT_NE(image->pixels, nullptr);
  }
}

TEST(DdsReader, InfoOnlyReadsNoPixels) {
  OwnedImage image;
  ByteStream stream(File(Dxt("DXT5", 16, 8), 0));
  // The last argument 1 asks for the header alone, so a file with no pixel data still succeeds and
  // leaves pixels null.
  ASSERT_EQ(DecodeDdsToBaseImage(stream.get(), image.get(), 1), 0);
  EXPECT_EQ(image->pixels, nullptr);
  EXPECT_EQ(image->width, 16);
  EXPECT_EQ(image->height, 8);
  EXPECT_EQ(image->pitch, 0);
  EXPECT_EQ(image->format.kind, PIXEL_KIND_DXT5);
}

TEST(DdsReader, PitchFromTheHeader) {
  DdsHeader wide;
  wide.width = 3;
  wide.height = 2;
  wide.bitCount = 24;
  wide.masks[3] = 0;
  // 3 pixels of 3 bytes is 9, so each row here carries 3 bytes of padding; 24 bytes of data hold 2
  // rows of 12.
  wide.pitch = 12;
  OwnedImage image;
  ByteStream stream(File(wide, 24));
  ASSERT_EQ(DecodeDdsToBaseImage(stream.get(), image.get(), 0), 0);
  EXPECT_EQ(image->pitch, 12);

  // Without the pitch flag the row itself.
  wide.flags = 0x1007;
  OwnedImage noFlag;
  ByteStream s2(File(wide, 18));
  ASSERT_EQ(DecodeDdsToBaseImage(s2.get(), noFlag.get(), 0), 0);
  EXPECT_EQ(noFlag->pitch, 9);
}

// Damaged and inconsistent files: each fails with -1, a zeroed image and no block left allocated.
TEST(DdsReader, DamagedFilesFailCleanly) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  DdsHeader narrowPitch;
  narrowPitch.pitch = 15;  // a row of 4 ARGB8 pixels is 16 bytes
  DdsHeader huge;
  huge.width = 65536;
  // 65536 * 65536 * 4 = 2^34 bytes, which is 0 modulo 2^32.
  huge.height = 65536;  // 16 GiB, 0 in 32-bit arithmetic
  DdsHeader hugeBlocks = Dxt("DXT5", 0x7fffffff, 0x7fffffff);
  DdsHeader zeroWidth;
  zeroWidth.width = 0;
  DdsHeader negativeHeight;
  // 0x80000000 read as a signed 32-bit height is negative.
  negativeHeight.height = 0x80000000u;
  DdsHeader badSize;
  badSize.headerSize = 125;
  DdsHeader smallSize;
  smallSize.headerSize = 3;
  DdsHeader noRgb;
  noRgb.pixelFlags = 0x2;
  DdsHeader oddBits;
  oddBits.bitCount = 12;
  DdsHeader wideBits;
  wideBits.bitCount = 64;
  DdsHeader shortCube;
  // All six face bits are set, yet only 5 faces' worth of data follows.
  shortCube.caps2 = 0x200 | 0xFC00;
  DdsHeader shortMipCube = shortCube;
  shortMipCube.mipCount = 3;
  shortMipCube.flags = 0x2100F;
  shortMipCube.caps = 0x401008;
  // Byte 2 lies inside the leading magic, so the header is rejected there.
  std::vector<uint8_t> wrongMagic = File(DdsHeader{}, 64);
  wrongMagic[2] = 'X';
  std::vector<uint8_t> dx10Short = Dxt("DX10", 4, 4).Bytes();
  // Only 10 of the 20 extended-header bytes follow the header.
  dx10Short.resize(dx10Short.size() + 10);

  const Case cases[] = {
      {"empty", {}},
      {"wrong magic", wrongMagic},
      {"header size 125", File(badSize, 64)},
      {"header size 3", File(smallSize, 64)},
      {"pitch smaller than the row", File(narrowPitch, 64)},
      {"16 GiB of pixels", File(huge, 64)},
      {"2^31 x 2^31 blocks", File(hugeBlocks, 64)},
      {"width 0", File(zeroWidth, 64)},
      {"height 2^31", File(negativeHeight, 64)},
      {"neither code nor RGB", File(noRgb, 64)},
      {"12-bit pixels", File(oddBits, 64)},
      {"64-bit pixels", File(wideBits, 512)},
      {"pixels cut short", File(DdsHeader{}, 63)},
      {"blocks cut short", File(Dxt("DXT1", 8, 8), 31)},
      {"cube cut short", File(shortCube, 5 * 64)},
      {"cube with levels cut short", File(shortMipCube, 6 * 84 - 1)},
      {"top level missing under mip levels", File(DdsHeader{}, 0)},
      {"extended header cut short", dx10Short},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int live = GetTrackedAllocCount();
    OwnedImage image;
    // Every field is filled with garbage except pixels, so the width check below shows that the
    // reader cleared the record on failure.
    std::memset(image.get(), 0x5A, sizeof(BASEIMAGE));
    image->pixels = nullptr;
    ByteStream stream(c.bytes);
    EXPECT_EQ(DecodeDdsToBaseImage(stream.get(), image.get(), 0), -1);
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_EQ(image->width, 0);
    // Taken together with the earlier count, this shows that the reader freed everything it
    // allocated on each failing path.
    EXPECT_EQ(GetTrackedAllocCount(), live + 1) << "only the stream record is live";
  }
}

TEST(DdsReader, EveryTruncationOfAValidFileFails) {
  // 8x8 DXT3 is 4 blocks of 16 bytes: 64 bytes after the header, 192 in all.
  std::vector<uint8_t> whole = File(Dxt("DXT3", 8, 8), 4 * 16);
  // Every length from 0 to 191 is tried, including cuts inside the header and inside the blocks.
  for (size_t size = 0; size < whole.size(); ++size) {
    OwnedImage image;
    ByteStream stream(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size)));
    ASSERT_EQ(DecodeDdsToBaseImage(stream.get(), image.get(), 0), -1) << size;
  }
  OwnedImage image;
  ByteStream stream(whole);
  EXPECT_EQ(DecodeDdsToBaseImage(stream.get(), image.get(), 0), 0);
}

}  // namespace
