/*
 * Reads and writes the header that frames each data file kind. Each layout gives the header length
 * and the fixed positions of the seed bytes, check letters, checksum and UTF-8 mark. Opening a
 * file reads the header, descrambles the body in place, and leaves the stream position after the
 * header. Verifying runs the checksum over a copy of the body up to where the loader stopped, so
 * it must come after the body has been read. Saves are sealed with seeds drawn from the time, and
 * OpenSaveEnvelope always descrambles them.
 */
#include "runtime/data/envelope.h"

#include "runtime/data/crt_random.h"
#include "runtime/data/scramble.h"

#include <cstring>

const DataEnvelopeLayout MapFileEnvelope = {"map", 20, {0, 3, 9}, 5, {10, 11, 12, 13, 14}, {'Z', 'A', 'R', 'V', 'M'}, 2, 16};
const DataEnvelopeLayout BasicInfoEnvelope = {"basic", 10, {0, 8, 6}, 5, {1, 4, 5, 7, 8}, {'Z', 'A', 'R', 'V', 'M'}, -1, 9};
const DataEnvelopeLayout DatabaseEnvelope = {"database", 10, {0, 3, 9}, 5, {1, 4, 5, 7, 8}, {'Z', 'A', 'R', 'V', 'M'}, 2, 6};
const DataEnvelopeLayout CommonEventEnvelope = {"common", 10, {0, 3, 9}, 5, {1, 4, 5, 7, 8}, {'Z', 'A', 'R', 'V', 'C'}, 2, 6};
const DataEnvelopeLayout TileSetEnvelope = {"tileset", 10, {0, 3, 9}, 5, {1, 4, 5, 7, 8}, {'Z', 'A', 'R', 'V', 'M'}, 2, 6};
// The save layout has no check letters, so its letters never match; OpenSaveEnvelope descrambles
// without testing them.
const DataEnvelopeLayout SaveFileEnvelope = {"save", 20, {0, 3, 9}, 0, {}, {}, 2, 6};

namespace {

constexpr int32_t SaveHeaderLength = 20;

}  // namespace

// A linear search by kind name; an unknown kind gives null.
const DataEnvelopeLayout* FindEnvelopeLayout(const std::string& kind) {
  for (const DataEnvelopeLayout* layout : {&MapFileEnvelope, &BasicInfoEnvelope, &DatabaseEnvelope,
                                           &CommonEventEnvelope, &TileSetEnvelope, &SaveFileEnvelope}) {
    if (kind == layout->kind) return layout;
  }
  return nullptr;
}

bool ReadEnvelopeHeader(const DataEnvelopeLayout& layout, const uint8_t* bytes, size_t size,
                        DataEnvelopeHeader& header) {
  // The header length comes first, so every fixed offset read below falls inside the given bytes.
  if (!bytes || size < static_cast<size_t>(layout.headerLength)) return false;
  for (int k = 0; k < 3; ++k) header.seeds[k] = bytes[layout.seedOffsets[k]];
  header.hasChecksum = layout.checksumOffset >= 0;
  header.checksum = header.hasChecksum ? bytes[layout.checksumOffset] : 0;
  header.isUtf8 = bytes[layout.utf8FlagOffset] == 'U';
  // With no letters to check, this starts out false, which marks the body as scrambled.
  header.lettersMatch = layout.letterCount > 0;
  for (int k = 0; k < layout.letterCount; ++k) {
    if (bytes[layout.letterOffsets[k]] != static_cast<uint8_t>(layout.letters[k])) header.lettersMatch = false;
  }
  return true;
}

bool OpenDataEnvelope(Game_DataStream& stream, const DataEnvelopeLayout& layout) {
  DataEnvelopeHeader header;
  // A file shorter than its header is marked as overrun, so later reads fail and do not run past
  // the end.
  if (!ReadEnvelopeHeader(layout, stream.buffer.data(), stream.buffer.size(), header)) {
    stream.overrun = true;
    return false;
  }
  if (!header.lettersMatch) {
    // Matching check letters mean the body is plain; otherwise the whole body after the header is
    // descrambled in place.
    ScrambleBuffer(stream.buffer.data(), layout.headerLength, stream.Size(), 3, header.seeds, 0, nullptr, nullptr);
  }
  stream.isUtf8 = header.isUtf8;
  stream.position = layout.headerLength;
  stream.overrun = false;
  return true;
}

bool VerifyDataEnvelope(const Game_DataStream& stream, const DataEnvelopeLayout& layout, const char* filePath) {
  DataEnvelopeHeader header;
  if (!ReadEnvelopeHeader(layout, stream.buffer.data(), stream.buffer.size(), header)) return false;
  // A layout without a checksum, or with all three seeds zero, has nothing to verify and passes.
  if (!header.hasChecksum || !header.AnySeed()) return true;
  int32_t end = stream.position;
  if (end < layout.headerLength || end > stream.Size()) return false;  // a loader that lost its place
  // The checksum is verified over a copy, so that the stream's plain body is left as the loader saw it.
  std::vector<uint8_t> body(stream.buffer.begin(), stream.buffer.begin() + end);
  uint8_t checksum = header.checksum;
  // The header's checksum byte is copied, so a changed copy cannot alter the header itself.
  return ScrambleBuffer(body.data(), layout.headerLength, end, 0, header.seeds, 3, &checksum, filePath);
}

bool SealSaveEnvelope(Game_SaveStream& stream, int32_t bodyEnd, uint32_t timeSeconds) {
  if (bodyEnd < SaveHeaderLength || static_cast<size_t>(bodyEnd) > stream.buffer.size()) return false;
  CrtSrand(timeSeconds);
  uint8_t seeds[3];
  // If all three seeds come out zero, they are drawn once more; after the second draw the result
  // is kept as it is.
  for (int draw = 0; draw < 2; ++draw) {
    for (uint8_t& seed : seeds) seed = static_cast<uint8_t>((CrtRand() >> 4) % 256);
    if (seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0) break;
  }
  uint8_t* bytes = stream.buffer.data();
  uint8_t checksum = 0;
  // The body is scrambled before the header is filled, because the checksum that goes into the
  // header comes out of this pass.
  ScrambleBuffer(bytes, SaveHeaderLength, bodyEnd, 3, seeds, -3, &checksum, nullptr);
  // The rest of the header is filled with random bytes, and then the fixed bytes are written over
  // it: seeds at 0, 3 and 9, as in the save layout's seed list, the checksum at 2, and 'U' at 6,
  // which ReadEnvelopeHeader takes as the UTF-8 mark.
  for (int32_t i = 0; i < SaveHeaderLength; ++i) bytes[i] = static_cast<uint8_t>((CrtRand() >> 8) % 256);
  bytes[0] = seeds[0];
  bytes[3] = seeds[1];
  bytes[9] = seeds[2];
  bytes[2] = checksum;
  bytes[8] = 0;
  bytes[6] = 'U';
  return true;
}

bool OpenSaveEnvelope(Game_SaveStream& stream) {
  DataEnvelopeHeader header;
  // The smaller of the stated size and the buffer size is used, so a size larger than the buffer
  // cannot send the header read or the descrambling past the end.
  int32_t size = stream.size < static_cast<int32_t>(stream.buffer.size()) ? stream.size
                                                                          : static_cast<int32_t>(stream.buffer.size());
  if (size < 0 || !ReadEnvelopeHeader(SaveFileEnvelope, stream.buffer.data(), static_cast<size_t>(size), header)) {
    stream.overflow = true;
    return false;
  }
  ScrambleBuffer(stream.buffer.data(), SaveHeaderLength, size, 3, header.seeds, 0, nullptr, nullptr);
  stream.isUtf8 = header.isUtf8;
  stream.position = SaveHeaderLength;
  return true;
}

bool VerifySaveEnvelope(const Game_SaveStream& stream, const char* filePath) {
  DataEnvelopeHeader header;
  if (!ReadEnvelopeHeader(SaveFileEnvelope, stream.buffer.data(), stream.buffer.size(), header)) return false;
  // Unlike VerifyDataEnvelope, only the seeds decide whether a save is checked.
  if (!header.AnySeed()) return true;
  int32_t end = stream.position;
  // The end point must lie inside the header-to-size range and inside the buffer; otherwise the
  // loader lost its place and the save fails to verify.
  if (end < SaveHeaderLength || end > stream.size || static_cast<size_t>(end) > stream.buffer.size()) return false;
  std::vector<uint8_t> body(stream.buffer.begin(), stream.buffer.begin() + end);
  uint8_t checksum = header.checksum;
  return ScrambleBuffer(body.data(), SaveHeaderLength, end, 0, header.seeds, 3, &checksum, filePath);
}
