// Scripted play for headless runs: ZARV_GAME_SCRIPT lists what happens at which poll of the input (PollInput), as
// "N:ACTION" entries joined by commas (N counts the polls from 0). Actions: a key by name (F2 to F12, SYSRQ,
// RETURN; "SHIFT+F11"), pressed at poll N and released at the next; "SYSRQ" is let go while the screenshot's
// notice waits, and Return pressed after it, noting "waiting poll P" (the last poll taken) in "script_dump.txt";
// "error" reports an error through the game's error output; "click" presses the debug log window's save button;
// "dump" appends to "script_dump.txt" in the game folder the game window's rectangle, its client size, scale
// rate, maximised flag and title, and the debug log window's rectangle and log text; "lose-d3d9" makes every
// Direct3D 9 device of the shim lost (as a driver reset would), "deactivate" and "activate" take the keyboard
// from the window and give it back as the desktop would.
#pragma once

// Installs the script when the variable is set.
void InstallScriptedPlay();
