// The Windows movie player: every movie the Theora decoder refused that has a path. Each platform operation
// chooses by the record: a movie with a Media Foundation source reader runs the Media Foundation branch, any
// other the DirectShow branch (a filter graph ending in the library's render filter).
#pragma once

#include "library/movie/movie_handle_data.h"

#include <cstdint>

// Nothing sets it: while it is 0 every open tries Media Foundation first.
extern int MediaFoundationOff;

int Movie_Win_Open(MOVIE_HANDLE_DATA* movie, const MOVIE_OPEN_PARAM* param, const char16_t* path, int* width,
                   int* height, int graphKind, int sizeOnly, void* asyncContext);
int Movie_Win_GetState(MOVIE_HANDLE_DATA* movie);
int Movie_Win_GetFrameCount(MOVIE_HANDLE_DATA* movie);
int64_t Movie_Win_GetFrameTime(MOVIE_HANDLE_DATA* movie);  // microseconds
int Movie_Win_Play(MOVIE_HANDLE_DATA* movie, int playType, int resumeOnly);
int Movie_Win_Pause(MOVIE_HANDLE_DATA* movie, int keepPlaying);
int Movie_Win_Seek(MOVIE_HANDLE_DATA* movie, int milliSeconds);
int Movie_Win_SetVolume(MOVIE_HANDLE_DATA* movie, int volume);
int Movie_Win_SetSpeed(MOVIE_HANDLE_DATA* movie, double rate);
int Movie_Win_GetTime(MOVIE_HANDLE_DATA* movie);  // milliseconds
int Movie_Win_Update(MOVIE_HANDLE_DATA* movie);
int Movie_Win_Release(MOVIE_HANDLE_DATA* movie);
int Movie_Win_End();
int Movie_Win_SeekFrame(MOVIE_HANDLE_DATA* movie, int frame);

// The Media Foundation player.
int Movie_MF_Open(MOVIE_HANDLE_DATA* movie, const char16_t* path, int* width, int* height, int sizeOnly,
                  void* asyncContext);
int Movie_MF_ReadFrame(MOVIE_HANDLE_DATA* movie, int wantImage, int wantLayers, void* asyncContext);
int Movie_MF_Advance(MOVIE_HANDLE_DATA* movie, int step);
int Movie_MF_Update(MOVIE_HANDLE_DATA* movie);
int Movie_MF_Seek(MOVIE_HANDLE_DATA* movie, int milliSeconds);
int Movie_MF_Play(MOVIE_HANDLE_DATA* movie);
int Movie_MF_GetTime(MOVIE_HANDLE_DATA* movie);
void Movie_MF_SetSpeed(MOVIE_HANDLE_DATA* movie, double rate);
// Releases the reader, both types, the sound and the buffers.
void Movie_MF_Release(MOVIE_HANDLE_DATA* movie);
void Movie_MF_End();

// The frame a sample of that time stamp (100-ns units) counts for: the frame in which its time stamp plus a
// quarter frame falls.
int MovieMFSampleFrame(int64_t sampleTime, int64_t frameTime, uint32_t rateNumerator, uint32_t rateDenominator);
// One layout of IYUV planes inside a sample buffer.
struct MOVIE_PLANE_LAYOUT {
  int yStride, yRows, chromaStride, chromaRows;
};
// The first of the five layouts whose planes fit into length bytes (its number 1 to 5), or 0 when none does.
int MovieMFFindLayout(int width, int height, uint32_t length, MOVIE_PLANE_LAYOUT* layout);

// The DirectShow player.
int Movie_DShow_Open(MOVIE_HANDLE_DATA* movie, const char16_t* path, int* width, int* height, void* asyncContext);
int Movie_DShow_GetState(MOVIE_HANDLE_DATA* movie);
int Movie_DShow_Update(MOVIE_HANDLE_DATA* movie);
void Movie_DShow_Release(MOVIE_HANDLE_DATA* movie);

// Shared by both players.
// Copies path (at most 1536 units) into the record's path buffer with every "/" turned into a backslash.
void MovieStorePath(MOVIE_HANDLE_DATA* movie, const char16_t* path);
// Copies the open stream into a new temporary file ("tmp" in the user's temporary folder, with "." and the
// extension when one is given), whose full path replaces the record's path; the stream is closed in every case.
// 0 when every byte was written, else -1 with the copy deleted again. The temporary-copy flag is set while the
// copy exists.
int MovieCopyToTemporaryFile(MOVIE_HANDLE_DATA* movie, void* stream, const char16_t* extension);
// Deletes the temporary copy when there is one and clears the flag.
void MovieDeleteTemporaryCopy(MOVIE_HANDLE_DATA* movie);
// The frame image as the movie's current image: the given pixels (not the movie's), size and pitch, XRGB8.
void MovieDescribeFrameImage(MOVIE_HANDLE_DATA* movie, void* pixels, int width, int height, int pitch);
