// zarv-data dump-key: what the runtime reads from an archive key file.
#pragma once

#include <string>

// Lists the key file at `path`: its seed, the archive extension it chooses, the key with its length, the stride
// and the offsets of its bytes, the check byte, and whether the runtime looks for a file of that name. 0 for a
// valid key file, 1 otherwise (with the reason on standard error).
int RunDumpKeyCommand(const std::string& path);
