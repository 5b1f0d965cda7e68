// The platform's imaging loader: the whole file in memory handed to the imaging factory's decoders, for the
// formats no built-in loader takes (GIF on this platform).
#include "library/core/tracked_memory.h"
#include "library/file/memory_stream.h"
#include "library/image/image_load.h"
#include "library/image/image_loaders.h"
#include "library/image/pixel_format.h"
#include "platform/include/win_wic.h"

#include <cstring>

namespace {

// Source tag that is passed with __LINE__ to TrackedAlloc, so this loader's allocation can be told
// apart.
constexpr const char* kSource = "RoVaraDivadWin";

// Pairs an imaging-factory frame layout with the setter that fills the matching PIXELFORMAT. A
// frame in one of these layouts is copied without conversion.
struct FrameFormat {
  const GUID* id;
  int (*set)(PIXELFORMAT*);
};

// Describes 32-bit pixels with red in the lowest byte, green next and blue third. The alpha mask
// is 0, so the top byte is unused.
int SetRgbxFormat(PIXELFORMAT* format) {
  return SetPixelFormatFromMasks(format, 32, 0x000000ffu, 0x0000ff00u, 0x00ff0000u, 0, 0, 0, 0);
}

// Frame layouts copied as they are; any other is converted to 32bppBGRA.
const FrameFormat kDirectFormats[] = {
    {&GUID_WICPixelFormat32bppBGRA, SetPixelFormatARGB8}, {&GUID_WICPixelFormat32bppRGBA, SetPixelFormatABGR8},
    {&GUID_WICPixelFormat32bppBGR, SetPixelFormatXRGB8},  {&GUID_WICPixelFormat32bppRGB, SetRgbxFormat},
    {&GUID_WICPixelFormat24bppBGR, SetPixelFormatRGB8},   {&GUID_WICPixelFormat24bppRGB, SetPixelFormatBGR8},
};

// Every interface obtained during one load, released together.
struct WicLoad {
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  // Releases in the reverse of the order the interfaces are obtained. Every early return in
  // LoadWicImage relies on this to drop whatever it got so far.
  ~WicLoad() {
    if (converter != nullptr) converter->Release();
    if (frame != nullptr) frame->Release();
    if (decoder != nullptr) decoder->Release();
    if (stream != nullptr) stream->Release();
  }
};

}  // namespace

// Reads only memory streams, because the whole buffer goes to InitializeFromMemory. Any other
// reader gets -1. Only frame 0 is decoded, and getFormatOnly is ignored, so the full pixels are
// always read. Returns 0 with image filled, or -1 on any failure.
int LoadWicImage(STREAM_DATA* stream, BASEIMAGE* image, int /*getFormatOnly*/) {
  auto* factory = static_cast<IWICImagingFactory*>(GetWicFactory());
  if (factory == nullptr || stream->functions.Read != MemStream_Read) return -1;
  const auto* memory = static_cast<const MEMORY_STREAM*>(stream->stream);
  WicLoad w;
  if (FAILED(factory->CreateStream(&w.stream)) || FAILED(w.stream->InitializeFromMemory(memory->data, memory->size)) ||
      FAILED(factory->CreateDecoderFromStream(w.stream, nullptr, WICDecodeMetadataCacheOnDemand, &w.decoder)) ||
      FAILED(w.decoder->GetFrame(0, &w.frame))) {
    return -1;
  }
  UINT width = 0, height = 0;
  GUID frameFormat{};
  if (FAILED(w.frame->GetSize(&width, &height)) || FAILED(w.frame->GetPixelFormat(&frameFormat))) return -1;
  PIXELFORMAT format{};
  // Pixels are copied from the frame unless a converter replaces it below.
  IWICBitmapSource* source = w.frame;
  bool direct = false;
  for (const FrameFormat& f : kDirectFormats) {
    if (IsEqualGUID(*f.id, frameFormat)) {
      f.set(&format);
      direct = true;
      break;
    }
  }
  // An unlisted layout is read through a converter to 32bppBGRA, which is described as ARGB8.
  if (!direct) {
    SetPixelFormatARGB8(&format);
    BOOL can = 0;
    // CanConvert is asked before Initialize, so a layout the converter refuses fails here rather
    // than at CopyPixels.
    if (FAILED(factory->CreateFormatConverter(&w.converter)) ||
        FAILED(w.converter->CanConvert(frameFormat, GUID_WICPixelFormat32bppBGRA, &can)) || !can ||
        FAILED(w.converter->Initialize(w.frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeErrorDiffusion,
                                       nullptr, 0.0, WICBitmapPaletteTypeMedianCut))) {
      return -1;
    }
    source = w.converter;
  }
  // Sizes come from the decoder: checked against the cap in 64 bits.
  const uint64_t pitch = uint64_t(format.bytesPerPixel) * width;
  // For example, 4 bytes per pixel at width 100000 gives a pitch of 400000. That pitch times the
  // height must stay under kBaseImageMaxBytes, and it must also fit the UINT stride.
  if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX) || pitch * height > kBaseImageMaxBytes ||
      pitch > UINT32_MAX) {
    return -1;
  }
  // One byte more than the pixels, so a zero-height or zero-width image still asks for a nonzero
  // block.
  auto* pixels = static_cast<BYTE*>(TrackedAlloc(size_t(pitch * height) + 1, kSource, __LINE__));
  if (pixels == nullptr) return -1;
  // A null rectangle copies the whole image with rows packed at pitch bytes.
  if (FAILED(source->CopyPixels(nullptr, UINT(pitch), UINT(pitch * height), pixels))) {
    TrackedFree(pixels);
    return -1;
  }
  // The image is written only after every step has succeeded, so a failed load leaves it as it
  // was.
  image->format = format;
  image->width = int32_t(width);
  image->height = int32_t(height);
  image->pitch = int32_t(pitch);
  image->pixels = pixels;
  image->mipCount = 0;
  image->cubeFaceCount = 0;
  return 0;
}
