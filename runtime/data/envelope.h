// The envelope of the game's data files and saves: a header that is never scrambled (check letters, three seed
// bytes, a checksum byte, a UTF-8 flag) and a body that is scrambled unless the letters say it is stored plain.
// Reading: fill the stream with the whole file, OpenDataEnvelope, parse the body, VerifyDataEnvelope (the
// checksum covers the body bytes the loader actually read), Release. Saves are always scrambled.
#pragma once

#include "runtime/data/data_stream.h"

#include <cstdint>
#include <string>
#include <vector>

struct DataEnvelopeLayout {
  const char* kind;            // short name, for tools and messages ("map", "basic", ...)
  int32_t headerLength;
  int32_t seedOffsets[3];      // pass 1, 2, 3
  int32_t letterCount;         // 0: no letters, the body is always descrambled
  int32_t letterOffsets[5];
  char letters[5];
  int32_t checksumOffset;      // -1: no checksum
  int32_t utf8FlagOffset;      // the byte holds "U" for UTF-8 texts
};

extern const DataEnvelopeLayout MapFileEnvelope;      // map files: letters "ZARVM" at 10-14, header 20
extern const DataEnvelopeLayout BasicInfoEnvelope;    // "Game.dat": seeds 0, 8, 6; no checksum
extern const DataEnvelopeLayout DatabaseEnvelope;     // database ".dat"
extern const DataEnvelopeLayout CommonEventEnvelope;  // "CommonEvent.dat": letters "ZARVC"
extern const DataEnvelopeLayout TileSetEnvelope;      // "TileSetData.dat"
extern const DataEnvelopeLayout SaveFileEnvelope;     // saves: header 20, no letters

// The layout of a kind name ("map", "basic", "database", "common", "tileset", "save"), or null.
const DataEnvelopeLayout* FindEnvelopeLayout(const std::string& kind);

// The seeds, checksum and flag as the header holds them (the header must be complete).
struct DataEnvelopeHeader {
  uint8_t seeds[3];
  uint8_t checksum;
  bool hasChecksum;
  bool isUtf8;
  bool lettersMatch;  // stored plain (always false for saves)
  bool AnySeed() const { return seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0; }
};
// False when the bytes are shorter than the header.
bool ReadEnvelopeHeader(const DataEnvelopeLayout& layout, const uint8_t* bytes, size_t size,
                        DataEnvelopeHeader& header);

// Reads a whole file through the library's file layer (loose or inside an archive): false when it does not open.
bool ReadWholeGameFile(const char* path, std::vector<uint8_t>& bytes);

// Steps after the stream holds the whole file: takes seeds and checksum, descrambles [header, end) when the
// letters differ, sets isUtf8 and position = header length. False (the file is damaged, nothing parsed) when
// the file is shorter than its header.
bool OpenDataEnvelope(Game_DataStream& stream, const DataEnvelopeLayout& layout);
// After the body: when any seed is nonzero and the layout has a checksum, verifies it over [header, position).
// A mismatch renames the file ".broken" and ends the program; false when a test's exit hook let it go on.
bool VerifyDataEnvelope(const Game_DataStream& stream, const DataEnvelopeLayout& layout, const char* filePath);

// Saves. The stream holds the header (20 bytes, any content) and the plain body [20, bodyEnd): draws the seeds
// from the generator seeded with `timeSeconds` (a second draw when all three come out 0), computes the checksum
// and scrambles the body, then fills the header with random bytes, the seeds, the checksum, 0 at byte 8 and
// "U" at byte 6. False when the stream's buffer cannot hold the header and body.
bool SealSaveEnvelope(Game_SaveStream& stream, int32_t bodyEnd, uint32_t timeSeconds);
// The stream holds the whole save file (Fill): descrambles [20, size), sets isUtf8, position = 20. False when
// the file is shorter than the header.
bool OpenSaveEnvelope(Game_SaveStream& stream);
// After the body: when any seed is nonzero, verifies the checksum over [20, position); as VerifyDataEnvelope.
bool VerifySaveEnvelope(const Game_SaveStream& stream, const char* filePath);
