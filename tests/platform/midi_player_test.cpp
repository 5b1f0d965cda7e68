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
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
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

// A looped piece that ends where it starts was read again and again inside one rendered block, for ever: the
// sound, and then the game, hung. It now plays once; a looped piece that lasts, in metrical or in SMPTE time
// (which the synthesiser is given as metrical time), goes back to its start at its end and plays on. Rendered
// without a device.
TEST(MidiPlayerLoop, OnlyAPieceThatLastsLoopsAndNoneHangsTheRendering) {
  if (!*PlatformMidiSoundFontPath()) GTEST_SKIP() << "no General MIDI soundfont installed";
  std::vector<uint8_t> smpte = HeldA4();
  smpte[12] = 0xE7;  // the division: 25 frames a second (-25) of 40 ticks, so 1440 ticks last 1.44 s
  smpte[13] = 40;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loops;
    int lengthMs;
  } cases[] = {
      {"SMPTE time", smpte, true, 1440},
      {"every event at tick 0", Smf(480, {{0, {0xC0, 73}}, {0, {0xB0, 7, 100}}}), false, 0},
      {"a held A4 of 2 s", HeldA4(), true, 2000},
  };
  ASSERT_EQ(win::GGS4OpenDevice(-1, nullptr), 0);
  constexpr int kRate = 22050, kBlock = 512;
  std::vector<float> block(2 * kBlock);
  for (const auto& c : cases) {
    ASSERT_EQ(win::GGS4AddListFromMemory(c.bytes.data(), static_cast<int>(c.bytes.size()), 1, 1), 0) << c.name;
    ASSERT_EQ(win::GGS4Play(kGgsPlayLoop, 1, 0, 0, 0), 0) << c.name;
    // 2.5 s: past the end of the held A4. The synthesiser's player reports a piece that has ended as playing for
    // a while yet, so a loop shows in the position going back.
    GGS4_PLAYER_STATUS status{};
    bool wentBack = false;
    for (int frames = 0; frames < kRate * 5 / 2; frames += kBlock) {
      const int before = status.positionMs;
      PlatformAudioRenderSourceInto(block.data(), kBlock, kRate);
      win::GGS4GetPlayerStatus(&status, sizeof status);
      wentBack = wentBack || status.positionMs < before;
    }
    EXPECT_EQ(wentBack, c.loops) << c.name;
    if (c.loops) {
      // Back at the start once its length had played, and on by the rest of the 2.5 s.
      EXPECT_EQ(status.state, 1) << c.name;
      EXPECT_NEAR(status.positionMs, 2500 - c.lengthMs, 150) << c.name;
    }
    win::GGS4Stop(0);
  }
  win::GGS4ClearList();
  win::GGS4CloseDevice();
}

}  // namespace

namespace {

using smf_test::FixtureBytes;

// A header of 14 bytes naming 513 tracks, followed by 8 bytes that read as a chunk of 4294967289 bytes: the
// synthesiser's reader, given it, went back and forth over the same bytes for ever.
const std::filesystem::path kHeaderWithoutTrack = "fuzz/smf_tempo_map/header_naming_513_tracks_without_one.mid";

// A chunk as a file holds it: four letters and a body, under the body's length unless another is claimed.
struct Chunk {
  std::string id;
  std::vector<uint8_t> body;
  int64_t claimed = -1;
};

void PutBig(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A file of a header (format 1) naming `tracks` tracks, then the chunks; a header claimed longer than 6 bytes is
// padded with zeros.
std::vector<uint8_t> File(int tracks, const std::vector<Chunk>& chunks, int division = 96, uint32_t headerLength = 6) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
  PutBig(out, headerLength, 4);
  PutBig(out, 1, 2);
  PutBig(out, static_cast<uint32_t>(tracks), 2);
  PutBig(out, static_cast<uint32_t>(division), 2);
  out.resize(out.size() + std::max<uint32_t>(headerLength, 6) - 6, 0);
  for (const Chunk& c : chunks) {
    out.insert(out.end(), c.id.begin(), c.id.end());
    PutBig(out, c.claimed < 0 ? static_cast<uint32_t>(c.body.size()) : static_cast<uint32_t>(c.claimed), 4);
    out.insert(out.end(), c.body.begin(), c.body.end());
  }
  return out;
}

const std::vector<uint8_t> kNote = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};

// What our reader cannot read whole never reaches the synthesiser: the list refuses it, says what was not read,
// and the piece that stood under its identifier is gone, so that the identifier plays silence.
TEST(SmfWholeReader, RefusesAFileItCannotReadWholeAndSaysWhatWasNotRead) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why;  // the reason in full, or a part of it
  } cases[] = {
      {"513 tracks named, 8 bytes after the header", FixtureBytes(kHeaderWithoutTrack),
       "its header names 513 tracks, the file holds 0 whole: the chunk at byte 14 claims 4294967289 bytes where 0 "
       "are left"},
      {"no track named", File(0, {{"MTrk", kNote}}), "its header names no track"},
      {"a named track missing", File(2, {{"MTrk", kNote}}), "its header names 2 tracks, the file holds 1"},
      {"a track past the end", File(1, {{"MTrk", kNote, 100}}),
       "the file holds 0 whole: the chunk at byte 14 claims 100 bytes where 12 are left"},
      {"an unknown chunk of a negative length", File(1, {{"XFIH", {1, 2}, 0x80000000}, {"MTrk", kNote}}),
       "the chunk at byte 14 claims 2147483648 bytes where 22 are left"},
      {"the second track's event cut", File(2, {{"MTrk", kNote}, {"MTrk", {0x00, 0x90, 60}}}),
       "track 2 breaks off in the event at byte 42"},
      {"a meta event longer than its chunk", File(1, {{"MTrk", {0x00, 0xFF, 0x01, 0x10, 'a'}}}),
       "track 1 breaks off in the event at byte 22"},
      {"running status without a status", File(1, {{"MTrk", {0x00, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00}}}),
       "track 1 has a data byte without a status before it at byte 22"},
      {"a system message", File(1, {{"MTrk", {0x00, 0xF1, 0x40, 0x00, 0xFF, 0x2F, 0x00}}}),
       "track 1 holds the system message 0xF1, which has no place in a file, at byte 22"},
      {"a delta of five bytes", File(1, {{"MTrk", {0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100}}}),
       "track 1 has a number of more than four bytes in the event at byte 22"},
      {"music past the last tick a delta can reach",
       File(1, {{"MTrk", {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0}}}),
       "its music lasts 536870910 ticks, more than the 268435455 a file can give"},
      {"a header of 5 bytes", File(1, {{"MTrk", kNote}}, 96, 5), "its header claims 5 bytes where 6 to 26 belong"},
      {"a division of 0", File(1, {{"MTrk", kNote}}, 0), "its header gives a division of 0 ticks"},
      {"no header", {'j', 'u', 'n', 'k'}, "no Standard MIDI File"},
  };
  const std::vector<uint8_t> good = HeldA4();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmfTempoMap map;
    std::vector<uint8_t> playable;
    std::string why;
    EXPECT_FALSE(ReadSmfWhole(c.bytes.data(), c.bytes.size(), &map, &playable, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_TRUE(playable.empty());
    ASSERT_EQ(win::GGS4AddListFromMemory(good.data(), static_cast<int>(good.size()), 1, 5), 0);
    EXPECT_STREQ(PlatformMidiLastRefusal(), "");
    EXPECT_EQ(win::GGS4AddListFromMemory(c.bytes.data(), static_cast<int>(c.bytes.size()), 1, 5), kGgsErrorBadData);
    EXPECT_EQ(PlatformMidiLastRefusal(), why);
    GGS4_SMF_INFORMATION info{};
    EXPECT_EQ(win::GGS4GetSmfInformation(&info, sizeof info, 5), kGgsErrorNotInList);
  }
  win::GGS4ClearList();
}

// A header that names fewer tracks than the file holds plays the named ones, as other players do; what follows
// them is not read.
TEST(SmfWholeReader, ATrackMoreThanNamedIsLeftUnread) {
  const std::vector<uint8_t> named = File(1, {{"MTrk", kNote}});
  const std::vector<uint8_t> more = File(1, {{"MTrk", kNote}, {"MTrk", {0x00, 0x90, 64, 100}}});
  SmfTempoMap map, namedMap;
  std::vector<uint8_t> playable, namedPlayable;
  std::string why;
  ASSERT_TRUE(ReadSmfWhole(more.data(), more.size(), &map, &playable, &why)) << why;
  ASSERT_TRUE(ReadSmfWhole(named.data(), named.size(), &namedMap, &namedPlayable, &why)) << why;
  EXPECT_EQ(playable, namedPlayable);
  EXPECT_EQ(map.lastTick, namedMap.lastTick);
}

// The synthesiser reads one plain track: the events of every track in order of time (those of one tick in the
// order of their tracks), each with its status byte; the tempo changes, channel and system exclusive messages
// kept, the other meta events, escaped messages, unknown chunks, the header's extra bytes and the padding after
// the last track left out; ended at the file's last tick. Its timing is the file's.
TEST(SmfWholeReader, GivesTheSynthesiserOnePlainTrackOfTheSameMusic) {
  const std::vector<uint8_t> first = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 500000 us a quarter at 0
                                      0x00, 0xFF, 0x03, 0x02, 'h', 'i',          // the track's name
                                      0x00, 0xC0, 0x49,                          // a flute
                                      0x00, 0x90, 0x45, 0x64,                    // A4 on at 0
                                      0x60, 0x45, 0x00,                          // running status: off at 96
                                      0x00, 0xFF, 0x2F, 0x00};
  const std::vector<uint8_t> second = {0x30, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,        // system exclusive at 48
                                       0x00, 0xF7, 0x01, 0xF8,                    // escaped clock at 48
                                       0x30, 0xB0, 0x07, 0x64,                    // volume at 96
                                       0x10, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 1000000 us a quarter at 112
                                       0x10, 0xFF, 0x2F, 0x00};                   // the end at 128
  std::vector<uint8_t> file = File(2, {{"MTrk", first}, {"XFIH", {1, 2, 3}}, {"MTrk", second}}, 96, 8);
  file.insert(file.end(), {0x1A, 0x1A, 0x1A});
  const std::vector<uint8_t> expected = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 39,
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  //
      0x00, 0xC0, 0x49,                          //
      0x00, 0x90, 0x45, 0x64,                    //
      0x30, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,        //
      0x30, 0x90, 0x45, 0x00,                    // the first track's event of tick 96 first
      0x00, 0xB0, 0x07, 0x64,                    //
      0x10, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  //
      0x10, 0xFF, 0x2F, 0x00};
  SmfTempoMap map;
  std::vector<uint8_t> playable;
  std::string why;
  ASSERT_TRUE(ReadSmfWhole(file.data(), file.size(), &map, &playable, &why)) << why;
  EXPECT_EQ(playable, expected);
  // 112 ticks of 96 a quarter at 500 ms a quarter, then 16 at 1000 ms.
  EXPECT_DOUBLE_EQ(map.LengthMs(), 112 * 500.0 / 96 + 16 * 1000.0 / 96);
  EXPECT_EQ(map.trackCount, 2);
  SmfTempoMap lenient;
  ASSERT_TRUE(ReadSmfTempoMap(file.data(), file.size(), &lenient));
  EXPECT_DOUBLE_EQ(lenient.LengthMs(), map.LengthMs()) << "both readings agree on a whole file";

  // SMPTE time of 25 frames of 40 ticks is given as 1000 ticks a quarter at one quarter a second, the file's tempo
  // changes left out: a tick lasts a millisecond either way.
  std::vector<uint8_t> smpte = HeldA4();
  smpte[12] = 0xE7;
  smpte[13] = 40;
  ASSERT_TRUE(ReadSmfWhole(smpte.data(), smpte.size(), &map, &playable, &why)) << why;
  EXPECT_DOUBLE_EQ(map.LengthMs(), 1440);
  ASSERT_GE(playable.size(), 29u);
  EXPECT_EQ(playable[12] << 8 | playable[13], 1000);
  const std::vector<uint8_t> secondTempo = {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};
  EXPECT_TRUE(std::equal(secondTempo.begin(), secondTempo.end(), playable.begin() + 23)) << "a quarter a second at 0";
  SmfTempoMap given;
  ASSERT_TRUE(ReadSmfTempoMap(playable.data(), playable.size(), &given));
  EXPECT_FALSE(given.smpte);
  EXPECT_EQ(given.changes.size(), 1u) << "no other tempo";
  EXPECT_DOUBLE_EQ(given.LengthMs(), 1440);
}

// A piece that was refused replaces the one playing as any other would: the player stops, and nothing plays
// under the refused identifier. Rendered without a device.
TEST(MidiPlayerList, ARefusedPieceStopsTheOnePlaying) {
  if (!*PlatformMidiSoundFontPath()) GTEST_SKIP() << "no General MIDI soundfont installed";
  ASSERT_EQ(win::GGS4OpenDevice(-1, nullptr), 0);
  const std::vector<uint8_t> good = HeldA4();
  const std::vector<uint8_t> refused = FixtureBytes(kHeaderWithoutTrack);
  ASSERT_EQ(win::GGS4AddListFromMemory(good.data(), static_cast<int>(good.size()), 1, 1), 0);
  ASSERT_EQ(win::GGS4AddListFromMemory(refused.data(), static_cast<int>(refused.size()), 1, 2), kGgsErrorBadData);
  ASSERT_EQ(win::GGS4Play(kGgsPlayLoop, 1, 0, 0, 0), 0);
  std::vector<float> block(2 * 512);
  for (int i = 0; i < 8; ++i) PlatformAudioRenderSourceInto(block.data(), 512, 22050);
  GGS4_PLAYER_STATUS status{};
  win::GGS4GetPlayerStatus(&status, sizeof status);
  EXPECT_EQ(status.state, 1);
  EXPECT_EQ(win::GGS4Play(kGgsPlayLoop, 2, 0, 0, 0), kGgsErrorNotInList);
  for (int i = 0; i < 8; ++i) PlatformAudioRenderSourceInto(block.data(), 512, 22050);
  win::GGS4GetPlayerStatus(&status, sizeof status);
  EXPECT_EQ(status.state, 0);
  EXPECT_EQ(status.identifier, 0);
  win::GGS4ClearList();
  win::GGS4CloseDevice();
}

// The MIDI player's fuzz target's saved inputs, played as the target plays them (its first byte the options,
// the rest the file): listed or refused, then played, rendered, paused, restarted and stopped. A rendering that
// never returns, as the synthesiser's reader did on a header naming tracks that were not there, ends the test
// program with the input's name instead of holding the test run up until it is killed.
TEST(MidiPlayerFuzzInputs, EverySavedInputPlaysAndStopsWithoutHanging) {
  if (!*PlatformMidiSoundFontPath()) GTEST_SKIP() << "no General MIDI soundfont installed";
  ASSERT_EQ(win::GGS4OpenDevice(-1, nullptr), 0);
  std::mutex lock;
  std::condition_variable changed;
  std::string current;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> held(lock);
    if (!changed.wait_for(held, std::chrono::seconds(60), [&] { return done; })) {
      std::fprintf(stderr, "the MIDI player hung on the saved input %s\n", current.c_str());
      std::_Exit(1);
    }
  });
  constexpr int kBlock = 256, kRate = 22050;
  std::vector<float> block(2 * kBlock);
  auto render = [&block](int blocks) {
    for (int i = 0; i < blocks; ++i) PlatformAudioRenderSourceInto(block.data(), kBlock, kRate);
  };
  int inputs = 0, listed = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(ZARV_FIXTURES_DIR) / "fuzz" / "midi_player")) {
    {
      std::lock_guard<std::mutex> guard(lock);
      current = entry.path().filename().string();
    }
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++inputs;
    if (bytes.size() < 2) continue;
    const uint8_t options = bytes[0];
    if (win::GGS4AddListFromMemory(bytes.data() + 1, static_cast<int>(bytes.size() - 1), 1, 1) != 0) {
      EXPECT_STRNE(PlatformMidiLastRefusal(), "");
      continue;
    }
    ++listed;
    GGS4_SMF_INFORMATION info{};
    ASSERT_EQ(win::GGS4GetSmfInformation(&info, sizeof info, 1), 0);
    const int startMs = static_cast<int>(int64_t{info.lengthMs} * ((options >> 1) & 7) / 8);
    ASSERT_EQ(win::GGS4Play(options & 1, 1, startMs, 0, 0), 0);
    render(24);
    win::GGS4Pause();
    render(2);
    win::GGS4Restart();
    render(8);
    GGS4_PLAYER_STATUS status{};
    win::GGS4GetPlayerStatus(&status, sizeof status);
    EXPECT_GE(status.positionMs, 0);
    win::GGS4Stop(0);
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    done = true;
  }
  changed.notify_all();
  watchdog.join();
  win::GGS4ClearList();
  win::GGS4CloseDevice();
  EXPECT_GE(inputs, 30);
  EXPECT_GE(listed, 5) << "the well-formed inputs play";
}

}  // namespace

namespace {

using smf_test::DenseOrdinaryMusic;
using smf_test::NoteOnFlood;

constexpr int kRenderRate = 22050;
constexpr int kRenderBlock = 512;

// The left channel of `frames` rendered through the module's render source, block by block, as the device would.
std::vector<float> RenderLeft(int frames) {
  std::vector<float> left, block(2 * kRenderBlock);
  left.reserve(static_cast<size_t>(frames));
  for (int done = 0; done < frames; done += kRenderBlock) {
    std::fill(block.begin(), block.end(), 0.0f);
    PlatformAudioRenderSourceInto(block.data(), kRenderBlock, kRenderRate);
    for (int i = 0; i < kRenderBlock; ++i) left.push_back(block[2 * static_cast<size_t>(i)]);
  }
  return left;
}

// Milliseconds to the first sound of a rendering that starts silent; -1 when it stays silent.
double OnsetMs(const std::vector<float>& left) {
  for (size_t i = 0; i < left.size(); ++i) {
    if (std::fabs(left[i]) > 1e-3f) return i * 1000.0 / kRenderRate;
  }
  return -1;
}

int PlayerPositionMs() {
  GGS4_PLAYER_STATUS status{};
  win::GGS4GetPlayerStatus(&status, sizeof status);
  return status.positionMs;
}

// The division word of an SMPTE header: the frames a second negated in the high byte, the ticks of a frame low.
int SmpteDivision(int framesPerSecond, int ticksPerFrame) { return ((-framesPerSecond & 0xFF) << 8) | ticksPerFrame; }

// One flute note from `frame` for 300 ms, the file lasting `frames` frames, in SMPTE time; and its metrical twin
// of ten ticks a frame at a quarter of 100 frames (the real frames: 30 drop-frame runs at 29.97 a second).
struct SmpteTwins {
  std::vector<uint8_t> smpte, metrical;
};
SmpteTwins SmpteNoteAt(int framesPerSecond, int ticksPerFrame, uint32_t frame, uint32_t frames) {
  const double realFps = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
  const uint32_t held = static_cast<uint32_t>(std::lround(0.3 * realFps));
  auto piece = [&](uint32_t ticksPerFrameOf, std::vector<sound_kit::SmfEvent> head, int division) {
    head.push_back({0, {0xC0, 73}});
    head.push_back({frame * ticksPerFrameOf, {0x90, 69, 100}});
    head.push_back({(frame + held) * ticksPerFrameOf, {0x80, 69, 0}});
    return sound_kit::MakeSmf(0, division, {head}, frames * ticksPerFrameOf);
  };
  const uint32_t quarterMicros = static_cast<uint32_t>(std::lround(100 * 1e6 / realFps));
  return {piece(static_cast<uint32_t>(ticksPerFrame), {}, SmpteDivision(framesPerSecond, ticksPerFrame)),
          piece(10, {{0, smf_test::Tempo(quarterMicros)}}, 1000)};
}

// SMPTE time at 24, 25, 30 drop-frame (29.97) and 30 frames a second, at any ticks a frame, times a piece as its
// metrical twin of the same real times: 30 drop-frame was taken as 29 frames a second and played 3.3 % slow.
TEST(SmfSmpteTime, LengthsTicksAndMillisecondsMatchTheMetricalTwin) {
  for (int fps : {24, 25, 29, 30}) {
    for (int ticksPerFrame : {1, 4, 40, 80, 100, 255}) {
      SCOPED_TRACE(testing::Message() << "-" << fps << " of " << ticksPerFrame);
      const SmpteTwins twins = SmpteNoteAt(fps, ticksPerFrame, 30, 300);
      SmfTempoMap smpte, metrical, given;
      std::vector<uint8_t> playable, unused;
      std::string why;
      ASSERT_TRUE(ReadSmfWhole(twins.smpte.data(), twins.smpte.size(), &smpte, &playable, &why)) << why;
      ASSERT_TRUE(ReadSmfWhole(twins.metrical.data(), twins.metrical.size(), &metrical, &unused, &why)) << why;
      // 300 frames: 10 s at 30 a second, 10.01 s at 29.97.
      const double lengthMs = fps == 29 ? 300 * 1001.0 / 30 : 300 * 1000.0 / fps;
      EXPECT_NEAR(smpte.LengthMs(), lengthMs, 1e-6);
      EXPECT_NEAR(metrical.LengthMs(), lengthMs, 0.01);
      SmfTempoMap lenient;
      ASSERT_TRUE(ReadSmfTempoMap(twins.smpte.data(), twins.smpte.size(), &lenient));
      EXPECT_NEAR(lenient.LengthMs(), lengthMs, 1e-6);
      // The synthesiser's copy is metrical, and its ticks are the file's ticks at the same times.
      ASSERT_TRUE(ReadSmfTempoMap(playable.data(), playable.size(), &given));
      EXPECT_FALSE(given.smpte);
      for (uint32_t frame : {0u, 1u, 29u, 30u, 150u, 299u, 300u}) {
        const int64_t tick = int64_t{frame} * ticksPerFrame;
        const double ms = metrical.TickToMs(int64_t{frame} * 10);
        EXPECT_NEAR(smpte.TickToMs(tick), ms, 0.01) << frame;
        EXPECT_NEAR(given.TickToMs(tick), ms, 0.01) << frame;
        EXPECT_EQ(smpte.MsToTick(smpte.TickToMs(tick)), tick) << frame;
      }
    }
  }
}

// The file a game played 3.3 % slow: 30 drop-frame of 100 ticks, against the same notes in metrical time.
TEST(SmfSmpteTime, TheDropFrameFileLastsAsItsMetricalTwin) {
  const std::vector<uint8_t> smpte = FixtureBytes("midi/smpte_drop_frame.mid");
  const std::vector<uint8_t> metrical = FixtureBytes("midi/smpte_drop_frame_metrical_twin.mid");
  SmfTempoMap a, b;
  std::vector<uint8_t> playable;
  std::string why;
  ASSERT_TRUE(ReadSmfWhole(smpte.data(), smpte.size(), &a, &playable, &why)) << why;
  ASSERT_TRUE(ReadSmfWhole(metrical.data(), metrical.size(), &b, &playable, &why)) << why;
  ASSERT_TRUE(a.smpte);
  EXPECT_NEAR(a.LengthMs(), b.LengthMs(), b.LengthMs() * 0.005);
}

class MidiRender : public testing::Test {
 protected:
  void SetUp() override {
    if (!*PlatformMidiSoundFontPath()) GTEST_SKIP() << "no General MIDI soundfont installed";
    ASSERT_EQ(win::GGS4OpenDevice(-1, nullptr), 0);
  }
  void TearDown() override {
    win::GGS4Stop(0);
    win::GGS4ClearList();
    win::GGS4CloseDevice();
  }
  void List(const std::vector<uint8_t>& bytes, int identifier) {
    ASSERT_EQ(win::GGS4AddListFromMemory(bytes.data(), static_cast<int>(bytes.size()), 1, identifier), 0)
        << PlatformMidiLastRefusal();
  }
  // Plays the piece from `startMs` and renders it: the onset of its note, and the position after `frames`.
  struct Heard {
    double onsetMs;
    int positionMs;
  };
  Heard Play(int identifier, int startMs, int frames) {
    EXPECT_EQ(win::GGS4Play(0, identifier, startMs, 0, 0), 0);
    const std::vector<float> left = RenderLeft(frames);
    const Heard heard{OnsetMs(left), PlayerPositionMs()};
    win::GGS4Stop(0);
    RenderLeft(kRenderRate);  // the released note dies away before the next play
    return heard;
  }
};

// Rendered, an SMPTE piece sounds its note when its metrical twin does, reports the same play position, and a
// start position lands at the same place of both.
TEST_F(MidiRender, SmptePiecesPlayAndSeekAsTheirMetricalTwins) {
  for (int fps : {24, 25, 29, 30}) {
    for (int ticksPerFrame : {2, 80}) {
      SCOPED_TRACE(testing::Message() << "-" << fps << " of " << ticksPerFrame);
      // The note from frame 3 s in: 3.003 s at 29.97 frames a second.
      const SmpteTwins twins = SmpteNoteAt(fps, ticksPerFrame, static_cast<uint32_t>(3 * fps), 5 * 30);
      const double noteMs = fps == 29 ? 3 * 29 * 1001.0 / 30 : 3000.0;
      List(twins.smpte, 1);
      List(twins.metrical, 2);
      for (int startMs : {0, 2000}) {
        SCOPED_TRACE(startMs);
        const Heard smpte = Play(1, startMs, kRenderRate * 3 / 2 + (startMs ? 0 : 2 * kRenderRate));
        const Heard metrical = Play(2, startMs, kRenderRate * 3 / 2 + (startMs ? 0 : 2 * kRenderRate));
        // The player moves in blocks of 64 samples (3 ms here) and the flute takes a few to be heard: a piece
        // 3.3 % slow would be 100 ms late.
        EXPECT_NEAR(smpte.onsetMs, noteMs - startMs, 20);
        EXPECT_NEAR(smpte.onsetMs, metrical.onsetMs, 12);
        EXPECT_NEAR(smpte.positionMs, metrical.positionMs, 12);
      }
    }
  }
}

using smf_test::Flood;
using smf_test::FloodOverSoundingKeys;

// The messages of a one-track file (the copy, or a file the tests made), every event with its status byte; the
// system exclusive messages shorter than 128 bytes.
struct Message {
  uint8_t status, first, second;
};
struct Given {
  int noteOns = 0;
  int noteOffs = 0;
  int messages = 0;  // controllers, pitch bends and pressures
  int programs = 0;
  int exclusiveBytes = 0;  // on a cable: with the status
  int tempi = 0;
  std::vector<Message> channel;  // every channel message in order
  int ChannelMessages() const { return static_cast<int>(channel.size()); }
};
Given GivenIn(const std::vector<uint8_t>& file) {
  Given given;
  for (size_t at = 22; at + 2 < file.size();) {
    while (file[at] & 0x80) ++at;  // the delta
    const uint8_t status = file[++at];
    if (status == 0xFF) {
      given.tempi += file[at + 1] == 0x51;
      at += 3 + file[at + 2];
    } else if (status == 0xF0) {
      given.exclusiveBytes += 1 + file[at + 1];
      at += 2 + file[at + 1];
    } else {
      const bool two = (status & 0xE0) == 0xC0;
      given.channel.push_back({status, file[at + 1], two ? uint8_t{0} : file[at + 2]});
      const bool on = (status & 0xF0) == 0x90 && file[at + 2] != 0;
      if (on) {
        ++given.noteOns;
      } else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90) {
        ++given.noteOffs;
      } else if ((status & 0xF0) == 0xC0) {
        ++given.programs;
      } else {
        ++given.messages;
      }
      at += two ? 2 : 3;
    }
  }
  return given;
}

// Where the channels are left: every controller's value, bend, pressure and program of every channel, and the keys
// still sounding.
struct LeftState {
  std::map<std::pair<int, int>, int> values;  // (status with its first data byte for controllers, key pressures)
  std::set<std::pair<int, int>> sounding;     // (channel, key)
};
LeftState LeftBy(const Given& given) {
  LeftState left;
  for (const Message& m : given.channel) {
    const int kind = m.status & 0xF0, channel = m.status & 0x0F;
    if (kind == 0x90 && m.second != 0) {
      left.sounding.insert({channel, m.first});
    } else if (kind == 0x80 || kind == 0x90) {
      left.sounding.erase({channel, m.first});
    } else if (kind == 0xB0 && (m.first == 6 || m.first == 38 || (m.first >= 96 && m.first <= 101))) {
      continue;  // data entry and the parameter numbers act on what came before them: they hold no value
    } else if (kind == 0xB0 || kind == 0xA0) {
      left.values[{m.status, m.first}] = m.second;
      if (kind == 0xB0 && (m.first == 120 || m.first == 123)) {
        std::erase_if(left.sounding, [channel](const std::pair<int, int>& k) { return k.first == channel; });
      }
    } else {
      left.values[{m.status, -1}] = m.first | (m.second << 7);
    }
  }
  return left;
}

// The allowances past which a flood is thinned: of notes, of other channel messages and of system exclusive
// messages, a second of four cables (12,500 bytes) at once and as much a second; of program changes 256 at once
// and 128 a second.
constexpr double kCableBytes = 12500;
double NotesAllowed(double seconds) { return kCableBytes / 3 * (1 + seconds); }

Given ReadAndGive(const std::vector<uint8_t>& file) {
  SmfTempoMap map;
  std::vector<uint8_t> playable;
  std::string why;
  EXPECT_TRUE(ReadSmfWhole(file.data(), file.size(), &map, &playable, &why)) << why;
  // Thinning what was thinned changes nothing.
  SmfTempoMap again;
  std::vector<uint8_t> twice;
  EXPECT_TRUE(ReadSmfWhole(playable.data(), playable.size(), &again, &twice, &why)) << why;
  EXPECT_EQ(twice, playable) << "the copy of the copy differs";
  return GivenIn(playable);
}

// Floods of note-ons, all at one tick or over a few ticks, reach the synthesiser within the notes' allowance; a
// flood of note-offs or of note-ons of velocity 0 over sounding keys lets every key go and leaves out the rest,
// which would find no key sounding.
TEST(SmfFloods, NotesReachTheSynthesiserWithinTheirAllowanceAndEveryKeyIsLetGo) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    double seconds;  // the span of the flood
  } cases[] = {
      {"30,000 note-ons of one key at one tick", FixtureBytes("midi/note_ons_at_one_tick.mid"), 0},
      {"40,000 note-ons of one key over eight ticks", NoteOnFlood(40000, 8), 8 / 960.0},
      {"40,000 note-ons of every key over eight ticks", NoteOnFlood(40000, 8, true), 8 / 960.0},
      {"16,384 note-ons of every key over 0.8 s", NoteOnFlood(16384, 768, true), 768 / 960.0},
      {"300,000 note-offs at one tick", FloodOverSoundingKeys(Flood::kNoteOff, 300000, 1), 0},
      {"300,000 note-ons of velocity 0 at one tick", FloodOverSoundingKeys(Flood::kVelocityZero, 300000, 1), 0},
      {"40,000 note-offs over 2 s", FloodOverSoundingKeys(Flood::kNoteOff, 40000, 1920), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Given given = ReadAndGive(c.bytes);
    EXPECT_LE(given.noteOns, NotesAllowed(c.seconds) + 1);
    EXPECT_GE(given.noteOns, std::min<double>(GivenIn(c.bytes).noteOns, NotesAllowed(0) - 1));
    EXPECT_LE(given.noteOffs, NotesAllowed(c.seconds) + given.noteOns);
    // No key sounds that the file lets go.
    const LeftState file = LeftBy(GivenIn(c.bytes)), copy = LeftBy(given);
    EXPECT_TRUE(std::includes(file.sounding.begin(), file.sounding.end(), copy.sounding.begin(), copy.sounding.end()));
  }
  // The same-tick strikes of ordinary music all stay: the synthesiser sounds each.
  const std::vector<uint8_t> doubled =
      Smf(96, {{0, {0x90, 60, 100}}, {0, {0xB0, 7, 90}}, {0, {0x90, 60, 70}}, {0, {0x91, 60, 50}},
               {96, {0x80, 60, 0}}, {0, {0x90, 60, 80}}, {0, {0x90, 60, 0}}, {0, {0x90, 60, 81}}});
  SmfTempoMap map;
  std::vector<uint8_t> playable;
  std::string why;
  ASSERT_TRUE(ReadSmfWhole(doubled.data(), doubled.size(), &map, &playable, &why)) << why;
  EXPECT_EQ(playable, doubled);
}

// Rendered, each note flood plays 2 s and sounds; the game heard silence while the synthesiser worked through it.
TEST_F(MidiRender, EveryFloodRendersAndSounds) {
  const std::vector<uint8_t> floods[] = {FixtureBytes("midi/note_ons_at_one_tick.mid"), NoteOnFlood(40000, 8),
                                         NoteOnFlood(40000, 8, true)};
  for (const std::vector<uint8_t>& flood : floods) {
    List(flood, 1);
    ASSERT_EQ(win::GGS4Play(0, 1, 0, 0, 0), 0);
    const std::vector<float> left = RenderLeft(2 * kRenderRate);
    EXPECT_GT(signal_measures::Rms(left, 0, left.size() / 4), 1e-3);
    win::GGS4Stop(0);
  }
}

using smf_test::AutomatedOrdinaryMusic;

// The floods of every other kind of event, each over the 256 keys struck at tick 0 before it.
struct OtherFlood {
  const char* name;
  Flood kind;
  bool audible;  // the keys still sound through it (resets and note-offs silence them)
};
const OtherFlood kOtherFloods[] = {
    {"one controller", Flood::kOneController, true},
    {"every controller", Flood::kEveryController, true},
    {"pitch bend", Flood::kPitchBend, true},
    {"channel pressure", Flood::kChannelPressure, true},
    {"key pressure", Flood::kKeyPressure, true},
    {"program change", Flood::kProgramChange, true},
    {"GM system on", Flood::kGmSystemOn, false},
    {"note tuning", Flood::kNoteTuning, true},
    {"other system exclusive", Flood::kOtherSystemExclusive, true},
    {"note-off", Flood::kNoteOff, false},
    {"velocity 0", Flood::kVelocityZero, false},
    {"sustain pedal", Flood::kPedal, true},
    {"data entry", Flood::kDataEntry, true},
    {"channel mode", Flood::kChannelMode, false},
    {"tempo", Flood::kTempo, true},
    {"every kind", Flood::kMix, false},
};

// Of a flood of any kind, at one tick, over eight ticks (8 ms) or over its two seconds, the synthesiser is given
// what the allowances let through, and besides them only the note-offs of keys that sound, the values that stand
// (so that every channel is left as the file leaves it) and every tempo change. The 256 keys struck before it all
// sound.
TEST(SmfFloods, OfEveryOtherKindTheSynthesiserIsGivenTheAllowancesAndWhatStands) {
  for (const OtherFlood& flood : kOtherFloods) {
    for (int ticks : {1, 8, 1920}) {
      SCOPED_TRACE(testing::Message() << flood.name << " over " << ticks << " ticks");
      const int count = ticks == 1 ? 30000 : 40000;
      const std::vector<uint8_t> file = FloodOverSoundingKeys(flood.kind, count, ticks);
      const Given given = ReadAndGive(file);
      const Given all = GivenIn(file);
      SmfTempoMap timing;
      ASSERT_TRUE(ReadSmfTempoMap(file.data(), file.size(), &timing));
      const double seconds = timing.TickToMs(ticks) / 1000;  // the span of the flood, its own tempo changes in it
      EXPECT_EQ(given.noteOns, 256);
      EXPECT_LE(given.noteOffs, NotesAllowed(seconds) + 256);
      // Each slot stands at most once (16 channels of 128 controllers, 128 key pressures, a bend, a pressure).
      EXPECT_LE(given.messages, kCableBytes / 2 * (1 + seconds) + 16 * (128 + 128 + 2));
      EXPECT_LE(given.programs, 256 + 128 * seconds + 16 + 1);
      EXPECT_LE(given.exclusiveBytes, kCableBytes * (1 + seconds) + 16);
      EXPECT_EQ(given.tempi, all.tempi);
      const LeftState fileLeft = LeftBy(all), copyLeft = LeftBy(given);
      for (const auto& [slot, value] : fileLeft.values) {
        const auto it = copyLeft.values.find(slot);
        EXPECT_TRUE(it != copyLeft.values.end() && it->second == value)
            << "status " << slot.first << " of " << slot.second << " is left otherwise than the file leaves it";
      }
      EXPECT_EQ(copyLeft.values.size(), fileLeft.values.size());
      EXPECT_EQ(copyLeft.sounding, fileLeft.sounding);
    }
  }
  EXPECT_EQ(GivenIn(AutomatedOrdinaryMusic()).messages, 16 * 12 + 16 * 20 * 2 + 16 * 1000 * 2);
}

// The copy of the copy is the copy, for the files on which an earlier thinning failed it: a message left out
// between two settings of one tick made the earlier setting look set again.
TEST(SmfFloods, TheCopyOfTheCopyIsTheCopy) {
  for (const char* name : {"fuzz/smf_tempo_map/note_on_between_volumes.mid",
                           "fuzz/smf_tempo_map/program_between_bank_selects.mid"}) {
    SCOPED_TRACE(name);
    ReadAndGive(FixtureBytes(name));
  }
}

// Rendered, 2 s of each of those floods plays, and those that leave the keys sounding sound.
TEST_F(MidiRender, EveryOtherFloodRendersAndSounds) {
  for (const OtherFlood& flood : kOtherFloods) {
    for (int ticks : {1, 8, 1920}) {
      SCOPED_TRACE(testing::Message() << flood.name << " over " << ticks << " ticks");
      List(FloodOverSoundingKeys(flood.kind, ticks == 1 ? 30000 : 40000, ticks), 1);
      ASSERT_EQ(win::GGS4Play(0, 1, 0, 0, 0), 0);
      const std::vector<float> left = RenderLeft(2 * kRenderRate);
      if (flood.audible) {
        EXPECT_GT(signal_measures::Rms(left, 0, left.size() / 4), 1e-3);
      }
      win::GGS4Stop(0);
      RenderLeft(kRenderRate / 4);
    }
  }
}

// The soundfont is read when the first piece is listed, not when the device opens, and the first piece still
// sounds its first note on time.
TEST_F(MidiRender, TheSoundFontIsReadWithTheFirstPieceAndItsFirstNoteIsOnTime) {
  EXPECT_EQ(PlatformMidiSoundFontsLoaded(), 0) << "an open device reads no soundfont";
  const std::vector<uint8_t> late = Smf(480, {{240, {0x90, 69, 100}}, {480, {0x80, 69, 0}}});  // at 250 ms
  List(late, 1);
  EXPECT_EQ(PlatformMidiSoundFontsLoaded(), 1);
  List(HeldA4(), 2);
  EXPECT_EQ(PlatformMidiSoundFontsLoaded(), 1) << "read once";
  ASSERT_EQ(win::GGS4Play(0, 1, 0, 0, 0), 0);
  const double first = OnsetMs(RenderLeft(kRenderRate));
  EXPECT_NEAR(first, 250, 20) << "the piano needs a few milliseconds to be heard";
  win::GGS4Stop(0);
  RenderLeft(kRenderRate);
  ASSERT_EQ(win::GGS4Play(0, 1, 0, 0, 0), 0);
  EXPECT_NEAR(OnsetMs(RenderLeft(kRenderRate)), first, 1) << "played again, with everything read long before";
}

// A soundfont that is there but cannot be read is found with the first piece: that add says so once, for the
// game's log, and the piece stays listed but does not play.
TEST(MidiPlayerModule, ASoundFontThatCannotBeReadIsToldByTheFirstAdd) {
  if (!PlatformMidiPlayerPresent()) GTEST_SKIP() << PlatformMidiPlayerAbsentReason();
  const char* named = std::getenv("ZARV_MIDI_SOUNDFONT");
  const std::string namedBefore = named ? named : "";
  const std::filesystem::path junk = std::filesystem::temp_directory_path() / ("zarv-junk-" + std::to_string(getpid()) + ".sf2");
  std::ofstream(junk) << "no soundfont";
  setenv("ZARV_MIDI_SOUNDFONT", junk.c_str(), 1);
  ASSERT_EQ(win::GGS4OpenDevice(-1, nullptr), 0) << "the file is there: the device opens";
  const std::vector<uint8_t> piece = HeldA4();
  EXPECT_EQ(win::GGS4AddListFromMemory(piece.data(), static_cast<int>(piece.size()), 1, 1), kGgsErrorNoSoundFont);
  EXPECT_NE(std::string(PlatformMidiLastRefusal()).find("soundfont"), std::string::npos) << PlatformMidiLastRefusal();
  EXPECT_EQ(win::GGS4AddListFromMemory(piece.data(), static_cast<int>(piece.size()), 1, 2), 0) << "told once";
  GGS4_SMF_INFORMATION info{};
  EXPECT_EQ(win::GGS4GetSmfInformation(&info, sizeof info, 1), 0);
  EXPECT_EQ(win::GGS4Play(0, 1, 0, 0, 0), kGgsErrorNoSoundFont);
  EXPECT_EQ(PlatformMidiSoundFontsLoaded(), 0);
  win::GGS4ClearList();
  win::GGS4CloseDevice();
  std::filesystem::remove(junk);
  if (namedBefore.empty()) {
    unsetenv("ZARV_MIDI_SOUNDFONT");
  } else {
    setenv("ZARV_MIDI_SOUNDFONT", namedBefore.c_str(), 1);
  }
}

// Without any soundfont the device does not open, as before: the game is told at its start.
TEST(MidiPlayerModule, WithoutASoundFontTheDeviceDoesNotOpen) {
  const char* named = std::getenv("ZARV_MIDI_SOUNDFONT");
  const std::string namedBefore = named ? named : "";
  unsetenv("ZARV_MIDI_SOUNDFONT");
  const std::vector<std::string> none = {"/nonexistent/none.sf2"};
  PlatformMidiUseSoundFontCandidates(&none);
  const bool built = std::string(PlatformMidiPlayerAbsentReason()).find("soundfont") != std::string::npos;
  EXPECT_EQ(win::GGS4OpenDevice(-1, nullptr), built ? kGgsErrorNoSoundFont : kGgsErrorNoDevice);
  EXPECT_EQ(PlatformMidiSoundFontsLoaded(), 0);
  PlatformMidiUseSoundFontCandidates(nullptr);
  if (!namedBefore.empty()) setenv("ZARV_MIDI_SOUNDFONT", namedBefore.c_str(), 1);
}

}  // namespace

namespace {

// The instruments a piece selects, read before it plays so that the synthesiser has their samples at hand: each
// once, in order of first use, in the bank its channel selected last, the drum channel's in the kits' bank.
TEST(SmfPresets, AreTheProgramChangesOfEachChannelInItsBank) {
  const std::vector<uint8_t> file =
      Smf(96, {{0, {0xC0, 73}},                      // flute
               {0, {0xB1, 0, 8}}, {0, {0xC1, 4}},    // bank 8, program 4
               {0, {0xC9, 16}},                      // a kit
               {10, {0xB1, 32, 3}}, {0, {0xC1, 5}},  // the bank's second byte leaves the bank as it is
               {10, {0xC0, 73}},                     // the flute again
               {0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}});
  SmfTempoMap map;
  std::vector<uint8_t> playable;
  std::string why;
  ASSERT_TRUE(ReadSmfWhole(file.data(), file.size(), &map, &playable, &why)) << why;
  const std::vector<SmfPreset> expected = {{0, 73}, {8, 4}, {128, 16}, {8, 5}};
  EXPECT_EQ(SmfPresetsSelected(playable), expected);
  const std::vector<uint8_t> none = HeldA4();
  ASSERT_TRUE(ReadSmfWhole(none.data(), none.size(), &map, &playable, &why)) << why;
  EXPECT_EQ(SmfPresetsSelected(playable), (std::vector<SmfPreset>{{0, 73}}));
  // Cut anywhere, the walk stops without reading past the end.
  for (size_t n = 0; n < playable.size(); ++n) {
    SmfPresetsSelected(std::vector<uint8_t>(playable.begin(), playable.begin() + static_cast<ptrdiff_t>(n)));
  }
}

}  // namespace
