/*
 * Keeps the live map in step with the game: it loads a map through the map settings row, applies
 * its tile set, builds the map's events, gathers the parallel common events, and reads its loop,
 * panorama and sound settings. Each frame, UpdateEvents runs the interpreter frame, any pending
 * page refresh, the scroll, shake and zoom effects and every map event, in that order.
 * UpdateParallelCommonEvents then runs the parallel common events. Both loops stop as soon as a
 * save has been loaded during the frame. The test-play reload reruns the loading steps against
 * freshly reloaded data and keeps the view where it was.
 */
#include "runtime/map/map_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/common_event_file.h"
#include "runtime/data/database_model.h"
#include "runtime/data/game_folders.h"
#include "runtime/data/loader_support.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/map/map_services.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/path_helpers.h"
#include "runtime/services/runtime_globals.h"

// The one live record. Saves copy it through WriteState and ReadState.
Game_MapState MapState;

namespace {

// Items of a map's row in the map settings.
enum MapSettingItem : int32_t {
  kFileNameItem = 0,
  kMusicItem = 1,
  kBackgroundSoundItem = 2,
  kLoopItem = 3,
  kPanoramaItem = 4,
  kMusicTextItem = 5,
  kBackgroundSoundTextItem = 6,
  kPanoramaTextItem = 7,
};

// The map setting's value that names the sound or panorama by text instead of by number.
constexpr int32_t kByText = -3;
// The sound manager's answer when it played a text-named sound itself.
constexpr int32_t kSoundPlayedByManager = -10;
// UpdateEvents advances frameCounter modulo this value, so the counter stays in 0..2,399,999.
constexpr int32_t kFrameCounterWrap = 2400000;
// Shakes of more frames than this never end.
constexpr int32_t kEndlessShakeFrames = 99999;

int32_t MapSettingsItemCount() { return SystemDatabase.GetItemCount(kMapSettingsType); }

// An integer item of the map's settings row; `absent` when the game's map settings have no such item (older
// data keeps fewer items, and reading past them would report a database error on every map change).
int32_t MapSettingInt(int32_t mapId, int32_t item, int32_t absent) {
  // Item numbers are zero-based, so a settings table of 5 items can answer the loop item (3) but
  // not the music text item (5).
  if (MapSettingsItemCount() <= item) return absent;
  return GetDatabaseInt(SystemDatabase, kMapSettingsType, mapId, item);
}

// Base-10 parse of the leading digits; text with no number gives 0.
int32_t TextToInt(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

// Keeps ShakeAxis from dividing by a zero or negative frame unit.
int32_t FrameUnit() { return FrameTimeUnit > 0 ? FrameTimeUnit : 1; }

// One axis of the view's scroll toward its remaining distance.
void ScrollAxis(int32_t& scroll, int32_t direction, int32_t& remaining, int32_t speed, bool loops, int64_t mapPixels,
                int64_t screenPixels, int32_t forward, int32_t backward) {
  if (remaining <= 0) return;
  // The last step is cut to the distance left: with speed 4 and 3 remaining, the step is 3.
  const int64_t step = std::clamp<int64_t>(speed, -int64_t{remaining}, remaining);
  // The map's extent in the scroll's quarter-pixel units.
  const int64_t span = mapPixels * 4;
  if (direction == forward) {
    int64_t v = scroll + step;
    // A map narrower than the screen makes the upper bound negative, and max then pins the scroll
    // at 0. A looping map scrolling forward is only clamped to the int32 range.
    if (!loops) v = std::max<int64_t>(0, std::min(v, (mapPixels - screenPixels) * 4));
    scroll = static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
  } else if (direction == backward) {
    if (!loops || span <= 0) {
      scroll = static_cast<int32_t>(std::max<int64_t>(0, scroll - step));
    } else {
      // Wraps into [0, span): with span 1000, scroll 2 and step 4, this gives 998.
      scroll = static_cast<int32_t>(((span - step + scroll) % span + span) % span);
    }
  }
  // Counts down by the full speed, not the cut step, and stops at 0.
  remaining = static_cast<int32_t>(std::max<int64_t>(0, int64_t{remaining} - speed));
}

// One axis of the map's shake: an oscillator between -amplitude and +amplitude (128 units per step) that a
// finishing shake stops where it would cross zero. In 64 bits: speed x amplitude x 64 reaches 2^36.
void ShakeAxis(int32_t amplitude, int32_t speed, int32_t& frames, int32_t& position, int32_t& direction) {
  // An ended shake that is back at rest costs nothing.
  if (frames <= 0 && position == 0) return;
  // For example, speed 2, amplitude 3, direction 1 and frame unit 1 give 2*3*64/10 = 38 per frame.
  // A direction of 0 leaves the position where it is.
  const int64_t delta = (int64_t{speed} * amplitude * direction * 64 / FrameUnit()) / 10;
  const int64_t pos = position;
  // With more than one frame left, the shake always moves. Otherwise it moves only while the next
  // position stays on the same side of zero. From 100 with delta -38 it goes to 62, then 24, and
  // then, since 24*(-14) < 0, it snaps to 0.
  if (frames > 1 || pos * (pos + delta) > 0) {
    position = static_cast<int32_t>(std::clamp<int64_t>(pos + delta, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
  } else {
    position = 0;
  }
  // The direction flips only once the position has passed the amplitude times 128, so the swing
  // overshoots by up to one delta.
  const int64_t limit = int64_t{amplitude} * 128;
  if (position > limit) direction = -1;
  if (position < -limit) direction = 1;
  // A count of 0 stays at 0, and counts above 99,999 are never decremented.
  if (frames >= 1 && frames <= kEndlessShakeFrames) --frames;
}

// Linear, from start to target, as framesLeft falls from duration to 0. For example, target 200,
// start 100, 3 of 4 frames left gives 200 - 100*3/4 = 125.
int32_t Interpolate(int32_t target, int32_t start, int32_t framesLeft, int32_t duration) {
  if (duration <= 0) return target;
  return static_cast<int32_t>(target - (int64_t{target} - start) * framesLeft / duration);
}

}  // namespace

// The tile set table is built once here and then replaced only by LoadTileSetFile.
Game_MapState::Game_MapState() : tileSets(CreateTileSetList()) {
  // No map yet: an empty map answers every tile question with "nothing there".
  mapData.header.width = 0;
  mapData.header.height = 0;
  mapData.layers.clear();
  // Reset leaves mapId at -1, which the tile questions and RefreshEventPages read as no map.
  Reset();
}

// Leaves the tile set, map data, loop flags, scroll motion and the tile set table as they are.
void Game_MapState::Reset() {
  mapId = -1;
  scrollX = scrollY = 0;
  zoomTargetX = zoomStartX = zoomTargetY = zoomStartY = 0;
  zoomTarget = zoomStart = 100;
  zoomDuration = zoomFramesLeft = 0;
  zoomCurrentX = zoomCurrentY = 0;
  zoomCurrent = 100;
  refreshRequested = false;
  frameCounter = 0;
  shakeAmplitudeX = shakeSpeedX = shakeAmplitudeY = shakeSpeedY = 0;
  shakeFramesX = shakeFramesY = 0;
  shakePositionX = shakePositionY = 0;
  shakeDirectionX = shakeDirectionY = 0;
  events.clear();
  parallelCommonEvents.clear();
  reservedList.clear();
}

// A negative header size counts as 0, which the tile questions treat as an empty map.
int32_t Game_MapState::GetWidth() const { return std::max(0, mapData.header.width); }
int32_t Game_MapState::GetHeight() const { return std::max(0, mapData.header.height); }

// Returns the first match. The pointer goes stale once events is cleared or reallocated, as
// SetupEvents does.
Game_Event* Game_MapState::FindEvent(int32_t eventId) {
  for (Game_Event& event : events) {
    if (event.id == eventId) return &event;
  }
  return nullptr;
}

bool Game_MapState::LoadMapByDatabase(int32_t newMapId, Game_MapData& into) {
  // Item 0 of the map's settings row names the map file.
  const std::string fileName = GetDatabaseString(SystemDatabase, kMapSettingsType, newMapId, kFileNameItem);
  // The name is the game's own: one that leaves the game folder is refused as if the file were missing.
  if (!IsPathInsideGameFolder(fileName)) {
    // The message shows the data folder joined to the name. The caller then ends the game.
    ShowLoaderMessageBox(LocalizeText("読み込みエラー"),
                         FormatLoaderText("マップファイル %s がありません", (DataFolderFullPath + fileName).c_str()),
                         kLoaderBoxOkCancel);
    return false;
  }
  return LoadMapFile(into, fileName);
}

void Game_MapState::ApplyTileSet(int32_t index) {
  // An index outside the table leaves the tile set in force unchanged.
  if (index < 0 || static_cast<size_t>(index) >= tileSets.size()) return;
  tileSet = tileSets[static_cast<size_t>(index)];
  baseChipGraphic = tileSet.files[0];
  // File i of the tile set goes to autotile slot i-1; slot 0 holds autotile 1.
  for (size_t i = 1; i < tileSet.files.size(); ++i) autotileGraphics[i - 1] = tileSet.files[i];
  flagTable = tileSet.flags;
  baseFlagTable = tileSet.flags;
  tagTable = tileSet.tags;
}

void Game_MapState::SetupEvents(int32_t newMapId) {
  // mapId is set before loading, so a failed load still records the requested map.
  mapId = newMapId;
  if (!LoadMapByDatabase(newMapId, mapData)) {
    if (MapServices.endGame) MapServices.endGame();
    return;
  }
  ApplyTileSet(mapData.header.tileSetId);
  scrollX = scrollY = 0;
  refreshRequested = false;
  events.clear();
  events.reserve(mapData.events.size());
  // Each event is built from its definition and the map ID, in file order.
  for (const Game_MapEventData& definition : mapData.events) events.emplace_back(mapId, definition);
  // The records survive map changes; loading a save empties them so that the next map entry gathers them again.
  if (parallelCommonEvents.empty()) {
    for (size_t i = 0; i < CommonEventTable.size(); ++i) {
      // Only the low four bits of the condition flags choose the start type; types 2 and 3 get a
      // record.
      const int32_t startType = CommonEventTable[i].conditionFlags & 0x0F;
      if (startType == 2 || startType == 3) {
        Game_ParallelCommonEvent record;
        record.commonEventId = static_cast<int32_t>(i);
        parallelCommonEvents.push_back(std::move(record));
      }
    }
    for (Game_ParallelCommonEvent& record : parallelCommonEvents) CheckCommonEventCondition(record);
  }
  scrollDirectionX = scrollDirectionY = 0;
  scrollRemainingX = scrollRemainingY = 0;
  scrollSpeedX = scrollSpeedY = 4;
  ApplyPanoramaSettings();
  // An absent loop item reads as 0, which means no looping. 1 loops horizontally, 2 vertically and
  // 3 both ways.
  const int32_t loop = MapSettingInt(mapId, kLoopItem, 0);
  loopHorizontal = loop == 1 || loop == 3;
  loopVertical = loop == 2 || loop == 3;
  eventNames.clear();
  // When names repeat, the later definition's ID wins.
  for (const Game_MapEventData& definition : mapData.events) eventNames[definition.name] = definition.id;
}

void Game_MapState::ApplyPanoramaSettings() {
  const int32_t items = MapSettingsItemCount();
  // With fewer than 5 items there is no panorama item, and the panorama number keeps its value.
  if (items < 5) return;
  const int32_t panorama = GetDatabaseInt(SystemDatabase, kMapSettingsType, mapId, kPanoramaItem);
  int32_t& number = SystemState.panoramaSettings[0];
  // Values of -1 and up are stored as they are. A -3 with the text items present reads the text.
  // Any other value, such as -2, changes nothing.
  if (panorama >= -1) {
    number = panorama;
  } else if (panorama == kByText && items >= 8) {
    std::string text = GetDatabaseString(SystemDatabase, kMapSettingsType, mapId, kPanoramaTextItem);
    // Carriage returns are dropped, so lines split on '\n' alone. "sky\n10\n20\n2" gives the name
    // sky, the settings 10 and 20, and divisor 2; missing lines parse as 0.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::string lines[4];
    size_t start = 0;
    for (int i = 0; i < 4 && start <= text.size(); ++i) {
      const size_t end = text.find('\n', start);
      lines[i] = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    PanoramaText = lines[0];
    SystemState.panoramaSettings[1] = text.empty() ? 0 : TextToInt(lines[1]);
    SystemState.panoramaSettings[2] = text.empty() ? 0 : TextToInt(lines[2]);
    PanoramaDivisor = text.empty() ? 0 : TextToInt(lines[3]);
    PanoramaTextFlag = !PanoramaText.empty();
    // An empty name turns the panorama off with number -1.
    if (PanoramaText.empty()) number = -1;
  }
}

// Only the layers and the size are replaced; events, the tile set and the other header fields
// stay. On failure mapData is untouched.
void Game_MapState::ReloadTileLayers(int32_t newMapId) {
  mapId = newMapId;
  Game_MapData loaded;
  if (!LoadMapByDatabase(newMapId, loaded)) {
    if (MapServices.endGame) MapServices.endGame();
    return;
  }
  mapData.layers = std::move(loaded.layers);
  mapData.header.width = loaded.header.width;
  mapData.header.height = loaded.header.height;
}

void Game_MapState::RefreshEventPages() {
  // With no map there is nothing to refresh, but the request is still cleared.
  if (mapId != -1) {
    for (size_t i = 0; i < events.size(); ++i) events[i].Refresh();
    for (Game_ParallelCommonEvent& record : parallelCommonEvents) CheckCommonEventCondition(record);
  }
  refreshRequested = false;
}

void Game_MapState::UpdateEvents() {
  BeginInterpreterFrame();
  if (refreshRequested) RefreshEventPages();
  const int32_t tile = CharacterTileSize();
  ScrollAxis(scrollX, scrollDirectionX, scrollRemainingX, scrollSpeedX, loopHorizontal, int64_t{GetWidth()} * tile,
             GameScreenWidth(), 6, 4);
  ScrollAxis(scrollY, scrollDirectionY, scrollRemainingY, scrollSpeedY, loopVertical, int64_t{GetHeight()} * tile,
             GameScreenHeight(), 2, 8);
  UpdateShake();
  const int64_t tileSetting = BasicSettingByte(BasicInfoBytes::TileSize);
  // Shake positions are 128 units per amplitude step. Tile setting 16 and position 384 give
  // 16*384/2048 = 3 pixels.
  shakeOffsetX = static_cast<int32_t>(tileSetting * shakePositionX / 2048);
  shakeOffsetY = static_cast<int32_t>(tileSetting * shakePositionY / 2048);
  // On the frame the zoom ends, the start takes the target, so start and target agree afterwards.
  if (zoomFramesLeft > 0 && --zoomFramesLeft == 0) zoomStart = zoomTarget;
  zoomCurrentX = Interpolate(zoomTargetX, zoomStartX, zoomFramesLeft, zoomDuration);
  zoomCurrentY = Interpolate(zoomTargetY, zoomStartY, zoomFramesLeft, zoomDuration);
  zoomCurrent = Interpolate(zoomTarget, zoomStart, zoomFramesLeft, zoomDuration);
  // By index: an event's update may run commands that change the list.
  for (size_t i = 0; i < events.size(); ++i) {
    events[i].Update();
    // Loading a save replaces this state, so the rest of the events and the frame counter are
    // skipped.
    if (MapServices.saveLoadedThisFrame && MapServices.saveLoadedThisFrame()) return;
  }
  frameCounter = (frameCounter + 1) % kFrameCounterWrap;
}

void Game_MapState::UpdateParallelCommonEvents() {
  // By index: a command may enter another map, which keeps the records, or load a save, which empties them.
  for (size_t i = 0; i < parallelCommonEvents.size(); ++i) {
    Game_ParallelCommonEvent& record = parallelCommonEvents[i];
    // A record with no interpreter is skipped.
    if (record.interpreters.empty()) continue;
    Game_EventInterpreter& interpreter = record.interpreters.front();
    // A parallel common event whose list has ended starts again at its top.
    if (!interpreter.IsRunning()) interpreter.StartCommonEventInPlace(record.commonEventId, -1);
    interpreter.Update();
    if (MapServices.saveLoadedThisFrame && MapServices.saveLoadedThisFrame()) return;
  }
}

void Game_MapState::UpdateShake() {
  ShakeAxis(shakeAmplitudeX, shakeSpeedX, shakeFramesX, shakePositionX, shakeDirectionX);
  ShakeAxis(shakeAmplitudeY, shakeSpeedY, shakeFramesY, shakePositionY, shakeDirectionY);
}

void Game_MapState::StartScroll(int32_t dx, int32_t dy, int32_t speed) {
  const int64_t ax = std::llabs(int64_t{dx}), ay = std::llabs(int64_t{dy});
  // A zero distance still picks left or up, but its remaining count of 0 keeps that axis still.
  scrollDirectionX = dx > 0 ? 6 : 4;
  scrollDirectionY = dy > 0 ? 2 : 8;
  scrollRemainingX = static_cast<int32_t>(std::min<int64_t>(ax, std::numeric_limits<int32_t>::max()));
  scrollRemainingY = static_cast<int32_t>(std::min<int64_t>(ay, std::numeric_limits<int32_t>::max()));
  if (ax == 0 && ay == 0) {
    // With no distance, both speeds are 1 and nothing moves.
    scrollSpeedX = scrollSpeedY = 1;
    return;
  }
  const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  const int64_t tile = CharacterTileSize();
  double baseX, baseY;
  if (speed == 8) {
    // At once: the whole distance in one step.
    const int64_t most = 2000000000 / (2 * tile);
    baseX = static_cast<double>(std::min(most, ax) * tile * 2);
    baseY = static_cast<double>(std::min(most, ay) * tile * 2);
  } else {
    // Speeds below 8 use 2^(speed+1), so speed 3 gives 16; speeds above 8 use 2^speed.
    baseX = baseY = std::trunc(std::pow(2.0, speed < 8 ? speed + 1 : speed));
  }
  // The base is shared out by each axis's share of the straight-line length, so both axes finish
  // together. For dx 3, dy 4 at speed 3, the length is 5, X is trunc(16*3/5) = 9 and Y is
  // trunc(16*4/5) = 12. Every axis gets at least 1.
  auto speedOf = [&](double base, int64_t distance) {
    const double v = std::trunc(base * static_cast<double>(distance) / length);
    return static_cast<int32_t>(std::clamp(v, 1.0, static_cast<double>(std::numeric_limits<int32_t>::max())));
  };
  scrollSpeedX = speedOf(baseX, ax);
  scrollSpeedY = speedOf(baseY, ay);
}

void Game_MapState::PlayMapSoundOfKind(int32_t kind) {
  const int32_t numberItem = kind == 0 ? kMusicItem : kBackgroundSoundItem;
  const int32_t textItem = kind == 0 ? kMusicTextItem : kBackgroundSoundTextItem;
  // An absent item reads as -2, which plays nothing; only the volume is then applied.
  const int32_t setting = MapSettingInt(mapId, numberItem, -2);
  const bool byText = setting == kByText && MapSettingsItemCount() > textItem;
  if (byText) {
    const std::string text = GetDatabaseString(SystemDatabase, kMapSettingsType, mapId, textItem);
    const int32_t answer =
        MapSound.executeSoundCommand ? MapSound.executeSoundCommand(kind, 5, 0, 100, 100, 0, text) : kSoundPlayedByManager;
    bool play = answer != kSoundPlayedByManager;
    if (kind == 1) {
      const int32_t current = MapSound.currentSoundNumber ? MapSound.currentSoundNumber(1) : -1;
      // A background sound is skipped only when the manager played it and the current background
      // sound number is -3. Otherwise it plays with the answer as its number.
      play = !(answer == kSoundPlayedByManager && current == kByText);
    }
    if (play && MapSound.playSound) MapSound.playSound(kind, answer, 5, 0, -1);
  } else if (setting >= -1) {
    if (MapSound.playSound) MapSound.playSound(kind, setting, 5, 0, -1);
  }
  // Runs whichever branch was taken, or none.
  if (MapSound.applyCurrentVolume) MapSound.applyCurrentVolume(kind, byText);
}

void Game_MapState::PlayMapSound() {
  PlayMapSoundOfKind(0);
  PlayMapSoundOfKind(1);
}

void ReloadGameDataForTestPlay(const TestPlayReloadHooks& hooks) {
  Game_MapState& state = MapState;
  // SetupEvents zeroes the scroll, so it is kept here and restored at the end.
  const int32_t keptX = state.scrollX, keptY = state.scrollY;
  if (hooks.reloadCommonEvents) hooks.reloadCommonEvents();
  // A map whose panorama setting leaves the number alone then ends with -1, not the previous map's
  // panorama.
  SystemState.panoramaSettings[0] = -1;
  if (hooks.reloadDatabases) hooks.reloadDatabases();
  if (hooks.resetVariableStore) hooks.resetVariableStore();
  // The tile sets are reloaded before SetupEvents so that ApplyTileSet reads the new table.
  LoadTileSetFile(state.tileSets);
  if (hooks.resetSoundManager) hooks.resetSoundManager();
  // Emptying the records makes SetupEvents gather them again from the reloaded common events.
  state.parallelCommonEvents.clear();
  if (hooks.resetMainInterpreter) hooks.resetMainInterpreter();
  if (hooks.relinkDatabases) hooks.relinkDatabases();
  state.SetupEvents(state.mapId);
  state.PlayMapSound();
  state.scrollX = keptX;
  state.scrollY = keptY;
}
