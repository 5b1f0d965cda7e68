// The restore after device loss: the program's restore callback (the built-in reloader when it gives none), the
// restore entry the window code calls on activation, and the run of the callback with asynchronous loading off.
#pragma once

using GraphicsRestoreFunction = void (*)();

// Stores the function, or Graphics_ReloadAllGraphs for none. 0.
int SetGraphicsRestoreCallback(GraphicsRestoreFunction function);
int IsGraphRestoreCallbackSet();
// Waits for the queued asynchronous loads, then re-creates the device in place; 0 whatever the re-creation gives.
int Graphics_RestoreGraphicsSystem();
// Runs the callback (the built-in reloader when none is stored) with asynchronous loading off. 0.
int Graphics_RunRestoreCallback();
