// The game's error output while it runs: three lines (the message, then a detail or the location of the running
// event command, then the location or an empty line), shown and logged; the game goes on afterwards.
#pragma once

#include <string>

void ShowErrorMessage(std::string line1, std::string line2, std::string line3);
