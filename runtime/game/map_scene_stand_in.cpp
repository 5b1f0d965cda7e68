/*
 * Player control, panorama and fog scrolling, and map drawing do nothing here.
 */
#include "runtime/game/shell_stand_in.h"

void UpdatePlayerControl(int, int) {}
void ScrollPanoramaAndFog() {}
void DrawMapScene() {}
