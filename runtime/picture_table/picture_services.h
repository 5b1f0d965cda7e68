// What the pictures reach through entries filled by others, because it is built elsewhere or later: movies in
// graphs (the movie module is not built yet) and the graph filters of a picture (built with the picture
// effects). An empty entry answers as if there were nothing to do: no graph plays a movie, no filter is applied.
#pragma once

#include <cstdint>
#include <vector>

struct Game_PictureEntry;

struct PictureServiceTable {
  // PlayGraphMovie (graph, play type, option): -1 when the graph has no movie.
  int (*playGraphMovie)(int graph, int playType, int option) = nullptr;
  // SeekGraphMovie (graph, milliseconds).
  int (*seekGraphMovie)(int graph, int milliSeconds) = nullptr;
  // SetGraphMovieVolume (volume 0 to 10000, graph): the volume comes first.
  int (*setGraphMovieVolume)(int volume, int graph) = nullptr;
  // Game_PictureEntry::ApplyFilter: one filter record applied to the picture's image again.
  void (*applyFilter)(Game_PictureEntry& picture, const std::vector<int32_t>& filter) = nullptr;
};

extern PictureServiceTable PictureServices;

// The calls with the answers of empty entries.
int PictureServicePlayMovie(int graph);
void PictureServiceSeekMovie(int graph, int milliSeconds);
void PictureServiceSetMovieVolume(int volume, int graph);
void PictureServiceApplyFilter(Game_PictureEntry& picture, const std::vector<int32_t>& filter);
