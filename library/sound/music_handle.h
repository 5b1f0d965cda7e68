// "Music" handles: one MIDI piece each, played by the platform MIDI player (MCI in MIDI mode 0, DirectMusic
// in modes 1 and 2), and the one current music, a "Music" handle or a "Sound" handle played as music.
// Nothing in the library loads a piece or sets the current music; the type is swept every frame and emptied
// at the end.
#pragma once

#include "library/core/handle.h"

#include <cstdint>

struct IDirectMusicSegment8;

struct MUSIC_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  int32_t playingFlag;
  int32_t seenPlayingFlag;  // DirectMusic: the player has reported the piece playing once
  int32_t volume;           // 0..255
  void* midiData;           // the MIDI file image; owned
  int32_t midiDataSize;
  IDirectMusicSegment8* platformObject;  // DirectMusic: the piece's segment
};

inline constexpr int kCurrentMusicKindSound = 1;
// The current music: a handle (0 when none) and its kind (1 a "Sound" handle, else a "Music" handle).
struct CURRENT_MUSIC {
  int32_t handle;
  int32_t kind;
};
extern CURRENT_MUSIC CurrentMusic;

int CheckMusicHandlePlaying(int handle);
int StopMusicHandle(int handle);
int ProcessMusicHandles();
int TerminateCurrentMusic();

int InitMusicHandleData(HANDLE_COMMON_HEAD* record);
int DeleteMusicHandleData(HANDLE_COMMON_HEAD* record);
int DeleteAllMusicHandles();
