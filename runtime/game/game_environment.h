// The runtime's block of run-time state that belongs to no single game object: scene mode, restart and
// map-change requests, the screen transition and freeze, mouse confinement and per-frame timing values. One
// live record; the title restart replaces its contents with a fresh one.
#pragma once

#include <cstdint>
#include <string>

// Scene modes.
enum : int32_t {
  SCENE_MODE_LEAVE = -1,   // leave the program
  SCENE_MODE_TITLE = 0,    // return to the title restart point
  SCENE_MODE_MAP = 1,      // the map scene runs
};

struct Game_Environment {
  int32_t sceneMode = SCENE_MODE_TITLE;
  // Message and choice texts; the fourth is `ruleImageName`, the transition's rule image file.
  std::string messageTexts[3];
  std::string ruleImageName;
  std::string choiceText;
  int32_t windowValues[11] = {-1, 99, 0, 0, 0, -1, -1, 99, 0, 0, -1};
  uint8_t messageStateBytes[5] = {};
  uint8_t MapChangeRequested = 0;
  uint8_t TransitionActive = 0;
  uint8_t messageBytes[2] = {};
  int32_t TargetMap = 0;
  int32_t TargetX = 0;  // half tiles
  int32_t TargetY = 0;
  int32_t placeMoveValues[7] = {};
  uint8_t messageWindowBytes[2] = {};
  uint8_t ScreenFrozen = 0;
  uint8_t transitionOption = 0;
  uint8_t plainFade = 1;
  int32_t transitionCountdown = 20;  // sixtieths of a second left of the running transition
  int32_t transitionDuration = 20;
  int32_t ruleGraph = 0;
  int32_t capturedScreenGraph = 0;
  uint8_t TransitionStart = 0;
  uint8_t RestartPending = 0;
  int32_t frozenScreenGraph = 0;
  int32_t unusedValue1 = 0;
  int32_t messageValue = 0;
  uint8_t messageValueBytes[2] = {};
  int32_t StatusLineMode = 0;
  int32_t choiceValue = -1;
  uint8_t choiceStateBytes[2] = {};
  uint8_t TileRefreshRequested = 0;
  int64_t UpdateTimes[5] = {};  // µs, newest first
  int64_t DrawDuration = 0;     // µs
  int32_t unusedValues[8] = {};
  std::string messageStrings[3];
  uint8_t ChipReloadRequested = 0;
  std::string choiceStrings[10];
  int32_t stringInputActive = 0;
  int32_t soundRequestValue = -1;
  uint8_t soundRequestByte = 0;
  int32_t systemVariableValues[2] = {};
  int32_t soundRowLimit[3] = {};
  int32_t scratchRowIndex[3] = {};
  uint8_t panoramaFogSwitches[2] = {};
  int32_t mapSoundValues[2] = {};
  int32_t stepCounter = 0;
  int32_t textCompatibilityValues[2] = {};
  int32_t soundValue = 0;
  int32_t confineMouse = 1;
  int32_t cursorLock = 0;
  int32_t downloadValue = 0;
  uint8_t mapReloadMark = 0;
  std::string errorMessageText;
  uint8_t saveByte = 1;
  int32_t saveValue = 0;
  std::string saveText;
  int32_t mapEventValue = 0;
  int32_t waitBalance = 0;  // ms of waiting owed (positive) or done ahead (negative)
  int32_t mapDrawValues[6] = {-99999, -99999, -99999, -99999, -99999, -99999};
  int32_t secondStart = 0;  // ms tick of the current second
  int32_t activeTransitionKind = -1;  // non-zero plain fade, 0 rule image, -1 none
  int32_t activeRuleGraph = -1;
  int32_t transitionRemaining = -1;
  int32_t activeTransitionTotal = -1;
  int32_t blankScreenRequested = 0;
  int32_t systemVariableValues2[2] = {};
  // The running transition was set to be waited for; the place command asked to wait for its transition.
  uint8_t runningTransitionWait = 0;
  uint8_t placeTransitionWait = 0;

  // The record a title restart installs: the start values, with the text-drawing compatibility values 1 and -1
  // for game data of version 202 or less. (The global itself is built before any game data is read.)
  static Game_Environment ForDataVersion(int dataVersion);
  void CreateTransitionScreens();
  void SetTransitionGraphic(int n, int duration, int option);
  void DrawTransition();
  // The screen as drawn so far, copied into capturedScreenGraph: the picture a transition starts from.
  void CaptureScreen();
  // The screen as drawn so far, copied into frozenScreenGraph: the picture that stands for the map while it is
  // not drawn. Kept apart from the transition's picture, so that a transition never replaces it.
  void CaptureMapPicture();
  void ConfineMouse(int setting);
};

extern Game_Environment Environment;
