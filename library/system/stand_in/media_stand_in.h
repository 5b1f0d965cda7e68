// Stand-ins for the sound, movie and model modules, as far as library start-up, end, the message pump and the
// window procedure call them. Each module's own code replaces this file.
#pragma once

// Sound (output, per-pump work, pause on deactivation, MIDI notification); conversion is library/sound's.
int StartSoundSystem();
int ShutdownSoundSystem();
int TerminateCurrentMusic();
int ProcessStreamSounds();
int ProcessSoftSoundPlayers();
int ProcessSoundBufferCycles();
int ProcessPlayingSoundHandles();
int ProcessAutoDeleteSoundHandles();
int ProcessMusicHandles();
int SetSoundHandlesPause(int flag);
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
