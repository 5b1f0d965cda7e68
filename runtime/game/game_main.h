// The runtime's entry: start-up from the command line to the title restart point, the scene-mode loop, and the
// one way out.
#pragma once

#include <string>

// The program's entry on the main thread: GameMain, then ExitGame. Gives the exit code when a test hook keeps
// ExitGame from ending the process: kFailedStartExitCode after a start-up failure, else 0.
int WinMain(const std::string& commandLine);
// The process's status after a start that failed (a message said why). The Windows program ends with 0 either way;
// here a script or a launcher that starts the game must be able to tell.
constexpr int kFailedStartExitCode = 1;

// Start-up, title restart point and main loop: -1 after a start-up failure already reported, otherwise 0 when
// the main loop ends.
int GameMain(const std::string& commandLine);

// The window title during start-up: -1 the game's title, 0 to 4 the progress gauge.
void ShowStartupProgress(int step);
// The title restart point: a fresh game from its first map; sets the scene mode to 1.
void EnterTitleRestartPoint(bool firstPass);
// After the library re-created its graphics device: the runtime's graphics come back from their files.
void GraphicsRestoreCallback();
// After a screen-mode change: every graphic of the runtime loaded again from its file.
void ReloadGameGraphics();
// Ends the program with `exitCode`: releases what start-up set up, writes "Game.ini" (when it was read), ends the
// library.
void ExitGame(int exitCode = 0);
// Stops every thread that could still run into the process's static objects (sound, MIDI rendering, loading,
// download): the library's end and the download's abort. Every road out runs it before the process ends.
void EndThreadsBeforeExit();

// Frames the map scene runs before it leaves as if the window were closed; 0 runs until then. Set from the
// environment variable ZARV_GAME_FRAMES by the program's main, for headless runs.
extern int HeadlessFrameLimit;

// A headless run's error report, which no player confirms: it counts as the key press a window would wait for, and
// as one frame of HeadlessFrameLimit on top of the frames already run, so that an event that fails at every step
// (and never ends its frame) still ends the run at its budget. True when the budget is spent.
bool CountHeadlessErrorReport();

// A headless run's calendar: the seconds since the epoch that the date and time variables and the saves' time
// stamps (and so the saves' scrambling seeds) read, standing still; -1 reads the system's clock. Set by the
// program's main (ZARV_GAME_FIXED_TIME), so that two runs, or a save made again after loading it, write the same
// bytes.
extern int64_t HeadlessClockSeconds;
// The date and time in seconds since the epoch: HeadlessClockSeconds's, else the system's.
int64_t GameClockSeconds();

// Calls into a headless run's driver around each map-scene frame, counted from 1: `beforeInput` before the
// frame's input poll (where scripted keys are fed), `afterFrame` once the frame is updated and drawn, before it
// is presented (where the screen is captured), `afterLoad` right after a load command's save was applied to the
// running game, before anything of the loaded game moves (where a driver may save it again). Any may be null.
struct HeadlessFrameHooks {
  void (*beforeInput)(int frame) = nullptr;
  void (*afterFrame)(int frame) = nullptr;
  void (*afterLoad)(int frame) = nullptr;
};
extern HeadlessFrameHooks HeadlessHooks;
