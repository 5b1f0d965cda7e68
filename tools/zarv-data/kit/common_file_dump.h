// zarv-data dump-common: what the runtime's import of a single ".common" file reads from it.
#pragma once

#include <cstdint>
#include <string>

// The highest first index the command takes: an import into the empty table may start at most this far past its
// end, as the runtime's import allows.
inline constexpr int32_t kDumpCommonMaxFirstIndex = 10000;

// Imports `path` into an empty common-event table from `firstIndex` on through the runtime's reader and lists the
// file's text form, the table it gives and every imported common event with its commands, as `dump` prints
// them. The common-event table is left as it was. 0 when the file imported, 1 otherwise (with the reason on
// standard error).
int RunDumpCommonCommand(const std::string& path, int32_t firstIndex);
