// What the interpreter and the variable store need of the areas above them (the map state and characters, the
// shell's scene state, key-input handles, system variables, the debug log window). Each upper area derives from
// its seam and installs an instance at start-up; until then the defaults below answer as "nothing there": no map,
// no characters, scene mode 1, no restart, inputs that end as cancelled, system variables 0.
#pragma once

#include "runtime/data/event_records.h"
#include "runtime/services/download_tickets.h"

#include <cstdint>
#include <string>
#include <vector>

class Game_EventInterpreter;

// The map as the scroll and position queries need it.
struct Interpreter_MapGeometry {
  int32_t width = 0;  // tiles
  int32_t height = 0;
  bool loopsHorizontally = false;
  bool loopsVertically = false;
  int32_t scrollX = 0;  // quarter pixels
  int32_t scrollY = 0;
};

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

  // --- what the system variables read and change on the map
  // The map's size in tiles (0 x 0 while none is loaded), its loop flags and its scroll position in quarter
  // pixels.
  virtual Interpreter_MapGeometry Geometry() { return {}; }
  virtual void SetScrollQuarterPixels(bool vertical, int32_t value) { (void)vertical, (void)value; }
  // The player stands between two cells (also kept as its moving flag).
  virtual bool PlayerBetweenCells() { return false; }
  // The fog's (fog) or the panorama's number setting changed: the layer takes it at once when the scene exists.
  virtual void ChangeLayerGraphic(bool fog) { (void)fog; }
  // The layer's file name and its mark that the layer is to be loaded from it.
  virtual std::string LayerText(bool fog) { (void)fog; return {}; }
  virtual void SetLayerText(bool fog, std::string text) { (void)fog, (void)text; }

  // --- the variable operation+'s queries
  // Attribute `attribute` of a character; false when the character does not exist.
  virtual bool QueryCharacter(int32_t characterId, int32_t attribute, int32_t& value) {
    (void)characterId, (void)attribute, (void)value;
    return false;
  }
  // Position query `query` at (x, y), in half cells or in tiles.
  virtual int32_t QueryPosition(int32_t x, int32_t y, bool halfCells, int32_t query) {
    (void)x, (void)y, (void)halfCells, (void)query;
    return 0;
  }
  // The size of the map's tile layers in tiles.
  virtual void LayerSize(int32_t& width, int32_t& height) { width = height = 0; }
  // The smallest ID of the map events under the mouse at game-screen pixel (x, y); -1 when none.
  virtual int32_t EventUnderPoint(int32_t x, int32_t y) { (void)x, (void)y; return -1; }
  virtual int32_t TileSetNumber() { return 0; }
  virtual int32_t EventCount() { return 0; }

  // --- the string operation's queries
  // The map event named `name` in the current map's name table; -1 when none.
  virtual int32_t EventIdByName(const std::string& name) { (void)name; return -1; }
  // The name of the (last) map event with this ID; false when none.
  virtual bool EventName(int32_t eventId, std::string& name) { (void)eventId, (void)name; return false; }
  // File name `index` (0-31) of the current tile set; false when there is none.
  virtual bool TileFileName(int32_t index, std::string& name) { (void)index, (void)name; return false; }
  // The graphic of the map event at position `index` of the event list: "<TILE>" and its chip number + 32, or its
  // graphic file names joined by "\n"; false when the position is outside the list.
  virtual bool EventGraphicText(int32_t index, std::string& text) { (void)index, (void)text; return false; }
};

// The one mark that a string input exists anywhere in the program.
extern bool StringInputActive;

// What the download command hands to the shell's download worker.
struct Interpreter_DownloadRequest {
  std::string url;
  std::string target;         // relative to the game folder; already checked
  bool textOnly = false;      // flag bit 0
  int32_t resultVariable = 0;
  int32_t waitTicket = 0;     // a pending download ticket, 0 when nobody waits
  bool post = false;
  std::string body;
  bool convert = true;        // the downloaded text goes from the game's character set to UTF-8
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
  // Microsecond tick of the frame's start and of now.
  virtual int64_t FrameStartTick() { return 0; }
  virtual int64_t NowTick() { return 0; }
  // Key-input handles of string inputs: 0 still editing, 1 accepted, 2 cancelled.
  virtual int32_t GetKeyInputState(int32_t handle) { (void)handle; return 2; }
  virtual std::string GetKeyInputText(int32_t handle) { (void)handle; return {}; }
  virtual void FreeKeyInputHandle(int32_t handle) { (void)handle; }
  virtual void ClearStringInputActive() { StringInputActive = false; }
  // The fields behind the kept system variables and system strings, by number: the system state's (the store
  // being asked answers from its own system state) and the shell's program-wide ones (75 and 83 the clock mode
  // and offset, 120 the restart cause; texts 20 and 21 the proxy settings, 25 the last message, 54 the last
  // error message). False when the number has no field or the store has no system state; writes to such a
  // number are dropped.
  virtual bool ReadSystemField(int32_t number, int32_t& value) { (void)number, (void)value; return false; }
  virtual void WriteSystemField(int32_t number, int32_t value) { (void)number, (void)value; }
  virtual bool ReadSystemText(int32_t number, std::string& text) { (void)number, (void)text; return false; }
  virtual void WriteSystemText(int32_t number, std::string text) { (void)number, (void)text; }

  // --- the live game behind the other system variables and strings
  // The variable store now asked is the live one (false while a save slot's store is read or written).
  virtual bool LiveStore() { return true; }
  // The main interpreter of the live system state; null when there is none.
  virtual const Game_EventInterpreter* MainInterpreter() { return nullptr; }
  // Key configuration entry 0-2 (decide, cancel, sub) of the keyboard or the pad, of the live system state.
  virtual int32_t GetKeyConfigCode(int32_t entry, bool keyboard) { (void)entry, (void)keyboard; return 0; }
  virtual void SetKeyConfigCode(int32_t code, int32_t entry, bool keyboard) { (void)code, (void)entry, (void)keyboard; }
  virtual std::string KeyConfigName(int32_t entry, bool keyboard) { (void)entry, (void)keyboard; return {}; }
  // The frame skip level (clamped 0-2) into the live state, the settings and the frame step.
  virtual void ApplyFrameSkip(int32_t level) { (void)level; }
  // The download figures 43-48 and 51 and the abort; until downloads exist: no download ran.
  virtual int32_t DownloadFigure(int32_t number) { return number == 44 || number == 48 || number == 51 ? -1 : 0; }
  virtual void AbortDownload() {}
  // Mouse confinement: switchable (69) and on (70).
  virtual bool MouseConfinable() { return false; }
  virtual bool MouseConfined() { return false; }
  // Moves the pointer to a client position of the window; shows (1) or hides (0) it over the window.
  virtual void SetMouseClientPos(int32_t x, int32_t y) { (void)x, (void)y; }
  virtual void SetMouseCursorShow(int32_t show) { (void)show; }
  virtual bool WindowActive() { return true; }
  // Seconds since the epoch, for the clock variables.
  virtual int64_t ClockSeconds();
  // The system's millisecond tick count.
  virtual uint32_t TickCount() { return 0; }
  virtual void SetRandomSeed(int32_t seed) { (void)seed; }
  virtual bool HardwareRendering() { return false; }
  // The text renderer's cached fonts are dropped (the font thickness changed).
  virtual void ResetFontHandleCache() {}
  // Sound of kind 0 (BGM) or 1 (BGS): the volume written to 95/97, the correction written to 100/101 (already
  // at least 0) and the tempo or frequency written to 96/98. `live` is false for a store of a saved game.
  virtual void SetSoundVolume(int32_t kind, int32_t volume) { (void)kind, (void)volume; }
  virtual void SetSoundCorrection(int32_t kind, int32_t correction, bool live) { (void)kind, (void)correction, (void)live; }
  virtual void SetSoundTempo(int32_t kind, int32_t percent) { (void)kind, (void)percent; }
  // The window's scale rate (1.0 when unknown), its scale in percent, its mode (0 window, 1 maximised, 2 full
  // screen).
  virtual double WindowScaleRate() { return 1.0; }
  // The client size of a full-screen window (the largest the window may grow to).
  virtual void DesktopSize(int32_t& width, int32_t& height) { width = 1920, height = 1080; }
  virtual void SetWindowScalePercent(int32_t percent) { (void)percent; }
  virtual void SetWindowMode(int32_t mode) { (void)mode; }
  virtual int32_t WindowMode() { return 0; }

  // --- the variable operation+'s and the string operation's queries
  // A place move of the player is pending: its destination map.
  virtual bool PendingMapChange(int32_t& map) { (void)map; return false; }
  // Sound figures 1-6 (list numbers, play positions, lengths).
  virtual int32_t SoundFigure(int32_t number) { return number <= 2 ? -1 : 0; }
  // The length in milliseconds of a sound file loaded as a stream (low 32 bits); -1 when it cannot be loaded.
  virtual int32_t SoundFileLength(const std::string& name) { (void)name; return -1; }
  // Memory figures 22 (the process's working set) and 23 (available physical memory), in MiB.
  virtual int32_t MemoryFigure(int32_t number) { (void)number; return 0; }
  // Information `info` of the shown picture `number`; false when no picture has that number.
  virtual bool PictureInfo(int32_t number, int32_t info, int32_t& value) { (void)number, (void)info, (void)value; return false; }
  // The text of a string picture, else its image file name; false when no picture has that number.
  virtual bool PictureFileName(int32_t number, std::string& name) { (void)number, (void)name; return false; }
  // A string input: the field's font (size, thickness, type) set, the key-input handle made and made the active
  // input with the IME allowed. Returns the handle (non-zero).
  virtual int32_t OpenKeyInput(int32_t maxLength, bool cancelAllowed, int32_t fontSize, int32_t thickness) {
    (void)maxLength, (void)cancelAllowed, (void)fontSize, (void)thickness;
    return 1;
  }
  virtual void SetKeyInputText(int32_t handle, const std::string& text) { (void)handle, (void)text; }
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
  // Starts a download; false when a previous one has not ended (nothing started, the ticket left to the caller).
  // Without a shell nothing is fetched and the wait ends at once.
  virtual bool StartDownload(const Interpreter_DownloadRequest& request) {
    EndDownloadTicket(request.waitTicket);
    return true;
  }
  // The system command's operations on the program: restart it (does not return when it restarts), save the
  // draw screen as a JPEG file, and the per-tile picture table of the system state (grown to `entry` + 1
  // entries when shorter; the tile graphics are refreshed in the next frame).
  virtual void RestartProgram() {}
  virtual void SaveScreenAsJpeg(const std::string& fileName) { (void)fileName; }
  virtual void ResetTilePictures() {}
  virtual void SetTilePicture(int32_t entry, const std::string& fileName, int32_t valueA, int32_t valueB,
                              int32_t valueC, int32_t valueD) {
    (void)entry, (void)fileName, (void)valueA, (void)valueB, (void)valueC, (void)valueD;
  }
};

// The installed seams (the defaults above when nothing was installed). Installing null restores the default.
Interpreter_MapSeam& MapSeam();
Interpreter_HostSeam& HostSeam();
void InstallMapSeam(Interpreter_MapSeam* seam);
void InstallHostSeam(Interpreter_HostSeam* seam);

// System variable numbers the interpreter writes itself.
inline constexpr int32_t kSystemVariableStringInputState = 39;
inline constexpr int32_t kSystemVariableRestartCause = 120;
