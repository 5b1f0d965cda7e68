// The player section of a save: the player's record, its five followers, the frozen flag, the step history and
// the pixel histories.
#include <algorithm>

#include "runtime/data/data_stream.h"
#include "runtime/map/game_player.h"

namespace {

// Saves older than this format version carry no pixel histories. Writer and reader both skip that
// part below it, which keeps them in step.
constexpr int16_t kPixelHistoryVersion = 138;

}  // namespace

// The order here is the order ReadState expects: character record, follower count and records,
// frozen and stepped bytes, step history, then pixel pairs. Only the shorter pixel history's
// length is written, so each stored entry is a complete x/y pair.
void Game_Player::WriteState() const {
  Game_SaveStream& s = GameSaveStream;
  Game_Character::WriteState();
  s.WriteInt32(static_cast<int32_t>(followers.size()));
  for (const Game_Character& f : followers) f.WriteState();
  s.WriteByte(followersFrozen ? 1 : 0);
  s.WriteByte(stepped ? 1 : 0);
  s.WriteInt32(static_cast<int32_t>(stepHistory.size()));
  for (int32_t v : stepHistory) s.WriteInt32(v);
  if (s.saveFormatVersion < kPixelHistoryVersion) return;
  const size_t n = std::min(pixelHistoryX.size(), pixelHistoryY.size());
  s.WriteInt32(static_cast<int32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    s.WriteInt32(pixelHistoryX[i]);
    s.WriteInt32(pixelHistoryY[i]);
  }
}

bool Game_Player::ReadState() {
  Game_SaveStream& s = GameSaveStream;
  if (!Game_Character::ReadState()) return false;
  int32_t count = 0;
  if (!s.ReadInt32(count)) return false;
  // Everything that walks behind the player indexes five followers: another count is damage.
  if (count != kFollowerCount) {
    s.overflow = true;
    return false;
  }
  for (Game_Character& f : followers) {
    if (!f.ReadState()) return false;
  }
  if (!s.ReadBool(followersFrozen) || !s.ReadBool(stepped)) return false;
  // The count is checked with CountFits at 4 bytes per entry before resizing, and pixel pairs
  // below use 8, so a damaged count fails here and never reaches the resize.
  if (!s.ReadInt32(count) || !s.CountFits(count, 4)) return false;
  stepHistory.resize(static_cast<size_t>(count));
  for (int32_t& v : stepHistory) {
    if (!s.ReadInt32(v)) return false;
  }
  if (s.saveFormatVersion >= kPixelHistoryVersion) {
    if (!s.ReadInt32(count) || !s.CountFits(count, 8)) return false;
    pixelHistoryX.resize(static_cast<size_t>(count));
    pixelHistoryY.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      if (!s.ReadInt32(pixelHistoryX[static_cast<size_t>(i)]) || !s.ReadInt32(pixelHistoryY[static_cast<size_t>(i)])) {
        return false;
      }
    }
  }
  return true;
}
