// A lost Direct3D 9 device is never reset: everything down to "d3d9.dll" is released and made anew, and every
// device resource is rebuilt from what the library keeps in memory before the program's restore callback
// reloads the pictures that are not kept.
#pragma once

// When the device exists: ends an open scene and, when the device reports itself lost, restores the graphics
// system; its result, else 0.
int Graphics_D3D9_Device_CheckLost();
// The mask screen buffers, the handles' device objects, then everything of the back end.
int Graphics_D3D9_Device_ReleaseForReset();
// Every graph's textures (movie surfaces marked for re-creation), shadow maps, index and vertex buffers, user
// shaders and the system-memory cache objects; each handle is made idle first. 0.
int Graphics_D3D9_ReleaseHandleObjects();
// changeMode 1 takes the new screen settings, 0 keeps them (and restarts the input devices). 0; -1, logged,
// when the device could not be made again (the back end then stays released).
int Graphics_D3D9_Device_Recreate(int changeMode, int width, int height, int colourBits, int refreshRate);
// Sends the whole cached state again under the force flag, in the order the draw paths rely on. 0; -1 without
// a device.
int Graphics_D3D9_Device_ResetState();
// Library end: everything released and the shader code freed. 0.
int Graphics_D3D9_Device_Terminate();
