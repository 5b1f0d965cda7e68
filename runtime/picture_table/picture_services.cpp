#include "runtime/picture_table/picture_services.h"

PictureServiceTable PictureServices;

int PictureServicePlayMovie(int graph) {
  return PictureServices.playGraphMovie ? PictureServices.playGraphMovie(graph, 1, 0) : -1;
}

void PictureServiceSeekMovie(int graph, int milliSeconds) {
  if (PictureServices.seekGraphMovie) PictureServices.seekGraphMovie(graph, milliSeconds);
}

void PictureServiceSetMovieVolume(int volume, int graph) {
  if (PictureServices.setGraphMovieVolume) PictureServices.setGraphMovieVolume(volume, graph);
}

void PictureServiceApplyFilter(Game_PictureEntry& picture, const std::vector<int32_t>& filter) {
  if (PictureServices.applyFilter) PictureServices.applyFilter(picture, filter);
}
