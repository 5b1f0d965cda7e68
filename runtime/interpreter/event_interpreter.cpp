/*
 * Copies, moves, destroys and resets an interpreter, and reads the command at its program counter.
 * The running list is never stored as an address: `RunningList` resolves it from `runningKind` on
 * each call, `CurrentCommand` bounds-checks the program counter against it, and `Arg`, `ArgCount`,
 * `Text` and `Indent` read through it, giving 0 or "" when there is no command. Copy and move both
 * finish with `ReattachChildren` so each direct child names this object as its parent. A move also
 * hands over the frame's current-interpreter pointer and the message window's link, and the
 * destructor clears them. `StartOwnList` and `StartCommonEventInPlace` each call `ClearExecution`
 * before setting up the new run.
 */
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/message_window_seam.h"

#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"

#include "runtime/text/text_code_expansion.h"

#include <utility>

Game_EventInterpreter::Game_EventInterpreter() = default;

// Members first take their default initializers and are then overwritten by the copy assignment,
// which also re-points the copied children.
Game_EventInterpreter::Game_EventInterpreter(const Game_EventInterpreter& other) { *this = other; }

// The move assignment runs on this freshly built object, so `other` is left with string-input
// handle 0 and only this object's destructor can abandon the input.
Game_EventInterpreter::Game_EventInterpreter(Game_EventInterpreter&& other) noexcept { *this = std::move(other); }

// Every member is copied; the children then name this copy as their parent. The running list needs no
// re-pointing: it is held as "own list" or "common event n", which means this copy's own list.
Game_EventInterpreter& Game_EventInterpreter::operator=(const Game_EventInterpreter& other) {
  if (this == &other) return *this;
  mainFlag = other.mainFlag;
  callDepth = other.callDepth;
  programCounter = other.programCounter;
  messageWait = other.messageWait;
  moveWait = other.moveWait;
  keyInputWait = other.keyInputWait;
  startMapId = other.startMapId;
  mapEventId = other.mapEventId;
  commonEventId = other.commonEventId;
  waitFrames = other.waitFrames;
  // The vector copy builds each child with the copy constructor, which re-points that child's own
  // children. `ReattachChildren` below fixes the direct children, which still name `other`.
  children = other.children;
  // The copy names the same parent as the source. A holder that takes this copy into its
  // `children` re-points it through its own `ReattachChildren`.
  parent = other.parent;
  branchResults = other.branchResults;
  runningKind = other.runningKind;
  runningCommonEvent = other.runningCommonEvent;
  ownList = other.ownList;
  autoRunList = other.autoRunList;
  loopIndents = other.loopIndents;
  loopCounts = other.loopCounts;
  keyInputResults[0] = other.keyInputResults[0];
  keyInputResults[1] = other.keyInputResults[1];
  stringInputHandle = other.stringInputHandle;
  stringInputTarget = other.stringInputTarget;
  stringInputText = other.stringInputText;
  stringInputNoCancel = other.stringInputNoCancel;
  keyInputOption = other.keyInputOption;
  downloadWait = other.downloadWait;
  waitedCharacter = other.waitedCharacter;
  parallelFlag = other.parallelFlag;
  returnDestination = other.returnDestination;
  returnSource = other.returnSource;
  scrollWait = other.scrollWait;
  // This must come after `children` is assigned, or it would re-point the old elements.
  ReattachChildren();
  return *this;
}

// A move takes the string-input handle over, so that only one of the two ends the input.
Game_EventInterpreter& Game_EventInterpreter::operator=(Game_EventInterpreter&& other) noexcept {
  if (this == &other) return *this;
  mainFlag = other.mainFlag;
  callDepth = other.callDepth;
  programCounter = other.programCounter;
  messageWait = other.messageWait;
  moveWait = other.moveWait;
  keyInputWait = other.keyInputWait;
  startMapId = other.startMapId;
  mapEventId = other.mapEventId;
  commonEventId = other.commonEventId;
  waitFrames = other.waitFrames;
  // The moved elements keep `other` as their parent until `ReattachChildren` runs below.
  children = std::move(other.children);
  parent = other.parent;
  branchResults = other.branchResults;
  runningKind = other.runningKind;
  runningCommonEvent = other.runningCommonEvent;
  ownList = std::move(other.ownList);
  autoRunList = std::move(other.autoRunList);
  loopIndents = std::move(other.loopIndents);
  loopCounts = std::move(other.loopCounts);
  keyInputResults[0] = other.keyInputResults[0];
  keyInputResults[1] = other.keyInputResults[1];
  // `std::exchange` leaves 0 in `other`, so its destructor skips `AbandonStringInput`.
  stringInputHandle = std::exchange(other.stringInputHandle, 0);
  stringInputTarget = other.stringInputTarget;
  stringInputText = std::move(other.stringInputText);
  stringInputNoCancel = other.stringInputNoCancel;
  keyInputOption = other.keyInputOption;
  downloadWait = other.downloadWait;
  waitedCharacter = other.waitedCharacter;
  parallelFlag = other.parallelFlag;
  returnDestination = other.returnDestination;
  returnSource = other.returnSource;
  scrollWait = other.scrollWait;
  ReattachChildren();
  // The location text follows the interpreter it names when a vector of interpreters moves.
  if (InterpreterFrame.currentInterpreter == &other) InterpreterFrame.currentInterpreter = this;
  // So does the window that will release it.
  MessageWindow().Follow(other, *this);
  return *this;
}

Game_EventInterpreter::~Game_EventInterpreter() {
  // Writes the kept text to the target before the object goes away. The handle is 0 in a
  // moved-from interpreter, so a move never ends the input twice.
  if (stringInputHandle != 0) AbandonStringInput();
  // A destroyed interpreter (an ended child, a parallel run of a map left behind) is never read again: the location
  // text falls back to the last published location.
  if (InterpreterFrame.currentInterpreter == this) InterpreterFrame.currentInterpreter = nullptr;
  MessageWindow().Forget(*this);
}

// Only direct children are touched. Deeper levels were fixed when each child was itself copied or
// moved.
void Game_EventInterpreter::ReattachChildren() {
  for (auto& child : children) {
    child.parent = this;
    // A child's own children were re-pointed when it was copied or moved into place.
  }
}

// An open input ends as a cancel does: the kept text goes to the target unchanged.
void Game_EventInterpreter::AbandonStringInput() {
  Interpreter_HostSeam& host = HostSeam();
  // The host is told first: the active flag is cleared, the handle is freed and the state field is
  // set to -1. Then the local handle and no-cancel flag are zeroed.
  host.ClearStringInputActive();
  host.FreeKeyInputHandle(stringInputHandle);
  host.WriteSystemField(kSystemVariableStringInputState, -1);
  stringInputHandle = 0;
  stringInputNoCancel = 0;
  // Goes through `StoreStringOperand`, so a relative target id is mapped with this interpreter's
  // map event and common event.
  StoreStringOperand(stringInputTarget, stringInputText);
}

// `gatherAutoRun` makes this the main interpreter. It rebuilds `autoRunList` by copying, by value,
// each common event whose low four condition-flag bits equal 1.
void Game_EventInterpreter::Reset(bool gatherAutoRun) {
  stringInputHandle = 0;  // forgotten, not freed: the library's handles were released with the old game
  callDepth = 0;
  mainFlag = gatherAutoRun;
  if (gatherAutoRun) {
    autoRunList.clear();
    for (const Game_CommonEvent& event : CommonEventTable) {
      if ((event.conditionFlags & 0x0F) == 1) autoRunList.push_back(event);
    }
  }
  // `ClearExecution` does not touch `programCounter`, `ownList`, `callDepth` or `mainFlag`, so
  // these keep the values set above.
  ClearExecution();
}

// Leaves `programCounter`, `ownList`, `autoRunList`, the string-input fields, `downloadWait`,
// `waitedCharacter`, `parallelFlag` and `scrollWait` as they are. Clearing `children` destroys
// each child, and a child's destructor abandons its own open string input.
void Game_EventInterpreter::ClearExecution() {
  startMapId = 0;
  mapEventId = -1;
  commonEventId = -1;
  messageWait = false;
  moveWait = false;
  keyInputWait = false;
  waitFrames = 0;
  runningKind = RunningListKind::None;
  runningCommonEvent = -1;
  children.clear();
  // Only indices 0 to 49 of the 500 branch results are zeroed. Indices 50 and above survive.
  for (int32_t i = 0; i < kClearedBranchResults; ++i) branchResults[static_cast<size_t>(i)] = 0;
  loopIndents.clear();
  loopCounts.clear();
  keyInputResults[0] = 0;
  keyInputResults[1] = 0;
  returnDestination = 0;
  returnSource = 0;
}

void Game_EventInterpreter::StartOwnList(std::vector<Game_EventCommand> commands, int32_t mapEvent,
                                         int32_t commonEvent) {
  // The list moves in before `ClearExecution`, which leaves `ownList` alone, so the new commands
  // survive the clear.
  ownList = std::move(commands);
  ClearExecution();
  startMapId = MapSeam().CurrentMapNumber();
  runningKind = RunningListKind::OwnList;
  mapEventId = mapEvent;
  commonEventId = commonEvent;
  programCounter = 0;
}

// No commands are copied. `RunningList` looks up `CommonEventTable[commonEvent]` at each use, so a
// table that grows or is replaced is seen at once. An index outside the table makes every accessor
// give nothing.
void Game_EventInterpreter::StartCommonEventInPlace(int32_t commonEvent, int32_t mapEvent) {
  ClearExecution();
  startMapId = MapSeam().CurrentMapNumber();
  runningKind = RunningListKind::CommonEvent;
  runningCommonEvent = commonEvent;
  mapEventId = mapEvent;
  commonEventId = commonEvent;
  programCounter = 0;
}

const std::vector<Game_EventCommand>* Game_EventInterpreter::RunningList() const {
  switch (runningKind) {
    case RunningListKind::OwnList:
      return &ownList;
    case RunningListKind::CommonEvent:
      // For example, `runningCommonEvent` 7 with a table of 5 events gives null, and so does -1.
      if (runningCommonEvent >= 0 && static_cast<size_t>(runningCommonEvent) < CommonEventTable.size()) {
        return &CommonEventTable[static_cast<size_t>(runningCommonEvent)].commands;
      }
      return nullptr;
    case RunningListKind::None:
      break;
  }
  return nullptr;
}

const Game_EventCommand* Game_EventInterpreter::CurrentCommand() const {
  const auto* list = RunningList();
  // A counter of -1 (the event ended) or one equal to the list size both give null.
  if (list == nullptr || programCounter < 0 || static_cast<size_t>(programCounter) >= list->size()) return nullptr;
  return &(*list)[static_cast<size_t>(programCounter)];
}

int32_t Game_EventInterpreter::Arg(size_t n) const {
  const Game_EventCommand* command = CurrentCommand();
  return command != nullptr ? command->Arg(n) : 0;
}

size_t Game_EventInterpreter::ArgCount() const {
  const Game_EventCommand* command = CurrentCommand();
  return command != nullptr ? command->args.size() : 0;
}

const std::string& Game_EventInterpreter::Text(size_t k) const {
  // The static empty string outlives the call, so the returned reference is valid even when the
  // command lacks text k.
  static const std::string kNone;
  const Game_EventCommand* command = CurrentCommand();
  return command != nullptr && k < command->texts.size() ? command->texts[k] : kNone;
}

std::string Game_EventInterpreter::ExpandText(std::string text, bool valuesOnly) const {
  // The running event's map event, common event and start map are passed, so self-variable codes
  // name this event even if the current map changed since the start.
  return ExpandTextCodes(std::move(text), mapEventId, commonEventId, startMapId, valuesOnly, false, nullptr, nullptr,
                         false);
}

uint8_t Game_EventInterpreter::Indent() const {
  // The indent selects the slot in `branchResults` that the branch commands use; with no command
  // this gives slot 0.
  const Game_EventCommand* command = CurrentCommand();
  return command != nullptr ? command->indent : 0;
}
