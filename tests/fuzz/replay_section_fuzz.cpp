// libFuzzer target: arbitrary bytes as the replay section of a save: the presence byte, the entry count and the
// entries. What reads is saved again and must read back the same, then played back frame by frame (seed
// markers and seed checks against the game's generator included) until it ends. Inputs worth keeping go to
// tests/fixtures/fuzz/replay_section/.
#include "runtime/data/data_stream.h"
#include "runtime/shell/game_replay.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  Game_SaveStream in;
  in.Fill(std::vector<uint8_t>(data, data + size));
  Game_Replay replay;
  if (!replay.ReadState(in)) return 0;

  Game_SaveStream out;
  out.BeginWrite(true);
  replay.WriteState(out);
  out.BeginWrite(false, out.position);
  replay.WriteState(out);
  Game_SaveStream again;
  again.Fill(out.buffer);
  Game_Replay reread;
  if (out.overflow || !reread.ReadState(again) || reread.counts != replay.counts || reread.values != replay.values) {
    __builtin_trap();
  }

  ReplayPlaying = 1;
  ReplayFinished = 0;
  uint8_t flags[8];
  // Each entry is at most a run of 249 frames.
  const int64_t most = static_cast<int64_t>(replay.counts.size()) * 250 + 2;
  for (int64_t frame = 0; frame < most && replay.Play(flags) == 1; ++frame) {
  }
  ReplayPlaying = 0;
  ReplayFinished = 0;
  return 0;
}
