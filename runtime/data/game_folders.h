// The default names of the game folder layout, process-wide and set before start-up: the data folder below the
// game folder (the command line may name another) and the extension of the game's data archives (a key file may
// name another).
#pragma once

#include <string>

// "Data/": the data folder, with its trailing "/".
extern std::string DataFolderPath;
// ".zarv": the archive extension, with its leading dot.
extern std::string ArchiveExtension;
// The program's folder followed by DataFolderPath, built at start-up; map and tile-set files are opened below it.
extern std::string DataFolderFullPath;
