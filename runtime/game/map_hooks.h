// Fills the map area's seams with the shell's random generator, scene mode and system values at start-up.
#pragma once

// Set when a loaded save left the tile layers to the map file: the next frame reloads them.
extern bool TileLayerReloadPending;

void InstallMapHooks();
