/*
 * Holds the global basic-settings record and loads it from Game.dat. LoadBasicInfoFile reads the
 * file whole into the shared GameDataStream. ParseBasicInfoFile then opens its envelope and reads
 * the setting bytes, texts and int16 values in that order, applying the character set before the
 * texts. It then checks a byte at an offset the body names, releases the stream, and clamps the
 * move speeds and screen size. Every failure after the read ends through FailDamaged, which
 * reports and frees the stream buffer. Lists only grow, so settings a file omits keep their
 * previous or default values.
 */
#include "runtime/data/basic_info.h"

#include <algorithm>
#include <cstdio>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/character_set.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/envelope.h"
#include "runtime/data/game_folders.h"
#include "runtime/data/loader_support.h"
#include "runtime/services/path_helpers.h"

Game_BasicInfo GameBasicInfo;

namespace {

// Holds the defaults for every setting byte. The list starts at this full Count, so indexes used
// directly later (0, 17, 20, 21) stay in range even when a file stores fewer bytes.
constexpr uint8_t kDefaultBytes[BasicInfoBytes::Count] = {
    32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1,  // 0-17
    0, 1, 0, 0,                                            // 18-21
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,                          // 22-31
    1, 1, 0};                                              // 32-34
// Default values: move speeds at 1-14, behaviour version 10000 at 15, screen 640 x 480 at 16-17,
// and data version 312 at 18.
constexpr int16_t kDefaultValues[BasicInfoValues::Count] = {
    0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, 10000, 640, 480, 312, 0, 0, 0};

// Texts of "Game.dat" were copied into 512-byte buffers.
constexpr size_t kTextLimit = 511;

// Formats a version stored times 100: 312 becomes "3.12" and 305 becomes "3.05".
std::string VersionText(int32_t version) {
  char text[32];
  std::snprintf(text, sizeof(text), "%d.%02d", version / 100, version % 100);
  return text;
}

template <typename T>
void GrowTo(std::vector<T>& list, int32_t count) {
  // Only enlarges. A smaller, zero or negative count leaves the list as it is, which keeps every
  // default index valid.
  if (count > 0 && list.size() < static_cast<size_t>(count)) list.resize(static_cast<size_t>(count));
}

// The damaged-file end of a load: the error output, the buffer freed, failure.
int FailDamaged(Game_DataStream& stream) {
  ReportLoaderError(LocalizeText("基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"),
                    "", "");
  stream.Release();
  return 0;
}

}  // namespace

// The lists start at their full default sizes, so every named index is readable before any file is
// loaded.
Game_BasicInfo::Game_BasicInfo()
    : settingBytes(std::begin(kDefaultBytes), std::end(kDefaultBytes)),
      settingValues(std::begin(kDefaultValues), std::end(kDefaultValues)),
      settingTexts(BasicInfoTexts::Count) {
  settingTexts[BasicInfoTexts::GameTitle] = LocalizeText("新規ゲーム名");
}

// Bounds-checked, for indexes that may come from outside. Both negatives and positions past the
// list give `missing`.
int Game_BasicInfo::SettingByte(int index, int missing) const {
  return index >= 0 && static_cast<size_t>(index) < settingBytes.size() ? settingBytes[static_cast<size_t>(index)]
                                                                         : missing;
}

int Game_BasicInfo::SettingValue(int index, int missing) const {
  return index >= 0 && static_cast<size_t>(index) < settingValues.size() ? settingValues[static_cast<size_t>(index)]
                                                                          : missing;
}

std::string Game_BasicInfo::SettingText(int index) const {
  return index >= 0 && static_cast<size_t>(index) < settingTexts.size() ? settingTexts[static_cast<size_t>(index)]
                                                                         : std::string();
}

std::string BasicInfoFilePath() { return GetExeFolderUtf8() + DataFolderPath + "BasicData/" + "Game.dat"; }

int LoadBasicInfoFile(Game_BasicInfo& info, const std::string& path, bool showMessages) {
  std::vector<uint8_t> bytes;
  // A file that cannot be read leaves GameDataStream untouched, and a message appears only when
  // showMessages is set.
  if (!ReadWholeGameFile(path.c_str(), bytes)) {
    if (showMessages) {
      ShowLoaderMessageBox(
          LocalizeText("読み込みエラー"),
          FormatLoaderText("基本情報データ %s が見つかりません。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n・ファイルが存在しない。\r\n・暗号化ファイルとPlovar.exeのバージョンが異なる。",
                           path.c_str()),
          kLoaderBoxOkCancel);
    }
    return 0;
  }
  // The stream is filled here and consumed and released by the parser, so the two must run in this
  // order.
  GameDataStream.Fill(std::move(bytes));
  return ParseBasicInfoFile(info, showMessages);
}

int ParseBasicInfoFile(Game_BasicInfo& info, bool showMessages) {
  Game_DataStream& stream = GameDataStream;
  if (!OpenDataEnvelope(stream, BasicInfoEnvelope)) return FailDamaged(stream);
  // Read after the envelope is opened, because the envelope is what sets the stream's UTF-8 flag.
  info.gameDataIsUtf8 = stream.isUtf8 ? 1 : 0;

  // Setting bytes.
  const int32_t byteCount = stream.ReadInt32();
  // CountFits tests the count against the per-element size given, so a wild count fails before
  // GrowTo allocates.
  if (stream.overrun || !stream.CountFits(byteCount, 1)) return FailDamaged(stream);
  GrowTo(info.settingBytes, byteCount);
  if (byteCount > 0 && !stream.ReadBytes(info.settingBytes.data(), byteCount)) return FailDamaged(stream);

  // The character set takes effect before the texts, which are converted with it. Rows above the table are
  // beyond the format and count like a value below 1.
  const int8_t characterSet = static_cast<int8_t>(info.settingBytes[BasicInfoBytes::CharacterSet]);
  const int8_t languageByte = static_cast<int8_t>(info.settingBytes[BasicInfoBytes::MessageLanguageByte]);
  // Byte 3 gives row 3 and language 1. Byte 0, byte 10, or byte 200 (read as -56) falls back to
  // row 1 with the file's own language byte.
  if (characterSet < 1 || characterSet >= LocaleNameCount) {
    CharacterSetIndex = 1;
    MessageLanguage = languageByte;
  } else {
    CharacterSetIndex = characterSet;
    MessageLanguage = characterSet < 2 ? languageByte : 1;
  }

  // Setting texts.
  const int32_t textCount = stream.ReadInt32();
  if (stream.overrun || !stream.CountFits(textCount, 4)) return FailDamaged(stream);
  GrowTo(info.settingTexts, textCount);
  for (int32_t i = 0; i < textCount; ++i) {
    std::string text = stream.ReadText();
    if (stream.overrun) return FailDamaged(stream);
    // Each text is cut to 511 bytes.
    LimitTextBytes(text, kTextLimit);
    info.settingTexts[static_cast<size_t>(i)] = std::move(text);
  }

  // Read now but used only after the values and table offsets, once the whole body is known to be
  // present.
  const int32_t checkOffset = stream.ReadInt32();
  stream.ReadInt32();  // tableLength: the two tables are not read
  const int32_t valueCount = stream.ReadInt32();
  if (stream.overrun || !stream.CountFits(valueCount, 2)) return FailDamaged(stream);
  GrowTo(info.settingValues, valueCount);
  // ReadInt16 keeps returning after a short stream, so overrun is checked once after the loop.
  for (int32_t i = 0; i < valueCount; ++i) info.settingValues[static_cast<size_t>(i)] = stream.ReadInt16();
  if (stream.overrun) return FailDamaged(stream);

  const int32_t dataVersion = info.settingValues[BasicInfoValues::DataVersion];
  // This is only a warning and loading goes on. For example, data version 320 shows "3.20" against
  // "3.12".
  if (showMessages && dataVersion > kProgramDataVersion) {
    const std::string dataText = VersionText(dataVersion);
    const std::string ownText = VersionText(kProgramDataVersion);
    ShowLoaderMessageBox(
        LocalizeText("エラー"),
        FormatLoaderText("編集されたゲームデータのバージョンよりPlovar.exeのバージョンの方が\r\n古いため、クラッシュする可能性があります。\r\nその場合は新しいPlovar.exeを使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nPlovar.exeのバージョン:%s",
                         dataText.c_str(), ownText.c_str()),
        kLoaderBoxOk);
  }

  stream.ReadInt32();  // firstTableOffset
  stream.ReadInt32();  // secondTableOffset
  if (stream.overrun) return FailDamaged(stream);
  // The check byte lies where the body says; an offset outside the file is a damaged file.
  if (checkOffset < 0 || checkOffset >= stream.Size()) return FailDamaged(stream);
  const uint8_t check = stream.buffer[static_cast<size_t>(checkOffset)];
  if (check != 0xC2 && check != 0xC3) return FailDamaged(stream);
  // The stream is finished here, and the clamps below touch only the record.
  stream.Release();

  std::vector<int16_t>& values = info.settingValues;
  // Move speeds 1-14 are raised to at least 1, so a stored 0 or negative becomes 1.
  for (int i = 1; i <= 14; ++i) values[static_cast<size_t>(i)] = std::max<int16_t>(values[static_cast<size_t>(i)], 1);
  // A width of 50 becomes 100 and a width of 4000 becomes 1920.
  values[BasicInfoValues::ScreenWidth] = std::clamp<int16_t>(values[BasicInfoValues::ScreenWidth], 100, 1920);
  values[BasicInfoValues::ScreenHeight] = std::clamp<int16_t>(values[BasicInfoValues::ScreenHeight], 100, 1440);
  // Without a free screen size the screen is 20 x 15 tiles, replacing the clamped values: tile 32
  // gives 640 x 480 and tile 16 gives 320 x 240.
  if (info.settingBytes[BasicInfoBytes::FreeScreenSize] == 0) {
    const int32_t tile = info.settingBytes[BasicInfoBytes::TileSize];
    values[BasicInfoValues::ScreenWidth] = static_cast<int16_t>(tile * 20);
    values[BasicInfoValues::ScreenHeight] = static_cast<int16_t>(tile * 15);
  }
  // Code-page data with a behaviour version of 10000 or more counts as 229. That keeps
  // ChipIndexFromOperand on the older tile numbering, which applies below 230.
  if (info.gameDataIsUtf8 == 0 && values[BasicInfoValues::BehaviorVersion] >= 10000) {
    values[BasicInfoValues::BehaviorVersion] = 229;
  }
  return 1;
}

// The index is guarded by the list size.
int32_t GameBehaviorVersion() {
  const auto& values = GameBasicInfo.settingValues;
  return values.size() > BasicInfoValues::BehaviorVersion ? values[BasicInfoValues::BehaviorVersion] : 0;
}
