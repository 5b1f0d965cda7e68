// The sound game (tests/fixtures/soundgame/game.json) made into a game that loads the MIDI player at its start
// (settings byte 3), in two forms: as it is, and with its MIDI piece (BGM/flute.mid, one A4 of eight seconds)
// playing from the first frame in place of the Vorbis BGM, so that a run hears MIDI, and its synthesiser
// renders in the sound device's thread, as soon as it runs. Each form is made once per test program into its
// own temporary folder, which is removed at exit.
#pragma once

#include "game_program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline const std::filesystem::path kSoundGameSource =
    std::filesystem::path(ZARV_SOURCE_DIR) / "tests" / "fixtures" / "soundgame" / "game.json";

enum class MidiGameForm { AsMade, MidiFromTheStart };

// The game's folder (holding "Data/"); empty "Data/" when the source no longer has what is replaced.
inline std::filesystem::path MakeMidiGame(MidiGameForm form) {
  namespace fs = std::filesystem;
  const fs::path made = NewRunFolder("zarv_midi_game_");
  std::string source = ReadBytes(kSoundGameSource);
  auto replace = [&source](const std::string& from, const std::string& to) {
    const size_t at = source.find(from);
    if (at == std::string::npos) return false;
    source.replace(at, from.size(), to);
    return true;
  };
  bool ok = replace("\"bytes\": {\"0\": 32,", "\"bytes\": {\"0\": 32, \"3\": 1,");
  // The event's first command starts the Vorbis BGM; the MIDI piece (the command that switches to it) instead.
  if (form == MidiGameForm::MidiFromTheStart) ok = ok && replace("{\"args\": [140, 0, 30, 0, 0]}", "{\"args\": [140, 256, 0, 0, 0]}");
  std::ofstream(made / "game.json") << source;
  if (!ok || !MakeGameFromSource(made)) fs::remove_all(made / "game");
  return made / "game";
}

inline std::filesystem::path MadeMidiGames[2];

inline const std::filesystem::path& MidiGame(MidiGameForm form) {
  std::filesystem::path& game = MadeMidiGames[form == MidiGameForm::AsMade ? 0 : 1];
  if (game.empty()) {
    game = MakeMidiGame(form);
    std::atexit([] {
      for (const std::filesystem::path& made : MadeMidiGames) {
        if (!made.empty()) std::filesystem::remove_all(made.parent_path());
      }
    });
  }
  return game;
}
