#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/movie/theora_movie_internal.h"
#include "library/movie/windows/theora_movie_win.h"

#include <cstring>

namespace {

constexpr int kReadBlockBytes = 4096;
constexpr int kTableGrowth = 1000;
// A longer table (over 77 hours at 60 frames per second) can only come from a damaged granule position, whose
// gap would otherwise be filled entry by entry.
constexpr int64_t kMaxTimeFrames = int64_t{1} << 24;

// Makes room for one more element of a table that grows by kTableGrowth; false when memory runs out.
template <typename T>
bool GrowTable(T*& table, int64_t count) {
  if (count % kTableGrowth != 0 || count == 0) return true;
  void* grown = TRACKED_REALLOC(table, static_cast<size_t>(count + kTableGrowth) * sizeof(T));
  if (!grown) return false;
  table = static_cast<T*>(grown);
  return true;
}

// Step 6 of the open: the page index, the keyframe flags and the time-frame table, from one pass over the stream.
// 0; -1 when memory runs out (logged) or the stream's time frames are beyond any real movie.
int IndexStream(THEORA_MOVIE_DECODER* d) {
  int64_t runningOffset = 0, lastPageOffset = 0;
  bool newPage = false;
  int64_t t = 0;
  for (;;) {
    const int got = ogg_stream_packetout(&d->streamState, &d->packet);
    if (got < 0) continue;  // a gap in the stream: the next packet follows
    if (got == 0) {
      const long pageBytes = ogg_sync_pageseek(&d->syncState, &d->page);
      if (pageBytes > 0) {
        lastPageOffset = runningOffset;
        runningOffset += pageBytes;
        newPage = true;
        ogg_stream_pagein(&d->streamState, &d->page);  // pages of other streams are refused here
      } else if (pageBytes < 0) {
        runningOffset += -pageBytes;  // bytes skipped to find the next page
      } else if (TheoraMovieReadBlock(d) == 0) {
        return 0;
      }
      continue;
    }
    const int keyframe = theora_packet_iskeyframe(&d->packet);
    if (keyframe < 0) continue;  // a header packet
    if (d->packet.granulepos >= 0) {
      // The frame index the granule position names (its end time would be one frame late).
      const int64_t frame = theora_granule_frame(&d->decoderState, d->packet.granulepos);
      if (frame >= 0) t = frame;
    }
    if (t >= kMaxTimeFrames || d->dataFrameCount >= kMaxTimeFrames) return -1;
    if (newPage) {
      if (!GrowTable(d->pageIndex, d->pageCount)) {
        LogWriteTextShiftJISFromUTF16(u"Theora ページ情報格納用メモリの確保に失敗しました\n");
        return -1;
      }
      d->pageIndex[d->pageCount++] = THEORA_PAGE_ENTRY{lastPageOffset, static_cast<int>(d->dataFrameCount), 0, 0};
      newPage = false;
    }
    if (!GrowTable(d->keyframeFlags, d->dataFrameCount)) {
      LogWriteTextShiftJISFromUTF16(u"Theora キーフレーム情報格納用メモリの確保に失敗しました\n");
      return -1;
    }
    d->keyframeFlags[d->dataFrameCount] = keyframe == 1 ? 1 : 0;
    // Every time frame up to t shows this data frame; time frames that no packet names show the next one.
    while (t >= d->timeFrameCount) {
      if (!GrowTable(d->timeFrameTable, d->timeFrameCount)) {
        LogWriteTextShiftJISFromUTF16(u"Theora タイムフレームとデータフレーム対応情報格納用メモリの確保に失敗しました\n");
        return -1;
      }
      d->timeFrameTable[d->timeFrameCount++] = static_cast<int>(d->dataFrameCount);
    }
    ++t;
    ++d->dataFrameCount;
    ++d->pageIndex[d->pageCount - 1].packetCount;
  }
}

// Everything built so far is closed; null.
THEORA_MOVIE_DECODER* EndOpen(THEORA_MOVIE_DECODER* d) {
  TheoraMovie_Close(d);
  return nullptr;
}

}  // namespace

int TheoraMovieReadBlock(THEORA_MOVIE_DECODER* d) {
  char* buffer = ogg_sync_buffer(&d->syncState, kReadBlockBytes);
  if (!buffer) return 0;
  const size_t read = d->streamFunctions.Read(buffer, 1, kReadBlockBytes, d->stream);
  ogg_sync_wrote(&d->syncState, static_cast<long>(read));
  return static_cast<int>(read);
}

void TheoraMovieRestartStream(THEORA_MOVIE_DECODER* d) {
  ogg_sync_reset(&d->syncState);
  ogg_stream_reset(&d->streamState);
  d->streamFunctions.Seek(d->stream, d->pageIndex[0].offset, 0);
}

int TheoraMovie_ReadHeaders(THEORA_MOVIE_DECODER* d) {
  // The beginning pages: the first whose first packet is a Theora header names the stream.
  bool found = false;
  for (;;) {
    const int got = ogg_sync_pageout(&d->syncState, &d->page);
    if (got < 0) continue;
    if (got == 0) {
      if (TheoraMovieReadBlock(d) == 0) return -1;
      continue;
    }
    if (!ogg_page_bos(&d->page)) {
      if (found) ogg_stream_pagein(&d->streamState, &d->page);
      break;
    }
    if (found) continue;  // the beginning of another stream: the Vorbis sound, say
    ogg_stream_state candidate;
    ogg_stream_init(&candidate, ogg_page_serialno(&d->page));
    ogg_stream_pagein(&candidate, &d->page);
    ogg_packet first;
    if (ogg_stream_packetout(&candidate, &first) == 1 && theora_decode_header(&d->info, &d->comment, &first) >= 0) {
      d->serialNumber = ogg_page_serialno(&d->page);
      d->headersRead = 1;
      d->streamState = candidate;  // the decoder owns its buffers from here on
      found = true;
    } else {
      ogg_stream_clear(&candidate);
    }
  }
  if (!found) return -1;
  while (d->headersRead < 3) {
    const int got = ogg_stream_packetout(&d->streamState, &d->packet);
    if (got < 0) return -1;
    if (got > 0) {
      if (theora_decode_header(&d->info, &d->comment, &d->packet) < 0) return -1;
      ++d->headersRead;
      continue;
    }
    const int page = ogg_sync_pageout(&d->syncState, &d->page);
    if (page > 0) {
      ogg_stream_pagein(&d->streamState, &d->page);
    } else if (page == 0 && TheoraMovieReadBlock(d) == 0) {
      return -1;
    }
  }
  return 0;
}

THEORA_MOVIE_DECODER* TheoraMovie_Open(const STREAM_FUNCTIONS* functions, void* stream, int stockSize,
                                       int storedFlag, int noLayers, void* asyncContext) {
  // Not Ogg: refused before anything is allocated, so that the caller can offer the file to another player.
  char magic[4] = {};
  const size_t read = functions->Read(magic, 1, 4, stream);
  functions->Seek(stream, 0, 0);
  if (read != 4 || std::memcmp(magic, "OggS", 4) != 0) return nullptr;

  auto* d = static_cast<THEORA_MOVIE_DECODER*>(TRACKED_ALLOC_ZERO(sizeof(THEORA_MOVIE_DECODER)));
  if (!d) {
    LogWriteTextShiftJISFromUTF16(u"Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
    return nullptr;
  }
  SectionLockInitialize(&d->lock);
  d->currentTimeFrame = -1;
  d->currentDataFrame = -1;
  d->headersRead = 0;
  d->storedFlag = storedFlag;
  d->noLayers = noLayers;
  d->yGraph = -1;
  d->uvGraph = -1;
  d->surfaceSlot = &d->surface;
  ogg_sync_init(&d->syncState);
  theora_info_init(&d->info);
  theora_comment_init(&d->comment);
  d->streamFunctions = *functions;
  d->stream = stream;

  if (TheoraMovie_ReadHeaders(d) != 0) return EndOpen(d);

  THEORA_LOCK(d);
  if (theora_decode_init(&d->decoderState, &d->info) != 0) {
    THEORA_UNLOCK(d);
    return EndOpen(d);
  }
  d->decoderStarted = 1;
  ogg_sync_reset(&d->syncState);
  ogg_stream_reset(&d->streamState);
  d->streamFunctions.Seek(d->stream, 0, 0);

  d->pageIndex = static_cast<THEORA_PAGE_ENTRY*>(TRACKED_ALLOC(kTableGrowth * sizeof(THEORA_PAGE_ENTRY)));
  if (!d->pageIndex) {
    LogWriteTextShiftJISFromUTF16(u"Theora ページ情報格納用メモリの確保に失敗しました\n");
    THEORA_UNLOCK(d);
    return EndOpen(d);
  }
  d->keyframeFlags = static_cast<uint8_t*>(TRACKED_ALLOC(kTableGrowth));
  if (!d->keyframeFlags) {
    LogWriteTextShiftJISFromUTF16(u"Theora キーフレーム情報格納用メモリの確保に失敗しました\n");
    THEORA_UNLOCK(d);
    return EndOpen(d);
  }
  d->timeFrameTable = static_cast<int*>(TRACKED_ALLOC(kTableGrowth * sizeof(int)));
  if (!d->timeFrameTable) {
    LogWriteTextShiftJISFromUTF16(u"Theora タイムフレームとデータフレーム対応情報格納用メモリの確保に失敗しました\n");
    THEORA_UNLOCK(d);
    return EndOpen(d);
  }
  // A stream without a data frame has nothing to show and no time frame to seek to.
  if (IndexStream(d) != 0 || d->dataFrameCount == 0 || d->timeFrameCount == 0) {
    THEORA_UNLOCK(d);
    return EndOpen(d);
  }
  d->pageIndex[0].offset = 0;
  THEORA_UNLOCK(d);
  TheoraMovie_CreateSurface(d, asyncContext);
  THEORA_LOCK(d);

  // The image and the stock hold the displayed picture, cut out of the coded frame at its offsets.
  if (AllocXRGB8BaseImage(static_cast<int>(d->info.frame_width), static_cast<int>(d->info.frame_height),
                          &d->image) < 0) {
    LogWriteTextShiftJISFromUTF16(u"Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n");
    THEORA_UNLOCK(d);
    return EndOpen(d);
  }
  d->yGraph = -1;
  d->uvGraph = -1;
  d->stockSize = stockSize < 1 ? 1 : stockSize;
  d->stock = static_cast<THEORA_STOCK_FRAME*>(
      TRACKED_ALLOC_ZERO(static_cast<size_t>(d->stockSize) * sizeof(THEORA_STOCK_FRAME)));
  if (!d->stock) {
    LogWriteTextShiftJISFromUTF16(u"Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
    d->stockSize = 0;
    THEORA_UNLOCK(d);
    return EndOpen(d);
  }
  if (TheoraMovie_Win_StartThread(d) != 0) {
    LogWriteTextShiftJISFromUTF16(u"Theora ムービーデコード用スレッドの作成に失敗しました\n");
    THEORA_UNLOCK(d);
    return EndOpen(d);
  }
  THEORA_UNLOCK(d);

  TheoraMovie_SeekTimeFrame(d, 0);
  THEORA_LOCK(d);
  d->decodingEnabled = 1;
  THEORA_UNLOCK(d);
  TheoraMovie_ConvertFrame(d, 1, 1, 1, asyncContext);
  return d;
}
