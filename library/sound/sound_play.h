// Playing and stopping "Sound" handles and what they answer about their state, and the per-pass upkeep run on
// the sound thread (or by the message pump): dropping finished handles from the playing list, the platform
// cycle steps of 3-D handles and the auto-delete list.
//
// Play types: 0 plays and waits until the sound ended (or the program must end), 3 loops, any other plays once.
// Restart flag: 1 stops a playing buffer and starts from the beginning; 0 leaves a playing buffer alone and
// starts a free one where the previous buffer has got to; any other value stops like 1 and positions like 0.
#pragma once

#include <cstdint>

struct SOUND_HANDLE_DATA;
struct SOUNDBUFFER;
struct HWND__;

// What a play needs of the window side, which stands beside the sound area; filled by library start-up. A null
// entry does nothing.
struct SOUND_WINDOW_CALLS {
  // Waits while the main window is inactive, unless the call comes from its activation handling.
  int (*WaitIfWindowInactive)();
  // The main window (ASIO's owner, MCI's notification target); null when there is none.
  HWND__* (*MainWindowHandle)();
};
extern SOUND_WINDOW_CALLS SoundWindowCalls;

int PlaySoundHandle(int handle, int playType, int restart);
// 0 ready, 1 the next buffer plays and no restart was asked, -1 the buffer is not valid.
int PrepareNextSoundBuffer(SOUND_HANDLE_DATA* record, int restart);
int StopSoundHandle(int handle, int afterLoop);
// The stop on a resolved record (the delete callback's).
int StopSoundRecord(int handle, SOUND_HANDLE_DATA* record, int afterLoop);
int CheckSoundHandlePlaying(int handle);
int GetSoundHandleFrequency(int handle);
// The channel's volume in 1/100 dB plus 10000 (0..10000); -1 for a channel above 7.
int GetSoundHandleChannelVolumeDb(int channel, int handle);
int GetSoundHandlePan(int handle);
int64_t GetSoundHandleCurrentPosition(int handle);  // bytes
int64_t GetSoundHandleCurrentTime(int handle);      // milliseconds
int64_t GetSoundHandleTotalSamples(int handle, int loading);
int64_t GetSoundHandleTotalTime(int handle);        // milliseconds
// samples x 1000 / rate through a 128-bit product, truncated.
int64_t SamplesToMilliSeconds(int sampleRate, int64_t samples);

// The handle's channel volumes, pan, frequency (times the rate scale when on) and 3-D placement, or their
// one-shot values, applied to the buffer a play starts.
void ApplySoundHandleValues(SOUND_HANDLE_DATA* record, SOUNDBUFFER* buffer);
// A played handle joins the playing list, and a 3-D one the cycle list (list locks only).
void JoinSoundPlayLists(int handle, SOUND_HANDLE_DATA* record);

int ProcessPlayingSoundHandles();
int ProcessSoundBufferCycles();
int ProcessAutoDeleteSoundHandles();
