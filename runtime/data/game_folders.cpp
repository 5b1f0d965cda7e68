/*
 * Holds the folder-layout names with their defaults.
 */
#include "runtime/data/game_folders.h"

std::string DataFolderPath = "Data/";
std::string ArchiveExtension = ".zarv";
std::string DataFolderFullPath = "Data/";
