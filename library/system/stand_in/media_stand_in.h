// Stand-ins for the movie and model modules, as far as library start-up, end, the message pump and the window
// procedure call them. Each module's own code replaces this file.
#pragma once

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
