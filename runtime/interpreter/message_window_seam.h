// The message and choice requests that the message and choice commands leave for the windows, and the windows'
// answers: one record shared by the interpreter, which fills it, and the message area's windows, which read it,
// reveal the texts and close them. Closing writes the chosen case into the waiting interpreter and releases its
// wait; that part lives here, beside the interpreter it writes. The windows' area installs a record of its own
// whose Clear also closes the windows themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class Game_EventInterpreter;

inline constexpr int32_t kMaxChoices = 10;

// Choice options (bits 8 to 11 of the choice command's setting).
inline constexpr int32_t kChoiceLeftEnds = 1;      // the left key ends the list with 98
inline constexpr int32_t kChoiceRightEnds = 2;     // the right key ends the list with 99
inline constexpr int32_t kChoiceCloseAnswers = 4;  // a close request ends the list with 100

class Interpreter_MessageWindow {
 public:
  virtual ~Interpreter_MessageWindow() = default;

  // --- the interpreter's side
  // A message or a choice list is shown (its text or the joined choice text is not empty).
  bool Showing() const;
  // Shows `text`; `waiter` is released (its message wait cleared) when the message closes. Clears a close-message
  // request made before.
  void ShowMessage(Game_EventInterpreter& waiter, std::string text);
  // Marks whether a choice list belongs to the message being shown.
  void SetChoicesBelongToMessage(bool belong);
  // Shows the choice list; closing it writes the case (choice k: k + 2, cancel: cancelValue + 2) into `receiver`'s
  // branch results at `indent` and clears its message wait. cancelValue -1: no cancel.
  // `textCount` texts (the command's strings) join the list text, each with a line feed.
  void ShowChoices(Game_EventInterpreter& receiver, int32_t indent, const std::array<std::string, kMaxChoices>& texts,
                   size_t textCount, int32_t count, int32_t cancelValue, int32_t options);
  // A choice list that shows nothing: the close-choice request set, the close-message request cleared.
  void CloseEmptyChoices();
  // Drops every reference to `interpreter` (it is being destroyed); what it waited for is closed unanswered.
  void Forget(const Game_EventInterpreter& interpreter);
  // `from` moved into `to`: the window now releases `to`.
  void Follow(const Game_EventInterpreter& from, Game_EventInterpreter& to);

  // --- the windows' side
  // The message closes: its waiter released, the message request and the flags shared with the list cleared.
  void FinishMessage();
  // The choice list closes with `cursor` (a choice index or an ending 98, 99, 100): the receiver gets cursor + 2
  // and is released; the choice request and the close requests cleared; a message the list belonged to is told
  // to close.
  void FinishChoices(int32_t cursor);
  // Closes the message and the list without answering the list (title restart, map scene's end, an abandoned
  // command list). The record alone clears the requests; the windows' record also closes the windows.
  virtual void Clear();

  std::string messageText;    // pending message; empty: none
  int32_t messageRequester = -1;  // 1 while an interpreter waits for the message, -1 none
  Game_EventInterpreter* messageWaiter = nullptr;
  std::string joinedChoices;  // pending choices, each followed by a line feed; empty: none
  std::array<std::string, kMaxChoices> choiceTexts;
  int32_t choiceCount = 0;
  int32_t cancelValue = -1;   // -1 cancel not allowed, else the index cancel selects
  int32_t options = 0;        // kChoice* bits
  Game_EventInterpreter* choiceReceiver = nullptr;
  int32_t choiceIndent = -1;  // the result slot; -1 none
  bool choicesBelongToMessage = false;
  bool choiceDone = false;    // a list that belonged to the message closed: the message closes too
  bool closeMessageRequest = false;
  bool closeChoiceRequest = false;
  bool windowActive = false;  // a message or a choice list is up
  bool messageFullyShown = false;  // set by the message window each frame its text stands fully revealed
  // What events read of the windows: system variable 12 (a message is open) and 20 (the choice cursor, -1 while
  // no list is selectable), written by the windows' updates.
  bool messageOpen = false;
  int32_t cursor = -1;
};

// The installed record (the plain one when none was installed); installing null restores the plain one.
Interpreter_MessageWindow& MessageWindow();
void InstallMessageWindow(Interpreter_MessageWindow* window);
