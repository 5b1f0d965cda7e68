// The image loading frame: one memory stream over an image file (read whole through the file layer, or a
// caller's block of memory), offered to a fixed sequence of loaders until one accepts it, then the finishing
// steps a caller asks for (mirror, block decoding, premultiplied alpha, a device-independent bitmap) and the
// separate alpha image that may lie beside an image.
#pragma once

#include "library/file/file_system.h"
#include "library/image/base_image.h"

#include <cstdint>

// A built-in or platform loader: 0 when it recognised the data and filled the image, -1 when it refused or
// failed (leaving no pixel memory allocated). With getFormatOnly the loaders that honour it fill format, width,
// height and pitch and leave pixels null.
using IMAGE_LOADER = int (*)(STREAM_DATA* stream, BASEIMAGE* image, int getFormatOnly);
// A caller-registered loader: the same without the format-only flag.
using USER_IMAGE_LOADER = int (*)(STREAM_DATA* stream, BASEIMAGE* image);

inline constexpr int kMaxUserImageLoaders = 10;

struct LOAD_IMAGE_PARAMS {
  USER_IMAGE_LOADER userLoaders[kMaxUserImageLoaders];
  int32_t userLoaderCount;
  int32_t getFormatOnly;
  FILE_SYSTEM_FUNCTIONS fileFunctions;   // the file operations in force when the parameters were made
  STREAM_FUNCTIONS fileStreamFunctions;  // the forwarding set
  STREAM_FUNCTIONS memStreamFunctions;   // every load reads through this set
  int32_t convertPremultipliedAlpha;
  int32_t decodeBlockCompressed;
  int32_t useTransparentColor;  // only with premultiplied alpha: pixels of transparentColor become 0
  uint32_t transparentColor;    // 0x00RRGGBB
};

// The built-in loaders in the order they are tried, ended by a null entry: BMP, JPEG, the library's own PNG
// decoder, PNG over libpng, TGA (no signature, so after the formats that have one), DDS, TIFF, and the
// library's two raw formats last.
inline constexpr int kImageLoaderTableSize = 10;
extern const IMAGE_LOADER IMAGE_LOADER_TABLE[kImageLoaderTableSize];
// The platform's loaders, null-terminated; tried before the built-in ones until the image module has made its
// imaging factory, after them from then on.
extern const IMAGE_LOADER PLATFORM_IMAGE_LOADER_TABLE[2];

// Copies the registered loaders, the format-only value, the file and stream operations in force and the four
// load options, so that later changes of any of them leave this load alone.
void InitLoadImageParams(LOAD_IMAGE_PARAMS* params, int getFormatOnly);

// 0 when a loader accepted the stream, -1 otherwise. Each loader sees the stream at position 0 and a zeroed image.
int TryImageLoaders(const LOAD_IMAGE_PARAMS* params, STREAM_DATA* stream, BASEIMAGE* image);

// Loads the file at path (fromMemory 0) or the caller's memory image (fromMemory non-zero; it stays the
// caller's) into outImage, or with makeDib into a bitmap description (*outBitmapInfo, 1068 bytes, the caller
// frees it) and its bits (*outBits). mirror exactly 1 mirrors left to right. noTransparentColor keeps the
// transparent colour from applying. 0, or -1 with nothing left allocated and outImage unwritten.
int LoadBaseImageOrDIB(const LOAD_IMAGE_PARAMS* params, const char16_t* path, const void* memoryImage,
                       int32_t memorySize, int fromMemory, int makeDib, int mirror, int noTransparentColor,
                       BASEIMAGE* outImage, void** outBitmapInfo, void** outBits);
// The same with parameters made by InitLoadImageParams(.., 0).
int LoadBaseImageOrDIBDefault(const char16_t* path, const void* memoryImage, int32_t memorySize, int fromMemory,
                              int makeDib, int mirror, int noTransparentColor, BASEIMAGE* outImage,
                              void** outBitmapInfo, void** outBits);

// Alpha source kinds of LoadBaseImageWithAlpha.
enum : int { ALPHA_SOURCE_FILE = 0, ALPHA_SOURCE_MEMORY = 1 };

// Loads the main image, then (when alphaImage is not null) its separate alpha image: kind 0 the file named by
// MakeAlphaImagePath beside it, kind 1 the file image at alphaSource. -1 when the main image fails; 0 when both
// loaded; 1 when only the main image did (no alpha asked for, another kind, or the alpha image failed).
int LoadBaseImageWithAlpha(const LOAD_IMAGE_PARAMS* params, const char16_t* path, const void* memoryImage,
                           int32_t memorySize, int fromMemory, const void* alphaSource, int32_t alphaSize,
                           int alphaKind, BASEIMAGE* outImage, BASEIMAGE* alphaImage, int mirror,
                           int noTransparentColor);

// Registers a loader tried before all others; -1 when the ten places are taken. The system itself registers
// none; tests and tools may.
int AddUserImageLoader(USER_IMAGE_LOADER loader);
// Empties the registered list. 0.
int ClearUserImageLoaders();

// The four options copied into every new LOAD_IMAGE_PARAMS (the graphics front end sets the transparent colour
// and its use; the other two stay 0 in the system).
void SetImageLoadOptions(int convertPremultipliedAlpha, int decodeBlockCompressed, int useTransparentColor,
                         uint32_t transparentColor);
// Only the transparent colour (0x00RRGGBB) of those options.
void SetImageLoadTransparentColor(uint32_t transparentColor);

// The platform imaging factory. Creating it puts the platform loaders after the built-in ones whether or not a
// factory could be made. Both return 0.
int CreateWicFactory();
int ReleaseWicFactory();
// The factory (an IWICImagingFactory), or null when none was made.
void* GetWicFactory();
