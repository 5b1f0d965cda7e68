#include "runtime/game/shell_stand_in.h"

#include "runtime/interpreter/message_window_seam.h"

// Until the windows are drawn, the interpreter's stand-in window answers the keys.
void UpdateChoiceAndMessage() { MessageWindow().Update(); }
void DrawMessageAndChoice() {}
void ClearMessageAndChoice() { MessageWindow().Clear(); }
void ReloadWindowSkins() {}
