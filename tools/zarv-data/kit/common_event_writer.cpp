/*
 * Writes common-event records in the runtime's stored form. They go either into the body of the
 * common-event data file (format byte, count, records, last byte, then the envelope) or into a
 * ".common" export (magic and count, no envelope). Every record goes through
 * WriteCommonEventRecord, where settings.blocks decides how many nested blocks follow the commands
 * and options. All texts are written by WriteGameText with the same settings.
 */
#include "tools/zarv-data/kit/common_event_writer.h"

#include "tools/zarv-data/kit/event_record_writer.h"

namespace {

void WriteTexts(StoredFormWriter& out, const std::vector<std::string>& texts, const GameFileSettings& settings) {
  out.Int32(static_cast<int32_t>(texts.size()));
  for (const std::string& text : texts) WriteGameText(out, text, settings);
}

void WriteInts(StoredFormWriter& out, const std::vector<int32_t>& values) {
  out.Int32(static_cast<int32_t>(values.size()));
  for (int32_t value : values) out.Int32(value);
}

}  // namespace

void WriteCommonEventRecord(StoredFormWriter& out, const Game_CommonEvent& commonEvent,
                            const CommonEventFileSettings& settings) {
  out.Byte(0x0A);  // lead byte: anything but 0
  out.Int32(commonEvent.id);
  out.Byte(commonEvent.conditionFlags).Int32(commonEvent.conditionVariable).Int32(commonEvent.conditionValue);
  out.Byte(commonEvent.headBytes[0]).Byte(commonEvent.headBytes[1]);
  WriteGameText(out, commonEvent.name, settings);
  out.Int32(static_cast<int32_t>(commonEvent.commands.size()));
  for (const Game_EventCommand& command : commonEvent.commands) WriteEventCommand(out, command, settings);
  out.Int32(static_cast<int32_t>(commonEvent.optionBytes.size()));
  out.Bytes(commonEvent.optionBytes);
  // The option text is present only when there are option bytes, so a reader has to make the same
  // test.
  if (!commonEvent.optionBytes.empty()) WriteGameText(out, commonEvent.optionText, settings);
  const int blocks = settings.blocks;
  // Zero or negative values end the record the same way as 1: a single 0x8E right after the
  // options.
  if (blocks <= 1) {
    out.Byte(0x8E);
    return;
  }
  // The opening mark is 0x8F for two blocks and 0x90 for more; each level then closes with its own
  // mark when the record stops there, e.g. 3 writes 0x90, lists, 0x90, block 0x90, 0x90.
  out.Byte(blocks == 2 ? 0x8F : 0x90);
  WriteTexts(out, commonEvent.texts, settings);
  out.Int32(static_cast<int32_t>(commonEvent.bytes.size()));
  out.Bytes(commonEvent.bytes);
  out.Int32(static_cast<int32_t>(commonEvent.textLists.size()));
  for (const auto& list : commonEvent.textLists) WriteTexts(out, list, settings);
  out.Int32(static_cast<int32_t>(commonEvent.intLists.size()));
  for (const auto& list : commonEvent.intLists) WriteInts(out, list);
  WriteInts(out, commonEvent.ints);
  if (blocks == 2) {
    out.Byte(0x8F);
    return;
  }
  out.Byte(0x90);
  out.Int32(commonEvent.block90Int);
  // block90Texts gets no count of its own, so the number of these texts is fixed by the reader's
  // expectation, not by the file.
  for (const std::string& text : commonEvent.block90Texts) WriteGameText(out, text, settings);
  if (blocks == 3) {
    out.Byte(0x90);
    return;
  }
  out.Byte(0x91);
  WriteGameText(out, commonEvent.block91Text, settings);
  if (blocks == 4) {
    out.Byte(0x91);
    return;
  }
  // Any value above 4 writes the full record, the same as 5.
  out.Byte(0x92);
  WriteGameText(out, commonEvent.block92Text, settings);
  out.Int32(commonEvent.returnSlot);
  out.Byte(0x92);
}

std::vector<uint8_t> MakeCommonEventFileBody(const std::vector<Game_CommonEvent>& table,
                                             const CommonEventFileSettings& settings) {
  StoredFormWriter out;
  // format and lastByte go out as given, so bad values can be written on purpose.
  out.Byte(settings.format);
  out.Int32(static_cast<int32_t>(table.size()));
  for (const Game_CommonEvent& commonEvent : table) WriteCommonEventRecord(out, commonEvent, settings);
  out.Byte(settings.lastByte);
  return out.Take();
}

std::vector<uint8_t> MakeCommonEventFile(const std::vector<Game_CommonEvent>& table,
                                         const CommonEventFileSettings& settings) {
  return WrapDataEnvelope(CommonEventEnvelope, MakeCommonEventFileBody(table, settings), settings.envelope);
}

std::vector<uint8_t> MakeCommonFile(const std::vector<Game_CommonEvent>& commonEvents,
                                    const CommonEventFileSettings& settings) {
  StoredFormWriter out;
  // The magic is the only place that tells a reader whether the texts are UTF-8.
  out.Int32(settings.envelope.utf8 ? kCommonFileMagicUtf8 : kCommonFileMagicCodePage);
  out.Int32(static_cast<int32_t>(commonEvents.size()));
  for (const Game_CommonEvent& commonEvent : commonEvents) WriteCommonEventRecord(out, commonEvent, settings);
  return out.Take();
}
