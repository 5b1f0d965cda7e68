/*
 * Builds the process's single service table on first use, filled with working defaults that the
 * start-up and the interpreter may replace.
 */
#include "runtime/shell/net_download_services.h"

#include "runtime/services/error_output.h"
#include "runtime/services/path_helpers.h"

#include <chrono>
#include <thread>

namespace {

NetDownloadServices MakeDefaults() {
  NetDownloadServices s;
  s.exeFolder = GetExeFolderUtf8();
  s.dataFolderPath = s.exeFolder + "Data/";
  s.localeName = "jpn_jpn.932";
  s.proxyHost.clear();  // Game.ini's default: the environment's proxy settings
  s.playTimeSeconds = [] { return 0; };
  s.setStringVariable = [](int, const std::string&) {};
  s.showErrorMessage = [](const std::string& a, const std::string& b, const std::string& c) {
    ShowErrorMessage(a, b, c);
  };
  s.eventLocationText = [] { return std::string(); };
  s.waitMilliSeconds = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  s.workerSleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // steady_clock never goes back when the wall clock changes; the count is cut to an int.
  s.milliSecondTick = [] {
    using namespace std::chrono;
    return static_cast<int>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  return s;
}

}  // namespace

NetDownloadServices& NetDownloadServiceTable() {
  // A function-local static, built once on the first call, which C++ makes thread-safe.
  static NetDownloadServices table = MakeDefaults();
  return table;
}
