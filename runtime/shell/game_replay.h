// The replay record: every frame's eight logical input flags, run-length encoded, with the random seed the play
// started with. A copy travels inside save files; playing it back feeds the same flags to the input state.
#pragma once

#include <cstdint>
#include <vector>

struct Game_SaveStream;

// Entry kinds of `counts` besides run lengths 1 to 249.
inline constexpr uint8_t kReplaySeedMarker = 250;  // value: the seed at the start of recording (entry 0)
inline constexpr uint8_t kReplaySeedCheck = 251;   // value: the seed the generator must have there
inline constexpr int32_t kReplayLongestRun = 240;  // frames
// Seed checks before this entry position are not compared.
inline constexpr int32_t kReplayFirstCheckedPosition = 10;

// Key bits of a frame, as the input state holds them.
enum ReplayKeyBit : uint8_t {
  kReplayUp = 1u << 0,
  kReplayDown = 1u << 1,
  kReplayLeft = 1u << 2,
  kReplayRight = 1u << 3,
  kReplayDecide = 1u << 4,
  kReplayCancel = 1u << 5,
  kReplaySub = 1u << 6,
  kReplayFourth = 1u << 7,
};

struct Game_Replay {
  uint8_t runKeys = 0;        // key bits of the run being recorded
  int32_t runLength = 0;      // frames in the run being recorded (0 = none)
  uint8_t spare = 0;          // copied with the record; not used here
  std::vector<uint8_t> counts;
  std::vector<int32_t> values;
  int32_t readIndex = 0;      // playback position in `counts`
  int32_t framesPlayed = 0;   // frames delivered by playback

  // Starts with the seed marker holding the generator's current seed.
  Game_Replay();
  Game_Replay(const Game_Replay&) = default;
  Game_Replay& operator=(const Game_Replay&) = default;
  ~Game_Replay() = default;

  // Member-wise deep copy: a save's cached entry must keep its own record.
  void CopyAssign(const Game_Replay& other);
  void MoveAssign(Game_Replay&& other);

  // One frame of recording: `keys` are the eight flags packed in the bit order above.
  void RecordFrame(uint8_t keys);
  // Appends the pending run, if any.
  void FlushRun();
  // One frame of playback: the eight flags (up, down, left, right, decide, cancel, sub, fourth). Gives 1 when a
  // recorded frame was delivered, 0 when the record has ended (then `ReplayFinished` is set).
  int Play(uint8_t flags[8]);

  // The save form: a presence byte 1, an int32 entry count, then each entry as a uint8 count followed by its
  // value as an int32 (count 250 or more) or a uint8.
  void WriteState(Game_SaveStream& stream) const;
  // False on a short read or an entry count that the bytes left cannot hold (the stream's `overflow` is set).
  bool ReadState(Game_SaveStream& stream);
};

// The live record of the running play.
extern Game_Replay GameReplay;
// Playback is active; playback reached its end.
extern int ReplayPlaying;
extern int ReplayFinished;
