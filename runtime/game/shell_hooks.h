// Fills the shell's seam (`Shell`) with the live environment record, the settings of "Game.ini" and the game's
// graphics and data reloads, so that the debug views and keys reach what lies above them.
#pragma once

void InstallShellHooks();
