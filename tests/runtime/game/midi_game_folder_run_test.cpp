// A game in a folder whose name is not ASCII (a Japanese folder name is the normal case for these games) loads its
// MIDI player by the program's folder and plays MIDI: the MIDI piece (one A4) is heard in the mixed output that
// SDL's disk audio driver writes, and no message says the player is missing.
#include "midi_game.h"
#include "signal_measures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kRate = 44100;     // the disk driver's output rate when none is named
constexpr double kMidiHz = 440;     // BGM/flute.mid: A4
constexpr size_t kSkipSamples = 11025;  // the start, before the piece's first note has risen

TEST(MidiGameFolderRun, TheMidiPieceIsHeardWhateverTheFolderIsNamed) {
  const fs::path game = MidiGame(MidiGameForm::MidiFromTheStart);
  ASSERT_TRUE(fs::exists(game / "Data" / "BasicData" / "Game.dat"));
  struct Case {
    const char* name;
    const char* folder;
  };
  for (const Case& c : {Case{"ASCII", "game"}, Case{"Japanese", "ゲーム　音楽"}}) {
    SCOPED_TRACE(c.name);
    const fs::path parent = NewRunFolder("zarv_midi_folder_");
    const fs::path folder = parent / fs::u8path(c.folder);
    fs::create_directories(folder);
    fs::copy(game / "Data", folder / "Data", fs::copy_options::recursive);
    const fs::path output = folder / "mix.raw";
    ASSERT_EQ(RunGameProgram(folder, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + output.string() +
                                         "' ZARV_GAME_FRAMES=90"),
              0)
        << ReadBytes(folder / "stderr.txt");
    EXPECT_EQ(ReadBytes(folder / "stderr.txt").find("GuruGuruSMF4.dll"), std::string::npos)
        << "the MIDI player was not found: " << ReadBytes(folder / "stderr.txt");
    const std::vector<float> left = DiskAudioLeftChannel(output);
    ASSERT_GT(left.size(), 2 * kSkipSamples) << "no sound was written";
    const size_t count = left.size() - kSkipSamples;
    const double note = signal_measures::ToneAmplitude(left, kSkipSamples, count, kMidiHz, kRate);
    const double beside = std::max(signal_measures::ToneAmplitude(left, kSkipSamples, count, kMidiHz * 0.9439, kRate),
                                   signal_measures::ToneAmplitude(left, kSkipSamples, count, kMidiHz * 1.0595, kRate));
    // The piece plays at the game's full BGM volume, its note far above a thousandth of full scale; without
    // MIDI only the 220 Hz background leaks there.
    EXPECT_GT(note, 1e-3) << "no MIDI heard";
    EXPECT_GT(note, 4 * beside) << "the sound at 440 Hz is no note (" << beside << " beside it)";
    fs::remove_all(parent);
  }
}

}  // namespace
