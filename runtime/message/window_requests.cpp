/*
 * Installs one static request record for the interpreter. Clearing it closes whichever of the
 * message and choice windows exist before the base record clears.
 */
#include "runtime/message/window_requests.h"

#include "runtime/message/choice_window.h"
#include "runtime/message/message_window.h"

Game_WindowRequests::~Game_WindowRequests() {
  // Interpreters that end after this record still reach a record.
  if (&MessageWindow() == this) InstallMessageWindow(nullptr);
}

// The windows close first, while the base record still holds their requests.
void Game_WindowRequests::Clear() {
  if (MessageWindowInstance != nullptr) MessageWindowInstance->ClearMessage();
  if (ChoiceWindowInstance != nullptr) ChoiceWindowInstance->ClearChoice();
  Interpreter_MessageWindow::Clear();
}

void InstallWindowRequests() {
  static Game_WindowRequests record;
  InstallMessageWindow(&record);
}
