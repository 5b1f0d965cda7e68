// Applying a loaded save: the running game is reset and rebuilt from the save stream's sections.
#pragma once

#include "runtime/save/save_state.h"

// The save stream holds a body already read and checked whole; `starts` are its sections' places. Resets the
// running map state, system state, variable store, player, pictures and variable database, reloads the game's
// databases, then reads every section and the replay record into the running game. Each section is read from
// its own start, so one that the game's files make fail here (a saved map whose file changed) cannot shift the
// others.
void ApplyLoadedState(const Game_SaveState::SectionStarts& starts);
