// The library's own Ogg Theora decoder. At open it reads the whole stream once and indexes its pages, marks the
// keyframes and maps every time frame (one frame period at the movie's rate) to the data frame (one Theora data
// packet, empty ones included) that shows it. A thread of its own then decodes ahead into a stock of frames;
// the main thread converts the frame that is due into an XRGB8 image or into a Y and a UV layer graph. Seeking
// restarts reading at the stream's beginning and decodes forward from the last keyframe before the target.
//
// Sharing: the lock guards the thread state, the requests, the seek target, the current time and data frames,
// the decode position, the end-reached flag and the stock entries' valid flags and frame numbers. The stream and
// the Ogg and Theora states belong to the thread once it runs (a seek hands them over through the pause
// handshake); a valid stock entry's buffers are read by the main thread without the lock, because the thread
// only drops entries and never rewrites a valid one.
#pragma once

#include "library/core/thread_lock.h"
#include "library/file/file_system.h"
#include "library/image/base_image.h"

#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cstddef>
#include <cstdint>

namespace win {
struct IDirect3DSurface9;
}

// Frames the movie handles keep decoded ahead.
inline constexpr int kTheoraStockSize = 20;

// Thread states.
enum : int {
  THEORA_THREAD_IDLE = 0,      // the stock is full and holds the wanted frame
  THEORA_THREAD_DECODING = 1,
  THEORA_THREAD_SEEKING = 2,
  THEORA_THREAD_ENDED = 3,
  THEORA_THREAD_PAUSED = 4,
};

struct THEORA_PAGE_ENTRY {
  int64_t offset;       // file offset of the page start; the first entry's is 0, so a restart reads the headers
  int firstDataFrame;   // data frame count when a packet first completed after this page was read
  int reserved;         // stays 0
  int packetCount;      // data packets that completed while this was the newest page
};

// One decoded frame, cut to the picture region. The UV buffer holds U and V interleaved per chroma sample,
// U first.
struct THEORA_STOCK_FRAME {
  int valid;
  int dataFrame;
  uint8_t* yBuffer;   // yStride * yHeight bytes
  uint8_t* uvBuffer;  // uvPitch * uvHeight bytes
  int yWidth, yHeight, yStride;
  int uvWidth, uvHeight, uvPitch;
};

struct THEORA_MOVIE_INFO {
  double fps;
  int frameCount;  // time frames
  int width;       // the displayed picture
  int height;
};

struct THEORA_MOVIE_DECODER {
  LOCK_RECORD lock;
  int threadState;
  int pauseRequest;
  int endRequest;
  int seekRequest;
  int decodingEnabled;  // 0 until the open has finished
  int seekTarget;       // data frame
  int endReached;       // the stream ended (or a seek failed) while decoding ahead
  THREAD_RECORD thread;
  STREAM_FUNCTIONS streamFunctions;
  void* stream;  // the caller's; never closed here
  ogg_sync_state syncState;
  ogg_page page;
  ogg_stream_state streamState;
  ogg_packet packet;
  theora_info info;
  theora_comment comment;
  theora_state decoderState;
  int serialNumber;
  THEORA_PAGE_ENTRY* pageIndex;
  int pageCount;
  int* timeFrameTable;      // the data frame shown in each time frame
  uint8_t* keyframeFlags;   // per data frame
  int64_t dataFrameCount;
  int timeFrameCount;
  int currentTimeFrame;     // -1 at open
  int currentDataFrame;     // the data frame that is due, -1 at open
  int decodePosition;       // the data frame the decoder produced last
  int headersRead;          // 0..3
  THEORA_STOCK_FRAME* stock;
  int stockSize;
  BASEIMAGE image;          // XRGB8, the picture's size
  int imageValid;
  int surfaceInUse, surfaceLost, surfaceFormat, surfaceValid;
  int noLayers;             // 1: never make the layer graphs
  int storedFlag;           // passed at open, kept, not used
  int yGraph, uvGraph;      // -1 when none; set to -1 by the handle manager when the graph is deleted
  int layersValid;
  int decoderStarted;       // theora_decode_init ran, so theora_clear must run
  win::IDirect3DSurface9** surfaceSlot;  // points at surface
  win::IDirect3DSurface9* surface;       // the Direct3D 9 YUV surface; this system never makes one
};

// Null when the stream is not Ogg, has no Theora stream or no data frame, or something cannot be allocated
// (logged). The stream stays the caller's. asyncContext: non-null when called on a loader thread.
THEORA_MOVIE_DECODER* TheoraMovie_Open(const STREAM_FUNCTIONS* functions, void* stream, int stockSize,
                                       int storedFlag, int noLayers, void* asyncContext);
int TheoraMovie_Close(THEORA_MOVIE_DECODER* decoder);
int TheoraMovie_QueryInfo(THEORA_MOVIE_DECODER* decoder, THEORA_MOVIE_INFO* info);
int TheoraMovie_GetTimeFrame(THEORA_MOVIE_DECODER* decoder);
int TheoraMovie_AdvanceTimeFrames(THEORA_MOVIE_DECODER* decoder, int step);
int TheoraMovie_SeekTimeFrame(THEORA_MOVIE_DECODER* decoder, int timeFrame);
int TheoraMovie_SeekTime(THEORA_MOVIE_DECODER* decoder, int64_t microseconds);
// The time frame TheoraMovie_SeekTime goes to for `microseconds` at `fps` (before the seek's clamping).
int TheoraMovie_TimeFrameAt(double fps, int64_t microseconds);
// 1 when it waited for the current frame and converted it into what is wanted; 0 when nothing was needed, the
// frame cannot come (the stream ended) or the thread ended.
int TheoraMovie_ConvertFrame(THEORA_MOVIE_DECODER* decoder, int wantImage, int wantLayers, int wantSurface,
                             void* asyncContext);
BASEIMAGE* TheoraMovie_GetImage(THEORA_MOVIE_DECODER* decoder);
int TheoraMovie_GetYGraph(THEORA_MOVIE_DECODER* decoder);
int TheoraMovie_GetUVGraph(THEORA_MOVIE_DECODER* decoder);
int TheoraMovie_MarkSurfaceLost(THEORA_MOVIE_DECODER* decoder);
win::IDirect3DSurface9* GetTheoraYuvSurface(THEORA_MOVIE_DECODER* decoder);
// Releases the device surface and makes a new one (on the main thread; from a loader thread the call is queued).
int TheoraMovie_CreateSurface(THEORA_MOVIE_DECODER* decoder, void* asyncContext);

// The thread's parts, visible for the thread's start and for tests.
// One step of the decoding thread: 2 when the thread is to end, else 0.
int TheoraMovie_ThreadStep(THEORA_MOVIE_DECODER* decoder);
// Reads the next n data frames (after the decode position) and feeds the decoder from the last keyframe among
// them on: 1 when the last was a keyframe, 0 when not, -1 when the stream ended, -2 when the end was requested.
int TheoraMovie_DecodePackets(THEORA_MOVIE_DECODER* decoder, int n);
int TheoraMovie_ReadHeaders(THEORA_MOVIE_DECODER* decoder);

// The stock buffers' allocator; a test replaces it to make the thread's allocation fail.
using TheoraStockAllocFunction = void* (*)(size_t size, const char* path, int line);
extern TheoraStockAllocFunction TheoraStockAlloc;
