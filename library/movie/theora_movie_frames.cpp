/*
 * Runs the main-thread side of the Theora decoder. It reports rate and size, moves the due time
 * frame forward or to a seek target, waits for that data frame to appear in the stock and converts
 * it into an XRGB8 image, Y and UV layer graphs or a device surface. It also closes the decoder.
 * Every change of the due frame clears the valid flags of the image, surface and layers, so the
 * next conversion rebuilds them. A seek pauses the thread, waits for the paused state, then sets
 * the target, empties the stock and raises the seek request.
 */
#include "library/core/async_load.h"
#include "library/core/handle.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/image/pixel_format.h"
#include "library/movie/movie_layer_graphs.h"
#include "library/movie/theora_movie_internal.h"
#include "library/movie/windows/theora_movie_win.h"
#include "library/movie/yuv_layers_convert.h"

#include <cmath>

namespace {

// The frame due changed: nothing made from the old one stands. Under the lock.
void InvalidateOutputs(THEORA_MOVIE_DECODER* d) {
  d->imageValid = 0;
  d->surfaceValid = 0;
  d->layersValid = 0;
}

// Runs on the main thread when the request is queued from a loader thread; params[0] carries the
// decoder pointer.
int CreateSurfaceOnMainThread(ASYNC_MAIN_REQUEST* request) {
  auto* d = reinterpret_cast<THEORA_MOVIE_DECODER*>(request->params[0]);
  TheoraMovie_Win_ReleaseSurface(d);
  return TheoraMovie_Win_CreateSurface(d);
}

}  // namespace

int TheoraMovie_QueryInfo(THEORA_MOVIE_DECODER* d, THEORA_MOVIE_INFO* info) {
  // Numerator over denominator as doubles: 30000/1001 gives about 29.97.
  info->fps = static_cast<double>(d->info.fps_numerator) / static_cast<double>(d->info.fps_denominator);
  info->frameCount = d->timeFrameCount;
  info->width = static_cast<int>(d->info.frame_width);
  info->height = static_cast<int>(d->info.frame_height);
  return 0;
}

int TheoraMovie_GetTimeFrame(THEORA_MOVIE_DECODER* d) {
  THEORA_LOCK(d);
  const int t = d->currentTimeFrame;
  THEORA_UNLOCK(d);
  return t;
}

int TheoraMovie_AdvanceTimeFrames(THEORA_MOVIE_DECODER* d, int step) {
  // A zero or negative step leaves the due frame unchanged.
  if (step <= 0) return 0;
  THEORA_LOCK(d);
  // A step of more than one pass wraps as often as it needs, so the table is never read past its end.
  const int64_t t = (static_cast<int64_t>(d->currentTimeFrame) + step) % d->timeFrameCount;
  // With 100 time frames, current 98 and step 5, t is 103 % 100 = 3. The -1 left by the open plus
  // a step of 1 gives 0.
  d->currentTimeFrame = static_cast<int>(t);
  d->currentDataFrame = d->timeFrameTable[t];
  InvalidateOutputs(d);
  THEORA_UNLOCK(d);
  return 0;
}

int TheoraMovie_SeekTimeFrame(THEORA_MOVIE_DECODER* d, int timeFrame) {
  THEORA_LOCK(d);
  // Clamps to 0..timeFrameCount-1: -5 becomes 0, and 150 of 100 frames becomes 99.
  const int t = timeFrame < 0 ? 0 : timeFrame >= d->timeFrameCount ? d->timeFrameCount - 1 : timeFrame;
  const int dataFrame = d->timeFrameTable[t];
  // Neighbouring time frames can share one data frame; then nothing is redrawn and the thread is
  // not disturbed.
  if (dataFrame == d->currentDataFrame) {
    THEORA_UNLOCK(d);
    return 0;
  }
  InvalidateOutputs(d);
  // The lock is released before waiting, because the thread needs it to see the request and report
  // that it has paused.
  d->pauseRequest = 1;
  THEORA_UNLOCK(d);
  for (;;) {
    THEORA_LOCK(d);
    const int state = d->threadState;
    THEORA_UNLOCK(d);
    if (state == THEORA_THREAD_PAUSED) break;
    SleepMilliSeconds(0);
  }
  THEORA_LOCK(d);
  d->currentDataFrame = dataFrame;
  d->currentTimeFrame = t;
  // The seek target is a data frame, not a time frame.
  d->seekTarget = dataFrame;
  // The paused thread writes nothing now. Emptying the stock here, not only after the thread's seek, keeps a
  // conversion that runs before the thread takes the request from reading an entry the thread will refill.
  for (int i = 0; i < d->stockSize; ++i) d->stock[i].valid = 0;
  // Clearing the end flag makes ConvertFrame wait for the new frame instead of giving up on it.
  d->endReached = 0;
  d->seekRequest = 1;
  // Dropping the pause and raising the seek in one locked section lets the thread resume straight
  // into the seek.
  d->pauseRequest = 0;
  THEORA_UNLOCK(d);
  return 0;
}

int TheoraMovie_TimeFrameAt(double fps, int64_t microseconds) {
  // Divides the time by the frame period: 2,000,000 µs at 30 fps is 60.0, so the result is time
  // frame 60.
  const double frames = static_cast<double>(microseconds) / (1000000.0 / fps);
  // Out-of-range times clamp in the seek; only the conversion to int needs guarding.
  return !std::isfinite(frames) ? 0 : frames < -1.0 ? -1 : frames > 2147483647.0 ? 2147483647 : static_cast<int>(frames);
}

int TheoraMovie_SeekTime(THEORA_MOVIE_DECODER* d, int64_t microseconds) {
  THEORA_MOVIE_INFO info;
  TheoraMovie_QueryInfo(d, &info);
  return TheoraMovie_SeekTimeFrame(d, TheoraMovie_TimeFrameAt(info.fps, microseconds));
}

int TheoraMovie_ConvertFrame(THEORA_MOVIE_DECODER* d, int wantImage, int wantLayers, int wantSurface,
                             void* asyncContext) {
  // Each output is redone only when it is asked for and not yet valid. The surface also needs one
  // in use, and the layers need noLayers other than 1.
  const bool surfaceWork = wantSurface && !d->surfaceValid && d->surfaceInUse;
  const bool layerWork = wantLayers && !d->layersValid && d->noLayers != 1;
  const bool imageWork = wantImage && !d->imageValid;
  // With nothing to redo, the call returns without taking the lock.
  if (!surfaceWork && !layerWork && !imageWork) return 0;
  int index;
  for (;;) {
    THEORA_LOCK(d);
    // A seeking thread is refilling the stock, so the call sleeps 1 ms and looks again.
    if (d->threadState == THEORA_THREAD_SEEKING) {
      THEORA_UNLOCK(d);
      SleepMilliSeconds(1);
      continue;
    }
    // An ended thread will never produce the frame.
    if (d->threadState == THEORA_THREAD_ENDED) {
      THEORA_UNLOCK(d);
      return 0;
    }
    // The lookup and the end flag are read under one lock, so a frame stored just before the end
    // is still found.
    index = TheoraMovieFindStock(d, d->currentDataFrame);
    const int ended = d->endReached;
    THEORA_UNLOCK(d);
    if (index >= 0) break;
    if (ended) return 0;  // the frame cannot come: the last picture stays
    SleepMilliSeconds(0);
  }
  THEORA_STOCK_FRAME& e = d->stock[index];
  if (surfaceWork) TheoraMovie_Win_FillSurface(d, index);
  // Layers need noLayers of 0 and a shader model of at least 200. Otherwise layersValid stays 0
  // and a later call tries again.
  if (layerWork && d->noLayers == 0 && GetShaderModelVersion() >= 200) {
    // The make calls skip a graph that already exists, so later conversions only transfer.
    MovieMakeLayerGraph(&d->yGraph, 1, e.yWidth, e.yHeight, asyncContext);
    MovieMakeLayerGraph(&d->uvGraph, 2, e.uvWidth, e.uvHeight, asyncContext);
    MovieTransferLayer(d->yGraph, e.yBuffer, 1, e.yWidth, e.yHeight, e.yStride, asyncContext);
    MovieTransferLayer(d->uvGraph, e.uvBuffer, 2, e.uvWidth, e.uvHeight, e.uvPitch, asyncContext);
    d->layersValid = 1;
  }
  if (imageWork) {
    // Writes into the picture-sized image allocated at open.
    ConvertYuvLayersToXrgb8(e.yBuffer, e.yWidth, e.yHeight, e.yStride, e.uvBuffer, e.uvWidth, e.uvHeight, e.uvPitch,
                            &d->image);
    d->imageValid = 1;
  }
  return 1;
}

BASEIMAGE* TheoraMovie_GetImage(THEORA_MOVIE_DECODER* d) {
  // Converts on demand with no loader context. If the conversion gives up, the image still holds
  // the last picture and is returned anyway.
  if (!d->imageValid) TheoraMovie_ConvertFrame(d, 1, 0, 0, nullptr);
  return &d->image;
}

int TheoraMovie_GetYGraph(THEORA_MOVIE_DECODER* d) { return d->yGraph; }
int TheoraMovie_GetUVGraph(THEORA_MOVIE_DECODER* d) { return d->uvGraph; }

int TheoraMovie_MarkSurfaceLost(THEORA_MOVIE_DECODER* d) {
  d->surfaceLost = 1;
  // The layer graphs live on the device as well: they are filled again from the stock at the next conversion.
  d->layersValid = 0;
  return 0;
}

win::IDirect3DSurface9* GetTheoraYuvSurface(THEORA_MOVIE_DECODER* d) { return TheoraMovie_Win_GetSurface(d); }

int TheoraMovie_CreateSurface(THEORA_MOVIE_DECODER* d, void* asyncContext) {
  // From a loader thread the work is queued, and the result is that of queueing, not of creating
  // the surface.
  if (asyncContext) {
    ASYNC_MAIN_REQUEST request{};
    request.function = CreateSurfaceOnMainThread;
    request.params[0] = reinterpret_cast<uintptr_t>(d);
    return AddMainThreadRequest(&request);
  }
  TheoraMovie_Win_ReleaseSurface(d);
  return TheoraMovie_Win_CreateSurface(d);
}

int TheoraMovie_Close(THEORA_MOVIE_DECODER* d) {
  if (!d) return 0;
  // The thread is stopped and waited for before anything it uses is freed.
  if (ThreadIsValid(&d->thread)) {
    THEORA_LOCK(d);
    d->endRequest = 1;
    THEORA_UNLOCK(d);
    for (;;) {
      THEORA_LOCK(d);
      const int state = d->threadState;
      THEORA_UNLOCK(d);
      if (state == THEORA_THREAD_ENDED) break;
      SleepMilliSeconds(1);
    }
    TheoraMovie_Win_CloseThread(d);
  }
  // Close also undoes a failed open. stockSize, set to 0 when the stock could not be allocated,
  // keeps this loop within entries that exist.
  for (int i = 0; i < d->stockSize; ++i) {
    TrackedFree(d->stock[i].yBuffer);
    TrackedFree(d->stock[i].uvBuffer);
  }
  TrackedFree(d->stock);
  TheoraMovie_Win_ReleaseSurface(d);
  TrackedFree(d->pageIndex);
  TrackedFree(d->keyframeFlags);
  TrackedFree(d->timeFrameTable);
  ReleaseBaseImage(&d->image);
  // -1 means no graph was made.
  if (d->yGraph != -1) DeleteGraphHandle(d->yGraph);
  if (d->uvGraph != -1) DeleteGraphHandle(d->uvGraph);
  ogg_stream_clear(&d->streamState);
  // decoderStarted records that theora_decode_init succeeded, which is the condition for
  // theora_clear.
  if (d->decoderStarted) theora_clear(&d->decoderState);
  theora_comment_clear(&d->comment);
  theora_info_clear(&d->info);
  ogg_sync_clear(&d->syncState);
  // The lock goes last, after the thread is gone and just before the record itself is freed.
  SectionLockDelete(&d->lock);
  TrackedFree(d);
  return 0;
}
