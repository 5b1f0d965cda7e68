// The DirectShow player: a filter graph that plays the file and ends in the library's render filter; the graph
// plays the sound itself and runs on DirectShow's clock.
#include "library/core/winapi_table.h"
#include "library/core/log.h"
#include "library/file/file_path.h"
#include "library/file/file_system.h"
#include "library/image/pixel_format.h"
#include "library/movie/movie_layer_graphs.h"
#include "library/movie/windows/movie_render_filter.h"
#include "library/movie/windows/movie_win.h"

#include <string>

namespace {

// A graph that gives no usable duration gets 1/60 s frames.
constexpr int64_t kDefaultFrameTime = 166666;
// Messages are built in a buffer of this many UTF-16 units; longer ones are cut.
constexpr size_t kMessageUnits = 256;

// Releases the held reference, if any, and nulls the pointer, so a later call on the same member
// does nothing.
template <typename T>
void ReleaseCom(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Bit value 2 of playType selects looping; GetState and Update both use it to choose between
// restarting at the end and stopping there.
bool Loops(const MOVIE_HANDLE_DATA* m) { return (m->playType & 2) != 0; }

// The builder is released last; the render filter is left alone, so it outlives a failed open and
// the next Movie_DShow_Open reuses it.
void ReleaseGraph(MOVIE_DSHOW_PART& d) {
  ReleaseCom(d.basicAudio);
  ReleaseCom(d.mediaSeeking);
  ReleaseCom(d.mediaControl);
  ReleaseCom(d.graphBuilder);
}

// Every failing step of Movie_DShow_Open returns through here: the graph is dropped, the message
// is cut to 255 units so it fits the 256-unit buffer with its terminator, then it is logged and -1
// returned.
int Fail(MOVIE_HANDLE_DATA* m, std::u16string message) {
  ReleaseGraph(m->directShow);
  if (message.size() > kMessageUnits - 1) {
    message.resize(kMessageUnits - 1);
  }
  LogWriteTextWide(message.c_str());
  return -1;
}

// The frame image over the filter's frame buffer, in the filter's pixel layout.
void DescribeFromFilter(MOVIE_HANDLE_DATA* m, D_CMovieRender* filter) {
  BASEIMAGE& image = m->frameImage;
  switch (filter->formatCode) {
    case MOVIE_RENDER_RGB24: SetPixelFormatRGB8(&image.format); break;
    case MOVIE_RENDER_RGB32:
      // The fourth byte of a 32-bit frame counts as alpha only when the open parameters ask for
      // it; otherwise it is padding.
      if (m->openParam.alpha32Bit) SetPixelFormatARGB8(&image.format);
      else SetPixelFormatXRGB8(&image.format);
      break;
    case MOVIE_RENDER_RGB565: SetPixelFormatR5G6B5(&image.format); break;
    case MOVIE_RENDER_RGB555: SetPixelFormatX1R5G5B5(&image.format); break;
    case MOVIE_RENDER_RGB8:
      SetPixelFormatPAL8(&image.format, 0);
      // The filter keeps each of the 256 palette entries as blue, green, red; every entry is made
      // fully opaque.
      for (int i = 0; i < 256; ++i) {
        image.format.palette[i].blue = filter->palette[i][0];
        image.format.palette[i].green = filter->palette[i][1];
        image.format.palette[i].red = filter->palette[i][2];
        image.format.palette[i].alpha = 255;
      }
      break;
    default: SetPixelFormatXRGB8(&image.format); break;
  }
  image.width = filter->width;
  image.height = filter->height;
  image.pitch = filter->pitch;
  // The image borrows the filter's buffer without a copy; pixelsBorrowed tells Movie_DShow_Release
  // to clear this pointer before the filter goes.
  image.pixels = filter->frameBuffer;
  m->pixelsBorrowed = 1;
  m->currentImage = &image;
}

}  // namespace

int Movie_DShow_Open(MOVIE_HANDLE_DATA* m, const char16_t* path, int* width, int* height, void* asyncContext) {
  MOVIE_DSHOW_PART& d = m->directShow;
  m->frameImage.pixels = nullptr;
  m->callbackCalled = 0;

  // A failed HRESULT and a null result both count as failure; the pointer is nulled so Fail's
  // release skips it.
  if (FAILED(WinAPI_CoCreateInstanceOnMainThread(CLSID_FilterGraph, nullptr, 3, IID_IGraphBuilder,
                                                 reinterpret_cast<void**>(&d.graphBuilder), asyncContext ? 1 : 0)) ||
      !d.graphBuilder) {
    d.graphBuilder = nullptr;
    return Fail(m, u"CoCreateInstance Error : CLSID_FilterGraph\n");
  }
  // The filter is created only when the handle has none, so one left by an earlier attempt is
  // added to the new graph.
  if (!d.renderFilter) {
    d.renderFilter = CreateMovieRenderFilter();
    // The player's own hold; the graph takes another when the filter is added.
    if (d.renderFilter) d.renderFilter->AddRef();
  }
  if (!d.renderFilter || FAILED(d.graphBuilder->AddFilter(d.renderFilter, u"MovieRenderer"))) {
    return Fail(m, u"Could not add renderer filter to graph!\n");
  }
  if (FAILED(d.graphBuilder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&d.basicAudio)))) {
    d.basicAudio = nullptr;
    return Fail(m, u"QueryInterface Error : IID_IBasicAudio\n");
  }
  if (FAILED(d.graphBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&d.mediaControl)))) {
    d.mediaControl = nullptr;
    return Fail(m, u"QueryInterface Error : IID_IMediaControl\n");
  }
  if (FAILED(d.graphBuilder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&d.mediaSeeking)))) {
    d.mediaSeeking = nullptr;
    return Fail(m, u"QueryInterface Error : IID_IMediaSeeking\n");
  }

  MovieStorePath(m, path);
  const std::u16string openError = std::u16string(u"Movie File Open Error : ") + (path ? path : u"") + u"\n";
  // The stream is opened only to ask whether the file lies inside an archive; a plain file's
  // stream is closed again and the graph renders the stored path.
  void* stream = StreamForward_Open(path, 0, 1, 0);
  if (!stream) return Fail(m, openError);
  if (StreamIsArchiveFile(stream) == 1) {
    // An archived file is first copied to a temporary file, with its extension when it has one; if
    // the graph then cannot render it, the copy is deleted before failing.
    char16_t extension[128] = {};
    SplitBaseNameAndExtension(path, nullptr, 0, extension, sizeof extension);
    if (MovieCopyToTemporaryFile(m, stream, extension[0] ? extension : nullptr) != 0) return Fail(m, openError);
    if (FAILED(d.graphBuilder->RenderFile(m->path, nullptr))) {
      MovieDeleteTemporaryCopy(m);
      return Fail(m, openError);
    }
  } else {
    StreamForward_Close(stream);
    if (FAILED(d.graphBuilder->RenderFile(m->path, nullptr))) return Fail(m, openError);
  }

  // The stop position is read first in the graph's default format into endPosition, then in frames
  // into the frame count, and the format is set back to media time so later positions compare with
  // endPosition; an end of 100,000,000 with 600 frames gives a frame time of 166,666.
  LONGLONG duration = 0;
  d.mediaSeeking->GetStopPosition(&m->endPosition);
  d.mediaSeeking->SetTimeFormat(&TIME_FORMAT_FRAME);
  d.mediaSeeking->GetStopPosition(&m->directShowFrameCount);
  d.mediaSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  d.mediaSeeking->GetDuration(&duration);
  // A graph that counts no frames gives no frame time either.
  m->frameTime = (duration != 0 && m->directShowFrameCount > 0) ? m->endPosition / m->directShowFrameCount
                                                                : kDefaultFrameTime;

  DescribeFromFilter(m, d.renderFilter);
  if (width) *width = d.renderFilter->width;
  if (height) *height = d.renderFilter->height;
  return 0;
}

// Returns the cached playing flag when the graph cannot answer within the 1000 ms wait; a looping
// movie is never stopped here, and a non-looping one is marked stopped and paused once the graph
// has stopped at or past endPosition.
int Movie_DShow_GetState(MOVIE_HANDLE_DATA* m) {
  MOVIE_DSHOW_PART& d = m->directShow;
  OAFilterState state = State_Stopped;
  if (!d.mediaSeeking || !d.mediaControl || d.mediaControl->GetState(1000, &state) != S_OK) return m->playing;
  LONGLONG position = 0;
  d.mediaSeeking->GetCurrentPosition(&position);
  if (Loops(m)) return m->playing;
  if (position >= m->endPosition && state == State_Stopped) {
    m->playing = 0;
    m->paused = 1;
  }
  return m->playing;
}

int Movie_DShow_Update(MOVIE_HANDLE_DATA* m) {
  MOVIE_DSHOW_PART& d = m->directShow;
  D_CMovieRender* filter = d.renderFilter;
  // The exchange clears the flag as it reads it, so each frame the filter delivers is handled by
  // one Update.
  if (filter && filter->frameChanged.exchange(0, std::memory_order_acquire) != 0) {
    // The streaming thread waits with its next sample until the frame is taken over.
    const std::lock_guard<std::mutex> hold(filter->bufferLock);
    m->frameChanged = 1;
    if (m->frameCallback) {
      // The RGB picture goes to the callback when there is no layer buffer or alwaysImage is set;
      // when both branches run, the callback is called twice for one frame.
      if (filter->frameBuffer && (!filter->layerBuffer || filter->alwaysImage)) {
        DescribeFromFilter(m, filter);
        m->frameCallback(m, m->callbackData);
        m->callbackCalled = 1;
      }
      if (filter->layerBuffer) {
        MovieMakeLayerGraph(&m->yGraph, 1, filter->yWidth, filter->yHeight, nullptr);
        MovieMakeLayerGraph(&m->uvGraph, 2, filter->uvWidth, filter->uvHeight, nullptr);
        MovieTransferLayer(m->yGraph, filter->layerBuffer, 1, filter->yWidth, filter->yHeight, filter->yPitch, nullptr);
        MovieTransferLayer(m->uvGraph, filter->uvLayer, 2, filter->uvWidth, filter->uvHeight, filter->uvPitch, nullptr);
        m->frameCallback(m, m->callbackData);
        m->callbackCalled = 1;
      }
    }
  }
  if (d.mediaSeeking && d.mediaControl) {
    LONGLONG position = 0;
    d.mediaSeeking->GetCurrentPosition(&position);
    // At the end a looping movie is set back to position 0 and run again; otherwise the graph is
    // paused and the handle marked stopped and paused.
    if (position >= m->endPosition) {
      if (Loops(m)) {
        LONGLONG start = 0;
        d.mediaSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        d.mediaControl->Run();
      } else {
        d.mediaControl->Pause();
        m->playing = 0;
        m->paused = 1;
      }
    }
  }
  return 0;
}

void Movie_DShow_Release(MOVIE_HANDLE_DATA* m) {
  MOVIE_DSHOW_PART& d = m->directShow;
  ReleaseGraph(d);
  if (d.renderFilter) {
    if (m->pixelsBorrowed) m->frameImage.pixels = nullptr;
    d.renderFilter->Release();
    d.renderFilter = nullptr;
  }
}
