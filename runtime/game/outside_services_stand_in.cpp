#include "runtime/game/shell_stand_in.h"

void CreateDebugLogWindow() {}
void DestroyDebugLogWindow() {}

std::string ReadClipboardText() { return std::string(); }
