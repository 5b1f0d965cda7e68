// zarv-image: the image loading frame from the command line, with the image module started as the library starts
// it (so the platform loader follows the built-in ones).
//   info [OPTIONS] FILE       which loader takes the file, and the image it gives
//   convert [OPTIONS] IN OUT [N]  loads IN and writes OUT by its extension: BMP, PNG (N: zlib level, 6), JPEG (N:
//                       quality, 90), DDS, or the library's raw 8-bit "BGRA" format
// OPTIONS: --key RRGGBB (pixels of that colour become transparent) and --alpha (the alpha image beside the file,
// "_a" before its extension, gives the alpha), both as a graph made from the file gets them.
#include "library/core/char_code.h"
#include "library/image/base_image_copy.h"
#include "library/image/dds_file.h"
#include "library/image/dxt_codec.h"
#include "library/image/image_load.h"
#include "library/image/image_loaders.h"
#include "library/image/image_module.h"
#include "library/image/image_savers.h"
#include "library/image/pixel_convert.h"
#include "library/image/pixel_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Prints to standard error and returns 2, the exit code main and Convert use for arguments they
// cannot use.
int Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  zarv-image info [--key RRGGBB] [--alpha] FILE\n"
               "  zarv-image convert [--key RRGGBB] [--alpha] IN OUT [N]\n"
               "      OUT ending in .bmp, .png (N: zlib level 0-9, default 6), .jpg or .jpeg (N: quality 1-100,\n"
               "      default 90), .dds or .bgra\n"
               "  --key RRGGBB  pixels of that colour become transparent\n"
               "  --alpha       the alpha image beside the file (NAME_a.EXT) gives the alpha\n");
  return 2;
}

// The buffer allows two bytes per input byte plus four. n is taken as a byte count that ends in a
// two-byte terminator: for "a.png", 5 units give n = 12 and (12 - 2) / 2 = 5 characters. An n
// below 2 gives an empty path.
std::u16string ToWide(const std::string& utf8) {
  std::vector<char> out(utf8.size() * 2 + 4);
  const int n = TranscodeString(utf8.c_str(), -1, 65001, out.data(), static_cast<int>(out.size()), 1200);
  std::u16string wide(n >= 2 ? static_cast<size_t>(n - 2) / 2 : 0, u'\0');
  std::memcpy(wide.data(), out.data(), wide.size() * 2);
  return wide;
}

// Only the string's letters are lowered, so tail must be given in lower case; "OUT.PNG" matches
// ".png", but ".PNG" as tail would never match.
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

// Indexed by position in IMAGE_LOADER_TABLE, so this order must follow the table's.
const char* const kLoaderNames[] = {"BMP",  "JPEG (libjpeg)", "PNG (built-in decoder)", "PNG (libpng)", "TGA",
                                    "DDS",  "TIFF (libtiff)", "raw BGRA",               "DBIM"};

// The first table entry that takes the bytes, asked for the format only.
const char* LoaderOf(const std::vector<uint8_t>& bytes) {
  // Each loader gets a fresh memory stream over the bytes, so one loader's reads do not move the
  // next loader's start.
  for (int i = 0; IMAGE_LOADER_TABLE[i] != nullptr; ++i) {
    STREAM_DATA stream{*GetMemStreamFunctions(), CreateMemStream(bytes.data(), bytes.size())};
    if (stream.stream == nullptr) return "none";
    BASEIMAGE image{};
    // The last argument asks for the format only; a result of 0 means the loader takes the bytes,
    // and the first such entry is named.
    const int r = IMAGE_LOADER_TABLE[i](&stream, &image, 1);
    ReleaseBaseImage(&image);
    MemStream_Close(stream.stream);
    if (r == 0) return kLoaderNames[i];
  }
  // Info has already loaded the file before asking, so bytes no table entry takes are credited to
  // the platform loader.
  return "platform imaging component";
}

const char* KindName(int kind) {
  static const char* const names[] = {"plain", "DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "BC7", "BC7 sRGB"};
  // Any kind outside 0 to 7 prints as "unknown".
  return kind >= 0 && kind <= 7 ? names[kind] : "unknown";
}

// How the image is loaded: the transparent colour and the separate alpha image, as a graph gets them.
struct LoadOptions {
  bool key = false;
  // ParseKey fills it in exactly this layout: "FF8000" becomes 0x00FF8000.
  uint32_t keyColor = 0;  // 0x00RRGGBB
  bool alphaFile = false;
};

// What the options did, for info to show.
struct LoadReport {
  bool alphaLoaded = false;
  int alphaWidth = 0, alphaHeight = 0;
  int64_t transparentPixels = 0;
};

// The image as ARGB8, with alpha from the alpha image when there is one and the key colour made transparent, as
// the graph transfer makes it; false when the sizes differ or the conversion fails.
bool ApplyLoadOptions(const LoadOptions& options, BASEIMAGE* image, BASEIMAGE* alpha, LoadReport* report) {
  // Block-compressed pixels are decoded in place first, so the size check and the conversion below
  // work on decoded images.
  if (IsBlockCompressed(image->format) && DecodeBlockCompressedImage(image, 1) != 0) return false;
  if (alpha != nullptr && IsBlockCompressed(alpha->format) && DecodeBlockCompressedImage(alpha, 1) != 0) return false;
  // The alpha image must match the image exactly in width and height; a mismatch prints both sizes
  // and fails.
  if (alpha != nullptr && (alpha->width != image->width || alpha->height != image->height)) {
    std::fprintf(stderr, "zarv-image: the alpha image is %d x %d, the image %d x %d\n", alpha->width,
                 alpha->height, image->width, image->height);
    return false;
  }
  BASEIMAGE argb{};
  if (AllocARGB8BaseImage(image->width, image->height, &argb) != 0) return false;
  const RECT whole{0, 0, image->width, image->height};
  // A width or height of 0 or less skips the conversion, and the freshly allocated ARGB8 image is
  // kept as the result.
  const bool empty = image->width <= 0 || image->height <= 0;
  // The key flag and colour go to the same conversion that takes the alpha pixels, so both options
  // are applied in one pass.
  if (!empty && ConvertPixelFormatBlt(argb.pixels, argb.pitch, &argb.format, image->pixels, image->pitch,
                                      &image->format, alpha != nullptr ? alpha->pixels : nullptr,
                                      alpha != nullptr ? alpha->pitch : 0, alpha != nullptr ? &alpha->format : nullptr,
                                      0, 0, &whole, 0, options.key ? 1 : 0, options.keyColor, CONVERT_DITHER_NONE, 0,
                                      0, 0, 0) != 0) {
    ReleaseBaseImage(&argb);
    return false;
  }
  // Counts pixels whose byte 3 of four is 0. A 2 x 2 image with one key-coloured pixel adds 1.
  for (int y = 0; y < argb.height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(argb.pixels) + size_t(y) * size_t(argb.pitch);
    for (int x = 0; x < argb.width; ++x) report->transparentPixels += row[size_t(x) * 4 + 3] == 0 ? 1 : 0;
  }
  // The loaded pixels are released and the caller's image takes over the ARGB8 copy; the alpha
  // image stays the caller's to release.
  ReleaseBaseImage(image);
  *image = argb;
  return true;
}

int Load(const std::string& in, const LoadOptions& options, BASEIMAGE* image, LoadReport* report) {
  const std::u16string path = ToWide(in);
  LOAD_IMAGE_PARAMS params;
  InitLoadImageParams(&params, 0);
  BASEIMAGE alpha{};
  // The alpha slot is passed only with --alpha. A negative result means no loader took the file.
  const int loaded = LoadBaseImageWithAlpha(&params, path.c_str(), nullptr, 0, 0, nullptr, 0, ALPHA_SOURCE_FILE,
                                            image, options.alphaFile ? &alpha : nullptr, 0, 0);
  if (loaded < 0) {
    std::fprintf(stderr, "zarv-image: no loader takes %s\n", in.c_str());
    return 1;
  }
  // Only a result of 0 counts as the alpha image loaded; any other non-negative result is the
  // image alone.
  report->alphaLoaded = loaded == 0 && options.alphaFile;
  if (report->alphaLoaded) {
    report->alphaWidth = alpha.width;
    report->alphaHeight = alpha.height;
  }
  bool ok = true;
  // Without a key or a loaded alpha image, the image keeps the format it was loaded in, which Info
  // then reports.
  if (options.key || report->alphaLoaded) {
    ok = ApplyLoadOptions(options, image, report->alphaLoaded ? &alpha : nullptr, report);
  }
  // The alpha image is released on every path past the load; on success its values already live in
  // the image.
  ReleaseBaseImage(&alpha);
  if (!ok) {
    // On failure the image is released too, so the caller has nothing left to free.
    ReleaseBaseImage(image);
    std::fprintf(stderr, "zarv-image: cannot apply the key colour or the alpha image to %s\n", in.c_str());
    return 1;
  }
  return 0;
}

int Info(const std::string& in, const LoadOptions& options) {
  std::ifstream file(in, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "zarv-image: cannot open %s\n", in.c_str());
    return 1;
  }
  // The whole file is read here for LoaderOf; Load opens the file again by its path.
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  BASEIMAGE image{};
  LoadReport report;
  if (Load(in, options, &image, &report) != 0) return 1;
  const PIXELFORMAT& f = image.format;
  std::printf("loader: %s\n", LoaderOf(bytes));
  if (options.alphaFile) {
    if (report.alphaLoaded) {
      std::printf("alpha image: %d x %d\n", report.alphaWidth, report.alphaHeight);
    } else {
      std::printf("alpha image: none\n");
    }
  }
  if (options.key) std::printf("key colour: %06x\n", options.keyColor);
  // The transparent count exists only when the conversion ran, that is with a key or a loaded
  // alpha image.
  if (options.key || report.alphaLoaded) std::printf("transparent pixels: %lld\n", (long long)report.transparentPixels);
  std::printf("size: %d x %d, pitch %d\n", image.width, image.height, image.pitch);
  std::printf("format: %s, %d bytes per pixel", KindName(f.kind), f.bytesPerPixel);
  // A non-zero channel count marks a per-channel layout; otherwise the format is described by its
  // masks.
  if (f.channelCount != 0) {
    std::printf(", %d channels of %d bits%s\n", f.channelCount, f.channelBits, f.isFloat ? " (float)" : "");
  } else {
    std::printf(", %d colour bits, masks red %08x green %08x blue %08x alpha %08x unused %08x\n", f.colorBits,
                f.redMask, f.greenMask, f.blueMask, f.alphaMask, f.noneMask);
  }
  // A plain 8-bit format without channels is taken as paletted, and its highest index is shown.
  if (f.kind == PIXEL_KIND_PLAIN && f.colorBits == 8 && f.channelCount == 0) {
    std::printf("palette: highest index %d\n", f.maxPaletteIndex);
  }
  std::printf("mip levels: %d, cube faces: %d\n", image.mipCount, image.cubeFaceCount);
  ReleaseBaseImage(&image);
  return 0;
}

// Writes a 16-byte header (the tag "BGRA", a 32-bit field, then width and height, all
// little-endian) followed by rows packed without pitch padding. For example, 3 x 2 pixels make 16
// + 24 = 40 bytes.
int WriteBgra(const std::string& out, BASEIMAGE* image) {
  BASEIMAGE argb{};
  // The copy converts whatever format was loaded into ARGB8; on either failure the partly made
  // copy is released.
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
  // The pitch may exceed width times 4, so each row is copied on its own, dropping the padding.
  for (int y = 0; y < argb.height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(argb.pixels) + size_t(y) * size_t(argb.pitch);
    bytes.insert(bytes.end(), row, row + size_t(argb.width) * 4);
  }
  ReleaseBaseImage(&argb);
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The stream's state after the write tells whether opening or writing failed.
  if (!file) {
    std::fprintf(stderr, "zarv-image: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int Convert(const std::string& in, const std::string& out, const char* number, const LoadOptions& options) {
  // Extensions are matched without regard to case; ".jpg" and ".jpeg" both select JPEG.
  const bool dds = EndsWith(out, ".dds"), bgra = EndsWith(out, ".bgra"), bmp = EndsWith(out, ".bmp"),
             png = EndsWith(out, ".png"), jpeg = EndsWith(out, ".jpg") || EndsWith(out, ".jpeg");
  if (!dds && !bgra && !bmp && !png && !jpeg) {
    std::fprintf(stderr, "zarv-image: write .bmp, .png, .jpg, .jpeg, .dds or .bgra\n");
    return 2;
  }
  // 6 is PNG's default zlib level; 90 is used only as the JPEG quality.
  int n = png ? 6 : 90;
  if (number != nullptr) {
    char* end = nullptr;
    const long value = std::strtol(number, &end, 10);
    // N must be a whole decimal number, the format must be PNG or JPEG, and the value must be in
    // range. For example, "10" for PNG or any N for BMP is refused.
    if (end == number || *end != '\0' || !(png || jpeg) || value < (png ? 0 : 1) || value > (png ? 9 : 100)) {
      std::fprintf(stderr, "zarv-image: %s is no %s\n", number,
                   png ? "zlib level (0-9)" : jpeg ? "JPEG quality (1-100)" : "setting of this format");
      return 2;
    }
    n = int(value);
  }
  BASEIMAGE image{};
  LoadReport report;
  // The image is loaded only after OUT and N are checked, so bad arguments fail before any file is
  // read.
  if (Load(in, options, &image, &report) != 0) return 1;
  int result = 0;
  // Without a key or alpha image, the loaded pixels may still be block-compressed; they are
  // decoded here for every output format.
  if (IsBlockCompressed(image.format) && DecodeBlockCompressedImage(&image, 1) != 0) {
    std::fprintf(stderr, "zarv-image: cannot decode the block-compressed image\n");
    result = 1;
  } else if (bmp || png || jpeg) {
    // A bitmap holds no per-channel layouts: those are written with their 8-bit colours.
    if (bmp && IsPerChannel(image.format)) {
      // If the ARGB8 copy fails, the copy is released and the saver gets the image unchanged.
      BASEIMAGE argb{};
      if (AllocARGB8BaseImage(image.width, image.height, &argb) == 0 && CopyBaseImage(0, 0, &image, &argb) == 0) {
        ReleaseBaseImage(&image);
        image = argb;
      } else {
        ReleaseBaseImage(&argb);
      }
    }
    const std::u16string path = ToWide(out);
    // n reaches the saver as the zlib level for PNG or the quality for JPEG; BMP takes none.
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
      // A format with no channels and 8 colour bits or fewer is replaced by its ARGB8 copy when
      // that copy succeeds.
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
    // top shares its pixels with image, and only image is released at the end, so top must not be
    // released itself.
    top.mipCount = 0;
    top.cubeFaceCount = 0;
    if (SaveBaseImageToDds(ToWide(out).c_str(), &top, 0, 1) != 0) {
      std::fprintf(stderr, "zarv-image: cannot write %s\n", out.c_str());
      result = 1;
    }
  } else {
    result = WriteBgra(out, &image);
  }
  // The size printed comes from the image written, which may be the ARGB8 copy; a copy keeps the
  // same width and height.
  if (result == 0) std::printf("%s: %d x %d\n", out.c_str(), image.width, image.height);
  ReleaseBaseImage(&image);
  return result;
}

// Reads RRGGBB (six hexadecimal digits).
bool ParseKey(const char* text, uint32_t* color) {
  // Exactly six characters are accepted; a '#' prefix or three digits is refused.
  if (std::strlen(text) != 6) return false;
  uint32_t v = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return false;
    // Each digit shifts in four bits: "FF8000" goes 0xF, 0xFF, 0xFF8 and so on to 0xFF8000.
    v = v << 4 | uint32_t(digit);
  }
  *color = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  LoadOptions options;
  std::vector<const char*> rest;
  // Options may stand anywhere after the command. --key takes the next argument as its colour, and
  // a repeated --key keeps the last colour.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--alpha") == 0) {
      options.alphaFile = true;
    } else if (std::strcmp(argv[i], "--key") == 0) {
      if (i + 1 >= argc || !ParseKey(argv[i + 1], &options.keyColor)) {
        std::fprintf(stderr, "zarv-image: --key takes a colour as RRGGBB\n");
        return 2;
      }
      options.key = true;
      ++i;
    } else {
      rest.push_back(argv[i]);
    }
  }
  // info takes exactly one file; convert takes IN and OUT, and optionally N.
  const bool info = command == "info" && rest.size() == 1;
  const bool convert = command == "convert" && (rest.size() == 2 || rest.size() == 3);
  if (!info && !convert) return Usage();
  // The library starts the image module before anything loads: its tables, and the imaging factory that puts the
  // platform loader after the built-in ones.
  InitializeBaseImage();
  // Runs between InitializeBaseImage and TerminateBaseImage, so every load sees the module's
  // tables. A usage error returns before the module is started.
  const int result =
      info ? Info(rest[0], options) : Convert(rest[0], rest[1], rest.size() == 3 ? rest[2] : nullptr, options);
  TerminateBaseImage();
  return result;
}
