// Device-independent bitmaps drawn into the DIB section of a memory DC (SetDIBitsToDevice, StretchDIBits).
#include "platform/include/win_gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A BITMAPINFO with room for 256 colours or three masks.
struct Info {
  alignas(BITMAPINFO) uint8_t bytes[sizeof(BITMAPINFOHEADER) + 1024] = {};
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
  void SetDword(int index, uint32_t v) { std::memcpy(bytes + 40 + index * 4, &v, 4); }
};

// A memory DC with a section of that layout selected; everything is freed at scope end.
class Target {
 public:
  Target(int width, int height, int bitCount, DWORD compression = BI_RGB, const uint32_t* masks = nullptr)
      : info_(width, -height, bitCount, compression) {
    if (masks != nullptr) {
      for (int i = 0; i < 3; ++i) info_.SetDword(i, masks[i]);
    }
    dc_ = win::CreateCompatibleDC(nullptr);
    section_ = win::CreateDIBSection(dc_, info_.get(), DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = win::SelectObject(dc_, section_);
    BITMAP b{};
    win::GetObjectW(section_, sizeof(b), &b);
    pitch_ = b.bmWidthBytes;
  }
  ~Target() {
    win::SelectObject(dc_, old_);
    win::DeleteDC(dc_);
    win::DeleteObject(section_);
  }
  HDC dc() const { return dc_; }
  bool made() const { return section_ != nullptr && bits_ != nullptr; }
  std::vector<uint8_t> Row(int y, int bytes) const {
    const uint8_t* p = static_cast<const uint8_t*>(bits_) + size_t(y) * size_t(pitch_);
    return std::vector<uint8_t>(p, p + bytes);
  }

 private:
  Info info_;
  HDC dc_ = nullptr;
  HBITMAP section_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
  int pitch_ = 0;
};

TEST(GdiDib, PalettedBottomUpSourceLandsUprightIn24Bits) {
  Target t(3, 2, 24);
  ASSERT_TRUE(t.made());
  Info source(3, 2, 1, BI_RGB);
  source.SetDword(0, 0x00102030);
  source.SetDword(1, 0x00A0B0C0);
  const uint8_t bits[8] = {0xA0, 0, 0, 0,   // stored first: the bottom row, pixels 1 0 1
                           0x40, 0, 0, 0};  // the top row, pixels 0 1 0
  EXPECT_EQ(win::SetDIBitsToDevice(t.dc(), 0, 0, 3, 2, 0, 0, 0, 2, bits, source.get(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(t.Row(0, 9), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0xC0, 0xB0, 0xA0, 0x30, 0x20, 0x10}));
  EXPECT_EQ(t.Row(1, 9), (std::vector<uint8_t>{0xC0, 0xB0, 0xA0, 0x30, 0x20, 0x10, 0xC0, 0xB0, 0xA0}));
}

TEST(GdiDib, BitFieldsOnBothSides) {
  const uint32_t targetMasks[3] = {0xF800, 0x07E0, 0x001F};
  Target t(2, 1, 16, BI_BITFIELDS, targetMasks);
  ASSERT_TRUE(t.made());
  // Source: red in the low byte, blue in the third.
  Info source(2, -1, 32, BI_BITFIELDS);
  source.SetDword(0, 0x000000FF);
  source.SetDword(1, 0x0000FF00);
  source.SetDword(2, 0x00FF0000);
  const uint8_t bits[8] = {255, 0, 0, 0, 0, 255, 255, 0};  // red; green and blue
  EXPECT_EQ(win::SetDIBitsToDevice(t.dc(), 0, 0, 2, 1, 0, 0, 0, 1, bits, source.get(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(t.Row(0, 4), (std::vector<uint8_t>{0x00, 0xF8, 0xFF, 0x07}));
}

TEST(GdiDib, StretchScalesByNearestPixelAndMirrorsANegativeSourceWidth) {
  Info source(2, -1, 24, BI_RGB);
  const uint8_t bits[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  {
    Target t(4, 2, 24);
    EXPECT_EQ(win::StretchDIBits(t.dc(), 0, 0, 4, 2, 0, 0, 2, 1, bits, source.get(), DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(t.Row(1, 12), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}));
  }
  {
    // The call the library makes for a mirrored copy of a top-down source: its own negative height.
    Target t(2, 1, 24);
    EXPECT_EQ(win::StretchDIBits(t.dc(), 0, 0, 2, -1, 1, 0, -2, 1, bits, source.get(), DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(t.Row(0, 6), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
  }
}

TEST(GdiDib, LayoutsNotTakenDrawNothing) {
  Target t(2, 1, 24);
  const uint8_t rle[4] = {2, 1, 0, 1};
  Info noSize(2, 1, 8, BI_RLE8);  // run-length data without its length
  EXPECT_EQ(win::SetDIBitsToDevice(t.dc(), 0, 0, 2, 1, 0, 0, 0, 1, rle, noSize.get(), DIB_RGB_COLORS), 0);
  Info topDown(2, -1, 8, BI_RLE8);  // run-length bitmaps are bottom-up
  topDown.get()->bmiHeader.biSizeImage = sizeof(rle);
  EXPECT_EQ(win::SetDIBitsToDevice(t.dc(), 0, 0, 2, 1, 0, 0, 0, 1, rle, topDown.get(), DIB_RGB_COLORS), 0);
  Info wrongDepth(2, 1, 8, BI_RLE4);
  wrongDepth.get()->bmiHeader.biSizeImage = sizeof(rle);
  EXPECT_EQ(win::SetDIBitsToDevice(t.dc(), 0, 0, 2, 1, 0, 0, 0, 1, rle, wrongDepth.get(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(t.Row(0, 6), std::vector<uint8_t>(6, 0));
}

// Run-length bitmaps: runs, end of line, delta, absolute runs padded to a word, end of bitmap; pixels the codes
// skip keep what the section held.
TEST(GdiDib, RunLengthBitmapsDrawTheirRunsAndSkipTheRest) {
  struct Case {
    const char* name;
    int bitCount;
    DWORD compression;
    std::vector<uint8_t> codes;
    // Indices of the 4 x 3 picture, top row first; -1: not painted.
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"rle8", 8, BI_RLE8,
       {3, 1,              // bottom row: three of index 1
        0, 2, 0, 1,        // delta: up one row, x stays 3
        2, 3,              // two of index 3, the second past the row's end
        0, 0,              // end of line: the top row
        0, 3, 2, 0, 1, 0,  // absolute: 2 0 1, padded to a word
        0, 1},             // end of bitmap
       {2, 0, 1, -1, -1, -1, -1, 3, 1, 1, 1, -1}},
      {"rle4", 4, BI_RLE4,
       {3, 0x12,           // bottom row: 1 2 1
        0, 0,
        0, 3, 0x30, 0x20,  // absolute: 3 0 2, two bytes (a whole word)
        0, 0,
        5, 0x01,           // top row: 0 1 0 1 (and a fifth past its end)
        0, 1},
       {0, 1, 0, 1, 3, 0, 2, -1, 1, 2, 1, -1}},
  };
  const uint8_t kMarker = 0x77;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target t(4, 3, 24);
    ASSERT_TRUE(t.made());
    Info before(1, -1, 24, BI_RGB);
    const uint8_t marker[4] = {kMarker, kMarker, kMarker, 0};
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        win::SetDIBitsToDevice(t.dc(), x, y, 1, 1, 0, 0, 0, 1, marker, before.get(), DIB_RGB_COLORS);
      }
    }
    Info source(4, 3, c.bitCount, c.compression);
    source.get()->bmiHeader.biSizeImage = DWORD(c.codes.size());
    for (int i = 0; i < 4; ++i) source.SetDword(i, 0x00101010u * uint32_t(i + 1));
    EXPECT_EQ(win::SetDIBitsToDevice(t.dc(), 0, 0, 4, 3, 0, 0, 0, 3, c.codes.data(), source.get(), DIB_RGB_COLORS),
              3);
    for (int y = 0; y < 3; ++y) {
      std::vector<uint8_t> want;
      for (int x = 0; x < 4; ++x) {
        const int index = c.expected[size_t(y) * 4 + size_t(x)];
        const uint8_t v = index < 0 ? kMarker : uint8_t(0x10 * (index + 1));
        want.insert(want.end(), {v, v, v});
      }
      EXPECT_EQ(t.Row(y, 12), want) << "row " << y;
    }
  }
}

// A 1-bit section takes the nearer of its two colours.
TEST(GdiDib, OneBitSectionsTakeTheNearerColour) {
  Info sectionInfo(8, -1, 1, BI_RGB);
  sectionInfo.SetDword(0, 0x00000000);
  sectionInfo.SetDword(1, 0x00FFFFFF);
  HDC dc = win::CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP section = win::CreateDIBSection(dc, sectionInfo.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  HGDIOBJ old = win::SelectObject(dc, section);
  Info source(3, -1, 24, BI_RGB);
  const uint8_t pixels[12] = {250, 240, 230, 10, 20, 5, 200, 200, 90, 0, 0, 0};
  EXPECT_EQ(win::SetDIBitsToDevice(dc, 2, 0, 3, 1, 0, 0, 0, 1, pixels, source.get(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(static_cast<const uint8_t*>(bits)[0], 0x28);  // x 2 white, x 3 black, x 4 white
  win::SelectObject(dc, old);
  win::DeleteDC(dc);
  win::DeleteObject(section);
}

TEST(GdiDib, EightBitSectionsTakeTheNearestColourOfTheirTable) {
  Info palette(3, -1, 8, BI_RGB);
  palette.SetDword(0, 0x00000000);
  palette.SetDword(1, 0x00FF0000);  // red
  palette.SetDword(2, 0x000000FF);  // blue
  HDC dc = win::CreateCompatibleDC(nullptr);
  void* sectionBits = nullptr;
  HBITMAP section = win::CreateDIBSection(dc, palette.get(), DIB_RGB_COLORS, &sectionBits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  HGDIOBJ old = win::SelectObject(dc, section);
  // The same palette's indices come back as they are; a 24-bit colour takes the nearest entry.
  const uint8_t indices[4] = {2, 1, 0, 0};
  EXPECT_EQ(win::SetDIBitsToDevice(dc, 0, 0, 3, 1, 0, 0, 0, 1, indices, palette.get(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(sectionBits), static_cast<uint8_t*>(sectionBits) + 3),
            (std::vector<uint8_t>{2, 1, 0}));
  Info rgb(1, -1, 24, BI_RGB);
  const uint8_t nearRed[4] = {10, 0, 200};  // blue 10, green 0, red 200
  EXPECT_EQ(win::SetDIBitsToDevice(dc, 2, 0, 1, 1, 0, 0, 0, 1, nearRed, rgb.get(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(static_cast<uint8_t*>(sectionBits)[2], 1);
  win::SelectObject(dc, old);
  win::DeleteDC(dc);
  win::DeleteObject(section);
}

}  // namespace
