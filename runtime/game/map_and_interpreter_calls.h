// The shell's calls into the map and the interpreter, for the frame step, the restarts and the hooks: the
// player's control, the map's drawing and the main and parallel interpreters.
#pragma once

#include <string>

// The player's control (the live player, live_player.cpp) and the map's drawing.
void UpdatePlayerControl(int input, int update);
void ScrollPanoramaAndFog();
void DrawMapScene();
// Builds the map's drawing at the first call and rebinds it to the current map and characters afterwards.
void ResetMapSceneDrawing();
// The map drawing's hooks into the pictures, the library's drawing mode and the filter; the first
// ResetMapSceneDrawing installs them.
void InstallMapDrawHooks();
// The tile set's graphics, priorities and per-tile pictures again (a command changed them).
void RefreshMapTiles();
// Event interpreter.
void UpdateMainInterpreter();
void UpdateParallelCommonEvents();
void ResetMainInterpreter();
