// What the shell calls in areas not built yet: the player's control and the map's drawing.
// Each stand-in file (`*_stand_in.cpp`) answers as the area's "nothing there" and is deleted by the issue that builds its area.
#pragma once

#include <string>

// The player's control (the live player, player_stand_in.cpp) and the map's drawing.
void UpdatePlayerControl(int input, int update);
void ScrollPanoramaAndFog();
void DrawMapScene();
// Builds the map's drawing at the first call and rebinds it to the current map and characters afterwards.
void ResetMapSceneDrawing();
// The tile set's graphics, priorities and per-tile pictures again (a command changed them).
void RefreshMapTiles();
// Event interpreter.
void UpdateMainInterpreter();
void UpdateParallelCommonEvents();
void ResetMainInterpreter();
