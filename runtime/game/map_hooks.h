// Fills the map area's seams with the shell's random generator and scene mode, and installs the map's side of
// the interpreter, at start-up.
#pragma once

#include <cstdint>

// Set when a loaded save left the tile layers to the map file: the next frame reloads them.
extern bool TileLayerReloadPending;

// Set by the frame loop around the map events' update it runs while handling a restart request.
extern bool KeepAppearanceDuringRestart;

// After a map's music (kind 0) or background sound (kind 1) was started: the kind's system variable takes its
// current volume (first the volume a text gave, with `byText`), and its volume moves to that volume x the master
// volume at the next sound update.
void ApplyMapSoundVolume(int32_t kind, bool byText);

void InstallMapHooks();
