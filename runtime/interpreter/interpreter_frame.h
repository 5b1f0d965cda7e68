// The interpreters' shared per-frame state: the step budget, the requested common event, the page-refresh
// request and the interpreter whose pass runs now. The running command's location is the error output's
// `RunningCommand` (runtime/services/error_output.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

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

// The variable IDs the debug window watches ("ValWatch:" comments); stores to them are logged while the debug
// log window is open.
extern std::set<int32_t> VariableWatchSet;
// The picture numbers the picture watch log follows ("PictureWatch:" comments).
extern std::set<int32_t> PictureWatchSet;

// Event calls nest this deep at most; each level is one more `Update` on the main thread's stack.
inline constexpr int32_t kMaxCallDepth = 500;
// The main thread's stack. Each nested update takes about 240 bytes optimised and 2.4 KiB with ASan (measured by
// the nested-update test); a level is given 8 KiB, room for unoptimised builds. Below the events' nesting the
// library, window, font and OpenGL code get the 8 MiB a process's own main thread has.
inline constexpr size_t kStackBytesPerCallLevel = 8u * 1024u;
inline constexpr size_t kStackBytesBelowEvents = 8u * 1024u * 1024u;
inline constexpr size_t kMainThreadStackBytes =
    kStackBytesBelowEvents + static_cast<size_t>(kMaxCallDepth + 1) * kStackBytesPerCallLevel;
