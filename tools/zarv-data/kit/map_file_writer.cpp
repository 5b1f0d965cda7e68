/*
 * Serializes a Game_MapData into a map file body: the name, tile set and size, then either three
 * tile layers or the no-layers mark, then each event with its pages. MakeMapFile wraps that body
 * in the map envelope, and WriteMapFile hands the result to WriteKitFile, which creates the
 * folders on the way.
 */
#include "tools/zarv-data/kit/map_file_writer.h"

#include "tools/zarv-data/kit/event_record_writer.h"
#include "tools/zarv-data/kit/kit_files.h"

std::vector<uint8_t> MakeMapFileBody(const Game_MapData& map, const MapFileSettings& settings) {
  StoredFormWriter out;
  out.Int32(0);
  out.Byte(settings.format);
  WriteGameText(out, map.header.name, settings);
  out.Int32(map.header.tileSetId).Int32(map.header.width).Int32(map.header.height);
  out.Int32(static_cast<int32_t>(map.events.size()));
  if (!settings.storeLayers) {
    out.Int32(-1);
  } else {
    // Layers go out layer by layer and column by column (x outer, y inner), so cell (x, y) of
    // layer L is value (L*width + x)*height + y; on a 2 x 3 map, cell (1, 2) of layer 0 is value
    // 5.
    for (size_t layer = 0; layer < 3; ++layer) {
      for (int32_t x = 0; x < map.header.width; ++x) {
        for (int32_t y = 0; y < map.header.height; ++y) {
          // Cells beyond the lists held in memory are written as kEmptyTileValue, so short or
          // missing layers still give width*height values each.
          int32_t value = kEmptyTileValue;
          if (layer < map.layers.size() && static_cast<size_t>(x) < map.layers[layer].size() &&
              static_cast<size_t>(y) < map.layers[layer][static_cast<size_t>(x)].size()) {
            value = map.layers[layer][static_cast<size_t>(x)][static_cast<size_t>(y)];
          }
          out.Int32(value);
        }
      }
    }
  }
  for (const Game_MapEventData& event : map.events) {
    out.Byte(0x6F).Int32(0x3039);  // lead byte and marker, skipped by the reader
    out.Int32(event.id);
    WriteGameText(out, event.name, settings);
    out.Int32(event.x).Int32(event.y);
    out.Int32(static_cast<int32_t>(event.pages.size()));
    // The extra bytes go out unchanged, with their count first.
    out.Int32(static_cast<int32_t>(event.extraBytes.size()));
    out.Bytes(event.extraBytes);
    for (const Game_EventPage& page : event.pages) WriteEventPage(out, page, settings);
    out.Byte(0x70);
  }
  out.Byte(0x66);  // end byte, skipped
  return out.Take();
}

std::vector<uint8_t> MakeMapFile(const Game_MapData& map, const MapFileSettings& settings) {
  return WrapDataEnvelope(MapFileEnvelope, MakeMapFileBody(map, settings), settings.envelope);
}

bool WriteMapFile(const std::string& path, const Game_MapData& map, const MapFileSettings& settings) {
  return WriteKitFile(path, MakeMapFile(map, settings));
}
