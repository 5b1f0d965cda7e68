// The guard every command that reads or writes a file the game names passes the name through.
#pragma once

#include <string>

// True when `path` stays inside the game folder (IsPathInsideGameFolder); otherwise the refusal is reported with
// the running command's place and false comes back, so that the command touches nothing.
bool AllowCommandPath(const std::string& path);
