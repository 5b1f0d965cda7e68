// Conversions of texts that hold internal markers. Other pieces call `MarkersToTextCodes` `ScanDisplayCodes`
// and `RestoreBackslashes` `EscapeBackslashes`.
#pragma once

#include <string>

// ConvertShortMarkers lives with the data readers that need it for old saves.
#include "runtime/data/marked_text.h"

// Argument-less markers become the text codes that write them, position and size markers go; the text can be
// used as a name or a path and expanded again.
std::string MarkersToTextCodes(std::string text);
// Backslash markers become plain backslashes (for the debug log); everything else stays.
std::string RestoreBackslashes(std::string text);
