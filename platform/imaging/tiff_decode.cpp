// TIFF for the imaging component, decoded to straight (not premultiplied) BGRA as the component's 32bppBGRA
// frames are. libtiff reads the strips and tiles (it undoes the compression, the predictor, the fill order and
// the byte order); the samples are turned into colours here, because libtiff's RGBA interface multiplies colour by
// alpha, and a faint pixel's colour cannot be had back from its output. Colour stored already multiplied by alpha
// (associated alpha) is divided back, as the component's converter to 32bppBGRA does. Layouts converted here:
// bilevel and grey of 1 to 16 bits, palette, RGB, CMYK and JPEG-compressed YCbCr, each with or without alpha, in
// strips or tiles, interleaved or in planes. The rest (YCbCr stored as such, CIE L*a*b*, LogLuv) still goes through
// the RGBA interface.
#include "platform/imaging/imaging_picture.h"
#include "platform/include/tiff_decode_bounds.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace imaging {

namespace {

struct TiffMemory {
  const uint8_t* data;
  uint64_t size;
  uint64_t position;
};

tmsize_t ReadTiff(thandle_t handle, void* out, tmsize_t count) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (count <= 0 || m->position >= m->size) return 0;
  const uint64_t n = std::min<uint64_t>(uint64_t(count), m->size - m->position);
  std::memcpy(out, m->data + m->position, size_t(n));
  m->position += n;
  return tmsize_t(n);
}

tmsize_t WriteTiff(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  const uint64_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
  m->position = base + offset;
  return m->position;
}

int CloseTiff(thandle_t) { return 0; }
toff_t SizeTiff(thandle_t handle) { return static_cast<TiffMemory*>(handle)->size; }
// The file is already in memory: libtiff reads it in place, and refuses a tile or strip whose stored bytes run past
// its end before reading it.
int MapTiff(thandle_t handle, void** base, toff_t* size) {
  auto* m = static_cast<TiffMemory*>(handle);
  *base = const_cast<uint8_t*>(m->data);
  *size = m->size;
  return 1;
}
void UnmapTiff(thandle_t, void*, toff_t) {}

// ---- Where the picture's strips or tiles are, and whether the file can hold them ----

// The strips or tiles the picture is read from: blocks of blockWidth x blockHeight pixels, `across` x `down` of
// them in each plane read.
struct BlockGrid {
  bool tiled = false;
  uint32_t blockWidth = 0, blockHeight = 0;
  uint32_t across = 0, down = 0;
  std::vector<uint16_t> planes;  // 0 alone when the samples are interleaved
};

bool MakeGrid(TIFF* tiff, uint32_t width, uint32_t height, BlockGrid* grid) {
  grid->tiled = TIFFIsTiled(tiff) != 0;
  if (grid->tiled) {
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &grid->blockWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &grid->blockHeight);
  } else {
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    grid->blockWidth = width;
    grid->blockHeight = std::min(rowsPerStrip, height);
  }
  if (grid->blockWidth == 0 || grid->blockHeight == 0) return false;
  grid->across = uint32_t((uint64_t(width) + grid->blockWidth - 1) / grid->blockWidth);
  grid->down = uint32_t((uint64_t(height) + grid->blockHeight - 1) / grid->blockHeight);
  return true;
}

uint32_t BlockIndex(TIFF* tiff, const BlockGrid& grid, uint32_t across, uint32_t down, uint16_t plane) {
  return grid.tiled ? TIFFComputeTile(tiff, across * grid.blockWidth, down * grid.blockHeight, 0, plane)
                    : TIFFComputeStrip(tiff, down * grid.blockHeight, plane);
}

// Decoded bytes of the blocks in row `down` (a strip at the bottom holds only the rows left); 0 when too large.
uint64_t BlockBytes(TIFF* tiff, const BlockGrid& grid, uint32_t height, uint32_t down) {
  if (grid.tiled) return TIFFTileSize64(tiff);
  return TIFFVStripSize64(tiff, std::min(grid.blockHeight, height - down * grid.blockHeight));
}

// Whether every block the picture is read from lies within the file and is long enough for what it decodes to,
// checked before any buffer is made for the picture or a block: a few hundred bytes of file would otherwise claim a
// picture of gigabytes. Compressions whose output has no bound (JPEG, fax, ...) may decode to 1024 times what they
// store, or to anything while the picture is small.
bool BlocksInFile(TIFF* tiff, const BlockGrid& grid, uint32_t width, uint32_t height, uint64_t* largestBlock) {
  const uint64_t fileSize = static_cast<const TiffMemory*>(TIFFClientdata(tiff))->size;
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  const bool smallPicture = uint64_t(width) * height * 4 <= kTiffSmallPictureBytes;
  *largestBlock = 0;
  for (uint32_t down = 0; down < grid.down; ++down) {
    const uint64_t decoded = BlockBytes(tiff, grid, height, down);
    if (decoded == 0 || decoded > uint64_t(INT64_MAX)) return false;
    *largestBlock = std::max(*largestBlock, decoded);
    for (uint16_t plane : grid.planes) {
      for (uint32_t across = 0; across < grid.across; ++across) {
        const uint32_t index = BlockIndex(tiff, grid, across, down, plane);
        int missing = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, index, &missing);
        const uint64_t stored = TIFFGetStrileByteCountWithErr(tiff, index, &missing);
        if (missing != 0 || stored == 0 || offset > fileSize || stored > fileSize - offset) return false;
        const uint64_t most = TiffMostDecodedBytes(compression, stored);
        const bool fits = most != 0 ? decoded <= most
                                    : decoded / 1024 <= stored || (smallPicture && decoded <= kTiffSmallPictureBytes);
        if (!fits) return false;
      }
    }
  }
  return true;
}

// ---- Samples to colours ----

enum class Colour { Grey, Palette, Rgb, Cmyk };

struct Layout {
  Colour colour = Colour::Grey;
  bool minIsWhite = false;
  uint16_t colourSamples = 1;  // samples of a pixel's colour: 1 grey or palette index, 3 RGB, 4 CMYK
  uint16_t samplesPerPixel = 1;
  uint16_t bits = 8;
  bool separate = false;
  int alpha = -1;           // the alpha sample's index, or -1
  bool associated = false;  // colour stored multiplied by alpha
  uint16_t orientation = ORIENTATION_TOPLEFT;
  std::vector<uint16_t> palette[3];  // 16-bit red, green and blue of each index
};

// The layout of the file when it is one converted here. Alpha is the first extra sample when the file calls it
// alpha, associated or not; an extra sample of no stated meaning (a saved selection, a mask) is left out.
bool ReadLayout(TIFF* tiff, Layout* layout) {
  uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
  uint16_t sampleFormat = SAMPLEFORMAT_UINT, extraCount = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &layout->orientation);
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
  if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_INT) return false;
  if (samples == 0 || extraCount >= samples) return false;
  const uint16_t colourChannels = uint16_t(samples - extraCount);
  uint16_t photometric = 0;
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
    if (colourChannels != 1 && colourChannels != 3) return false;
    photometric = colourChannels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
  }
  layout->bits = bits;
  layout->samplesPerPixel = samples;
  layout->separate = planar == PLANARCONFIG_SEPARATE;
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      layout->colour = Colour::Grey;
      layout->minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
      layout->colourSamples = 1;
      break;
    case PHOTOMETRIC_PALETTE: {
      uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
      if (bits > 8 || TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) return false;
      const size_t entries = size_t{1} << bits;
      // Some writers store 8-bit colours in the 16-bit map: a map with no entry above 255 is taken as such.
      bool eightBit = true;
      for (size_t i = 0; i < entries; ++i) eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
      const uint16_t* map[3] = {red, green, blue};
      for (int c = 0; c < 3; ++c) {
        layout->palette[c].resize(entries);
        for (size_t i = 0; i < entries; ++i) layout->palette[c][i] = uint16_t(eightBit ? map[c][i] * 257 : map[c][i]);
      }
      layout->colour = Colour::Palette;
      layout->colourSamples = 1;
      break;
    }
    case PHOTOMETRIC_RGB:
      layout->colour = Colour::Rgb;
      layout->colourSamples = 3;
      break;
    case PHOTOMETRIC_YCBCR:
      // JPEG turns its YCbCr into RGB itself when asked; YCbCr stored as such is left to the RGBA interface.
      if (compression != COMPRESSION_JPEG || layout->separate || bits != 8) return false;
      if (TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) return false;
      layout->colour = Colour::Rgb;
      layout->colourSamples = 3;
      break;
    case PHOTOMETRIC_SEPARATED: {
      uint16_t inkSet = INKSET_CMYK;
      TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
      if (inkSet != INKSET_CMYK) return false;
      layout->colour = Colour::Cmyk;
      layout->colourSamples = 4;
      break;
    }
    default: return false;
  }
  if (colourChannels < layout->colourSamples) return false;
  if (extraCount > 0 && extraTypes != nullptr &&
      (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA)) {
    layout->alpha = colourChannels;
    layout->associated = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return true;
}

// Sample `index` of a row of samples of `bits` bits (packed from the high bit down below 8 bits, 16-bit ones in
// host order as libtiff hands them over).
inline uint32_t SampleAt(const uint8_t* row, uint64_t index, int bits) {
  switch (bits) {
    case 8: return row[index];
    case 16: {
      uint16_t v = 0;
      std::memcpy(&v, row + index * 2, 2);
      return v;
    }
    default: {
      const uint64_t bit = index * uint64_t(bits);
      return uint32_t(row[bit >> 3] >> (8 - bits - int(bit & 7))) & ((1u << bits) - 1);
    }
  }
}

inline uint8_t To8(uint32_t v16) { return uint8_t((v16 * 255 + 32767) / 65535); }

// One slot of a pixel (a colour sample or alpha): the block rows it is read from and where in them.
struct SampleSource {
  int plane = 0;       // index into the block's plane buffers
  uint32_t first = 0;  // sample index of the first pixel in a row
  uint32_t step = 1;   // samples from one pixel to the next
};

// Converts `columns` pixels of one block row into BGRA at `out`, whose pixels lie `outStep` bytes apart.
void ConvertRow(const Layout& layout, const SampleSource* sources, const uint8_t* const* rows, uint32_t columns,
                uint8_t* out, ptrdiff_t outStep) {
  const int bits = layout.bits;
  const uint32_t widen = 65535u / ((1u << bits) - 1);  // a sample to 16 bits: exact for 1, 2, 4, 8 and 16 bits
  const int slots = layout.colourSamples;
  for (uint32_t x = 0; x < columns; ++x, out += outStep) {
    uint32_t v[4] = {};
    for (int s = 0; s < slots; ++s) {
      const SampleSource& from = sources[s];
      v[s] = SampleAt(rows[from.plane], from.first + uint64_t(x) * from.step, bits);
    }
    // Every colour the layout can name sets all three; they start at 0 so that no compiler sees a road that leaves
    // them unset.
    uint32_t red = 0, green = 0, blue = 0;
    switch (layout.colour) {
      case Colour::Grey:
        red = green = blue = layout.minIsWhite ? 65535 - v[0] * widen : v[0] * widen;
        break;
      case Colour::Palette:
        red = layout.palette[0][v[0]], green = layout.palette[1][v[0]], blue = layout.palette[2][v[0]];
        break;
      case Colour::Rgb:
        red = v[0] * widen, green = v[1] * widen, blue = v[2] * widen;
        break;
      case Colour::Cmyk: {
        const uint32_t white = 65535 - v[3] * widen;
        red = ((65535 - v[0] * widen) * white + 32767) / 65535;
        green = ((65535 - v[1] * widen) * white + 32767) / 65535;
        blue = ((65535 - v[2] * widen) * white + 32767) / 65535;
        break;
      }
    }
    uint32_t alpha = 65535;
    if (layout.alpha >= 0) {
      const SampleSource& from = sources[4];
      alpha = SampleAt(rows[from.plane], from.first + uint64_t(x) * from.step, bits) * widen;
      if (layout.associated && alpha < 65535) {
        // Back from colour multiplied by alpha; nothing is left of a pixel with no alpha.
        for (uint32_t* c : {&red, &green, &blue}) {
          *c = alpha == 0 ? 0 : std::min<uint32_t>(65535, (*c * 65535 + alpha / 2) / alpha);
        }
      }
    }
    out[0] = To8(blue), out[1] = To8(green), out[2] = To8(red), out[3] = To8(alpha);
  }
}

// Reads every block and converts it into the picture, turned to top left by the file's orientation (as the RGBA
// interface turns it: mirrored, upside down or both). False when a block does not read.
bool ReadConverted(TIFF* tiff, const Layout& layout, const BlockGrid& grid, uint64_t blockBytes, Picture* picture) {
  const uint32_t width = picture->width, height = picture->height;
  const uint64_t rowBytes = grid.tiled ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff);
  const uint64_t samplesInRow = uint64_t(grid.blockWidth) * (layout.separate ? 1 : layout.samplesPerPixel);
  // The block's rows as libtiff lays them out must hold the samples read from them.
  if (rowBytes == 0 || rowBytes * 8 < samplesInRow * layout.bits ||
      rowBytes * std::min(grid.blockHeight, height) > blockBytes) {
    return false;
  }
  // Where each slot (colour samples 0 to 3, alpha 4) is read from: its own plane, or its place among the
  // interleaved samples.
  SampleSource sources[5];
  std::vector<uint16_t> slotSample;
  for (int s = 0; s < layout.colourSamples; ++s) slotSample.push_back(uint16_t(s));
  if (layout.alpha >= 0) slotSample.push_back(uint16_t(layout.alpha));
  for (size_t i = 0; i < slotSample.size(); ++i) {
    SampleSource& source = sources[i < size_t(layout.colourSamples) ? i : 4];
    if (layout.separate) {
      source.plane = int(i);
    } else {
      source.first = slotSample[i];
      source.step = layout.samplesPerPixel;
    }
  }
  std::vector<std::vector<uint8_t>> buffers(grid.planes.size(), std::vector<uint8_t>(size_t(blockBytes)));
  picture->bgra.assign(size_t(width) * height * 4, 0);
  const uint16_t o = layout.orientation;
  const bool flipRows = o == ORIENTATION_BOTLEFT || o == ORIENTATION_LEFTBOT || o == ORIENTATION_BOTRIGHT ||
                        o == ORIENTATION_RIGHTBOT;
  const bool flipColumns = o == ORIENTATION_TOPRIGHT || o == ORIENTATION_RIGHTTOP || o == ORIENTATION_BOTRIGHT ||
                           o == ORIENTATION_RIGHTBOT;
  const ptrdiff_t outStep = flipColumns ? -4 : 4;
  const uint8_t* rows[5] = {};
  for (uint32_t down = 0; down < grid.down; ++down) {
    const uint32_t top = down * grid.blockHeight;
    const uint32_t blockRows = std::min(grid.blockHeight, height - top);
    const uint64_t needed = BlockBytes(tiff, grid, height, down);
    for (uint32_t across = 0; across < grid.across; ++across) {
      const uint32_t left = across * grid.blockWidth;
      const uint32_t columns = std::min(grid.blockWidth, width - left);
      for (size_t p = 0; p < grid.planes.size(); ++p) {
        const uint32_t index = BlockIndex(tiff, grid, across, down, grid.planes[p]);
        const tmsize_t got = grid.tiled ? TIFFReadEncodedTile(tiff, index, buffers[p].data(), tmsize_t(needed))
                                        : TIFFReadEncodedStrip(tiff, index, buffers[p].data(), tmsize_t(needed));
        if (got < 0 || uint64_t(got) < rowBytes * blockRows) return false;
      }
      for (uint32_t r = 0; r < blockRows; ++r) {
        for (size_t p = 0; p < grid.planes.size(); ++p) rows[p] = buffers[p].data() + size_t(r * rowBytes);
        const uint32_t y = flipRows ? height - 1 - (top + r) : top + r;
        const uint32_t x = flipColumns ? width - 1 - left : left;
        uint8_t* out = picture->bgra.data() + (size_t(y) * width + x) * 4;
        ConvertRow(layout, sources, rows, columns, out, outStep);
      }
    }
  }
  return true;
}

// ---- Layouts left to libtiff's RGBA interface ----

// The RGBA interface's tile loop, with libtiff's own tile reading and the conversion the interface chose for the
// file (its put routine), writing the picture top row first. The interface's loop reads its first tile through a
// check that refuses an uncompressed tile whose stored byte count is not the tile's size exactly, and other
// writers pad their tiles or store them longer. Any tile that does not read refuses the picture: the interface
// would go on with the tile before in its place.
int ReadTilesTopLeft(TIFFRGBAImage* img, uint32_t* raster, uint32_t width, uint32_t height) {
  TIFF* tiff = img->tif;
  uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
  const tmsize_t tileBytes = TIFFTileSize(tiff);
  if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 || tileWidth > uint32_t(INT32_MAX) - width) return 0;
  // Separate planes: colour (one plane for grey and palette, else three), then alpha, each a tile's worth.
  const bool separate = img->isContig == 0;
  const int colourPlanes =
      img->photometric == PHOTOMETRIC_MINISWHITE || img->photometric == PHOTOMETRIC_MINISBLACK ||
              img->photometric == PHOTOMETRIC_PALETTE
          ? 1
          : 3;
  std::vector<uint8_t> tile(static_cast<size_t>(tileBytes) * (separate ? 4 : 1));
  uint8_t* plane[4] = {tile.data(), tile.data(), tile.data(), nullptr};
  if (separate) {
    for (int p = 1; p < colourPlanes; ++p) plane[p] = tile.data() + size_t(tileBytes) * size_t(p);
    if (img->alpha != 0) plane[3] = tile.data() + size_t(tileBytes) * 3;
  }
  for (uint32_t row = 0; row < height; row += tileHeight) {
    const uint32_t rows = std::min(tileHeight, height - row);
    for (uint32_t col = 0; col < width; col += tileWidth) {
      // The tile's columns past the picture's right edge are skipped in the tile and in the raster.
      const uint32_t columns = std::min(tileWidth, width - col);
      const int32_t fromSkew = int32_t(tileWidth - columns);
      const int32_t toSkew = int32_t(width - columns);
      uint32_t* to = raster + size_t(row) * width + col;
      if (!separate) {
        if (TIFFReadTile(tiff, plane[0], col, row, 0, 0) < 0) return 0;
        img->put.contig(img, to, col, row, columns, rows, fromSkew, toSkew, plane[0]);
        continue;
      }
      for (int p = 0; p < colourPlanes; ++p) {
        if (TIFFReadTile(tiff, plane[p], col, row, 0, uint16_t(p)) < 0) return 0;
      }
      if (plane[3] != nullptr && TIFFReadTile(tiff, plane[3], col, row, 0, uint16_t(colourPlanes)) < 0) return 0;
      img->put.separate(img, to, col, row, columns, rows, fromSkew, toSkew, plane[0], plane[1], plane[2], plane[3]);
    }
  }
  // The file's own orientation, turned to top left.
  const uint16_t o = img->orientation;
  const bool flipRows = o == ORIENTATION_BOTLEFT || o == ORIENTATION_LEFTBOT || o == ORIENTATION_BOTRIGHT ||
                        o == ORIENTATION_RIGHTBOT;
  const bool flipColumns = o == ORIENTATION_TOPRIGHT || o == ORIENTATION_RIGHTTOP || o == ORIENTATION_BOTRIGHT ||
                           o == ORIENTATION_RIGHTBOT;
  for (uint32_t y = 0; flipRows && y < height / 2; ++y) {
    std::swap_ranges(raster + size_t(y) * width, raster + size_t(y + 1) * width,
                     raster + size_t(height - 1 - y) * width);
  }
  for (uint32_t y = 0; flipColumns && y < height; ++y) {
    std::reverse(raster + size_t(y) * width, raster + size_t(y + 1) * width);
  }
  return 1;
}

bool ReadThroughRgbaInterface(TIFF* tiff, Picture* picture) {
  const uint32_t width = picture->width, height = picture->height;
  char message[1024];
  if (TIFFRGBAImageOK(tiff, message) != 1) return false;
  std::vector<uint32_t> raster(size_t(width) * size_t(height));
  // Stopping at the first strip or tile that does not read: the interface would otherwise leave the one before in
  // its place and report the picture whole.
  TIFFRGBAImage image;
  bool read = false;
  if (TIFFRGBAImageBegin(&image, tiff, 1, message) == 1) {
    image.req_orientation = ORIENTATION_TOPLEFT;
    if (TIFFIsTiled(tiff)) image.get = ReadTilesTopLeft;
    read = TIFFRGBAImageGet(&image, raster.data(), width, height) == 1;
    TIFFRGBAImageEnd(&image);
  }
  if (!read) return false;
  picture->bgra.resize(raster.size() * 4);
  for (size_t i = 0; i < raster.size(); ++i) {
    const uint32_t p = raster[i];
    uint8_t* out = picture->bgra.data() + i * 4;
    out[0] = uint8_t(TIFFGetB(p)), out[1] = uint8_t(TIFFGetG(p)), out[2] = uint8_t(TIFFGetR(p));
    out[3] = uint8_t(TIFFGetA(p));
  }
  return true;
}

bool DecodeOpen(TIFF* tiff, Picture* picture) {
  uint32_t width = 0, height = 0;
  if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1 ||
      !PictureSizeAllowed(width, height)) {
    return false;
  }
  picture->width = width;
  picture->height = height;
  picture->indexed = false;
  Layout layout;
  const bool converted = ReadLayout(tiff, &layout);
  BlockGrid grid;
  if (!MakeGrid(tiff, width, height, &grid)) return false;
  uint16_t samples = 1, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  if (planar != PLANARCONFIG_SEPARATE) {
    grid.planes = {0};
  } else if (converted) {
    for (uint16_t s = 0; s < layout.colourSamples; ++s) grid.planes.push_back(s);
    if (layout.alpha >= 0) grid.planes.push_back(uint16_t(layout.alpha));
  } else {
    for (uint16_t s = 0; s < samples; ++s) grid.planes.push_back(s);
  }
  uint64_t blockBytes = 0;
  if (!BlocksInFile(tiff, grid, width, height, &blockBytes)) return false;
  if (converted) return ReadConverted(tiff, layout, grid, blockBytes, picture);
  return ReadThroughRgbaInterface(tiff, picture);
}

}  // namespace

bool DecodeTiff(const uint8_t* data, size_t size, Picture* picture) {
  if (size < 4 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) return false;
  TiffMemory memory{data, size, 0};
  TIFF* tiff = TIFFClientOpen("Read", "r", &memory, ReadTiff, WriteTiff, SeekTiff, CloseTiff, SizeTiff, MapTiff,
                              UnmapTiff);
  if (tiff == nullptr) return false;
  // A picture the file can hold may still not fit in memory: that refuses it too.
  bool ok = false;
  try {
    ok = DecodeOpen(tiff, picture);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  TIFFClose(tiff);
  if (!ok) picture->bgra.clear();
  return ok;
}

}  // namespace imaging
