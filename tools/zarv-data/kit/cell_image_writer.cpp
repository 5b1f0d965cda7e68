/*
 * Produces an uncompressed 24-bit BMP in memory. A zero-filled buffer gets the 54-byte file and
 * information headers, then every pixel is coloured from its cell number and the seed, with the
 * first row and column of each cell drawn dark.
 */
#include "tools/zarv-data/kit/cell_image_writer.h"

#include <algorithm>

#include "library/core/byte_order.h"

std::vector<uint8_t> MakeCellImageBmp(int width, int height, int cellWidth, int cellHeight, uint32_t seed) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  cellWidth = std::max(cellWidth, 1);
  cellHeight = std::max(cellHeight, 1);
  constexpr uint32_t kHeaderBytes = 54;  // file header and information header
  // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, rounded up to 16.
  const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(height);
  // Zero-filled: the fields left alone (reserved, no compression, no palette) and the rows' padding stay 0.
  std::vector<uint8_t> out(kHeaderBytes + pixelBytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  WriteLe32(&out[2], kHeaderBytes + pixelBytes);
  WriteLe32(&out[10], kHeaderBytes);
  // Information header size 40, then width, a positive height (rows stored bottom-up), one plane
  // and 24 bits per pixel.
  WriteLe32(&out[14], 40);
  WriteLe32(&out[18], static_cast<uint32_t>(width));
  WriteLe32(&out[22], static_cast<uint32_t>(height));
  WriteLe16(&out[26], 1);
  WriteLe16(&out[28], 24);
  WriteLe32(&out[34], pixelBytes);
  // Horizontal and vertical resolution fields; readers need no other value for display.
  WriteLe32(&out[38], 2835);
  WriteLe32(&out[42], 2835);
  // Cells per row, at least 1, used to number cells row by row: with 4 across, the cell in row 1,
  // column 2 is number 6.
  const int across = std::max(width / cellWidth, 1);
  for (int y = 0; y < height; ++y) {
    uint8_t* pixel = &out[kHeaderBytes + static_cast<size_t>(height - 1 - y) * rowBytes];  // bottom-up rows
    for (int x = 0; x < width; ++x) {
      const auto cell = static_cast<uint32_t>((y / cellHeight) * across + x / cellWidth);
      const bool edge = x % cellWidth == 0 || y % cellHeight == 0;
      *pixel++ = static_cast<uint8_t>(edge ? 0x20 : (seed * 13 + cell * 71) % 200 + 40);  // blue
      *pixel++ = static_cast<uint8_t>(edge ? 0x20 : (seed * 91 + cell * 29) % 200 + 40);  // green
      *pixel++ = static_cast<uint8_t>(edge ? 0x20 : (seed * 37 + cell * 53) % 200 + 40);  // red
    }
  }
  return out;
}
