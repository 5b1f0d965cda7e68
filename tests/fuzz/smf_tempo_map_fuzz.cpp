// libFuzzer target: arbitrary bytes as a Standard MIDI File through our tempo-map reader, its conversions both
// ways, the whole-file reader with the plain copy it writes for the synthesiser, and the MIDI player's list. The
// plain copy of a file read whole must itself read whole, as the same music: the same last tick and length, and
// the same copy again. Inputs worth keeping go to tests/fixtures/fuzz/smf_tempo_map/, which the normal test run
// replays.
#include "platform/include/win_midi_player.h"
#include "platform/midi/smf_tempo_map.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SmfTempoMap map;
  if (ReadSmfTempoMap(data, size, &map)) {
    const double length = map.LengthMs();
    (void)map.MsToTick(length);
    (void)map.MsToTick(length / 2);
    (void)map.TickToMs(map.lastTick / 3);
  }
  SmfTempoMap whole;
  std::vector<uint8_t> playable;
  std::string why;
  if (ReadSmfWhole(data, size, &whole, &playable, &why)) {
    SmfTempoMap again;
    std::vector<uint8_t> twice;
    std::string whyAgain;
    if (!ReadSmfWhole(playable.data(), playable.size(), &again, &twice, &whyAgain)) __builtin_trap();
    if (again.lastTick != whole.lastTick || twice != playable) __builtin_trap();
    const double ms = whole.LengthMs();
    if (!(std::fabs(again.LengthMs() - ms) <= 1e-9 * std::max(1.0, ms))) __builtin_trap();
  } else if (why.empty() || !playable.empty()) {
    __builtin_trap();
  }
  if (size > 0 && size < (1u << 24)) {
    win::GGS4AddListFromMemory(data, static_cast<int>(size), 1, 1);
    GGS4_SMF_INFORMATION info;
    win::GGS4GetSmfInformation(&info, sizeof info, 1);
    win::GGS4ClearList();
  }
  return 0;
}
