// Graphs that show a movie: a movie file or image opened as a graph, the frame callback that copies each new
// frame into the graph, and the movie controls of a graph, forwarded to the movie the graph shows. Each control
// returns -1 for an invalid graph and 0 when the graph shows no movie, unless said otherwise.
#pragma once

#include "library/movie/movie_handle_data.h"

#include <cstdint>

struct GRAPH_LOAD_JOB;

// OpenMovieFile for the graph, the graph set up at the frame's size and the frame callback installed; 0, or -1
// ("Image File Load Error : …" or "Graph Handle Setup Error : …" logged).
int Graphics_OpenMovieAsGraph(GRAPH_LOAD_JOB* job, int handle, const char16_t* name, const void* image, int32_t size,
                              int textureFlag, int movieOption, void* asyncContext);
// The frame callback: (movie record, graph handle).
int Graphics_MovieFrameToGraph(MOVIE_HANDLE_DATA* movie, int graph);

// Play type -1 keeps the previous one; -1 also for a graph that shows no movie.
int PlayGraphMovie(int graph, int playType, int option);
int PauseGraphMovie(int graph, int option = 0);
int SeekGraphMovie(int graph, int milliSeconds);
int SetGraphMovieVolume(int volume, int graph);  // the volume comes first
int SetGraphMoviePlaySpeed(int graph, double rate);
int GetGraphMovieState(int graph);                // 1 while playing, else 0
int GetGraphMovieInfo(int graph);                 // the frame count
int64_t GetGraphMovieFrameTime(int graph);        // microseconds
int GetGraphMovieTime(int graph);                 // milliseconds

// Fills the graphics front end's table of movie calls (at the movie module's start) or empties it (at its end).
void InstallGraphMovieCalls(bool installed);
