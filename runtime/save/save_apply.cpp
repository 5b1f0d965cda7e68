/*
 * Resets each part of the running game and reloads the databases before any save section is read,
 * so every part is rebuilt from a fresh start. The sections are then read in a fixed order, with
 * the replay record last, after the afterApply hook.
 */
#include "runtime/save/save_apply.h"

#include "runtime/data/data_stream.h"
#include "runtime/save/save_database.h"
#include "runtime/map/map_services.h"
#include "runtime/save/save_manager.h"
#include "runtime/services/runtime_globals.h"

namespace {

// Frame-skip 0 draws in steps of 1.0, 1 in steps of 0.5 and anything else in steps of 0.25; the
// setting is clamped to 0..2 before this is called.
float FrameStepOf(int skip) { return skip == 0 ? 1.0f : (skip == 1 ? 0.5f : 0.25f); }

}  // namespace

void ApplyLoadedState(const Game_SaveState::SectionStarts& starts) {
  Game_SaveStream& s = GameSaveStream;
  if (SaveServices.beforeApply) SaveServices.beforeApply();
  MapState.Reset();

  SystemState = Game_SystemState();
  VariableStore = Game_VariableStore();
  if (SaveServices.resetPlayer) SaveServices.resetPlayer();
  PictureTable.Reset(true);
  VariableDatabase = Game_Database();

  if (TestPlay && SaveServices.reloadCommonEvents) SaveServices.reloadCommonEvents();
  FrameSkipSetting = FrameSkipSetting < 0 ? 0 : (FrameSkipSetting > 2 ? 2 : FrameSkipSetting);
  SystemState.drawStep = FrameStepOf(FrameSkipSetting);
  if (SaveServices.clearSoundLists) SaveServices.clearSoundLists();
  if (SaveServices.reloadDatabases) {
    SaveServices.reloadDatabases();
  } else {
    ReloadGameDatabases();
  }

  // The body was read and checked whole before: these reads see the same bytes and succeed.
  s.position = starts[0];
  MapState.ReadState(true);
  s.position = starts[1];
  SystemState.ReadState(s);
  s.position = starts[2];
  VariableStore.ReadState(s);
  Game_Player player;
  s.position = starts[3];
  player.ReadState();
  // The player is read into a local and moved into the installed one only when there is one;
  // otherwise the read is discarded.
  if (Game_Player* live = InstalledPlayer()) *live = std::move(player);
  s.position = starts[4];
  PictureTable.ReadState(s, true);
  s.position = starts[5];
  ReadVariableDatabaseSection(VariableDatabase);

  MapState.refreshRequested = true;
  if (SaveServices.afterApply) SaveServices.afterApply();
  s.position = starts[6];
  GameReplay.ReadState(s);
}
