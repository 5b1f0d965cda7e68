#include "runtime/interpreter/message_window_seam.h"

#include "runtime/interpreter/event_interpreter.h"

#include "runtime/input/input_state.h"

#include <cstdio>

namespace {

Interpreter_MessageWindow standIn;
Interpreter_MessageWindow* installed = nullptr;

}  // namespace

Interpreter_MessageWindow& MessageWindow() { return installed != nullptr ? *installed : standIn; }
void InstallMessageWindow(Interpreter_MessageWindow* window) { installed = window; }

bool Interpreter_MessageWindow::Showing() const { return !messageText.empty() || !joinedChoices.empty(); }

void Interpreter_MessageWindow::ShowMessage(Game_EventInterpreter& waiter, std::string text) {
  messageWaiter = &waiter;
  messageText = std::move(text);
  closeMessageRequest = false;
  std::fprintf(stderr, "[message] %s\n", messageText.c_str());
}

void Interpreter_MessageWindow::SetChoicesBelongToMessage(bool belong) { choicesBelongToMessage = belong; }

void Interpreter_MessageWindow::ShowChoices(Game_EventInterpreter& receiver, int32_t indent,
                                            const std::array<std::string, kMaxChoices>& texts, int32_t count,
                                            int32_t cancel, int32_t choiceOptions) {
  closeChoiceRequest = false;
  choiceTexts = texts;
  joinedChoices.clear();
  for (int32_t k = 0; k < count && k < kMaxChoices; ++k) joinedChoices += texts[static_cast<size_t>(k)] + "\n";
  if (joinedChoices.empty()) joinedChoices.push_back('\n');
  choiceCount = count;
  cancelValue = cancel;
  options = choiceOptions;
  cursor = 0;
  choiceReceiver = &receiver;
  choiceIndent = indent;
  std::fprintf(stderr, "[choices] %s", joinedChoices.c_str());
}

void Interpreter_MessageWindow::CloseEmptyChoices() {
  closeChoiceRequest = true;
  closeMessageRequest = false;
  joinedChoices.clear();
}

void Interpreter_MessageWindow::Update() {
  if (!joinedChoices.empty()) {
    const int32_t count = choiceCount > 0 ? choiceCount : 1;
    if (InputState.verticalNew == 2) cursor = (cursor + 1) % count;
    if (InputState.verticalNew == 8) cursor = (cursor + count - 1) % count;
    int32_t chosen = -1;
    if (InputState.decideNew != 0) {
      chosen = cursor + 2;
    } else if (InputState.cancelNew != 0 && cancelValue != -1) {
      chosen = cancelValue + 2;
    }
    if (chosen < 0) return;
    if (choiceReceiver != nullptr) {
      choiceReceiver->branchResults[static_cast<size_t>(choiceIndent) % kBranchResultCount] = chosen;
      choiceReceiver->messageWait = false;
    }
    // The message the list belonged to closes with it.
    if (choicesBelongToMessage) messageText.clear();
    choicesBelongToMessage = false;
    joinedChoices.clear();
    choiceReceiver = nullptr;
    messageWaiter = nullptr;
    return;
  }
  if (!messageText.empty() && InputState.decideNew != 0) {
    messageText.clear();
    if (messageWaiter != nullptr) messageWaiter->messageWait = false;
    messageWaiter = nullptr;
  }
}

void Interpreter_MessageWindow::Forget(const Game_EventInterpreter& interpreter) {
  if (messageWaiter == &interpreter) messageWaiter = nullptr;
  if (choiceReceiver == &interpreter) choiceReceiver = nullptr;
}

void Interpreter_MessageWindow::Clear() {
  messageText.clear();
  joinedChoices.clear();
  choicesBelongToMessage = false;
  messageWaiter = nullptr;
  choiceReceiver = nullptr;
}
