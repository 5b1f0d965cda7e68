#include "runtime/game/picture_hooks.h"

#include "library/movie/graph_movie.h"
#include "runtime/game/game_ini.h"
#include "runtime/map/map_draw_calls.h"
#include "runtime/picture_table/mask_cache.h"
#include "runtime/picture_table/picture_commands.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/text/text_code_services.h"

void InstallPictureHooks() {
  PictureServices.softwareDrawing = [] { return SoftModeFlag == 1; };
  // A movie shown as a picture is played, looped and kept at its volume through its graph.
  PictureServices.playGraphMovie = PlayGraphMovie;
  PictureServices.seekGraphMovie = SeekGraphMovie;
  PictureServices.setGraphMovieVolume = SetGraphMovieVolume;
  PictureServices.setGraphMoviePlaySpeed = [](double speed, int graph) { return SetGraphMoviePlaySpeed(graph, speed); };
  PictureServices.pauseGraphMovie = [](int graph) { return PauseGraphMovie(graph, 0); };
  PictureServices.getGraphMovieTime = GetGraphMovieTime;
  PictureServices.getGraphMovieState = GetGraphMovieState;
  PictureServices.getGraphMovieFrameCount = GetGraphMovieInfo;
  PictureServices.getGraphMovieFrameTime = [](int graph) { return static_cast<int>(GetGraphMovieFrameTime(graph)); };
  TextServices.getPictureFileName = [](int32_t number) { return GetPictureFileName(number); };
  InstallPictureCommands();
  // The mask mode: a mask screen is in use once an event made one.
  MapDrawing.maskModeOn = [] { return MaskCache.maskScreenCreated != 0; };
}
