// Conversions of texts that hold internal markers. Other pieces call `MarkersToTextCodes` `ScanDisplayCodes`
// and `RestoreBackslashes` `EscapeBackslashes`.
#pragma once

#include <string>

// Brings markers of saves older than format 125 (0x01 and the code, no length byte) to the current form.
std::string ConvertShortMarkers(std::string text);
// Argument-less markers become the text codes that write them, position and size markers go; the text can be
// used as a name or a path and expanded again.
std::string MarkersToTextCodes(std::string text);
// Backslash markers become plain backslashes (for the debug log); everything else stays.
std::string RestoreBackslashes(std::string text);
