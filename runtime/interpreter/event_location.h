// Where the running event command is, as the error output shows it: the map event or common event, the line
// (the command's index in its list) and, for a called common event, the chain of its callers.
#pragma once

#include <string>

class Game_EventInterpreter;

// Built from the interpreter whose pass runs now, or from the last published location when there is none.
std::string GetEventLocationText();
// The caller chain: one "EvN:CommonM line L" part per interpreter, from `interpreter` up through its parents
// (walkUp, joined by " <- \r\n") or from the root down through each first child (joined by " -> \r\n").
std::string FormatEventLocation(const Game_EventInterpreter* interpreter, bool walkUp);
// Makes the database reports and the text codes name the running command's place, and gives the text codes
// the variable store; once at start-up.
void InstallInterpreterServices();
