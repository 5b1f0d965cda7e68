// The debug log text that the debug log window shows: lines in the game's character set, each ended by CR LF.
#pragma once

#include <string>

extern std::string DebugLogText;
extern int DebugLogWindowOpen;
// Set by every writer; the map frame refreshes the window and clears it.
extern int DebugLogRefreshPending;
