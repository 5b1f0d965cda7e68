// The map's side of the interpreter: the map state and its characters as event commands and the variable store
// reach them (event starts, routes, scroll, attributes), and the commands the dispatcher performs on the map
// state (chip flags, tile set, shake).
#pragma once

#include <cstdint>

class Game_Character;

// The character with this ID: -2 the player, -3 to -7 followers 0 to 4, 0 and above a map event of the current
// map; null when there is none.
Game_Character* FindCharacter(int32_t characterId);

// Installs the map seam of the interpreter and the map's command handlers; once at start-up.
void InstallMapInterpreterSeam();
