/*
 * Connects the event interpreter to the shell. ShellInterpreterHost answers the interpreter's seam
 * calls by reading and writing the environment record, the system state, the clock, the random
 * generator, the debug log and the download worker, and InstallInterpreterHost hands one static
 * instance of it to the interpreter. The frame's start tick is kept here so that the seam can
 * report it. WriteVariableDump writes a text snapshot of variables, databases, map events, the
 * player and system values to the path taken from the environment, so that headless runs can
 * compare them.
 */
#include "runtime/game/interpreter_host.h"
#include "runtime/data/database_model.h"

#include "runtime/map/map_state.h"

#include "library/core/clock.h"
#include "library/graphics/graph_transfer.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "runtime/shell/debug_log_window.h"
#include "runtime/game/game_environment.h"
#include "runtime/game/game_ini.h"
#include "runtime/game/live_player.h"
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/game/system_variable_host.h"
#include "runtime/game/transition_command.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/system_variables.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/error_output.h"
#include "runtime/shell/game_random.h"
#include "runtime/shell/net_download.h"
#include "library/graphics/graph_save.h"
#include "runtime/game/program_restart.h"
#include "runtime/map/map_services.h"
#include "runtime/save/save_commands.h"

#include <cstdio>

// While this is empty, the dump is off and WriteVariableDump returns at once.
std::string VariableDumpPath;

namespace {

// MarkInterpreterFrameStart sets this at each frame's start, and it is 0 before the first frame.
// FrameStartTick reports it beside NowTick so that the interpreter can measure how long the
// current frame has run.
uint64_t FrameStartMicroseconds = 0;

class ShellInterpreterHost : public SystemValuesHost {
 public:
  int32_t SceneMode() override { return Environment.sceneMode; }
  void SetSceneMode(int32_t mode) override { Environment.sceneMode = mode; }
  bool RestartPending() override { return Environment.RestartPending != 0; }
  bool TransitionWaitRunning() override { return ::TransitionWaitRunning(); }
  // Both ticks are microseconds from the same library clock, so NowTick minus FrameStartTick is
  // the frame's elapsed time so far.
  int64_t FrameStartTick() override { return static_cast<int64_t>(FrameStartMicroseconds); }
  int64_t NowTick() override { return static_cast<int64_t>(GetMicroSecondTick()); }
  int32_t NextRandom() override { return GameRandom(kGameRandomNext); }
  int32_t RandomSeed() override { return GameRandom(kGameRandomReadSeed); }
  void ProcessWindowMessages() override { ::ProcessWindowMessages(); }
  void SetWindowTitle(const std::string& title) override { SetMainWindowTitle(title.c_str()); }
  // Both settings must be at least 1: clipboard use as a whole, and message texts sent to it.
  bool MessageTextsToClipboard() override { return ClipboardUse >= 1 && MessageTextToClipboard >= 1; }
  bool DebugLogOpen() override { return DebugLogWindowOpen != 0; }
  void AppendDebugLog(const std::string& line) override {
    // With no appender installed, the line is dropped.
    if (ErrorOutput.appendDebugLog != nullptr) ErrorOutput.appendDebugLog(line);
  }
  void ClearDebugLog() override {
    DebugLogText.clear();
    DebugLogRefreshPending = 1;
  }
  bool LoadedThisFrame() override { return SaveLoadedThisFrame; }
  bool StartDownload(const Interpreter_DownloadRequest& r) override {
    // Only a running download makes the command's "not ended" message; the shell reports its other refusals
    // itself (and ends the ticket with them).
    if (NetDownload.active) return false;
    StartNetDownload(r.url.c_str(), r.target.c_str(), r.textOnly, r.resultVariable, r.waitTicket, r.post,
                     r.body.c_str(), r.convert);
    return true;
  }
  // System variables 43-48 and 51 mirror the worker's progress; -1 written to 48 stops the transfer.
  int32_t DownloadFigure(int32_t number) override { return NetDownloadSystemValue(number); }
  void AbortDownload() override { AbortNetDownload(); }
  void RestartProgram() override { ::RestartProgram(); }
  void SaveScreenAsJpeg(const std::string& fileName) override {
    // Quality 95, sampling option 1.
    SaveDrawTargetAsJpeg(0, 0, GameScreenWidth(), GameScreenHeight(), fileName.c_str(), 95, 1);
  }
  // The per-tile picture table: names with lists A and B (first cell, frames) and D and E (the picture's cells
  // across and down); list C is the tile renderer's own.
  void ResetTilePictures() override {
    SystemState.tileNames.clear();
    SystemState.tileListA.clear();
    SystemState.tileListB.clear();
    SystemState.tileListD.clear();
    SystemState.tileListE.clear();
  }
  // valueC is stored in list D and valueD in list E, because list C belongs to the tile renderer
  // and is not held here.
  void SetTilePicture(int32_t entry, const std::string& fileName, int32_t valueA, int32_t valueB, int32_t valueC,
                      int32_t valueD) override {
    const size_t at = static_cast<size_t>(entry);
    // An entry past the end grows all five lists together, filling names with "" and numbers with
    // 0, so they keep one length; for example, entry 7 on lists of 3 makes them 8 long, with
    // entries 3 to 6 empty.
    if (at >= SystemState.tileNames.size()) {
      SystemState.tileNames.resize(at + 1);
      SystemState.tileListA.resize(at + 1, 0);
      SystemState.tileListB.resize(at + 1, 0);
      SystemState.tileListD.resize(at + 1, 0);
      SystemState.tileListE.resize(at + 1, 0);
    }
    SystemState.tileNames[at] = fileName;
    SystemState.tileListA[at] = valueA;
    SystemState.tileListB[at] = valueB;
    SystemState.tileListD[at] = valueC;
    SystemState.tileListE[at] = valueD;
    // Any change to a tile picture asks for the tiles to be refreshed.
    Environment.TileRefreshRequested = 1;
  }
};

ShellInterpreterHost Host;

}  // namespace

// Host is a namespace-scope static, so the pointer given to the seam stays valid while the program
// runs.
void InstallInterpreterHost() {
  InstallHostSeam(&Host);
  InstallInterpreterServices();
}

void MarkInterpreterFrameStart() { FrameStartMicroseconds = GetMicroSecondTick(); }

void UpdateMainInterpreter() { SystemState.mainInterpreter.Update(); }

void ResetMainInterpreter() { SystemState.mainInterpreter.Reset(true); }

// The whole store is replaced by a default-built one before Reset, so no value from the previous
// game is carried over.
void ResetVariableStore() {
  VariableStore = Game_VariableStore();
  VariableStore.Reset();
}

void WriteVariableDump() {
  if (VariableDumpPath.empty()) return;
  // When the file cannot be opened, nothing is written and no error is reported.
  if (FILE* file = std::fopen(VariableDumpPath.c_str(), "wb")) {
    // The variable store's own dump comes first, then the sections appended below, in a fixed
    // order.
    std::string text = DumpVariableStore(VariableStore);
    // The variable database's cells, which the event commands write as they write variables.
    for (size_t type = 0; type < VariableDatabase.tables.size(); ++type) {
      const Game_DatabaseTable& table = VariableDatabase.tables[type];
      const int32_t t = static_cast<int32_t>(type);
      // Every int or string cell is written, zeros and empty strings included, unlike the user
      // database below.
      for (int32_t row = 0; row < static_cast<int32_t>(table.rows.size()); ++row) {
        for (size_t item = 0; item < table.itemCodes.size(); ++item) {
          const int32_t i = static_cast<int32_t>(item);
          const std::string cell = "database " + std::to_string(type) + " " + std::to_string(row) + " " +
                                   std::to_string(item) + " = ";
          // Items whose code is neither an int nor a string code are skipped.
          if (IsDatabaseIntCode(table.itemCodes[item])) {
            text += cell + std::to_string(GetDatabaseInt(VariableDatabase, t, row, i)) + "\n";
          } else if (IsDatabaseStringCode(table.itemCodes[item])) {
            text += cell + "\"" + GetDatabaseString(VariableDatabase, t, row, i) + "\"\n";
          }
        }
      }
    }
    // The current map's events, for runs that check where the events went and which page they took.
    for (const Game_Event& event : MapState.events) {
      // For example: "event 3 12 page 1 at 10 14 facing 2", meaning map 3, event 12, page index 1.
      text += "event " + std::to_string(MapState.mapId) + " " + std::to_string(event.id) + " page " +
              std::to_string(event.pageIndex) + " at " + std::to_string(event.x) + " " + std::to_string(event.y) +
              " facing " + std::to_string(event.direction) + "\n";
    }
    // The player: the map, half-cell position and direction a save would record.
    const Game_Player& player = PlayerCharacter();
    text += "player " + std::to_string(MapState.mapId) + " at " + std::to_string(player.x) + " " +
            std::to_string(player.y) + " facing " + std::to_string(player.direction) + "\n";
    // Every system variable and system string as the event commands read them (numbers without meaning read -1
    // and "").
    for (int32_t n = 0; n <= kLastSystemVariable; ++n) {
      // Numbers 0 through kLastSystemVariable inclusive, each read through the same getter the
      // commands use.
      text += "system " + std::to_string(n) + " = " + std::to_string(GetSystemVariable(n)) + "\n";
    }
    for (int32_t n = 0; n <= kLastSystemString; ++n) {
      text += "system string " + std::to_string(n) + " = \"" + GetSystemString(n) + "\"\n";
    }
    // The user database's cells that hold something (a number other than 0, a string that is not empty).
    for (size_t type = 0; type < UserDatabase.tables.size(); ++type) {
      const Game_DatabaseTable& table = UserDatabase.tables[type];
      const int32_t t = static_cast<int32_t>(type);
      for (int32_t row = 0; row < static_cast<int32_t>(table.rows.size()); ++row) {
        for (size_t item = 0; item < table.itemCodes.size(); ++item) {
          const int32_t i = static_cast<int32_t>(item);
          const std::string cell = "user database " + std::to_string(type) + " " + std::to_string(row) + " " +
                                   std::to_string(item) + " = ";
          if (IsDatabaseIntCode(table.itemCodes[item])) {
            const int32_t value = GetDatabaseInt(UserDatabase, t, row, i);
            // A cell holding 0 writes no line, so a missing line reads as 0, and likewise as ""
            // for strings.
            if (value != 0) text += cell + std::to_string(value) + "\n";
          } else if (IsDatabaseStringCode(table.itemCodes[item])) {
            const std::string value = GetDatabaseString(UserDatabase, t, row, i);
            if (!value.empty()) text += cell + "\"" + value + "\"\n";
          }
        }
      }
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}
