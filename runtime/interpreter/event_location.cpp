/*
 * Builds the location text that error output shows for the running command, and connects the
 * database reports and the text-code services to it and to the variable store.
 * `GetEventLocationText` takes the interpreter the frame marks as current and falls back to the
 * last published `RunningCommand` values when there is none. When the current interpreter has a
 * parent, the caller chain from `FormatEventLocation` is appended with its line breaks removed.
 * `InstallInterpreterServices` must run before any report or text code asks for a location or a
 * variable.
 */
#include "runtime/interpreter/event_location.h"

#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/variable_store.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/database_reports.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/text_code_services.h"

namespace {

std::string LocationPart(const Game_EventInterpreter& interpreter) {
  const bool hasMapEvent = interpreter.mapEventId != -1;
  const bool hasCommonEvent = interpreter.commonEventId != -1;
  // While a child runs, the part shows one less than the program counter. For example, a counter
  // of 12 prints "line11".
  const int line = interpreter.programCounter - (interpreter.children.empty() ? 0 : 1);
  // For map event 3, no common event and counter 5 this gives "Ev3: line5". For common event 20
  // alone it gives "Common20 line5". The `std::to_string` temporaries live until the end of the
  // full expression, so their `c_str` pointers stay valid.
  return FormatText("%s%s%s%s%s line%d", hasMapEvent ? "Ev" : "",
                    hasMapEvent ? std::to_string(interpreter.mapEventId).c_str() : "", hasMapEvent ? ":" : "",
                    hasCommonEvent ? "Common" : "",
                    hasCommonEvent ? std::to_string(interpreter.commonEventId).c_str() : "", line);
}

std::string WithoutLineBreaks(std::string text) {
  // The search resumes at the erase point, so adjacent pairs are all removed. A lone "\r" or "\n"
  // stays.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 2);
  return text;
}

}  // namespace

std::string FormatEventLocation(const Game_EventInterpreter* interpreter, bool walkUp) {
  if (interpreter == nullptr) return {};
  std::string text;
  if (walkUp) {
    // Goes from the interpreter up through each parent.
    for (const Game_EventInterpreter* at = interpreter; at != nullptr; at = at->parent) {
      if (!text.empty()) text += " <- \r\n";
      text += LocationPart(*at);
    }
    return text;
  }
  const Game_EventInterpreter* root = interpreter;
  while (root->parent != nullptr) root = root->parent;
  for (const Game_EventInterpreter* at = root; at != nullptr; at = at->children.empty() ? nullptr : &at->children.front()) {
    if (!text.empty()) text += " -> \r\n";
    text += LocationPart(*at);
  }
  return text;
}

std::string GetEventLocationText() {
  std::string text = LocalizeText("処理地点:【");
  // These last published values are used only when no interpreter pass is running.
  int mapEvent = RunningCommand.mapEvent;
  int commonEvent = RunningCommand.commonEvent;
  int line = RunningCommand.line;
  const Game_EventInterpreter* current = InterpreterFrame.currentInterpreter;
  if (current != nullptr) {
    mapEvent = current->mapEventId;
    commonEvent = current->commonEventId;
    line = current->programCounter;
  }
  if (mapEvent != -1) text += FormatText(LocalizeText("マップEv %d "), mapEvent);
  if (commonEvent != -1) text += FormatText(LocalizeText("コモンEv %d "), commonEvent);
  text += FormatText(LocalizeText("行 %d 】"), line);
  if (current != nullptr && current->parent != nullptr) {
    text += "       <=[ ";
    // The walk starts at the parent because the current interpreter's own place is already in the
    // text above.
    text += WithoutLineBreaks(FormatEventLocation(current->parent, true));
    text += " ]";
  }
  return text;
}

void InstallInterpreterServices() {
  SetDatabaseLocationTextSource(&GetEventLocationText);
  TextServices.getEventLocationText = &GetEventLocationText;
  TextServices.getVariable = [](int32_t id) { return GetVariable(id); };
  TextServices.getStringVariable = [](int32_t id) { return GetStringVariable(id); };
  TextServices.setVariable = [](int32_t id, int32_t value) { SetVariable(id, value); };
  // Self-variable access in text codes is directed to the given map by setting the store's map
  // override.
  TextServices.selectSelfVariableMap = [](int32_t mapId) { VariableStore.mapOverride = mapId; };
}
