// zarv-data dump-save: a readable listing of a save file as the runtime's own readers see it: the header, the
// title and format version, and every section of the body.
#pragma once

#include <string>

// The listing of the save at `savePath`, read for the game whose folder is the current folder (its title,
// character set and variable database definitions). `ok` is false when the save does not read.
std::string DumpSaveFile(const std::string& savePath, bool& ok);
// zarv-data dump-save SAVE GAMEFOLDER: 0 when the save reads, 1 otherwise. Nothing is renamed or logged.
int RunDumpSaveCommand(const std::string& savePath, const std::string& gameFolder);
