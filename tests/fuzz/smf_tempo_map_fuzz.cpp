// libFuzzer target: arbitrary bytes as a Standard MIDI File through our tempo-map reader, its conversions both
// ways and the MIDI player's list. Inputs worth keeping go to tests/fixtures/fuzz/smf_tempo_map/, which the
// normal test run replays.
#include "platform/include/win_midi_player.h"
#include "platform/midi/smf_tempo_map.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SmfTempoMap map;
  if (ReadSmfTempoMap(data, size, &map)) {
    const double length = map.LengthMs();
    (void)map.MsToTick(length);
    (void)map.MsToTick(length / 2);
    (void)map.TickToMs(map.lastTick / 3);
  }
  if (size > 0 && size < (1u << 24)) {
    win::GGS4AddListFromMemory(data, static_cast<int>(size), 1, 1);
    GGS4_SMF_INFORMATION info;
    win::GGS4GetSmfInformation(&info, sizeof info, 1);
    win::GGS4ClearList();
  }
  return 0;
}
