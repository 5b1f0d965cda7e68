// Stand-ins for the "SoftSound" and "Music" handle types, as far as the sound system's start, end and loads call
// them: the types' records and callbacks, deleting them all, and the rate-option load (never switched on). The
// soft-sound and music code replaces this file.
#pragma once

#include "library/core/handle.h"

struct SOUND_LOAD_PARAM;

struct SOFTSOUND_HANDLE_STAND_IN {
  HANDLE_COMMON_HEAD head;
  int playerFlag;
};
struct MUSIC_HANDLE_STAND_IN {
  HANDLE_COMMON_HEAD head;
  int playingFlag;
  int seenPlayingFlag;
  int volume;
};

int DeleteSoftSoundHandleData(HANDLE_COMMON_HEAD* record);
int InitMusicHandleData(HANDLE_COMMON_HEAD* record);
int DeleteMusicHandleData(HANDLE_COMMON_HEAD* record);

// Every soft sound that is not a player; every player; every "Music" handle.
int DeleteAllSoftSounds();
int DeleteAllSoftSoundPlayers();
int DeleteAllMusicHandles();

int LoadSoftSound(const SOUND_LOAD_PARAM* param, const char16_t* path, const void* image, int imageSize,
                  int asynchronous);
int DeleteSoftSound(int handle);
int LoadSoundWithRateOptions(int sound, const SOUND_LOAD_PARAM* param, int source, int bufferCount, int loading);
