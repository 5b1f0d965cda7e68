/*
 * Builds the dump-save listing by taking the runtime's own load path through a save file. It reads
 * the envelope header, opens the envelope in the shared GameSaveStream, checks the start marker
 * and the save header through SaveManager, lets Game_SaveState read the body, and prints what the
 * body put there. DumpState turns the state into indented lines and prints only nonzero numbers
 * and nonempty texts. RunDumpSaveCommand first makes the game folder current and loads the game's
 * basic information and databases for the readers, then puts the previous working folder back.
 */
#include "tools/zarv-data/kit/save_dump.h"
#include "tools/zarv-data/kit/game_dump.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "runtime/data/basic_info.h"
#include "runtime/data/broken_file.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/database_model.h"
#include "runtime/data/envelope.h"
#include "runtime/data/game_folders.h"
#include "runtime/data/scramble.h"
#include "runtime/map/map_services.h"
#include "runtime/save/save_database.h"
#include "runtime/save/save_manager.h"
#include "runtime/services/runtime_globals.h"

namespace {

// Formats like printf and appends a newline; the attribute lets the compiler check the arguments
// against the format.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf consumes a va_list, so a copy is kept for the second call that fills the text.
  va_list again;
  va_copy(again, args);
  // With a null buffer and size 0, vsnprintf only returns the length the text needs, without the
  // terminator.
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // A negative length, which reports a formatting error, gives an empty line with only its
  // newline.
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // The size + 1 lets vsnprintf put its terminator on the string's own null byte past size().
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text + "\n";
}

std::string DumpCharacter(const char* name, const Game_Character& c) {
  return Line("  %s: id %d at (%d, %d) direction %d graphic \"%s\"", name, c.id, c.x, c.y, c.direction,
              c.graphicName.c_str());
}

std::string DumpState(const Game_SaveState& state) {
  std::string out;
  out += Line("map state: map %d, %d x %d, scroll (%d, %d), %zu events", state.map.mapId, state.map.GetWidth(),
              state.map.GetHeight(), state.map.scrollX, state.map.scrollY, state.map.events.size());
  for (const Game_Event& event : state.map.events) out += DumpCharacter("event", event);
  out += Line("system state: play time %d s, music %d, background sound %d, frame skip %d",
              state.system.playTimeSeconds, state.system.currentMusicNumber,
              state.system.currentBackgroundSoundNumber, state.system.frameSkipLevel);
  out += "variables:\n";
  for (size_t list = 0; list < state.variables.variables.size(); ++list) {
    const auto& values = state.variables.variables[list];
    for (size_t i = 0; i < values.size(); ++i) {
      // Zero entries are skipped to keep the listing short; each line names the list and the
      // index.
      if (values[i] != 0) out += Line("  list %zu [%zu] = %d", list, i, values[i]);
    }
  }
  for (size_t i = 0; i < state.variables.strings.size(); ++i) {
    if (!state.variables.strings[i].empty()) out += Line("  string [%zu] = \"%s\"", i, state.variables.strings[i].c_str());
  }
  // The self variables of the maps' events and of the common events, numbered as the event commands number them.
  const Game_VariableStore& v = state.variables;
  for (size_t map = 0; map < v.mapSelf.size(); ++map) {
    for (size_t event = 0; event < v.mapSelf[map].size(); ++event) {
      const auto& slots = v.mapSelf[map][event];
      for (size_t slot = 0; slot < slots.size(); ++slot) {
        if (slots[slot] != 0) out += Line("  map %zu event %zu self %zu = %d", map, event, slot, slots[slot]);
      }
    }
  }
  for (size_t event = 0; event < v.commonSelfInts.size(); ++event) {
    for (size_t slot = 0; slot < v.commonSelfInts[event].size(); ++slot) {
      const int32_t value = v.commonSelfInts[event][slot];
      if (value != 0) out += Line("  common %zu self %zu = %d", event, slot, value);
    }
  }
  for (size_t event = 0; event < v.commonSelfStrings.size(); ++event) {
    for (size_t slot = 0; slot < v.commonSelfStrings[event].size(); ++slot) {
      const std::string& text = v.commonSelfStrings[event][slot];
      // Printed as slot + 5, so the first string slot reads as self 5, while the integer slots
      // above are printed from 0.
      if (!text.empty()) out += Line("  common %zu self %zu = \"%s\"", event, slot + 5, text.c_str());
    }
  }
  out += "player:\n";
  out += DumpCharacter("player", state.player);
  for (const Game_Character& follower : state.player.followers) out += DumpCharacter("follower", follower);
  out += Line("  step history %zu, pixel history %zu", state.player.stepHistory.size(), state.player.pixelHistoryX.size());
  out += Line("pictures: %zu", state.pictures.entries.size());
  for (const Game_PictureEntry& picture : state.pictures.entries) {
    out += Line("  picture %d \"%s\"", picture.pictureNumber, picture.fileName.c_str());
  }
  out += Line("variable database: %zu tables", state.variableDatabase.tables.size());
  for (size_t t = 0; t < state.variableDatabase.tables.size(); ++t) {
    const Game_DatabaseTable& table = state.variableDatabase.tables[t];
    out += Line("  type %zu: %d rows", t, state.variableDatabase.GetRowCount(static_cast<int32_t>(t)));
    // The cells that hold something, as the variables above.
    const int32_t type = static_cast<int32_t>(t);
    for (int32_t row = 0; row < static_cast<int32_t>(table.rows.size()); ++row) {
      for (size_t i = 0; i < table.itemCodes.size(); ++i) {
        const int32_t item = static_cast<int32_t>(i);
        // The item's code decides whether it is read as a number or a text; items with any other
        // code print nothing.
        if (IsDatabaseIntCode(table.itemCodes[i])) {
          const int32_t value = GetDatabaseInt(state.variableDatabase, type, row, item);
          if (value != 0) out += Line("    row %d item %d = %d", row, item, value);
        } else if (IsDatabaseStringCode(table.itemCodes[i])) {
          const std::string text = GetDatabaseString(state.variableDatabase, type, row, item);
          if (!text.empty()) out += Line("    row %d item %d = \"%s\"", row, item, text.c_str());
        }
      }
    }
  }
  out += Line("replay: %zu entries", state.replay.counts.size());
  return out;
}

}  // namespace

std::string DumpSaveFile(const std::string& savePath, bool& ok) {
  ok = false;
  std::string out = Line("save %s", savePath.c_str());
  std::vector<uint8_t> bytes;
  if (!ReadWholeGameFile(savePath.c_str(), bytes)) return out + "does not open\n";
  DataEnvelopeHeader header{};
  if (!ReadEnvelopeHeader(SaveFileEnvelope, bytes.data(), bytes.size(), header)) {
    return out + Line("shorter than its header (%zu bytes)", bytes.size());
  }
  // Byte 6 is printed raw next to the text flag the header reader made of it.
  out += Line("header: seeds %u %u %u, checksum %u, byte 6 0x%02X (%s), byte 8 %u, %zu bytes", header.seeds[0],
              header.seeds[1], header.seeds[2], header.checksum, bytes[6], header.isUtf8 ? "UTF-8" : "character set",
              bytes[8], bytes.size());
  Game_SaveStream& s = GameSaveStream;
  // The bytes are moved into the shared stream, which owns them until Release.
  s.Fill(std::move(bytes));
  OpenSaveEnvelope(s);
  // The save manager is pointed at this file before its header check runs.
  SaveManager.currentPath = savePath;
  uint8_t marker = 0;
  // 0x19 is the start marker; the same byte is expected as the end marker after the body.
  if (!s.ReadByte(marker) || marker != 0x19) {
    s.Release();
    return out + "start marker missing or damaged\n";
  }
  // The title is read ahead only for the listing; the position is then put back so CheckSaveHeader
  // reads from the title on.
  const int32_t titleAt = s.position;
  std::string title;
  s.ReadText(title, 2, true);
  s.position = titleAt;
  if (!SaveManager.CheckSaveHeader()) {
    s.Release();
    return out + Line("title \"%s\": rejected (another game, newer format or cut short)", title.c_str());
  }
  out += Line("title \"%s\", version %d", title.c_str(), s.saveFormatVersion);
  Game_SaveState state;
  // The map state's reader asks for the map file's layers when the save left them out.
  static bool layersLeftOut;
  layersLeftOut = false;
  // The hooks are saved and put back around the body read, so the replacement lasts only for this
  // dump.
  const MapServiceHooks services = MapServices;
  MapServices.requestTileLayerReload = [] { layersLeftOut = true; };
  state.ReadSaveBody();
  MapServices = services;
  const bool bodyOk = !s.overflow;
  // Counted before the end marker is read, so the count includes that marker's byte.
  const int32_t trailing = s.size - s.position;
  uint8_t end = 0;
  // The end marker is only looked for when the body read without overflow.
  const bool endOk = bodyOk && s.ReadByte(end) && end == 0x19;
  // With no seed set, the checksum is not used; otherwise ByteSumChecksum over the buffer from 20
  // up to the current read position must equal the stored value.
  const bool sumOk = !header.AnySeed() || ByteSumChecksum(s.buffer.data(), 20, s.position) == header.checksum;
  out += DumpState(state);
  out += Line("tile layers %s", layersLeftOut ? "left to the map file" : "stored");
  out += Line("body %s, end marker %s, %d bytes after the replay section, checksum %s", bodyOk ? "reads" : "damaged",
              endOk ? "present" : "missing or damaged", trailing,
              !header.AnySeed() ? "not used" : (sumOk ? "matches" : "does not match"));
  s.Release();
  // A save only reads when its body, end marker and checksum are right and no more than
  // kSaveTrailingBytesAllowed bytes follow the body.
  ok = bodyOk && endOk && sumOk && trailing <= kSaveTrailingBytesAllowed;
  return out;
}

int RunDumpSaveCommand(const std::string& savePath, const std::string& gameFolder) {
  std::error_code error;
  // Made absolute before the current folder changes, so a relative save path still names the same
  // file.
  const std::filesystem::path save = std::filesystem::absolute(std::filesystem::u8path(savePath), error);
  const std::filesystem::path previous = std::filesystem::current_path(error);
  // On success each of these calls clears `error`, so this test only sees a failure to enter the
  // game folder.
  std::filesystem::current_path(std::filesystem::u8path(gameFolder), error);
  if (error) {
    std::fprintf(stderr, "zarv-data: cannot enter %s\n", gameFolder.c_str());
    return 1;
  }
  // Inspect-only mode stays on while loading and dumping and is turned off before the function
  // returns.
  SetGameDataInspectOnly(true);
  // The current folder is now the game folder; ExeFolder gets it with a trailing slash.
  ExeFolder = std::filesystem::current_path().string() + "/";
  bool ok = false;
  std::string listing;
  {
    // A packed game's basic information and databases are inside its archives, as the runtime reads them.
    const GameArchivesInUse archives;
    // Only a result of 1 lets the databases and the save be read.
    if (LoadBasicInfoFile(GameBasicInfo, DataFolderPath + "BasicData/Game.dat", false) != 1) {
      listing = "the game's basic information does not load\n";
    } else {
      ReloadGameDatabases();
      listing = DumpSaveFile(save.string(), ok);
    }
  }
  SetGameDataInspectOnly(false);
  // The previous folder is restored before the listing is printed; a failure here is ignored.
  std::filesystem::current_path(previous, error);
  std::fputs(listing.c_str(), stdout);
  return ok ? 0 : 1;
}
