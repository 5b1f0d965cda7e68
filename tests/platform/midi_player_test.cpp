// The MIDI player module on FluidSynth: our tempo-map reader, the list, and real playback through SDL's "disk"
// driver, read back from the file it writes: pitch, key shift, volume, length and the play position.
#include "platform/include/platform_modules.h"
#include "platform/include/win_audio.h"
#include "platform/include/win_com.h"
#include "platform/include/win_midi_player.h"
#include "platform/midi/smf_tempo_map.h"
#include "disk_audio_test.h"
#include "signal_measures.h"
#include "smf_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <stdlib.h>
#include <unistd.h>

namespace {

using smf_test::HeldA4;
using smf_test::Smf;
using smf_test::Tempo;

TEST(SmfTempoMap, ConvertsBetweenTicksAndMillisecondsAcrossTempoChanges) {
  const std::vector<uint8_t> file = HeldA4();
  SmfTempoMap map;
  ASSERT_TRUE(ReadSmfTempoMap(file.data(), file.size(), &map));
  EXPECT_EQ(map.division, 480);
  EXPECT_EQ(map.lastTick, 1440);
  ASSERT_EQ(map.changes.size(), 2u);
  struct Case {
    int64_t tick;
    double ms;
  };
  for (const Case& c : {Case{0, 0}, Case{480, 500}, Case{960, 1000}, Case{1200, 1500}, Case{1440, 2000}}) {
    EXPECT_DOUBLE_EQ(map.TickToMs(c.tick), c.ms) << c.tick;
    EXPECT_EQ(map.MsToTick(c.ms), c.tick) << c.ms;
  }
  EXPECT_DOUBLE_EQ(map.LengthMs(), 2000);
}

TEST(SmfTempoMap, AFileWithoutTempoRunsAt120AndDamagedBytesEndTheWalk) {
  const std::vector<uint8_t> plain = Smf(96, {{0, {0x90, 60, 100}}, {192, {0x80, 60, 0}}});
  SmfTempoMap map;
  ASSERT_TRUE(ReadSmfTempoMap(plain.data(), plain.size(), &map));
  EXPECT_DOUBLE_EQ(map.LengthMs(), 1000);
  // Cut anywhere, the reader answers without reading past the end.
  for (size_t n = 0; n < plain.size(); ++n) {
    std::vector<uint8_t> cut(plain.begin(), plain.begin() + static_cast<ptrdiff_t>(n));
    SmfTempoMap m;
    EXPECT_EQ(ReadSmfTempoMap(cut.data(), cut.size(), &m), n >= 14) << n;
  }
  // A track length far beyond the file, and a division of 0.
  std::vector<uint8_t> lying = plain;
  lying[18] = 0x7F;
  EXPECT_TRUE(ReadSmfTempoMap(lying.data(), lying.size(), &map));
  std::vector<uint8_t> noDivision = plain;
  noDivision[12] = noDivision[13] = 0;
  EXPECT_FALSE(ReadSmfTempoMap(noDivision.data(), noDivision.size(), &map));
}

TEST(MidiPlayerList, KeepsCopiesAndAnswersTheLengthByTheTempoMap) {
  std::vector<uint8_t> file = HeldA4();
  ASSERT_EQ(win::GGS4AddListFromMemory(file.data(), static_cast<int>(file.size()), 1, 7), 0);
  std::fill(file.begin(), file.end(), 0);  // the list holds its own copy
  GGS4_SMF_INFORMATION info{};
  ASSERT_EQ(win::GGS4GetSmfInformation(&info, sizeof info, 7), 0);
  EXPECT_EQ(info.lengthMs, 2000);
  EXPECT_EQ(info.totalTicks, 1440);
  int ids[4] = {};
  EXPECT_EQ(win::GGS4EnumList(ids, 4), 1);
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(win::GGS4AddListFromMemory("junk", 4, 1, 8), kGgsErrorBadData);
  EXPECT_EQ(win::GGS4GetSmfInformation(&info, sizeof info, 8), kGgsErrorNotInList);
  EXPECT_EQ(win::GGS4GetSmfInformation(&info, 8, 7), kGgsErrorBadArgument);
  EXPECT_EQ(win::GGS4DeleteListItem(7), 0);
  win::GGS4ClearList();
  EXPECT_EQ(win::GGS4EnumList(nullptr, 0), 0);
}

TEST(MidiPlayerModule, LoadsByNameOnlyWithASoundFont) {
  if (!*PlatformMidiSoundFontPath()) GTEST_SKIP() << "no General MIDI soundfont installed";
  HMODULE module = win::LoadLibraryA("GuruGuruSMF4.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(win::GetProcAddress(module, "GGS4SetMasterTempo"), nullptr);
  win::FreeLibrary(module);
  setenv("ZARV_MIDI_SOUNDFONT", "/nonexistent.sf2", 1);
  EXPECT_NE(*PlatformMidiSoundFontPath(), 0) << "a name that is no file falls back to an installed one";
  unsetenv("ZARV_MIDI_SOUNDFONT");
}

TEST(MidiPlayerModule, WithoutASoundFontIsAbsentAndKeepsItsReasonForTheLog) {
  const char* named = std::getenv("ZARV_MIDI_SOUNDFONT");
  const std::string namedBefore = named ? named : "";
  unsetenv("ZARV_MIDI_SOUNDFONT");
  const std::vector<std::string> none = {"/nonexistent/none.sf2"};
  PlatformMidiUseSoundFontCandidates(&none);
  testing::internal::CaptureStderr();
  EXPECT_EQ(win::LoadLibraryA("GuruGuruSMF4.dll"), nullptr);
  EXPECT_FALSE(PlatformMidiPlayerPresent());
  const std::string why = PlatformMidiPlayerAbsentReason();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the platform writes nothing itself";
  EXPECT_TRUE(why.find("soundfont") != std::string::npos || why.find("without FluidSynth") != std::string::npos) << why;
  PlatformMidiUseSoundFontCandidates(nullptr);
  if (!namedBefore.empty()) setenv("ZARV_MIDI_SOUNDFONT", namedBefore.c_str(), 1);
  if (*PlatformMidiSoundFontPath()) {
    EXPECT_STREQ(PlatformMidiPlayerAbsentReason(), "");
  }
}

// The device on SDL's disk driver; the test reads back what it took.
class MidiDisk : public DiskAudioTest {
 protected:
  void SetUp() override {
    if (!*PlatformMidiSoundFontPath()) GTEST_SKIP() << "no General MIDI soundfont installed";
    ASSERT_NO_FATAL_FAILURE(OpenDiskClient("midi", 1000000));
    ASSERT_EQ(win::GGS4OpenDevice(-1, nullptr), 0);
    const std::vector<uint8_t> smf = HeldA4();
    ASSERT_EQ(win::GGS4AddListFromMemory(smf.data(), static_cast<int>(smf.size()), 1, 1), 0);
    ASSERT_EQ(client_->Start(), S_OK);
  }
  void TearDown() override {
    win::GGS4Stop(0);
    win::GGS4ClearList();
    win::GGS4CloseDevice();
    win::GGS4SetMasterVolume(0);
    CloseDiskClient();
  }

  int PositionMs() const {
    GGS4_PLAYER_STATUS status{};
    win::GGS4GetPlayerStatus(&status, sizeof status);
    return status.positionMs;
  }
  // The pitch of a stretch by autocorrelation, refined between lags by a parabola.
  double Pitch(const std::vector<float>& s, size_t begin, size_t end) const {
    const int minLag = rate_ / 2000, maxLag = rate_ / 200;
    std::vector<double> r(static_cast<size_t>(maxLag) + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
      for (size_t i = begin; i + static_cast<size_t>(lag) < end; ++i) r[static_cast<size_t>(lag)] += double(s[i]) * s[i + lag];
    }
    double top = 0;
    for (int lag = minLag; lag <= maxLag; ++lag) top = std::max(top, r[static_cast<size_t>(lag)]);
    // The first peak near the top: a periodic sound peaks again at every multiple of its period.
    int best = minLag;
    while (best < maxLag && !(r[best] > 0.9 * top && r[best] >= r[best - 1] && r[best] >= r[best + 1])) ++best;
    const double a = r[best - 1], b = r[best], c = r[best + 1];
    const double shift = (a - c) / (2 * (a - 2 * b + c));
    return rate_ / (best + shift);
  }
};

TEST_F(MidiDisk, PitchKeyShiftVolumeAndThePositionFollowTheRenderedSamples) {
  const uint64_t tenth = static_cast<uint64_t>(rate_) / 10;
  struct Play {
    int keyShift;
    int volumeDb;
    uint64_t start = 0;
  };
  Play plays[] = {{0, 0}, {12, 0}, {0, -20}};
  for (Play& p : plays) {
    win::GGS4SetMasterVolume(p.volumeDb);
    ASSERT_EQ(win::GGS4Play(kGgsPlayLoop, 1, 0, 0, p.keyShift), 0);
    p.start = Wait(8 * tenth);
  }
  // The play position advances with the samples, holds while paused and goes on after the restart.
  ASSERT_EQ(win::GGS4Play(0, 1, 500, 0, 0), 0);
  Wait(3 * tenth);
  const int advanced = PositionMs();
  EXPECT_GT(advanced, 500 + 150);
  win::GGS4Pause();
  const int paused = PositionMs();
  Wait(3 * tenth);
  EXPECT_EQ(PositionMs(), paused);
  GGS4_PLAYER_STATUS status{};
  win::GGS4GetPlayerStatus(&status, sizeof status);
  EXPECT_EQ(status.state, 2);
  win::GGS4Restart();
  Wait(3 * tenth);
  EXPECT_GT(PositionMs(), paused + 150);
  // Past 1 s the tempo halves: the position in ms still advances with real time.
  Wait(6 * tenth);
  const int late = PositionMs();
  EXPECT_GT(late, 1300);
  win::GGS4Stop(0);
  client_->Stop();

  const std::vector<float> left = Left();
  ASSERT_GT(left.size(), plays[2].start + 8 * tenth) << "the file holds " << left.size() << " frames";
  // SDL writes silence to the file while the device is still paused, before the first callback: the first
  // sound of the first play tells where the clock's frames begin in the file.
  size_t first = 0;
  while (first < left.size() && std::fabs(left[first]) < 1e-4f) ++first;
  ASSERT_LT(first, left.size());
  const size_t offset = first - static_cast<size_t>(plays[0].start);
  const double expected[] = {440.0, 880.0, 440.0};
  double levels[3];
  for (int i = 0; i < 3; ++i) {
    // A stretch well inside the play, clear of the attack and the next play's start.
    const size_t begin = offset + plays[i].start + 3 * tenth, end = offset + plays[i].start + 6 * tenth;
    const double pitch = Pitch(left, begin, end);
    RecordProperty("pitch_" + std::to_string(i), std::to_string(pitch));
    EXPECT_NEAR(pitch, expected[i], expected[i] * 0.01) << "play " << i;
    levels[i] = signal_measures::Rms(left, begin, end - begin);
  }
  // At master volume 0 the held A4 plays at the synthesiser's full level (about 0.07 RMS with the small General
  // MIDI soundfont), where a system synthesiser would play it; FluidSynth's default gain left it near 0.015.
  EXPECT_GT(levels[0], 0.04) << "the synthesiser plays below its full level";
  // -20 dB is a tenth of the amplitude.
  EXPECT_NEAR(levels[2] / levels[0], 0.1, 0.03);
}

TEST_F(MidiDisk, TheSynthesiserRendersOnlyWhileSomethingSounds) {
  const uint64_t tenth = static_cast<uint64_t>(rate_) / 10;
  const uint64_t idle = PlatformMidiFramesRendered();
  Wait(3 * tenth);
  EXPECT_EQ(PlatformMidiFramesRendered(), idle) << "an open device with nothing to play renders nothing";
  ASSERT_EQ(win::GGS4Play(kGgsPlayLoop, 1, 0, 0, 0), 0);
  Wait(3 * tenth);
  EXPECT_GE(PlatformMidiFramesRendered(), idle + 2 * tenth) << "a playing piece renders";
  // After a stop the released note and the echo ring on for a while, then the synthesiser falls idle.
  win::GGS4Stop(0);
  const uint64_t stopped = PlatformMidiFramesRendered();
  Wait(tenth);
  EXPECT_GT(PlatformMidiFramesRendered(), stopped) << "the echo of the stopped note is still rendered";
  Wait(30 * tenth);
  const uint64_t quiet = PlatformMidiFramesRendered();
  Wait(3 * tenth);
  EXPECT_EQ(PlatformMidiFramesRendered(), quiet) << "silence is rendered after the echo died away";
}

TEST_F(MidiDisk, StartsAtTheTickOfTheStartPositionAndTheTempoScalesTheClock) {
  const uint64_t tenth = static_cast<uint64_t>(rate_) / 10;
  ASSERT_EQ(win::GGS4Play(0, 1, 1500, 0, 0), 0);
  Wait(tenth);
  GGS4_PLAYER_STATUS status{};
  win::GGS4GetPlayerStatus(&status, sizeof status);
  EXPECT_GE(status.tick, 1200) << "1500 ms lies at tick 1200 by the tempo map";
  EXPECT_LT(status.positionMs, 1500 + 300);
  // Twice the tempo: 300 ms of samples move the position about 600 ms.
  ASSERT_EQ(win::GGS4SetMasterTempo(2.0f), 0);
  ASSERT_EQ(win::GGS4Play(0, 1, 0, 0, 0), 0);
  Wait(3 * tenth);
  EXPECT_GT(PositionMs(), 450);
  win::GGS4SetMasterTempo(1.0f);
}

}  // namespace

namespace {

// The fuzz target's saved inputs, replayed: each is read without a fault, and the well-formed ones give their
// lengths.
TEST(SmfTempoMap, ReadsTheSavedFuzzInputs) {
  const std::filesystem::path folder = std::filesystem::path(ZARV_FIXTURES_DIR) / "fuzz" / "smf_tempo_map";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SmfTempoMap map;
    const bool read = ReadSmfTempoMap(bytes.data(), bytes.size(), &map);
    const std::string name = entry.path().filename().string();
    if (name == "held_a4.mid") {
      EXPECT_DOUBLE_EQ(map.LengthMs(), 2000);
    }
    // 384 ticks at 400 ms a quarter of 96 ticks, then 136 more at 600 ms.
    if (name == "two_tracks.mid") {
      EXPECT_DOUBLE_EQ(map.LengthMs(), 4 * 400 + 136 * 600.0 / 96);
    }
    // 25 frames a second, 40 ticks a frame: 1000 ticks are one second.
    if (name == "smpte.mid") {
      EXPECT_DOUBLE_EQ(map.LengthMs(), 1000);
    }
    if (read) {
      EXPECT_GE(map.MsToTick(map.LengthMs()), 0) << name;
    }
    ++files;
  }
  EXPECT_GE(files, 7);
}

}  // namespace

namespace {

// A looped piece the synthesiser cannot read (SMPTE time) or one that ends where it starts (no track in the
// synthesiser's reading of its header) was read again and again inside one rendered block, for ever: the sound,
// and then the game, hung. Each now plays once and stops; a looped piece that lasts still plays on past its end.
// Rendered without a device.
TEST(MidiPlayerLoop, OnlyAPieceThatLastsLoopsAndNoneHangsTheRendering) {
  if (!*PlatformMidiSoundFontPath()) GTEST_SKIP() << "no General MIDI soundfont installed";
  std::vector<uint8_t> smpte = HeldA4();
  smpte[12] = 0xE7;  // the division: 25 frames a second (-25) of 40 ticks
  smpte[13] = 40;
  std::vector<uint8_t> noTrack = HeldA4();
  noTrack[11] = 0;  // the header's track count
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loops;
  } cases[] = {
      {"SMPTE time", smpte, false},
      {"no track in the header", noTrack, false},
      {"a held A4 of 2 s", HeldA4(), true},
  };
  ASSERT_EQ(win::GGS4OpenDevice(-1, nullptr), 0);
  constexpr int kRate = 22050, kBlock = 512;
  std::vector<float> block(2 * kBlock);
  for (const auto& c : cases) {
    ASSERT_EQ(win::GGS4AddListFromMemory(c.bytes.data(), static_cast<int>(c.bytes.size()), 1, 1), 0) << c.name;
    ASSERT_EQ(win::GGS4Play(kGgsPlayLoop, 1, 0, 0, 0), 0) << c.name;
    // 2.5 s: past the end of the held A4.
    for (int frames = 0; frames < kRate * 5 / 2; frames += kBlock) {
      PlatformAudioRenderSourceInto(block.data(), kBlock, kRate);
    }
    GGS4_PLAYER_STATUS status{};
    win::GGS4GetPlayerStatus(&status, sizeof status);
    EXPECT_EQ(status.state, c.loops ? 1 : 0) << c.name;
    if (c.loops) {
      EXPECT_LT(status.positionMs, 1000) << "back at the start";
    }
    win::GGS4Stop(0);
  }
  win::GGS4ClearList();
  win::GGS4CloseDevice();
}

}  // namespace
