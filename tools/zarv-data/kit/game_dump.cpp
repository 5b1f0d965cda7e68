/*
 * Produces a text listing of a whole game by loading its basic information, three databases,
 * common events, tile sets and every map with the runtime's own loaders, then printing each model.
 * DumpGameInCurrentFolder expects the current folder to be the game's, and it reads the globals
 * the loaders fill. RunDumpGameCommand changes into that folder, opens the archive layer around
 * the listing and prints the result. During a listing the inspect-only switch is held on, and the
 * game's exit hook is redirected to record exit codes, so any exit request from a loader marks the
 * listing as failed. Texts are quoted with QuotedDumpText, so the listing stays valid UTF-8.
 */
#include "tools/zarv-data/kit/game_dump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "library/core/log.h"
#include "library/file/archive_cache.h"
#include "library/file/file_handle.h"
#include "library/file/file_system.h"
#include "runtime/data/character_set.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/broken_file.h"
#include "runtime/data/database_files.h"
#include "runtime/data/database_model.h"
#include "runtime/data/game_folders.h"
#include "runtime/services/game_exit.h"
#include "runtime/services/text_encoding.h"
#include "tools/zarv-data/kit/database_dump.h"

namespace {

template <typename List>
std::string Numbers(const List& list) {
  std::string out = "[";
  bool first = true;
  for (const auto& value : list) {
    if (!first) out += ' ';
    // The cast to long long makes byte-sized elements print as numbers rather than characters: a
    // list {3, 7} gives "[3 7]".
    out += std::to_string(static_cast<long long>(value));
    first = false;
  }
  return out + "]";
}

template <typename List>
std::string Texts(const List& list) {
  std::string out = "[";
  bool first = true;
  for (const std::string& text : list) {
    if (!first) out += ' ';
    out += QuotedDumpText(text);
    first = false;
  }
  return out + "]";
}

std::string DumpPage(const Game_EventPage& page, size_t index, bool fileIsUtf8) {
  std::string out = "    page " + std::to_string(index) + ": chip " + std::to_string(page.tileChip) + " graphic " +
                    QuotedDumpText(page.graphicName) + " direction " + std::to_string(page.direction) + " pattern " +
                    std::to_string(page.pattern) + " opacity " + std::to_string(page.opacity) + " blend " +
                    std::to_string(page.blendMode) + " trigger " + std::to_string(page.trigger) + "\n";
  out += "      conditions";
  // A page has four condition slots, each shown as (operator left right).
  for (int i = 0; i < 4; ++i) {
    out += " (" + std::to_string(page.conditionOps[i]) + " " + std::to_string(page.conditionLeft[i]) + " " +
           std::to_string(page.conditionRight[i]) + ")";
  }
  out += "\n      route " + DumpMoveRoute(page.route, fileIsUtf8) + "\n";
  // The stored command count is printed next to the commands listed below it, so any difference
  // between the two is visible.
  out += "      extra " + Numbers(page.extraBytes) + ", " + std::to_string(page.commandCount) + " commands\n";
  for (const Game_EventCommand& command : page.commands) out += DumpEventCommand(command, "      ", fileIsUtf8);
  return out;
}

}  // namespace

std::string DumpBasicInfo(const Game_BasicInfo& info) {
  std::string out = "basic: utf8 " + std::to_string(info.gameDataIsUtf8) + "\n";
  out += "  bytes " + Numbers(info.settingBytes) + "\n";
  out += "  values " + Numbers(info.settingValues) + "\n";
  out += "  texts " + Texts(info.settingTexts) + "\n";
  return out;
}

std::string DumpMoveRoute(const Game_MoveRoute& route, bool fileIsUtf8) {
  std::string out = "{type " + std::to_string(route.moveType) + " anim " + std::to_string(route.animSpeed) +
                    " speed " + std::to_string(route.moveSpeed) + " frequency " +
                    std::to_string(route.moveFrequency) + " flags " + std::to_string(route.flags) + " options " +
                    std::to_string(route.routeOptions) + ":";
  for (const Game_MoveCommand& command : route.commands) {
    out += " " + std::to_string(command.code) + Numbers(command.args);
    if (!command.text.empty()) {
      // Move-command texts keep the file's encoding, so in a code-page file they are converted to
      // UTF-8 with the game locale before quoting.
      out += QuotedDumpText(fileIsUtf8 ? command.text : CodePageToUtf8(command.text, GameLocaleName()));
    }
  }
  return out + "}";
}

std::string DumpEventCommand(const Game_EventCommand& command, const std::string& indent, bool fileIsUtf8) {
  // The command gets two spaces per indent level: a command at indent 3 under the prefix of four
  // spaces starts after ten spaces.
  std::string out = indent + std::string(static_cast<size_t>(command.indent) * 2, ' ') + Numbers(command.args);
  if (!command.texts.empty()) out += " " + Texts(command.texts);
  for (const Game_MoveRoute& route : command.routes) out += " route " + DumpMoveRoute(route, fileIsUtf8);
  return out + "\n";
}

std::string DumpCommonEvent(const Game_CommonEvent& commonEvent, bool fileIsUtf8) {
  std::string out = "  common " + std::to_string(commonEvent.id) + " " + QuotedDumpText(commonEvent.name) + ": condition " +
                    std::to_string(commonEvent.conditionFlags) + " " + std::to_string(commonEvent.conditionVariable) +
                    " " + std::to_string(commonEvent.conditionValue) + ", return slot " +
                    std::to_string(commonEvent.returnSlot) + ", " + std::to_string(commonEvent.commands.size()) +
                    " commands\n";
  for (const Game_EventCommand& command : commonEvent.commands) out += DumpEventCommand(command, "    ", fileIsUtf8);
  return out;
}

std::string DumpTileSet(const Game_TileSet& tileSet) {
  std::string out = "  tile set " + QuotedDumpText(tileSet.name) + "\n    files";
  for (size_t i = 0; i < tileSet.files.size(); ++i) {
    // Empty file slots are skipped, and each shown file keeps its slot index, so gaps in the
    // numbering mark empty slots.
    if (!tileSet.files[i].empty()) out += " " + std::to_string(i) + "=" + QuotedDumpText(tileSet.files[i]);
  }
  out += "\n    tags " + Numbers(tileSet.tags) + "\n    flags " + Numbers(tileSet.flags) + "\n";
  return out;
}

std::string DumpMap(const Game_MapData& map, bool fileIsUtf8) {
  const Game_MapHeader& header = map.header;
  std::string out = "  map " + QuotedDumpText(header.name) + ": tile set " + std::to_string(header.tileSetId) + ", " +
                    std::to_string(header.width) + " x " + std::to_string(header.height) + ", " +
                    std::to_string(map.events.size()) + " events\n";
  for (size_t layer = 0; layer < map.layers.size(); ++layer) {
    out += "    layer " + std::to_string(layer) + "\n";
    for (int32_t y = 0; y < header.height; ++y) {
      out += "     ";
      // Layers are stored by column and then row, so the outer loop runs over y and each cell is
      // read as [x][y]; the columns stop at the layer's own size as well as at the width.
      for (int32_t x = 0; x < header.width && static_cast<size_t>(x) < map.layers[layer].size(); ++x) {
        out += " " + std::to_string(map.layers[layer][static_cast<size_t>(x)][static_cast<size_t>(y)]);
      }
      out += "\n";
    }
  }
  for (const Game_MapEventData& event : map.events) {
    out += "  event " + std::to_string(event.id) + " " + QuotedDumpText(event.name) + " at " + std::to_string(event.x) +
           "," + std::to_string(event.y) + ", " + std::to_string(event.pages.size()) + " pages, extra " +
           Numbers(event.extraBytes) + "\n";
    for (size_t p = 0; p < event.pages.size(); ++p) out += DumpPage(event.pages[p], p, fileIsUtf8);
  }
  return out;
}

namespace {

// Listing a game must leave its folder as it was: no log file (the library's log writes "Log.txt" into the
// current folder, which is the folder inspected) and no ".broken" rename. The guard nests, so a listing inside
// another keeps the switch on until the outer one ends.
class InspectOnlyWhileListing {
 public:
  InspectOnlyWhileListing() {
    if (depth_++ == 0) SetGameDataInspectOnly(true);
  }
  ~InspectOnlyWhileListing() {
    if (--depth_ == 0) SetGameDataInspectOnly(false);
  }
  InspectOnlyWhileListing(const InspectOnlyWhileListing&) = delete;
  InspectOnlyWhileListing& operator=(const InspectOnlyWhileListing&) = delete;

 private:
  // Shared by every guard, so only the outermost construction and destruction change the switch.
  static inline int depth_ = 0;
};

// Why a file the loaders could not read is not there for them, or empty when it stands there as a readable
// regular file (its contents are then what they refused).
std::string WhyUnreadable(const std::string& path) {
  struct stat st;
  // stat looks only at the exact path; a readable regular file gives an empty answer, because then
  // its contents are what the loaders refused.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "is not a regular file (a FIFO, a device or a socket), so it was not opened";
    if (st.st_size > std::numeric_limits<int32_t>::max()) return "is larger than 2 GiB, beyond any game data file";
    if (::access(path.c_str(), R_OK) != 0) return std::string("cannot be read: ") + std::strerror(errno);
    return std::string();
  }
  // Not there by this exact name: the file layer also looks inside archives and past letter case.
  if (GetFileSizeByName(path.c_str()) >= 0) return std::string();
  return "is missing (neither in the folder nor in an archive standing in for it)";
}

// Reports on stderr why `what` did not load: what is wrong with each of its files, or that their contents were
// refused (the loaders' own messages, when they give one, stand above).
void ReportNotLoaded(const std::string& what, const std::vector<std::string>& paths) {
  bool explained = false;
  for (const std::string& path : paths) {
    const std::string why = WhyUnreadable(path);
    if (why.empty()) continue;
    std::fprintf(stderr, "zarv-data: %s: %s\n", path.c_str(), why.c_str());
    explained = true;
  }
  // When no file has a problem with its path, the contents are to blame. With one path the message
  // names it; with several it says "its files are damaged".
  if (!explained) {
    std::fprintf(stderr, "zarv-data: %s not loaded: %s damaged\n", what.c_str(),
                 paths.size() == 1 ? (paths[0] + " is").c_str() : "its files are");
  }
}

// Points at the listing's local vector while a listing runs and is null otherwise, so RecordExit
// drops codes that arrive outside a listing.
std::vector<int>* exitCodes = nullptr;
void RecordExit(int code) {
  if (exitCodes) exitCodes->push_back(code);
}
}  // namespace

std::string DumpGameInCurrentFolder(bool& ok) {
  const InspectOnlyWhileListing inspectOnly;
  ok = true;
  std::vector<int> codes;
  exitCodes = &codes;
  // The previous hook is kept and put back at the end, and exitCodes is set to null there before
  // `codes` goes out of scope.
  const GameExitHook previousHook = SetGameExitHook(RecordExit);
  // The loaders find their files under these globals; both are set to the relative "Data/", so the
  // current folder must be the game's.
  DataFolderPath = "Data/";
  DataFolderFullPath = "Data/";
  std::string out;

  // Each global model is reset before loading, so nothing from an earlier listing carries into
  // this one.
  GameBasicInfo = Game_BasicInfo();
  if (LoadBasicInfoFile(GameBasicInfo, DataFolderPath + "BasicData/Game.dat", false) != 1) {
    ReportNotLoaded("basic information", {DataFolderPath + "BasicData/Game.dat"});
    out += "basic: not loaded\n";
    ok = false;
  } else {
    out += DumpBasicInfo(GameBasicInfo);
  }

  const struct {
    const char* label;
    Game_Database* database;
    const char* base;
  } databases[] = {{"user", &UserDatabase, kUserDatabaseFileBase},
                   {"variable", &VariableDatabase, kVariableDatabaseFileBase},
                   {"system", &SystemDatabase, kSystemDatabaseFileBase}};
  for (const auto& entry : databases) {
    *entry.database = Game_Database();
    const size_t exitsBefore = codes.size();
    // A database counts as not loaded when the loader returns anything other than 1, or when it
    // asked for an exit during the load, which shows as growth of `codes`.
    if (LoadDatabaseFiles(*entry.database, entry.base) != 1 || codes.size() != exitsBefore) {
      ReportNotLoaded(std::string(entry.label) + " database",
                      {DataFolderPath + entry.base + ".dat", DataFolderPath + entry.base + ".project"});
      out += std::string("database ") + entry.label + ": not loaded\n";
      ok = false;
    } else {
      out += std::string("database ") + entry.label + ":\n" + DumpDatabase(*entry.database);
    }
  }

  CommonEventTable.clear();
  if (LoadCommonEventFile("BasicData/CommonEvent.dat") != 1) {
    ReportNotLoaded("common events", {DataFolderPath + "BasicData/CommonEvent.dat"});
    out += "common events: not loaded\n";
    ok = false;
  } else {
    out += "common events: " + std::to_string(CommonEventTable.size()) + "\n";
    // The shared stream still holds the flag of the file just loaded, so the flag is read here,
    // before the next loader replaces it.
    const bool fileIsUtf8 = GameDataStream.isUtf8;
    for (const Game_CommonEvent& commonEvent : CommonEventTable) out += DumpCommonEvent(commonEvent, fileIsUtf8);
  }

  std::vector<Game_TileSet> tileSets = CreateTileSetList();
  if (LoadTileSetFile(tileSets) != 1) {
    ReportNotLoaded("tile sets", {DataFolderFullPath + "BasicData/TileSetData.dat"});
    out += "tile sets: not loaded\n";
    ok = false;
  } else {
    out += "tile sets: " + std::to_string(tileSets.size()) + " (level " + std::to_string(TileSetFormatLevel) + ")\n";
    for (const Game_TileSet& tileSet : tileSets) out += DumpTileSet(tileSet);
  }

  // The maps named by the system database's map settings (type 0, string item 0, one row per map).
  const int32_t mapCount = SystemDatabase.GetRowCount(0);
  // A negative row count is shown as 0, and the loop below then runs no times.
  out += "maps: " + std::to_string(mapCount < 0 ? 0 : mapCount) + "\n";
  for (int32_t id = 0; id < mapCount; ++id) {
    // Each map's file name is the first string item of its row; a failed map is reported and the
    // remaining maps are still listed.
    const std::string file = GetDatabaseString(SystemDatabase, 0, id, 0);
    Game_MapData map;
    out += "map " + std::to_string(id) + " " + QuotedDumpText(file) + "\n";
    const size_t exitsBefore = codes.size();
    if (!LoadMapFile(map, file) || codes.size() != exitsBefore) {
      ReportNotLoaded("map " + std::to_string(id), {DataFolderFullPath + file});
      out += "  not loaded\n";
      ok = false;
    } else {
      // Each map load sets the stream's UTF-8 flag again, so route texts are judged by their own
      // map file.
      out += DumpMap(map, GameDataStream.isUtf8);
    }
  }
  // Any recorded exit request fails the whole listing, even one that came with no failed load.
  if (!codes.empty()) ok = false;
  SetGameExitHook(previousHook);
  exitCodes = nullptr;
  return out;
}

GameArchivesInUse::GameArchivesInUse() {
  InitializeArchive();
  // A leading dot is stripped before the extension is passed on: ".ext" becomes "ext", while "ext"
  // or an empty extension is used whole.
  SetArchiveExtension(ArchiveExtension.substr(ArchiveExtension.empty() || ArchiveExtension[0] != '.' ? 0 : 1).c_str());
  SetUseArchive(1);
}

GameArchivesInUse::~GameArchivesInUse() {
  // Archive use is switched off first and the archive layer torn down after, the reverse of the
  // constructor's order.
  SetUseArchive(0);
  TerminateArchive();
}

int RunDumpGameCommand(const std::string& gameFolder) {
  std::error_code error;
  const std::filesystem::path previous = std::filesystem::current_path(error);
  // u8path takes the folder name as UTF-8; on failure nothing else has been changed, so the
  // command can return at once.
  std::filesystem::current_path(std::filesystem::u8path(gameFolder), error);
  if (error) {
    std::fprintf(stderr, "zarv-data: cannot enter %s\n", gameFolder.c_str());
    return 1;
  }
  // Taken after the folder change and held until return, so the guard inside
  // DumpGameInCurrentFolder nests within it.
  const InspectOnlyWhileListing inspectOnly;
  bool ok = false;
  std::string listing;
  {
    // The archive layer is scoped to the listing and shut down before the previous folder is
    // restored.
    const GameArchivesInUse archives;
    listing = DumpGameInCurrentFolder(ok);
  }
  // The listing is printed after returning to the previous folder and is printed even when
  // something failed; only the exit code tells the two apart.
  std::filesystem::current_path(previous, error);
  std::fputs(listing.c_str(), stdout);
  return ok ? 0 : 1;
}
