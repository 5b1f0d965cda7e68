/*
 * Holds the single service table and wraps each entry in a call that checks it for null first, so
 * pictures can use movie and drawing-mode services before anyone fills them, or when nobody does.
 * An empty play entry answers -1, as for a graph without a movie. Empty getters answer 0, and
 * empty setters do nothing.
 */
#include "runtime/picture_table/picture_services.h"

PictureServiceTable PictureServices;

int PictureServicePlayMovie(int graph) {
  // Plays with play type 1 and option 0. Callers read -1 as a graph without a movie, which lets
  // this call also serve as the test for one.
  return PictureServices.playGraphMovie ? PictureServices.playGraphMovie(graph, 1, 0) : -1;
}

void PictureServiceSeekMovie(int graph, int milliSeconds) {
  if (PictureServices.seekGraphMovie) PictureServices.seekGraphMovie(graph, milliSeconds);
}

void PictureServiceSetMovieVolume(int volume, int graph) {
  if (PictureServices.setGraphMovieVolume) PictureServices.setGraphMovieVolume(volume, graph);
}

void PictureServiceSetMovieSpeed(double speed, int graph) {
  if (PictureServices.setGraphMoviePlaySpeed) PictureServices.setGraphMoviePlaySpeed(speed, graph);
}

void PictureServicePauseMovie(int graph) {
  if (PictureServices.pauseGraphMovie) PictureServices.pauseGraphMovie(graph);
}

int PictureServiceMovieTime(int graph) {
  return PictureServices.getGraphMovieTime ? PictureServices.getGraphMovieTime(graph) : 0;
}

int PictureServiceMovieState(int graph) {
  return PictureServices.getGraphMovieState ? PictureServices.getGraphMovieState(graph) : 0;
}

int PictureServiceMovieFrameCount(int graph) {
  return PictureServices.getGraphMovieFrameCount ? PictureServices.getGraphMovieFrameCount(graph) : 0;
}

int PictureServiceMovieFrameTime(int graph) {
  return PictureServices.getGraphMovieFrameTime ? PictureServices.getGraphMovieFrameTime(graph) : 0;
}

bool PictureServiceSoftwareDrawing() { return PictureServices.softwareDrawing && PictureServices.softwareDrawing(); }
