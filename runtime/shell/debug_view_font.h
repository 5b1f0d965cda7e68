// The font the test-play debug views and overlay draw with, and the way back to the game's message font size.
#pragma once

// The default font becomes the small debug face: Meiryo, size 11, type 2, thickness 5.
void SetDebugViewFont();
// The default font size goes back to the game's message font size.
void RestoreMessageFontSize();
