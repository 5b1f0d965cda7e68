/*
 * Each wrapper calls its hook only when one is set; an empty hook answers false, except the follow
 * flag, which answers true.
 */
#include "runtime/map/control_services.h"

ControlServiceHooks ControlServices;

bool MainInterpreterRunning() { return ControlServices.mainInterpreterRunning && ControlServices.mainInterpreterRunning(); }
bool OwnMovementAllowed() { return ControlServices.ownMovementAllowed && ControlServices.ownMovementAllowed(); }
bool ScreenBlocksControl() { return ControlServices.screenBlocksControl && ControlServices.screenBlocksControl(); }
// The test is inverted: an empty follow hook counts as on.
bool FollowFlagOn() { return !ControlServices.followFlag || ControlServices.followFlag(); }
bool KeepAppearanceOn() { return ControlServices.keepAppearance && ControlServices.keepAppearance(); }
