// GIF through giflib: frame 0 is the file's first image at its own size (its descriptor's rectangle), as indices.
// Only the records up to the end of the first image are read.
#include "platform/imaging/imaging_picture.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace imaging {

namespace {

struct GifReader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

int ReadGif(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<GifReader*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min(size_t(count), reader->size - reader->position);
  std::memcpy(out, reader->data + reader->position, n);
  reader->position += n;
  return int(n);
}

// The most pixels `bytes` bytes of GIF image data decode to: every LZW code takes at least a bit and stands for at
// most 4096 pixels.
uint64_t MostPixelsFrom(uint64_t bytes) { return bytes * 8 * 4096; }

// Reads the extensions before the first image (keeping the first graphics control block) and that image's
// descriptor. False when the file ends first or a record does not read.
bool ReadToFirstImage(GifFileType* gif, GraphicsControlBlock* control) {
  bool haveControl = false;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) == GIF_OK;
    if (type != EXTENSION_RECORD_TYPE) return false;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && !haveControl) {
      haveControl = DGifExtensionToGCB(block[0], block + 1, control) == GIF_OK;
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    }
  }
}

// The first image's indices, width x height, rows in picture order (an interlaced image's four passes put back).
bool ReadFirstImage(GifFileType* gif, std::vector<uint8_t>* raster) {
  const int width = gif->Image.Width, height = gif->Image.Height;
  raster->assign(size_t(width) * size_t(height), 0);
  auto readRow = [&](int y) { return DGifGetLine(gif, raster->data() + size_t(y) * size_t(width), width) == GIF_OK; };
  if (!gif->Image.Interlace) {
    for (int y = 0; y < height; ++y) {
      if (!readRow(y)) return false;
    }
    return true;
  }
  const int firstRow[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = firstRow[pass]; y < height; y += step[pass]) {
      if (!readRow(y)) return false;
    }
  }
  return true;
}

// The first image at its own size, its colours from its own table or else the file's; false when the file does not
// hold it. The logical screen it was drawn for plays no part: its size and the image's place on it are the
// animation's business, and frame 0 is the image alone.
bool DecodeOpen(GifFileType* gif, const GifReader& reader, Picture* picture) {
  GraphicsControlBlock control{};
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  if (!ReadToFirstImage(gif, &control)) return false;
  const GifImageDesc& image = gif->Image;
  const int width = image.Width, height = image.Height;
  const uint64_t pixels = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0);
  // Checked before the image is given a buffer: its size against the data left in the file.
  if (pixels == 0 || pixels > MostPixelsFrom(reader.size - reader.position) || pixels * 4 > kMaxPixelBytes) {
    return false;
  }
  std::vector<uint8_t> raster;
  if (!ReadFirstImage(gif, &raster)) return false;
  const ColorMapObject* map = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
  picture->width = uint32_t(width);
  picture->height = uint32_t(height);
  picture->indexed = true;
  // An index past the table (or any index of a file with no table) has no colour: it stays transparent black.
  const int colours = map != nullptr ? std::min(map->ColorCount, 256) : 0;
  for (int i = 0; i < colours; ++i) {
    const GifColorType& c = map->Colors[i];
    picture->palette[i][0] = c.Blue, picture->palette[i][1] = c.Green, picture->palette[i][2] = c.Red;
    picture->palette[i][3] = i == control.TransparentColor ? 0 : 255;
  }
  picture->indices = std::move(raster);
  return true;
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, Picture* picture) {
  if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) return false;
  GifReader reader{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadGif, &error);
  if (gif == nullptr) return false;
  // A picture the file can hold may still not fit in memory: that refuses it too.
  bool ok = false;
  try {
    ok = DecodeOpen(gif, reader, picture);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  DGifCloseFile(gif, &error);
  return ok;
}

}  // namespace imaging
