// The sound command: plays, preloads and releases music, background sounds and sound effects through the game's
// sound manager, named by list number or by file name.
#pragma once

#include "runtime/interpreter/event_interpreter.h"

#include <cstdint>
#include <string>

// The sound manager's operations the command calls; by default the live manager's, replaced by tests to record
// the calls.
struct SoundCommandCalls {
  int (*executeSoundCommand)(int kind, int fade, int loop, int volume, int tempo, int position, std::string name);
  void (*playSound)(int kind, int number, int fade, int position, int tag);
  bool (*loadListedSound)(int kind, int row);
  bool (*releaseSound)(int kind, int row);
  bool (*releaseSounds)(bool all);
};
SoundCommandCalls LiveSoundCommandCalls();
extern SoundCommandCalls SoundCommandManager;

CommandResult CommandSound(Game_EventInterpreter& interpreter);
// Installs the handler into the interpreter's dispatch table; once at start-up.
void InstallSoundCommand();
