// The "sounds" section of a game source: sound files made at build time below "Data/", and the system
// database's sound lists (types 1 to 3: BGM, BGS, SE) that name them.
//
// "sounds": [
//   {"file": "BGM/tones.ogg", "list": 1, "name": "Tones", "volume": 100, "tempo": 100, "loop": 0,
//    "format": "vorbis", "rate": 22050, "channels": 2, "amplitude": 50,
//    "tones": [[440, 11025], [660, 11025]], "repeat": 2, "loopStart": 22050, "loopLength": 22050},
//   {"file": "BGS/hum.wav", "list": 2, "format": "wave", "tones": [[220, 22050]], "loopStart": 0, "loopLength": 22050},
//   {"file": "SE/click.wav", "list": 3, "format": "wave", "click": {"hz": 2000, "frames": 441, "totalFrames": 2205}},
//   {"file": "SE/chirp.wav", "list": 3, "format": "wave", "chirp": {"fromHz": 500, "toHz": 2000, "frames": 4410}},
//   {"file": "BGM/piece.mid", "list": 1, "format": "midi", "division": 480, "microsPerQuarter": 500000,
//    "program": 73, "notes": [[69, 960, 100]]}
// ]
//
// Samples are 16-bit; tones are [hz, frames] steps played `repeat` times (default 1) with the phase running on;
// "amplitude" is a percentage of full scale (default 50). A Vorbis file carries LOOPSTART and LOOPLENGTH
// comments, a WAVE file a "smpl" loop from loopStart over loopLength frames, when "loopLength" is above 0.
// "list" 0 or absent writes the file only (for requests by file name). A listed sound is a row of
// its type: file name, volume, tempo and loop value (item 3: loop-back ms or MIDI key shift), in source order;
// each type then gets the ten scratch rows the runtime fills with sounds requested by file name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zarv-data/kit/database_builder.h"
#include "tools/zarv-data/kit/json_value.h"

// The file's bytes; empty with `error` when the entry cannot be made.
std::vector<uint8_t> MakeGameSoundFile(const JsonValue& sound, std::string& error);
// Adds the listed sounds and the runtime's scratch rows (kSoundScratchRows of its sound manager) to types 1 to 3
// of `system`.
void AddGameSoundLists(DatabaseBuilder& system, const JsonValue& sounds);
// True when a MIDI piece is listed as BGM (the game then asks for the MIDI player).
bool GameSoundsListMidiMusic(const JsonValue& sounds);
