// The execution context of one running list of event commands: the main interpreter of the system state, the
// interpreter of each parallel common event and of each parallel map-event page, and every child an event call
// creates. It holds the program counter, the waits that make `Update` stop and resume across frames, the
// per-indent branch results, the loop stacks, an open string input and the caller/child link.
//
// The running list is held as "own list" or "common event n" (never as a pointer) and the current command as the
// program counter: the vectors that own those lists grow and move (map events, imported common events), and an
// interpreter copied into a save state must not point into the one it was copied from.
#pragma once

#include "runtime/data/event_records.h"
#include "runtime/data/common_event_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Where the running list lives.
enum class RunningListKind : uint8_t {
  None,         // idle
  OwnList,      // `ownList`: a copied map-event page or a started common event
  CommonEvent,  // `CommonEventTable[runningCommonEvent].commands`, run in place (called and parallel events)
};

inline constexpr int32_t kBranchResultCount = 500;
// Branch results from this index on survive `ClearExecution`.
inline constexpr int32_t kClearedBranchResults = 50;
// A case of the branch at this indent was already entered.
inline constexpr int32_t kBranchTaken = -100;
inline constexpr int32_t kNoWaitedCharacter = -1000;
// Repetitions of an endless loop before its loop end lets it go.
inline constexpr int32_t kEndlessLoopCount = 2000000000;

// What a command handler tells the dispatcher.
enum class CommandResult : uint8_t {
  Continue,    // go on with the next command in the same pass
  YieldTrue,   // the pass ends; `Update` advances past the command and checks the waits again this frame
  YieldFalse,  // the pass ends; the same command runs again next frame
};

class Game_EventInterpreter {
 public:
  bool mainFlag = false;
  int32_t callDepth = 0;
  int32_t programCounter = -1;  // index into the running list; -1 after the event ended
  bool messageWait = false;
  bool moveWait = false;
  bool keyInputWait = false;
  int32_t startMapId = 0;
  int32_t mapEventId = -1;
  int32_t commonEventId = -1;
  int32_t waitFrames = 0;  // 1/60 s; loses the frame-time unit each frame
  std::vector<Game_EventInterpreter> children;  // at most one
  Game_EventInterpreter* parent = nullptr;     // kept pointing at the holder through every copy and move
  std::array<int32_t, kBranchResultCount> branchResults{};
  RunningListKind runningKind = RunningListKind::None;
  int32_t runningCommonEvent = -1;  // with RunningListKind::CommonEvent
  std::vector<Game_EventCommand> ownList;
  std::vector<Game_CommonEvent> autoRunList;
  std::vector<int32_t> loopIndents;
  std::vector<int32_t> loopCounts;  // as many entries as loopIndents
  int32_t keyInputResults[2] = {0, 0};
  int32_t stringInputHandle = 0;  // key-input handle of an open string input, 0 none
  int32_t stringInputTarget = 0;
  std::string stringInputText;
  int32_t stringInputNoCancel = 0;
  int32_t keyInputOption = 0;
  int32_t downloadWait = 0;  // the download ticket waited for (runtime/services/download_tickets.h), 0 none
  int32_t waitedCharacter = kNoWaitedCharacter;
  int32_t parallelFlag = 0;
  int32_t returnDestination = 0;  // variable ID, already mapped; 0: no return value awaited
  int32_t returnSource = 0;       // absolute common-event self variable holding the callee's return value
  bool scrollWait = false;

  Game_EventInterpreter();
  Game_EventInterpreter(const Game_EventInterpreter& other);
  Game_EventInterpreter(Game_EventInterpreter&& other) noexcept;
  Game_EventInterpreter& operator=(const Game_EventInterpreter& other);
  Game_EventInterpreter& operator=(Game_EventInterpreter&& other) noexcept;
  // An open string input is ended as a cancel does: its kept text goes to its target.
  ~Game_EventInterpreter();

  // Lifecycle.
  void Reset(bool gatherAutoRun);
  void ClearExecution();

  // The per-frame run.
  void Update();
  void StartNextEvent();
  bool ExecuteCommands();
  void EndEvent();
  void SkipToBranchEnd();
  // The character an operand names: -2 the player, -3 to -7 followers 0 to 4, 0 and above a map event of the
  // current map, as a character ID (`Game_Character` IDs); kNoCharacter when it names nothing.
  int32_t ResolveCharacter(int32_t operand);

  // Starting lists.
  void StartOwnList(std::vector<Game_EventCommand> commands, int32_t mapEvent, int32_t commonEvent);
  void StartCommonEventInPlace(int32_t commonEvent, int32_t mapEvent);

  // The running list, resolved now (null when idle or when the common event it names no longer exists).
  const std::vector<Game_EventCommand>* RunningList() const;
  bool IsRunning() const { return runningKind != RunningListKind::None; }
  // The command at the program counter, or null when the counter is outside the list.
  const Game_EventCommand* CurrentCommand() const;
  // Argument accessors of the current command: integer n (0 is the code) and string k; a command that lacks the
  // argument gives 0 or "".
  int32_t Arg(size_t n) const;
  size_t ArgCount() const;
  const std::string& Text(size_t k) const;
  uint8_t Indent() const;
  // A text with its text codes expanded for the running event ("\self[" and "\cself[" name it); with
  // `valuesOnly`, display codes stay as written.
  std::string ExpandText(std::string text, bool valuesOnly = false) const;

  // Operands (relative ranges mapped for this interpreter, the watch log written).
  int32_t ReadOperand(int32_t variableId);
  // The operand that integer n of the current command names, read.
  int32_t ArgOperand(size_t n) { return ReadOperand(Arg(n)); }
  std::string ReadStringOperand(int32_t variableId);
  void StoreOperand(int32_t variableId, int32_t value);
  void StoreStringOperand(int32_t variableId, std::string text);

  // Leaves the innermost loop: the command after its loop end runs next.
  void CommandLoopBreak();

 private:
  void ReattachChildren();
  void AbandonStringInput();
  bool FinishStringInput();  // false: still editing
  void HandBackReturnValue();
};

inline constexpr int32_t kNoCharacter = -1000000;

// The absolute identifier a relative one stands for, with the given map event and common event.
int32_t MapOperandId(int32_t variableId, int32_t mapEventId, int32_t commonEventId, bool mapSelfRange);
