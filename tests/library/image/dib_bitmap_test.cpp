// Device-independent bitmaps into images and back, and DIB sections made through gdi32.
#include "image_file_writers.h"
#include "image_test_support.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/image/dib_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using image_test::OwnedImage;

// A BITMAPINFO with room for 256 colours.
struct Info {
  // 40 header bytes plus 1024 bytes for 256 four-byte colour entries or bitfield masks. The
  // alignment lets the bytes be used as a BITMAPINFO.
  alignas(BITMAPINFO) uint8_t bytes[sizeof(BITMAPINFOHEADER) + 1024] = {};
  // Builds the plain 40-byte header; a negative height marks a top-down bitmap, as in standard
  // DIBs.
  Info(int width, int height, int bitCount, DWORD compression) {
    BITMAPINFOHEADER& h = get()->bmiHeader;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bitCount);
    h.biCompression = compression;
  }
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(bytes); }
  // Writes the index-th 32-bit entry after the header: a palette colour or, for BI_BITFIELDS, a
  // mask.
  void SetDword(int index, uint32_t v) { std::memcpy(bytes + 40 + index * 4, &v, 4); }
};

// Three pixels of blue, green, red; rows of 12 bytes.
std::vector<uint8_t> Rows24() {
  // 9 bytes of pixels per row padded to 12, the four-byte row alignment of DIBs.
  return {10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0,  // row 0
          1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0};  // row 1
}

TEST(ConvertDibToBaseImage, TopDownBitmapsAreDescribedInPlaceOrCopied) {
  std::vector<uint8_t> bits = Rows24();
  Info info(3, -2, 24, BI_RGB);
  BASEIMAGE shared{};
  // Flag 0 with a top-down 24-bit source returns 0 and points pixels into the caller's buffer, so
  // that buffer must outlive the image.
  EXPECT_EQ(ConvertDibToBaseImage(info.get(), bits.data(), &shared, 0), 0);
  EXPECT_EQ(shared.pixels, bits.data());
  EXPECT_EQ(shared.pitch, 12);
  EXPECT_EQ(shared.format.redMask, 0xff0000u);
  OwnedImage copy;
  // Flag 1 makes a copy and returns 1 for it; the copy holds the same bytes, padding included.
  EXPECT_EQ(ConvertDibToBaseImage(info.get(), bits.data(), copy.get(), 1), 1);
  EXPECT_NE(copy->pixels, bits.data());
  EXPECT_EQ(std::memcmp(copy->pixels, bits.data(), bits.size()), 0);
}

TEST(ConvertDibToBaseImage, BitFieldsGiveShiftsWidthsAndUnusedBits) {
  struct Case {
    int bitCount;
    uint32_t masks[3];
    uint8_t shifts[3], widths[3];
    uint32_t noneMask;
  };
  // Each shift is the mask's lowest set bit and each width is its count of bits. noneMask holds
  // the bits that no mask covers within the pixel, such as 0xF000 for a 4-4-4 layout in 16 bits.
  const Case cases[] = {
      {16, {0xF800, 0x07E0, 0x001F}, {11, 5, 0}, {5, 6, 5}, 0},
      {16, {0x0F00, 0x00F0, 0x000F}, {8, 4, 0}, {4, 4, 4}, 0xF000},
      {32, {0xFF0000, 0xFF00, 0xFF}, {16, 8, 0}, {8, 8, 8}, 0xFF000000u},
  };
  // 16 bytes hold the 2x2 image at 32 bits, the larger of the two depths.
  std::vector<uint8_t> bits(16);
  for (const Case& c : cases) {
    Info info(2, -2, c.bitCount, BI_BITFIELDS);
    for (int i = 0; i < 3; ++i) info.SetDword(i, c.masks[i]);
    BASEIMAGE image{};
    ASSERT_EQ(ConvertDibToBaseImage(info.get(), bits.data(), &image, 0), 0);
    const PIXELFORMAT& f = image.format;
    EXPECT_EQ((std::vector<int>{f.redShift, f.greenShift, f.blueShift}),
              (std::vector<int>{c.shifts[0], c.shifts[1], c.shifts[2]}));
    EXPECT_EQ((std::vector<int>{f.redWidth, f.greenWidth, f.blueWidth}),
              (std::vector<int>{c.widths[0], c.widths[1], c.widths[2]}));
    EXPECT_EQ(f.noneMask, c.noneMask);
    EXPECT_EQ(f.alphaMask, 0u);
  }
}

// A top-down 32-bit BI_RGB bitmap was refused; it is blue, green, red and an unused byte.
TEST(ConvertDibToBaseImage, TopDown32BitRgbIsXrgb8) {
  // Two pixels with the fourth byte of each unused.
  std::vector<uint8_t> bits = {1, 2, 3, 0, 4, 5, 6, 0};
  Info info(2, -1, 32, BI_RGB);
  BASEIMAGE image{};
  ASSERT_EQ(ConvertDibToBaseImage(info.get(), bits.data(), &image, 0), 0);
  EXPECT_EQ(image.format.colorBits, 32);
  EXPECT_EQ(image.format.redMask, 0xff0000u);
  EXPECT_EQ(image.format.alphaMask, 0u);
}

TEST(ConvertDibToBaseImage, BottomUpAndPalettedBitmapsComeBackAsTopDownRgb8) {
  {
    std::vector<uint8_t> bits = Rows24();
    Info info(3, 2, 24, BI_RGB);
    OwnedImage image;
    // Returns 1: a bottom-up source is copied into a new top-down image.
    ASSERT_EQ(ConvertDibToBaseImage(info.get(), bits.data(), image.get(), 0), 1);
    EXPECT_EQ(image->pitch, 12);
    // The first stored row is the bottom one.
    EXPECT_EQ(std::memcmp(image->pixels, bits.data() + 12, 9), 0);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(image->pixels) + 12, bits.data(), 9), 0);
  }
  {
    // 4 bits per pixel, two colours used.
    std::vector<uint8_t> bits = {0x10, 0, 0, 0};
    Info info(2, 1, 4, BI_RGB);
    // Entry 0 as a colour entry is blue 0x33, green 0x22 and red 0x11; entry 1 is CC, BB, AA.
    info.SetDword(0, 0x00112233);
    info.SetDword(1, 0x00AABBCC);
    OwnedImage image;
    ASSERT_EQ(ConvertDibToBaseImage(info.get(), bits.data(), image.get(), 0), 1);
    const uint8_t* p = static_cast<const uint8_t*>(image->pixels);
    // Pixel 0 takes colour 1 and pixel 1 takes colour 0, each as blue, green, red.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{0xCC, 0xBB, 0xAA, 0x33, 0x22, 0x11}));
  }
}

// Run-length and 1-bit bitmaps take the GDI road too and come back as top-down RGB8; pixels the run-length codes
// skip stay black, as the 24-bit section they are drawn into starts.
TEST(ConvertDibToBaseImage, RunLengthAndOneBitBitmapsDrawThroughGdi) {
  struct Case {
    const char* name;
    int bitCount;
    DWORD compression;
    std::vector<uint8_t> bits;
    std::vector<uint8_t> topRow, bottomRow;  // blue, green, red of three pixels
  };
  const Case cases[] = {
      {"rle8", 8, BI_RLE8, {2, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 1},  // bottom: 1 1 -; top: 0 1 0
       {0x33, 0x22, 0x11, 0xCC, 0xBB, 0xAA, 0x33, 0x22, 0x11}, {0xCC, 0xBB, 0xAA, 0xCC, 0xBB, 0xAA, 0, 0, 0}},
      {"rle4", 4, BI_RLE4, {3, 0x10, 0, 0, 2, 0x11, 0, 1},  // bottom: 1 0 1; top: 1 1 -
       {0xCC, 0xBB, 0xAA, 0xCC, 0xBB, 0xAA, 0, 0, 0}, {0xCC, 0xBB, 0xAA, 0x33, 0x22, 0x11, 0xCC, 0xBB, 0xAA}},
      {"one bit", 1, BI_RGB, {0x40, 0, 0, 0, 0xA0, 0, 0, 0},  // bottom: 0 1 0; top: 1 0 1
       {0xCC, 0xBB, 0xAA, 0x33, 0x22, 0x11, 0xCC, 0xBB, 0xAA}, {0x33, 0x22, 0x11, 0xCC, 0xBB, 0xAA, 0x33, 0x22, 0x11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Info info(3, 2, c.bitCount, c.compression);
    // For run-length data, biSizeImage carries the byte count of the codes; uncompressed rows are
    // sized from width and depth.
    if (c.compression != BI_RGB) info.get()->bmiHeader.biSizeImage = DWORD(c.bits.size());
    info.SetDword(0, 0x00112233);
    info.SetDword(1, 0x00AABBCC);
    OwnedImage image;
    // Each of these comes back as a new 24-bit image, so the result is 1.
    ASSERT_EQ(ConvertDibToBaseImage(info.get(), c.bits.data(), image.get(), 0), 1);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->format.colorBits, 24);
    const uint8_t* p = static_cast<const uint8_t*>(image->pixels);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 9), c.topRow);
    // The second row lies one pitch after the first, the top row coming first.
    EXPECT_EQ(std::vector<uint8_t>(p + image->pitch, p + image->pitch + 9), c.bottomRow);
  }
}

TEST(ConvertBaseImageToDib, SharesOnlyWhatIsAlreadyADibLayout) {
  // An empty header that each conversion fills in.
  Info info(0, 0, 0, 0);
  {
    OwnedImage rgb;
    ASSERT_EQ(AllocRGB8BaseImage(4, 2, rgb.get()), 0);  // rows of 12 bytes: already DIB rows
    void* bits = nullptr;
    // Returns 0 and points bits at the image's own pixels, with a negative height for a top-down
    // bitmap.
    EXPECT_EQ(ConvertBaseImageToDib(rgb.get(), info.get(), &bits, 0, 0), 0);
    EXPECT_EQ(bits, rgb->pixels);
    EXPECT_EQ(info.get()->bmiHeader.biHeight, -2);
    EXPECT_EQ(info.get()->bmiHeader.biBitCount, 24);
  }
  {
    OwnedImage xrgb;
    ASSERT_EQ(AllocXRGB8BaseImage(2, 1, xrgb.get()), 0);
    std::memcpy(xrgb->pixels, "\x01\x02\x03\x00\x04\x05\x06\x00", 8);
    void* bits = nullptr;
    // XRGB8 has no matching DIB layout here, so it is converted to 24 bits and returns 1. The 6
    // pixel bytes are padded to 8.
    ASSERT_EQ(ConvertBaseImageToDib(xrgb.get(), info.get(), &bits, 0, 0), 1);
    EXPECT_EQ(std::memcmp(bits, "\x01\x02\x03\x04\x05\x06\x00\x00", 8), 0);
    // A converted buffer belongs to the caller and is released with TrackedFree.
    TrackedFree(bits);
  }
  {
    OwnedImage pal;
    ASSERT_EQ(AllocPAL8BaseImage(4, 1, pal.get(), 0), 0);
    std::memcpy(pal->pixels, "\x00\x01\x02\x03", 4);
    void* bits = nullptr;
    EXPECT_EQ(ConvertBaseImageToDib(pal.get(), info.get(), &bits, 0, 0), 0);
    EXPECT_EQ(info.get()->bmiHeader.biBitCount, 8);
    // The image's palette is copied into the header's colour table, all 1024 bytes.
    EXPECT_EQ(std::memcmp(info.bytes + 40, pal->format.palette, 1024), 0);
    // The full-colour flag turns it into 24 bits.
    ASSERT_EQ(ConvertBaseImageToDib(pal.get(), info.get(), &bits, 0, 1), 1);
    EXPECT_EQ(info.get()->bmiHeader.biBitCount, 24);
    // At 24 bits the second pixel starts at byte 3 and holds palette entry 1 in blue, green, red
    // order.
    const uint8_t* p = static_cast<const uint8_t*>(bits) + 3;
    EXPECT_EQ((std::vector<uint8_t>(p, p + 3)),
              (std::vector<uint8_t>{pal->format.palette[1].blue, pal->format.palette[1].green,
                                    pal->format.palette[1].red}));
    TrackedFree(bits);
  }
}

// The pixels of a DIB section, top row first, as blue, green, red bytes (24-bit sections).
std::vector<uint8_t> SectionRow(HBITMAP section, int y, int bytes) {
  BITMAP b{};
  // GetObjectA fills in the section's bits pointer and row stride.
  WINAPI_FN(gdi32, GetObjectA)(section, sizeof(b), &b);
  const uint8_t* row = static_cast<const uint8_t*>(b.bmBits) + size_t(y) * size_t(b.bmWidthBytes);
  return std::vector<uint8_t>(row, row + bytes);
}

TEST(CreateDIBGraph, SectionsInTheWantedLayoutAndMirrored) {
  // Called before any gdi32 entry of the table is used.
  WinAPI_EnsureLoaded();
  std::vector<uint8_t> bits = Rows24();
  for (int height : {-2, 2}) {
    Info info(3, height, 24, BI_RGB);
    // A top-down source has its top row first, while a bottom-up one has it second, at byte 12.
    const size_t top = height < 0 ? 0 : 12;
    HBITMAP plain = CreateDIBGraph(info.get(), bits.data(), 0, nullptr);
    ASSERT_NE(plain, nullptr);
    // Whichever way the source is stored, row 0 of the section is the image's top row.
    EXPECT_EQ(SectionRow(plain, 0, 9), std::vector<uint8_t>(bits.begin() + long(top), bits.begin() + long(top) + 9));
    WINAPI_FN(gdi32, DeleteObject)(plain);
    HBITMAP mirrored = CreateDIBGraph(info.get(), bits.data(), 1, nullptr);
    ASSERT_NE(mirrored, nullptr);
    const uint8_t* t = bits.data() + top;
    // With the mirroring flag set, the three pixels of each row come out in reverse order.
    EXPECT_EQ(SectionRow(mirrored, 0, 9), (std::vector<uint8_t>{t[6], t[7], t[8], t[3], t[4], t[5], t[0], t[1], t[2]}))
        << height;
    WINAPI_FN(gdi32, DeleteObject)(mirrored);
  }
  // A 32-bit wish for a 24-bit source is answered with 24 bits and rewritten as RGB8.
  Info info(3, -2, 24, BI_RGB);
  PIXELFORMAT wanted{};
  SetPixelFormatARGB8(&wanted);
  HBITMAP section = CreateDIBGraph(info.get(), bits.data(), 0, &wanted);
  ASSERT_NE(section, nullptr);
  BITMAP b{};
  WINAPI_FN(gdi32, GetObjectA)(section, sizeof(b), &b);
  EXPECT_EQ(b.bmBitsPixel, 24);
  // The wish is passed in and rewritten: the caller's format is changed to the 24 bits that were
  // actually used.
  EXPECT_EQ(wanted.colorBits, 24);
  WINAPI_FN(gdi32, DeleteObject)(section);
  // A 16-bit wish gives a 16-bit section with its masks.
  PIXELFORMAT r5g6b5{};
  SetPixelFormatR5G6B5(&r5g6b5);
  section = CreateDIBGraph(info.get(), bits.data(), 0, &r5g6b5);
  ASSERT_NE(section, nullptr);
  WINAPI_FN(gdi32, GetObjectA)(section, sizeof(b), &b);
  EXPECT_EQ(b.bmBitsPixel, 16);
  const uint16_t first = uint16_t(static_cast<uint8_t*>(b.bmBits)[0] | static_cast<uint8_t*>(b.bmBits)[1] << 8);
  // Each 8-bit channel is scaled with rounding, (v * max + 127) / 255: red 30 gives 4, green 20
  // gives 5 and blue 10 gives 1, so the value is 4 << 11 | 5 << 5 | 1.
  EXPECT_EQ(first, uint16_t((30 * 31 + 127) / 255 << 11 | (20 * 63 + 127) / 255 << 5 | (10 * 31 + 127) / 255));
  WINAPI_FN(gdi32, DeleteObject)(section);
}

TEST(CreateDIBGraph, AnEightBitSourceKeepsItsIndicesAndColours) {
  WinAPI_EnsureLoaded();
  Info info(4, 1, 8, BI_RGB);
  // Each entry is a different colour, so the palette must be carried over entry by entry.
  for (int i = 0; i < 256; ++i) info.SetDword(i, uint32_t(i) * 0x010203u);
  const uint8_t bits[4] = {7, 0, 255, 7};
  HBITMAP section = CreateDIBGraph(info.get(), bits, 0, nullptr);
  ASSERT_NE(section, nullptr);
  BITMAP b{};
  WINAPI_FN(gdi32, GetObjectA)(section, sizeof(b), &b);
  EXPECT_EQ(b.bmBitsPixel, 8);
  // The indices are kept as they are, not turned into colours.
  EXPECT_EQ(SectionRow(section, 0, 4), (std::vector<uint8_t>{7, 0, 255, 7}));
  WINAPI_FN(gdi32, DeleteObject)(section);
}

TEST(CreateDIBGraph, FromAnImageFileInMemory) {
  image_files::BmpFile f;
  f.width = 2;
  f.height = 1;
  f.rows = {{1, 2, 3, 4, 5, 6}};
  const std::vector<uint8_t> bytes = image_files::BmpBytes(f);
  HBITMAP section = CreateDIBGraphFromImage(nullptr, bytes.data(), int32_t(bytes.size()), 1, 1, nullptr);
  ASSERT_NE(section, nullptr);
  // The two pixels come back swapped, as in the mirrored sections above.
  EXPECT_EQ(SectionRow(section, 0, 6), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
  WINAPI_FN(gdi32, DeleteObject)(section);
  const uint8_t junk[4] = {1, 2, 3, 4};
  // Four bytes of no known image format give a null handle.
  EXPECT_EQ(CreateDIBGraphFromImage(nullptr, junk, 4, 1, 0, nullptr), nullptr);
  // A file that cannot be opened also gives null.
  EXPECT_EQ(CreateDIBGraphFromFile(u"/nonexistent/zarv.bmp", 0, nullptr), nullptr);
}

}  // namespace
