// zarv-image: the image loading frame from the command line.
//   info FILE       which loader takes the file, and the image it gives
//   convert IN OUT [N]  loads IN and writes OUT by its extension: BMP, PNG (N: zlib level, 6), JPEG (N: quality,
//                       90), DDS, or the library's raw 8-bit "BGRA" format
#include "library/core/char_code.h"
#include "library/image/base_image_copy.h"
#include "library/image/dds_file.h"
#include "library/image/dxt_codec.h"
#include "library/image/image_load.h"
#include "library/image/image_loaders.h"
#include "library/image/image_savers.h"
#include "library/image/pixel_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  zarv-image info FILE\n"
               "  zarv-image convert IN OUT [N]   OUT ending in .bmp, .png (N: zlib level 0-9, default 6),\n"
               "                                  .jpg or .jpeg (N: quality 1-100, default 90), .dds or .bgra\n");
  return 2;
}

std::u16string ToWide(const std::string& utf8) {
  std::vector<char> out(utf8.size() * 2 + 4);
  const int n = TranscodeString(utf8.c_str(), -1, 65001, out.data(), static_cast<int>(out.size()), 1200);
  std::u16string wide(n >= 2 ? static_cast<size_t>(n - 2) / 2 : 0, u'\0');
  std::memcpy(wide.data(), out.data(), wide.size() * 2);
  return wide;
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

const char* const kLoaderNames[] = {"BMP",  "JPEG (libjpeg)", "PNG (built-in decoder)", "PNG (libpng)", "TGA",
                                    "DDS",  "TIFF (libtiff)", "raw BGRA",               "DBIM"};

// The first table entry that takes the bytes, asked for the format only.
const char* LoaderOf(const std::vector<uint8_t>& bytes) {
  for (int i = 0; IMAGE_LOADER_TABLE[i] != nullptr; ++i) {
    STREAM_DATA stream{*GetMemStreamFunctions(), CreateMemStream(bytes.data(), bytes.size())};
    if (stream.stream == nullptr) return "none";
    BASEIMAGE image{};
    const int r = IMAGE_LOADER_TABLE[i](&stream, &image, 1);
    ReleaseBaseImage(&image);
    MemStream_Close(stream.stream);
    if (r == 0) return kLoaderNames[i];
  }
  return "platform imaging component";
}

const char* KindName(int kind) {
  static const char* const names[] = {"plain", "DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "BC7", "BC7 sRGB"};
  return kind >= 0 && kind <= 7 ? names[kind] : "unknown";
}

int Load(const std::string& in, BASEIMAGE* image) {
  const std::u16string path = ToWide(in);
  if (LoadBaseImageOrDIBDefault(path.c_str(), nullptr, 0, 0, 0, 0, 0, image, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "zarv-image: no loader takes %s\n", in.c_str());
    return 1;
  }
  return 0;
}

int Info(const std::string& in) {
  std::ifstream file(in, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "zarv-image: cannot open %s\n", in.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  BASEIMAGE image{};
  if (Load(in, &image) != 0) return 1;
  const PIXELFORMAT& f = image.format;
  std::printf("loader: %s\n", LoaderOf(bytes));
  std::printf("size: %d x %d, pitch %d\n", image.width, image.height, image.pitch);
  std::printf("format: %s, %d bytes per pixel", KindName(f.kind), f.bytesPerPixel);
  if (f.channelCount != 0) {
    std::printf(", %d channels of %d bits%s\n", f.channelCount, f.channelBits, f.isFloat ? " (float)" : "");
  } else {
    std::printf(", %d colour bits, masks red %08x green %08x blue %08x alpha %08x unused %08x\n", f.colorBits,
                f.redMask, f.greenMask, f.blueMask, f.alphaMask, f.noneMask);
  }
  if (f.kind == PIXEL_KIND_PLAIN && f.colorBits == 8 && f.channelCount == 0) {
    std::printf("palette: highest index %d\n", f.maxPaletteIndex);
  }
  std::printf("mip levels: %d, cube faces: %d\n", image.mipCount, image.cubeFaceCount);
  ReleaseBaseImage(&image);
  return 0;
}

int WriteBgra(const std::string& out, BASEIMAGE* image) {
  BASEIMAGE argb{};
  if (AllocARGB8BaseImage(image->width, image->height, &argb) != 0 || CopyBaseImage(0, 0, image, &argb) != 0) {
    ReleaseBaseImage(&argb);
    std::fprintf(stderr, "zarv-image: cannot convert the image to 8-bit BGRA\n");
    return 1;
  }
  std::vector<uint8_t> bytes(16);
  std::memcpy(bytes.data(), "BGRA", 4);
  WriteLe32(&bytes[4], 0x08080808u);
  WriteLe32(&bytes[8], uint32_t(argb.width));
  WriteLe32(&bytes[12], uint32_t(argb.height));
  for (int y = 0; y < argb.height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(argb.pixels) + size_t(y) * size_t(argb.pitch);
    bytes.insert(bytes.end(), row, row + size_t(argb.width) * 4);
  }
  ReleaseBaseImage(&argb);
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!file) {
    std::fprintf(stderr, "zarv-image: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int Convert(const std::string& in, const std::string& out, const char* number) {
  const bool dds = EndsWith(out, ".dds"), bgra = EndsWith(out, ".bgra"), bmp = EndsWith(out, ".bmp"),
             png = EndsWith(out, ".png"), jpeg = EndsWith(out, ".jpg") || EndsWith(out, ".jpeg");
  if (!dds && !bgra && !bmp && !png && !jpeg) {
    std::fprintf(stderr, "zarv-image: write .bmp, .png, .jpg, .jpeg, .dds or .bgra\n");
    return 2;
  }
  int n = png ? 6 : 90;
  if (number != nullptr) {
    char* end = nullptr;
    const long value = std::strtol(number, &end, 10);
    if (end == number || *end != '\0' || !(png || jpeg) || value < (png ? 0 : 1) || value > (png ? 9 : 100)) {
      std::fprintf(stderr, "zarv-image: %s is no %s\n", number,
                   png ? "zlib level (0-9)" : jpeg ? "JPEG quality (1-100)" : "setting of this format");
      return 2;
    }
    n = int(value);
  }
  BASEIMAGE image{};
  if (Load(in, &image) != 0) return 1;
  int result = 0;
  if (IsBlockCompressed(image.format) && DecodeBlockCompressedImage(&image, 1) != 0) {
    std::fprintf(stderr, "zarv-image: cannot decode the block-compressed image\n");
    result = 1;
  } else if (bmp || png || jpeg) {
    // A bitmap holds no per-channel layouts: those are written with their 8-bit colours.
    if (bmp && IsPerChannel(image.format)) {
      BASEIMAGE argb{};
      if (AllocARGB8BaseImage(image.width, image.height, &argb) == 0 && CopyBaseImage(0, 0, &image, &argb) == 0) {
        ReleaseBaseImage(&image);
        image = argb;
      } else {
        ReleaseBaseImage(&argb);
      }
    }
    const std::u16string path = ToWide(out);
    const int saved = bmp   ? SaveBaseImageToBmp(path.c_str(), &image)
                      : png ? SaveBaseImageToPng(path.c_str(), &image, n)
                            : SaveBaseImageToJpeg(path.c_str(), &image, n, 0);
    if (saved != 0) {
      std::fprintf(stderr, "zarv-image: cannot write %s\n", out.c_str());
      result = 1;
    }
  } else if (dds) {
    // DDS has no palettes: palette images are written with their colours.
    if (image.format.channelCount == 0 && image.format.colorBits <= 8) {
      BASEIMAGE argb{};
      if (AllocARGB8BaseImage(image.width, image.height, &argb) == 0 && CopyBaseImage(0, 0, &image, &argb) == 0) {
        ReleaseBaseImage(&image);
        image = argb;
      } else {
        ReleaseBaseImage(&argb);
      }
    }
    // The top level alone: the saver takes the levels of one face as separate images.
    BASEIMAGE top = image;
    top.mipCount = 0;
    top.cubeFaceCount = 0;
    if (SaveBaseImageToDds(ToWide(out).c_str(), &top, 0, 1) != 0) {
      std::fprintf(stderr, "zarv-image: cannot write %s\n", out.c_str());
      result = 1;
    }
  } else {
    result = WriteBgra(out, &image);
  }
  if (result == 0) std::printf("%s: %d x %d\n", out.c_str(), image.width, image.height);
  ReleaseBaseImage(&image);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) return Info(argv[2]);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "convert") == 0) {
    return Convert(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  }
  return Usage();
}
