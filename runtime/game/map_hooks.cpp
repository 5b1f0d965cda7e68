#include "runtime/game/map_hooks.h"

#include "runtime/game/game_environment.h"
#include "runtime/map/map_services.h"
#include "runtime/shell/game_random.h"

bool TileLayerReloadPending = false;

void InstallMapHooks() {
  MapServices.gameRandom = [] { return GameRandom(kGameRandomNext); };
  MapServices.endGame = [] { Environment.sceneMode = SCENE_MODE_LEAVE; };
  MapServices.requestTileLayerReload = [] { TileLayerReloadPending = true; };
}
