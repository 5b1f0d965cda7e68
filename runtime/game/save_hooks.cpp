#include "runtime/game/save_hooks.h"

#include "library/graphics/graph_handle.h"
#include "runtime/data/common_event_file.h"
#include "runtime/game/common_event_reload.h"
#include "runtime/game/game_environment.h"
#include "runtime/game/game_main.h"
#include "runtime/game/live_player.h"
#include "runtime/map/map_services.h"
#include "runtime/message/text_resources.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/picture/system_state.h"
#include "runtime/save/save_manager.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/sound/sound_manager.h"

namespace {

void BeforeApply() {
  // Music and background sound stop; number -1 is the stop request.
  SoundManager.PlaySound(0, -1, 0, 0, 0);
  SoundManager.PlaySound(1, -1, 0, 0, 0);
  GraphicTable.ClearGraphicTable();
  DeleteAllGraphs();
  Environment.CreateTransitionScreens();
  // The next frame rebuilds the scene and asks for the loaded game's music.
  Environment.RestartPending = 1;
  TextResources.ChooseFontFamilyForLanguage();
  TextResources.ResetFontHandleCache();
  TextResources.LoadTextIcons();
}

// Test play: the editor may have changed the common events since the game started.
void ReloadCommonEvents() {
  if (CommonEventTable.empty()) CommonEventTable.assign(1, Game_CommonEvent{});
  ReloadCommonEventFile();
}

// The per-frame working lists: the queued sound effects of the game that is being replaced.
void ClearSoundLists() {
  SoundManager.queueHandles.clear();
  SoundManager.queueDelays.clear();
  SoundManager.queueLoopValues.clear();
  SoundManager.queueTags.clear();
}

void AfterApply() {
  if (Game_Player* player = InstalledPlayer()) player->TakeShadowSetting();
  // The transition setting the loaded game last made.
  Environment.SetTransitionGraphic(SystemState.dispatchValueA, SystemState.dispatchValueB,
                                   SystemState.dispatchValueC);
  // Applying a name writes it back into the list: the loaded names are taken first.
  const std::vector<std::string> fontNames = SystemState.fontNames;
  for (size_t slot = 0; slot < fontNames.size(); ++slot) {
    TextResources.SetFontNameSlot(static_cast<int32_t>(slot), fontNames[slot]);
  }
  // The window title is rebuilt as at the title start.
  if (!TestPlay) Environment.StatusLineMode = -10;
}

}  // namespace

void InstallSaveHooks() {
  SaveServices.returnToTitle = [] { Environment.sceneMode = SCENE_MODE_TITLE; };
  SaveServices.beforeApply = BeforeApply;
  SaveServices.resetPlayer = ResetPlayerCharacter;
  SaveServices.reloadCommonEvents = ReloadCommonEvents;
  SaveServices.clearSoundLists = ClearSoundLists;
  SaveServices.afterApply = AfterApply;
  SaveServices.clockSeconds = [] { return static_cast<uint32_t>(GameClockSeconds()); };
}

void ResetSaveManager() { SaveManager = Game_SaveManager(); }
