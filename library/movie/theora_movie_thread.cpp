#include "library/core/tracked_memory.h"
#include "library/core/log.h"
#include "library/movie/theora_movie_internal.h"

#include <cstring>

TheoraStockAllocFunction TheoraStockAlloc = TrackedAlloc;

namespace {

// Runs a seek that the main thread requested (state 2 is set): restart at the stream's beginning and decode
// forward to the target, so that the decoder's picture is the target's.
void RunSeek(THEORA_MOVIE_DECODER* d, int target) {
  bool reachable = false;
  for (int i = 0; i < d->pageCount; ++i) {
    if (static_cast<int64_t>(d->pageIndex[i].firstDataFrame) + d->pageIndex[i].packetCount > target) {
      reachable = true;
      break;
    }
  }
  if (!reachable || target < 0) {
    // A target past every page: nothing can be shown, so the waiting conversion must stop waiting.
    THEORA_LOCK(d);
    d->seekRequest = 0;
    d->endReached = 1;
    d->threadState = THEORA_THREAD_IDLE;
    THEORA_UNLOCK(d);
    return;
  }
  TheoraMovieRestartStream(d);
  const int first = d->pageIndex[0].firstDataFrame;
  THEORA_LOCK(d);
  d->decodePosition = first - 1;
  THEORA_UNLOCK(d);
  const int result = TheoraMovie_DecodePackets(d, target - first + 1);
  if (result == -2) return;  // the end was requested; the seek no longer matters
  THEORA_LOCK(d);
  for (int i = 0; i < d->stockSize; ++i) d->stock[i].valid = 0;
  d->decodePosition = target;
  d->seekRequest = 0;
  // A stream that ends before the target leaves no picture of it: the conversion must not wait for one.
  d->endReached = result == -1 ? 1 : 0;
  THEORA_UNLOCK(d);
}

// Copies the decoder's picture, cut to the displayed region, into a free stock entry (owned by the thread while
// invalid). False when a buffer cannot be allocated; the entry then holds no buffers.
bool CopyPicture(THEORA_MOVIE_DECODER* d, THEORA_STOCK_FRAME* entry) {
  yuv_buffer yuv;
  if (theora_decode_YUVout(&d->decoderState, &yuv) != 0) return false;
  const int hShift = yuv.uv_width < yuv.y_width ? 1 : 0;
  const int vShift = yuv.uv_height < yuv.y_height ? 1 : 0;
  // The header reader keeps the region inside the coded frame; clamp anyway, the planes are what counts.
  int x0 = static_cast<int>(d->info.offset_x), y0 = static_cast<int>(d->info.offset_y);
  int width = static_cast<int>(d->info.frame_width), height = static_cast<int>(d->info.frame_height);
  if (x0 < 0 || x0 > yuv.y_width) x0 = 0;
  if (y0 < 0 || y0 > yuv.y_height) y0 = 0;
  if (width <= 0 || width > yuv.y_width - x0) width = yuv.y_width - x0;
  if (height <= 0 || height > yuv.y_height - y0) height = yuv.y_height - y0;
  const int cx0 = x0 >> hShift, cy0 = y0 >> vShift;
  int uvWidth = ((x0 + width + (1 << hShift) - 1) >> hShift) - cx0;
  int uvHeight = ((y0 + height + (1 << vShift) - 1) >> vShift) - cy0;
  if (uvWidth > yuv.uv_width - cx0) uvWidth = yuv.uv_width - cx0;
  if (uvHeight > yuv.uv_height - cy0) uvHeight = yuv.uv_height - cy0;
  const int yStride = (width + 3) & ~3;
  const int uvPitch = (uvWidth * 2 + 3) & ~3;
  if (entry->yWidth != width || entry->yHeight != height || entry->uvWidth != uvWidth ||
      entry->uvHeight != uvHeight) {
    TrackedFree(entry->yBuffer);
    TrackedFree(entry->uvBuffer);
    entry->yBuffer = nullptr;
    entry->uvBuffer = nullptr;
  }
  if (!entry->yBuffer) {
    entry->yBuffer = static_cast<uint8_t*>(
        TheoraStockAlloc(static_cast<size_t>(yStride) * static_cast<size_t>(height), __FILE__, __LINE__));
  }
  if (!entry->uvBuffer) {
    entry->uvBuffer = static_cast<uint8_t*>(
        TheoraStockAlloc(static_cast<size_t>(uvPitch) * static_cast<size_t>(uvHeight), __FILE__, __LINE__));
  }
  if (!entry->yBuffer || !entry->uvBuffer) {
    // The geometry and buffers are the thread's; valid and the frame number stay the lock's.
    TrackedFree(entry->yBuffer);
    TrackedFree(entry->uvBuffer);
    entry->yBuffer = nullptr;
    entry->uvBuffer = nullptr;
    entry->yWidth = entry->yHeight = entry->yStride = 0;
    entry->uvWidth = entry->uvHeight = entry->uvPitch = 0;
    return false;
  }
  entry->yWidth = width;
  entry->yHeight = height;
  entry->yStride = yStride;
  entry->uvWidth = uvWidth;
  entry->uvHeight = uvHeight;
  entry->uvPitch = uvPitch;
  for (int row = 0; row < height; ++row) {
    std::memcpy(entry->yBuffer + static_cast<ptrdiff_t>(row) * yStride,
                yuv.y + static_cast<ptrdiff_t>(y0 + row) * yuv.y_stride + x0, static_cast<size_t>(width));
  }
  for (int row = 0; row < uvHeight; ++row) {
    const uint8_t* u = yuv.u + static_cast<ptrdiff_t>(cy0 + row) * yuv.uv_stride + cx0;
    const uint8_t* v = yuv.v + static_cast<ptrdiff_t>(cy0 + row) * yuv.uv_stride + cx0;
    uint8_t* out = entry->uvBuffer + static_cast<ptrdiff_t>(row) * uvPitch;
    for (int x = 0; x < uvWidth; ++x) {
      out[x * 2] = u[x];
      out[x * 2 + 1] = v[x];
    }
  }
  return true;
}

// Leaves the lock and waits a little: 1 ms when idle, else only the rest of the time slice. 0.
int EndStep(THEORA_MOVIE_DECODER* d) {
  const int state = d->threadState;
  THEORA_UNLOCK(d);
  SleepMilliSeconds(state == THEORA_THREAD_IDLE ? 1 : 0);
  return 0;
}

// Keeps the stock filled from the current data frame on, entered and left with the lock.
int DecodeAhead(THEORA_MOVIE_DECODER* d) {
  const int want = d->currentDataFrame, pos = d->decodePosition, n = d->stockSize;
  const int64_t total = d->dataFrameCount;
  if (d->endReached) {
    // The decoder's picture is not known to be any frame's: keep what the stock holds until the next seek.
    d->threadState = THEORA_THREAD_IDLE;
    return EndStep(d);
  }
  for (int i = 0; i < n; ++i) {
    THEORA_STOCK_FRAME& e = d->stock[i];
    if (!e.valid) continue;
    const bool nextPass = want + n >= total && e.dataFrame <= want + n - total;
    if ((e.dataFrame < want && !nextPass) || (e.dataFrame > pos && e.dataFrame > want + n)) e.valid = 0;
  }
  int free = -1;
  for (int i = 0; i < n && free < 0; ++i) {
    if (!d->stock[i].valid) free = i;
  }
  if (free < 0) {
    if (TheoraMovieFindStock(d, want) < 0) {
      for (int i = 0; i < n; ++i) d->stock[i].valid = 0;
    } else {
      d->threadState = THEORA_THREAD_IDLE;
    }
    return EndStep(d);
  }
  d->threadState = THEORA_THREAD_DECODING;
  int count;
  if (TheoraMovieFindStock(d, pos) < 0 && want <= pos) {
    count = 0;  // after a seek: the decoder's picture is the decode position's
  } else if (TheoraMovieFindStock(d, want) < 0 && want > pos) {
    count = want - pos;  // fallen behind: the frames in between are decoded, not kept
  } else {
    count = 1;
  }
  if (count > 0) {
    int result;
    if (pos + count >= total) {
      // The look-ahead runs past the last data frame: continue from the stream's beginning (the next pass).
      THEORA_UNLOCK(d);
      TheoraMovieRestartStream(d);
      const int first = d->pageIndex[0].firstDataFrame;
      THEORA_LOCK(d);
      d->decodePosition = first - 1;
      THEORA_UNLOCK(d);
      result = TheoraMovie_DecodePackets(d, static_cast<int>(pos + count - total) - first + 1);
      THEORA_LOCK(d);
    } else {
      THEORA_UNLOCK(d);
      result = TheoraMovie_DecodePackets(d, count);
      THEORA_LOCK(d);
    }
    if (result == -1) {
      d->endReached = 1;
      THEORA_UNLOCK(d);
      SleepMilliSeconds(1);
      return 0;
    }
    if (result == -2) {
      THEORA_UNLOCK(d);
      return 0;
    }
  }
  THEORA_UNLOCK(d);
  const bool copied = CopyPicture(d, &d->stock[free]);
  if (!copied) LogWriteTextShiftJISFromUTF16(u"Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
  THEORA_LOCK(d);
  if (!copied) {
    // Out of memory on this thread: stop in order, with the last picture shown, until the next seek.
    d->endReached = 1;
    d->threadState = THEORA_THREAD_IDLE;
    THEORA_UNLOCK(d);
    return 0;
  }
  d->stock[free].valid = 1;
  d->stock[free].dataFrame = d->decodePosition;
  return EndStep(d);
}

}  // namespace

int TheoraMovieFindStock(const THEORA_MOVIE_DECODER* d, int dataFrame) {
  for (int i = 0; i < d->stockSize; ++i) {
    if (d->stock[i].valid && d->stock[i].dataFrame == dataFrame) return i;
  }
  return -1;
}

int TheoraMovie_DecodePackets(THEORA_MOVIE_DECODER* d, int n) {
  THEORA_LOCK(d);
  const int start = d->decodePosition + 1;
  THEORA_UNLOCK(d);
  // Feeding starts at the last keyframe of the run: the frames before it cannot change its picture.
  int feedFrom = start;
  for (int i = n - 1; i >= 0; --i) {
    const int64_t f = static_cast<int64_t>(start) + i;
    if (f >= 0 && f < d->dataFrameCount && d->keyframeFlags[f]) {
      feedFrom = static_cast<int>(f);
      break;
    }
  }
  int lastKeyframe = 0;
  for (int i = 0; i < n; ++i) {
    for (;;) {
      const int got = ogg_stream_packetout(&d->streamState, &d->packet);
      if (got > 0) {
        if (theora_packet_iskeyframe(&d->packet) < 0) continue;  // a header: not a data frame
        break;
      }
      if (got < 0) continue;
      const int page = ogg_sync_pageout(&d->syncState, &d->page);
      if (page > 0) {
        ogg_stream_pagein(&d->streamState, &d->page);
        continue;
      }
      if (page < 0) continue;
      if (d->streamFunctions.Eof(d->stream) || TheoraMovieReadBlock(d) == 0) return -1;
    }
    const int frame = start + i;
    if (frame >= feedFrom) theora_decode_packetin(&d->decoderState, &d->packet);
    if (d->packet.granulepos >= 0) {
      ogg_int64_t granule = d->packet.granulepos;
      theora_control(&d->decoderState, TH_DECCTL_SET_GRANPOS, &granule, sizeof granule);
    }
    lastKeyframe = theora_packet_iskeyframe(&d->packet) == 1 ? 1 : 0;
    THEORA_LOCK(d);
    d->decodePosition = frame;
    const int ending = d->endRequest;
    THEORA_UNLOCK(d);
    if (ending) return -2;
  }
  return lastKeyframe;
}

int TheoraMovie_ThreadStep(THEORA_MOVIE_DECODER* d) {
  THEORA_LOCK(d);
  if (d->endRequest) {
    d->threadState = THEORA_THREAD_ENDED;
    THEORA_UNLOCK(d);
    return 2;
  }
  if (d->pauseRequest) {
    d->threadState = THEORA_THREAD_PAUSED;
    THEORA_UNLOCK(d);
    SleepMilliSeconds(1);
    return 0;
  }
  if (d->seekRequest) {
    d->threadState = THEORA_THREAD_SEEKING;
    const int target = d->seekTarget;
    THEORA_UNLOCK(d);
    RunSeek(d, target);
    return 0;
  }
  if (!d->decodingEnabled) return EndStep(d);
  DecodeAhead(d);
  return 0;
}
