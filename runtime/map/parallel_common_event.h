// A common event that runs beside the map's events (start type 2 while its condition holds, 3 always): its
// number and at most one running interpreter. The map state keeps one record per such common event across map
// changes; the frame loop updates the interpreters after the main interpreter.
#pragma once

#include <cstdint>
#include <vector>

struct Game_ParallelCommonEvent {
  int32_t commonEventId = 0;
  // Whether the interpreter runs; the interpreter itself joins the record with the interpreter core.
  bool running = false;
};
