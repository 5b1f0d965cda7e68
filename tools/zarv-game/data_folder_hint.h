// What a start that found no game data says beside the runtime's own message: the game folder is the current
// folder and "-f" names a data folder inside it, which a newcomer easily takes for the game folder.
#pragma once

#include <string>

// The hint for the game folder `gameFolder` and the program's arguments `commandLine`, one line or more ending in
// "\n"; empty when the data folder (or a file of its name with an extension, the packed form) is there, so that
// the start failed for another reason.
std::string DataFolderHint(const std::string& gameFolder, const std::string& commandLine);
