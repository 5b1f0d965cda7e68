/*
 * Keeps one play's input as run-length entries in two parallel vectors, counts and values, which
 * always grow together so index i of one matches index i of the other. RecordFrame extends or
 * closes runs, and FlushRun closes the pending run. Play uses up counts from readIndex one frame
 * at a time and checks seed entries on the way. WriteState and ReadState move the vectors through
 * a save stream; ReadState replaces them only after every entry has been read.
 */
#include "runtime/shell/game_replay.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/data_stream.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_helpers.h"
#include "runtime/shell/game_random.h"

#include <utility>

Game_Replay GameReplay;
int ReplayPlaying = 0;
int ReplayFinished = 0;

Game_Replay::Game_Replay() {
  counts.push_back(kReplaySeedMarker);
  // A read with no seed set takes the tick instead, so entry 0 is never 0.
  values.push_back(GameRandom(kGameRandomReadSeed));
}

void Game_Replay::CopyAssign(const Game_Replay& other) { *this = other; }

// Only the vectors are moved; the scalars are copied, and other's vectors are left moved-from.
void Game_Replay::MoveAssign(Game_Replay&& other) {
  runKeys = other.runKeys;
  runLength = other.runLength;
  spare = other.spare;
  counts = std::move(other.counts);
  values = std::move(other.values);
  readIndex = other.readIndex;
  framesPlayed = other.framesPlayed;
}

void Game_Replay::FlushRun() {
  if (runLength == 0) return;
  counts.push_back(static_cast<uint8_t>(runLength));
  values.push_back(runKeys);
  runKeys = 0;
  runLength = 0;
}

void Game_Replay::RecordFrame(uint8_t keys) {
  if (keys == runKeys) {
    ++runLength;
    // A full run is stored with runKeys kept and the length set to 0. For example, 500 equal
    // frames give the entries 240 and 240, with 20 frames pending.
    if (runLength >= kReplayLongestRun) {
      counts.push_back(static_cast<uint8_t>(kReplayLongestRun));
      values.push_back(runKeys);
      runLength = 0;
    }
    return;
  }
  // After a full run was stored, the length is 0 and nothing is pushed.
  if (runLength != 0) {
    counts.push_back(static_cast<uint8_t>(runLength));
    values.push_back(runKeys);
  }
  runKeys = keys;
  runLength = 1;
}

int Game_Replay::Play(uint8_t flags[8]) {
  for (int i = 0; i < 8; ++i) flags[i] = 0;
  const int32_t n = static_cast<int32_t>(counts.size());
  // An entry of count 3 delivers three frames before readIndex moves on. Play decrements the
  // counts in place, so a record that has been played keeps only what is left.
  for (; readIndex < n; ++readIndex) {
    const uint8_t count = counts[readIndex];
    if (count == kReplaySeedCheck && readIndex >= kReplayFirstCheckedPosition) {
      const int32_t current = GameRandom(kGameRandomReadSeed);
      // A mismatch only shows a message; playback goes on.
      if (current != values[readIndex]) {
        ShowErrorMessage(FormatText(LocalizeText("乱数シードが違います 保存=%d 現在=%d"), values[readIndex], current),
                         "", "");
      }
      continue;
    }
    // Used-up runs and the seed marker deliver no frame.
    if (count == 0 || count >= kReplaySeedMarker) continue;
    const int32_t keys = values[readIndex];
    // Bit i of the value becomes flag i, in the order of ReplayKeyBit.
    for (int bit = 0; bit < 8; ++bit) flags[bit] = static_cast<uint8_t>((keys >> bit) & 1);
    --counts[readIndex];
    ++framesPlayed;
    return 1;
  }
  ShowErrorMessage(LocalizeText("リプレイデータが終了しました"), "", "");
  ReplayFinished = 1;
  // The frame past the end is still counted.
  ++framesPlayed;
  return 0;
}

void Game_Replay::WriteState(Game_SaveStream& stream) const {
  stream.WriteByte(1);
  stream.WriteInt32(static_cast<int32_t>(counts.size()));
  for (size_t i = 0; i < counts.size(); ++i) {
    stream.WriteByte(counts[i]);
    // Run values keep only their low byte.
    if (counts[i] >= kReplaySeedMarker) {
      stream.WriteInt32(values[i]);
    } else {
      stream.WriteByte(static_cast<uint8_t>(values[i]));
    }
  }
}

bool Game_Replay::ReadState(Game_SaveStream& stream) {
  uint8_t present = 0;
  if (!stream.ReadByte(present)) return false;
  // A presence byte other than 1 leaves the record unchanged and counts as success.
  if (present != 1) return true;
  int32_t n = 0;
  if (!stream.ReadInt32(n)) return false;
  // Each entry takes at least two bytes; a count the rest of the save cannot hold is damage, not a size to use.
  const int64_t left = static_cast<int64_t>(stream.size) - stream.position;
  // For example, 1000 entries with 1500 bytes left need at least 2000 bytes, so the read is
  // rejected.
  if (n < 0 || static_cast<int64_t>(n) * 2 > left) {
    stream.overflow = true;
    return false;
  }
  std::vector<uint8_t> readCounts;
  std::vector<int32_t> readValues;
  readCounts.reserve(static_cast<size_t>(n));
  readValues.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    uint8_t count = 0;
    if (!stream.ReadByte(count)) return false;
    int32_t value = 0;
    if (count >= kReplaySeedMarker) {
      if (!stream.ReadInt32(value)) return false;
    } else {
      uint8_t small = 0;
      if (!stream.ReadByte(small)) return false;
      value = small;
    }
    readCounts.push_back(count);
    readValues.push_back(value);
  }
  // runKeys, runLength and readIndex are left as they were.
  counts = std::move(readCounts);
  values = std::move(readValues);
  return true;
}
