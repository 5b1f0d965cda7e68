// The current map as the game plays it: the tile set in force, the loaded map with its three layers, every map
// event as a live Game_Event, the running parallel common events, the loop flags, the view's scroll position
// with its scroll, shake and zoom effects, and the table of every tile set. It answers the tile questions of
// the characters (tile at a position, passability of a cell and of a move, counters, tags), runs the map's
// per-frame update and enters maps. One live record exists (`MapState`); every saved game holds a copy.
//
// Positions are half cells (a tile is 2 x 2); the scroll position is in quarter pixels.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/data/map_file.h"
#include "runtime/data/tile_set_file.h"
#include "runtime/map/game_event.h"
#include "runtime/map/parallel_common_event.h"

// Flag bits of a tile's flag-table entry.
namespace TileFlags {
enum : int32_t {
  BlockDown = 0x01,  // quarter mode: bottom-right quarter
  BlockLeft = 0x02,  // quarter mode: bottom-left quarter
  BlockRight = 0x04,  // quarter mode: top-right quarter
  BlockUp = 0x08,     // quarter mode: top-left quarter
  BlockAll = 0x0F,
  Above = 0x10,
  QuarterMode = 0x20,
  Counter = 0x80,
  CharacterDepth = 0x100,
  LookThrough = 0x200,
};
}  // namespace TileFlags

struct Game_MapState {
  Game_TileSet tileSet;
  Game_MapData mapData;
  int32_t mapId = -1;
  int32_t scrollX = 0;
  int32_t scrollY = 0;
  int32_t scrollDirectionX = 0;  // 4 left, 6 right
  int32_t scrollDirectionY = 0;  // 8 up, 2 down
  int32_t scrollRemainingX = 0;
  int32_t scrollRemainingY = 0;
  int32_t scrollSpeedX = 4;
  int32_t scrollSpeedY = 4;
  std::string baseChipGraphic;
  std::string autotileGraphics[32];  // autotiles 1-31; the last slot is never used
  bool refreshRequested = false;
  std::vector<uint8_t> tagTable;
  std::vector<int32_t> flagTable;
  std::vector<int32_t> baseFlagTable;
  std::vector<Game_Event> events;
  std::vector<Game_ParallelCommonEvent> parallelCommonEvents;
  int32_t frameCounter = 0;  // modulo 2,400,000
  bool loopHorizontal = false;
  bool loopVertical = false;
  int32_t shakeOffsetX = 0;  // pixels
  int32_t shakeOffsetY = 0;
  int32_t shakeAmplitudeX = 0;
  int32_t shakeSpeedX = 0;
  int32_t shakeAmplitudeY = 0;
  int32_t shakeSpeedY = 0;
  int32_t shakeFramesX = 0;  // 1-99,999 count down; larger never end
  int32_t shakeFramesY = 0;
  int32_t shakePositionX = 0;  // 128 units per amplitude step
  int32_t shakePositionY = 0;
  int32_t shakeDirectionX = 0;
  int32_t shakeDirectionY = 0;
  std::vector<int32_t> reservedList;
  std::vector<Game_TileSet> tileSets;
  int32_t zoomTargetX = 0;
  int32_t zoomStartX = 0;
  int32_t zoomTargetY = 0;
  int32_t zoomStartY = 0;
  int32_t zoomTarget = 100;
  int32_t zoomStart = 100;
  int32_t zoomDuration = 0;
  int32_t zoomFramesLeft = 0;
  int32_t zoomCurrentX = 0;
  int32_t zoomCurrentY = 0;
  int32_t zoomCurrent = 100;
  std::map<std::string, int32_t> eventNames;

  Game_MapState();

  void Reset();
  void SetupEvents(int32_t newMapId);
  void ReloadTileLayers(int32_t newMapId);
  // Copies tile set `index` of the table into the tile set in force, with its graphics, flags and tags.
  void ApplyTileSet(int32_t index);
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  // The tile index (flag and tag table index) at half cell (x, y) of `layer` 0-2; 0 (the empty chip) when no
  // map is loaded.
  int32_t GetTileAt(int32_t x, int32_t y, int32_t layer) const;
  bool IsPassableAt(int32_t x, int32_t y) const;
  bool CanMoveFrom(int32_t x, int32_t y, int32_t direction, int32_t step) const;
  bool IsCounterAt(int32_t x, int32_t y) const;
  uint8_t GetTileTagAt(int32_t x, int32_t y) const;
  void RefreshEventPages();
  void UpdateEvents();
  void UpdateShake();
  // The interpreters of the running parallel common events, in record order, after the main interpreter.
  void UpdateParallelCommonEvents();
  void StartScroll(int32_t dx, int32_t dy, int32_t speed);
  void PlayMapSound();
  // Into the save stream; `leaveOutLayers` (the game's choice, system variable 127) stores a marker instead of
  // the three layers.
  void WriteState(bool leaveOutLayers = false) const;
  // From the save stream; false when the section is cut short or damaged (the stream's overflow flag is set).
  bool ReadState(bool enterMap);

  // The event with this ID, or null.
  Game_Event* FindEvent(int32_t eventId);

 private:
  // The flags of the tile index `index`, or -1 when it lies beyond the table.
  int32_t FlagsOf(int32_t index) const;
  // The topmost layer at or below `layer` whose tile at (x, y) is not the empty chip (layer 0 always).
  int32_t WalkDown(int32_t x, int32_t y, int32_t layer, int32_t& index) const;
  bool CellAllowsMove(int32_t cellX, int32_t cellY, int32_t column, int32_t x, int32_t y, int32_t direction,
                      int32_t step) const;
  void ApplyPanoramaSettings();
  void PlayMapSoundOfKind(int32_t kind);
  bool LoadMapByDatabase(int32_t newMapId, Game_MapData& into);
};

// The live map state.
extern Game_MapState MapState;

// No solid map event stands at (x, y) as the player would meet it.
bool IsFreeOfMapEvents(int32_t x, int32_t y);

// The steps of the test-play reload that belong to the areas above the map; any may be null.
struct TestPlayReloadHooks {
  // Empties the imported ".common" cache and the name map, reloads "BasicData/CommonEvent.dat" and rebuilds the
  // name map.
  void (*reloadCommonEvents)() = nullptr;
  // Reloads the three databases and rebuilds their name maps.
  void (*reloadDatabases)() = nullptr;
  void (*resetVariableStore)() = nullptr;
  void (*resetSoundManager)() = nullptr;
  // Resets the main interpreter, gathering the auto-run common events.
  void (*resetMainInterpreter)() = nullptr;
  void (*relinkDatabases)() = nullptr;
};

// Test play: reloads the common events, databases and tile sets that the editor has just saved and enters the
// current map again, keeping the view where it was.
void ReloadGameDataForTestPlay(const TestPlayReloadHooks& hooks);

// The system database's map settings: type 0, one row per map.
inline constexpr int32_t kMapSettingsType = 0;
