// What the sound manager's files share: reads of the sound lists that never touch a row outside them, the whole-
// file read, the game data's version and the error report with the running command's location.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_detail {

// Rows of kind's list in the system database (type kind + 1); 0 when the type is missing.
int ListRowCount(int kind);
// Items of a row; 0 or "" outside the list, so that no request reaches a row the database lacks.
int ItemInt(int kind, int row, int item);
std::string ItemText(int kind, int row, int item);
// L of the kind: rows below it are the game's own list.
int RowLimit(int kind);
// The whole file through the library's file layer; false when it does not open.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes);
// ".mid" or ".MID" within the last five characters.
bool EndsLikeMidi(const std::string& path);
bool Contains(const std::string& text, const char* part);
void Report(const std::string& text1, const std::string& text2, bool withLocation);

}  // namespace sound_detail
