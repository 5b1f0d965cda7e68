/*
 * Holds the map area's shared globals and the fallbacks that stand in when a service hook is
 * empty.
 */
#include "runtime/map/map_services.h"

#include "runtime/data/basic_info.h"
#include "runtime/services/runtime_globals.h"

MapServiceHooks MapServices;
MapSoundHooks MapSound;
Game_Character* LivePlayer = nullptr;
TileRowRange TileRowsDrawn;
std::string PanoramaText;
int32_t PanoramaDivisor = 0;
bool PanoramaTextFlag = false;

namespace {

// Quarter pixels per frame unit when the game stores no speed table.
constexpr int32_t kDefaultMoveSpeeds[7] = {1, 2, 4, 8, 16, 32, 64};

}  // namespace

int32_t MapRandom() { return MapServices.gameRandom ? MapServices.gameRandom() : 0; }

int32_t MapSystemVariable(int32_t index) {
  if (MapServices.systemVariable) return MapServices.systemVariable(index);
  // Without the hook, 129 and 130 read 100 and every other variable reads 0.
  return (index == 129 || index == 130) ? 100 : 0;
}

int32_t CharacterTileSize() {
  const int32_t stored = BasicSettingByte(BasicInfoBytes::TileSize);
  return (stored == 16 || stored == 32 || stored == 40 || stored == 48) ? stored : 32;
}

int32_t BasicSettingByte(int index) { return GameBasicInfo.SettingByte(index); }

int32_t MoveSpeedValue(bool playerTable, int32_t speed) {
  // Speeds outside 0-6 give 0. Each speed's stored entry sits two values after the previous
  // speed's.
  if (speed < 0 || speed > 6) return 0;
  const int index = (playerTable ? BasicInfoValues::PlayerMoveSpeeds : BasicInfoValues::CharacterMoveSpeeds) + 2 * speed;
  return GameBasicInfo.SettingValue(index, kDefaultMoveSpeeds[speed]);
}

// Divides by the scale only when the scale is positive.
int32_t GameScreenWidth() { return ScreenScale > 0 ? ScreenWidth / ScreenScale : ScreenWidth; }
int32_t GameScreenHeight() { return ScreenScale > 0 ? ScreenHeight / ScreenScale : ScreenHeight; }
