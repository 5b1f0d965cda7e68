#include "runtime/game/map_hooks.h"

#include "runtime/game/game_environment.h"
#include "runtime/game/interpreter_host.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/map/control_services.h"
#include "runtime/game/shell_stand_in.h"
#include "runtime/map/map_interpreter_seam.h"
#include "runtime/map/map_state.h"
#include "runtime/map/map_services.h"
#include "runtime/shell/game_random.h"

bool TileLayerReloadPending = false;
bool KeepAppearanceDuringRestart = false;

void InstallMapHooks() {
  MapServices.gameRandom = [] { return GameRandom(kGameRandomNext); };
  MapServices.endGame = [] { Environment.sceneMode = SCENE_MODE_LEAVE; };
  MapServices.requestTileLayerReload = [] { TileLayerReloadPending = true; };
  MapServices.requestMapChange = [](int32_t map, int32_t x, int32_t y, int32_t direction) {
    if (Environment.MapChangeRequested || Environment.TransitionActive) return false;
    Environment.MapChangeRequested = 1;
    Environment.TargetMap = map;
    Environment.TargetX = x;
    Environment.TargetY = y;
    Environment.placeMoveValues[0] = direction;  // the target direction
    return true;
  };
  ControlServices.mainInterpreterRunning = [] { return MainInterpreter.IsRunning(); };
  ControlServices.screenBlocksControl = [] { return HostSeam().TransitionWaitRunning(); };
  ControlServices.keepAppearance = [] { return KeepAppearanceDuringRestart; };
  InstallMapInterpreterSeam();
}

void UpdateParallelCommonEvents() { MapState.UpdateParallelCommonEvents(); }
