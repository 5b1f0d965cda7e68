// Command 101 shows a message and command 102 a choice list, a list right after a message together with it; the
// interpreter waits until the window is done, and the window writes the chosen case for the case headers.
// Commands 104 and 105 ask the windows to close.
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/message_window_seam.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/system_variables.h"

#include "runtime/data/marked_text.h"
#include "runtime/services/file_helpers.h"
#include "runtime/text/text_code_expansion.h"

namespace {

constexpr int32_t kCodeChoices = 102;
constexpr int32_t kSystemStringLastMessage = 25;
constexpr int32_t kSystemStringMessagePrefix = 26;
constexpr int32_t kSystemStringMessageSuffix = 27;

// False when every choice is empty: nothing is shown and the cancel case is chosen at once.
bool CommandChoices(Game_EventInterpreter& in, const Game_EventCommand& command) {
  Interpreter_MessageWindow& window = MessageWindow();
  const int32_t setting = command.Arg(1);
  const int32_t count = setting & 0xF;
  const int32_t cancelSetting = (setting >> 4) & 0xF;
  std::array<std::string, kMaxChoices> texts;
  bool allEmpty = true;
  for (size_t k = 0; k < command.texts.size() && k < texts.size(); ++k) {
    texts[k] = in.ExpandText(command.texts[k]);
    if (!texts[k].empty()) allEmpty = false;
  }
  in.messageWait = true;
  if (allEmpty) {
    window.CloseEmptyChoices();
    in.branchResults[command.indent] = cancelSetting;
    in.messageWait = false;
    return false;
  }
  window.ShowChoices(in, command.indent, texts, command.texts.size(), count, cancelSetting - 2, (setting >> 8) & 0xF);
  return true;
}

}  // namespace

CommandResult CommandMessage(Game_EventInterpreter& in) {
  Interpreter_MessageWindow& window = MessageWindow();
  if (window.Showing()) return CommandResult::YieldFalse;
  Interpreter_HostSeam& host = HostSeam();
  const std::string prefix = GetSystemString(kSystemStringMessagePrefix);
  const std::string suffix = GetSystemString(kSystemStringMessageSuffix);
  std::string text = ExpandTextCodes(in.Text(0), in.mapEventId, in.commonEventId, in.startMapId, false, true,
                                     prefix.c_str(), suffix.c_str(), true);
  if (text.empty()) text.push_back(' ');  // a message is never empty
  in.messageWait = true;
  window.ShowMessage(in, text);
  host.WriteSystemText(kSystemStringLastMessage, text);
  if (host.MessageTextsToClipboard()) CopyTextToClipboard(StripControlMarkers(text));
  const std::vector<Game_EventCommand>* list = in.RunningList();
  const size_t next = static_cast<size_t>(in.programCounter) + 1;
  if (list != nullptr && next < list->size() && !(*list)[next].args.empty() && (*list)[next].args[0] == kCodeChoices) {
    in.programCounter = static_cast<int32_t>(next);
    window.SetChoicesBelongToMessage(true);
    const Game_EventCommand choices = (*list)[next];
    // Choices that are all empty clear the wait: the message stays shown while the event goes on.
    if (!CommandChoices(in, choices)) window.SetChoicesBelongToMessage(false);
  }
  return CommandResult::YieldTrue;
}

CommandResult CommandChoicesWrapper(Game_EventInterpreter& in) {
  Interpreter_MessageWindow& window = MessageWindow();
  if (window.Showing()) return CommandResult::YieldFalse;
  window.SetChoicesBelongToMessage(false);
  const Game_EventCommand* command = in.CurrentCommand();
  if (command != nullptr) CommandChoices(in, *command);
  return CommandResult::YieldTrue;
}

CommandResult CommandCloseChoices(Game_EventInterpreter&) {
  MessageWindow().closeChoiceRequest = true;
  return CommandResult::YieldTrue;
}

CommandResult CommandCloseMessage(Game_EventInterpreter&) {
  MessageWindow().closeMessageRequest = true;
  return CommandResult::YieldTrue;
}

