/*
 * Defines the debug log text, the flag for an open log window, and the refresh flag shared by
 * writers and the map frame.
 */
#include "runtime/game/debug_log_text.h"

std::string DebugLogText;
int DebugLogWindowOpen = 0;
int DebugLogRefreshPending = 0;
