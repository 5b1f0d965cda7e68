// Fills the save code's hooks with the game's own records: the player, scene mode, sounds, graphic table and
// transition screens, the common events of test play and the text resources' fonts.
#pragma once

void InstallSaveHooks();
// A fresh save manager (an empty cache), at every return to the title.
void ResetSaveManager();
