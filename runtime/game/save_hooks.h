// Fills the save code's hooks with the game's own records (player, scene mode, sounds, graphic table).
#pragma once

void InstallSaveHooks();
// A fresh save manager (an empty cache), at every return to the title.
void ResetSaveManager();
