// Stand-ins for the model modules, as far as library start-up and end call them. Each module's own code replaces
// this file.
#pragma once

// Models and Live2D.
int StartModelSystem();
int EndModelSystem();          // also named TerminateModelSystem
int StartLive2DSystem();
int EndLive2DSystem();         // also named TerminateLive2DSystem
