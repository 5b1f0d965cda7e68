#include "runtime/game/shell_stand_in.h"

void ScrollPanoramaAndFog() {}
void DrawMapScene() {}
