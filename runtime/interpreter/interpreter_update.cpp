/*
 * Runs one event interpreter for a frame. Each pass of `Update`'s loop counts a step in the
 * frame-wide counter and lets the first child interpreter run first. It then returns while any
 * wait is still pending: string input, download, message, transition, character route, all routes,
 * scroll, key input or frame wait. When idle it may start a new event, and `ExecuteCommands` runs
 * commands until one yields. `RunningCommand` is refreshed so error messages name the interpreter
 * whose commands run.
 */
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/number_comparison.h"
#include "runtime/interpreter/variable_store.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/database_model.h"
#include "runtime/input/input_state.h"
#include "runtime/services/download_tickets.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/internal_marker.h"

namespace {

// Behaviour versions up to this one let the Escape key end every string input.
constexpr int32_t kEscapeAlwaysCancelsVersion = 202;
// Waited after the endless-loop message, in 1/60 s.
constexpr int32_t kEndlessLoopPause = 3;

// A child's `Update` overwrites these fields, which is why `Update` publishes again before running
// its own commands.
void PublishLocation(const Game_EventInterpreter& interpreter) {
  RunningCommand.mapEvent = interpreter.mapEventId;
  RunningCommand.commonEvent = interpreter.commonEventId;
  RunningCommand.line = interpreter.programCounter;
}

// The 5-million message, with the frame-time note when the frame has already taken 17 units or more.
void ReportEndlessLoop() {
  Interpreter_HostSeam& host = HostSeam();
  // Ticks are microseconds, so dividing by 1000 gives milliseconds. The note appears once that
  // reaches 17 frame-time units.
  const int64_t elapsedMs = (host.NowTick() - host.FrameStartTick()) / 1000;
  std::string note;
  if (elapsedMs >= 17 * FrameTimeUnit) {
    note = FormatText(LocalizeText("1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください"),
                      static_cast<int>(elapsedMs), 16 * FrameTimeUnit);
  }
  ShowErrorMessage(LocalizeText("1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"), note,
                   GetEventLocationText());
}

// Removes 0x01 bytes (no typed text may forge a marker) and turns each backslash into the marker that the text
// codes show as a literal backslash.
std::string EscapeTypedText(const std::string& typed) {
  std::string out;
  out.reserve(typed.size());
  for (char c : typed) {
    if (c == '\x01') continue;
    if (c == '\\') {
      out += kBackslashMarkerText;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// False while the input is still being edited.
bool Game_EventInterpreter::FinishStringInput() {
  Interpreter_HostSeam& host = HostSeam();
  const bool escape = InputState.escapeNew != 0;
  bool ends = false;
  // Old behaviour versions let Escape end any input. Newer ones let it end the input only when
  // cancelling is allowed. A forced enter, or a key-input state other than 0 (1 accepted, 2
  // cancelled), also ends it.
  if (GameBehaviorVersion() <= kEscapeAlwaysCancelsVersion && escape) {
    ends = true;
  } else if (stringInputNoCancel == 0 && escape) {
    ends = true;
  } else if (InputState.forcedEnter != 0) {
    ends = true;
  } else if (host.GetKeyInputState(stringInputHandle) != 0) {
    ends = true;
  }
  if (!ends) return false;
  // Once the input ends, an Escape press this frame abandons it even when enter was forced or the
  // handle reports accepted.
  if (escape || host.GetKeyInputState(stringInputHandle) == 2) {
    AbandonStringInput();
    return true;
  }
  host.ClearStringInputActive();
  host.WriteSystemField(kSystemVariableStringInputState, 0);
  // The text is read before the handle is freed. Zeroing the handle stops `Update` from calling
  // this again. Typed text is appended to whatever `stringInputText` already holds.
  const std::string typed = host.GetKeyInputText(stringInputHandle);
  host.FreeKeyInputHandle(stringInputHandle);
  stringInputHandle = 0;
  stringInputText += EscapeTypedText(typed);
  StoreStringOperand(stringInputTarget, stringInputText);
  return true;
}

void Game_EventInterpreter::HandBackReturnValue() {
  if (returnDestination == 0) return;
  // Slots 5 to 9 of the source operand are strings and are copied as text; others are copied as
  // numbers. For example, a source ending in 07 gives slot 7, a string copy, while one ending in
  // 12 is numeric.
  const int32_t slot = returnSource % 100;
  if (slot >= 5 && slot <= 9) {
    StoreStringOperand(returnDestination, ReadStringOperand(returnSource));
  } else {
    StoreOperand(returnDestination, ReadOperand(returnSource));
  }
  // Clearing both prevents the next finishing child from handing the value back a second time.
  returnDestination = 0;
  returnSource = 0;
}

void Game_EventInterpreter::Update() {
  Interpreter_HostSeam& host = HostSeam();
  Interpreter_MapSeam& map = MapSeam();
  // After a save was loaded this frame, this interpreter's state is not touched.
  if (host.LoadedThisFrame()) return;
  PublishLocation(*this);
  for (;;) {
    // The counter is shared by every interpreter in the frame. Past the limit the message is
    // shown, this interpreter pauses, and the counter restarts so work can go on.
    if (++InterpreterFrame.stepCounter > kInterpreterStepLimit) {
      ReportEndlessLoop();
      waitFrames = kEndlessLoopPause;
      InterpreterFrame.stepCounter = 0;
    }
    // Only the front child runs. While it still runs, or further children remain after it ends,
    // the parent returns, and the next child starts on a later frame.
    if (!children.empty()) {
      children.front().Update();
      if (host.LoadedThisFrame() || host.SceneMode() <= 0) return;
      if (!children.front().IsRunning()) {
        HandBackReturnValue();
        children.erase(children.begin());
      }
      if (!children.empty()) return;
    }
    if (stringInputHandle != 0 && !FinishStringInput()) return;
    if (downloadWait != 0) {
      // The wait holds a ticket, which the download's poll ends wherever this interpreter has moved meanwhile.
      if (DownloadTicketPending(downloadWait)) return;
      downloadWait = 0;
    }
    if (messageWait) return;
    if (host.TransitionWaitRunning()) return;
    if (waitedCharacter != kNoWaitedCharacter) {
      // The character the move-route command named: by now the counter has moved past that command.
      const int32_t character = ResolveCharacter(waitedCharacter);
      if (character != kNoCharacter && map.CharacterRouteRunning(character)) return;
      waitedCharacter = kNoWaitedCharacter;
    }
    if (moveWait) {
      if (map.AnyRouteRunning()) return;
      moveWait = false;
    }
    if (scrollWait) {
      if (map.ScrollRunning()) return;
      scrollWait = false;
    }
    if (keyInputWait) {
      RunKeyInputWait(*this);
      return;
    }
    // Each frame removes one frame-time unit. The frame that brings the count to 0 or below still
    // returns, so commands resume on the following frame.
    if (waitFrames > 0) {
      waitFrames -= FrameTimeUnit;
      return;
    }
    if (host.SceneMode() == 0) return;
    if (!IsRunning()) {
      // Only the main interpreter at call depth 0 picks up new events; children and other
      // interpreters just stay idle.
      if (mainFlag && callDepth == 0) StartNextEvent();
      if (!IsRunning()) return;
    }
    PublishLocation(*this);
    // Marks that commands ran, so `StartNextEvent` re-evaluates the map's event pages before
    // picking the next event.
    InterpreterFrame.pageRefreshRequest = true;
    InterpreterFrame.currentInterpreter = this;
    // False means the command wants the frame to end here. True loops back so the waits are
    // checked again and the counter moves past the yielding command.
    if (!ExecuteCommands()) return;
    if (host.SceneMode() <= 0) return;
    // Commands set this when they read outside the database. It is reported once with this
    // interpreter's location and then cleared.
    if (DatabaseReadError >= 1) {
      ShowErrorMessage(FormatText(LocalizeText("Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました"),
                                  mapEventId, commonEventId, programCounter),
                       "", "");
      DatabaseReadError = 0;
    }
    if (host.LoadedThisFrame()) return;
    ++programCounter;
  }
}

void Game_EventInterpreter::StartNextEvent() {
  Interpreter_MapSeam& map = MapSeam();
  // Priority order: a requested common event, then a map event's start request, then the first
  // auto-run common event whose condition holds.
  if (InterpreterFrame.pageRefreshRequest) map.RefreshEventPages();

  const int32_t requested = InterpreterFrame.requestedCommonEvent;
  if (requested >= 0) {
    InterpreterFrame.requestedCommonEvent = -1;
    // An out-of-range request is dropped but still cleared, and no other event is tried this time.
    if (static_cast<size_t>(requested) < CommonEventTable.size()) {
      StartOwnList(CommonEventTable[static_cast<size_t>(requested)].commands, mapEventId, requested);
    }
    return;
  }

  int32_t eventId = -1;
  std::vector<Game_EventCommand> commands;
  if (map.TakeNextEventStart(eventId, commands)) {
    StartOwnList(std::move(commands), eventId, -1);
    return;
  }

  for (const Game_CommonEvent& event : autoRunList) {
    // The start operator sits in the flag bits above bit 3.
    if (CompareByStartOperator(event.conditionFlags >> 4, GetVariable(event.conditionVariable),
                               event.conditionValue)) {
      StartOwnList(event.commands, -1, event.id);
      return;
    }
  }
}

bool Game_EventInterpreter::ExecuteCommands() {
  // Steps back one command because the loop increments first. For example, after `Update` advanced
  // the counter to 11, the loop runs command 11 again rather than skipping it.
  programCounter -= 1;
  if (InterpreterFrame.stepCounter >= kInterpreterStepLimit) return true;
  Interpreter_HostSeam& host = HostSeam();
  for (;;) {
    // Stops before advancing; `Update`'s increment then restores the counter it started with.
    if (host.RestartPending()) return true;
    ++programCounter;
    RunningCommand.line = programCounter;
    const std::vector<Game_EventCommand>* list = RunningList();
    // A list without an end command, a jump past the end or a vanished common event ends the event as -1 does.
    if (list == nullptr || programCounter < 0 || static_cast<size_t>(programCounter) >= list->size()) {
      EndEvent();
      return true;
    }
    const Game_EventCommand& command = (*list)[static_cast<size_t>(programCounter)];
    const int32_t code = command.Arg(0);
    if (const CommandEntry* entry = FindCommand(code); entry != nullptr) {
      const CommandResult result = entry->handler(*this);
      // Only handler-kind entries can stop the run; other kinds, and codes with no entry, fall
      // through to the next command.
      if (entry->kind == CommandKind::Handler && result != CommandResult::Continue) {
        return result == CommandResult::YieldTrue;
      }
    }
    // When the counter reaches 5,000,000 here, `Update`'s next pass takes it to 5,000,001 and
    // reports the suspected endless loop.
    if (++InterpreterFrame.stepCounter >= kInterpreterStepLimit) return true;
  }
}

void Game_EventInterpreter::EndEvent() {
  runningKind = RunningListKind::None;
  runningCommonEvent = -1;
  // Set to -1 so that `Update`'s increment leaves it at 0 for the next event.
  programCounter = -1;
  loopIndents.clear();
  loopCounts.clear();
  if (HostSeam().RestartPending()) return;
  // On a failed release the interpreter keeps its map-event ID.
  if (mainFlag && callDepth == 0 && mapEventId >= 0 && MapSeam().ReleaseEvent(mapEventId)) mapEventId = -1;
}

void Game_EventInterpreter::SkipToBranchEnd() {
  const auto* list = RunningList();
  if (list == nullptr) return;
  const uint8_t indent = Indent();
  // Searches for the next command with the current indent. For example, with the counter at 4 at
  // indent 1 and command 7 the next at indent 1, the counter becomes 6, so the dispatcher's
  // increment runs 7.
  for (size_t i = static_cast<size_t>(programCounter) + 1; i < list->size(); ++i) {
    if ((*list)[i].indent == indent) {
      programCounter = static_cast<int32_t>(i) - 1;
      return;
    }
  }
  // No command at this indent: the walk leaves the list, and the dispatcher ends the event.
  programCounter = static_cast<int32_t>(list->size()) - 1;
}

int32_t Game_EventInterpreter::ResolveCharacter(int32_t operand) {
  const int32_t v = ReadOperand(operand);
  Interpreter_MapSeam& map = MapSeam();
  // -2 to -7 are the player and followers; -1 means this interpreter's own map event, which yields
  // no character when `mapEventId` is -1.
  if (v < -7) return kNoCharacter;
  if (v <= -2) return map.CharacterExists(v) ? v : kNoCharacter;
  const int32_t eventId = v == -1 ? mapEventId : v;
  if (eventId < 0) return kNoCharacter;
  return map.CharacterExists(eventId) ? eventId : kNoCharacter;
}
