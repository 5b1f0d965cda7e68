// The choice, start and end of the sound output back end, and the sound thread. The back ends are tried in a
// fixed order from one table; a failed back end clears its setting and the choice starts again, so each is
// tried once (WASAPI twice: exclusive, then shared). When none starts, the null back end answers -1 and the
// library runs without sound.
#pragma once

#include "platform/include/win_audio.h"
#include "platform/include/win_dsound.h"

#include <atomic>
#include <cstdint>

// Output settings: 0 at process start; a failed back end clears its own.
extern int MidiPlayMode;
extern int UseAsioOutput;
extern int UseWaveOutOutput;
extern int WasapiUnusable;
extern int UseXAudio2Output;
extern int UseSoftwareDirectSoundBuffers;

// The running back end's object: IDirectSound or IXAudio2, the marker 1 for a self-mixing back end, 0 for none.
// Read by every sound operation, on any thread.
extern std::atomic<uintptr_t> SoundOutputObject;
inline constexpr uintptr_t kSelfMixingOutputMarker = 1;

// The self-mixing back ends' output format.
extern WAVEFORMATEXTENSIBLE SoundOutputFormat;
// Copies it into the mixer's output format (float flag from the sub-format, big-endian flag 0) and the output
// sample rate.
void CopyOutputFormatToMixer();

// DirectSound's primary buffer and the silent buffer that plays while DirectSound runs.
extern IDirectSoundBuffer* PrimarySoundBuffer;
extern IDirectSoundBuffer* SilentBuffer;

// One back end of the choice, in the order tried.
struct SOUND_OUTPUT_BACKEND {
  const char* name;
  int (*wanted)();   // the back end's setting asks for it
  int (*start)();    // 0, or -1 after clearing the setting and releasing what it made
  int (*end)();
  int selfMixing;    // mixes for itself (the mixer feeds it)
  int lastResort;    // a failure ends the choice with no output
};
extern const SOUND_OUTPUT_BACKEND SoundOutputBackends[];
extern const int SoundOutputBackendCount;
// The back end that runs; null when none does.
const SOUND_OUTPUT_BACKEND* GetRunningSoundOutput();

int StartSoundOutput();
int EndSoundOutput();
int IsSoundOutputStarted();

// The sound thread: refills streams and players and keeps the playing list every 10 ms.
int StartSoundThread();
int EndSoundThread();
// 1 while the sound thread runs; without it the message pump does its work once per pass.
int IsSoundThreadRunning();

// The sound thread's per-pass work, owned by the sound system above this file; filled by library start-up.
struct SOUND_THREAD_CALLS {
  int (*ProcessStreamSounds)();
  int (*ProcessSoundBufferCycles)();
  int (*ProcessPlayingSoundHandles)();
  int (*ProcessSoftSoundPlayers)();
};
extern SOUND_THREAD_CALLS SoundThreadCalls;
