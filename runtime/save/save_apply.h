// Applying a loaded save: the running game is reset and rebuilt from the save stream's sections.
#pragma once

// The save stream stands at the map state's section of a body already read and checked whole. Resets the
// running map state, system state, variable store, player, pictures and variable database, reloads the game's
// databases, then reads every section and the replay record into the running game.
void ApplyLoadedState();
