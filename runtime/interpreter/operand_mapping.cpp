// Operands of event commands: the relative ranges (this map event's self variables and attributes, this common
// event's self variables) mapped onto absolute identifiers, the store told which map the event belongs to, and
// the watch log written for watched variables.
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_helpers.h"

// Absolute variable ids whose stores are logged; WriteWatchLog tests the mapped id, not the
// relative one.
std::set<int32_t> VariableWatchSet;
std::set<int32_t> PictureWatchSet;

namespace {

constexpr int32_t kRelativeRangeSize = 100000;
constexpr int32_t kRelativeAttributeRangeSize = 10000;

void WriteWatchLog(int32_t variableId, const std::string& valueText) {
  Interpreter_HostSeam& host = HostSeam();
  // Nothing is written unless the set is non-empty, the debug log is open and the id is watched.
  if (VariableWatchSet.empty() || !host.DebugLogOpen() || VariableWatchSet.count(variableId) == 0) return;
  std::string entry = FormatText(LocalizeText("# ValWatch=>  %d = %s"), variableId, valueText.c_str());
  entry += "\r\n    ";
  entry += RunningCommandLocationText(RunningCommand);
  host.AppendDebugLog(entry);
}

}  // namespace

// The result uses the id's own last digit, or last two digits for common self variables: map event
// 12 and an id ending in 5 give kMapSelfBase + 125; common event 3 and an id ending in 07 give
// kCommonSelfBase + 307. The products are taken in 64 bits. String access passes mapSelfRange
// false, so its map self ids stay unmapped.
int32_t MapOperandId(int32_t variableId, int32_t mapEventId, int32_t commonEventId, bool mapSelfRange) {
  const int64_t v = variableId;
  if (mapSelfRange && v >= kRelativeMapSelfBase && v < kRelativeMapSelfBase + kRelativeRangeSize) {
    return static_cast<int32_t>(kMapSelfBase + 10 * static_cast<int64_t>(mapEventId) + v % 10);
  }
  if (v >= kRelativeCommonSelfBase && v < kRelativeCommonSelfBase + kRelativeRangeSize) {
    return static_cast<int32_t>(kCommonSelfBase + 100 * static_cast<int64_t>(commonEventId) + v % 100);
  }
  if (v >= kRelativeAttributeBase && v < kRelativeAttributeBase + kRelativeAttributeRangeSize) {
    return static_cast<int32_t>(kEventAttributeBase + 10 * static_cast<int64_t>(mapEventId) + v % 10);
  }
  return variableId;
}

int32_t Game_EventInterpreter::ReadOperand(int32_t variableId) {
  // Ids below kLiteralLimit are literal values and read as themselves.
  if (variableId < kLiteralLimit) return variableId;
  const int32_t mapped = MapOperandId(variableId, mapEventId, commonEventId, true);
  // The override is one shared field, so it is set again right before every read or write, to the
  // map the event started on.
  VariableStore.mapOverride = startMapId;
  return GetVariable(mapped);
}

std::string Game_EventInterpreter::ReadStringOperand(int32_t variableId) {
  const int32_t mapped = MapOperandId(variableId, mapEventId, commonEventId, false);
  VariableStore.mapOverride = startMapId;
  return GetStringVariable(mapped);
}

void Game_EventInterpreter::StoreOperand(int32_t variableId, int32_t value) {
  // Tested on the raw id, before mapping: with no map event, a map self store is reported and
  // dropped.
  if (variableId >= kRelativeMapSelfBase && variableId < kRelativeMapSelfBase + kRelativeRangeSize && mapEventId == -1) {
    ShowErrorMessage(
        FormatText(LocalizeText("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                   variableId),
        GetEventLocationText(), "");
    return;
  }
  const int32_t mapped = MapOperandId(variableId, mapEventId, commonEventId, true);
  // The watch log is written before the store, with the mapped id.
  WriteWatchLog(mapped, std::to_string(value));
  VariableStore.mapOverride = startMapId;
  SetVariable(mapped, value);
}

void Game_EventInterpreter::StoreStringOperand(int32_t variableId, std::string text) {
  const int32_t mapped = MapOperandId(variableId, mapEventId, commonEventId, false);
  WriteWatchLog(mapped, text);
  VariableStore.mapOverride = startMapId;
  SetStringVariable(mapped, std::move(text));
}
