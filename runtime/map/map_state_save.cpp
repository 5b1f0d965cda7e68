// The map state's section of a save: map, view, layers, graphics, flags, the events' character records, zoom.
// Every stored count is checked against the bytes that are left before anything is sized by it, and entered
// maps must have the layers' size the save gives.
#include <algorithm>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/data_stream.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/services/error_output.h"

namespace {

// Save-format versions from which parts of the section are present or change shape.
constexpr int16_t kLayersVersion = 105;
constexpr int16_t kWideFlagsVersion = 100;
constexpr int16_t kZoomVersion = 114;
constexpr int16_t kFifteenAutotilesVersion = 115;
constexpr int16_t kThirtyOneAutotilesVersion = 138;

// Stored instead of the layers when the save leaves them to the map file.
constexpr int32_t kNoLayers = -1;
// The autotile range of the flag table grew from 16 to 32 entries.
constexpr size_t kOldAutotileEntries = 16;
// The smallest character record: the fields of the oldest save format with empty texts, lists and routes.
constexpr int32_t kMinCharacterStateBytes = 4 * 4 + 1 + 4 + 2 + 4 * 2 + 2 + 2 * 10 + 6 * 2 + 3 + 4;
constexpr int32_t kZoomValueCount = 11;

bool Damaged(Game_SaveStream& s) {
  s.overflow = true;
  return false;
}

bool Fits(const Game_SaveStream& s, int64_t count, int64_t bytesEach) {
  return count >= 0 && count * bytesEach <= int64_t{s.size} - s.position;
}

// The autotile graphic names that a save of `version` holds.
int StoredAutotileNames(int16_t version) {
  return version < kFifteenAutotilesVersion ? 7 : version < kThirtyOneAutotilesVersion ? 15 : 31;
}

}  // namespace

void Game_MapState::WriteState(bool leaveOutLayers) const {
  Game_SaveStream& s = GameSaveStream;
  const int16_t version = s.saveFormatVersion;
  const int32_t width = GetWidth(), height = GetHeight();
  s.WriteInt32(mapId);
  s.WriteInt32(scrollX);
  s.WriteInt32(scrollY);
  if (version >= kLayersVersion) {
    s.WriteInt32(width);
    s.WriteInt32(height);
    // A game that keeps its maps' layers in the map files stores one marker instead, and the reader reloads them
    // from the map file; an empty map has no cell where the reader would look for the marker.
    const bool layersLeftOut = leaveOutLayers && int64_t{width} * height > 0;
    if (layersLeftOut) s.WriteInt32(kNoLayers);
    for (size_t layer = 0; layer < 3 && !layersLeftOut; ++layer) {
      for (int32_t x = 0; x < width; ++x) {
        for (int32_t y = 0; y < height; ++y) {
          int32_t value = kEmptyTileValue;
          if (layer < mapData.layers.size() && static_cast<size_t>(x) < mapData.layers[layer].size() &&
              static_cast<size_t>(y) < mapData.layers[layer][static_cast<size_t>(x)].size()) {
            value = mapData.layers[layer][static_cast<size_t>(x)][static_cast<size_t>(y)];
          }
          s.WriteInt32(value);
        }
      }
    }
  }
  s.WriteText(baseChipGraphic);
  const int autotileNames = StoredAutotileNames(version);
  for (int i = 0; i < autotileNames; ++i) s.WriteText(autotileGraphics[i]);
  // Before the autotile range grew, the table had 16 fewer autotile entries: the reader puts them back as zeros.
  std::vector<int32_t> stored = flagTable;
  if (version < kThirtyOneAutotilesVersion && stored.size() > kOldAutotileEntries) {
    const size_t dropped = std::min(kOldAutotileEntries, stored.size() - kOldAutotileEntries);
    stored.erase(stored.begin() + kOldAutotileEntries, stored.begin() + static_cast<long>(kOldAutotileEntries + dropped));
  }
  s.WriteInt32(static_cast<int32_t>(stored.size()));
  for (int32_t flags : stored) {
    if (version >= kWideFlagsVersion) {
      s.WriteInt32(flags);
    } else {
      s.WriteByte(static_cast<uint8_t>(flags));
    }
  }
  s.WriteInt32(static_cast<int32_t>(events.size()));
  for (const Game_Event& event : events) event.WriteState();
  if (version >= kZoomVersion) {
    for (int32_t v : {zoomTargetX, zoomStartX, zoomTargetY, zoomStartY, zoomTarget, zoomStart, zoomDuration,
                      zoomFramesLeft, zoomCurrentX, zoomCurrentY, zoomCurrent}) {
      s.WriteInt32(v);
    }
  }
  s.WriteInt32(static_cast<int32_t>(reservedList.size()));
  for (int32_t v : reservedList) s.WriteInt32(v);
}

bool Game_MapState::ReadState(bool enterMap) {
  Game_SaveStream& s = GameSaveStream;
  const int16_t version = s.saveFormatVersion;
  int32_t storedMap = 0;
  if (!s.ReadInt32(storedMap)) return false;
  mapId = storedMap;
  if (enterMap) SetupEvents(storedMap);
  if (!s.ReadInt32(scrollX) || !s.ReadInt32(scrollY)) return false;

  if (version >= kLayersVersion) {
    int32_t width = 0, height = 0;
    if (!s.ReadInt32(width) || !s.ReadInt32(height)) return false;
    if (width < 0 || height < 0 || width > kMaxMapSide || height > kMaxMapSide) return Damaged(s);
    // The layers belong to the map just entered: another size would leave the map's own data and the cells the
    // characters test out of step.
    if (enterMap && (width != mapData.header.width || height != mapData.header.height)) return Damaged(s);
    const int64_t cells = int64_t{width} * height;
    int32_t first = 0;
    const int32_t mark = s.position;
    if (cells > 0 && !s.ReadInt32(first)) return false;
    if (cells > 0 && first == kNoLayers) {
      if (!enterMap && cells > kMaxMapCellsWithoutLayers) return Damaged(s);
      mapData.header.width = width;
      mapData.header.height = height;
      mapData.ResizeLayers();
      if (MapServices.requestTileLayerReload) MapServices.requestTileLayerReload();
    } else {
      s.position = mark;
      if (!Fits(s, cells * 3, 4)) return Damaged(s);
      mapData.header.width = width;
      mapData.header.height = height;
      mapData.ResizeLayers();
      for (auto& layer : mapData.layers) {
        for (auto& column : layer) {
          for (int32_t& value : column) {
            if (!s.ReadInt32(value)) return false;
          }
        }
      }
    }
  }

  if (!s.ReadText(baseChipGraphic)) return false;
  const int autotileNames = StoredAutotileNames(version);
  for (int i = 0; i < autotileNames; ++i) {
    if (!s.ReadText(autotileGraphics[i])) return false;
  }

  int32_t flagCount = 0;
  if (!s.ReadInt32(flagCount)) return false;
  const bool wideFlags = version >= kWideFlagsVersion;
  if (!Fits(s, flagCount, wideFlags ? 4 : 1)) return Damaged(s);
  flagTable.resize(static_cast<size_t>(flagCount));
  for (int32_t& flags : flagTable) {
    if (wideFlags) {
      if (!s.ReadInt32(flags)) return false;
    } else {
      uint8_t low = 0;
      if (!s.ReadByte(low)) return false;
      flags = static_cast<int32_t>((static_cast<uint32_t>(flags) & ~0xFFu) | low);
    }
  }
  if (flagTable.size() > kOldAutotileEntries && version < kThirtyOneAutotilesVersion) {
    flagTable.insert(flagTable.begin() + kOldAutotileEntries, kOldAutotileEntries, 0);
  }

  int32_t eventCount = 0;
  if (!s.ReadInt32(eventCount)) return false;
  if (!Fits(s, eventCount, kMinCharacterStateBytes)) return Damaged(s);
  if (events.size() < static_cast<size_t>(eventCount)) {
    events.resize(static_cast<size_t>(eventCount));
    if (enterMap) {
      ShowErrorMessage(
          LocalizeText("【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！"),
          LocalizeText("安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
          LocalizeText("このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
    }
  }
  for (int32_t i = 0; i < eventCount; ++i) {
    if (!events[static_cast<size_t>(i)].ReadState()) return false;
  }

  if (version >= kZoomVersion) {
    int32_t* zoom[kZoomValueCount] = {&zoomTargetX, &zoomStartX, &zoomTargetY, &zoomStartY,   &zoomTarget,   &zoomStart,
                                      &zoomDuration, &zoomFramesLeft, &zoomCurrentX, &zoomCurrentY, &zoomCurrent};
    for (int32_t* value : zoom) {
      if (!s.ReadInt32(*value)) return false;
    }
  }

  int32_t reservedCount = 0;
  if (!s.ReadInt32(reservedCount)) return false;
  if (!Fits(s, reservedCount, 4)) return Damaged(s);
  reservedList.resize(static_cast<size_t>(reservedCount));
  for (int32_t& v : reservedList) {
    if (!s.ReadInt32(v)) return false;
  }

  if (version < kFifteenAutotilesVersion) {
    const int32_t id = mapData.header.tileSetId;
    if (id >= 0 && static_cast<size_t>(id) < tileSets.size()) {
      tileSet = tileSets[static_cast<size_t>(id)];
      flagTable = tileSet.flags;
    }
  }
  return true;
}
