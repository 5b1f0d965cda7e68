#include "runtime/save/save_state.h"

#include "runtime/data/data_stream.h"
#include "runtime/save/save_database.h"
#include "runtime/map/map_services.h"

namespace {

constexpr uint8_t kSaveBodyMarker = 0x19;
constexpr int16_t kWrittenSaveVersion = 139;
// The smallest character record the oldest save format holds; a stored follower count is checked against it.
constexpr int64_t kMinCharacterRecordBytes = 70;

bool Damaged() {
  GameSaveStream.overflow = true;
  return false;
}

bool ReadIntList(std::vector<int32_t>& out) {
  Game_SaveStream& s = GameSaveStream;
  int32_t n = 0;
  if (!s.ReadInt32(n)) return false;
  if (n < 0 || int64_t{n} * 4 > int64_t{s.size} - s.position) return Damaged();
  out.assign(static_cast<size_t>(n), 0);
  for (int32_t& v : out) {
    if (!s.ReadInt32(v)) return false;
  }
  return true;
}

}  // namespace

SavedPlayer LivePlayerExtras;

void SavedPlayer::WriteState() const {
  Game_SaveStream& s = GameSaveStream;
  player.WriteState();
  s.WriteInt32(static_cast<int32_t>(followers.size()));
  for (const Game_Character& follower : followers) follower.WriteState();
  s.WriteByte(followersFrozen);
  s.WriteByte(stepped);
  s.WriteInt32(static_cast<int32_t>(stepHistory.size()));
  for (int32_t v : stepHistory) s.WriteInt32(v);
  const size_t pairs = std::min(pixelHistoryX.size(), pixelHistoryY.size());
  s.WriteInt32(static_cast<int32_t>(pairs));
  for (size_t i = 0; i < pairs; ++i) {
    s.WriteInt32(pixelHistoryX[i]);
    s.WriteInt32(pixelHistoryY[i]);
  }
}

bool SavedPlayer::ReadState() {
  Game_SaveStream& s = GameSaveStream;
  if (!player.ReadState()) return Damaged();
  int32_t count = 0;
  if (!s.ReadInt32(count)) return false;
  if (count < 0 || int64_t{count} * kMinCharacterRecordBytes > int64_t{s.size} - s.position) return Damaged();
  followers.assign(static_cast<size_t>(count), Game_Character());
  for (Game_Character& follower : followers) {
    if (!follower.ReadState()) return Damaged();
  }
  if (!s.ReadByte(followersFrozen) || !s.ReadByte(stepped) || !ReadIntList(stepHistory)) return false;
  int32_t pairs = 0;
  if (!s.ReadInt32(pairs)) return false;
  pixelHistoryX.clear();
  pixelHistoryY.clear();
  if (pairs <= 0) return true;
  if (int64_t{pairs} * 8 > int64_t{s.size} - s.position) return Damaged();
  pixelHistoryX.resize(static_cast<size_t>(pairs));
  pixelHistoryY.resize(static_cast<size_t>(pairs));
  for (int32_t i = 0; i < pairs; ++i) {
    if (!s.ReadInt32(pixelHistoryX[static_cast<size_t>(i)]) || !s.ReadInt32(pixelHistoryY[static_cast<size_t>(i)])) {
      return false;
    }
  }
  return true;
}

Game_SaveState::Game_SaveState() {
  pictures.Reset(false);
  system.saveDataPresent = 0;
}

void Game_SaveState::CopyRunningGame() {
  variables = VariableStore;
  system = SystemState;
  map = MapState;
  if (LivePlayer) player.player = *LivePlayer;
  const Game_Character keep = player.player;
  player = LivePlayerExtras;
  player.player = keep;
  pictures = PictureTable;
  variableDatabase = VariableDatabase;
}

void Game_SaveState::WriteSaveBody(const std::string& title) {
  Game_SaveStream& s = GameSaveStream;
  s.WriteByte(kSaveBodyMarker);
  s.WriteText(title, 2);
  s.WriteInt16(kWrittenSaveVersion);
  s.saveFormatVersion = kWrittenSaveVersion;
  map.WriteState();
  system.WriteState(s);
  variables.WriteState(s);
  player.WriteState();
  pictures.WriteState(s);
  WriteVariableDatabaseSection(variableDatabase);
  system.saveDataPresent = 1;
  s.WriteByte(0);  // no replay record
  s.WriteByte(kSaveBodyMarker);
}

void Game_SaveState::ReadSaveBody(SectionStarts* starts) {
  Game_SaveStream& s = GameSaveStream;
  map.Reset();
  pictures.Reset(false);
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
