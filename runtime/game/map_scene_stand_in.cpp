#include "runtime/game/shell_stand_in.h"

#include "runtime/interpreter/interpreter_frame.h"

int CurrentMapNumber = -1;

void SetupMapEvents(int mapNumber) { CurrentMapNumber = mapNumber; }
// The map state's event update begins the frame's interpreter work.
void UpdateMapEvents() { BeginInterpreterFrame(); }
// The map state runs its parallel common events.
void UpdateParallelCommonEvents() {}
void UpdatePlayerControl(int, int) {}
void ScrollPanoramaAndFog() {}
void DrawMapScene() {}
