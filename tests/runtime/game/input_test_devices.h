// Scripted device state for PollInput: each test sets what the keyboard, pad 1, the mouse and the window report
// and polls; the fixture installs the script and gives every test a fresh input record and game settings.
#pragma once

#include "runtime/game/input_devices.h"
#include "runtime/input/input_state.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/picture/system_state.h"
#include "runtime/shell/game_replay.h"

#include <gtest/gtest.h>

#include <cstring>

// Holds every value the scripted reader hands back; a test writes these fields before calling
// Poll, and the next poll reads them.
struct ScriptedDevices {
  int active = 1;
  uint8_t keys[256] = {};
  uint32_t padBits = 0;
  JOYPAD_DI_STATE pad = {};
  bool xinput = false;
  JOYPAD_XINPUT_STATE xinputState = {};
  int mouseX = 0, mouseY = 0;
  int mouseButtons = 0;
  int wheel = 0;
  int cursorShowCalls = 0;

  // All four hats start at -1 because 0 would be read as a direction.
  ScriptedDevices() { pad.pov[0] = pad.pov[1] = pad.pov[2] = pad.pov[3] = -1; }
};

// Global because the reader's lambdas capture nothing; SetUp points it at the fixture's devices
// and TearDown sets it back to null, so a reader call made outside a test dereferences null.
inline ScriptedDevices* scripted = nullptr;

// Each hook reads the current scripted object when it is called, so a change to devices after
// installation shows up at the next poll without reinstalling.
inline InputDeviceReader ScriptedReader() {
  InputDeviceReader r;
  r.isWindowActive = [] { return scripted->active; };
  r.getAllKeyState = [](uint8_t* keys) {
    std::memcpy(keys, scripted->keys, 256);
    return 0;
  };
  r.getJoypadButtonBits = [](int) { return static_cast<int>(scripted->padBits); };
  r.copyJoypadDirectInputRecord = [](int, JOYPAD_DI_STATE* s) {
    *s = scripted->pad;
    return 0;
  };
  r.copyJoypadXInputRecord = [](int, JOYPAD_XINPUT_STATE* s) {
    *s = scripted->xinput ? scripted->xinputState : JOYPAD_XINPUT_STATE{};
    return scripted->xinput ? 0 : -1;
  };
  // The dead zone ratio is accepted and ignored.
  r.setPadDeadZoneRatio = [](int, double) { return 0; };
  r.getMouseClientPos = [](int* x, int* y) {
    *x = scripted->mouseX;
    *y = scripted->mouseY;
    return 0;
  };
  r.getMouseButtonBits = [] { return scripted->mouseButtons; };
  r.getMouseWheelDelta = [](int) { return scripted->wheel; };
  r.setMouseCursorShow = [](int) {
    ++scripted->cursorShowCalls;
    return 0;
  };
  return r;
}

class InputTest : public testing::Test {
 public:
  // The pointer and a fresh device script are set before the reader is installed, so no hook sees
  // another test's state.
  void SetUp() override {
    scripted = &devices;
    devices = ScriptedDevices();
    InputDevices = ScriptedReader();
    InputState = Game_InputState();
    ResetInputConfig();
    ForgetPreviousPolls();
    SystemState = Game_SystemState();
    FrameTimeUnit = 1;
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    ReplayPlaying = 0;
    ReplayFinished = 0;
  }
  // Puts the library's reader back so that code after the test no longer dereferences the
  // fixture's devices.
  void TearDown() override {
    InputDevices = LibraryInputDevices();
    FrameTimeUnit = 1;
    ReplayPlaying = 0;
    ReplayFinished = 0;
    scripted = nullptr;
  }
  void Poll() { PollInput(); }
  // Indexed by the library key number (Z is 44), not by the configuration code, which adds 100.
  void Key(int code, bool held) { devices.keys[code] = held ? 1 : 0; }

  ScriptedDevices devices;
};
