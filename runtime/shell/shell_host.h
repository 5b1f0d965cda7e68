// What the shell's debug views and keys need of the game's top (the environment record, the settings of
// "Game.ini", the graphics reload), filled by the game at start-up. Pointers reach fields of the live records:
// a title restart replaces their contents, never their place.
#pragma once

#include <cstdint>
#include <string>

struct ShellHost {
  // Fields of the live Game_Environment.
  int32_t* sceneMode = nullptr;
  uint8_t* restartPending = nullptr;
  int32_t* statusLineMode = nullptr;
  int32_t* blankScreenRequested = nullptr;
  int32_t* cursorLock = nullptr;
  int32_t* confineMouse = nullptr;
  int32_t* choiceValue = nullptr;
  std::string* choiceStrings = nullptr;  // ten
  int32_t* stepCounter = nullptr;
  int64_t* updateTimes = nullptr;  // the last five frames' update times, µs
  int64_t* drawDuration = nullptr;  // µs
  int32_t* soundRowLimit = nullptr;  // three, one per sound kind
  // Settings of "Game.ini".
  int* windowModeFlag = nullptr;
  int* screenShotKeyEnabled = nullptr;
  int* resetKeyEnabled = nullptr;
  int* selectedTextToClipboardF2 = nullptr;
  int* clipboardUse = nullptr;
  // Game_Environment::ConfineMouse: 0 or 1 sets the lock, -1 re-applies it.
  void (*confineMouseSetting)(int setting) = nullptr;
  // One poll of the keys, pad and mouse into InputState (the game's PollInput).
  void (*pollInput)() = nullptr;
  // Every runtime graphic back from its file.
  void (*reloadGameGraphics)() = nullptr;
  // Test play: the data files the editor has just saved read again (ReloadGameDataForTestPlay with its hooks).
  void (*reloadGameDataForTestPlay)() = nullptr;
};
extern ShellHost Shell;
