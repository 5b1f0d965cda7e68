// The expansion of text codes: value codes become the values they name, display codes become internal markers,
// carriage returns go. Every event command that takes a text runs it before using the text.
#pragma once

#include <cstdint>
#include <string>

// `mapEventId`, `commonEventId` and `mapId` name the running event for "\self[" and "\cself[". With
// `valuesOnly`, display codes stay as written. With `addAffixes`, `prefix` and `suffix` (null adds nothing)
// surround the text first. With `readNumberLine`, a leading "@digits" line goes into system variable 0.
// Errors are reported (three lines) and the expansion goes on.
std::string ExpandTextCodes(std::string text, int32_t mapEventId, int32_t commonEventId, int32_t mapId,
                            bool valuesOnly, bool addAffixes, const char* prefix, const char* suffix,
                            bool readNumberLine);
