// Stand-ins: module start and end report success (or an injected result); the per-pump work does nothing.
#include "library/system/stand_in/media_stand_in.h"

#include "library/sound/windows/sound_output.h"
#include "library/system/stand_in/stand_in_calls.h"

// The sound system's start and end around the real output: a machine without a sound device still starts
// (the output's failure is not the start's), and every sound operation then answers -1.
int StartSoundSystem() {
  int result = StandInCall("StartSoundSystem");
  if (result == 0 && StartSoundOutput() == 0) StartSoundThread();
  return result;
}
int ShutdownSoundSystem() {
  EndSoundThread();
  EndSoundOutput();
  return StandInCall("ShutdownSoundSystem");
}
int TerminateCurrentMusic() { return StandInCall("TerminateCurrentMusic"); }
int ProcessStreamSounds() { return 0; }
int ProcessSoftSoundPlayers() { return 0; }
int ProcessSoundBufferCycles() { return 0; }
int ProcessPlayingSoundHandles() { return 0; }
int ProcessAutoDeleteSoundHandles() { return 0; }
int ProcessMusicHandles() { return 0; }
int SetSoundHandlesPause(int flag) { return StandInCall(flag ? "SetSoundHandlesPause(1)" : "SetSoundHandlesPause(0)"); }
int SetSoftSoundPlayersPause(int) { return 0; }
int ProcessMciMidiNotify() { return 0; }

int StartMovieSystem() { return StandInCall("StartMovieSystem"); }
int EndMovieSystem() { return StandInCall("EndMovieSystem"); }
int ResumeAllMovies() { return 0; }
int PauseAllMovies() { return 0; }

int StartModelSystem() { return StandInCall("StartModelSystem"); }
int EndModelSystem() { return StandInCall("EndModelSystem"); }
int StartLive2DSystem() { return StandInCall("StartLive2DSystem"); }
int EndLive2DSystem() { return StandInCall("EndLive2DSystem"); }
