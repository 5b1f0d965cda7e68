// What the interpreter and the variable store need of the areas above them (the map state and characters, the
// shell's scene state, key-input handles, system variables, the debug log window). Each upper area derives from
// its seam and installs an instance at start-up; until then the defaults below answer as "nothing there": no map,
// no characters, scene mode 1, no restart, inputs that end as cancelled, system variables 0.
#pragma once

#include "runtime/data/event_records.h"

#include <cstdint>
#include <string>
#include <vector>

// The map state and its characters, as the interpreter and the variable store reach them. Character IDs are
// `Game_Character` IDs: -2 the player, -3 to -7 followers 0 to 4, 0 and above map events.
class Interpreter_MapSeam {
 public:
  virtual ~Interpreter_MapSeam() = default;

  // The loaded map's number, -1 when none.
  virtual int32_t CurrentMapNumber() { return -1; }
  // `Game_MapState::RefreshEventPages`.
  virtual void RefreshEventPages() {}
  // Asks for that re-evaluation at the map state's next event update (variables a page condition reads changed).
  virtual void RequestPageRefresh() {}
  // Starts the temporary erase of map event `eventId` over `frames` frames (0: invisible at once). False when the
  // event is not on the current map.
  virtual bool EraseEvent(int32_t eventId, int32_t frames) { (void)eventId, (void)frames; return false; }
  // The page count of map event `eventId` and a copy of page `page`'s commands (`page` < 0: the current page's,
  // empty when it has none). False when the event is not on the current map or the page does not exist.
  virtual bool EventPageCommands(int32_t eventId, int32_t page, std::vector<Game_EventCommand>& commands) {
    (void)eventId, (void)page, (void)commands;
    return false;
  }
  // The first map event in list order whose start request is set and that is not being erased: starts it (clears
  // the request unless its trigger is auto-run, turns it toward the player once) and gives its ID and a copy of
  // its current page's commands. False when none wants to start.
  virtual bool TakeNextEventStart(int32_t& eventId, std::vector<Game_EventCommand>& commands) {
    (void)eventId, (void)commands;
    return false;
  }
  // The end of an event started by the main interpreter: turns the event back. False when the event is not on the
  // current map (the interpreter then keeps its map-event ID).
  virtual bool ReleaseEvent(int32_t eventId) { (void)eventId; return false; }
  // Command 211: sets the start request of map event `eventId` when it exists, `page` is below its page count,
  // its current page has a command and it is not being erased.
  virtual void RequestEventStart(int32_t eventId, int32_t page) { (void)eventId, (void)page; }
  virtual bool CharacterExists(int32_t characterId) { (void)characterId; return false; }
  // The character's move-route command route is running (`forcedRoute`).
  virtual bool CharacterRouteRunning(int32_t characterId) { (void)characterId; return false; }
  // Any route of the player, the followers or the map events is running.
  virtual bool AnyRouteRunning() { return false; }
  // The map's remaining scroll distance in x or y is above 0.
  virtual bool ScrollRunning() { return false; }
  // Followers that are shown (the party's size beyond the player).
  virtual int32_t ShownFollowerCount() { return 0; }
  // Attribute digit `attribute` (0-8) of a character; false when the character does not exist.
  virtual bool ReadAttribute(int32_t characterId, int32_t attribute, int32_t& value) {
    (void)characterId, (void)attribute, (void)value;
    return false;
  }
  virtual void WriteAttribute(int32_t characterId, int32_t attribute, int32_t value) {
    (void)characterId, (void)attribute, (void)value;
  }
  // Attribute 9: the graphic file name; false when the character does not exist.
  virtual bool ReadGraphicName(int32_t characterId, std::string& name) { (void)characterId, (void)name; return false; }
  virtual void WriteGraphicName(int32_t characterId, std::string name) { (void)characterId, (void)name; }
};

// The shell and the game-wide state: scene mode, restart and load flags, the frame's start, key-input handles,
// system variables and strings, random numbers, the debug log window.
class Interpreter_HostSeam {
 public:
  virtual ~Interpreter_HostSeam() = default;

  // 1 map, 0 return to the title, -1 end the program.
  virtual int32_t SceneMode() { return 1; }
  virtual void SetSceneMode(int32_t mode) { (void)mode; }
  // A restart of the game state is pending.
  virtual bool RestartPending() { return false; }
  // A saved game was loaded during this frame.
  virtual bool LoadedThisFrame() { return false; }
  // A screen transition is running and was set to be waited for.
  virtual bool TransitionWaitRunning() { return false; }
  // A screen transition is running.
  virtual bool TransitionRunning() { return false; }
  // Marks the screen frozen and keeps a copy of the whole draw screen for the next transition.
  virtual void FreezeScreen() {}
  // Microsecond tick of the frame's start and of now.
  virtual int64_t FrameStartTick() { return 0; }
  virtual int64_t NowTick() { return 0; }
  // Key-input handles of string inputs: 0 still editing, 1 accepted, 2 cancelled.
  virtual int32_t GetKeyInputState(int32_t handle) { (void)handle; return 2; }
  virtual std::string GetKeyInputText(int32_t handle) { (void)handle; return {}; }
  virtual void FreeKeyInputHandle(int32_t handle) { (void)handle; }
  virtual void ClearStringInputActive() {}
  // System variables and strings.
  virtual int32_t GetSystemVariable(int32_t number) { (void)number; return 0; }
  virtual void SetSystemVariable(int32_t number, int32_t value) { (void)number, (void)value; }
  virtual std::string GetSystemString(int32_t number) { (void)number; return {}; }
  virtual void SetSystemString(int32_t number, std::string text) { (void)number, (void)text; }
  // The next value of the game's random generator (1 to 2,000,000,000), and its seed.
  virtual int32_t NextRandom() { return 1; }
  virtual int32_t RandomSeed() { return 0; }
  // Keeps the window answering during long work.
  virtual void ProcessWindowMessages() {}
  // The main window's title.
  virtual void SetWindowTitle(const std::string& title) { (void)title; }
  // The settings file lets message texts go to the clipboard ("ClipBoard_Use" and "MainText_to_ClipBoard").
  virtual bool MessageTextsToClipboard() { return false; }
  // The debug log window.
  virtual bool DebugLogOpen() { return false; }
  virtual void AppendDebugLog(const std::string& line) { (void)line; }
  virtual void ClearDebugLog() {}
};

// The installed seams (the defaults above when nothing was installed). Installing null restores the default.
Interpreter_MapSeam& MapSeam();
Interpreter_HostSeam& HostSeam();
void InstallMapSeam(Interpreter_MapSeam* seam);
void InstallHostSeam(Interpreter_HostSeam* seam);

// System variable numbers the interpreter writes itself.
inline constexpr int32_t kSystemVariableStringInputState = 39;
inline constexpr int32_t kSystemVariableRestartCause = 120;
