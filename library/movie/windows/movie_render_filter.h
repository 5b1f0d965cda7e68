// The library's own DirectShow video renderer. It accepts uncompressed video in eleven subtypes, keeps the
// latest frame as an RGB frame buffer (rows top-down) that the movie's frame image points at, and for YUV
// subtypes on shader devices also splits each frame into a Y layer and an interleaved U/V layer (U first) for
// the graph side's conversion on the device. Samples arrive on DirectShow's streaming thread; the movie player
// takes a frame over on the main thread after it has seen and cleared the frame-changed flag.
#pragma once

#include "library/image/base_image.h"
#include "platform/include/dshow_base_classes.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// {71771540-2017-11CF-AE26-0020AFD79767}
inline constexpr GUID MovieRenderFilterClassId{0x71771540, 0x2017, 0x11CF, {0xAE, 0x26, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};

// Format codes of the accepted subtypes.
enum : int {
  MOVIE_RENDER_RGB24 = 0,
  MOVIE_RENDER_RGB32 = 1,
  MOVIE_RENDER_YV12 = 2,
  MOVIE_RENDER_NV12 = 3,
  MOVIE_RENDER_YUY2 = 4,
  MOVIE_RENDER_UYVY = 5,
  MOVIE_RENDER_YVYU = 6,
  MOVIE_RENDER_NV11 = 7,
  MOVIE_RENDER_RGB565 = 8,
  MOVIE_RENDER_RGB555 = 9,
  MOVIE_RENDER_RGB8 = 10,
};

class D_CMovieRender : public D_CBaseVideoRenderer {
 public:
  D_CMovieRender(IUnknown* outer, HRESULT* result);
  // The only place that frees the buffers: a Release that arrives while a sample is written or a frame is read
  // must not pull them away.
  ~D_CMovieRender() override;

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;
  // Allocates what is missing of the conversion image, the frame buffer and the layer buffer.
  void SetupFrameBuffers();

  int typeSet = 0;
  int noLayers = 0;     // YUV subtypes: the device has no shader model 2.0
  int imageDone = 0;    // a sample reached the frame buffer
  int alwaysImage = 0;  // nothing sets it: every YUV sample would be converted to RGB too
  int convert = 0;      // YUV subtypes: samples are converted to XRGB8
  BASEIMAGE* conversionImage = nullptr;
  int formatCode = 0;
  uint8_t palette[256][4] = {};  // RGB8: blue, green, red, reserved
  uint8_t* frameBuffer = nullptr;  // pitch * height bytes, rows top-down
  uint8_t* layerBuffer = nullptr;  // the Y layer, then the UV layer
  uint8_t* uvLayer = nullptr;
  std::atomic<int> frameChanged{0};
  // Held while a sample is written into the frame and layer buffers and while the player takes them over: on a
  // shader device the main thread uploads the layers while the streaming thread may already write the next
  // sample, which would hand the device a frame of two halves.
  std::mutex bufferLock;
  int bottomUp = 0;
  int width = 0, height = 0, pitch = 0;
  int yWidth = 0, yHeight = 0, yPitch = 0;
  int uvWidth = 0, uvHeight = 0, uvPitch = 0;

 private:
  void FreeBuffers();
  // Bytes one sample of the agreed type holds.
  int64_t SampleBytes() const;
};

// A new filter with no reference yet, or null.
D_CMovieRender* CreateMovieRenderFilter();
