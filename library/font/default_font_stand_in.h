// Stand-in for the default font (handle value -2), as far as the font handles use it: the default font module
// replaces this file. Until then there is no default font unless a test names one.
#pragma once

int SetupDefaultFont();
// The default font handle, or -1 when there is none.
int GetDefaultFontHandle();
// Test hook: the handle that -2 stands for (-1 = none).
void SetDefaultFontHandleForStandIn(int handle);
