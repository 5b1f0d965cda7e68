// The interpreters' shared per-frame state: the step budget, the requested common event, the page-refresh
// request and the interpreter whose pass runs now. The running command's location is the error output's
// `RunningCommand` (runtime/services/error_output.h).
#pragma once

#include <cstdint>

class Game_EventInterpreter;

// Interpreter work per frame beyond which every interpreter stops: an endless loop is suspected.
inline constexpr int32_t kInterpreterStepLimit = 5000000;

struct Interpreter_FrameState {
  int32_t stepCounter = 0;
  int32_t requestedCommonEvent = -1;  // -1 none
  bool pageRefreshRequest = false;
  Game_EventInterpreter* currentInterpreter = nullptr;
};
extern Interpreter_FrameState InterpreterFrame;

// The start of a frame's event work: the step counter back to 0.
void BeginInterpreterFrame();
