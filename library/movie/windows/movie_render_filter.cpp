/*
 * Implements a DirectShow video renderer that agrees on a media type, sizes its buffers from that
 * type and copies each incoming sample into them. CheckMediaType and SetMediaType both map the
 * subtype to a format code through kSubtypes and check the bitmap header with ReadVideoHeader.
 * SetMediaType then derives the width, height, pitch, row order and, for YUV codes, the layer
 * sizes, and it drops the old buffers. SetupFrameBuffers allocates whatever is missing, both at
 * the end of SetMediaType and under bufferLock at the start of each DoRenderSample, which fills
 * the RGB frame buffer and the YUV layers and raises frameChanged.
 */
#include "library/movie/windows/movie_render_filter.h"

#include "library/core/tracked_memory.h"
#include "library/graphics/graphics_api.h"
#include "library/image/yuv_convert.h"

#include <cstring>
#include <new>

namespace {

// Larger frames are refused: their buffers are sized from the format block.
constexpr int kMaxFrameSide = 16384;

// Pairs a subtype GUID with the format code that ends up in formatCode.
struct SUBTYPE_CODE {
  const GUID* subtype;
  int code;
};
// In the order they are compared.
const SUBTYPE_CODE kSubtypes[] = {
    {&MEDIASUBTYPE_RGB8, MOVIE_RENDER_RGB8},     {&MEDIASUBTYPE_RGB555, MOVIE_RENDER_RGB555},
    {&MEDIASUBTYPE_RGB565, MOVIE_RENDER_RGB565}, {&MEDIASUBTYPE_NV11, MOVIE_RENDER_NV11},
    {&MEDIASUBTYPE_YVYU, MOVIE_RENDER_YVYU},     {&MEDIASUBTYPE_UYVY, MOVIE_RENDER_UYVY},
    {&MEDIASUBTYPE_YUY2, MOVIE_RENDER_YUY2},     {&MEDIASUBTYPE_NV12, MOVIE_RENDER_NV12},
    {&MEDIASUBTYPE_YV12, MOVIE_RENDER_YV12},     {&MEDIASUBTYPE_RGB32, MOVIE_RENDER_RGB32},
    {&MEDIASUBTYPE_RGB24, MOVIE_RENDER_RGB24},
};

// True for codes 2 (YV12) to 7 (NV11), the range that kToImage and kToLayers are indexed by after
// subtracting MOVIE_RENDER_YV12.
bool IsYuv(int code) { return code >= MOVIE_RENDER_YV12 && code <= MOVIE_RENDER_NV11; }

// Rounds up to a multiple of 4, the DIB row alignment: a 101-pixel RGB24 row of 303 bytes becomes
// 304.
int RoundUp4(int value) { return (value + 3) & ~3; }

// Returns -1 for any subtype not in kSubtypes, and both callers refuse the type on that value.
int CodeOf(const GUID& subtype) {
  for (const SUBTYPE_CODE& s : kSubtypes) {
    if (IsEqualGUID(subtype, *s.subtype)) return s.code;
  }
  return -1;
}

// The bitmap header of a type whose format block is long enough for the header and, for 8-bit types, the
// palette behind it; false otherwise or when the size is one the buffers cannot be made for.
bool ReadVideoHeader(const AM_MEDIA_TYPE* type, int code, BITMAPINFOHEADER* header) {
  size_t need = sizeof(VIDEOINFOHEADER);
  if (code == MOVIE_RENDER_RGB8) need += 256 * sizeof(RGBQUAD);
  if (!type->pbFormat || type->cbFormat < need) return false;
  std::memcpy(header, type->pbFormat + offsetof(VIDEOINFOHEADER, bmiHeader), sizeof *header);
  const int64_t w = header->biWidth;
  // A negative biHeight marks a top-down frame, so the side is its absolute value: -480 gives 480.
  // Widening to int64_t keeps the negation of the smallest int from overflowing.
  const int64_t h = header->biHeight < 0 ? -static_cast<int64_t>(header->biHeight) : header->biHeight;
  if (w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide) return false;
  // The YUV layouts pair pixels (NV11 four to a chroma pair) and 4:2:0 ones pair rows as well.
  if (IsYuv(code) && (w % 2 != 0)) return false;
  // A width of 6 passes the even check but is refused for NV11, because 6 % 4 is 2.
  if (code == MOVIE_RENDER_NV11 && w % 4 != 0) return false;
  if ((code == MOVIE_RENDER_YV12 || code == MOVIE_RENDER_NV12) && h % 2 != 0) return false;
  return true;
}

using YuvToImage = int (*)(const uint8_t*, int, int, BASEIMAGE*);
using YuvToLayers = int (*)(const uint8_t*, int, int, uint8_t*, uint8_t*);
// By format code 2 to 7.
const YuvToImage kToImage[] = {ConvertYV12ToXRGB32, ConvertNV12ToXRGB32, ConvertYUY2ToXRGB32,
                               ConvertUYVYToXRGB32, ConvertYVYUToXRGB32, ConvertNV11ToXRGB32};
const YuvToLayers kToLayers[] = {ConvertYV12ToYUVBuffers, ConvertNV12ToYUVBuffers, ConvertYUY2ToYUVBuffers,
                                 ConvertUYVYToYUVBuffers, ConvertYVYUToYUVBuffers, ConvertNV11ToYUVBuffers};

}  // namespace

D_CMovieRender::D_CMovieRender(IUnknown* outer, HRESULT* result)
    : D_CBaseVideoRenderer(MovieRenderFilterClassId, nullptr, outer, result) {}

D_CMovieRender::~D_CMovieRender() { FreeBuffers(); }

// uvLayer points into layerBuffer, so it is cleared with it; the conversion image's pixels are
// released before its BASEIMAGE block is freed.
void D_CMovieRender::FreeBuffers() {
  TrackedFree(frameBuffer);
  frameBuffer = nullptr;
  TrackedFree(layerBuffer);
  layerBuffer = nullptr;
  uvLayer = nullptr;
  if (conversionImage) {
    ReleaseBaseImage(conversionImage);
    TrackedFree(conversionImage);
    conversionImage = nullptr;
  }
}

// Accepts only VideoInfo-format video of a listed subtype with a usable header. On success it
// records formatCode but leaves the buffers alone; SetMediaType is what sizes them.
HRESULT D_CMovieRender::CheckMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (!IsEqualGUID(type->formattype, FORMAT_VideoInfo)) return E_INVALIDARG;
  if (!IsEqualGUID(type->majortype, MEDIATYPE_Video)) return E_FAIL;
  const int code = CodeOf(type->subtype);
  if (code < 0) return E_FAIL;
  BITMAPINFOHEADER header{};
  if (!ReadVideoHeader(type, code, &header)) return E_INVALIDARG;
  formatCode = code;
  return S_OK;
}

HRESULT D_CMovieRender::SetMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  const int code = CodeOf(type->subtype);
  BITMAPINFOHEADER header{};
  if (code < 0 || !ReadVideoHeader(type, code, &header)) return E_INVALIDARG;
  formatCode = code;
  width = header.biWidth;
  // A positive biHeight is a bottom-up DIB, whose first stored row is the bottom one, so
  // DoRenderSample flips it.
  if (header.biHeight < 0) {
    bottomUp = 0;
    height = -header.biHeight;
  } else {
    bottomUp = 1;
    height = header.biHeight;
  }
  // The conversion image was sized from the old width and height, so it is dropped here and
  // rebuilt by SetupFrameBuffers.
  if (conversionImage) {
    ReleaseBaseImage(conversionImage);
    TrackedFree(conversionImage);
    conversionImage = nullptr;
  }
  convert = 0;
  switch (formatCode) {
    case MOVIE_RENDER_RGB24: pitch = RoundUp4(width * 3); break;
    case MOVIE_RENDER_RGB32: pitch = width * 4; break;
    case MOVIE_RENDER_RGB565:
    case MOVIE_RENDER_RGB555: pitch = RoundUp4(width * 2); break;
    case MOVIE_RENDER_RGB8: {
      pitch = RoundUp4(width);
      const BYTE* entries = type->pbFormat + sizeof(VIDEOINFOHEADER);
      // Copies the 256 RGBQUAD entries that ReadVideoHeader made sure follow the header.
      for (int i = 0; i < 256; ++i) {
        palette[i][0] = entries[i * 4 + 0];
        palette[i][1] = entries[i * 4 + 1];
        palette[i][2] = entries[i * 4 + 2];
        palette[i][3] = entries[i * 4 + 3];
      }
      break;
    }
    // YUV codes produce 4-byte XRGB rows top-down, and the layers are skipped below shader model
    // 2.0. For 640x480 YV12 this gives uvWidth 320, uvHeight 240 and uvPitch 640, with U and V
    // interleaved at two bytes per pair; NV11 gives uvWidth 160 and keeps all 480 rows.
    default: {
      pitch = width * 4;
      convert = 1;
      bottomUp = 0;
      noLayers = GetShaderModelVersion() < 200 ? 1 : 0;
      yWidth = width;
      yHeight = height;
      yPitch = width;
      const bool halfRows = formatCode == MOVIE_RENDER_YV12 || formatCode == MOVIE_RENDER_NV12;
      uvWidth = formatCode == MOVIE_RENDER_NV11 ? (width >> 2) : (width >> 1);
      uvHeight = halfRows ? (height >> 1) : height;
      uvPitch = 2 * uvWidth;
      break;
    }
  }
  // Buffers of the previous type are freed so that SetupFrameBuffers allocates them at the new
  // sizes.
  TrackedFree(frameBuffer);
  frameBuffer = nullptr;
  TrackedFree(layerBuffer);
  layerBuffer = nullptr;
  uvLayer = nullptr;
  typeSet = 1;
  SetupFrameBuffers();
  frameChanged.store(0);
  return S_OK;
}

// Allocates only what is still null, so calling it before every sample retries an allocation that
// failed earlier; it does nothing until a type is set.
void D_CMovieRender::SetupFrameBuffers() {
  if (!typeSet) return;
  if (convert == 1 && !conversionImage) {
    auto* image = static_cast<BASEIMAGE*>(TRACKED_ALLOC_ZERO(sizeof(BASEIMAGE)));
    // A failed pixel allocation leaves conversionImage null, which makes DoRenderSample skip the
    // RGB frame for YUV samples.
    if (image && AllocXRGB8BaseImage(width, height, image) < 0) {
      TrackedFree(image);
      image = nullptr;
    }
    conversionImage = image;
  }
  if (!frameBuffer) frameBuffer = static_cast<uint8_t*>(TRACKED_ALLOC(static_cast<size_t>(pitch) * height));
  // For 640x480 YV12 the layer buffer holds 307200 Y bytes followed by 640*240 = 153600 UV bytes,
  // and uvLayer starts right after the Y bytes.
  if (!layerBuffer && noLayers == 0 && IsYuv(formatCode)) {
    const size_t yBytes = static_cast<size_t>(yPitch) * yHeight;
    layerBuffer = static_cast<uint8_t*>(TRACKED_ALLOC(yBytes + static_cast<size_t>(uvPitch) * uvHeight));
    uvLayer = layerBuffer ? layerBuffer + yBytes : nullptr;
  }
}

// Computed in 64 bits. For 640x480, YV12 and NV12 need 307200 + 2*320*240 = 460800 bytes, the
// packed 4:2:2 codes need 614400, NV11 needs 307200 + 320*480 = 460800, and the RGB codes need
// pitch times height.
int64_t D_CMovieRender::SampleBytes() const {
  const int64_t w = width, h = height;
  switch (formatCode) {
    case MOVIE_RENDER_YV12:
    case MOVIE_RENDER_NV12: return w * h + 2 * (w / 2) * (h / 2);
    case MOVIE_RENDER_YUY2:
    case MOVIE_RENDER_UYVY:
    case MOVIE_RENDER_YVYU: return 2 * w * h;
    case MOVIE_RENDER_NV11: return w * h + (w / 2) * h;
    default: return static_cast<int64_t>(pitch) * h;
  }
}

HRESULT D_CMovieRender::DoRenderSample(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // The lock covers setup, conversion and copying, so the player never takes over a buffer while
  // it is being reallocated or half written.
  const std::lock_guard<std::mutex> hold(bufferLock);
  SetupFrameBuffers();
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
  // A sample shorter than a frame of the agreed type would be read past its end: it is dropped.
  if (!typeSet || sample->GetActualDataLength() < SampleBytes()) return S_OK;
  const bool yuv = IsYuv(formatCode);
  // Once a sample has reached the frame buffer and layers exist, later samples only refresh the
  // layers; without layers, every sample is written to the frame buffer.
  if (frameBuffer && (alwaysImage == 1 || !layerBuffer || imageDone == 0)) {
    const uint8_t* source = data;
    bool ready = true;
    if (convert == 1) {
      if (conversionImage) {
        kToImage[formatCode - MOVIE_RENDER_YV12](data, width, height, conversionImage);
        source = static_cast<const uint8_t*>(conversionImage->pixels);
      } else {
        ready = false;
      }
    }
    if (ready) {
      imageDone = 1;
      // Bottom-up rows are reversed: source row 0 goes to frame row height-1.
      if (bottomUp == 1) {
        for (int row = 0; row < height; ++row) {
          std::memcpy(frameBuffer + static_cast<size_t>(height - 1 - row) * pitch, source + static_cast<size_t>(row) * pitch, pitch);
        }
      } else {
        std::memcpy(frameBuffer, source, static_cast<size_t>(pitch) * height);
      }
      // Release ordering makes the buffer bytes visible to a thread that reads this flag with
      // acquire ordering.
      frameChanged.store(1, std::memory_order_release);
    }
  }
  if (layerBuffer && yuv) {
    // Converts into the Y layer and the interleaved UV layer using the dimensions set by
    // SetMediaType.
    kToLayers[formatCode - MOVIE_RENDER_YV12](data, yWidth, yHeight, layerBuffer, uvLayer);
    frameChanged.store(1, std::memory_order_release);
  }
  return S_OK;
}

D_CMovieRender* CreateMovieRenderFilter() {
  HRESULT result = S_OK;
  // nothrow new yields null instead of throwing when the allocation fails.
  auto* filter = new (std::nothrow) D_CMovieRender(nullptr, &result);
  return filter;
}
