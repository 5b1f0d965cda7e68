// A common event that runs beside the map's events (start type 2 while its condition holds, 3 always): its
// number and at most one interpreter. The map state keeps one record per such common event across map changes;
// the frame loop updates the interpreters after the main interpreter.
#pragma once

#include "runtime/interpreter/number_comparison.h"

#include <cstdint>
#include <vector>

#include "runtime/interpreter/event_interpreter.h"

struct Game_ParallelCommonEvent {
  int32_t commonEventId = 0;
  std::vector<Game_EventInterpreter> interpreters;  // at most one; destroyed with the record
};

// Starts or stops the record's interpreter by its common event's start condition.
void CheckCommonEventCondition(Game_ParallelCommonEvent& record);
