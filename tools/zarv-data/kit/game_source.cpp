/*
 * Builds a whole game folder from a parsed JSON source. It writes Game.dat, the start, variable,
 * user and system databases, CommonEvent.dat and extra common files, a key file, images, sounds,
 * TileSetData.dat, movies and the map files. The helpers in the anonymous namespace turn JSON into
 * the runtime's data types (routes, commands, pages, maps, common events, basic info, database
 * types). One GameFileSettings carries the UTF-8 choice into every writer. BuildGameFromSource
 * stops at the first failure with `error` set, leaves files already written in place, and turns
 * exceptions into "bad source" messages.
 */
#include "tools/zarv-data/kit/game_source.h"

#include <algorithm>
#include <cstdio>

#include "runtime/data/basic_info.h"
#include "runtime/data/database_files.h"
#include "tools/zarv-data/kit/archive_key_writer.h"
#include "tools/zarv-data/kit/basic_info_writer.h"
#include "tools/zarv-data/kit/cell_image_writer.h"
#include "tools/zarv-data/kit/common_event_writer.h"
#include "tools/zarv-data/kit/database_builder.h"
#include "tools/zarv-data/kit/database_writer.h"
#include "tools/zarv-data/kit/game_sounds.h"
#include "tools/zarv-data/kit/game_movies.h"
#include "tools/zarv-data/kit/generated_images.h"
#include "tools/zarv-data/kit/kit_files.h"
#include "tools/zarv-data/kit/map_file_writer.h"
#include "tools/zarv-data/kit/tile_set_writer.h"

namespace {

// Keeps only the low eight bits, so 300 becomes 44 and -1 becomes 255.
uint8_t Byte(const JsonValue& value, int64_t fallback) { return static_cast<uint8_t>(value.Int(fallback)); }

// Passes each item in order through JsonInt32 with fallback 0; a list without items gives an empty
// vector.
std::vector<int32_t> Ints(const JsonValue& list) {
  std::vector<int32_t> out;
  for (const JsonValue& item : list.items) out.push_back(JsonInt32(item, 0));
  return out;
}

// The check of a path from the source: false with an error that names the file's kind (`what`) and the folder
// it must stay inside.
bool CheckInsidePath(const std::string& file, const char* what, const char* folder, std::string& error) {
  if (IsInsidePath(file)) return true;
  error = std::string(what) + " whose \"file\" is not a path inside the " + folder + " folder";
  return false;
}

// Writes one file that the source names; false with "cannot write" and the name as the source gives it.
bool WriteSourceFile(const std::string& path, const std::string& file, const std::vector<uint8_t>& bytes,
                     std::string& error) {
  if (WriteKitFile(path, bytes)) return true;
  error = "cannot write " + file;
  return false;
}

// An image given as a grid of cells ("cellWidth") without a described "cell" is a BMP of seeded colours; every
// other image is a described PNG.
bool IsCellBmp(const JsonValue& image) { return image.Has("cellWidth") && !image.Has("cell"); }

// Move-route texts are stored as they are; a game in a character set stores them in it, as its other texts.
Game_MoveRoute Route(const JsonValue& source, const GameFileSettings& settings) {
  // Each field starts at Game_MoveRoute's default and passes that default as the fallback, so a
  // key the source leaves out keeps it.
  Game_MoveRoute route;
  route.moveType = Byte(source["moveType"], route.moveType);
  route.animSpeed = Byte(source["animSpeed"], route.animSpeed);
  route.moveSpeed = Byte(source["moveSpeed"], route.moveSpeed);
  route.moveFrequency = Byte(source["moveFrequency"], route.moveFrequency);
  route.flags = Byte(source["flags"], route.flags);
  route.routeOptions = Byte(source["routeOptions"], route.routeOptions);
  for (const JsonValue& step : source["commands"].items) {
    Game_MoveCommand command;
    command.code = Byte(step["code"], 0);
    command.args = Ints(step["args"]);
    // With UTF-8 off, converts the text to the locale's code page here. The event command texts in
    // Commands are stored exactly as the source gives them.
    command.text = settings.envelope.utf8 ? step["text"].Text()
                                          : InCodePage(step["text"].Text(), settings.localeName.c_str());
    route.commands.push_back(std::move(command));
  }
  return route;
}

// Builds one event command list from JSON objects with "args", "indent", "texts" and an optional
// "route".
std::vector<Game_EventCommand> Commands(const JsonValue& list, const GameFileSettings& settings) {
  std::vector<Game_EventCommand> commands;
  for (const JsonValue& source : list.items) {
    Game_EventCommand command;
    command.args = Ints(source["args"]);
    // Makes sure args[0] exists for the end-marker check below.
    if (command.args.empty()) command.args.push_back(0);
    command.indent = Byte(source["indent"], 0);
    for (const JsonValue& text : source["texts"].items) command.texts.push_back(text.Text());
    if (source.Has("route")) command.routes.push_back(Route(source["route"], settings));
    commands.push_back(std::move(command));
  }
  // Every list ends with the end marker.
  if (commands.empty() || commands.back().args[0] != -1) {
    Game_EventCommand end;
    end.args = {-1};
    commands.push_back(std::move(end));
  }
  return commands;
}

// tileChip defaults to -1. Up to four conditions are read as [op, left, right], op defaulting to
// 0x20; a fifth or later condition is ignored.
Game_EventPage Page(const JsonValue& source, const GameFileSettings& settings) {
  Game_EventPage page;
  page.tileChip = JsonInt32(source["tileChip"], -1);
  page.graphicName = source["graphic"].Text();
  page.direction = Byte(source["direction"], page.direction);
  page.pattern = Byte(source["pattern"], page.pattern);
  page.opacity = Byte(source["opacity"], page.opacity);
  page.blendMode = Byte(source["blendMode"], page.blendMode);
  page.trigger = Byte(source["trigger"], page.trigger);
  const auto& conditions = source["conditions"].items;
  for (size_t i = 0; i < conditions.size() && i < 4; ++i) {
    // Missing items take the defaults, so the condition [1] gives op 1, left 0 and right 0.
    page.conditionOps[i] = Byte(conditions[i].items.size() > 0 ? conditions[i].items[0] : JsonValue(), 0x20);
    page.conditionLeft[i] = JsonInt32(conditions[i].items.size() > 1 ? conditions[i].items[1] : JsonValue(), 0);
    page.conditionRight[i] = JsonInt32(conditions[i].items.size() > 2 ? conditions[i].items[2] : JsonValue(), 0);
  }
  if (source.Has("route")) page.route = Route(source["route"], settings);
  page.commands = Commands(source["commands"], settings);
  // Counted after Commands, so the end marker is included.
  page.commandCount = static_cast<int32_t>(page.commands.size());
  if (source.Has("extra")) {
    // A given "extra" replaces the page's default bytes entirely, even when its list is empty.
    page.extraBytes.clear();
    for (const JsonValue& b : source["extra"].items) page.extraBytes.push_back(Byte(b, 0));
  }
  return page;
}

// Sets a rectangle of one layer's cells to `value`; the part outside the map (or a layer other than 0-2) is left
// out.
void SetArea(Game_MapData& map, int64_t layer, int64_t x, int64_t y, int64_t width, int64_t height, int32_t value) {
  if (layer < 0 || layer > 2) return;
  // Kept to a few map sides so that the sums below stay far from overflowing.
  constexpr int64_t kReach = 4 * int64_t{kMaxMapSide};
  x = std::clamp<int64_t>(x, -kReach, kReach);
  y = std::clamp<int64_t>(y, -kReach, kReach);
  width = std::clamp<int64_t>(width, 0, kReach);
  height = std::clamp<int64_t>(height, 0, kReach);
  auto& cells = map.layers[static_cast<size_t>(layer)];
  // Cells are indexed [x][y]. A 3 by 2 area at (-1, 0) on a 20 by 15 map covers x 0 to 1 and y 0
  // to 1.
  for (int64_t cx = std::max<int64_t>(x, 0); cx < std::min<int64_t>(x + width, map.header.width); ++cx) {
    for (int64_t cy = std::max<int64_t>(y, 0); cy < std::min<int64_t>(y + height, map.header.height); ++cy) {
      cells[static_cast<size_t>(cx)][static_cast<size_t>(cy)] = value;
    }
  }
}

// Builds one map in this order: header and layers sized by width and height (default 20 by 15),
// "fill" for whole layers, "areas" as [layer, x, y, width, height, value], "tiles" as [layer, x,
// y, value], then the events.
Game_MapData Map(const JsonValue& source, const GameFileSettings& settings) {
  Game_MapData map;
  map.header.name = source["name"].Text();
  map.header.tileSetId = JsonInt32(source["tileSet"], 0);
  map.header.width = JsonInt32(source["width"], 20);
  map.header.height = JsonInt32(source["height"], 15);
  // The layers must be sized before any fill or area writes into them.
  map.ResizeLayers();
  const auto& fill = source["fill"].items;
  for (size_t layer = 0; layer < 3 && layer < fill.size(); ++layer) {
    // Only the first three fill entries are used; a layer without an entry keeps what ResizeLayers
    // gave it.
    for (auto& column : map.layers[layer]) column.assign(column.size(), JsonInt32(fill[layer], kEmptyTileValue));
  }
  // Areas first, so that single cells can mark doors and the like in them.
  for (const JsonValue& area : source["areas"].items) {
    // A short entry is skipped silently and does not fail the build.
    if (area.items.size() < 6) continue;
    SetArea(map, area.items[0].Int(), area.items[1].Int(), area.items[2].Int(), area.items[3].Int(),
            area.items[4].Int(), JsonInt32(area.items[5], 0));
  }
  for (const JsonValue& tile : source["tiles"].items) {
    if (tile.items.size() < 4) continue;
    // A tile is a 1 by 1 area, so tiles outside the map or on a bad layer are dropped the same
    // way.
    SetArea(map, tile.items[0].Int(), tile.items[1].Int(), tile.items[2].Int(), 1, 1, JsonInt32(tile.items[3], 0));
  }
  for (const JsonValue& eventSource : source["events"].items) {
    Game_MapEventData event;
    event.id = JsonInt32(eventSource["id"], 0);
    event.name = eventSource["name"].Text();
    event.x = JsonInt32(eventSource["x"], 0);
    event.y = JsonInt32(eventSource["y"], 0);
    // The default pages are cleared so that only the source's pages count. A source with no pages
    // still gets one default page.
    event.pages.clear();
    for (const JsonValue& page : eventSource["pages"].items) event.pages.push_back(Page(page, settings));
    if (event.pages.empty()) event.pages.emplace_back();
    event.pageCount = static_cast<int32_t>(event.pages.size());
    map.events.push_back(std::move(event));
  }
  // Event ids are taken as given and are not checked for duplicates.
  map.header.eventCount = static_cast<int32_t>(map.events.size());
  return map;
}

// Each id is the entry's position in the source list, counting from 0, whatever the entry itself
// says. Absent fields keep Game_CommonEvent's defaults.
std::vector<Game_CommonEvent> CommonEvents(const JsonValue& list, const GameFileSettings& settings) {
  std::vector<Game_CommonEvent> commonEvents;
  for (const JsonValue& eventSource : list.items) {
    Game_CommonEvent commonEvent;
    commonEvent.id = static_cast<int32_t>(commonEvents.size());
    commonEvent.name = eventSource["name"].Text();
    commonEvent.conditionFlags = Byte(eventSource["conditionFlags"], commonEvent.conditionFlags);
    commonEvent.conditionVariable = JsonInt32(eventSource["conditionVariable"], commonEvent.conditionVariable);
    commonEvent.conditionValue = JsonInt32(eventSource["conditionValue"], commonEvent.conditionValue);
    commonEvent.returnSlot = JsonInt32(eventSource["returnSlot"], commonEvent.returnSlot);
    commonEvent.commands = Commands(eventSource["commands"], settings);
    commonEvents.push_back(std::move(commonEvent));
  }
  return commonEvents;
}

// "bytes", "values" and "texts" are objects keyed by decimal index. Each vector grows to the
// highest index given, so {"5": 1} on a shorter vector resizes it to 6 and leaves the added slots
// zero or empty.
Game_BasicInfo BasicInfo(const JsonValue& source, bool utf8) {
  Game_BasicInfo info;
  for (const auto& [index, value] : source["bytes"].members) {
    // std::stoul throws on a key that is not a number. The exception reaches BuildGameFromSource's
    // catch and becomes a "bad source" error.
    const size_t i = static_cast<size_t>(std::stoul(index));
    if (i >= info.settingBytes.size()) info.settingBytes.resize(i + 1);
    info.settingBytes[i] = Byte(value, 0);
  }
  for (const auto& [index, value] : source["values"].members) {
    const size_t i = static_cast<size_t>(std::stoul(index));
    if (i >= info.settingValues.size()) info.settingValues.resize(i + 1);
    // The cast keeps only 16 bits of each value.
    info.settingValues[i] = static_cast<int16_t>(value.Int(0));
  }
  for (const auto& [index, value] : source["texts"].members) {
    const size_t i = static_cast<size_t>(std::stoul(index));
    if (i >= info.settingTexts.size()) info.settingTexts.resize(i + 1);
    info.settingTexts[i] = value.Text();
  }
  // Records the UTF-8 choice in the file itself, as 1 or 0.
  info.gameDataIsUtf8 = utf8 ? 1 : 0;
  return info;
}

// "types": [{"number": 7, "name": "", "items": [["name", "int" | "text"]...], "rows": [["data name", cell...]]}]
void AddTypes(DatabaseBuilder& builder, const JsonValue& types) {
  for (const JsonValue& typeSource : types.items) {
    DatabaseTypeBuilder type = builder.Type(JsonInt32(typeSource["number"], 0), typeSource["name"].Text());
    for (const JsonValue& item : typeSource["items"].items) {
      const std::string name = item.items.size() > 0 ? item.items[0].Text() : std::string();
      // A second item other than "text", or no second item, makes an int item.
      if (item.items.size() > 1 && item.items[1].Text() == "text") {
        type.StringItem(name);
      } else {
        type.IntItem(name);
      }
    }
    for (const JsonValue& row : typeSource["rows"].items) {
      std::vector<DatabaseCell> cells;
      // Item 0 of a row is its data name and the rest are cells. A JSON string becomes a text
      // cell, anything else an int cell.
      for (size_t i = 1; i < row.items.size(); ++i) {
        if (row.items[i].kind == JsonValue::Kind::String) {
          cells.emplace_back(row.items[i].Text());
        } else {
          cells.emplace_back(JsonInt32(row.items[i], 0));
        }
      }
      type.Row(row.items.empty() ? std::string() : row.items[0].Text(), cells);
    }
  }
}

// A map settings value that leaves the music or background sound as it plays.
constexpr int32_t kMapKeepsSound = -2;

// Every game the editor makes has its start position (system-database type 7, row 0: map, tile x, tile y), which
// the runtime reads at each title restart; a source that gives none starts at the top-left cell of map 0 instead
// of leaving the runtime to report a read of a missing row.
void AddStartPositionWhenMissing(DatabaseBuilder& system) {
  constexpr int32_t kStartPositionType = 7;
  DatabaseTypeBuilder start = system.Type(kStartPositionType);
  // Any row or item already in type 7 counts as a given start position.
  if (!start.Table().rows.empty() || !start.Table().itemCodes.empty()) return;
  system.Type(kStartPositionType, "初期位置").IntItem("マップ").IntItem("X").IntItem("Y").Row("主人公", {0, 0, 0});
}

}  // namespace

// Writes the files in a fixed order: Game.dat, databases, common events, key file, cell BMPs,
// sounds, tile sets, PNGs, movies, maps. Paths from the source are checked to stay inside the game
// or data folder before anything is written to them.
bool BuildGameFromSource(const JsonValue& source, const std::string& gameFolder, std::string& error) {
  const std::string folder = gameFolder + (gameFolder.empty() || gameFolder.back() == '/' ? "" : "/");
  const std::string data = folder + "Data/";
  // An absent "utf8" means UTF-8; a present one turns UTF-8 off only when it reads as 0.
  const bool utf8 = source["utf8"].IsNull() ? true : source["utf8"].Int(1) != 0;
  GameFileSettings settings;
  settings.envelope.utf8 = utf8;

  try {
    BasicInfoFileSettings basicSettings;
    // Copies the shared settings into the base part of the derived settings; the derived fields
    // keep their defaults.
    static_cast<GameFileSettings&>(basicSettings) = settings;
    Game_BasicInfo info = BasicInfo(source["basic"], utf8);
    // A game that lists a MIDI piece as music asks for the MIDI player, unless the source says.
    constexpr size_t kMidiByte = BasicInfoBytes::UseMidiPlayer;
    // Looks at the source's own keys, so an explicit "bytes" entry for this index, even 0, wins
    // over the MIDI rule.
    if (GameSoundsListMidiMusic(source["sounds"]) && !source["basic"]["bytes"].Has(std::to_string(kMidiByte))) {
      // Grows the vector only as far as needed, so earlier bytes keep their values.
      if (info.settingBytes.size() <= kMidiByte) info.settingBytes.resize(kMidiByte + 1);
      info.settingBytes[kMidiByte] = 1;
    }
    if (!WriteKitFile(data + "BasicData/Game.dat", MakeBasicInfoFile(info, basicSettings))) {
      error = "cannot write Game.dat";
      return false;
    }

    // The start databases, with the map list in the map settings of the system database.
    if (!WriteStartDatabases(data)) {
      error = "cannot write the databases";
      return false;
    }
    // The system database collects the map settings, the source's types, the start position and
    // the sound lists. It is built and written only after all of them are added.
    DatabaseBuilder system = StartSystemDatabase();
    DatabaseTypeBuilder mapSettings = system.Type(0, "マップ設定").StringItem("マップファイル名");
    // A map's music and background sound, rows of the BGM and BGS lists played when the map is entered (-1 stops,
    // -2 leaves what plays): items 1 and 2, written only when some map names one.
    bool mapSounds = false;
    for (const JsonValue& map : source["maps"].items) mapSounds |= map.Has("music") || map.Has("backgroundSound");
    // The items are added once for all rows, so a map without music still gets -2 in both cells.
    if (mapSounds) mapSettings.IntItem("BGM", kMapKeepsSound).IntItem("BGS", kMapKeepsSound);
    for (const JsonValue& map : source["maps"].items) {
      // Item 0 of each row is the map's file name and the row's data name is its "name". The rows
      // follow the source's map order.
      std::vector<DatabaseCell> cells{map["file"].Text()};
      if (mapSounds) {
        cells.emplace_back(JsonInt32(map["music"], kMapKeepsSound));
        cells.emplace_back(JsonInt32(map["backgroundSound"], kMapKeepsSound));
      }
      mapSettings.Row(map["name"].Text(), cells);
    }
    AddTypes(system, source["databases"]["system"]);
    // Runs after AddTypes, so that a type 7 given by the source is seen there.
    AddStartPositionWhenMissing(system);
    if (source.Has("sounds")) AddGameSoundLists(system, source["sounds"]);
    DatabaseFileSettings databaseSettings;
    // Copies only the envelope; every other database setting keeps its default.
    databaseSettings.envelope = settings.envelope;
    // The variable and user databases are written only when the source has them; the system
    // database is always written.
    if (source["databases"].Has("variable")) {
      DatabaseBuilder variable(DatabaseKind::Variable);
      AddTypes(variable, source["databases"]["variable"]);
      if (!WriteDatabaseFiles(data, kVariableDatabaseFileBase, variable.Build(), databaseSettings)) {
        error = "cannot write the variable database";
        return false;
      }
    }
    if (source["databases"].Has("user")) {
      DatabaseBuilder user(DatabaseKind::User);
      AddTypes(user, source["databases"]["user"]);
      if (!WriteDatabaseFiles(data, kUserDatabaseFileBase, user.Build(), databaseSettings)) {
        error = "cannot write the user database";
        return false;
      }
    }
    if (!WriteDatabaseFiles(data, kSystemDatabaseFileBase, system.Build(), databaseSettings)) {
      error = "cannot write the system database";
      return false;
    }

    CommonEventFileSettings commonSettings;
    static_cast<GameFileSettings&>(commonSettings) = settings;
    // Written even when the source has no "commonEvents", then with an empty list.
    if (!WriteKitFile(data + "BasicData/CommonEvent.dat",
                      MakeCommonEventFile(CommonEvents(source["commonEvents"], settings), commonSettings))) {
      error = "cannot write CommonEvent.dat";
      return false;
    }
    for (const JsonValue& fileSource : source["commonFiles"].items) {
      const std::string file = fileSource["file"].Text();
      // Common files are placed relative to the game folder, not to Data/ as images, sounds and
      // maps are.
      if (!CheckInsidePath(file, "a common file", "game", error)) return false;
      const std::vector<Game_CommonEvent> commonEvents = CommonEvents(fileSource["commonEvents"], settings);
      if (!WriteSourceFile(folder + file, file, MakeCommonFile(commonEvents, commonSettings), error)) return false;
    }
    if (source.Has("keyFile")) {
      const JsonValue& keySource = source["keyFile"];
      const std::string file = keySource["file"].Text();
      if (!CheckInsidePath(file, "a key file", "game", error)) return false;
      ArchiveKeyFileSettings keySettings;
      // Absent values keep the settings' defaults, and given ones are cut to a byte.
      keySettings.seed = Byte(keySource["seed"], keySettings.seed);
      keySettings.extensionIndex = Byte(keySource["extension"], keySettings.extensionIndex);
      if (!WriteSourceFile(folder + file, file, MakeArchiveKeyFile(keySource["key"].Text(), keySettings), error)) {
        return false;
      }
    }

    // Cell BMPs of seeded colours; the described PNGs are written after the tile sets.
    for (const JsonValue& imageSource : source["images"].items) {
      if (!IsCellBmp(imageSource)) continue;
      const std::string file = imageSource["file"].Text();
      if (!CheckInsidePath(file, "an image", "data", error)) return false;
      const int32_t width = JsonInt32(imageSource["width"], 32), height = JsonInt32(imageSource["height"], 32);
      // Each side must be 1 to 4096. The cell size defaults to the whole image, which makes a
      // single cell.
      if (width < 1 || height < 1 || width > 4096 || height > 4096) {
        error = "an image of an impossible size: " + file;
        return false;
      }
      const std::vector<uint8_t> bytes = MakeCellImageBmp(
          width, height, JsonInt32(imageSource["cellWidth"], width), JsonInt32(imageSource["cellHeight"], height),
          static_cast<uint32_t>(JsonInt32(imageSource["seed"], 1)));
      if (!WriteSourceFile(data + file, file, bytes, error)) return false;
    }

    for (const JsonValue& soundSource : source["sounds"].items) {
      const std::string file = soundSource["file"].Text();
      if (!CheckInsidePath(file, "a sound", "data", error)) return false;
      const std::vector<uint8_t> bytes = MakeGameSoundFile(soundSource, error);
      if (bytes.empty()) {
        // Prefixes the maker's message with the file name, as in "SE/a.wav: a chirp of an
        // impossible length".
        error = file + ": " + error;
        return false;
      }
      if (!WriteSourceFile(data + file, file, bytes, error)) return false;
    }

    std::vector<Game_TileSet> tileSets;
    for (const JsonValue& tileSource : source["tileSets"].items) {
      Game_TileSet tileSet;
      tileSet.name = tileSource["name"].Text();
      const auto& files = tileSource["files"].items;
      // Names beyond the tile set's file slots are ignored; slots without a name keep their
      // defaults.
      for (size_t i = 0; i < files.size() && i < tileSet.files.size(); ++i) tileSet.files[i] = files[i].Text();
      if (tileSource.Has("tags")) {
        // A given "tags" list replaces the default tags entirely, as "extra" does for pages.
        tileSet.tags.clear();
        for (const JsonValue& tag : tileSource["tags"].items) tileSet.tags.push_back(Byte(tag, 0));
      }
      if (tileSource.Has("flags")) tileSet.flags = Ints(tileSource["flags"]);
      tileSets.push_back(std::move(tileSet));
    }
    TileSetFileSettings tileSettings;
    static_cast<GameFileSettings&>(tileSettings) = settings;
    if (!WriteKitFile(data + "BasicData/TileSetData.dat", MakeTileSetFile(tileSets, tileSettings))) {
      error = "cannot write TileSetData.dat";
      return false;
    }

    for (const JsonValue& imageSource : source["images"].items) {
      if (IsCellBmp(imageSource)) continue;
      // Receives the game folder rather than Data/, as the movie writer does.
      if (!WriteGeneratedImage(imageSource, folder, error)) return false;
    }
    for (const JsonValue& movieSource : source["movies"].items) {
      if (!WriteGameMovie(movieSource, folder, error)) return false;
    }

    MapFileSettings mapSettingsFile;
    static_cast<GameFileSettings&>(mapSettingsFile) = settings;
    for (const JsonValue& mapSource : source["maps"].items) {
      const std::string file = mapSource["file"].Text();
      // An empty file name is refused before the path check, with its own message.
      if (file.empty()) {
        error = "a map without \"file\"";
        return false;
      }
      if (!CheckInsidePath(file, "a map", "data", error)) return false;
      // Every map is written below Data/ with the same settings. The first map that fails stops
      // the build, and later maps are not written.
      if (!WriteMapFile(data + file, Map(mapSource, settings), mapSettingsFile)) {
        error = "cannot write " + file;
        return false;
      }
    }
  } catch (const std::exception& e) {
    error = std::string("bad source: ") + e.what();
    return false;
  }
  return true;
}

// Returns 0 on success and 1 when reading, parsing or building fails, printing a message on
// standard error that names the source file.
int RunMakeGameCommand(const std::string& sourcePath, const std::string& gameFolder) {
  std::vector<uint8_t> bytes;
  if (!ReadKitFile(sourcePath, bytes)) {
    std::fprintf(stderr, "zarv-data: cannot read %s\n", sourcePath.c_str());
    return 1;
  }
  JsonValue source;
  std::string error;
  // Parse and build errors share one message format, prefixed with the source path.
  if (!ParseJson(std::string(bytes.begin(), bytes.end()), source, error) ||
      !BuildGameFromSource(source, gameFolder, error)) {
    std::fprintf(stderr, "zarv-data: %s: %s\n", sourcePath.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
