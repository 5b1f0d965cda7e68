// Soft-sound players: the refill that keeps one to two refill margins of sound ahead of playback, the end
// detection, and the pause that follows the main window's activity.
#pragma once

#include <cstdint>

int ProcessSoftSoundPlayers();
// Nonzero pauses every player, 0 resumes them.
int SetSoftSoundPlayersPause(int pause);

// Nothing in the library feeds or starts a player; these two do it the way the refill expects, for tests and
// for a caller to come. Appends whole frames in the player's format and counts them; 0 or -1.
int AddSoftSoundPlayerPcm(int handle, const void* pcm, int64_t frames);
// Sets the playing flag and plays the buffer looping; 0 or -1.
int StartSoftSoundPlayer(int handle);
