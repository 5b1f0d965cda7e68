// The live player with its followers: built fresh at every title restart, published to the map area, and
// steered by the frame loop once or twice a frame.
#pragma once

#include "runtime/map/game_player.h"

// The live player; also published to the map area as `LivePlayer`.
Game_Player& PlayerCharacter();
// A fresh player with the basic game information's graphic.
void ResetPlayerCharacter();
