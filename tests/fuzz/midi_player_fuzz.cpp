// libFuzzer target: arbitrary bytes as a MIDI file the MIDI player is given and plays: listed, asked about,
// played from a start position with a key shift and a tempo, rendered by the synthesiser block by block as the
// audio device's callback renders it (without a device), paused, restarted and stopped, its status read between
// the blocks. Input: one byte of options (bit 0: looped; bits 1-3: the start, in eighths of the length; bits 4-5:
// the key shift, 0, +5, -13 or +130; bit 6: the master tempo doubled; bit 7: the master pitch -7), then the file.
// The status must stay within its range whatever the file says. The device opens the small General MIDI
// soundfont when there is one; without any, only the list is read. Inputs worth keeping go to
// tests/fixtures/fuzz/midi_player/.
#include "platform/include/win_audio.h"
#include "platform/include/win_midi_player.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr int kBlock = 256;

bool OpenOnce() {
  static const bool open = [] {
    // The small soundfont first: loading the large one under the address checks takes seconds.
    static const std::vector<std::string> small = {"/usr/share/sounds/sf2/TimGM6mb.sf2",
                                                   "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
    PlatformMidiUseSoundFontCandidates(&small);
    return win::GGS4OpenDevice(-1, nullptr) == 0;
  }();
  return open;
}

void ExpectSaneStatus() {
  GGS4_PLAYER_STATUS status{};
  if (win::GGS4GetPlayerStatus(&status, sizeof status) != 0) __builtin_trap();
  if (status.state < 0 || status.state > 2 || status.tick < 0 || status.positionMs < 0) __builtin_trap();
}

void Render(int blocks) {
  std::vector<float> out(2 * kBlock);
  for (int i = 0; i < blocks; ++i) {
    PlatformAudioRenderSourceInto(out.data(), kBlock, kRate);
    ExpectSaneStatus();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 16) return 0;
  const bool open = OpenOnce();
  const uint8_t options = data[0];
  if (win::GGS4AddListFromMemory(data + 1, static_cast<int>(size - 1), 1, 1) != 0) return 0;
  GGS4_SMF_INFORMATION info{};
  if (win::GGS4GetSmfInformation(&info, sizeof info, 1) != 0) __builtin_trap();  // listed, so it is there
  if (info.lengthMs < 0 || info.totalTicks < 0 || info.tempoChanges < 1) __builtin_trap();
  if (open) {
    static const int kShifts[] = {0, 5, -13, 130};
    win::GGS4SetMasterTempo((options & 64) ? 2.0f : 1.0f);
    win::GGS4SetMasterPitch((options & 128) ? -7 : 0);
    const int startMs = static_cast<int>(int64_t{info.lengthMs} * ((options >> 1) & 7) / 8);
    if (win::GGS4Play(options & 1, 1, startMs, 0, kShifts[(options >> 4) & 3]) != 0) __builtin_trap();
    Render(24);
    win::GGS4Pause();
    Render(2);
    win::GGS4Restart();
    Render(8);
    win::GGS4Stop(0);
    ExpectSaneStatus();
  }
  win::GGS4ClearList();
  return 0;
}
