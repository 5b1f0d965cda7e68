// What the pictures reach through entries filled by others, because it is built elsewhere or later: movies in
// graphs (the movie module is not built yet) and the drawing mode of the settings file. An empty entry answers as
// if there were nothing to do: no graph plays a movie, the drawing is hardware drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PictureServiceTable {
  // PlayGraphMovie (graph, play type, option): -1 when the graph has no movie.
  int (*playGraphMovie)(int graph, int playType, int option) = nullptr;
  // SeekGraphMovie (graph, milliseconds).
  int (*seekGraphMovie)(int graph, int milliSeconds) = nullptr;
  // SetGraphMovieVolume (volume 0 to 10000, graph): the volume comes first.
  int (*setGraphMovieVolume)(int volume, int graph) = nullptr;
  // SetGraphMoviePlaySpeed (speed, 1.0 = normal, graph) and PauseGraphMovie (graph).
  int (*setGraphMoviePlaySpeed)(double speed, int graph) = nullptr;
  int (*pauseGraphMovie)(int graph) = nullptr;
  // GetGraphMovieTime (graph): the position in milliseconds; GetGraphMovieState (graph): 1 while it plays.
  int (*getGraphMovieTime)(int graph) = nullptr;
  int (*getGraphMovieState)(int graph) = nullptr;
  // The movie's frame count (GetGraphMovieInfo) and its frame time in microseconds (GetGraphMovieFrameTime).
  int (*getGraphMovieFrameCount)(int graph) = nullptr;
  int (*getGraphMovieFrameTime)(int graph) = nullptr;
  // The library draws in software, without a graphics device (asked for by the settings file, or fallen back to
  // where no device can be made); null answers drawing on a device.
  bool (*softwareDrawing)() = nullptr;
};

extern PictureServiceTable PictureServices;

// The calls with the answers of empty entries.
int PictureServicePlayMovie(int graph);
void PictureServiceSeekMovie(int graph, int milliSeconds);
void PictureServiceSetMovieVolume(int volume, int graph);
void PictureServiceSetMovieSpeed(double speed, int graph);
void PictureServicePauseMovie(int graph);
int PictureServiceMovieTime(int graph);
int PictureServiceMovieState(int graph);
int PictureServiceMovieFrameCount(int graph);
int PictureServiceMovieFrameTime(int graph);
bool PictureServiceSoftwareDrawing();

// The movie volume (0 to 10000) of a picture at `percent` under the music volume percent: 10000 - t^3 / 100 with
// t = 100 - percent x music / 100.
int32_t PictureMovieVolume(int32_t percent, int32_t musicPercent);
