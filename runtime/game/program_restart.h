// The system command's restart: the library ends, "Game.ini" is written, the program starts again with the
// command line it was given, and this process ends with exit code 0 (through the game-exit hook, which tests
// install).
#pragma once

#include <string>

// Starts the program file with its arguments; true when it started. Tests install their own.
using ProgramStarter = bool (*)(const std::string& programFile, const std::string& arguments);
// Installs a starter (null restores the platform's process start); gives the previous one.
ProgramStarter SetProgramStarter(ProgramStarter starter);

void RestartProgram();
