// Whether the library draws in software, the one answer behind every drawing road that differs between a graphics
// device and the software renderer. The settings file's "SoftModeFlag" is not that answer: a start without it
// falls back to software by itself where no device can be made (a machine whose only OpenGL is a software
// rasteriser), and the drawing roads must follow the renderer that really draws.
#pragma once

// True while the library draws without a graphics device; before the library starts, true when the start is
// forbidden to make one.
bool LibraryDrawsInSoftware();
