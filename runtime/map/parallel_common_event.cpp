/*
 * Decides from a common event's start condition whether its parallel record runs. Start type 3
 * always runs; type 2 runs while the operator in the flag bits above the low four holds between
 * the named variable and the condition value; any other type, or a number outside the table, stops
 * it. Stopping destroys the interpreter, and starting creates a reset parallel one only when none
 * exists, so a running interpreter keeps its place.
 */
#include "runtime/map/parallel_common_event.h"

#include "runtime/data/common_event_file.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/map_services.h"

void CheckCommonEventCondition(Game_ParallelCommonEvent& record) {
  const int32_t number = record.commonEventId;
  bool active = false;
  if (number >= 0 && static_cast<size_t>(number) < CommonEventTable.size()) {
    const Game_CommonEvent& event = CommonEventTable[static_cast<size_t>(number)];
    const int32_t startType = event.conditionFlags & 0x0F;
    if (startType == 3) {
      active = true;
    } else if (startType == 2) {
      int32_t variable = event.conditionVariable;
      // A relative common-event self variable names this common event's own.
      if (variable >= kRelativeCommonSelfBase && variable <= kRelativeCommonSelfBase + 99999) {
        variable = kCommonSelfBase + 100 * number + variable % 100;
      }
      active = CompareByStartOperator(event.conditionFlags >> 4, GetVariable(variable), event.conditionValue);
    }
  }
  if (!active) {
    record.interpreters.clear();
  } else if (record.interpreters.empty()) {
    Game_EventInterpreter& interpreter = record.interpreters.emplace_back();
    interpreter.Reset(false);
    interpreter.parallelFlag = 1;
  }
}
