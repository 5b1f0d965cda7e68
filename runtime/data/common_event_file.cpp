/*
 * Loads the table of common events and imports further events into it. Both paths fill the shared
 * GameDataStream with the whole file and then parse it. ParseCommonEventFile checks the envelope
 * and format byte, replaces the global table, reads each record with ReadCommonEvent and verifies
 * the envelope at the end. ParseCommonFile checks its own magic number and writes records from a
 * given index onward. A record is a fixed head, a command list and option bytes, then optional
 * blocks each opened by a mark byte, so a shorter record stops early and keeps its defaults. Each
 * parse releases the stream before it returns.
 */
#include "runtime/data/common_event_file.h"

#include <algorithm>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/envelope.h"
#include "runtime/data/game_folders.h"
#include "runtime/data/loader_support.h"

// Indexed by common-event number. After a load, resize or import, each record's id equals its
// index.
std::vector<Game_CommonEvent> CommonEventTable;

namespace {

// Texts were copied into fixed buffers of these sizes less one.
constexpr size_t kTextLimit = 511;
// 255 is the limit for the texts after the third mark, and 2047 for the single texts of the two
// blocks after it.
constexpr size_t kBlock90TextLimit = 255;
constexpr size_t kBlockTextLimit = 2047;

// How far past the end of the table an import may begin: the game appends at the end; a wild first index must
// not make the table allocate millions of default common events.
constexpr int64_t kImportGapLimit = 10000;

// The outcome of a mark byte. End finishes a record successfully, and Damaged fails it.
enum class Mark { End, GoOn, Damaged };

void ShowVersionMessage() {
  ShowLoaderMessageBox(LocalizeText("読み込み失敗"),
                       LocalizeText("コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。"),
                       kLoaderBoxOk);
}

// Reads one mark byte: `end` ends the record, `goOn` (and `goOnToo` when nonzero) continues, 0 is damage, any
// other value shows the version message and then continues when `unknownGoesOn`, else ends.
Mark ReadMark(uint8_t end, uint8_t goOn, uint8_t goOnToo, bool unknownGoesOn) {
  const uint8_t mark = GameDataStream.ReadByte();
  if (GameDataStream.overrun) return Mark::Damaged;
  if (mark == end) return Mark::End;
  if (mark == goOn || (goOnToo != 0 && mark == goOnToo)) return Mark::GoOn;
  if (mark == 0) return Mark::Damaged;
  ShowVersionMessage();
  // At the first mark an unknown byte such as 0x93 shows the message and the lists are read
  // anyway. At later marks it ends the record as complete.
  return unknownGoesOn ? Mark::GoOn : Mark::End;
}

// The text is limited even after an overrun, and the return value reports the overrun.
bool ReadLimitedText(std::string& out, size_t limit) {
  out = GameDataStream.ReadText();
  LimitTextBytes(out, limit);
  return !GameDataStream.overrun;
}

template <typename T>
void GrowTo(std::vector<T>& list, int32_t count) {
  if (count > 0 && list.size() < static_cast<size_t>(count)) list.resize(static_cast<size_t>(count));
}

bool ReadIntList(std::vector<int32_t>& list) {
  Game_DataStream& stream = GameDataStream;
  const int32_t count = stream.ReadInt32();
  if (stream.overrun || !stream.CountFits(count, 4)) return false;
  // Lists only grow, so entries past the file's count keep the values ReadCommonEvent reset them
  // to.
  GrowTo(list, count);
  for (int32_t i = 0; i < count; ++i) list[static_cast<size_t>(i)] = stream.ReadInt32();
  return !stream.overrun;
}

bool ReadTextList(std::vector<std::string>& list) {
  Game_DataStream& stream = GameDataStream;
  const int32_t count = stream.ReadInt32();
  if (stream.overrun || !stream.CountFits(count, 4)) return false;
  GrowTo(list, count);
  for (int32_t i = 0; i < count; ++i) {
    if (!ReadLimitedText(list[static_cast<size_t>(i)], kTextLimit)) return false;
  }
  return true;
}

// The lists after mark 1.
bool ReadLists(Game_CommonEvent& commonEvent) {
  Game_DataStream& stream = GameDataStream;
  if (!ReadTextList(commonEvent.texts)) return false;
  const int32_t byteCount = stream.ReadInt32();
  if (stream.overrun || !stream.CountFits(byteCount, 1)) return false;
  // Unlike the other lists, the bytes are resized to exactly the stored count, so the ten default
  // bytes go when fewer are stored.
  commonEvent.bytes.assign(static_cast<size_t>(byteCount), 0);
  if (byteCount > 0 && !stream.ReadBytes(commonEvent.bytes.data(), byteCount)) return false;
  const int32_t textListCount = stream.ReadInt32();
  if (stream.overrun || !stream.CountFits(textListCount, 4)) return false;
  GrowTo(commonEvent.textLists, textListCount);
  for (int32_t i = 0; i < textListCount; ++i) {
    if (!ReadTextList(commonEvent.textLists[static_cast<size_t>(i)])) return false;
  }
  const int32_t intListCount = stream.ReadInt32();
  if (stream.overrun || !stream.CountFits(intListCount, 4)) return false;
  GrowTo(commonEvent.intLists, intListCount);
  for (int32_t i = 0; i < intListCount; ++i) {
    if (!ReadIntList(commonEvent.intLists[static_cast<size_t>(i)])) return false;
  }
  // The final list, ints, starts as five zeros set by ReadCommonEvent.
  return ReadIntList(commonEvent.ints);
}

void ShowDamagedMessage(const std::string& path) {
  ShowLoaderMessageBox("Error", FormatLoaderText("コモンイベントファイル \"%s\"が破損しています。", path.c_str()),
                       kLoaderBoxOk | kLoaderBoxSystemModal);
}

// Releases the stream, shows the damaged-file box and gives 0.
int FailDamaged(const std::string& path) {
  GameDataStream.Release();
  ShowDamagedMessage(path);
  return 0;
}

// Checks the format byte against the accepted list. Any other byte ends the load with 0 and no
// message.
bool IsFormatByte(uint8_t value) {
  return std::find(std::begin(kCommonEventFormatBytes), std::end(kCommonEventFormatBytes), value) !=
         std::end(kCommonEventFormatBytes);
}

}  // namespace

bool ReadCommonEvent(Game_CommonEvent& commonEvent) {
  Game_DataStream& stream = GameDataStream;
  // Defaults come first, so a record that stops at an early mark still has 11 texts, 10 bytes, 10
  // text lists, 10 int lists and 5 ints.
  commonEvent.texts.assign(11, std::string());
  commonEvent.bytes.assign(10, 0);
  commonEvent.textLists.assign(10, {});
  commonEvent.intLists.assign(10, {});
  commonEvent.ints.assign(5, 0);

  const uint8_t lead = stream.ReadByte();
  // A zero lead byte fails the record.
  if (stream.overrun || lead == 0) return false;
  commonEvent.id = stream.ReadInt32();
  commonEvent.conditionFlags = stream.ReadByte();
  commonEvent.conditionVariable = stream.ReadInt32();
  commonEvent.conditionValue = stream.ReadInt32();
  commonEvent.headBytes[0] = stream.ReadByte();
  commonEvent.headBytes[1] = stream.ReadByte();
  if (!ReadLimitedText(commonEvent.name, kTextLimit)) return false;

  // The list ends with the end marker, so it holds at least one command with a code slot.
  const int32_t commandCount = stream.ReadInt32();
  // The count is checked against the smallest encoded command before resize, so a wild count
  // cannot allocate.
  if (stream.overrun || commandCount < 1 || !stream.CountFits(commandCount, kMinEventCommandBytes)) return false;
  commonEvent.commands.clear();
  commonEvent.commands.resize(static_cast<size_t>(commandCount));
  for (Game_EventCommand& command : commonEvent.commands) {
    if (!ReadEventCommand(command)) return false;
  }
  if (commonEvent.commands.back().args.empty()) return false;
  // The last command's first argument becomes -1 whatever the file stored. A last command with no
  // arguments fails the record.
  commonEvent.commands.back().args[0] = -1;

  const int32_t optionCount = stream.ReadInt32();
  if (stream.overrun || !stream.CountFits(optionCount, 1)) return false;
  GrowTo(commonEvent.optionBytes, optionCount);
  if (optionCount > 0 && !stream.ReadBytes(commonEvent.optionBytes.data(), optionCount)) return false;
  // The option text is stored only when at least one option byte is.
  if (optionCount >= 1 && !ReadLimitedText(commonEvent.optionText, kTextLimit)) return false;

  // At mark 1, 0x8E ends the record after the options, and 0x8F or 0x90 goes on to the lists.
  Mark mark = ReadMark(0x8E, 0x8F, 0x90, true);
  if (mark != Mark::GoOn) return mark == Mark::End;
  if (!ReadLists(commonEvent)) return false;

  // Each later mark's end value is the previous mark's go-on value, so a record written up to one
  // block ends with the byte that would have opened the next.
  mark = ReadMark(0x8F, 0x90, 0, false);
  if (mark != Mark::GoOn) return mark == Mark::End;
  commonEvent.block90Int = stream.ReadInt32();
  for (std::string& text : commonEvent.block90Texts) {
    if (!ReadLimitedText(text, kBlock90TextLimit)) return false;
  }

  mark = ReadMark(0x90, 0x91, 0, false);
  if (mark != Mark::GoOn) return mark == Mark::End;
  if (!ReadLimitedText(commonEvent.block91Text, kBlockTextLimit)) return false;

  mark = ReadMark(0x91, 0x92, 0, false);
  if (mark != Mark::GoOn) return mark == Mark::End;
  if (!ReadLimitedText(commonEvent.block92Text, kBlockTextLimit)) return false;
  // An overrun here is caught by the check after the final byte.
  commonEvent.returnSlot = stream.ReadInt32();

  // Mark 5 ends the record whatever it holds; a value other than 0x92 only shows the version message.
  const uint8_t last = stream.ReadByte();
  if (stream.overrun) return false;
  if (last != 0x92) ShowVersionMessage();
  return true;
}

void ResizeCommonEventList(int32_t count) {
  CommonEventTable.resize(count > 0 ? static_cast<size_t>(count) : 0);
  // Ids are renumbered for every entry, including ones already loaded. A zero or negative count
  // empties the table.
  for (size_t i = 0; i < CommonEventTable.size(); ++i) CommonEventTable[i].id = static_cast<int32_t>(i);
}

int LoadCommonEventFile(const std::string& fileName) {
  // This path is also the name shown in damage messages and given to the envelope check.
  const std::string path = DataFolderPath + fileName;
  std::vector<uint8_t> bytes;
  if (!ReadWholeGameFile(path.c_str(), bytes)) {
    ShowLoaderMessageBox(LocalizeText("読み込みエラー"), LocalizeText("コモンイベントデータの読み込みに失敗しました"),
                         kLoaderBoxOk);
    return 0;
  }
  GameDataStream.Fill(std::move(bytes));
  return ParseCommonEventFile(path);
}

int ParseCommonEventFile(const std::string& path) {
  Game_DataStream& stream = GameDataStream;
  if (!OpenDataEnvelope(stream, CommonEventEnvelope)) return FailDamaged(path);
  const uint8_t format = stream.ReadByte();
  // An unknown format ends with 0 and no damaged-file message.
  if (stream.overrun || !IsFormatByte(format)) {
    stream.Release();
    return 0;
  }
  const int32_t count = stream.ReadInt32();
  // The count is checked before the clear, so a damaged count leaves the earlier table intact.
  if (stream.overrun || !stream.CountFits(count, kMinCommonEventBytes)) return FailDamaged(path);
  // The table is replaced: records start from their defaults, so that blocks a record does not store never
  // keep the values of an earlier load.
  CommonEventTable.clear();
  ResizeCommonEventList(count);
  for (int32_t i = 0; i < count; ++i) {
    Game_CommonEvent& commonEvent = CommonEventTable[static_cast<size_t>(i)];
    // A damaged record fails the load. The table keeps the records read so far, with default
    // records after them.
    if (!ReadCommonEvent(commonEvent)) return FailDamaged(path);
    // The id read from the file is replaced by the record's position.
    commonEvent.id = i;
  }
  const uint8_t last = stream.ReadByte();
  if (stream.overrun) return FailDamaged(path);
  // Any trailing byte other than 0x8F or 0x90 gives 0 without a message.
  if (last != 0x8F && last != 0x90) {
    stream.Release();
    return 0;
  }
  if (!VerifyDataEnvelope(stream, CommonEventEnvelope, path.c_str())) {
    stream.Release();
    return 0;
  }
  stream.Release();
  return 1;
}

int ImportCommonEventFile(const std::string& path, int32_t firstIndex) {
  std::vector<uint8_t> bytes;
  // A file that cannot be read gives -1, and unlike a load no message is shown.
  if (!ReadWholeGameFile(path.c_str(), bytes)) return -1;
  GameDataStream.Fill(std::move(bytes));
  return ParseCommonFile(firstIndex);
}

int ParseCommonFile(int32_t firstIndex) {
  Game_DataStream& stream = GameDataStream;
  // An import file has no envelope. Its first int32 is a magic number that also tells whether its
  // texts are UTF-8.
  const int32_t magic = stream.ReadInt32();
  if (stream.overrun || (magic != kCommonFileMagicCodePage && magic != kCommonFileMagicUtf8)) {
    stream.Release();
    return -1;
  }
  stream.isUtf8 = magic == kCommonFileMagicUtf8;
  const int32_t count = stream.ReadInt32();
  // With 100 events loaded, a firstIndex up to 10100 is accepted, while 10101 fails before any
  // resize.
  if (stream.overrun || firstIndex < 0 || !stream.CountFits(count, kMinCommonEventBytes) ||
      static_cast<int64_t>(firstIndex) > static_cast<int64_t>(CommonEventTable.size()) + kImportGapLimit) {
    stream.Release();
    return -1;
  }
  // The table only grows. Importing 5 events at index 98 into 100 gives 103 entries, overwriting
  // 98 and 99.
  ResizeCommonEventList(std::max(static_cast<int32_t>(CommonEventTable.size()), firstIndex + count));
  for (int32_t i = 0; i < count; ++i) {
    Game_CommonEvent& commonEvent = CommonEventTable[static_cast<size_t>(firstIndex + i)];
    commonEvent = Game_CommonEvent();  // replaced whole, as a load replaces the table
    const bool ok = ReadCommonEvent(commonEvent);
    commonEvent.id = firstIndex + i;
    // A damaged record leaves the rest of the file out of step: stop and report the file as unreadable.
    if (!ok) {
      stream.Release();
      // Records imported before the damaged one stay in the table.
      return -1;
    }
  }
  stream.Release();
  // Gives the number of records imported, which may be 0.
  return count;
}
