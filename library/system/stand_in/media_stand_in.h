// Stand-ins for the sound, movie and model modules, as far as library start-up, end, the message pump and the
// window procedure call them. Each module's own code replaces this file.
#pragma once

// Soft-sound players, music and MIDI (per-pump work, pause on deactivation, MIDI notification); the sound
// system itself is library/sound's.
int TerminateCurrentMusic();
int ProcessSoftSoundPlayers();
int ProcessMusicHandles();
int SetSoftSoundPlayersPause(int flag);
int ProcessMciMidiNotify();    // also named ProcessMidiNotification

// Movies.
int StartMovieSystem();        // also named InitializeMovieSystem
int EndMovieSystem();          // also named TerminateMovieSystem
int ResumeAllMovies();
int PauseAllMovies();

// Models and Live2D.
int StartModelSystem();
int EndModelSystem();          // also named TerminateModelSystem
int StartLive2DSystem();
int EndLive2DSystem();         // also named TerminateLive2DSystem
