// MIDI output: DirectMusic's start and end as a step of the output choice, MCI playback with its notification,
// and the platform side of "Music" handles.
#pragma once

#include "platform/include/win_dmusic.h"
#include "platform/include/win_wave_out.h"

#include <cstdint>

struct MUSIC_HANDLE_DATA;

struct MIDI_OUTPUT_STATE {
  IDirectMusicLoader8* loader;
  IDirectMusicPerformance8* performance;
  MCIDEVICEID mciDevice;   // the opened MIDI file
  int32_t mciPlayingFlag;
  int32_t mciPlayRequest;  // while 1 the piece starts again from the beginning at each end
  char16_t tempFileName[260];
  int32_t tempFileFlag;
};
extern MIDI_OUTPUT_STATE MidiOutput;

// MIDI mode 1 or 2: 0 started (the DirectSound object in SoundOutputObject), 1 loader or performance not made
// (MidiPlayMode is now 0: the choice goes on), -1 a later failure (the sound system must end).
int StartDirectMusicOutput();
// The temporary MIDI file, and DirectMusic in modes 1 and 2.
int EndMidiOutput();

int GetMusicPlatformPlayState(MUSIC_HANDLE_DATA* music);
int UpdateMusicPlayState(MUSIC_HANDLE_DATA* music);
int StopMusicPlatform(MUSIC_HANDLE_DATA* music);
int ReleaseMusicSegment(MUSIC_HANDLE_DATA* music);
// The main window's MM_MCINOTIFY, and the MCI stop.
int ProcessMciMidiNotify();
