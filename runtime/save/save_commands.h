// The save, load and save-data commands (220, 221, 222), installed into the interpreter's table at start-up, and
// the frame's side of a load: a load command only reads and checks its save and marks the frame; the frame applies
// the save once every interpreter's pass has unwound, because applying it replaces the interpreters themselves.
#pragma once

// Set by a load command whose save was read and checked (or whose replay starts); every interpreter and the map
// events' update stop for the rest of the frame. The frame loop clears it at the start of every frame.
extern bool SaveLoadedThisFrame;

void InstallSaveCommands();
// The frame's start: the flag cleared.
void BeginSaveFrame();
// After the interpreters' pass: applies the save a load command checked in this frame, and leaves the main
// interpreter of the loaded game idle. Nothing (false) when no load is waiting.
bool ApplyPendingLoad();
