/*
 * Reads an image file whole, or takes the caller's memory, and wraps it in one memory stream. The
 * stream is offered in turn to the registered user loaders, the platform table and the built-in
 * table, each starting from position 0 with a zeroed image. An accepted image then goes through
 * FinishImage, which can mirror it, decode block compression, premultiply alpha or apply the
 * transparent colour, and make a device-independent bitmap. Module state holds the loaders, the
 * four load options and the imaging factory. InitLoadImageParams copies these so that a load keeps
 * the settings it started with.
 */
#include "library/image/image_load.h"

#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/file/memory_stream.h"
#include "library/image/base_image_copy.h"
#include "library/image/base_image_pixel.h"
#include "library/image/dds_file.h"
#include "library/image/dib_bitmap.h"
#include "library/image/dxt_codec.h"
#include "library/image/image_loaders.h"

#include "platform/include/win_wic.h"

#include <cstring>

const IMAGE_LOADER IMAGE_LOADER_TABLE[kImageLoaderTableSize] = {
    LoadBmpImage,         LoadJpegImage, LoadPngImageFast, LoadPngImageLib, LoadTgaImage,
    DecodeDdsToBaseImage, LoadTiffImage, LoadBgraImage,    LoadDbimImage,   nullptr,
};

const IMAGE_LOADER PLATFORM_IMAGE_LOADER_TABLE[2] = {LoadWicImage, nullptr};

namespace {

constexpr const char* kSource = "RoVaraDivad";
constexpr size_t kBitmapInfoBytes = 1068;
// MakeAlphaImagePath's buffer: 1536 wide characters.
constexpr size_t kAlphaPathBytes = 3072;

// Settings shared by every load; InitLoadImageParams copies the loaders and options, but
// TryImageLoaders reads the platform order live from here rather than from its copy.
struct LoadModuleState {
  USER_IMAGE_LOADER userLoaders[kMaxUserImageLoaders] = {};
  int userLoaderCount = 0;
  int convertPremultipliedAlpha = 0;
  int decodeBlockCompressed = 0;
  int useTransparentColor = 0;
  uint32_t transparentColor = 0;
  // Until the module makes its factory the platform loaders come first (and refuse, having none).
  int platformLoadersLast = 0;
  void* wicFactory = nullptr;
};
LoadModuleState State;

// Exactly the layout ApplyTransparentColor walks: four bytes per pixel, blue in the low byte and
// alpha in the high byte, integer, with no extra mask.
bool IsArgb8(const PIXELFORMAT& f) {
  return f.kind == PIXEL_KIND_PLAIN && f.channelCount == 0 && f.colorBits == 32 && f.bytesPerPixel == 4 &&
         f.isFloat == 0 && f.noneMask == 0 && f.alphaMask == 0xff000000u && f.redMask == 0x00ff0000u &&
         f.greenMask == 0x0000ff00u && f.blueMask == 0x000000ffu;
}

// Rewinds the stream and zeroes the image before each loader, so a refused attempt leaves nothing
// for the next one; it stops at the first loader returning 0 or at the null entry.
int TryTable(const IMAGE_LOADER* table, int getFormatOnly, STREAM_DATA* stream, BASEIMAGE* image) {
  for (const IMAGE_LOADER* loader = table; *loader != nullptr; ++loader) {
    stream->functions.Seek(stream->stream, 0, 0);
    std::memset(image, 0, sizeof(*image));
    if ((*loader)(stream, image, getFormatOnly) == 0) return 0;
  }
  return -1;
}

// Reads the whole file into a tracked buffer; null when it cannot be opened, is empty, is 4 GiB or more (a
// memory stream's size is 32 bits) or cannot be read whole.
uint8_t* ReadWholeFile(const FILE_SYSTEM_FUNCTIONS& files, const char16_t* path, uint32_t* size) {
  if (path == nullptr || files.Open == nullptr) return nullptr;
  void* file = files.Open(path, 0, 1, 0);
  if (file == nullptr) return nullptr;
  uint8_t* buffer = nullptr;
  // Seeks to the end (origin 2) so that Tell gives the size, then returns to the start for the
  // read.
  if (files.Seek(file, 0, 2) == 0) {
    const int64_t end = files.Tell(file);
    files.Seek(file, 0, 0);
    // An empty file (end 0) gets no allocation, so null comes back.
    if (end > 0 && end <= int64_t{UINT32_MAX}) {
      buffer = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(end), kSource, __LINE__));
      // Reads one item of the whole size: a short read yields 0 items, so anything but 1 means the
      // file was not read whole.
      if (buffer != nullptr && files.Read(buffer, static_cast<size_t>(end), 1, file) != 1) {
        TrackedFree(buffer);
        buffer = nullptr;
      }
      *size = static_cast<uint32_t>(end);
    }
  }
  files.Close(file);
  return buffer;
}

int DecodeIfCompressed(BASEIMAGE* image) {
  // Plain images pass untouched; compressed ones become ARGB8 in place and their compressed memory
  // is freed (freeOld 1).
  if (!IsBlockCompressed(image->format)) return 0;
  return DecodeBlockCompressedImage(image, 1);
}

// Images without alpha under premultiplication: the transparent colour becomes fully transparent black.
int ApplyTransparentColor(BASEIMAGE* image, uint32_t transparentColor) {
  if (DecodeIfCompressed(image) != 0) return -1;
  if (!IsArgb8(image->format)) {
    BASEIMAGE converted{};
    if (AllocARGB8BaseImage(image->width, image->height, &converted) != 0) return -1;
    // Copies into a fresh ARGB8 image first; the original is released only after the copy
    // succeeds, so on failure image is still whole for the caller to release.
    if (CopyBaseImage(0, 0, image, &converted) != 0) {
      ReleaseBaseImage(&converted);
      return -1;
    }
    ReleaseBaseImage(image);
    *image = converted;
  }
  // Alpha is forced to 255 in the key: colour 0x00FF00FF matches only pixels 0xFFFF00FF, and each
  // match is zeroed in all four bytes.
  const uint32_t key = 0xff000000u | (transparentColor & 0x00ffffffu);
  for (int y = 0; y < image->height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(image->pixels) + size_t(y) * size_t(image->pitch);
    for (int x = 0; x < image->width; ++x) {
      uint8_t* p = row + size_t(x) * 4;
      // Assembled from the bytes blue, green, red, alpha, so it reads as 0xAARRGGBB, like the key.
      const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      if (v == key) std::memset(p, 0, 4);
    }
  }
  return 0;
}

// Steps after a successful load; on failure the image's pixels are freed.
int FinishImage(const LOAD_IMAGE_PARAMS* params, BASEIMAGE* image, int makeDib, int mirror,
                int noTransparentColor, BASEIMAGE* outImage, void** outBitmapInfo, void** outBits) {
  // Mirroring needs plain pixels, so a compressed image is decoded first, whatever
  // decodeBlockCompressed says.
  if (mirror == 1 && (DecodeIfCompressed(image) != 0 || MirrorBaseImage(image) != 0)) return -1;
  if (params->decodeBlockCompressed != 0 && DecodeIfCompressed(image) != 0) return -1;
  if (params->convertPremultipliedAlpha != 0) {
    // The transparent colour takes the place of premultiplication only for images without alpha
    // bits, when it is enabled and the caller has not refused it; every other image is
    // premultiplied.
    if (image->format.alphaWidth == 0 && params->useTransparentColor == 1 && noTransparentColor == 0) {
      if (ApplyTransparentColor(image, params->transparentColor) != 0) return -1;
    } else if (ConvertBaseImageToPremultipliedAlpha(image) != 0) {
      return -1;
    }
  }
  if (makeDib != 0) {
    // The bitmap also needs plain pixels, and both out addresses must be given.
    if (outBitmapInfo == nullptr || outBits == nullptr || DecodeIfCompressed(image) != 0) return -1;
    void* info = TrackedAllocZero(kBitmapInfoBytes, kSource, __LINE__);
    if (info == nullptr) return -1;
    *outBitmapInfo = info;
    // Negative means failure, 0 that the bits are the image's pixels, 1 that they were copied.
    const int converted = ConvertBaseImageToDib(image, static_cast<BITMAPINFO*>(info), outBits, 0, 0);
    if (converted < 0) {
      TrackedFree(info);
      // The caller's addresses must not keep what was freed.
      *outBitmapInfo = nullptr;
      *outBits = nullptr;
      return -1;
    }
    // 0: the bits are the image's own pixels, now the caller's.
    if (converted == 1) ReleaseBaseImage(image);
    return 0;
  }
  *outImage = *image;
  return 0;
}

}  // namespace

void InitLoadImageParams(LOAD_IMAGE_PARAMS* params, int getFormatOnly) {
  // Zeroing first leaves unused loader slots null.
  std::memset(params, 0, sizeof(*params));
  for (int i = 0; i < State.userLoaderCount; ++i) params->userLoaders[i] = State.userLoaders[i];
  params->userLoaderCount = State.userLoaderCount;
  params->getFormatOnly = getFormatOnly;
  params->fileFunctions = *GetFileSystemFunctions();
  params->fileStreamFunctions = *GetForwardStreamFunctions();
  params->memStreamFunctions = *GetMemStreamFunctions();
  params->convertPremultipliedAlpha = State.convertPremultipliedAlpha;
  params->decodeBlockCompressed = State.decodeBlockCompressed;
  params->useTransparentColor = State.useTransparentColor;
  params->transparentColor = State.transparentColor;
}

int TryImageLoaders(const LOAD_IMAGE_PARAMS* params, STREAM_DATA* stream, BASEIMAGE* image) {
  std::memset(image, 0, sizeof(*image));
  // A count from a caller-built params is held to 0..10 so the array is never read past its end; a
  // count of 12 tries ten.
  const int userCount = params->userLoaderCount < 0                     ? 0
                        : params->userLoaderCount > kMaxUserImageLoaders ? kMaxUserImageLoaders
                                                                         : params->userLoaderCount;
  for (int i = 0; i < userCount; ++i) {
    // Null slots are skipped rather than ending the list.
    if (params->userLoaders[i] == nullptr) continue;
    stream->functions.Seek(stream->stream, 0, 0);
    std::memset(image, 0, sizeof(*image));
    if (params->userLoaders[i](stream, image) == 0) return 0;
  }
  const bool platformLast = State.platformLoadersLast != 0;
  // The platform table runs either before or after the built-in one, never both, depending on
  // whether CreateWicFactory has run.
  if (!platformLast && TryTable(PLATFORM_IMAGE_LOADER_TABLE, params->getFormatOnly, stream, image) == 0) return 0;
  if (TryTable(IMAGE_LOADER_TABLE, params->getFormatOnly, stream, image) == 0) return 0;
  if (platformLast && TryTable(PLATFORM_IMAGE_LOADER_TABLE, params->getFormatOnly, stream, image) == 0) return 0;
  // Zeroed again so that a failed search hands back no partial fields.
  std::memset(image, 0, sizeof(*image));
  return -1;
}

int LoadBaseImageOrDIB(const LOAD_IMAGE_PARAMS* params, const char16_t* path, const void* memoryImage,
                       int32_t memorySize, int fromMemory, int makeDib, int mirror, int noTransparentColor,
                       BASEIMAGE* outImage, void** outBitmapInfo, void** outBits) {
  uint8_t* fileBuffer = nullptr;
  const void* bytes = nullptr;
  size_t size = 0;
  if (fromMemory == 0) {
    uint32_t fileSize = 0;
    fileBuffer = ReadWholeFile(params->fileFunctions, path, &fileSize);
    if (fileBuffer == nullptr) return -1;
    bytes = fileBuffer;
    size = fileSize;
  } else {
    // A negative size is refused before it could turn into a huge size_t.
    if (memoryImage == nullptr || memorySize < 0) return -1;
    bytes = memoryImage;
    size = static_cast<size_t>(memorySize);
  }
  STREAM_DATA stream{};
  stream.functions = params->memStreamFunctions;
  // The stream reads bytes in place, so fileBuffer must outlive it; it is freed only after Close
  // on every path below.
  stream.stream = CreateMemStream(bytes, size);
  if (stream.stream == nullptr) {
    TrackedFree(fileBuffer);
    return -1;
  }
  BASEIMAGE image{};
  const int found = TryImageLoaders(params, &stream, &image);
  stream.functions.Close(stream.stream);
  if (found != 0) {
    TrackedFree(fileBuffer);
    return -1;
  }
  // A format-only load skips every finishing step and returns the image as the loader filled it.
  if (params->getFormatOnly != 0) {
    *outImage = image;
    TrackedFree(fileBuffer);
    return 0;
  }
  const int finished =
      FinishImage(params, &image, makeDib, mirror, noTransparentColor, outImage, outBitmapInfo, outBits);
  // On failure the image, in whatever form the failed step left it, is released here so nothing
  // stays allocated.
  if (finished != 0) ReleaseBaseImage(&image);
  TrackedFree(fileBuffer);
  return finished;
}

int LoadBaseImageOrDIBDefault(const char16_t* path, const void* memoryImage, int32_t memorySize, int fromMemory,
                              int makeDib, int mirror, int noTransparentColor, BASEIMAGE* outImage,
                              void** outBitmapInfo, void** outBits) {
  LOAD_IMAGE_PARAMS params;
  InitLoadImageParams(&params, 0);
  return LoadBaseImageOrDIB(&params, path, memoryImage, memorySize, fromMemory, makeDib, mirror,
                            noTransparentColor, outImage, outBitmapInfo, outBits);
}

int LoadBaseImageWithAlpha(const LOAD_IMAGE_PARAMS* params, const char16_t* path, const void* memoryImage,
                           int32_t memorySize, int fromMemory, const void* alphaSource, int32_t alphaSize,
                           int alphaKind, BASEIMAGE* outImage, BASEIMAGE* alphaImage, int mirror,
                           int noTransparentColor) {
  // The main image is always loaded as a BASEIMAGE, never as a bitmap.
  if (LoadBaseImageOrDIB(params, path, memoryImage, memorySize, fromMemory, 0, mirror, noTransparentColor,
                         outImage, nullptr, nullptr) != 0) {
    return -1;
  }
  if (alphaImage == nullptr) return 1;
  int loaded = -1;
  if (alphaKind == ALPHA_SOURCE_FILE) {
    // A main image from memory has no name to derive the alpha file from, so kind 0 gives 1.
    if (path == nullptr) return 1;
    // 1536 wide characters, the size MakeAlphaImagePath is given.
    char16_t alphaPath[kAlphaPathBytes / sizeof(char16_t)];
    MakeAlphaImagePath(path, alphaPath, sizeof(alphaPath));
    // noTransparentColor is 0 here, so the transparent colour may apply to the alpha image as
    // well.
    loaded = LoadBaseImageOrDIB(params, alphaPath, nullptr, 0, 0, 0, mirror, 0, alphaImage, nullptr, nullptr);
  } else if (alphaKind == ALPHA_SOURCE_MEMORY) {
    loaded = LoadBaseImageOrDIB(params, nullptr, alphaSource, alphaSize, 1, 0, mirror, 0, alphaImage, nullptr,
                                nullptr);
  }
  // A failed alpha load still returns 1 with outImage loaded; the caller owns outImage either way.
  return loaded == 0 ? 0 : 1;
}

int AddUserImageLoader(USER_IMAGE_LOADER loader) {
  // Null loaders are refused, and so are loaders beyond the ten places.
  if (loader == nullptr || State.userLoaderCount >= kMaxUserImageLoaders) return -1;
  State.userLoaders[State.userLoaderCount++] = loader;
  return 0;
}

int ClearUserImageLoaders() {
  // Old entries stay in the array but are never read past the count.
  State.userLoaderCount = 0;
  return 0;
}

void SetImageLoadOptions(int convertPremultipliedAlpha, int decodeBlockCompressed, int useTransparentColor,
                         uint32_t transparentColor) {
  State.convertPremultipliedAlpha = convertPremultipliedAlpha;
  State.decodeBlockCompressed = decodeBlockCompressed;
  State.useTransparentColor = useTransparentColor;
  State.transparentColor = transparentColor;
}

void SetImageLoadTransparentColor(uint32_t transparentColor) { State.transparentColor = transparentColor; }

int CreateWicFactory() {
  WinAPI_EnsureLoaded();
  void* factory = nullptr;
  // A factory is made only when none exists yet and the platform's creation function was found; a
  // failed call leaves factory null.
  if (State.wicFactory == nullptr && WinAPI.ole32.CoCreateInstance != nullptr &&
      FAILED(WINAPI_FN(ole32, CoCreateInstance)(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IWICImagingFactory, &factory))) {
    factory = nullptr;
  }
  // A second call keeps the first factory.
  if (factory != nullptr) State.wicFactory = factory;
  // Without a factory the platform loader only refuses: the order changes all the same.
  State.platformLoadersLast = 1;
  return 0;
}

int ReleaseWicFactory() {
  // Drops the module's one reference before clearing the pointer.
  if (State.wicFactory != nullptr) static_cast<IWICImagingFactory*>(State.wicFactory)->Release();
  State.wicFactory = nullptr;
  return 0;
}

void* GetWicFactory() { return State.wicFactory; }
