/*
 * Encodes the plain PngFile, JpegFile, TiffFile and GifFile descriptions into real files by
 * driving libpng, libjpeg, libtiff and giflib. PNG and GIF bytes are gathered in memory by write
 * callbacks that append to a vector passed as the library's user pointer. JPEG uses libjpeg's
 * memory destination. TIFF is written to a temporary file that is read back and then removed. The
 * caller supplies rows, samples and indices already sized for the width, height and depth.
 * PngBytes throws on a libpng error, and TiffBytes throws when the file cannot be opened.
 */
#include "codec_file_writers.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace codec_files {

namespace {

// libpng's write callback: appends each run of encoded bytes to the vector that PngBytes
// registered as the io pointer.
void PngAppend(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Nothing to flush, because every byte already sits in the vector.
void PngNoFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> PngBytes(const PngFile& f) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to this point with a nonzero value; both structures are
  // freed there before the exception leaves.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng could not write the test file");
  }
  // Must be set before png_write_info, the first call that emits bytes.
  png_set_write_fn(png, &out, PngAppend, PngNoFlush);
  png_set_IHDR(png, info, png_uint_32(f.width), png_uint_32(f.height), f.bitDepth, f.colorType,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Palette bytes are taken in threes and a trailing one or two are dropped, e.g. 10 bytes give 3
  // entries.
  for (size_t i = 0; i + 2 < f.palette.size(); i += 3) {
    palette.push_back(png_color{f.palette[i], f.palette[i + 1], f.palette[i + 2]});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  png_color_16 key{};
  key.gray = f.keyGrey;
  key.red = f.keyRed;
  key.green = f.keyGreen;
  key.blue = f.keyBlue;
  // Palette alphas take precedence over the colour key; with neither set, no tRNS chunk is
  // written.
  if (!f.paletteAlpha.empty()) {
    png_set_tRNS(png, info, f.paletteAlpha.data(), int(f.paletteAlpha.size()), nullptr);
  } else if (f.colourKey) {
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  // IHDR, PLTE and tRNS values must all be in `info` before this call writes them out.
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // The row pointers borrow the caller's storage (const_cast only because libpng's API is
  // non-const); there must be at least `height` rows, each of the packed length, and
  // png_write_image builds the Adam7 passes from these full rows itself.
  for (const auto& r : f.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> JpegBytes(const JpegFile& f) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows `buffer` itself; it and `size` are final only after
  // jpeg_finish_compress, and the caller must free() it.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(f.width);
  info.image_height = JDIMENSION(f.height);
  info.input_components = f.components;
  // 1 gives grey, 3 gives RGB, any other count is taken as CMYK.
  info.in_color_space = f.components == 1 ? JCS_GRAYSCALE : f.components == 3 ? JCS_RGB : JCS_CMYK;
  // jpeg_set_defaults picks its settings from in_color_space, so it must come after that field is
  // set and before the colour space and quality are adjusted.
  jpeg_set_defaults(&info);
  if (f.components == 4) jpeg_set_colorspace(&info, JCS_CMYK);
  // TRUE forces baseline-compatible quantisation tables of 8-bit values.
  jpeg_set_quality(&info, f.quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // Markers can only be written between start_compress and the first scanline; JPEG_APP0 + 1 is
  // APP1, and the bytes go out unchanged.
  if (!f.exif.empty()) jpeg_write_marker(&info, JPEG_APP0 + 1, f.exif.data(), unsigned(f.exif.size()));
  // Bytes per input row, e.g. width 16 with 3 components gives 48; `samples` must hold height such
  // rows.
  const size_t row = size_t(f.width) * size_t(f.components);
  while (info.next_scanline < info.image_height) {
    JSAMPROW line = const_cast<JSAMPROW>(f.samples.data() + info.next_scanline * row);
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  // The bytes are copied out before the compressor is destroyed and the buffer freed.
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// libtiff writes to a path, so the file goes to the temp folder under a name built from the
// description's address and rand(), which makes clashes between calls unlikely.
std::vector<uint8_t> TiffBytes(const TiffFile& f) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("zarv_tiff_" + std::to_string(reinterpret_cast<uintptr_t>(&f)) +
                                                "_" + std::to_string(std::rand()) + ".tif");
  // "wb" and "wl" select big- or little-endian byte order for the file.
  TIFF* tiff = TIFFOpen(path.c_str(), f.bigEndian ? "wb" : "wl");
  if (tiff == nullptr) throw std::runtime_error("libtiff could not write the test file");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(f.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(f.height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(f.samples));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(f.bitsPerSample));
  const bool palette = f.samples <= 2 && !f.colourMap.empty();
  // An explicit photometric wins. Otherwise, e.g. 1 sample with a colour map and photometric -1
  // gives PALETTE, 3 or 4 samples give RGB, and 1 sample without a map gives MINISBLACK.
  const uint16_t photometric = f.photometric >= 0 ? uint16_t(f.photometric)
                               : f.samples >= 3   ? PHOTOMETRIC_RGB
                               : palette          ? PHOTOMETRIC_PALETTE
                                                  : PHOTOMETRIC_MINISBLACK;
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(f.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG));
  const int colourSamples = photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR ? 3
                            : photometric == PHOTOMETRIC_SEPARATED                             ? 4
                                                                                               : 1;
  if (f.samples > colourSamples && f.extraSample >= 0) {
    const uint16_t extra = uint16_t(f.extraSample);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
  }
  if (palette) {
    // libtiff wants three 16-bit arrays; each 8-bit value is widened by 257, so 255 becomes 65535
    // and 128 becomes 32896.
    std::vector<uint16_t> map[3];
    for (int c = 0; c < 3; ++c) {
      for (size_t i = 0; i < f.colourMap.size() / 3; ++i) map[c].push_back(uint16_t(f.colourMap[i * 3 + size_t(c)] * 257));
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
  }
  // Compression is set first because the predictor and JPEG quality tags only exist once the
  // matching codec has been selected.
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(f.compression));
  if (f.predictor != PREDICTOR_NONE) TIFFSetField(tiff, TIFFTAG_PREDICTOR, uint16_t(f.predictor));
  if (f.compression == COMPRESSION_JPEG) {
    TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, f.jpegQuality);
    // Rows handed over as RGB; libtiff turns them into YCbCr for the file.
    if (photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  // The value of sample c of pixel (x, y), zero outside the image; JPEG's blocks at the edge repeat the edge
  // pixels instead, so that a flat picture stays flat.
  const bool repeatEdge = f.compression == COMPRESSION_JPEG;
  // Stored values are returned unscaled. rgba values are fitted to the depth, e.g. 200 gives 51400
  // at 16 bits, 12 at 4 bits and 1 at 1 bit; rgba has 4 bytes per pixel, so c stays below 4.
  auto value = [&](int x, int y, int c) -> uint32_t {
    if (repeatEdge) x = std::min(x, f.width - 1), y = std::min(y, f.height - 1);
    if (x >= f.width || y >= f.height) return 0;
    const size_t pixel = size_t(y) * size_t(f.width) + size_t(x);
    if (!f.stored.empty()) return f.stored[pixel * size_t(f.samples) + size_t(c)];
    const uint8_t v = f.rgba[pixel * 4 + size_t(c)];
    return f.bitsPerSample == 16 ? uint32_t(v) * 257 : uint32_t(v) >> (8 - std::min(f.bitsPerSample, 8));
  };
  // One row of `count` pixels from (x, y) on, of plane `plane` (-1: all samples interleaved), packed as libtiff
  // takes it: below 8 bits from the high bit down, the row ending on a whole byte; 16 bits in host order.
  auto row = [&](int x, int y, int count, int plane, std::vector<uint8_t>* out) {
    // With plane -1, each pixel contributes all its samples in order; otherwise it contributes
    // only sample `plane`.
    std::vector<uint32_t> values;
    for (int i = 0; i < count; ++i) {
      for (int c = plane < 0 ? 0 : plane; c < (plane < 0 ? f.samples : plane + 1); ++c) {
        values.push_back(value(x + i, y, c));
      }
    }
    if (f.bitsPerSample == 16) {
      for (uint32_t v : values) {
        const uint16_t wide = uint16_t(v);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&wide);
        out->insert(out->end(), bytes, bytes + 2);
      }
      return;
    }
    // Bits gather in `acc` until a full byte is pushed, which works because 1, 2, 4 and 8 all
    // divide 8. E.g. at 4 bits, values 3, 10, 5 give 0x3A and then 0x50, the last byte padded with
    // zero bits.
    const int bits = f.bitsPerSample;
    uint32_t acc = 0;
    int held = 0;
    for (uint32_t v : values) {
      acc = (acc << bits) | v;
      held += bits;
      if (held == 8) out->push_back(uint8_t(acc)), acc = 0, held = 0;
    }
    if (held > 0) out->push_back(uint8_t(acc << (8 - held)));
  };
  // With separate planes, every row or tile of sample 0 is written before any of sample 1.
  const int planes = f.separatePlanes ? f.samples : 1;
  if (f.tileSize > 0) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(f.tileSize));
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(f.tileSize));
    for (int p = 0; p < planes; ++p) {
      for (int ty = 0; ty < f.height; ty += f.tileSize) {
        for (int tx = 0; tx < f.width; tx += f.tileSize) {
          std::vector<uint8_t> tile;
          // Whole tiles are built even at the right and bottom edges, so pixels outside the image
          // come from value()'s zero or repeated-edge rule.
          for (int y = ty; y < ty + f.tileSize; ++y) row(tx, y, f.tileSize, f.separatePlanes ? p : -1, &tile);
          TIFFWriteTile(tiff, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(p));
        }
      }
    }
  } else {
    // rowsPerStrip 0 puts the whole image in one strip; it must be set before the first scanline.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(f.rowsPerStrip > 0 ? f.rowsPerStrip : f.height));
    for (int p = 0; p < planes; ++p) {
      for (int y = 0; y < f.height; ++y) {
        std::vector<uint8_t> line;
        row(0, y, f.width, f.separatePlanes ? p : -1, &line);
        // Rows go out in increasing y within each plane, the order libtiff needs for compressed
        // strips.
        TIFFWriteScanline(tiff, line.data(), uint32_t(y), uint16_t(p));
      }
    }
  }
  // Closing writes the directory and flushes the file, so it is read back only after this.
  TIFFClose(tiff);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return out;
}

namespace {

// giflib's output callback: appends to the vector passed to EGifOpen and returns the full length
// to report everything as written.
int GifAppend(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

std::vector<uint8_t> GifBytes(const GifFile& f) {
  std::vector<uint8_t> out;
  int error = 0;
  // `out` becomes the handle's UserData, which GifAppend writes into; the error code is not
  // checked.
  GifFileType* gif = EGifOpen(&out, GifAppend, &error);
  // No table for an empty list of colours.
  auto makeMap = [](const std::vector<uint8_t>& palette) -> ColorMapObject* {
    // Leftover bytes beyond whole triples are dropped; giflib's GifMakeMapObject accepts only
    // power-of-two counts, hence the 2, 4 ... 256 rule for palettes.
    const int count = int(palette.size() / 3);
    if (count == 0) return nullptr;
    ColorMapObject* map = GifMakeMapObject(count, nullptr);
    for (int i = 0; i < count; ++i) {
      map->Colors[i] = GifColorType{palette[size_t(i) * 3], palette[size_t(i) * 3 + 1], palette[size_t(i) * 3 + 2]};
    }
    return map;
  };
  ColorMapObject* map = makeMap(f.palette);
  ColorMapObject* localMap = makeMap(f.localPalette);
  // Marks the file as GIF89a, the version that has graphics control extensions.
  EGifSetGifVersion(gif, true);
  // Colour resolution 8 and background index 0; a null global map writes no global table.
  EGifPutScreenDesc(gif, f.screenWidth, f.screenHeight, 8, 0, map);
  if (f.transparentIndex >= 0) {
    // Zero-initialised, so no delay, no disposal mode and no user input flag; only the transparent
    // index is set.
    GraphicsControlBlock control{};
    control.TransparentColor = f.transparentIndex;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
  }
  EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, localMap);
  std::vector<int> rows;
  // The four GIF interlace passes start at rows 0, 4, 2, 1 with steps 8, 8, 4, 2; e.g. height 5
  // gives rows 0, 4, 2, 1, 3.
  const int firstRow[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < (f.interlaced ? 4 : 1); ++pass) {
    for (int y = f.interlaced ? firstRow[pass] : 0; y < f.height; y += f.interlaced ? step[pass] : 1) rows.push_back(y);
  }
  for (int y : rows) {
    // EGifPutLine writes lines in the order given, so interlaced files rely on `rows` being in
    // pass order; `indices` must hold width * height bytes.
    EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + size_t(y) * size_t(f.width)), f.width);
  }
  // giflib keeps its own copies of the maps passed to the descriptors, so the ones built here are
  // freed after the file is closed.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  GifFreeMapObject(localMap);
  return out;
}

}  // namespace codec_files
