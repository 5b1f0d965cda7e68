/*
 * Loads a map file: reads it whole, opens its envelope, then parses the map header, three tile
 * layers and the events with their pages into Game_MapData, all through the shared GameDataStream.
 * Every damaged case goes through FailDamaged, which resets the map, frees the stream buffer and
 * shows one message box. A failed checksum also resets and frees, but shows nothing here, since
 * VerifyDataEnvelope deals with it. On success the events are sorted by id before the buffer is
 * freed.
 */
#include "runtime/data/map_file.h"

#include <algorithm>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/envelope.h"
#include "runtime/data/game_folders.h"
#include "runtime/data/loader_support.h"

namespace {

// Map and event names were copied into 512-byte buffers.
constexpr size_t kNameLimit = 511;
// The smallest stored event as ReadMoveEvent's reads lay it out: a byte, seven four-byte fields, a
// byte; it bounds eventCount before the reserve.
constexpr int32_t kMinMapEventBytes = 1 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 1;
// The only two format bytes accepted; any other fails the file as damaged.
constexpr uint8_t kMapFormatOld = 0x65;
constexpr uint8_t kMapFormatNew = 0x66;

void ResetMap(Game_MapData& mapData) {
  // Unlike the constructor this leaves no layers at all, not even the default 20 x 15.
  mapData.header = Game_MapHeader();
  mapData.layers.clear();
  mapData.events.clear();
}

bool FailDamaged(Game_MapData& mapData, const std::string& fileName) {
  ResetMap(mapData);
  GameDataStream.Release();
  ShowLoaderMessageBox(
      LocalizeText("マップ移動エラー"),
      FormatLoaderText("エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。", fileName.c_str()),
      kLoaderBoxOk);
  return false;
}

bool ReadMapEvent(Game_MapEventData& event) {
  Game_DataStream& stream = GameDataStream;
  stream.Skip(1);
  stream.Skip(4);  // marker
  event.id = stream.ReadInt32();
  event.name = stream.ReadText();
  LimitTextBytes(event.name, kNameLimit);
  event.x = stream.ReadInt32();
  event.y = stream.ReadInt32();
  event.pageCount = stream.ReadInt32();
  const int32_t extraCount = stream.ReadInt32();
  if (stream.overrun || !stream.CountFits(extraCount, 1)) return false;
  if (event.extraBytes.size() < static_cast<size_t>(extraCount)) event.extraBytes.resize(static_cast<size_t>(extraCount));
  if (extraCount > 0) stream.ReadBytes(event.extraBytes.data(), extraCount);
  // Checked after the extra bytes, so it bounds the pages by what is really left.
  if (stream.overrun || !stream.CountFits(event.pageCount, kMinEventPageBytes)) return false;
  for (int32_t i = 0; i < event.pageCount; ++i) {
    // The first page reuses the one page that a new event already holds.
    if (i > 0) event.pages.emplace_back();
    if (!ReadEventPage(event.pages[static_cast<size_t>(i)])) return false;
  }
  stream.Skip(1);
  return !stream.overrun;
}

}  // namespace

Game_MapHeader::Game_MapHeader() : name(LocalizeText("なし")) {}

Game_MapData::Game_MapData() { ResizeLayers(); }

// Negative sizes give empty layers. Example: 20 x 15 gives 3 layers of 20 columns of 15 cells,
// each kEmptyTileValue.
void Game_MapData::ResizeLayers() {
  const size_t width = header.width > 0 ? static_cast<size_t>(header.width) : 0;
  const size_t height = header.height > 0 ? static_cast<size_t>(header.height) : 0;
  layers.assign(3, std::vector<std::vector<int32_t>>(width, std::vector<int32_t>(height, kEmptyTileValue)));
}

int32_t FindMapEventIndex(const Game_MapData& mapData, int32_t id) {
  for (size_t i = 0; i < mapData.events.size(); ++i) {
    if (mapData.events[i].id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

bool LoadMapFile(Game_MapData& mapData, const std::string& fileName) {
  const std::string path = DataFolderFullPath + fileName;
  std::vector<uint8_t> bytes;
  if (!ReadWholeGameFile(path.c_str(), bytes)) {
    // An empty file name has its own message, since the path alone would just name the data
    // folder.
    const std::string text = fileName.empty()
                                 ? std::string(LocalizeText("マップファイル名が設定されていないマップに移動しようとしました。"))
                                 : FormatLoaderText("マップファイル %s がありません", path.c_str());
    ShowLoaderMessageBox(LocalizeText("読み込みエラー"), text, kLoaderBoxOkCancel);
    return false;
  }
  GameDataStream.Fill(std::move(bytes));
  return ParseMapFile(mapData, fileName, path);
}

bool ParseMapFile(Game_MapData& mapData, const std::string& fileName, const std::string& path) {
  Game_DataStream& stream = GameDataStream;
  // Reset first, so that every failure below leaves the map reset.
  ResetMap(mapData);
  if (!OpenDataEnvelope(stream, MapFileEnvelope)) return FailDamaged(mapData, fileName);
  // Four bytes after the envelope header, then the format byte.
  stream.Skip(4);
  const uint8_t format = stream.ReadByte();
  if (stream.overrun || (format != kMapFormatOld && format != kMapFormatNew)) return FailDamaged(mapData, fileName);

  Game_MapHeader& header = mapData.header;
  header.name = stream.ReadText();
  LimitTextBytes(header.name, kNameLimit);
  header.tileSetId = stream.ReadInt32();
  header.width = stream.ReadInt32();
  header.height = stream.ReadInt32();
  header.eventCount = stream.ReadInt32();
  if (stream.overrun || header.width < 0 || header.height < 0 || header.width > kMaxMapSide ||
      header.height > kMaxMapSide) {
    return FailDamaged(mapData, fileName);
  }

  // Layer data, or -1 for none. Stored layers must be all there; a size without layer data is bounded so that
  // a damaged header cannot size huge layers.
  const int64_t cells = static_cast<int64_t>(header.width) * header.height;
  // Looked at without consuming it: unless it is -1, it is already the first tile (or, for an empty map, the
  // first byte of the events).
  bool noLayers = false;
  // Fewer than four bytes left: no marker can be there, so layer data is assumed and the size test
  // below decides.
  if (stream.Remaining() >= 4) {
    noLayers = stream.ReadInt32() == -1;
    if (!noLayers) stream.position -= 4;
  }
  if (noLayers) {
    // Example: 2048 x 2048 is exactly 4194304 and passes; 2049 x 2048 is refused.
    if (cells > kMaxMapCellsWithoutLayers) return FailDamaged(mapData, fileName);
    mapData.ResizeLayers();
  } else {
    // Three layers of four-byte cells: 20 x 15 needs 3600 bytes. In int64, even 100000 x 100000 x
    // 12 cannot overflow.
    if (cells * 3 * 4 > stream.Remaining()) return FailDamaged(mapData, fileName);
    mapData.ResizeLayers();
    for (auto& layer : mapData.layers) {
      for (auto& column : layer) {
        for (int32_t& cell : column) cell = stream.ReadInt32();
      }
    }
  }

  // A negative or oversized event count fails here, before the reserve.
  if (stream.overrun || !stream.CountFits(header.eventCount, kMinMapEventBytes)) return FailDamaged(mapData, fileName);
  mapData.events.reserve(static_cast<size_t>(header.eventCount));
  for (int32_t i = 0; i < header.eventCount; ++i) {
    mapData.events.emplace_back();
    if (!ReadMapEvent(mapData.events.back())) return FailDamaged(mapData, fileName);
  }
  // Sorted by id; equal ids keep their file order.
  std::stable_sort(mapData.events.begin(), mapData.events.end(),
                   [](const Game_MapEventData& a, const Game_MapEventData& b) { return a.id < b.id; });
  stream.Skip(1);
  if (stream.overrun) return FailDamaged(mapData, fileName);
  // No box here: VerifyDataEnvelope has already renamed the file and ended the program, unless a
  // test let it go on.
  if (!VerifyDataEnvelope(stream, MapFileEnvelope, path.c_str())) {
    ResetMap(mapData);
    stream.Release();
    return false;
  }
  stream.Release();
  return true;
}
