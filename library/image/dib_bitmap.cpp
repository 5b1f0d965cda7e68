/*
 * Converts between Windows device-independent bitmaps and BASEIMAGE, and builds GDI DIB sections
 * from bitmaps or image files. Top-down 16-, 24- and 32-bit bitmaps are described in place, with
 * BI_BITFIELDS masks turned into plain-format shifts and widths; every other bitmap goes through
 * DrawThroughDevice, which has GDI draw it into a 24-bit top-down section and copies the rows out.
 * ConvertBaseImageToDib goes the other way, either lending the image's own rows or converting them
 * with ConvertPixelFormatBlt. CreateDIBGraph draws a bitmap into a section of a requested layout,
 * and CreateDIBGraphFromImage first loads a file through LoadBaseImageOrDIB. Each GDI call goes
 * through WINAPI_FN after WinAPI_EnsureLoaded.
 */
#include "library/image/dib_bitmap.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/image/image_load.h"
#include "library/image/pixel_convert.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSource = "RoVaraDivad";
constexpr size_t kHeaderBytes = sizeof(BITMAPINFOHEADER);
// Room for the header plus 256 four-byte colour entries (or the three masks), 40 + 1024 bytes for
// the usual header size.
constexpr size_t kInfoWithColoursBytes = kHeaderBytes + 256 * 4;

// DIB rows are padded to a multiple of 4 bytes; for example, 5 pixels at 3 bytes is 15 bytes,
// which rounds up to 16.
uint64_t RowSize(uint64_t bytes) { return (bytes + 3) & ~uint64_t{3}; }

// The colour table or masks that follow the header.
uint8_t* After(BITMAPINFO* info) { return reinterpret_cast<uint8_t*>(info) + kHeaderBytes; }
const uint8_t* After(const BITMAPINFO* info) { return reinterpret_cast<const uint8_t*>(info) + kHeaderBytes; }

// Reads the i-th 32-bit word after the header (red, green, blue for BI_BITFIELDS); memcpy keeps
// the read free of alignment assumptions.
uint32_t Mask(const BITMAPINFO* info, int i) {
  uint32_t m;
  std::memcpy(&m, After(info) + i * 4, 4);
  return m;
}

// The shift is the index of the lowest set bit and the width is the run of set bits from there;
// for example, 0x07E0 gives shift 5 and width 6, and a zero mask gives shift 32 and width 0.
void FieldOf(uint32_t mask, uint8_t* shift, uint8_t* width) {
  int s = 0;
  while (s < 32 && (mask >> s & 1u) == 0) ++s;
  int w = 0;
  while (s + w < 32 && (mask >> (s + w) & 1u) != 0) ++w;
  *shift = uint8_t(s);
  *width = uint8_t(w);
}

// Any bitmap drawn through GDI into a 24-bit top-down copy: 1, or -1.
int DrawThroughDevice(const BITMAPINFO* info, const void* bits, int width, int height, BASEIMAGE* image) {
  // Must run before any WINAPI_FN call so that the gdi32 entries are filled.
  WinAPI_EnsureLoaded();
  HDC dc = WINAPI_FN(gdi32, CreateCompatibleDC)(nullptr);
  BITMAPINFO header{};
  header.bmiHeader.biSize = kHeaderBytes;
  header.bmiHeader.biWidth = width;
  // A negative height asks for a top-down section, so row 0 of the copy is the top of the picture.
  header.bmiHeader.biHeight = -height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  header.bmiHeader.biCompression = BI_RGB;
  void* sectionBits = nullptr;
  HBITMAP section = WINAPI_FN(gdi32, CreateDIBSection)(dc, &header, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
  // Either failure releases whatever was made and the DC before returning.
  if (section == nullptr || sectionBits == nullptr) {
    if (section != nullptr) WINAPI_FN(gdi32, DeleteObject)(section);
    LogWriteTextUTF16LE(u"ＤＩＢの作成に失敗しました3\n");
    WINAPI_FN(gdi32, DeleteDC)(dc);
    return -1;
  }
  BITMAP description{};
  // The section's own width in bytes and row count decide how much is copied, rather than values
  // computed here.
  WINAPI_FN(gdi32, GetObjectA)(section, sizeof(description), &description);
  const uint64_t rowSize = RowSize(uint64_t(description.bmWidthBytes));
  const int rows = description.bmHeight;
  // The section must be selected into the DC for SetDIBitsToDevice to draw into it; GDI converts
  // any source depth, palette or compression to 24 bits on the way.
  HGDIOBJ old = WINAPI_FN(gdi32, SelectObject)(dc, section);
  const int drawn = WINAPI_FN(gdi32, SetDIBitsToDevice)(dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0,
                                                        UINT(height), bits, info, DIB_RGB_COLORS);
  // The old object is restored before the DC is deleted, so the section is no longer selected when
  // it is later deleted.
  WINAPI_FN(gdi32, SelectObject)(dc, old);
  WINAPI_FN(gdi32, DeleteDC)(dc);
  // A bitmap the device could not draw is no image (it would come back black).
  if (drawn == 0) {
    WINAPI_FN(gdi32, DeleteObject)(section);
    return -1;
  }
  // One byte is allocated beyond the rows.
  auto* pixels = static_cast<uint8_t*>(TrackedAlloc(size_t(rowSize) * size_t(rows) + 1, kSource, __LINE__));
  if (pixels == nullptr) {
    LogWriteTextUTF16LE(u"２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
    WINAPI_FN(gdi32, DeleteObject)(section);
    return -1;
  }
  // The bits are copied before DeleteObject because they belong to the section and go with it.
  std::memcpy(pixels, sectionBits, size_t(rowSize) * size_t(rows));
  WINAPI_FN(gdi32, DeleteObject)(section);
  SetPixelFormatRGB8(&image->format);
  image->width = width;
  image->height = rows;
  image->pitch = int32_t(rowSize);
  image->pixels = pixels;
  return 1;
}

}  // namespace

// Result 1 means the image owns a new allocation, 0 (or another non-1 copyFlag) means it points at
// the caller's bits, and -1 means failure.
int ConvertDibToBaseImage(const BITMAPINFO* info, const void* bits, BASEIMAGE* image, int copyFlag) {
  // The image is zeroed first, so early refusals leave it empty.
  std::memset(image, 0, sizeof(*image));
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // INT32_MIN is refused because negating it for the row count would overflow.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || bits == nullptr) return -1;
  const int width = h.biWidth;
  const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const int bpp = h.biBitCount;
  // Only top-down rows of whole bytes per pixel are used in place; bottom-up or paletted bitmaps
  // are drawn so that they come out top-down.
  const bool direct = h.biHeight < 0 && (bpp == 16 || bpp == 24 || bpp == 32) &&
                      (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS);
  // For example, width 3 at 24 bits is 9 bytes, which pads to a pitch of 12.
  const uint64_t pitch = RowSize(uint64_t(width) * uint64_t(bpp / 8));
  if (!direct) {
    // The size limit is checked on the 24-bit copy that the device path makes, not on the source.
    if (uint64_t(RowSize(uint64_t(width) * 3)) * uint64_t(height) > kBaseImageMaxBytes) return -1;
    return DrawThroughDevice(info, bits, width, height, image);
  }
  if (pitch * uint64_t(height) > kBaseImageMaxBytes) return -1;
  PIXELFORMAT& f = image->format;
  if (h.biCompression == BI_BITFIELDS) {
    f.kind = PIXEL_KIND_PLAIN;
    f.colorBits = uint8_t(bpp);
    f.bytesPerPixel = uint8_t(bpp / 8);
    f.redMask = Mask(info, 0);
    f.greenMask = Mask(info, 1);
    f.blueMask = Mask(info, 2);
    FieldOf(f.redMask, &f.redShift, &f.redWidth);
    FieldOf(f.greenMask, &f.greenShift, &f.greenWidth);
    FieldOf(f.blueMask, &f.blueShift, &f.blueWidth);
    // This holds every bit a pixel of bpp bits can use; 32 is handled separately because 1u << 32
    // is undefined.
    const uint32_t all = bpp == 32 ? 0xFFFFFFFFu : (1u << bpp) - 1;
    // The unused bits are those outside the three masks, unless the field widths fill the pixel;
    // for example, 16-bit masks 0x7C00, 0x3E0, 0x1F have widths 5+5+5=15, which gives noneMask
    // 0x8000.
    f.noneMask = f.redWidth + f.greenWidth + f.blueWidth == bpp ? 0u : all & ~(f.redMask | f.greenMask | f.blueMask);
  } else if (bpp == 16) {
    // A 16-bit BI_RGB bitmap is 5:5:5 with the top bit unused.
    SetPixelFormatX1R5G5B5(&f);
  } else if (bpp == 24) {
    SetPixelFormatRGB8(&f);
  } else {
    // A top-down 32-bit BI_RGB bitmap is blue, green, red and an unused byte: XRGB8 (it was once refused).
    SetPixelFormatXRGB8(&f);
  }
  image->width = width;
  image->height = height;
  image->pitch = int32_t(pitch);
  // Any copyFlag other than 1 lends the caller's bits and is returned unchanged; the caller keeps
  // ownership.
  if (copyFlag != 1) {
    image->pixels = const_cast<void*>(bits);
    return copyFlag;
  }
  void* copy = TrackedAlloc(size_t(pitch) * size_t(height) + 1, kSource, __LINE__);
  if (copy == nullptr) {
    // On allocation failure the description is wiped so that no pixel-less image looks valid.
    std::memset(image, 0, sizeof(*image));
    return -1;
  }
  std::memcpy(copy, bits, size_t(pitch) * size_t(height));
  image->pixels = copy;
  return 1;
}

// Result 1 means *bits is a new allocation, 0 (or a non-1 copyFlag on the 8-bit path) means it is
// the image's own pixels, and -1 means failure with *bits null.
int ConvertBaseImageToDib(const BASEIMAGE* image, BITMAPINFO* info, void** bits, int copyFlag, int fullColorFlag) {
  // Only the header and the first colour entry are cleared; the colour table is written only on
  // the 8-bit path.
  std::memset(info, 0, sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD));
  BITMAPINFOHEADER& h = info->bmiHeader;
  h.biSize = kHeaderBytes;
  h.biWidth = image->width;
  // A negative height marks the rows top-down, matching BASEIMAGE order.
  h.biHeight = -image->height;
  h.biPlanes = 1;
  h.biCompression = BI_RGB;
  *bits = nullptr;
  if (image->width <= 0 || image->height <= 0 || image->pixels == nullptr) return -1;
  const PIXELFORMAT& f = image->format;
  const auto* source = static_cast<const uint8_t*>(image->pixels);
  // Indexed 8-bit images keep their palette unless full colour is asked for.
  if (f.colorBits == 8 && !IsBlockCompressed(f) && !IsPerChannel(f) && fullColorFlag == 0) {
    h.biBitCount = 8;
    std::memcpy(After(info), f.palette, 1024);
    // For example, width 10 pads to rows of 12 bytes.
    const uint64_t rowSize = RowSize(uint64_t(image->width));
    // The image's rows can be lent only when their pitch already equals the padded DIB row.
    if (copyFlag != 1 && uint64_t(image->pitch) == rowSize) {
      *bits = image->pixels;
      return copyFlag;
    }
    auto* copy = static_cast<uint8_t*>(TrackedAlloc(size_t(rowSize) * size_t(image->height) + 1, kSource, __LINE__));
    if (copy == nullptr) return -1;
    for (int y = 0; y < image->height; ++y) {
      std::memcpy(copy + size_t(y) * size_t(rowSize), source + size_t(y) * size_t(image->pitch), size_t(image->width));
    }
    *bits = copy;
    return 1;
  }
  h.biBitCount = 24;
  const uint64_t rowSize = RowSize(uint64_t(image->width) * 3);
  // A plain 24-bit image with these masks already has the byte order of a 24-bit DIB, so rows copy
  // without conversion.
  const bool rgb8 = f.kind == PIXEL_KIND_PLAIN && f.channelCount == 0 && f.colorBits == 24 &&
                    f.redMask == 0xFF0000u && f.greenMask == 0xFF00u && f.blueMask == 0xFFu;
  if (rgb8 && copyFlag != 1 && uint64_t(image->pitch) == rowSize) {
    *bits = image->pixels;
    return 0;
  }
  if (rowSize * uint64_t(image->height) > kBaseImageMaxBytes) return -1;
  // The zero-filled buffer leaves the padding at the end of each row as zero bytes.
  auto* copy = static_cast<uint8_t*>(TrackedAllocZero(size_t(rowSize) * size_t(image->height) + 1, kSource, __LINE__));
  if (copy == nullptr) return -1;
  if (rgb8) {
    for (int y = 0; y < image->height; ++y) {
      std::memcpy(copy + size_t(y) * size_t(rowSize), source + size_t(y) * size_t(image->pitch),
                  size_t(image->width) * 3);
    }
  } else {
    PIXELFORMAT target{};
    SetPixelFormatRGB8(&target);
    const RECT whole{0, 0, image->width, image->height};
    // Converts the whole rectangle from the image's format into RGB8 rows of the padded size; on
    // failure the buffer is freed.
    if (ConvertPixelFormatBlt(copy, int(rowSize), &target, image->pixels, image->pitch, &f, nullptr, 0, nullptr, 0, 0,
                              &whole, 0, 0, 0, 0, 0, 0, 0, 0) < 0) {
      TrackedFree(copy);
      return -1;
    }
  }
  *bits = copy;
  return 1;
}

// The returned section belongs to the caller; null on any failure.
HBITMAP CreateDIBGraph(const BITMAPINFO* info, const void* bits, int mirrorFlag, PIXELFORMAT* wantedFormat) {
  WinAPI_EnsureLoaded();
  const BITMAPINFOHEADER& source = info->bmiHeader;
  if (source.biWidth <= 0 || source.biHeight == 0 || source.biHeight == INT32_MIN) return nullptr;
  const int width = source.biWidth;
  const int height = source.biHeight < 0 ? -source.biHeight : source.biHeight;
  HDC dc = WINAPI_FN(gdi32, CreateCompatibleDC)(nullptr);
  // Zero-filled, with room for masks or 256 colours after the header.
  auto* header = static_cast<BITMAPINFO*>(TrackedAllocZero(kInfoWithColoursBytes, kSource, __LINE__));
  if (header == nullptr) {
    LogWriteTextUTF16LE(u"メモリの確保に失敗しました in CreateDIBGraph \n");
    WINAPI_FN(gdi32, DeleteDC)(dc);
    return nullptr;
  }
  BITMAPINFOHEADER& h = header->bmiHeader;
  h.biSize = kHeaderBytes;
  h.biWidth = width;
  h.biHeight = -height;
  h.biPlanes = 1;
  // Writes red, green and blue masks after the header; these are used only with BI_BITFIELDS.
  auto setMasks = [&](const PIXELFORMAT& w) {
    const uint32_t masks[3] = {w.redMask, w.greenMask, w.blueMask};
    std::memcpy(After(header), masks, sizeof(masks));
  };
  if (wantedFormat != nullptr && wantedFormat->colorBits == 16) {
    h.biBitCount = 16;
    h.biCompression = BI_BITFIELDS;
    setMasks(*wantedFormat);
  } else if (wantedFormat != nullptr && wantedFormat->colorBits > 24 && source.biBitCount != 24) {
    h.biBitCount = wantedFormat->colorBits;
    h.biCompression = BI_BITFIELDS;
    setMasks(*wantedFormat);
  } else if (wantedFormat != nullptr) {
    // This branch sees a 32-bit wish only for a 24-bit source; the wish is rewritten to RGB8 so
    // the caller learns the layout actually made.
    if (wantedFormat->colorBits == 32) SetPixelFormatRGB8(wantedFormat);
    h.biBitCount = wantedFormat->colorBits;
    h.biCompression = BI_RGB;
  } else if (source.biBitCount == 8) {
    h.biBitCount = 8;
    h.biCompression = source.biCompression;
    std::memcpy(After(header), After(info), 1024);
  } else {
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
  }
  void* sectionBits = nullptr;
  HBITMAP section = WINAPI_FN(gdi32, CreateDIBSection)(dc, header, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
  // The header is no longer needed once the section exists.
  TrackedFree(header);
  if (section == nullptr) {
    LogWriteTextUTF16LE(u"ＤＩＢの作成に失敗しました3\n");
    WINAPI_FN(gdi32, DeleteDC)(dc);
    return nullptr;
  }
  BITMAP description{};
  WINAPI_FN(gdi32, GetObjectA)(section, sizeof(description), &description);
  // A section without bits is released along with the DC.
  if (description.bmBits == nullptr) {
    LogWriteTextUTF16LE(u"ＤＩＢの作成に失敗しました2\n");
    WINAPI_FN(gdi32, DeleteObject)(section);
    WINAPI_FN(gdi32, DeleteDC)(dc);
    return nullptr;
  }
  HGDIOBJ old = WINAPI_FN(gdi32, SelectObject)(dc, section);
  if (mirrorFlag != 0) {
    // A source origin at the last column with a negative source width reads each row right to
    // left, mirroring the picture.
    WINAPI_FN(gdi32, StretchDIBits)(dc, 0, 0, width, source.biHeight, width - 1, 0, -width, height, bits, info,
                                    DIB_RGB_COLORS, SRCCOPY);
  } else {
    WINAPI_FN(gdi32, SetDIBitsToDevice)(dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), bits, info,
                                        DIB_RGB_COLORS);
  }
  WINAPI_FN(gdi32, SelectObject)(dc, old);
  WINAPI_FN(gdi32, DeleteDC)(dc);
  return section;
}

HBITMAP CreateDIBGraphFromImage(const char16_t* path, const void* memoryImage, int32_t memorySize, int fromMemory,
                                int mirrorFlag, PIXELFORMAT* wantedFormat) {
  LOAD_IMAGE_PARAMS params;
  InitLoadImageParams(&params, 0);
  void* info = nullptr;
  void* bits = nullptr;
  // Any non-zero result is failure; on success info and bits are allocations that this function
  // frees.
  if (LoadBaseImageOrDIB(&params, path, memoryImage, memorySize, fromMemory, 1, 0, 0, nullptr, &info, &bits) != 0) {
    return nullptr;
  }
  HBITMAP section = CreateDIBGraph(static_cast<const BITMAPINFO*>(info), bits, mirrorFlag, wantedFormat);
  // Both buffers can be freed here because the pixels have already been drawn into the section's
  // own memory.
  TrackedFree(info);
  TrackedFree(bits);
  return section;
}

HBITMAP CreateDIBGraphFromFile(const char16_t* path, int mirrorFlag, PIXELFORMAT* wantedFormat) {
  return CreateDIBGraphFromImage(path, nullptr, 0, 0, mirrorFlag, wantedFormat);
}

int ConvertBmpThroughDevice(const uint8_t* headerBlock, size_t headerBytes, const uint8_t* pixelData,
                            size_t pixelBytes, int width, int height, int getFormatOnly, BASEIMAGE* image) {
  constexpr size_t kFileHeaderBytes = 14;
  // The block must hold at least the 14-byte file header and the info header.
  if (headerBytes < kFileHeaderBytes + kHeaderBytes || width <= 0 || height == 0 || height == INT32_MIN) return -1;
  const int rows = height < 0 ? -height : height;
  // The limit applies to the 24-bit output that the device path produces.
  if (RowSize(uint64_t(width) * 3) * uint64_t(rows) > kBaseImageMaxBytes) return -1;
  if (getFormatOnly != 0) {
    SetPixelFormatRGB8(&image->format);
    image->width = width;
    image->height = rows;
    image->pitch = 0;
    return 0;
  }
  // The header sits at offset 14 of the block: copied out so that its fields are read aligned.
  alignas(BITMAPINFO) uint8_t infoBytes[kInfoWithColoursBytes] = {};
  std::memcpy(infoBytes, headerBlock + kFileHeaderBytes,
              std::min(headerBytes - kFileHeaderBytes, kInfoWithColoursBytes));
  const auto* info = reinterpret_cast<const BITMAPINFO*>(infoBytes);
  // The device reads whole rows of the source: data shorter than that is refused, never read past.
  const uint64_t sourceRow = RowSize((uint64_t(width) * info->bmiHeader.biBitCount + 7) / 8);
  // A zero bit count is refused; with it the row size would be 0 and any data would pass the
  // length check.
  if (info->bmiHeader.biBitCount == 0 || sourceRow * uint64_t(rows) > pixelBytes) return -1;
  BASEIMAGE drawn{};
  if (DrawThroughDevice(info, pixelData, width, rows, &drawn) != 1) return -1;
  *image = drawn;
  return 0;
}
