/*
 * Holds the one global input record. The constructor and ResetInputConfig both switch every key,
 * logical key and player control back on. ResetInputConfig also clears the polled, held and forced
 * values, so a new game starts with nothing held and nothing forced.
 */
#include "runtime/input/input_state.h"

#include <cstring>

Game_InputState InputState;

Game_InputState::Game_InputState() {
  std::memset(keyEnable, 1, sizeof keyEnable);
  std::memset(logicalEnable, 1, sizeof logicalEnable);
  std::memset(playerControlEnable, 1, sizeof playerControlEnable);
  // The four hat entries start at -1, the same value ResetInputConfig gives the pov fields.
  pad1State.pov[0] = pad1State.pov[1] = pad1State.pov[2] = pad1State.pov[3] = -1;
}

void ResetInputConfig() {
  Game_InputState& s = InputState;
  s.wheel = 0;
  s.mouseDx = s.mouseDy = 0;
  s.previousMouseX = s.previousMouseY = 0;
  s.decideRepeat = s.cancelRepeat = 0;
  s.decideHeldFrames = s.cancelHeldFrames = 0;
  std::memset(s.verticalChoice, 0, sizeof s.verticalChoice);
  std::memset(s.horizontalChoice, 0, sizeof s.horizontalChoice);
  std::memset(s.keyboardNow, 0, sizeof s.keyboardNow);
  std::memset(s.keyboardPrevious, 0, sizeof s.keyboardPrevious);
  s.screenshotKeyHeld = 0;
  s.padBits = 0;
  s.forcedDecide = s.forcedCancel = s.forcedSub = 0;
  std::memset(s.forcedDirection, 0, sizeof s.forcedDirection);
  std::memset(s.forcedKeys, 0, sizeof s.forcedKeys);
  std::memset(s.forcedMouse, 0, sizeof s.forcedMouse);
  s.forcedWheel = 0;
  // kNotForced (-1000) marks the mouse position and wheel value as not set by a command; zero
  // would be a real position.
  s.forcedMouseX = s.forcedMouseY = s.forcedWheelValue = kNotForced;
  s.keyStateSet = 0;
  s.escapeNew = 0;
  s.stickX = s.stickY = s.stickRx = s.stickRy = s.stickZ = 0;
  s.leftTrigger = 0;
  s.povRaw = s.povStraight = s.pov4Way = -1;
  std::memset(s.keyEnable, 1, sizeof s.keyEnable);
  std::memset(s.logicalEnable, 1, sizeof s.logicalEnable);
  std::memset(s.playerControlEnable, 1, sizeof s.playerControlEnable);
  s.mouseEnable = 1;
  s.padEnable = 1;
  s.povTrusted = 1;
}
