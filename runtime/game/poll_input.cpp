/*
 * Reads keyboard, pad, stick, POV hat and mouse once per frame into the shared input state, then
 * derives new presses, repeats and 4- and 8-way directions from it. PollInput runs the steps in a
 * fixed order: pad buttons, keyboard tables with key enables and forced keys, stick and hat, then
 * either the live keys and mouse (recorded to the replay) or the replay's flags, then the derived
 * directions and function keys. Forced inputs are cleared last, so they last one poll. The
 * file-static record of earlier polls holds what the edge and repeat checks compare against, and
 * ForgetPreviousPolls resets it.
 */
#include "runtime/game/input_devices.h"
#include "runtime/input/input_state.h"
#include "runtime/game/key_config.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/picture/system_state.h"
#include "runtime/shell/game_replay.h"

#include <algorithm>
#include <cstring>

namespace {

// The four values index directionHeld and kDirectionDigit; kNoDirection marks that no single
// direction is chosen.
enum Direction { kUp, kDown, kLeft, kRight, kNoDirection = -1 };
// Direction values in keypad layout: 8 up, 2 down, 4 left, 6 right.
constexpr int kDirectionDigit[4] = {8, 2, 4, 6};

// Library key codes.
constexpr int kKeyEscape = 1, kKeyBackspace = 14, kKeyEnter = 28, kKeyLeftCtrl = 29, kKeyLeftShift = 42,
              kKeyRightShift = 54, kKeySpace = 57, kKeyScrollLock = 70, kKeyNum8 = 72, kKeyNum4 = 75,
              kKeyNum6 = 77, kKeyNum2 = 80, kKeyNum0 = 82, kKeyKanji = 148, kKeyNumEnter = 156,
              kKeyRightCtrl = 157, kKeyPrintScreen = 183, kKeyPause = 197, kKeyUp = 200, kKeyLeft = 203,
              kKeyRight = 205, kKeyDown = 208, kKeyInsert = 210, kKeyLeftWindows = 219, kKeyRightWindows = 220;
// The order matches the flag table in ReadFunctionKeys, so index i names the same key in both.
constexpr int kFunctionKeyCodes[9] = {60, 61, 62, 63, 65, 67, 66, 87, 88};  // F2-F5, F7, F9, F8, F11, F12

// A stick beyond this (of -1000..1000) is a direction; a trigger at this (of 0..255) presses its button.
constexpr int kStickThreshold = 49;
constexpr int kTriggerPressed = 10;
// XInput triggers count as these pad button bits once they reach kTriggerPressed.
constexpr uint32_t kLeftTriggerBit = 0x4000, kRightTriggerBit = 0x8000;
// This is the same bit as kLeftTriggerBit, so a pressed left trigger also reads as this button.
constexpr uint32_t kPadButton11Bit = 0x4000;
// The dead-zone ratio is set on pad 1 at the first poll.
constexpr double kPadDeadZone = 0.15;

// What earlier polls left behind, for edge detection and key repeat. One instance lives for the
// whole program.
struct PreviousPolls {
  bool started = false;
  uint8_t directionHeld[4] = {};
  uint8_t ctrl = 0, escape = 0, windowsKey = 0;
  uint8_t inEffect[3] = {};  // decide, cancel, sub
  uint8_t functionKeys[9] = {};
  int direction8 = 0;
  int holdCounter = 0;
  bool active[2] = {};  // the last poll, the one before
  // Index of the one direction that direction4 reports, kept across polls so the latest pressed
  // direction wins.
  int singleChoice = kNoDirection;
  // Whether this code last showed the cursor, so the show or hide call is made only on a change.
  bool cursorShown = true;
};
PreviousPolls previous;

// Key repeat fires when count equals delay, then every interval frames after it. For example, with
// delay 3 and interval 2 it fires at 3, 5 and 7, but not at 4 or below 3.
bool Fires(int count, int delay, int interval) {
  return count == delay || (count > delay && (count - delay) % interval == 0);
}

// A configured keyboard code as an index of the key tables; a code out of range names no key.
bool ConfiguredKeyHeld(const uint8_t* keys, int32_t code) {
  // Once the base is subtracted, a code of base+28 reads keys[28], while base-1 or base+256 read
  // nothing.
  const int key = code - kKeyboardCodeBase;
  return key >= 0 && key < 256 && keys[key] != 0;
}

// While the window is active and the pad enabled, reads pad 1's button bits and records. Otherwise
// it zeroes them and centres the hat at -1. xinputOk tells ReadStickAndPov whether the trigger
// values are valid.
void ReadPad(Game_InputState& s, bool active, bool& xinputOk) {
  xinputOk = false;
  if (active && s.padEnable == 1) {
    s.padBits = static_cast<uint32_t>(InputDevices.getJoypadButtonBits(1));
    InputDevices.copyJoypadDirectInputRecord(1, &s.pad1State);
    // A zero return means the XInput record was read; only then are the triggers folded into the
    // button bits.
    if (InputDevices.copyJoypadXInputRecord(1, &s.pad1XInputState) == 0) {
      xinputOk = true;
      if (s.pad1XInputState.leftTrigger >= kTriggerPressed) s.padBits |= kLeftTriggerBit;
      if (s.pad1XInputState.rightTrigger >= kTriggerPressed) s.padBits |= kRightTriggerBit;
    }
    InputDevices.copyJoypadDirectInputRecord(1, &s.pad1State);
    // A centred hat makes the POV trusted again, undoing the start-up distrust of a hat found off
    // centre.
    if (s.pad1State.pov[0] == -1) s.povTrusted = 1;
  } else {
    s.padBits = 0;
    s.pad1State = {};
    // -1 is the centred hat, so no POV direction is read.
    s.pad1State.pov[0] = -1;
  }
}

// Fills the stick axes, triggers and the three hat values from pad 1. With the window inactive or
// the pad disabled, axes are 0 and triggers and hat are -1.
void ReadStickAndPov(Game_InputState& s, bool active, bool xinputOk) {
  if (!(active && s.padEnable == 1)) {
    s.stickX = s.stickY = s.stickZ = s.stickRx = s.stickRy = 0;
    s.leftTrigger = s.rightTrigger = -1;
    s.povRaw = s.povStraight = s.pov4Way = -1;
    s.pad1State.pov[0] = -1;
    return;
  }
  InputDevices.copyJoypadDirectInputRecord(1, &s.pad1State);
  s.stickX = s.pad1State.x;
  s.stickY = s.pad1State.y;
  s.stickZ = s.pad1State.z;
  s.stickRx = s.pad1State.rx;
  s.stickRy = s.pad1State.ry;
  // -1 marks a trigger that was not read this frame.
  s.leftTrigger = xinputOk ? s.pad1XInputState.leftTrigger : -1;
  s.rightTrigger = xinputOk ? s.pad1XInputState.rightTrigger : -1;

  const int p = s.pad1State.pov[0];
  s.povRaw = p;
  // Hat values are hundredths of degrees clockwise from up: 0 up, 9000 right, 18000 down, 27000
  // left.
  if (p == 0 || p == 9000 || p == 18000 || p == 27000) {
    s.povStraight = s.pov4Way = p;
  } else if (p == 4500 || p == 13500 || p == 22500 || p == 31500) {
    // A diagonal: its two straight components; the one that differs from the last straight value turns.
    const int vertical = (p == 4500 || p == 31500) ? 0 : 18000;
    const int horizontal = (p == 4500 || p == 13500) ? 9000 : 27000;
    // For example, when the hat moves from 0 to 4500, povStraight is still 0, the vertical part,
    // so pov4Way turns to 9000 (right).
    if (s.povStraight == vertical) {
      s.pov4Way = horizontal;
    } else if (s.povStraight == horizontal) {
      s.pov4Way = vertical;
    } else {
      // When the last straight value is neither part of the diagonal, the vertical part is taken.
      s.pov4Way = vertical;
    }
  }
}

// Takes the position from the device only while the window is active and the mouse enabled; a
// forced coordinate overrides either axis. A button counts only with the pointer inside the
// screen, unless it was already held, so a press that leaves the screen stays held.
void ReadMouse(Game_InputState& s, bool active) {
  std::memset(s.mousePressed, 0, sizeof s.mousePressed);
  std::memset(s.mouseNew, 0, sizeof s.mouseNew);
  int x = s.mouseX, y = s.mouseY;
  bool haveX = false, haveY = false;
  if (active && s.mouseEnable == 1) {
    InputDevices.getMouseClientPos(&x, &y);
    haveX = haveY = true;
  }
  if (s.forcedMouseX != kNotForced) {
    x = s.forcedMouseX;
    haveX = true;
  }
  if (s.forcedMouseY != kNotForced) {
    y = s.forcedMouseY;
    haveY = true;
  }

  // The bounds are inclusive, so x equal to ScreenWidth still counts as inside.
  const bool inside = x >= 0 && x <= ScreenWidth && y >= 0 && y <= ScreenHeight;
  const int buttons = (active && s.mouseEnable == 1) ? InputDevices.getMouseButtonBits() : 0;
  const int bit[3] = {1, 2, 4};                                  // left, right, middle
  const uint8_t forced[3] = {s.forcedMouse[0], s.forcedMouse[2], s.forcedMouse[1]};  // forced: left, middle, right
  for (int b = 0; b < 3; ++b) {
    // A forced button is pressed whatever the position or the device.
    const bool pressed = forced[b] != 0 || ((inside || s.mouseHeld[b] != 0) && (buttons & bit[b]) != 0);
    if (pressed) {
      s.mousePressed[b] = 1;
      if (s.mouseHeld[b] == 0) s.mouseNew[b] = 1;
    }
  }
  // mouseHeld becomes this frame's state, so mouseNew is set only on the first pressed frame.
  std::memcpy(s.mouseHeld, s.mousePressed, sizeof s.mouseHeld);

  if (s.forcedWheel != 0) {
    s.wheel = s.forcedWheelValue;
  } else if (active && s.mouseEnable == 1) {
    s.wheel = InputDevices.getMouseWheelDelta(1);
    // The wheel reads 0 unless the window was also active on both of the two previous polls.
    if (!(previous.active[0] && previous.active[1])) s.wheel = 0;
  }

  s.unclampedMouseX = x;
  s.unclampedMouseY = y;
  // While the game hides the cursor, the cursor is shown when the window is inactive or the
  // pointer is above the client area (y below -1), and hidden again once y is 0 or more.
  if (SystemState.mouseCursorShown == 0) {
    if (!active) {
      InputDevices.setMouseCursorShow(1);
      previous.cursorShown = true;
    } else if (y >= 0 && previous.cursorShown) {
      InputDevices.setMouseCursorShow(0);
      previous.cursorShown = false;
    } else if (y < -1 && !previous.cursorShown) {
      InputDevices.setMouseCursorShow(1);
      previous.cursorShown = true;
    }
  }
  const int scale = ScreenScale > 1 ? ScreenScale : 1;
  // The position is clamped to the screen, then divided by the scale. For example, with
  // ScreenScale 2 and ScreenWidth 640, a client x of 700 gives 640 / 2 = 320.
  if (haveX) x = std::clamp(x, 0, ScreenWidth) / scale;
  if (haveY) y = std::clamp(y, 0, ScreenHeight) / scale;
  s.mouseX = x;
  s.mouseY = y;
  // The deltas are in scaled coordinates, measured against the last poll's position.
  s.mouseDx = x - s.previousMouseX;
  s.mouseDy = y - s.previousMouseY;
  s.previousMouseX = x;
  s.previousMouseY = y;
}

// A direction is held when it is forced, or, with the window active and its logical enable on, by
// the stick beyond the threshold or by its arrow or keypad key. The hat counts only when trusted
// and enabled by inputFlags[0]; while the window is inactive, povRaw is -1.
void LiveDirections(Game_InputState& s, bool active) {
  const int p = s.povRaw;
  const bool pov = s.povTrusted != 0 && SystemState.inputFlags[0] != 0;
  const bool stick = SystemState.inputFlags[1] != 0;
  const uint8_t* k = s.keyboardNow;
  // The hat ranges share their edges, so a diagonal such as 4500 holds two directions, here up and
  // right.
  s.directionHeld[kUp] = s.forcedDirection[kUp] ||
                         (active && s.logicalEnable[3] && ((stick && s.stickY < -kStickThreshold) || k[kKeyUp] || k[kKeyNum8])) ||
                         (pov && ((p >= 0 && p <= 4500) || (p >= 31500 && p <= 36000)));
  s.directionHeld[kDown] = s.forcedDirection[kDown] ||
                           (active && s.logicalEnable[4] && ((stick && s.stickY > kStickThreshold) || k[kKeyDown] || k[kKeyNum2])) ||
                           (pov && p >= 13500 && p <= 22500);
  s.directionHeld[kLeft] = s.forcedDirection[kLeft] ||
                           (active && s.logicalEnable[5] && ((stick && s.stickX < -kStickThreshold) || k[kKeyLeft] || k[kKeyNum4])) ||
                           (pov && p >= 22500 && p <= 31500);
  s.directionHeld[kRight] = s.forcedDirection[kRight] ||
                            (active && s.logicalEnable[6] && ((stick && s.stickX > kStickThreshold) || k[kKeyRight] || k[kKeyNum6])) ||
                            (pov && p >= 4500 && p <= 13500);
}

// Decide, cancel and sub are held by a forced flag or, with their logical enable on, by a
// configured pad bit mask (padButtons at 3 + kKey*), a configured keyboard code (padButtons at
// kKey*) or fixed keys. keyboardNow is already zero while the window is inactive, unless keys are
// forced.
void LiveKeys(Game_InputState& s, bool active) {
  const uint8_t* k = s.keyboardNow;
  const Game_SystemState& c = SystemState;
  s.liveDecide = s.forcedDecide ||
                 (s.logicalEnable[0] && ((s.padBits & c.padButtons[3 + kKeyDecide]) || ConfiguredKeyHeld(k, c.padButtons[kKeyDecide]) ||
                                         k[kKeyEnter] || k[kKeySpace] || k[kKeyNumEnter]));
  s.liveCancel = s.forcedCancel ||
                 (s.logicalEnable[1] && ((s.padBits & c.padButtons[3 + kKeyCancel]) || ConfiguredKeyHeld(k, c.padButtons[kKeyCancel]) ||
                                         k[kKeyNum0] || k[kKeyInsert] || k[kKeyEscape] || k[kKeyBackspace]));
  s.liveSub = s.forcedSub ||
              (s.logicalEnable[2] && ((s.padBits & c.padButtons[3 + kKeySub]) || k[kKeyLeftShift] || k[kKeyRightShift] ||
                                      ConfiguredKeyHeld(k, c.padButtons[kKeySub])));
  s.padButton11Held = active && (s.padBits & kPadButton11Bit) != 0;
  s.escapeNew = k[kKeyEscape] && !previous.escape;
  previous.escape = k[kKeyEscape];
  // The Windows keys come from keyboardRaw, which is read even while the window is inactive and
  // ignores key enables and forced keys.
  const uint8_t windowsKey = s.keyboardRaw[kKeyLeftWindows] || s.keyboardRaw[kKeyRightWindows];
  s.windowsKeyNew = windowsKey && !previous.windowsKey;
  previous.windowsKey = windowsKey;
}

// Keys read without forced inputs or enables during playback: the frame loop speeds up or stops the replay.
void PlaybackKeys(Game_InputState& s) {
  const uint8_t* k = s.keyboardNow;
  const Game_SystemState& c = SystemState;
  // These only set replay speed and stop; the replay's own flags set decide, cancel and sub
  // afterwards.
  s.liveDecide = (s.padBits & c.padButtons[3 + kKeyDecide]) || ConfiguredKeyHeld(k, c.padButtons[kKeyDecide]) ||
                 k[kKeyEnter] || k[kKeySpace];
  s.liveCancel = (s.padBits & c.padButtons[3 + kKeyCancel]) || ConfiguredKeyHeld(k, c.padButtons[kKeyCancel]) ||
                 k[kKeyNum0] || k[kKeyInsert] || k[kKeyKanji] || k[kKeyEscape] || k[kKeyBackspace];
  s.liveSub = (s.padBits & c.padButtons[3 + kKeySub]) || k[kKeyLeftShift] || k[kKeyRightShift] ||
              ConfiguredKeyHeld(k, c.padButtons[kKeySub]);
}

// Of two opposite directions, the one pressed last that is still held.
void UpdatePairChoice(uint8_t choice[2], const uint8_t held[2], const uint8_t pressed[2]) {
  if (pressed[0]) choice[0] = 1, choice[1] = 0;
  // If both directions are pressed in the same poll, the second one (down, or right) wins.
  if (pressed[1]) choice[0] = 0, choice[1] = 1;
  // For example, with up held and then down pressed, down is chosen. Releasing down hands the
  // choice back to up if up is still held, and releasing both leaves neither chosen.
  for (int d = 0; d < 2; ++d) {
    if (choice[d] && !held[d]) {
      choice[d] = 0;
      choice[1 - d] = held[1 - d] ? 1 : 0;
    }
  }
}

// Turns the held flags, live or replayed, into new presses, 4- and 8-way values and repeats. The
// repeat delay and interval become frame counts by dividing by FrameTimeUnit, with 1 as the
// minimum: for example, 400 and 100 with a unit of 16 give 25 and 6.
void DeriveDirections(Game_InputState& s) {
  const int frameUnit = FrameTimeUnit > 0 ? FrameTimeUnit : 1;
  const int delay = std::max(1, SystemState.keyRepeatDelay / frameUnit);
  const int interval = std::max(1, SystemState.keyRepeatInterval / frameUnit);

  s.decideNew = s.decide && !previous.inEffect[0];
  s.cancelNew = s.cancel && !previous.inEffect[1];
  s.subNew = s.sub && !previous.inEffect[2];
  previous.inEffect[0] = s.decide;
  previous.inEffect[1] = s.cancel;
  previous.inEffect[2] = s.sub;
  // A held-frame count is 1 on the first held frame and drops to 0 on release.
  s.decideHeldFrames = s.decide ? s.decideHeldFrames + 1 : 0;
  s.cancelHeldFrames = s.cancel ? s.cancelHeldFrames + 1 : 0;

  uint8_t pressed[4];
  for (int d = 0; d < 4; ++d) pressed[d] = s.directionHeld[d] && !previous.directionHeld[d];
  // This relies on up and down, and on left and right, being adjacent, so each pair is passed as a
  // two-element array.
  UpdatePairChoice(s.verticalChoice, &s.directionHeld[kUp], &pressed[kUp]);
  UpdatePairChoice(s.horizontalChoice, &s.directionHeld[kLeft], &pressed[kLeft]);

  const bool left = s.horizontalChoice[0], right = s.horizontalChoice[1];
  // For example, up with left gives 7, down alone gives 2, and nothing gives 0.
  if (s.verticalChoice[0]) {
    s.direction8 = left ? 7 : (right ? 9 : 8);
  } else if (s.verticalChoice[1]) {
    s.direction8 = left ? 1 : (right ? 3 : 2);
  } else {
    s.direction8 = left ? 4 : (right ? 6 : 0);
  }
  s.vertical = s.verticalChoice[0] ? 8 : (s.verticalChoice[1] ? 2 : 0);
  s.horizontal = left ? 4 : (right ? 6 : 0);

  const bool anyChosen = s.direction8 != 0;
  // The counter restarts at 0 whenever the 8-way value changes or is released, so repeats count
  // from the latest change.
  previous.holdCounter = (!anyChosen || s.direction8 != previous.direction8) ? 0 : previous.holdCounter + 1;

  // When the single direction is released, the first fallback that is still held takes over: the
  // opposite direction first, then the two perpendicular ones.
  static constexpr int kFallback[4][3] = {
      {kDown, kLeft, kRight}, {kUp, kLeft, kRight}, {kRight, kUp, kDown}, {kLeft, kUp, kDown}};
  int& single = previous.singleChoice;
  for (int d = 0; d < 4; ++d) {
    // Of the directions pressed this poll, the one with the highest index wins, in the order up,
    // down, left, right.
    if (pressed[d]) single = d;
  }
  if (single != kNoDirection && !s.directionHeld[single]) {
    const int released = single;
    single = kNoDirection;
    for (int f : kFallback[released]) {
      if (s.directionHeld[f]) {
        single = f;
        break;
      }
    }
  }
  for (int d = 0; d < 4; ++d) s.singleChoice[d] = single == d;
  s.direction4 = single == kNoDirection ? 0 : kDirectionDigit[single];

  s.direction4New = 0;
  for (int d = 0; d < 4; ++d) {
    s.directionNew[d] = pressed[d];
    if (pressed[d]) s.direction4New = kDirectionDigit[d];
  }
  // Nonzero only on the poll where the 8-way value changes to a nonzero value.
  s.direction8Changed = s.direction8 != previous.direction8 ? s.direction8 : 0;
  // A new vertical value needs its matching key pressed this poll; a choice that changes only
  // because of a release gives 0.
  s.verticalNew = ((s.vertical == 2 && pressed[kDown]) || (s.vertical == 8 && pressed[kUp])) ? s.vertical : 0;
  s.horizontalNew = ((s.horizontal == 4 && pressed[kLeft]) || (s.horizontal == 6 && pressed[kRight])) ? s.horizontal : 0;

  // decideHeldFrames is 1 on the first held frame, so with a delay of 1 the repeat fires at once.
  s.decideRepeat = s.decideHeldFrames > 0 && Fires(s.decideHeldFrames, delay, interval);
  s.cancelRepeat = s.cancelHeldFrames > 0 && Fires(s.cancelHeldFrames, delay, interval);
  // holdCounter is 0 on the frame of a change, so with a delay of 25 the first repeat comes 25
  // frames later. Until then, and between repeats, only the new-press values pass through.
  const bool directionFires = Fires(previous.holdCounter, delay, interval);
  s.direction4Repeat = directionFires ? s.direction4 : s.direction4New;
  s.direction8Repeat = directionFires ? s.direction8 : s.direction8Changed;
  s.verticalRepeat = directionFires ? s.vertical : s.verticalNew;
  s.horizontalRepeat = directionFires ? s.horizontal : s.horizontalNew;

  // These are stored last, after every comparison above has used the previous poll's values.
  previous.direction8 = s.direction8;
  std::memcpy(previous.directionHeld, s.directionHeld, sizeof previous.directionHeld);
}

// While the window is inactive every function key reads released, including forced ones, so a key
// still down when focus returns counts as a new press.
void ReadFunctionKeys(Game_InputState& s, bool active) {
  uint8_t* flags[9][2] = {{&s.f2Held, &s.f2New}, {&s.f3Held, &s.f3New}, {&s.f4Held, &s.f4New},
                          {&s.f5Held, &s.f5New}, {&s.f7Held, &s.f7New}, {&s.f9Held, &s.f9New},
                          {&s.f8Held, &s.f8New}, {&s.f11Held, &s.f11New}, {&s.f12Held, &s.f12New}};
  for (int i = 0; i < 9; ++i) {
    const uint8_t held = active ? s.keyboardNow[kFunctionKeyCodes[i]] : 0;
    *flags[i][0] = held;
    *flags[i][1] = held && !previous.functionKeys[i];
    previous.functionKeys[i] = held;
  }
}

// Forced inputs apply to one poll only; kNotForced marks the mouse coordinates and wheel value as
// not forced.
void ClearForcedInputs(Game_InputState& s) {
  s.forcedDecide = s.forcedCancel = s.forcedSub = 0;
  std::memset(s.forcedDirection, 0, sizeof s.forcedDirection);
  std::memset(s.forcedKeys, 0, sizeof s.forcedKeys);
  std::memset(s.forcedMouse, 0, sizeof s.forcedMouse);
  s.forcedWheel = 0;
  s.forcedMouseX = s.forcedMouseY = s.forcedWheelValue = kNotForced;
  s.keyStateSet = 0;
}

}  // namespace

// This also re-arms the dead-zone setup, since started returns to false.
void ForgetPreviousPolls() { previous = PreviousPolls(); }

void PollInput() {
  Game_InputState& s = InputState;
  // After a replay ends, input stays as it was until the frame loop leaves the replay.
  if (ReplayPlaying && ReplayFinished) return;

  // Held directions and modifiers are rebuilt below; in playback, ctrl and shift stay 0.
  std::memset(s.directionHeld, 0, sizeof s.directionHeld);
  s.ctrlHeld = s.shiftHeld = 0;
  const bool active = InputDevices.isWindowActive() != 0;
  // The pad's dead zone is set only once, on the first poll.
  if (!previous.started) {
    previous.started = true;
    InputDevices.setPadDeadZoneRatio(1, kPadDeadZone);
  }

  bool xinputOk = false;
  ReadPad(s, active, xinputOk);

  // keyboardPrevious keeps the last poll's table. keyboardNow stays all zero while the window is
  // inactive, but keyboardRaw is read regardless.
  std::memcpy(s.keyboardPrevious, s.keyboardNow, sizeof s.keyboardNow);
  std::memset(s.keyboardNow, 0, sizeof s.keyboardNow);
  InputDevices.getAllKeyState(s.keyboardRaw);
  if (active) InputDevices.getAllKeyState(s.keyboardNow);

  ReadStickAndPov(s, active, xinputOk);

  // A key counts when it is held and enabled, or when it is forced; for example, a disabled Enter
  // that is forced still reads as held.
  for (int k = 0; k < 256; ++k) {
    s.keyboardNow[k] = static_cast<uint8_t>((s.keyboardNow[k] && s.keyEnable[k]) || s.forcedKeys[k]);
  }
  s.forcedEnter = s.forcedKeys[kKeyEnter];

  s.direction8 = 0;
  s.direction4 = 0;
  // Live play reads the devices and records the frame. Playback takes the four directions and four
  // buttons from the replay instead and does not read the mouse.
  if (!ReplayPlaying) {
    LiveDirections(s, active);
    ReadMouse(s, active);
    if (active) {
      s.ctrlHeld = s.keyboardNow[kKeyLeftCtrl] || s.keyboardNow[kKeyRightCtrl];
      s.shiftHeld = s.keyboardNow[kKeyLeftShift] || s.keyboardNow[kKeyRightShift];
      s.screenshotKeyHeld =
          s.keyboardNow[kKeyPrintScreen] || s.keyboardNow[kKeyScrollLock] || s.keyboardNow[kKeyPause];
    } else {
      s.screenshotKeyHeld = 0;
    }
    s.ctrlNew = s.ctrlHeld && !previous.ctrl;
    previous.ctrl = s.ctrlHeld;
    LiveKeys(s, active);
    s.decide = s.liveDecide;
    s.cancel = s.liveCancel;
    s.sub = s.liveSub;
    s.fourth = s.padButton11Held;
    // The recorded byte holds up, down, left and right in bits 0-3 and decide, cancel, sub and
    // fourth in bits 4-7; Play returns the same eight flags in that order.
    GameReplay.RecordFrame(static_cast<uint8_t>(s.directionHeld[kUp] | s.directionHeld[kDown] << 1 |
                                                s.directionHeld[kLeft] << 2 | s.directionHeld[kRight] << 3 |
                                                s.decide << 4 | s.cancel << 5 | s.sub << 6 | s.fourth << 7));
    // This shift comes after ReadMouse, so the wheel check sees the two polls before this one.
    previous.active[1] = previous.active[0];
    previous.active[0] = active;
  } else {
    PlaybackKeys(s);
    uint8_t flags[8];
    GameReplay.Play(flags);
    for (int d = 0; d < 4; ++d) s.directionHeld[d] = flags[d];
    s.decide = flags[4];
    s.cancel = flags[5];
    s.sub = flags[6];
    s.fourth = flags[7];
  }

  // Runs for both live and replayed flags, so new presses and repeats come out the same in
  // playback.
  DeriveDirections(s);
  ReadFunctionKeys(s, active);
  // Runs last, so forced inputs take part in this poll only.
  ClearForcedInputs(s);
}
