// Paths that games name, and the program's own folder.
#pragma once

#include <string>

// The test that every file or folder name a game supplies (saves, CSV and text files, downloads) passes before
// it is used: true when the path stays inside the game folder. Refused: absolute paths (a leading '/' or '\\',
// a drive or anything with ':'), any ".." component and two dots in a row after the first character, "./" and
// ".\\", and '%'. The empty path is accepted.
bool IsPathInsideGameFolder(const std::string& path);
// Whether a component of the path ('/' and '\\' both separate) is "..".
bool HasParentComponent(const std::string& path);

// Creates the folders of a relative path below `base` (a folder ending in "/", the game folder) one after the
// other, by their absolute paths (the current folder stays), and gives the path's last component. Backslashes
// count as "/". A path the test above refuses creates nothing.
std::string MakePathDirectories(const std::string& path, const std::string& base);

// The program's folder with its trailing separator.
std::u16string GetExeFolderWide();
std::string GetExeFolderUtf8();
