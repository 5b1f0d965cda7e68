// The movie module: the "Movie" handle type and every operation the rest of the library performs on a movie.
// Ogg Theora movies play through the library's own decoder; every other movie file goes to the Windows player
// (Media Foundation first, then a DirectShow graph). Every operation takes a movie handle and returns 0, or -1
// for an invalid handle or a failure, unless said otherwise. Time advances only in UpdateMovieFrame and the
// operations that call it: a movie that nobody draws does not move.
#pragma once

#include "library/movie/movie_handle_data.h"

#include <cstdint>

int StartMovieSystem();  // -1 when already started
int EndMovieSystem();    // -1 when not started; ends the Windows player's platform, then deletes every movie
int IsMovieSystemStarted();
int InitMovieOpenParam(MOVIE_OPEN_PARAM* param);
// With a path the file is opened through the file layer; without one the image (size bytes) is read, and only
// an Ogg Theora image can play. The graph kind has no effect. The movie handle, or -1.
int OpenMovieFile(int graph, const MOVIE_OPEN_PARAM* param, const char16_t* path, const void* image, int64_t size,
                  int* width, int* height, int graphKind, int sizeOnly, void* asyncContext);
// The record of a valid movie after its pending load, or null.
MOVIE_HANDLE_DATA* GetMovieHandleData(int movie);
int GetMovieHandleState(int movie);       // the playing flag
int GetMovieHandleFrameCount(int movie);
int64_t GetMovieHandleFrameTime(int movie);  // microseconds
int GetMovieHandleTime(int movie);        // milliseconds
// playType: 1 once, 3 loop (bit value 2); -1 the last one; 0 counts as 1.
int PlayMovieHandle(int movie, int playType, int resumeOnly);
int PauseMovieHandle(int movie, int keepPlaying);
int PauseAllMovies();
int ResumeAllMovies();
int SeekMovieHandle(int movie, int milliSeconds);
int SetMovieHandleVolume(int volume, int movie);  // 0..10000; the volume comes first
int SetMovieHandleSpeed(int movie, double rate);  // clamped to 0..64
int SetMovieHandleCallback(int movie, MovieFrameCallback callback, int data);
int UpdateMovieFrame(int movie, int unused = 0);
int InvalidateMovieSurface(int movie);
// The delete callback of the handle type.
int MovieHandleDeleted(HANDLE_COMMON_HEAD* record);

// The speed limits of SetMovieHandleSpeed: a negative rate would make a huge unsigned factor.
inline constexpr double kMovieSpeedMax = 64.0;

// elapsed × (int)(speed × 65536) / 65536 when the speed is not 1 within 1e-9, else elapsed; shared by both
// players that run on the library's counter.
uint64_t ScaleMovieElapsed(uint64_t elapsed, double speed);
// The frame a play time (microseconds) has reached at frameRate16 frames per second in 16.16 fixed point.
int64_t MovieFrameAtTime(int64_t playTime, uint64_t frameRate16);
// The first whole millisecond at which MovieFrameAtTime has reached `frame`: the time a movie reports for its
// frame, so that a seek to that time shows the same frame again (the frame's start truncated to the millisecond
// can lie in the frame before it, as frame 59 of a 30-frames-a-second movie, 1966.67 ms, does).
int64_t MovieMillisecondOfFrame(int64_t frame, uint64_t frameRate16);
