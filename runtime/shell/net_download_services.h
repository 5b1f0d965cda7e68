// What the download needs of parts of the runtime that are not built yet (the global objects, the variable
// store, Game.ini, the play-time clock, error output and the library's waits). The start-up and the interpreter
// fill these in; tests put fakes here. Read on the main thread, except the worker's clock and sleep, which are
// set before any download starts and not changed while one runs.
#pragma once

#include <functional>
#include <string>

struct NetDownloadServices {
  bool testPlay = false;        // TestPlay
  std::string exeFolder;        // ExeFolder, ending in "/"
  std::string dataFolderPath;   // DataFolderPath, ending in "/"
  std::string localeName;       // the game's character set as a locale name ("jpn_jpn.932")
  std::string proxyHost;        // Game.ini "Proxy": "NO" direct, empty the environment's proxy
  std::string proxyPort;        // Game.ini "ProxyPort"
  std::function<int()> playTimeSeconds;                              // the system state's play time
  std::function<void(int, const std::string&)> setStringVariable;   // SetStringVariable(id, text, 0)
  std::function<void(const std::string&, const std::string&, const std::string&)> showErrorMessage;
  std::function<std::string()> eventLocationText;                    // GetEventLocationText
  std::function<void(int)> waitMilliSeconds;   // the main thread's wait, which pumps messages (milliseconds)
  std::function<void(int)> workerSleep;        // the worker's plain sleep, no pumping (milliseconds)
  std::function<int()> milliSecondTick;        // GetMilliSecondTick
};

// The process's table, filled with working defaults: the program's folder, "Data/" in it, code page 932,
// the environment's proxy, no string variables, the runtime's error output and real sleeps.
NetDownloadServices& NetDownloadServiceTable();
