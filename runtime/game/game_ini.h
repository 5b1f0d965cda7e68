// "Game.ini" in the game folder: the player's settings between runs, and the "Start" key that tells a start-up
// which crashed. Text, one "key=value" line per key, CR LF line ends.
#pragma once

#include "runtime/services/runtime_globals.h"  // FrameSkipSetting, SoundKindsSetting

#include <string>

// The settings the file keeps besides Start and the four read through ReadGameIni's arguments.
extern int SoftModeFlag;            // 1 = software drawing only
extern int WindowModeFlag;          // 1 window, 0 full screen
extern std::string ProxyHost;
extern std::string ProxyPort;
extern int ScreenShotKeyEnabled;
extern int ResetKeyEnabled;
extern int DisplayNumber;           // from 1; 0 = the display nearest the mouse cursor
extern int UseDirect3D9;
extern int ClipboardUse;
extern int MessageTextToClipboard;
extern int SelectedTextToClipboardF2;
// True once ReadGameIni has run, so that an early failed start does not overwrite the player's file with the
// start values.
extern bool GameIniWasRead;

// Every value of the file, as the reader finds it (missing keys take their defaults).
struct GameIniSettings {
  int start = 0;
  int softModeFlag = 0;
  int windowModeFlag = 1;
  int soundKinds = 3;
  int frameSkip = 0;
  std::string proxyHost;
  std::string proxyPort;
  int screenShotKeyEnabled = 1;
  int resetKeyEnabled = 1;
  int displayNumber = 0;
  int useDirect3D9 = 0;
  int clipboardUse = 1;
  int messageTextToClipboard = 0;
  int selectedTextToClipboardF2 = 0;
};

// The file's bytes at most; a longer file is read only this far.
inline constexpr size_t kGameIniReadLimit = 4999;

// The values of a file's text (up to its first 0 byte; spaces removed before the keys are looked up).
GameIniSettings ParseGameIniText(const std::string& text);
// The file's text for the values in the globals above with these Start and FrameSkip values ("\n" line ends;
// the writer turns them into CR LF).
std::string FormatGameIniText(int start, int frameSkip);

// Reads ExeFolder + "Game.ini" (missing or unreadable: all defaults, no message); stores the first five values
// through the arguments and the others into the globals.
void ReadGameIni(int* start, int* softMode, int* windowMode, int* soundKinds, int* frameSkip);
// Writes the whole file; false after the error message when it cannot be written.
bool WriteGameIni(int start, int frameSkip);
