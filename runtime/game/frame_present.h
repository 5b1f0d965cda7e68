// The one place where a drawn frame reaches the screen (the graphics area's flip, with its vertical-blank wait)
// and where the frame's drawing starts on a cleared screen.
#pragma once

// Presents the screen drawn in the previous frame.
void PresentDrawnFrame();
// Clears the whole draw screen before a frame is drawn.
void ClearDrawScreenForFrame();
