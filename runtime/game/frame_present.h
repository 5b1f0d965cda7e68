// The one place where a drawn frame reaches the screen and where the frame's drawing starts on a cleared
// screen. The screen flip of the drawing area replaces these two bodies when it is merged.
#pragma once

// Presents the screen drawn in the previous frame.
void PresentDrawnFrame();
// Clears the whole draw screen before a frame is drawn.
void ClearDrawScreenForFrame();
