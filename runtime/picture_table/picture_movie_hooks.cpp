/*
 * Fills the picture service table with the media library's graph movie calls. Lambdas adapt the
 * entries whose shape differs: the play speed call takes its arguments in the other order, pause
 * gets a 0 second argument, and the frame time is cut to int.
 */
#include "runtime/picture_table/picture_movie_hooks.h"

#include "library/movie/graph_movie.h"
#include "runtime/picture_table/picture_services.h"

void InstallPictureMovieHooks() {
  PictureServices.playGraphMovie = PlayGraphMovie;
  PictureServices.seekGraphMovie = SeekGraphMovie;
  PictureServices.setGraphMovieVolume = SetGraphMovieVolume;
  PictureServices.setGraphMoviePlaySpeed = [](double speed, int graph) { return SetGraphMoviePlaySpeed(graph, speed); };
  PictureServices.pauseGraphMovie = [](int graph) { return PauseGraphMovie(graph, 0); };
  PictureServices.getGraphMovieTime = GetGraphMovieTime;
  PictureServices.getGraphMovieState = GetGraphMovieState;
  PictureServices.getGraphMovieFrameCount = GetGraphMovieInfo;
  PictureServices.getGraphMovieFrameTime = [](int graph) { return static_cast<int>(GetGraphMovieFrameTime(graph)); };
}
