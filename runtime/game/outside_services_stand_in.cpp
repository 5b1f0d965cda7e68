/*
 * Clipboard reads always come back empty, whatever the clipboard holds.
 */
#include "runtime/game/shell_stand_in.h"

std::string ReadClipboardText() { return std::string(); }
