#include "library/movie/graph_movie.h"

#include "library/core/log.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graph_movie_calls.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/screen_settings.h"
#include "library/movie/movie_layer_graphs.h"
#include "library/movie/movie_system.h"
#include "library/movie/theora_movie_decoder.h"
#include "library/window/message_pump.h"

#include <string>

namespace {

// The movie a graph shows: -1 for an invalid graph, -2 for a graph without one.
int MovieOf(int graph) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g) return -1;
  if (!g->image || g->image->movieHandle == -1) return -2;
  return g->image->movieHandle;
}

void LogWithName(const char16_t* text, const char16_t* name, const char16_t* end) {
  std::u16string line = text;
  if (name) line += name;
  line += end;
  LogWriteTextWide(line.c_str());
}

int UpdateFrame(int movie) { return UpdateMovieFrame(movie, 0); }

void InitOpenSettings(int settings[3]) {
  MOVIE_OPEN_PARAM param{};
  InitMovieOpenParam(&param);
  settings[0] = param.rightHalfAlpha;
  settings[1] = param.alpha32Bit;
  settings[2] = param.noLayers;
}

// Writes the image into the graph at its top-left corner; a movie with its alpha in the right half gives its
// left half as the colour and its right half as the alpha.
void TransferImage(int graph, const BASEIMAGE* image, bool leftRightAlpha) {
  if (!image || !image->pixels) return;
  if (!leftRightAlpha) {
    const RECT whole{0, 0, image->width, image->height};
    Graphics_TransferBaseImageToGraph(&whole, 0, 0, graph, image, nullptr, 0, 0, 0, nullptr);
    return;
  }
  const int half = image->width / 2;
  BASEIMAGE colour{}, alpha{};
  if (DeriveBaseImage(image, 0, 0, half, image->height, &colour) < 0 ||
      DeriveBaseImage(image, half, 0, half * 2, image->height, &alpha) < 0) {
    return;
  }
  const RECT left{0, 0, half, image->height};
  Graphics_TransferBaseImageToGraph(&left, 0, 0, graph, &colour, &alpha, 0, 0, 0, nullptr);
}

// The YUV layers converted into the graph on the device: the left half only for a right-half alpha movie.
void FilterLayers(int yGraph, int uvGraph, int graph, bool leftRightAlpha) {
  if (!leftRightAlpha) {
    FilterGraphIntoGraph(yGraph, graph, FILTER_Y2UV1_TO_RGB, {uvGraph});
    return;
  }
  GRAPH_HANDLE_DATA* y = GetGraphHandleData(yGraph);
  if (!y) return;
  FilterGraphRectIntoGraph(yGraph, graph, 0, 0, y->width / 2, y->height, 0, 0, FILTER_Y2UV1_TO_RGB_RRA, {uvGraph});
}

}  // namespace

int Graphics_OpenMovieAsGraph(GRAPH_LOAD_JOB* job, int handle, const char16_t* name, const void* image, int32_t size,
                              int, int movieOption, void* asyncContext) {
  MOVIE_OPEN_PARAM param{job->param.movieOpenParam[0], job->param.movieOpenParam[1], job->param.movieOpenParam[2]};
  int width = 0, height = 0;
  const int movie = OpenMovieFile(handle, &param, name, image, size, &width, &height, movieOption, 0, asyncContext);
  if (movie < 0) {
    LogWithName(u"Image File Load Error : ", name, u" \n");
    return -1;
  }
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  GRAPH_CREATE_PARAM create = job->param.createParam;
  const int screenBits = GetScreenColorBitDepth();
  create.colorBits = screenBits == 0 ? 16 : screenBits;
  create.alphaChannel = 0;  // only a platform movie with an alpha format, which no open setting asks for here
  create.channelCount = 0;
  create.channelBits = 0;
  create.alphaTest = 0;
  create.cubeMap = 0;
  create.backEndFlagA = 0;
  create.mipCount = 0;
  create.backEndFlagB = 1;
  create.platformFormat = 0;
  const bool leftRightAlpha = m && m->openParam.rightHalfAlpha != 0;
  // The device converts the YUV layers into the graph: it must be drawable.
  if (!leftRightAlpha && GraphicsShadersAvailable) {
    create.drawable = 1;
    create.drawableAlphaChannel = 0;
    create.drawableFloat = 0;
    create.drawableDepthBuffer = 0;
    create.drawableMipCount = 0;
    create.drawableChannelCount = 0;
    create.drawableDepthBits = 0;
    create.drawableMultiSampleCount = 0;
  }
  const int graphWidth = leftRightAlpha ? width / 2 : width;
  if (Graphics_SetupGraphHandle(&create, handle, graphWidth, height, 0, leftRightAlpha ? 1 : 0, 0, 0, 0, -1,
                                asyncContext) < 0) {
    LogWithName(u"Graph Handle Setup Error : ", name, u"\n");
    HandleDelete(movie);
    return -1;
  }
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(handle);
  if (!g || !g->image) {
    HandleDelete(movie);
    return -1;
  }
  g->image->movieHandle = movie;
  SetMovieHandleCallback(movie, Graphics_MovieFrameToGraph, handle);
  return 0;
}

int Graphics_MovieFrameToGraph(MOVIE_HANDLE_DATA* m, int graph) {
  GRAPH_HANDLE_DATA* g = GetGraphHandleData(graph);
  if (!g || !g->image) return -1;
  const bool device = g->image->format.texture != 0;
  const bool leftRightAlpha = m->openParam.rightHalfAlpha != 0;
  // Pausing every movie as the window goes inactive brings each up to date, which calls here from inside the
  // window's deactivation; the device's filter there would wait for the window to come back, which it cannot.
  // Nothing is taken from the movie now: its frame reaches the graph at the next draw.
  if (device && DrawingWouldWaitForWindow()) return 0;
  if (m->theora) {
    const bool surface = device && GetTheoraYuvSurface(m->decoder) != nullptr;
    const bool layers = device && !surface && GraphicsShadersAvailable && m->openParam.noLayers == 0;
    const int fresh = TheoraMovie_ConvertFrame(m->decoder, layers || surface ? 0 : 1, layers ? 1 : 0,
                                               surface ? 1 : 0, nullptr);
    // Nothing new since the frame last reached the graph.
    if (fresh == 0 && m->graphHasFrame) return 0;
    const int yGraph = TheoraMovie_GetYGraph(m->decoder), uvGraph = TheoraMovie_GetUVGraph(m->decoder);
    if (surface && !leftRightAlpha) {
      Graphics_Api_UpdateMovieGraphSurface(m, g);
    } else if (layers && yGraph != -1 && uvGraph != -1) {
      FilterLayers(yGraph, uvGraph, graph, leftRightAlpha);
    } else {
      TransferImage(graph, TheoraMovie_GetImage(m->decoder), leftRightAlpha);
    }
    m->graphHasFrame = 1;
    return 0;
  }
  if (m->yGraph != -1 && m->uvGraph != -1) {
    FilterLayers(m->yGraph, m->uvGraph, graph, leftRightAlpha);
  } else {
    TransferImage(graph, m->currentImage, leftRightAlpha);
  }
  m->graphHasFrame = 1;
  return 0;
}

int PlayGraphMovie(int graph, int playType, int option) {
  // -1 also for a graph without a movie: the pictures tell movies from images by it.
  const int movie = MovieOf(graph);
  return movie < 0 ? -1 : PlayMovieHandle(movie, playType, option);
}

int PauseGraphMovie(int graph, int option) {
  const int movie = MovieOf(graph);
  if (movie == -2) return 0;
  return movie < 0 ? -1 : PauseMovieHandle(movie, option);
}

int SeekGraphMovie(int graph, int milliSeconds) {
  const int movie = MovieOf(graph);
  if (movie == -2) return 0;
  return movie < 0 ? -1 : SeekMovieHandle(movie, milliSeconds);
}

int SetGraphMovieVolume(int volume, int graph) {
  const int movie = MovieOf(graph);
  if (movie == -2) return 0;
  return movie < 0 ? -1 : SetMovieHandleVolume(volume, movie);
}

int SetGraphMoviePlaySpeed(int graph, double rate) {
  const int movie = MovieOf(graph);
  if (movie == -2) return 0;
  return movie < 0 ? -1 : SetMovieHandleSpeed(movie, rate);
}

int GetGraphMovieState(int graph) {
  const int movie = MovieOf(graph);
  if (movie == -2) return 0;
  return movie < 0 ? -1 : GetMovieHandleState(movie);
}

int GetGraphMovieInfo(int graph) {
  const int movie = MovieOf(graph);
  if (movie == -2) return 0;
  return movie < 0 ? -1 : GetMovieHandleFrameCount(movie);
}

int64_t GetGraphMovieFrameTime(int graph) {
  const int movie = MovieOf(graph);
  if (movie == -2) return 0;
  return movie < 0 ? -1 : GetMovieHandleFrameTime(movie);
}

int GetGraphMovieTime(int graph) {
  const int movie = MovieOf(graph);
  if (movie == -2) return 0;
  return movie < 0 ? -1 : GetMovieHandleTime(movie);
}

void InstallGraphMovieCalls(bool installed) {
  GraphMovieCalls = installed ? GRAPH_MOVIE_CALLS{Graphics_OpenMovieAsGraph, UpdateFrame, InvalidateMovieSurface,
                                                 InitOpenSettings}
                              : GRAPH_MOVIE_CALLS{};
}
