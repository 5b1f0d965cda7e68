/*
 * Holds the single pending message and choice list that commands request and the windows answer.
 * MessageWindow returns an installed record or, when none is installed, a plain one made on first
 * use. ShowMessage and ShowChoices store the texts and the interpreter to release. FinishMessage
 * and FinishChoices release that interpreter and clear the request. Forget and Follow keep those
 * interpreter pointers valid when an interpreter is destroyed or moved, and Clear closes both
 * without answering the list.
 */
#include "runtime/interpreter/message_window_seam.h"

#include "runtime/interpreter/event_interpreter.h"

namespace {

// Never destroyed: interpreters of globals destroyed at exit still tell the record that they end.
Interpreter_MessageWindow& PlainRecord() {
  // Built on the first call, so it exists whatever order globals start in.
  static Interpreter_MessageWindow* record = new Interpreter_MessageWindow;
  return *record;
}
Interpreter_MessageWindow* installed = nullptr;

}  // namespace

Interpreter_MessageWindow& MessageWindow() { return installed != nullptr ? *installed : PlainRecord(); }
void InstallMessageWindow(Interpreter_MessageWindow* window) { installed = window; }

// CommandMessage turns an empty text into a space, so a shown message always counts here.
bool Interpreter_MessageWindow::Showing() const { return !messageText.empty() || !joinedChoices.empty(); }

void Interpreter_MessageWindow::ShowMessage(Game_EventInterpreter& waiter, std::string text) {
  messageWaiter = &waiter;
  messageRequester = 1;
  messageText = std::move(text);
  closeMessageRequest = false;
}

void Interpreter_MessageWindow::SetChoicesBelongToMessage(bool belong) { choicesBelongToMessage = belong; }

void Interpreter_MessageWindow::ShowChoices(Game_EventInterpreter& receiver, int32_t indent,
                                            const std::array<std::string, kMaxChoices>& texts, size_t textCount,
                                            int32_t count, int32_t cancel, int32_t choiceOptions) {
  closeChoiceRequest = false;
  choiceTexts = texts;
  joinedChoices.clear();
  // Texts "Yes" and "No" with textCount 2 join to "Yes\nNo\n"; even a single empty text leaves
  // "\n", so the list counts as showing.
  for (size_t k = 0; k < textCount && k < texts.size(); ++k) joinedChoices += texts[k] + "\n";
  choiceCount = count;
  cancelValue = cancel;
  options = choiceOptions;
  choiceReceiver = &receiver;
  choiceIndent = indent;
}

void Interpreter_MessageWindow::CloseEmptyChoices() {
  closeChoiceRequest = true;
  closeMessageRequest = false;
  joinedChoices.clear();
}

void Interpreter_MessageWindow::Forget(const Game_EventInterpreter& interpreter) {
  // Taken before either pointer is cleared below.
  const bool waiting = messageWaiter == &interpreter || choiceReceiver == &interpreter;
  if (messageWaiter == &interpreter) messageWaiter = nullptr;
  if (choiceReceiver == &interpreter) choiceReceiver = nullptr;
  // Nobody would answer what an ended interpreter waited for, and every later message would wait behind it.
  if (waiting) Clear();
}

void Interpreter_MessageWindow::Follow(const Game_EventInterpreter& from, Game_EventInterpreter& to) {
  if (messageWaiter == &from) messageWaiter = &to;
  if (choiceReceiver == &from) choiceReceiver = &to;
}

void Interpreter_MessageWindow::FinishMessage() {
  // A waiter dropped by Forget is null here and is not released.
  if (messageRequester == 1 && messageWaiter != nullptr) messageWaiter->messageWait = false;
  messageText.clear();
  messageRequester = -1;
  messageWaiter = nullptr;
  windowActive = false;
  choicesBelongToMessage = false;
  choiceDone = false;
  closeMessageRequest = false;
}

void Interpreter_MessageWindow::FinishChoices(int32_t cursor) {
  // choiceIndent -1 marks a finished list, so a second FinishChoices writes nothing.
  if (choiceIndent != -1 && choiceReceiver != nullptr) {
    // The indent comes from a command of the game's data: a slot outside the results is never written.
    if (choiceIndent >= 0 && choiceIndent < kBranchResultCount) {
      // Cursor 0 writes 2; the ending 98 writes 100.
      choiceReceiver->branchResults[static_cast<size_t>(choiceIndent)] = cursor + 2;
    }
    choiceReceiver->messageWait = false;
  }
  joinedChoices.clear();
  choiceIndent = -1;
  choiceReceiver = nullptr;
  windowActive = false;
  closeChoiceRequest = false;
  closeMessageRequest = false;
  choiceDone = choicesBelongToMessage;
}

void Interpreter_MessageWindow::Clear() {
  // FinishMessage releases a message waiter, but a choice receiver that is not also that waiter
  // gets no result and no release.
  FinishMessage();
  joinedChoices.clear();
  choiceIndent = -1;
  choiceReceiver = nullptr;
  closeChoiceRequest = false;
  messageFullyShown = false;
  messageOpen = false;
  cursor = -1;
}
