// The interpreter as the shell runs it: the main interpreter, the seams through which the interpreter reaches
// the shell's state, and the frame's start.
#pragma once

#include "runtime/interpreter/event_interpreter.h"


// Installs the shell's seam of the interpreter and the interpreter's location text; once at start-up.
void InstallInterpreterHost();
// The title restart's fresh variable store, sized by the loaded common events and system database.
void ResetVariableStore();
// The frame's start tick, against which the endless-loop message measures the frame.
void MarkInterpreterFrameStart();
// Set from ZARV_DUMP_VARIABLES by the program's main: at exit the variable store is written there as text,
// followed by the variable database's cells ("database TYPE ROW ITEM = VALUE"), one line per event of the current
// map (its page, half-cell position and facing) and the player's line.
extern std::string VariableDumpPath;
void WriteVariableDump();
