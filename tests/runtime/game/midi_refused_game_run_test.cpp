// A game whose BGM is a MIDI file the synthesiser's reader never got out of (a header naming 513 tracks, none of
// them there): the game stopped drawing, did not answer SIGTERM and had to be killed. The MIDI player now refuses
// the file when the game lists it, so the game plays on with that piece silent, ends by itself after its frames,
// and its log says which file is not played and why.
#include "midi_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 90;
constexpr int kKillAfterSeconds = 45;  // the run takes a few seconds; a hung one is killed well inside the test's time

TEST(MidiRefusedGameRun, AGameWhoseMidiBgmHungTheSynthesiserPlaysOnAndEnds) {
  const fs::path game = MidiGame(MidiGameForm::MidiFromTheStart);
  ASSERT_TRUE(fs::exists(game / "Data" / "BGM" / "flute.mid"));
  // As a player starts it, and in test play, which writes the library's log.
  struct Case {
    const char* name;
    const char* arguments;
    bool logs;
  };
  for (const Case& c : {Case{"play", "", false}, Case{"test play", "Test_Of_Main", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path folder = NewRunFolder("zarv_midi_refused_");
    fs::copy(game / "Data", folder / "Data", fs::copy_options::recursive);
    fs::copy_file(fs::path(ZARV_FIXTURES_DIR) / "fuzz" / "smf_tempo_map" / "header_naming_513_tracks_without_one.mid",
                  folder / "Data" / "BGM" / "flute.mid", fs::copy_options::overwrite_existing);
    ASSERT_EQ(fs::file_size(folder / "Data" / "BGM" / "flute.mid"), 22u);
    const int status =
        RunGameProgram(folder, "ZARV_GAME_FRAMES=" + std::to_string(kFrames), c.arguments, kKillAfterSeconds);
    const std::string shown = ReadBytes(folder / "stderr.txt");
    ASSERT_EQ(status, 0) << (status == 137 ? "the game hung and was killed\n" : "") << shown;
    EXPECT_NE(shown.find("zarv-game: played " + std::to_string(kFrames) + " of " + std::to_string(kFrames) + " frames"),
              std::string::npos)
        << shown;
    // The MIDI player was there, so the file reached it (and not a game without MIDI).
    EXPECT_EQ(shown.find("GuruGuruSMF4.dll"), std::string::npos) << shown;
    if (c.logs) {
      const std::string log = ReadBytes(folder / "Log.txt");
      EXPECT_NE(log.find("MIDI: Data/BGM/flute.mid was not added to the MIDI list (its header names 513 tracks, the "
                         "file holds 0 whole"),
                std::string::npos)
          << log;
    }
    fs::remove_all(folder);
  }
}

}  // namespace
