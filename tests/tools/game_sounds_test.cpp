// The sounds a game source makes at build time, decoded through the library's own readers (the WAVE reader,
// Ogg Vorbis with its loop comments, the SMF tempo map): they hold the intended tones, loop points and lengths,
// and the built game lists them in its system database and asks for the MIDI player.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/midi/smf_tempo_map.h"
#include "runtime/data/basic_info.h"
#include "runtime/sound/sound_manager.h"
#include "signal_measures.h"
#include "tests/library/sound/sound_test_support.h"
#include "tests/tools/database_game_folder.h"
#include "tools/zarv-data/kit/game_source.h"
#include "tools/zarv-data/kit/game_sounds.h"
#include "tools/zarv-data/kit/json_value.h"
#include "tools/zarv-data/kit/sound_tones.h"

namespace fs = std::filesystem;

namespace {

JsonValue Json(const std::string& text) {
  JsonValue value;
  std::string error;
  EXPECT_TRUE(ParseJson(text, value, error)) << error;
  return value;
}

const JsonValue& SoundGameSource() {
  static const JsonValue source = [] {
    std::ifstream in(fs::path(ZARV_FIXTURES_DIR) / "soundgame" / "game.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return Json(text.str());
  }();
  return source;
}

const JsonValue& SoundEntry(const std::string& file) {
  for (const JsonValue& sound : SoundGameSource()["sounds"].items) {
    if (sound["file"].Text() == file) return sound;
  }
  ADD_FAILURE() << file << " is not in the sound game";
  static const JsonValue none;
  return none;
}

std::vector<uint8_t> Made(const JsonValue& sound) {
  std::string error;
  std::vector<uint8_t> bytes = MakeGameSoundFile(sound, error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

// A sound decoded whole through the converter (the platform decoders left out): its format, loop area and the
// first channel's samples as fractions of full scale.
struct Decoded {
  WAVEFORMATEX format{};
  int64_t loopStart = -1, loopEnd = -1;
  int stage = -1;
  std::vector<double> left;
};

Decoded Decode(const std::vector<uint8_t>& file) {
  Decoded d;
  sound_test::OpenedSound s(file);
  if (s.Open(sound_test::kSkipPlatformStages) != 0) {
    ADD_FAILURE() << "the converter refused the sound";
    return d;
  }
  d.stage = s.converter.stageKind;
  GetSoundConverterFormat(&s.converter, &d.format);
  if (GetSoundConverterLoopArea(&s.converter, &d.loopStart, &d.loopEnd) != 0) d.loopStart = d.loopEnd = -1;
  const sound_kit::Bytes pcm = s.RunAll(8192);
  const size_t channels = std::max<size_t>(1, d.format.nChannels);
  for (size_t i = 0; i + 1 < pcm.size() / 2; i += channels) d.left.push_back(sound_test::Sample16(pcm, i) / 32768.0);
  return d;
}

using signal_measures::LargestStep;
using signal_measures::Rms;
using signal_measures::TonePower;
using signal_measures::ZeroCrossings;

TEST(GameSounds, TheMusicIsThreeTonesWhoseLoopCommentsSkipTheFirst) {
  const Decoded d = Decode(Made(SoundEntry("BGM/tones.ogg")));
  EXPECT_EQ(d.stage, kSoundStageOggVorbis);
  EXPECT_EQ(d.format.nSamplesPerSec, 22050u);
  EXPECT_EQ(d.format.nChannels, 2);
  EXPECT_EQ(d.format.wBitsPerSample, 16);
  ASSERT_EQ(d.left.size(), 33075u);
  EXPECT_EQ(d.loopStart, 11025);
  EXPECT_EQ(d.loopEnd, 33075);
  // Three half-second steps of 440, 550 and 660 Hz at half of full scale; the middle of each step is measured,
  // away from the encoder's blur at the joins.
  const double tones[] = {440, 550, 660};
  for (size_t step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    const size_t from = step * 11025 + 2000;
    const double own = TonePower(d.left, from, 7000, tones[step], 22050);
    for (size_t other = 0; other < 3; ++other) {
      if (other != step) {
        EXPECT_GT(own / TonePower(d.left, from, 7000, tones[other], 22050), 100.0);
      }
    }
    EXPECT_NEAR(Rms(d.left, from, 7000), 0.5 / std::sqrt(2.0), 0.02);
  }
  // Each step is whole cycles, so the seam from the loop end (660 Hz) back to the loop start (550 Hz) keeps the
  // wave's phase: it steps no further than the wave's own steps.
  EXPECT_LE(std::abs(d.left[11025] - d.left.back()), LargestStep(d.left));
}

TEST(GameSounds, TheBackgroundSoundIsAnExactLoopingWave) {
  const JsonValue& entry = SoundEntry("BGS/hum.wav");
  const Decoded d = Decode(Made(entry));
  EXPECT_EQ(d.stage, kSoundStageWave);
  EXPECT_EQ(d.loopStart, 0);
  EXPECT_EQ(d.loopEnd, 22050);
  ASSERT_EQ(d.left.size(), 22050u);
  // Lossless: the samples are the tone maker's own.
  const std::vector<int16_t> expected = MakeTonePattern({{220, 22050}}, 2, 22050, 0.4);
  for (size_t i = 0; i < d.left.size(); i += 101) ASSERT_EQ(d.left[i], expected[i * 2] / 32768.0) << i;
  EXPECT_NEAR(Rms(d.left, 0, 22050), 0.4 / std::sqrt(2.0), 0.005);
  // Looping from the last sample to the first takes a step no larger than the wave's own steps.
  EXPECT_LE(std::abs(d.left.front() - d.left.back()), LargestStep(d.left));
}

TEST(GameSounds, TheClickIsAShortBurstAndTheChirpRises) {
  const Decoded click = Decode(Made(SoundEntry("SE/click.wav")));
  EXPECT_EQ(click.loopStart, -1);
  ASSERT_EQ(click.left.size(), 2205u);
  EXPECT_GT(Rms(click.left, 0, 60), 0.25);
  EXPECT_EQ(Rms(click.left, 220, 2205 - 220), 0.0);
  EXPECT_GT(TonePower(click.left, 0, 220, 2000, 22050), 50 * TonePower(click.left, 0, 220, 500, 22050));

  const Decoded chirp = Decode(Made(SoundEntry("SE/chirp.wav")));
  ASSERT_EQ(chirp.left.size(), 13230u);
  EXPECT_EQ(chirp.left.front(), 0.0);
  EXPECT_LT(std::abs(chirp.left.back()), 0.01);
  // From 500 Hz to 2000 Hz over 0.6 s: the first 0.025 s (about 531 Hz on average) crosses zero about 27 times,
  // the last 0.025 s (about 1969 Hz) about 98 times.
  const int early = ZeroCrossings(chirp.left, 0, 551), late = ZeroCrossings(chirp.left, 13230 - 551, 551);
  EXPECT_NEAR(early, 27, 3);
  EXPECT_NEAR(late, 98, 4);
}

TEST(GameSounds, TheMidiPieceHoldsOneNoteForEightSeconds) {
  const std::vector<uint8_t> smf = Made(SoundEntry("BGM/flute.mid"));
  SmfTempoMap map;
  ASSERT_TRUE(ReadSmfTempoMap(smf.data(), smf.size(), &map));
  EXPECT_EQ(map.format, 0);
  EXPECT_EQ(map.trackCount, 1);
  EXPECT_EQ(map.division, 480);
  ASSERT_EQ(map.changes.size(), 1u);
  EXPECT_EQ(map.changes[0].microsPerQuarter, 500000u);
  EXPECT_EQ(map.lastTick, 7680);
  EXPECT_DOUBLE_EQ(map.LengthMs(), 8000.0);
  // The flute (program 73), A4 on at the start and off at the end.
  const std::vector<uint8_t> program{0x00, 0xC0, 73}, on{0x00, 0x90, 69, 100}, off{0xBC, 0x00, 0x80, 69, 0x00};
  EXPECT_NE(std::search(smf.begin(), smf.end(), program.begin(), program.end()), smf.end());
  EXPECT_NE(std::search(smf.begin(), smf.end(), on.begin(), on.end()), smf.end());
  EXPECT_NE(std::search(smf.begin(), smf.end(), off.begin(), off.end()), smf.end());
}

TEST(GameSounds, UnusableEntriesAreRefusedWithAReason) {
  const struct {
    const char* source;
    const char* reason;
  } cases[] = {
      {R"({"format": "mp3", "tones": [[440, 100]]})", "unknown format"},
      {R"({"format": "wave"})", "without tones"},
      {R"({"format": "wave", "tones": [[440]]})", "[hz, frames]"},
      {R"({"format": "wave", "tones": [[440, 100]], "repeat": 0})", "without tones"},
      {R"({"format": "wave", "tones": [[440, 4000000]]})", "[hz, frames]"},
      {R"({"format": "wave", "tones": [[440, 100]], "rate": 100})", "rate"},
      {R"({"format": "vorbis", "tones": [[440, 100]], "channels": 3})", "channel"},
      {R"({"format": "vorbis", "tones": [[440, 100]], "loopStart": 50, "loopLength": 51})", "loop outside"},
      {R"({"format": "wave", "tones": [[440, 100]], "loopStart": -1, "loopLength": 5})", "loop outside"},
      {R"({"format": "wave", "click": {"frames": 0}})", "click"},
      {R"({"format": "wave", "chirp": {"frames": 1}})", "chirp"},
      {R"({"format": "midi", "notes": []})", "without notes"},
      {R"({"format": "midi", "notes": [[60]]})", "[key, ticks"},
      {R"({"format": "midi", "notes": [[60, 10]], "division": 0})", "division"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::string error;
    EXPECT_TRUE(MakeGameSoundFile(Json(c.source), error).empty());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// The whole game built from its source, read back by the runtime's own readers.
class SoundGameBuild : public database_test::DatabaseGameFolder {};

TEST_F(SoundGameBuild, ListsItsSoundsWithScratchRowsAndAsksForTheMidiPlayer) {
  std::string error;
  ASSERT_TRUE(BuildGameFromSource(SoundGameSource(), folder_.string(), error)) << error;
  for (const char* file : {"BGM/tones.ogg", "BGM/flute.mid", "BGS/hum.wav", "SE/click.wav", "SE/chirp.wav"}) {
    EXPECT_TRUE(fs::is_regular_file(folder_ / "Data" / file)) << file;
  }
  Game_Database system;
  system.kind = DatabaseKind::System;
  ASSERT_EQ(LoadDatabaseFiles(system, kSystemDatabaseFileBase), 1);
  const struct {
    int32_t type, row;
    const char* file;
    int32_t volume;
  } rows[] = {{1, 0, "BGM/tones.ogg", 100}, {1, 1, "BGM/flute.mid", 100}, {2, 0, "BGS/hum.wav", 40},
              {3, 0, "SE/click.wav", 100},  {3, 1, "SE/chirp.wav", 100}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    EXPECT_EQ(GetDatabaseString(system, r.type, r.row, 0), r.file);
    EXPECT_EQ(GetDatabaseInt(system, r.type, r.row, 1), r.volume);
    EXPECT_EQ(GetDatabaseInt(system, r.type, r.row, 2), 100);
    EXPECT_EQ(GetDatabaseInt(system, r.type, r.row, 3), 0);
  }
  // Each list ends with the ten scratch rows that sounds requested by file name take.
  EXPECT_EQ(system.GetRowCount(1), 2 + kSoundScratchRows);
  EXPECT_EQ(system.GetRowCount(2), 1 + kSoundScratchRows);
  EXPECT_EQ(system.GetRowCount(3), 2 + kSoundScratchRows);
  EXPECT_EQ(GetDatabaseString(system, 1, 2, 0), "");

  Game_BasicInfo info;
  ASSERT_EQ(LoadBasicInfoFile(info, "Data/BasicData/Game.dat", false), 1);
  ASSERT_GT(info.settingBytes.size(), 3u);
  EXPECT_EQ(info.settingBytes[3], 1);
}

TEST_F(SoundGameBuild, ASourceMaySayNoToTheMidiPlayerAndBadSoundsStopTheBuild) {
  JsonValue source = Json(R"({"basic": {"bytes": {"3": 0}},
    "sounds": [{"file": "BGM/a.mid", "list": 1, "format": "midi", "notes": [[60, 480]]}]})");
  std::string error;
  ASSERT_TRUE(BuildGameFromSource(source, folder_.string(), error)) << error;
  Game_BasicInfo info;
  ASSERT_EQ(LoadBasicInfoFile(info, "Data/BasicData/Game.dat", false), 1);
  EXPECT_EQ(info.settingBytes.size() > 3 ? info.settingBytes[3] : 0, 0);

  const struct {
    const char* source;
    const char* reason;
  } bad[] = {
      {R"({"sounds": [{"file": "../x.wav", "tones": [[440, 100]]}]})", "not a path inside"},
      {R"({"sounds": [{"file": "SE/x.wav", "format": "ogg"}]})", "SE/x.wav: a sound of an unknown format"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.source);
    EXPECT_FALSE(BuildGameFromSource(Json(c.source), (folder_ / "bad").string(), error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
