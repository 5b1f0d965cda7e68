// The game's input of one frame: what PollInput read from the keyboard, pad 1 and the mouse and everything the
// game's logic derives from it (directions, logical keys, repeats, the mouse in game coordinates), plus the
// inputs that event commands force or switch off.
#pragma once

#include "library/input/game_pad.h"

#include <cstdint>

inline constexpr int kNotForced = -1000;

struct Game_InputState {
  uint8_t mouseHeld[3] = {};  // left, right, middle
  uint8_t directionHeld[4] = {};  // up, down, left, right
  uint8_t ctrlHeld = 0, shiftHeld = 0;
  uint8_t ctrlNew = 0;
  uint8_t directionNew[4] = {};
  uint8_t verticalChoice[2] = {};    // up, down: the one pressed last that is still held
  uint8_t horizontalChoice[2] = {};  // left, right
  uint8_t singleChoice[4] = {};      // up, down, left, right
  uint8_t mousePressed[3] = {};
  uint8_t mouseNew[3] = {};
  int32_t mouseX = 0, mouseY = 0;  // game coordinates
  int32_t direction8 = 0;          // numeric-keypad form, 0 none
  int32_t direction4 = 0;
  int32_t direction4New = 0;
  int32_t direction4Repeat = 0;
  int32_t direction8Changed = 0;
  int32_t direction8Repeat = 0;
  int32_t wheel = 0;  // notches, positive away from the user
  int32_t mouseDx = 0, mouseDy = 0;
  int32_t vertical = 0, verticalNew = 0, verticalRepeat = 0;        // 8, 2 or 0
  int32_t horizontal = 0, horizontalNew = 0, horizontalRepeat = 0;  // 4, 6 or 0
  uint8_t liveDecide = 0, liveCancel = 0, liveSub = 0;
  uint8_t padButton11Held = 0;
  uint8_t decide = 0, cancel = 0, sub = 0, fourth = 0;  // in effect (live, or the replay's)
  uint8_t decideNew = 0, cancelNew = 0, subNew = 0;
  uint8_t f2Held = 0, f2New = 0, f3Held = 0, f3New = 0, f4Held = 0, f4New = 0, f5Held = 0, f5New = 0;
  uint8_t f7Held = 0, f7New = 0;
  uint8_t f9Held = 0, f9New = 0;
  uint8_t f8Held = 0, f8New = 0;
  uint8_t f11Held = 0, f11New = 0;
  uint8_t f12Held = 0, f12New = 0;
  uint8_t screenshotKeyHeld = 0;
  int32_t previousMouseX = 0, previousMouseY = 0;
  int32_t unclampedMouseX = 0, unclampedMouseY = 0;  // window pixels
  uint8_t keyboardNow[256] = {};
  uint8_t keyboardRaw[256] = {};
  uint8_t keyboardPrevious[256] = {};
  int32_t decideRepeat = 0, cancelRepeat = 0;
  int32_t decideHeldFrames = 0, cancelHeldFrames = 0;
  uint32_t padBits = 0;
  uint8_t forcedDecide = 0, forcedCancel = 0, forcedSub = 0;
  uint8_t forcedDirection[4] = {};  // up, down, left, right
  uint8_t forcedKeys[256] = {};
  uint8_t forcedMouse[3] = {};  // left, middle, right
  uint8_t forcedWheel = 0;
  int32_t forcedMouseX = kNotForced, forcedMouseY = kNotForced, forcedWheelValue = kNotForced;
  uint8_t keyStateSet = 0;  // the key-state command forced something for the next poll
  uint8_t keyEnable[256];
  uint8_t logicalEnable[7];  // decide, cancel, sub, up, down, left, right
  uint8_t playerControlEnable[7];
  uint8_t mouseEnable = 1;
  uint8_t padEnable = 1;
  uint8_t escapeNew = 0;
  uint8_t povTrusted = 1;
  uint8_t windowsKeyNew = 0;
  JOYPAD_DI_STATE pad1State = {};
  JOYPAD_XINPUT_STATE pad1XInputState = {};
  uint8_t forcedEnter = 0;
  int32_t povRaw = -1;
  int32_t povStraight = -1;
  int32_t pov4Way = -1;
  int32_t stickX = 0, stickY = 0;
  int32_t stickRx = 0, stickRy = 0;
  int32_t leftTrigger = -1, rightTrigger = -1;
  int32_t stickZ = 0;

  Game_InputState();
};

extern Game_InputState InputState;

// Clears the record for a new game (the title restart point).
void ResetInputConfig();

// One poll of the devices into InputState (once per frame, and in the waiting loops).
void PollInput();
// Forgets what PollInput remembers of the previous polls (a fresh program start; tests).
void ForgetPreviousPolls();
