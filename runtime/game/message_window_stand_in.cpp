#include "runtime/game/shell_stand_in.h"

void UpdateChoiceAndMessage() {}
void DrawMessageAndChoice() {}
void ClearMessageAndChoice() {}
void ReloadWindowSkins() {}
