// What the pictures reach through entries filled by others, because it is built elsewhere or later: movies in
// graphs (the movie module is not built yet), the reload of pictures after a capture and the drawing mode of the
// settings file. An empty entry answers as if there were nothing to do: no graph plays a movie, nothing is
// reloaded, the drawing is hardware drawing.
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
  // ReloadPicturesUsingFile: every picture and cache position of the name takes its graph anew (after a capture).
  void (*reloadPicturesUsingFile)(const std::string& name) = nullptr;
  // The settings file asks for software drawing; null answers hardware drawing.
  bool (*softwareDrawing)() = nullptr;
};

extern PictureServiceTable PictureServices;

// The calls with the answers of empty entries.
int PictureServicePlayMovie(int graph);
void PictureServiceSeekMovie(int graph, int milliSeconds);
void PictureServiceSetMovieVolume(int volume, int graph);
void PictureServiceSetMovieSpeed(double speed, int graph);
void PictureServicePauseMovie(int graph);
void PictureServiceReloadPicturesUsingFile(const std::string& name);
bool PictureServiceSoftwareDrawing();
