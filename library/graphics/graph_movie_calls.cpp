/*
 * Asks the movie module to update a graph's movie frame; a null graph or image, movie handle -1,
 * or no module means nothing happens.
 */
#include "library/graphics/graph_movie_calls.h"

#include "library/graphics/graph_handle.h"

GRAPH_MOVIE_CALLS GraphMovieCalls{};

void Graphics_UpdateGraphMovie(const GRAPH_HANDLE_DATA* graph) {
  if (!graph || !graph->image || graph->image->movieHandle == -1 || !GraphMovieCalls.updateMovieFrame) return;
  GraphMovieCalls.updateMovieFrame(graph->image->movieHandle);
}
