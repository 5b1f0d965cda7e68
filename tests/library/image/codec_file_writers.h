// Test inputs written by the codec libraries themselves (libpng, libjpeg, libtiff, giflib), so that the loaders
// are fed files as other programs make them: interlaced and 16-bit PNG files, CMYK JPEG files, TIFF files in
// several compressions, GIF files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace codec_files {

struct PngFile {
  int width = 1, height = 1;
  int bitDepth = 8;
  int colorType = 2;  // PNG_COLOR_TYPE_*
  bool interlaced = false;
  // Rows as PNG stores them (packed samples, 16-bit samples big-endian), top row first.
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> palette;      // red, green, blue per entry
  std::vector<uint8_t> paletteAlpha; // tRNS of a palette image
  bool colourKey = false;            // tRNS of a grey or truecolour image
  uint16_t keyGrey = 0, keyRed = 0, keyGreen = 0, keyBlue = 0;
};
std::vector<uint8_t> PngBytes(const PngFile& f);

struct JpegFile {
  int width = 1, height = 1;
  int components = 3;  // 1 grey, 3 RGB, 4 CMYK (stored with Adobe's marker)
  int quality = 100;
  std::vector<uint8_t> samples;  // width * components per row, top row first
  std::vector<uint8_t> exif;     // an APP1 block written as it is when not empty
};
std::vector<uint8_t> JpegBytes(const JpegFile& f);

struct TiffFile {
  int width = 1, height = 1;
  int compression = 1;  // COMPRESSION_*
  int rowsPerStrip = 0; // 0: one strip
  int tileSize = 0;     // a multiple of 16: square tiles instead of strips
  bool separatePlanes = false;  // one plane per sample instead of interleaved samples
  int bitsPerSample = 8;        // 1, 2, 4, 8 or 16 (an 8-bit value v from rgba stored as v * 257 in 16 bits)
  // 4: red, green, blue and alpha; 3: red, green and blue; 1: grey, or palette indices when colourMap is set. The
  // samples are the first ones of each pixel's rgba bytes (grey and indices come from red).
  int samples = 4;
  std::vector<uint8_t> colourMap;  // 1 << bitsPerSample entries of red, green, blue (stored as v * 257)
  std::vector<uint8_t> rgba;  // 4 bytes per pixel, top row first
  // Written as they are when not empty, in place of rgba: `samples` values of bitsPerSample bits per pixel.
  std::vector<uint16_t> stored;
  int photometric = -1;  // PHOTOMETRIC_*; -1: RGB from 3 samples up, else grey, or palette with a colourMap
  // The kind (EXTRASAMPLE_*) of the one sample after the colour ones, if any; -1 writes no ExtraSamples tag.
  int extraSample = 2;
  bool bigEndian = false;
  int predictor = 1;    // PREDICTOR_*, for LZW and deflate
  int jpegQuality = 100;
};
std::vector<uint8_t> TiffBytes(const TiffFile& f);

struct GifFile {
  int screenWidth = 1, screenHeight = 1;
  int left = 0, top = 0, width = 1, height = 1;
  std::vector<uint8_t> palette;       // the global table: red, green, blue per entry; 2, 4, ... 256 entries, or none
  std::vector<uint8_t> localPalette;  // the image's own table, the same way; none when empty
  int transparentIndex = -1;
  bool interlaced = false;       // rows stored in the four passes of an interlaced image
  std::vector<uint8_t> indices;  // width * height, top row first
};
std::vector<uint8_t> GifBytes(const GifFile& f);

}  // namespace codec_files
