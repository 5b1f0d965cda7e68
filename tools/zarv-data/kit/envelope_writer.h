// Writes and inspects the envelope of the game's data files and saves (header with check letters, seeds,
// checksum and UTF-8 flag; a body scrambled unless stored plain).
#pragma once

#include "runtime/data/envelope.h"

#include <cstdint>
#include <string>
#include <vector>

struct EnvelopeSettings {
  uint8_t seeds[3] = {0x11, 0x22, 0x33};
  // true: the check letters are left unmatched and the body is scrambled with the seeds; false: the letters
  // match and the body is stored plain (the seeds are still written, so the checksum is still verified).
  bool scrambled = true;
  bool utf8 = true;
  // How many body bytes the checksum covers (-1: the whole body); the game sums the bytes its loader read.
  int32_t checksumBytes = -1;
  uint8_t filler = 0;  // the header bytes that carry no meaning
};

// A data file of that layout around `body`. For "Game.dat" byte 8 is both a letter and the second seed: a plain
// file holds "M" there whatever the settings say.
std::vector<uint8_t> WrapDataEnvelope(const DataEnvelopeLayout& layout, const std::vector<uint8_t>& body,
                                      const EnvelopeSettings& settings);
// A save file around `body` with the given seeds (always scrambled; byte 8 is 0).
std::vector<uint8_t> WrapSaveFile(const std::vector<uint8_t>& body, const EnvelopeSettings& settings);
// A save file as the game writes one: seeds drawn from the generator seeded with `timeSeconds`.
std::vector<uint8_t> WrapSaveFileAsGame(const std::vector<uint8_t>& body, uint32_t timeSeconds);

// The layout named by a file's name ("Game.dat", "CommonEvent.dat", "TileSetData.dat", ".sav"), else by the map
// letters at bytes 10-14, else the database layout.
const DataEnvelopeLayout& GuessEnvelopeLayout(const std::string& fileName, const std::vector<uint8_t>& bytes);

// XORs the body of a file with its header's seeds (the same operation scrambles and unscrambles); the header is
// kept as it is, so doing it twice gives the file back bit for bit. False when the file is shorter than its
// header.
bool ToggleEnvelopeScrambling(const DataEnvelopeLayout& layout, std::vector<uint8_t>& file);

struct EnvelopeReport {
  bool complete = false;      // the header is all there
  DataEnvelopeHeader header{};
  bool storedPlain = false;   // letters match (never for saves)
  bool checksumApplies = false;
  bool checksumMatchesWholeBody = false;
  uint8_t wholeBodySum = 0;
  std::vector<uint8_t> plainBody;
};
// What the game would see in the file: the plain body and whether the checksum holds over all of it.
EnvelopeReport InspectEnvelope(const DataEnvelopeLayout& layout, const std::vector<uint8_t>& file);
