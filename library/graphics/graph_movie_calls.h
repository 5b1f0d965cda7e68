// The movie module's side of graphs that show a movie, reached through a table that the movie module fills when
// it starts (it sits above graphics): opening a movie file or image as a graph, and bringing a graph's movie
// frame up to date before the graph is drawn or filtered. Every slot stays null while no movie module runs.
#pragma once

#include <cstdint>

struct GRAPH_LOAD_JOB;
struct GRAPH_HANDLE_DATA;

struct GRAPH_MOVIE_CALLS {
  // (job, graph handle, file name or null, memory image, its size, texture flag, movie option, asynchronous-load
  // data) → 0, or -1 when the source is no movie either.
  int (*openMovieAsGraph)(GRAPH_LOAD_JOB* job, int handle, const char16_t* name, const void* image, int32_t size,
                          int textureFlag, int movieOption, void* asyncContext);
  int (*updateMovieFrame)(int movie);
  int (*invalidateMovieSurface)(int movie);
  // Fills the three movie open settings of a graph load.
  void (*initMovieOpenParam)(int settings[3]);
};
extern GRAPH_MOVIE_CALLS GraphMovieCalls;

// Brings the frame of the movie the graph shows up to date; nothing for a graph without a movie.
void Graphics_UpdateGraphMovie(const GRAPH_HANDLE_DATA* graph);
