// Scripted play for headless runs: ZARV_GAME_SCRIPT lists what happens at which poll of the input (PollInput), as
// "N:ACTION" entries joined by commas (N counts the polls from 0). Actions: a key by name (F2 to F12, SYSRQ,
// RETURN; "SHIFT+F11"), pressed at poll N and released at the next; "error" reports an error through the game's
// error output; "click" presses the debug log window's save button; "dump" appends the game window's and the
// debug log window's rectangles and the window's log text to "script_dump.txt" in the game folder.
#pragma once

// Installs the script when the variable is set.
void InstallScriptedPlay();
