/*
 * Sound-manager updating, scene-sound release and stopping all sounds, each doing nothing.
 */
#include "runtime/game/shell_stand_in.h"

void UpdateSoundManager() {}
void StopAndReleaseSceneSounds() {}
void StopAllGameSounds() {}
