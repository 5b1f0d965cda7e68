// The message pump: one call dispatches every waiting window message, keeps an inactive program idle (while the
// sound, memory and loading work goes on), replays the activation events that arrived during the call, and
// runs the per-frame housekeeping of the other modules. The game calls ProcessWindowMessages once per frame and
// in its wait loops, and stops when it returns -1.
#pragma once

// Under the library-wide API lock: MessagePumpBody. 0, or -1 when the program must end.
int ProcessWindowMessages();
// The pump itself (main thread). -1 exactly when the quit flag is set.
int MessagePumpBody();
// Waits in the pump while the window is inactive: 0 after waiting or when no wait was needed, 1 when a wait was
// needed but impossible, -1 when the pump reported the end during the wait.
int WaitWhileWindowInactive();
// 1 when drawing and input must wait for the window to become active.
int MustWaitWhileInactive();
// True when a draw now would wait in WaitWhileWindowInactive: the library's own work that runs inside the window's
// deactivation (pausing the movies) leaves its drawing for later then, as it could never end.
bool DrawingWouldWaitForWindow();
