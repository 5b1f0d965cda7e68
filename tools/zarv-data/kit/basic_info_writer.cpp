/*
 * Serialises a Game_BasicInfo into the stored form of the basic info file and wraps it in the data
 * envelope. Texts are written in the locale picked by the character-set setting byte unless the
 * envelope is UTF-8. A placeholder check offset is written early and patched once the position of
 * the trailing check byte is known.
 */
#include "tools/zarv-data/kit/basic_info_writer.h"

#include "runtime/data/character_set.h"

std::vector<uint8_t> MakeBasicInfoFile(const Game_BasicInfo& info, const BasicInfoFileSettings& settings) {
  GameFileSettings textSettings = settings;
  if (!settings.envelope.utf8 && info.settingBytes.size() > BasicInfoBytes::CharacterSet) {
    const int8_t characterSet = static_cast<int8_t>(info.settingBytes[BasicInfoBytes::CharacterSet]);
    // Values outside 1 to LocaleNameCount-1, including negatives from the signed cast, fall back
    // to row 1.
    const int row = characterSet < 1 || characterSet >= LocaleNameCount ? 1 : characterSet;
    textSettings.localeName = LocaleNames[row];
  }
  const int32_t header = BasicInfoEnvelope.headerLength;
  StoredFormWriter out;
  out.Int32(static_cast<int32_t>(info.settingBytes.size()));
  out.Bytes(info.settingBytes);
  out.Int32(static_cast<int32_t>(info.settingTexts.size()));
  for (const std::string& text : info.settingTexts) WriteGameText(out, text, textSettings);
  const size_t checkOffsetAt = out.Size();
  out.Int32(0);  // check offset, filled in below
  out.Int32(settings.tableLength);
  out.Int32(static_cast<int32_t>(info.settingValues.size()));
  for (int16_t value : info.settingValues) out.Int16(value);
  // Offsets count from the file start: header plus body so far plus the 8 bytes of the two offsets
  // themselves, so the first table begins right after them and the second tableBytes later.
  const int32_t afterOffsets = header + static_cast<int32_t>(out.Size()) + 8;
  const int32_t tableBytes = settings.tableLength > 0 ? settings.tableLength * 2 : 0;
  out.Int32(afterOffsets).Int32(afterOffsets + tableBytes);
  // Writes 2 × tableLength entries, one run for both tables, numbered 0 upward; a zero or negative
  // tableLength writes none.
  for (int32_t i = 0; i < 2 * (tableBytes / 2); ++i) out.Int16(static_cast<int16_t>(i));
  // By default this is the offset of the check byte written next, counted from the file start.
  const int32_t checkOffset = settings.checkOffset >= 0 ? settings.checkOffset : header + static_cast<int32_t>(out.Size());
  out.Byte(settings.checkByte);
  std::vector<uint8_t> body = out.Take();
  // Patches the placeholder at checkOffsetAt in little-endian byte order.
  for (int k = 0; k < 4; ++k) body[checkOffsetAt + static_cast<size_t>(k)] = static_cast<uint8_t>(checkOffset >> (8 * k));
  return WrapDataEnvelope(BasicInfoEnvelope, body, settings.envelope);
}
