#include "runtime/game/shell_stand_in.h"

int CurrentMapNumber = -1;

void SetupMapEvents(int mapNumber) { CurrentMapNumber = mapNumber; }
void UpdateMapEvents() {}
void UpdatePlayerControl(int, int) {}
void ScrollPanoramaAndFog() {}
void DrawMapScene() {}
