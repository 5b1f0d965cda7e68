#include "runtime/game/save_hooks.h"

#include "runtime/game/game_environment.h"
#include "runtime/game/player_stand_in.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/save/save_manager.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/sound/sound_manager.h"

void InstallSaveHooks() {
  SaveServices.returnToTitle = [] { Environment.sceneMode = SCENE_MODE_TITLE; };
  SaveServices.beforeApply = [] {
    // Music and background sound stop; number -1 is the stop request.
    SoundManager.PlaySound(0, -1, 0, 0, 0);
    SoundManager.PlaySound(1, -1, 0, 0, 0);
    GraphicTable.ClearGraphicTable();
  };
  SaveServices.resetPlayer = ResetPlayerCharacter;
  // The window title is rebuilt as at the title start.
  SaveServices.afterApply = [] {
    if (!TestPlay) Environment.StatusLineMode = -10;
  };
}

void ResetSaveManager() { SaveManager = Game_SaveManager(); }
