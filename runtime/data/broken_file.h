// The end of the program after a data file or save failed its checksum: the file is renamed with ".broken" so
// that the next start does not read it again, the player is told, and the program ends with exit code 1.
#pragma once

#include <string>

// Inspect only: tools that read a game folder to show it (zarv-data dump and its kin) switch this on, so that
// the data layer changes nothing there: no file is renamed and the library's log (which would create or replace
// "Log.txt" in the current folder, the game's) stays off. The messages still tell what was found.
void SetGameDataInspectOnly(bool inspectOnly);
bool GameDataInspectOnly();

// The new name is path + ".broken", with one more "x" appended while the rename fails (a taken name: no file is
// ever replaced); after a bounded number of tries, or when the file cannot be renamed at all (inside an
// archive), the rename is given up. Then the message (naming the path as given; its second line, that the file
// was renamed, only when it was) is shown and GameExit(1) runs. Inspect only, nothing is renamed.
void RenameBrokenFileAndExit(const char* filePath);
// The rename and the message alone: a save that failed its checksum ends no game, whose unsaved progress the
// player would lose.
void RenameBrokenFileAndReport(const char* filePath);
// The rename alone; gives the new name, or an empty text when no rename succeeded.
std::string RenameToBrokenName(const char* filePath);
// The same bounded rename to path + `suffix` (".broken", ".anotherGame"), one more "x" per taken name.
std::string RenameWithSuffix(const char* filePath, const char* suffix);
