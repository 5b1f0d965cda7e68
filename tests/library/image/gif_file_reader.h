// GIF files read back with giflib's own whole-file reader, so that a test can check a loaded picture against the
// file's indices and colour tables rather than against another output of the loader under test.
#pragma once

#include "codec_file_writers.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace codec_files {

struct GifSlurpReader {
  const std::vector<uint8_t>* bytes;
  size_t position;
};

inline int GifSlurpRead(GifFileType* gif, GifByteType* out, int count) {
  auto* r = static_cast<GifSlurpReader*>(gif->UserData);
  const size_t n = std::min(size_t(count < 0 ? 0 : count), r->bytes->size() - r->position);
  std::copy_n(r->bytes->data() + r->position, n, out);
  r->position += n;
  return int(n);
}

// The screen, the first image's rectangle and indices, its own table and its transparent index as giflib's
// whole-file reader gives them; the caller's global table is left as it is.
inline bool ReadGifFirstImage(const std::vector<uint8_t>& bytes, GifFile* f) {
  GifSlurpReader reader{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, GifSlurpRead, &error);
  if (gif == nullptr) return false;
  const bool read = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
  if (read) {
    const SavedImage& image = gif->SavedImages[0];
    f->screenWidth = gif->SWidth;
    f->screenHeight = gif->SHeight;
    f->left = image.ImageDesc.Left;
    f->top = image.ImageDesc.Top;
    f->width = image.ImageDesc.Width;
    f->height = image.ImageDesc.Height;
    f->indices.assign(image.RasterBits, image.RasterBits + size_t(f->width) * size_t(f->height));
    f->localPalette.clear();
    if (const ColorMapObject* map = image.ImageDesc.ColorMap) {
      for (int i = 0; i < map->ColorCount; ++i) {
        f->localPalette.insert(f->localPalette.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
      }
    }
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &control);
    f->transparentIndex = control.TransparentColor;
  }
  DGifCloseFile(gif, &error);
  return read;
}

}  // namespace codec_files
