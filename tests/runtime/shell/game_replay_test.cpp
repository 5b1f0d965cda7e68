// The random generator's known sequence and seed rules, and the replay record: run-length recording, the save
// form's round trip, damaged saves, and playback giving back the recorded frames.
#include "runtime/data/data_stream.h"
#include "runtime/services/error_output.h"
#include "runtime/shell/game_random.h"
#include "runtime/shell/game_replay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Counts the error outputs and keeps them out of the working folder.
int errorOutputs = 0;
// Swaps the global error-output hooks for an empty set for as long as the object lives and
// restores the saved set on destruction, so later tests get the real hooks back. It also sets the
// counter to zero, so each test counts only the error outputs raised during its own run.
struct QuietErrors {
  QuietErrors() {
    saved = ErrorOutput;
    ErrorOutput = {};
    errorOutputs = 0;
    // Every error output that asks whether it is suppressed adds one to the counter. The tests
    // below compare that counter against the number of errors they expect.
    ErrorOutput.suppressed = [] {
      ++errorOutputs;
      return true;
    };
  }
  ~QuietErrors() { ErrorOutput = saved; }
  ErrorOutputHooks saved;
};

TEST(GameRandom, KnownSequenceFromSeedOne) {
  // Setting a seed returns the value that was stored. Each following value is the previous one
  // times 16807, reduced modulo 2^31 - 1. For example, 16807 × 16807 = 282475249, which is below
  // the modulus and so is kept as it is.
  EXPECT_EQ(GameRandom(kGameRandomSetSeed, 1), 1);
  const int32_t expected[] = {16807, 282475249, 1622650073, 984943658};
  for (int32_t value : expected) EXPECT_EQ(GameRandom(kGameRandomNext), value);
  // Reading the seed gives the last value drawn, so the stored seed advances with every call to
  // kGameRandomNext.
  EXPECT_EQ(GameRandom(kGameRandomReadSeed), 984943658);
}

TEST(GameRandom, ValuesStayInRangeAndSkipTheTopOfTheCycle) {
  GameRandom(kGameRandomSetSeed, 12345);
  // Ten thousand draws check both ends of the range. No value may be 0, and none may exceed
  // 2000000000.
  for (int i = 0; i < 10000; ++i) {
    int32_t v = GameRandom(kGameRandomNext);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 2000000000);
  }
}

TEST(GameRandom, SeedZeroTakesTheTickAndAnyModeReturnsIt) {
  int32_t tick = GameRandom(kGameRandomSetSeed, 0);
  EXPECT_NE(tick, 0);
  EXPECT_EQ(GameRandom(kGameRandomReadSeed), tick);
  // Mode 7 is not one of the named modes, yet it still returns the stored seed.
  EXPECT_EQ(GameRandom(7), tick);
}

TEST(GameRandom, NegativeAndOutOfRangeSeedsAreBroughtIntoTheGenerator) {
  struct Case {
    int32_t seed;
    int32_t stored;
  } cases[] = {
      {-1, 2147483646},
      {-16807, 2147483647 - 16807},
      {INT32_MIN, 2147483646},  // -2^31 = -(2^31 - 1) - 1
      {2147483647, 0},          // the modulus itself: 0, which takes the tick
  };
  // A negative seed is moved up by the modulus: -1 becomes -1 + 2147483647 = 2147483646. A seed
  // equal to the modulus is reduced to 0 and then replaced by the tick.
  for (const Case& c : cases) {
    int32_t stored = GameRandom(kGameRandomSetSeed, c.seed);
    // A stored value of 0 in the table marks the case that takes the tick, which cannot be
    // predicted. For that case only the positivity check below applies.
    if (c.stored != 0) {
      EXPECT_EQ(stored, c.stored) << c.seed;
    }
    EXPECT_GT(stored, 0) << c.seed;
    for (int i = 0; i < 100; ++i) {
      int32_t v = GameRandom(kGameRandomNext);
      ASSERT_GE(v, 1) << c.seed;
      ASSERT_LE(v, 2000000000) << c.seed;
    }
  }
}

TEST(GameReplay, StartsWithTheSeedMarker) {
  GameRandom(kGameRandomSetSeed, 4242);
  Game_Replay replay;
  // A fresh replay holds exactly one entry, the seed marker, with the seed that is current at
  // construction.
  ASSERT_EQ(replay.counts.size(), 1u);
  EXPECT_EQ(replay.counts[0], kReplaySeedMarker);
  EXPECT_EQ(replay.values[0], 4242);
}

TEST(GameReplay, LongHoldSplitsIntoRunsOf240) {
  Game_Replay replay;
  const uint8_t held = kReplayRight | kReplayDecide;
  // Five hundred equal frames split as 240 + 240 + 20. The two full runs are written as entries,
  // and the last 20 frames stay pending in runLength.
  for (int i = 0; i < 500; ++i) replay.RecordFrame(held);
  ASSERT_EQ(replay.counts.size(), 3u);
  EXPECT_EQ(replay.counts[1], 240);
  EXPECT_EQ(replay.values[1], held);
  EXPECT_EQ(replay.counts[2], 240);
  EXPECT_EQ(replay.runLength, 20);
  // A frame that differs from the held one writes out the pending run of 20 and starts a new run
  // of 1. FlushRun then writes that run and clears runLength.
  replay.RecordFrame(kReplayUp);
  ASSERT_EQ(replay.counts.size(), 4u);
  EXPECT_EQ(replay.counts[3], 20);
  EXPECT_EQ(replay.values[3], held);
  replay.FlushRun();
  ASSERT_EQ(replay.counts.size(), 5u);
  EXPECT_EQ(replay.counts[4], 1);
  EXPECT_EQ(replay.values[4], kReplayUp);
  EXPECT_EQ(replay.runLength, 0);
}

// Writes the replay twice. The first pass only measures: the position it reaches is the size. The
// second pass writes into a buffer of exactly that size, and overflow stays false only if both
// passes agree.
std::vector<uint8_t> Saved(const Game_Replay& replay) {
  Game_SaveStream stream;
  stream.BeginWrite(true);
  replay.WriteState(stream);
  int32_t size = stream.position;
  stream.BeginWrite(false, size);
  replay.WriteState(stream);
  EXPECT_FALSE(stream.overflow);
  return stream.buffer;
}

TEST(GameReplay, RecordedSavedLoadedAndPlayedBackGivesTheSameInputs) {
  QuietErrors quiet;
  GameRandom(kGameRandomSetSeed, 99);
  Game_Replay recorder;
  std::vector<uint8_t> frames;
  // Every third group of 7 frames is all zeros. The other frames vary with (i * 37) & 0xFF, so the
  // recording mixes runs of 7 with runs of 1.
  for (int i = 0; i < 700; ++i) frames.push_back(static_cast<uint8_t>((i / 7) % 3 == 0 ? 0 : (i * 37) & 0xFF));
  for (uint8_t f : frames) recorder.RecordFrame(f);
  recorder.FlushRun();

  Game_SaveStream in;
  in.Fill(Saved(recorder));
  Game_Replay player;
  ASSERT_TRUE(player.ReadState(in));
  EXPECT_EQ(player.counts, recorder.counts);
  EXPECT_EQ(player.values, recorder.values);
  EXPECT_EQ(player.values[0], 99);

  // ReplayFinished is global and Play sets it when the replay runs out. It is cleared here before
  // playback and again at the end of the test, so no other test sees it set.
  ReplayFinished = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    uint8_t flags[8];
    ASSERT_EQ(player.Play(flags), 1) << i;
    uint8_t packed = 0;
    // Packs the eight flags back into one byte, with flags[bit] as bit number bit. This is the
    // form the frame had when it was recorded.
    for (int bit = 0; bit < 8; ++bit) packed |= static_cast<uint8_t>((flags[bit] ? 1 : 0) << bit);
    ASSERT_EQ(packed, frames[i]) << "frame " << i;
  }
  EXPECT_EQ(ReplayFinished, 0);
  EXPECT_EQ(errorOutputs, 0);
  uint8_t flags[8];
  // One call past the last frame returns 0, sets ReplayFinished and raises one error output.
  // framesPlayed still counts this call, which gives 700 + 1.
  EXPECT_EQ(player.Play(flags), 0);
  EXPECT_EQ(ReplayFinished, 1);
  EXPECT_EQ(errorOutputs, 1);
  EXPECT_EQ(player.framesPlayed, static_cast<int32_t>(frames.size()) + 1);
  ReplayFinished = 0;
}

TEST(GameReplay, DamagedSavesAreRefused) {
  Game_Replay recorder;
  for (int i = 0; i < 30; ++i) recorder.RecordFrame(static_cast<uint8_t>(i / 3));
  recorder.FlushRun();
  const std::vector<uint8_t> whole = Saved(recorder);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"cut in the last entry", {whole.begin(), whole.end() - 1}});
  cases.push_back({"cut in the count", {whole.begin(), whole.begin() + 3}});
  cases.push_back({"count larger than the bytes", {1, 0xFF, 0xFF, 0xFF, 0x0F, 1, 2}});
  cases.push_back({"negative count", {1, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}});
  cases.push_back({"empty", {}});
  for (const Case& c : cases) {
    Game_SaveStream in;
    in.Fill(c.bytes);
    Game_Replay loaded;
    // A refused load must leave the replay exactly as it was built, holding only its seed marker,
    // while the stream's overflow flag records the short read.
    const std::vector<uint8_t> countsBefore = loaded.counts;
    EXPECT_FALSE(loaded.ReadState(in)) << c.what;
    EXPECT_TRUE(in.overflow) << c.what;
    EXPECT_EQ(loaded.counts, countsBefore) << c.what;
  }

  Game_SaveStream none;
  // A single zero byte is read as a complete save with no entries, and it is accepted without
  // overflow.
  none.Fill({0});
  Game_Replay loaded;
  EXPECT_TRUE(loaded.ReadState(none));
  EXPECT_FALSE(none.overflow);
}

TEST(GameReplay, ZeroKeyRunsGiveNoKeysAndMarkersAreSkipped) {
  QuietErrors quiet;
  Game_Replay replay;
  // After the seed marker comes an entry with count 0, whose value 0xFF yields no frame, then two
  // frames with no keys. Next is a seed check at position 3, then one frame of kReplayCancel. Play
  // steps over the marker, the zero-count entry and the check.
  replay.counts = {kReplaySeedMarker, 0, 2, kReplaySeedCheck, 1};
  replay.values = {5, 0xFF, 0, 12345, kReplayCancel};
  uint8_t flags[8];
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_EQ(replay.Play(flags), 1);
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(flags[bit], 0);
  }
  ASSERT_EQ(replay.Play(flags), 1);  // the seed check below position 10 is not compared
  EXPECT_EQ(flags[5], 1);
  EXPECT_EQ(flags[0] + flags[1] + flags[4], 0);
  EXPECT_EQ(errorOutputs, 0);
}

TEST(GameReplay, SeedChecksFromPositionTenAreCompared) {
  QuietErrors quiet;
  GameRandom(kGameRandomSetSeed, 777);
  Game_Replay replay;
  // Nine zero-count entries push the two checks to positions 10 and 11, so both are compared
  // against the current seed, 777. The first check matches; the second, 778, does not. Because
  // zero-count entries are stepped over within a single call, the first Play already reaches
  // kReplayUp.
  replay.counts = {kReplaySeedMarker, 0, 0, 0, 0, 0, 0, 0, 0, 0, kReplaySeedCheck, kReplaySeedCheck, 1};
  replay.values = {777, 0, 0, 0, 0, 0, 0, 0, 0, 0, 777, 778, kReplayUp};
  uint8_t flags[8];
  ASSERT_EQ(replay.Play(flags), 1);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(errorOutputs, 1);  // only the check that differs
}

}  // namespace
