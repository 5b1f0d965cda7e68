// The message and choice windows as the message and choice commands reach them. The windows' area derives from
// this and installs its instance at start-up; until then the stand-in below keeps the game playable without
// drawing: a message is logged and closed by the decide key, a choice list is logged and answered by the cursor
// keys with decide or cancel.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class Game_EventInterpreter;

inline constexpr int32_t kMaxChoices = 10;

class Interpreter_MessageWindow {
 public:
  virtual ~Interpreter_MessageWindow() = default;

  // A message or a choice list is shown (its text or the joined choice text is not empty).
  virtual bool Showing() const;
  // Shows `text`; `waiter` is released (its message wait cleared) when the message is cleared. Clears a
  // close-message request made before.
  virtual void ShowMessage(Game_EventInterpreter& waiter, std::string text);
  // Marks whether a choice list belongs to the message being shown.
  virtual void SetChoicesBelongToMessage(bool belong);
  // Shows the choice list; the decision writes its case (choice k: k + 2, cancel: cancelValue + 2) into
  // `receiver`'s branch results at `indent` and clears its message wait. cancelValue -1: no cancel.
  virtual void ShowChoices(Game_EventInterpreter& receiver, int32_t indent, const std::array<std::string, kMaxChoices>& texts,
                           int32_t count, int32_t cancelValue, int32_t options);
  // A choice list that shows nothing: the close-choice request set, the close-message request cleared.
  virtual void CloseEmptyChoices();
  // Each frame: the stand-in's keys.
  virtual void Update();
  // Drops every reference to `interpreter` (it is being destroyed).
  virtual void Forget(const Game_EventInterpreter& interpreter);
  // Closes everything without answering (title restart, map change).
  virtual void Clear();

  // The stand-in's state, visible to tests.
  std::string messageText;
  std::string joinedChoices;
  std::array<std::string, kMaxChoices> choiceTexts;
  int32_t choiceCount = 0;
  int32_t cancelValue = -1;
  int32_t options = 0;
  int32_t cursor = 0;
  bool choicesBelongToMessage = false;
  bool closeMessageRequest = false;
  bool closeChoiceRequest = false;
  Game_EventInterpreter* messageWaiter = nullptr;
  Game_EventInterpreter* choiceReceiver = nullptr;
  int32_t choiceIndent = 0;
};

// The installed window (the stand-in when none was installed); installing null restores the stand-in.
Interpreter_MessageWindow& MessageWindow();
void InstallMessageWindow(Interpreter_MessageWindow* window);
