// Icons and cursors (".ico", ".cur") through gdk-pixbuf: frame 0 is the first image of the directory, as the
// imaging component gives it. Its bitmap entries go to gdk-pixbuf's icon loader in a directory of that one entry
// (the loader would otherwise pick the largest), its PNG entries to the PNG loader.
#include "platform/imaging/imaging_picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace imaging {

namespace {

constexpr size_t kDirectoryBytes = 6;
constexpr size_t kEntryBytes = 16;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// The picture gdk-pixbuf's loader of `type` makes from `bytes`, as BGRA rows.
bool DecodeWithPixbuf(const char* type, const uint8_t* bytes, size_t size, Picture* picture) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
  if (loader == nullptr) {
    if (error != nullptr) g_error_free(error);
    return false;
  }
  bool ok = gdk_pixbuf_loader_write(loader, bytes, size, &error) != FALSE;
  // Closing is needed in every case; its error, after a failed write, is the same failure.
  GError* closeError = nullptr;
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : &closeError) != FALSE && ok;
  if (closeError != nullptr) g_error_free(closeError);
  if (error != nullptr) g_error_free(error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  ok = false;
  if (pixbuf != nullptr && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    if (width > 0 && height > 0 && PictureSizeAllowed(uint64_t(width), uint64_t(height)) &&
        channels == (alpha ? 4 : 3)) {
      const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
      const size_t stride = size_t(gdk_pixbuf_get_rowstride(pixbuf));
      picture->width = uint32_t(width);
      picture->height = uint32_t(height);
      picture->indexed = false;
      picture->bgra.resize(size_t(width) * size_t(height) * 4);
      for (int y = 0; y < height; ++y) {
        const guchar* in = pixels + size_t(y) * stride;
        uint8_t* out = picture->bgra.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, in += channels, out += 4) {
          out[0] = in[2], out[1] = in[1], out[2] = in[0];
          out[3] = alpha ? in[3] : 255;
        }
      }
      ok = true;
    }
  }
  g_object_unref(loader);
  return ok;
}

}  // namespace

bool DecodeIcon(const uint8_t* data, size_t size, Picture* picture) {
  if (size < kDirectoryBytes + kEntryBytes || Le16(data) != 0) return false;
  const uint32_t type = Le16(data + 2);
  if ((type != 1 && type != 2) || Le16(data + 4) == 0) return false;
  const uint8_t* entry = data + kDirectoryBytes;
  const uint64_t bytes = Le32(entry + 8), offset = Le32(entry + 12);
  if (bytes == 0 || offset > size || bytes > size - offset) return false;
  const uint8_t* image = data + offset;
  if (bytes >= sizeof(kPngSignature) && std::memcmp(image, kPngSignature, sizeof(kPngSignature)) == 0) {
    return DecodeWithPixbuf("png", image, size_t(bytes), picture);
  }
  std::vector<uint8_t> single(kDirectoryBytes + kEntryBytes + size_t(bytes));
  std::memcpy(single.data(), data, kDirectoryBytes);
  single[4] = 1, single[5] = 0;
  std::memcpy(single.data() + kDirectoryBytes, entry, kEntryBytes);
  const uint32_t at = uint32_t(kDirectoryBytes + kEntryBytes);
  for (int i = 0; i < 4; ++i) single[kDirectoryBytes + 12 + size_t(i)] = uint8_t(at >> (8 * i));
  std::memcpy(single.data() + at, image, size_t(bytes));
  return DecodeWithPixbuf("ico", single.data(), single.size(), picture);
}

}  // namespace imaging
