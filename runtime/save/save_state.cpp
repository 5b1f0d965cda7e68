/*
 * Builds a saved game state, copies the running game's records into it, and writes or reads its
 * body through the shared save stream. WriteSaveBody writes the start marker, title, version,
 * sections, replay byte and end marker; ReadSaveBody reads the sections in the same order and
 * raises the stream's overflow flag at the first failing one.
 */
#include "runtime/save/save_state.h"

#include "runtime/data/data_stream.h"
#include "runtime/save/save_database.h"
#include "runtime/map/map_services.h"

namespace {

// Written at both ends of the body: before the title and again after the replay byte.
constexpr uint8_t kSaveBodyMarker = 0x19;

}  // namespace

Game_SaveState::Game_SaveState() {
  pictures.Reset(false);
  system.saveDataPresent = 0;
}

void Game_SaveState::CopyRunningGame() {
  variables = VariableStore;
  system = SystemState;
  map = MapState;
  // Without an installed player the entry keeps the player it had.
  if (const Game_Player* live = InstalledPlayer()) player = *live;
  pictures = PictureTable;
  variableDatabase = VariableDatabase;
}

void Game_SaveState::WriteSaveBody(const std::string& title) {
  Game_SaveStream& s = GameSaveStream;
  s.WriteByte(kSaveBodyMarker);
  s.WriteText(title, 2);
  s.WriteInt16(s.saveFormatVersion);
  map.WriteState(system.saveWithoutTileLayers == 1);
  system.WriteState(s);
  variables.WriteState(s);
  player.WriteState();
  pictures.WriteState(s);
  WriteVariableDatabaseSection(variableDatabase);
  // The system section is already written by now, so only the entry in memory sees this value, not
  // the file.
  system.saveDataPresent = 1;
  s.WriteByte(0);  // no replay record
  s.WriteByte(kSaveBodyMarker);
}

void Game_SaveState::ReadSaveBody(SectionStarts* starts) {
  Game_SaveStream& s = GameSaveStream;
  // Only the map and pictures are reset first; the other members' readers overwrite them.
  map.Reset();
  pictures.Reset(false);
  // Starts of sections after a failing reader stay 0, since the && chain stops there.
  SectionStarts at{};
  // Each reader leaves the overflow flag when it fails; the later sections would only read garbage.
  const bool ok = (at[0] = s.position, map.ReadState(false)) && (at[1] = s.position, system.ReadState(s)) &&
                  (at[2] = s.position, variables.ReadState(s)) && (at[3] = s.position, player.ReadState()) &&
                  (at[4] = s.position, pictures.ReadState(s, false)) &&
                  (at[5] = s.position, ReadVariableDatabaseSection(variableDatabase)) &&
                  (at[6] = s.position, replay.ReadState(s));
  if (!ok) s.overflow = true;
  if (starts) *starts = at;
}
