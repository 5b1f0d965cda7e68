// What the shell does with the sound manager at its frame, its scene changes, the title restart and start-up.
#pragma once

// One frame of fades and the sound-effect queue.
void UpdateSoundManager();
// A scene-mode change: the MIDI player stops, queued sound effects stop, every sound is released.
void StopAndReleaseSceneSounds();
// A change to another map: the listed sounds loaded on the old map that are neither playing nor queued are
// released, so that their handles do not pile up map after map.
void ReleaseIdleMapSounds();
// The frame that completes a title restart or a load: the music and background sound the game state names (by
// row, or by file name) are requested again, so that a loaded game plays what was playing when it was saved.
void RequestKeptSoundsAgain();
// The title restart, before the databases are read again: everything stops and the fades end.
void StopAllGameSounds();
// The title restart, once the row limits are set: a fresh manager replaces the live one.
void RebuildSoundManager();
// Start-up: "GuruGuruSMF4.dll" from the program's folder, bound by name, its device opened; without it message J
// and no MIDI. `deviceSetting` is settings byte 6 of "Game.dat".
void LoadMidiPlayer(int deviceSetting);
