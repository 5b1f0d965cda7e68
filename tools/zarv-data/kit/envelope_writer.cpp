/*
 * Builds and inspects the header-plus-body envelope of the game's data files and saves.
 * WrapDataEnvelope lays out a header of the layout's length from the settings, appends the body,
 * stores the checksum of the plain body and then scrambles everything after the header with three
 * seeds. WrapSaveFile does the same at the save format's fixed offsets. The inspection side reads
 * a header with the runtime's reader, undoes scrambling on a copy and sums the body again.
 */
#include "tools/zarv-data/kit/envelope_writer.h"

#include "runtime/data/scramble.h"

#include <algorithm>

namespace {

bool IsSeedOffset(const DataEnvelopeLayout& layout, int32_t offset) {
  // A layout has exactly three seed offsets, compared here one by one.
  return offset == layout.seedOffsets[0] || offset == layout.seedOffsets[1] || offset == layout.seedOffsets[2];
}

int32_t ChecksumEnd(const std::vector<uint8_t>& body, int32_t checksumBytes) {
  int32_t size = static_cast<int32_t>(body.size());
  // A negative count, or one past the body's end, means the whole body: for a 10-byte body, -1 and
  // 50 both give 10, while 4 gives 4.
  return checksumBytes < 0 || checksumBytes > size ? size : checksumBytes;
}

}  // namespace

std::vector<uint8_t> WrapDataEnvelope(const DataEnvelopeLayout& layout, const std::vector<uint8_t>& body,
                                      const EnvelopeSettings& settings) {
  const int32_t h = layout.headerLength;
  std::vector<uint8_t> file(static_cast<size_t>(h), settings.filler);
  // Seeds go in before the letters, so where an offset is both, a plain file ends up with the
  // letter there.
  for (int k = 0; k < 3; ++k) file[layout.seedOffsets[k]] = settings.seeds[k];
  for (int k = 0; k < layout.letterCount; ++k) {
    int32_t at = layout.letterOffsets[k];
    uint8_t letter = static_cast<uint8_t>(layout.letters[k]);
    if (!settings.scrambled) {
      file[at] = letter;
    } else if (!IsSeedOffset(layout, at) && file[at] == letter) {
      file[at] = static_cast<uint8_t>(letter ^ 0xFF);  // unmatched letters mark the body as scrambled
    }
  }
  file[layout.utf8FlagOffset] = settings.utf8 ? 'U' : 0;
  file.insert(file.end(), body.begin(), body.end());
  uint8_t seeds[3];
  // The seeds are taken from the finished header, so the scramble uses exactly the bytes a reader
  // will find at the seed offsets.
  for (int k = 0; k < 3; ++k) seeds[k] = file[layout.seedOffsets[k]];
  if (layout.checksumOffset >= 0) {
    // The checksum is computed over the body before scrambling and covers only its first
    // `checksumBytes` bytes.
    file[layout.checksumOffset] = ByteSumChecksum(body.data(), 0, ChecksumEnd(body, settings.checksumBytes));
  }
  if (settings.scrambled) {
    ScrambleBuffer(file.data(), h, static_cast<int32_t>(file.size()), 3, seeds, 0, nullptr, nullptr);
  }
  return file;
}

std::vector<uint8_t> WrapSaveFile(const std::vector<uint8_t>& body, const EnvelopeSettings& settings) {
  // A save header is 20 bytes, with the seeds at 0, 3 and 9, the UTF-8 flag at 6 and the checksum
  // at 2.
  std::vector<uint8_t> file(20, settings.filler);
  file[0] = settings.seeds[0];
  file[3] = settings.seeds[1];
  file[9] = settings.seeds[2];
  file[8] = 0;
  file[6] = settings.utf8 ? 'U' : 0;
  file[2] = ByteSumChecksum(body.data(), 0, ChecksumEnd(body, settings.checksumBytes));
  file.insert(file.end(), body.begin(), body.end());
  ScrambleBuffer(file.data(), 20, static_cast<int32_t>(file.size()), 3, settings.seeds, 0, nullptr, nullptr);
  return file;
}

std::vector<uint8_t> WrapSaveFileAsGame(const std::vector<uint8_t>& body, uint32_t timeSeconds) {
  Game_SaveStream stream;
  // The stream is sized for header and body; the body is copied past the 20 header bytes, and
  // SealSaveEnvelope then completes the file from `timeSeconds`.
  stream.BeginWrite(false, static_cast<int32_t>(20 + body.size()));
  std::copy(body.begin(), body.end(), stream.buffer.begin() + 20);
  SealSaveEnvelope(stream, static_cast<int32_t>(20 + body.size()), timeSeconds);
  return stream.buffer;
}

const DataEnvelopeLayout& GuessEnvelopeLayout(const std::string& fileName, const std::vector<uint8_t>& bytes) {
  // With no slash or backslash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
  // name is kept.
  std::string name = fileName.substr(fileName.find_last_of("/\\") + 1);
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "game.dat") return BasicInfoEnvelope;
  if (lower == "commonevent.dat") return CommonEventEnvelope;
  if (lower == "tilesetdata.dat") return TileSetEnvelope;
  // The size check keeps a bare ".sav" from matching, while "slot1.SAV" matches after lowering.
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".sav") == 0) return SaveFileEnvelope;
  DataEnvelopeHeader header;
  // A file with any other name is tried as a map by its check letters; anything else falls back to
  // the database layout.
  if (ReadEnvelopeHeader(MapFileEnvelope, bytes.data(), bytes.size(), header) && header.lettersMatch) {
    return MapFileEnvelope;
  }
  return DatabaseEnvelope;
}

bool ToggleEnvelopeScrambling(const DataEnvelopeLayout& layout, std::vector<uint8_t>& file) {
  DataEnvelopeHeader header;
  if (!ReadEnvelopeHeader(layout, file.data(), file.size(), header)) return false;
  ScrambleBuffer(file.data(), layout.headerLength, static_cast<int32_t>(file.size()), 3, header.seeds, 0, nullptr,
                 nullptr);
  return true;
}

EnvelopeReport InspectEnvelope(const DataEnvelopeLayout& layout, const std::vector<uint8_t>& file) {
  EnvelopeReport report;
  if (!ReadEnvelopeHeader(layout, file.data(), file.size(), report.header)) return report;
  report.complete = true;
  report.storedPlain = report.header.lettersMatch;
  // The toggle runs on a copy, so the caller's file is left untouched; a file whose letters match
  // is taken as already plain.
  std::vector<uint8_t> copy = file;
  if (!report.storedPlain) ToggleEnvelopeScrambling(layout, copy);
  report.plainBody.assign(copy.begin() + layout.headerLength, copy.end());
  report.checksumApplies = report.header.hasChecksum && report.header.AnySeed();
  // The sum covers the whole plain body, so a file written with a smaller `checksumBytes` can hold
  // a valid checksum and still show a mismatch here.
  report.wholeBodySum = ByteSumChecksum(report.plainBody.data(), 0, static_cast<int32_t>(report.plainBody.size()));
  report.checksumMatchesWholeBody = report.wholeBodySum == report.header.checksum;
  return report;
}
