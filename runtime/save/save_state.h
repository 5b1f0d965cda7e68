// One saved game state: everything a save file holds, as plain copies of the running game's records. The save
// manager keeps one per save file it has read or written; the save-slot access reads and changes them in place.
#pragma once

#include "runtime/data/database_model.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/game_player.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/shell/game_replay.h"

#include <array>
#include <cstdint>
#include <vector>

struct Game_SaveState {
  Game_MapState map;
  Game_SystemState system;
  Game_VariableStore variables;
  Game_Player player;  // with its five followers and the party's walking history
  Game_PictureTable pictures;
  Game_Database variableDatabase;
  Game_Replay replay;

  // Every member fresh, no pictures, `saveDataPresent` 0.
  Game_SaveState();

  // Overwrites the members from the running game (store, system state, map state, player, pictures, variable
  // database), as a save that copies the running game does.
  void CopyRunningGame();
  // The body from the start marker on (title, version, sections, replay byte 0, end marker), in the stream's
  // current pass and format version (the newest, unless the writer kit lowered it for an old save); sets
  // `saveDataPresent` after the tables as the writer does.
  void WriteSaveBody(const std::string& title);
  // Where each of the seven sections (map state to replay) starts in the save stream.
  using SectionStarts = std::array<int32_t, 7>;
  // Sections 4 to 11 into this entry; stops at the first damaged section. Damage shows as the save stream's
  // overflow flag. `starts`, when given, receives where each section began.
  void ReadSaveBody(SectionStarts* starts = nullptr);
};
