// The record behind a "Movie" handle and the three open settings copied into it. The handle layer creates and
// keeps the record, the Theora decoder hangs from it, the Windows players fill their own parts and the graph
// side's frame callback reads the frame fields; every one of them shares this one layout.
#pragma once

#include "library/core/handle.h"
#include "library/image/base_image.h"
#include "platform/include/win_dshow.h"
#include "platform/include/win_media_foundation.h"

#include <cstdint>

struct IMediaSeeking;
struct IBasicAudio;
class D_CMovieRender;
struct THEORA_MOVIE_DECODER;

// The movie path's room, in UTF-16 units.
inline constexpr int kMoviePathUnits = 1536;

struct MOVIE_OPEN_PARAM {
  int32_t rightHalfAlpha;  // the picture carries its alpha in its right half
  int32_t alpha32Bit;      // a 32-bit frame of the DirectShow render filter is ARGB8 instead of XRGB8
  int32_t noLayers;        // the Theora decoder never makes its Y and UV layer graphs
};

struct MOVIE_HANDLE_DATA;
// The graph side's frame callback: (record, its user data: the graph handle) → int.
using MovieFrameCallback = int (*)(MOVIE_HANDLE_DATA* movie, int data);

// The Media Foundation player's part.
struct MOVIE_MF_PART {
  IMFSourceReader* sourceReader;  // its presence marks a Media Foundation movie
  IMFMediaType* nativeType;
  IMFMediaType* outputType;
  uint32_t width, height;
  uint32_t rateNumerator, rateDenominator;
  uint32_t aspectNumerator, aspectDenominator;
  int64_t lastSampleTime;  // 100-ns units; -1 after open and seek
  int lastSampleFrame;     // -1 after open and seek
  PROPVARIANT duration;    // 100-ns units
  int frameCount;
  uint8_t* imageBuffer;    // XRGB8, pitch width * 4 rounded up to 16, owned by the player
  int currentFrame;
  uint64_t lastCounter;    // microseconds
  int64_t playTime;        // microseconds
  int soundLonger;         // always 0 for this player
  int sound;               // -1 when none
  int soundFrequency;      // Hz
  int soundLength;         // milliseconds
  double speed;
  uint8_t* yBuffer;
  uint8_t* uvBuffer;
  int yWidth, yHeight, yPitch;
  int uvWidth, uvHeight, uvPitch;
  int imageValid, layersValid;
};

// The DirectShow player's part.
struct MOVIE_DSHOW_PART {
  IGraphBuilder* graphBuilder;  // its presence marks a DirectShow movie
  IMediaControl* mediaControl;
  IMediaSeeking* mediaSeeking;
  IBasicAudio* basicAudio;
  D_CMovieRender* renderFilter;
};

struct MOVIE_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  int graph;                   // the graph that opened the movie
  int playType;                // 1 after open; bit value 2: loop
  int theora;                  // 1 when the Theora decoder plays the movie
  THEORA_MOVIE_DECODER* decoder;
  uint64_t lastCounter;        // microseconds, at the last time update (Theora)
  int64_t playTime;            // microseconds (Theora)
  int totalTime;               // milliseconds (Theora)
  int frameCount;              // time frames (Theora)
  void* stream;                // a file stream or a memory stream
  int memoryStream;            // 1: a memory stream over a caller's image
  double fps;
  int soundLonger;             // the sound outlasts the picture (Theora)
  int graphHasFrame;           // a frame reached the graph
  int sound;                   // streamed "Sound" handle, -1 when none (Theora)
  int soundFrequency;          // Hz (Theora)
  int soundLength;             // milliseconds (Theora)
  double speed;                // 1.0 after open (Theora)
  uint64_t lastChangeCounter;  // microseconds, when the shown frame last changed
  int64_t endPosition;         // 100-ns units: the DirectShow stop position or the Media Foundation duration
  int width, height;           // reported to the graph side
  MOVIE_OPEN_PARAM openParam;
  int playing;
  int paused;                  // 1 right after open
  int callbackCalled;
  int frameImageMode;          // rows are copied directly only while this is not 2
  BASEIMAGE frameImage;        // the Windows player's current frame
  int pixelsBorrowed;          // the frame image's pixels belong to a player or the render filter
  int frameChanged;
  BASEIMAGE* currentImage;     // the frame image, or the Theora decoder's image
  int yGraph, uvGraph;         // the Windows player's layers, -1 when none
  MovieFrameCallback frameCallback;
  int callbackData;            // the graph handle
  MOVIE_MF_PART mediaFoundation;
  MOVIE_DSHOW_PART directShow;
  int64_t frameTime;           // 100-ns units (Windows player)
  int64_t directShowFrameCount;
  int temporaryCopy;           // a temporary copy of the movie file exists
  char16_t path[kMoviePathUnits];  // "/" turned into backslashes, or the temporary copy's path
};

// The create callback of the "Movie" handle type: the record comes zero-filled; only the layer graphs need -1.
int MovieHandleCreated(HANDLE_COMMON_HEAD* record);
