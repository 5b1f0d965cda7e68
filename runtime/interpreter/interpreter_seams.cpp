/*
 * Holds the shared interpreter frame state, the string-input mark and the installed seam pointers,
 * which start at the defaults. `MapSeam` and `HostSeam` dereference these pointers. The install
 * functions turn null back into the default, so neither pointer is ever null.
 */
#include "runtime/interpreter/interpreter_seams.h"

#include "runtime/interpreter/interpreter_frame.h"

#include <ctime>

namespace {

Interpreter_MapSeam DefaultMapSeam;
Interpreter_HostSeam DefaultHostSeam;
Interpreter_MapSeam* InstalledMapSeam = &DefaultMapSeam;
Interpreter_HostSeam* InstalledHostSeam = &DefaultHostSeam;

}  // namespace

Interpreter_FrameState InterpreterFrame;
bool StringInputActive = false;

int64_t Interpreter_HostSeam::ClockSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

void BeginInterpreterFrame() { InterpreterFrame.stepCounter = 0; }

Interpreter_MapSeam& MapSeam() { return *InstalledMapSeam; }
Interpreter_HostSeam& HostSeam() { return *InstalledHostSeam; }
void InstallMapSeam(Interpreter_MapSeam* seam) { InstalledMapSeam = seam != nullptr ? seam : &DefaultMapSeam; }
void InstallHostSeam(Interpreter_HostSeam* seam) { InstalledHostSeam = seam != nullptr ? seam : &DefaultHostSeam; }
