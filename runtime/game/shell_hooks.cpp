/*
 * Points the shell's fields at the game's live storage, so the shell reads and writes the same
 * environment, interpreter-frame and settings values the game uses. It also gives the shell
 * callbacks for input polling, graphics reload, mouse confinement and the test-play data reload,
 * which is assembled here from the common-event, database and main-interpreter resets.
 */
#include "runtime/game/shell_hooks.h"

#include "runtime/data/database_files.h"
#include "runtime/data/database_name_maps.h"
#include "runtime/game/common_event_reload.h"
#include "runtime/game/game_environment.h"
#include "runtime/game/game_ini.h"
#include "runtime/game/game_main.h"
#include "runtime/game/game_sound.h"
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/game/interpreter_host.h"
#include "runtime/input/input_state.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/map/map_state.h"
#include "runtime/shell/shell_host.h"

namespace {

void ReloadDataForTestPlay() {
  // A fresh hooks record is built on each call; ReloadGameDataForTestPlay decides when each hook
  // runs.
  TestPlayReloadHooks hooks;
  hooks.reloadCommonEvents = ReloadCommonEventFile;
  hooks.reloadDatabases = [] {
    // The name maps are rebuilt right after the load so that they match the new databases.
    LoadAllDatabases(true);
    RebuildDatabaseNameMaps();
  };
  hooks.resetMainInterpreter = ResetMainInterpreter;
  ReloadGameDataForTestPlay(hooks);
}

}  // namespace

void InstallShellHooks() {
  Shell.sceneMode = &Environment.sceneMode;
  Shell.restartPending = &Environment.RestartPending;
  Shell.statusLineMode = &Environment.StatusLineMode;
  Shell.blankScreenRequested = &Environment.blankScreenRequested;
  Shell.cursorLock = &Environment.cursorLock;
  Shell.confineMouse = &Environment.confineMouse;
  Shell.choiceValue = &Environment.choiceValue;
  // These three take the member's value rather than its address.
  Shell.choiceStrings = Environment.choiceStrings;
  Shell.stepCounter = &InterpreterFrame.stepCounter;
  Shell.updateTimes = Environment.UpdateTimes;
  Shell.drawDuration = &Environment.DrawDuration;
  Shell.soundRowLimit = Environment.soundRowLimit;
  Shell.windowModeFlag = &WindowModeFlag;
  Shell.screenShotKeyEnabled = &ScreenShotKeyEnabled;
  Shell.resetKeyEnabled = &ResetKeyEnabled;
  Shell.selectedTextToClipboardF2 = &SelectedTextToClipboardF2;
  Shell.clipboardUse = &ClipboardUse;
  Shell.confineMouseSetting = [](int setting) { Environment.ConfineMouse(setting); };
  Shell.pollInput = PollInput;
  Shell.reloadGameGraphics = ReloadGameGraphics;
  Shell.reloadGameDataForTestPlay = ReloadDataForTestPlay;
}
