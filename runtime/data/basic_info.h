// The game's basic settings from "Game.dat" in "BasicData": screen and tile size, frame rate, character set and
// message language, the version whose behaviour the game keeps, title, font names and option bytes. One global
// record, read before the media library starts and again at every return to the title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Game_BasicInfo {
  // Setting bytes, int16 setting values and texts, addressed by the fixed indexes below. Each list grows to the
  // count stored in the file and never shrinks; elements beyond the file keep their earlier values.
  std::vector<uint8_t> settingBytes;
  std::vector<int16_t> settingValues;
  std::vector<std::string> settingTexts;
  // -1 until a file is read, then 1 when "Game.dat" is marked UTF-8, else 0. Also the sign of the newer tile
  // numbering.
  int32_t gameDataIsUtf8 = -1;

  Game_BasicInfo();
  bool operator==(const Game_BasicInfo&) const = default;

  // One setting by its index, or `missing` where the lists do not reach it. Bytes as stored (0 to 255);
  // SignedSettingByte reads the same byte as a signed one, as the settings that may hold -1 are meant.
  int SettingByte(int index, int missing = 0) const;
  int SignedSettingByte(int index) const { return static_cast<int8_t>(SettingByte(index)); }
  int SettingValue(int index, int missing = 0) const;
  std::string SettingText(int index) const;

};

// Indexes of settingBytes (in a namespace: the shell has globals of some of these names).
namespace BasicInfoBytes {
enum : int {
  TileSize = 0,
  EightDirectionGraphics = 1,
  MovementDirections = 2,
  UseMidiPlayer = 3,
  FrameRate = 4,
  DrawShadows = 5,
  MidiSettingByte6 = 6,
  AnimationPatternCount = 7,
  WholeTileMovement = 8,
  HalfTileByte9 = 9,
  TextByte10 = 10,
  TextByte11 = 11,
  TextByte12 = 12,
  FontRenderMode = 14,
  StartupByte15 = 15,
  StartupByte16 = 16,
  CharacterSet = 17,
  FullScreenScaling = 18,
  RunInBackground = 19,
  MessageLanguageByte = 20,
  FreeScreenSize = 21,
  OptionBytes22to31 = 22,
  LinearWalkAnimation = 34,
  Count = 35,
};
}  // namespace BasicInfoBytes

// Indexes of settingValues. Move speeds 0-6: player at 1, 3, ..., 13, other characters at 2, 4, ..., 14.
namespace BasicInfoValues {
enum : int {
  PlayerMoveSpeeds = 1,
  CharacterMoveSpeeds = 2,
  BehaviorVersion = 15,
  ScreenWidth = 16,
  ScreenHeight = 17,
  DataVersion = 18,
  Count = 22,
};
}  // namespace BasicInfoValues

// Indexes of settingTexts.
namespace BasicInfoTexts {
enum : int {
  GameTitle = 0,
  FontName1 = 3,
  FontName2 = 4,
  FontName3 = 5,
  FontName4 = 6,
  PlayerGraphic = 7,
  TitlePlus = 8,
  Count = 13,
};
}  // namespace BasicInfoTexts

// The move speed setting of level 0-6 for the player (and followers) or for every other character.
inline int32_t PlayerMoveSpeedValue(const Game_BasicInfo& info, int level) {
  return info.settingValues[static_cast<size_t>(BasicInfoValues::PlayerMoveSpeeds + 2 * level)];
}
inline int32_t CharacterMoveSpeedValue(const Game_BasicInfo& info, int level) {
  return info.settingValues[static_cast<size_t>(BasicInfoValues::CharacterMoveSpeeds + 2 * level)];
}

// The global record, built with its defaults at program start.
extern Game_BasicInfo GameBasicInfo;

// The version whose behaviour the game keeps (settings value `BehaviorVersion`); 0 while "Game.dat" is unread.
int32_t GameBehaviorVersion();

// The program's own version, for the warning about data saved by a newer editor (x 100).
inline constexpr int32_t kProgramDataVersion = 312;

// The path of "Game.dat": the program's folder + DataFolderPath + "BasicData/Game.dat".
std::string BasicInfoFilePath();

// Reads "Game.dat" at `path` into `info`. `showMessages` allows the message boxes of a missing file and of the
// version warning. 1 on success; 0 when the file does not open or is damaged.
int LoadBasicInfoFile(Game_BasicInfo& info, const std::string& path, bool showMessages);
// The same over the whole file already in GameDataStream (Fill): envelope, body, checks and clamps; frees the
// buffer.
int ParseBasicInfoFile(Game_BasicInfo& info, bool showMessages);
