// Fills the map area's seams with the shell's random generator and scene mode, and installs the map's side of
// the interpreter, at start-up.
#pragma once

// Set when a loaded save left the tile layers to the map file: the next frame reloads them.
extern bool TileLayerReloadPending;

void InstallMapHooks();
