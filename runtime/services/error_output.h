// The game's error output while it runs: three lines (the message, then a detail or the location of the running
// event command, then the location or an empty line), appended to the error log, shown in a band over the game
// screen, added to the debug log text and kept as the last-error text; the game waits for the player and goes on.
//
// What the output needs of the areas above this one (the scene state, drawing, input, the debug log window and
// the message pump) it reaches through `ErrorOutputHooks`, which the game installs at start-up. Without hooks
// the lines are still logged, and the call returns at once.
#pragma once

#include <string>

// In the working folder (the game folder); start-up deletes it, every output appends to it.
inline constexpr const char* kErrorLogFileName = "Game_ErrorLog.txt";
inline constexpr const char* kErrorLogSeparator = "--------------------";

// The event command that is running, as the interpreter sets it: -1 for no map event or common event.
struct RunningCommandLocation {
  int mapEvent = -1;
  int commonEvent = -1;
  int line = 0;  // the program counter
};
extern RunningCommandLocation RunningCommand;

// What the player did during one poll of the wait.
struct ErrorWaitInput {
  bool functionKey = false;  // F11 or F12 down
  bool pressed = false;      // decide key or left mouse button newly pressed
  bool held = false;         // decide key or left mouse button held
};

struct ErrorOutputHooks {
  // When set, the three lines go only here: programs that read game data without running a game (tools) tell
  // them their own way and leave the folder they read untouched.
  void (*report)(const std::string& text1, const std::string& text2, const std::string& text3) = nullptr;
  // True when nothing may be output: a title restart is pending or the scene is leaving.
  bool (*suppressed)() = nullptr;
  // The game folder in UTF-8 with "/" separators and a final "/".
  std::string (*gameFolder)() = nullptr;
  bool (*windowCloseRequested)() = nullptr;
  // Draws the three texts in the band over the game screen and presents it.
  void (*drawBand)(const std::string& text1, const std::string& text2, const std::string& text3) = nullptr;
  // Appends one UTF-8 line to the debug log text (converted and ended there).
  void (*appendDebugLog)(const std::string& line) = nullptr;
  void (*storeLastError)(const std::string& text) = nullptr;
  void (*refreshDebugLogWindow)() = nullptr;
  // Pumps window messages once; false when the program is ending.
  bool (*pumpMessages)() = nullptr;
  ErrorWaitInput (*pollInput)() = nullptr;
  void (*handleFunctionKeys)() = nullptr;
  void (*waitMilliSeconds)(int milliSeconds) = nullptr;
  // Leaving the wait: the default font size back to the game's.
  void (*restoreFontSize)() = nullptr;
  // The window is closing: stop the running interpreter for this frame and end the scene loop.
  void (*closeExit)() = nullptr;
};
extern ErrorOutputHooks ErrorOutput;

void ShowErrorMessage(std::string line1, std::string line2, std::string line3);
// True when ShowErrorMessage would show nothing now (a title restart pending, the scene going to the title or
// leaving): a caller that ends the program after its message must show it another way.
bool ErrorMessageSuppressed();

// One entry: the text and a line end. True when the log opened for appending at the first try. A log that cannot
// be opened is never deleted (it may hold the only record of earlier errors): a missing one is created, anything
// else drops the entry.
bool AppendErrorLog(const char* text);

// A text that is too wide for one line of the band is drawn as two halves, cut at the whole character nearest
// below half its length in bytes.
struct TextHalves {
  std::string first;
  std::string second;
};
TextHalves CutTextInHalves(const std::string& text);

// The location line of the debug log text: " -->[" then "MapEv%d/", the catalogue's common-event and line texts.
std::string RunningCommandLocationText(const RunningCommandLocation& location);
