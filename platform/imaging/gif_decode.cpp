// GIF through giflib: frame 0 is the logical screen with the first image placed on it, as indices.
#include "platform/imaging/imaging_picture.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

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

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, Picture* picture) {
  if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) return false;
  GifReader reader{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadGif, &error);
  if (gif == nullptr) return false;
  bool ok = false;
  const uint64_t pixels = uint64_t(gif->SWidth > 0 ? gif->SWidth : 0) * uint64_t(gif->SHeight > 0 ? gif->SHeight : 0);
  if (pixels != 0 && pixels * 4 <= kMaxPixelBytes && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &control);
    picture->width = uint32_t(gif->SWidth);
    picture->height = uint32_t(gif->SHeight);
    picture->indexed = true;
    // Outside the first image the screen is transparent: index 0 stands for it unless the image uses 0.
    int clear = control.TransparentColor >= 0 ? control.TransparentColor : -1;
    for (int i = 0; i < 256; ++i) {
      if (map != nullptr && i < map->ColorCount) {
        const GifColorType& c = map->Colors[i];
        picture->palette[i][0] = c.Blue, picture->palette[i][1] = c.Green, picture->palette[i][2] = c.Red;
        picture->palette[i][3] = i == control.TransparentColor ? 0 : 255;
      } else if (clear < 0) {
        clear = i;  // an index no colour uses: transparent black
      }
    }
    const int left = image.ImageDesc.Left, top = image.ImageDesc.Top;
    const int width = image.ImageDesc.Width, height = image.ImageDesc.Height;
    const bool covers = left == 0 && top == 0 && width == gif->SWidth && height == gif->SHeight;
    if (clear >= 0 || covers) {
      picture->indices.assign(size_t(pixels), uint8_t(clear >= 0 ? clear : 0));
      for (int y = 0; y < height && image.RasterBits != nullptr; ++y) {
        if (top + y < 0 || top + y >= gif->SHeight) continue;
        for (int x = 0; x < width; ++x) {
          if (left + x < 0 || left + x >= gif->SWidth) continue;
          picture->indices[size_t(top + y) * picture->width + size_t(left + x)] =
              image.RasterBits[size_t(y) * size_t(width) + size_t(x)];
        }
      }
      ok = true;
    }
  }
  DGifCloseFile(gif, &error);
  return ok;
}

}  // namespace imaging
