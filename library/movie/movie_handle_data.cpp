/*
 * Marks a newly created movie record as having no Y or UV layer graph.
 */
#include "library/movie/movie_handle_data.h"

int MovieHandleCreated(HANDLE_COMMON_HEAD* record) {
  auto* movie = reinterpret_cast<MOVIE_HANDLE_DATA*>(record);
  movie->yGraph = -1;
  movie->uvGraph = -1;
  return 0;
}
