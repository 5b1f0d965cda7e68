// Stand-ins: module start and end report success (or an injected result); the per-pump work does nothing.
#include "library/system/stand_in/media_stand_in.h"

#include "library/system/stand_in/stand_in_calls.h"

int TerminateCurrentMusic() { return StandInCall("TerminateCurrentMusic"); }
int ProcessSoftSoundPlayers() { return 0; }
int ProcessMusicHandles() { return 0; }
int SetSoftSoundPlayersPause(int flag) {
  return StandInCall(flag ? "SetSoftSoundPlayersPause(1)" : "SetSoftSoundPlayersPause(0)");
}
int ProcessMciMidiNotify() { return 0; }

int StartMovieSystem() { return StandInCall("StartMovieSystem"); }
int EndMovieSystem() { return StandInCall("EndMovieSystem"); }
int ResumeAllMovies() { return 0; }
int PauseAllMovies() { return 0; }

int StartModelSystem() { return StandInCall("StartModelSystem"); }
int EndModelSystem() { return StandInCall("EndModelSystem"); }
int StartLive2DSystem() { return StandInCall("StartLive2DSystem"); }
int EndLive2DSystem() { return StandInCall("EndLive2DSystem"); }
