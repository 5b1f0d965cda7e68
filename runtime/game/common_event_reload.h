// The common events read anew from the game's data while it runs (a restart, a load in test play, the test-play
// reload key): the file, then what is derived from the table.
#pragma once

// Reads "BasicData/CommonEvent.dat" into the common event table, then rebuilds the name tables and the fast forms.
void ReloadCommonEventFile();
