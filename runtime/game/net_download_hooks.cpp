/*
 * Fills the download's service table with the game's folders, test-play flag, locale and proxy,
 * and with callbacks into the running game for play time, string variables, the event location and
 * the library's clock and waits. Plain settings are taken as they stand at the call, while the
 * callbacks read live state whenever the download calls them.
 */
#include "runtime/game/net_download_hooks.h"

#include "library/core/clock.h"
#include "runtime/data/character_set.h"
#include "runtime/data/game_folders.h"
#include "runtime/game/game_ini.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/shell/net_download_services.h"

void InstallNetDownloadServices() {
  NetDownloadServices& s = NetDownloadServiceTable();
  s.testPlay = TestPlay != 0;
  s.exeFolder = ExeFolder;
  s.dataFolderPath = DataFolderFullPath;
  s.localeName = GameLocaleName();
  s.proxyHost = ProxyHost;
  s.proxyPort = ProxyPort;
  // Play time is cut to whole seconds as an int.
  s.playTimeSeconds = [] { return static_cast<int>(SystemState.playTimeSeconds); };
  s.setStringVariable = [](int variable, const std::string& text) { SetStringVariable(variable, text); };
  s.eventLocationText = [] { return GetEventLocationText(); };
  // The main thread's waits pump the window's messages; the worker keeps its plain sleep.
  s.waitMilliSeconds = [](int milliSeconds) { WaitMilliSeconds(milliSeconds); };
  s.milliSecondTick = [] { return GetMilliSecondTick(); };
}
