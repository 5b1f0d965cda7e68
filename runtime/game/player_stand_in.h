// The player until the player's own control is built: a character that the map change places, that the map's
// characters meet and that the camera follows. Built fresh at every title restart.
#pragma once

#include "runtime/map/game_character.h"

// The live player; also published to the map area as `LivePlayer`.
Game_Character& PlayerCharacter();
// A fresh player with the basic game information's graphic.
void ResetPlayerCharacter();
