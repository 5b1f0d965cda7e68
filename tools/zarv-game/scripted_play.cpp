/*
 * Drives the game from the ZARV_GAME_SCRIPT environment variable. InstallScriptedPlay parses
 * comma-separated "POLL:ACTION" entries into a multimap and replaces the input devices'
 * window-active query with ScriptedStep. Each call to the step releases the keys pressed at the
 * previous poll, advances the shared poll counter and runs every action scheduled for the new
 * number, so a scripted key stays down for one poll. Actions push key and focus events, raise an
 * error dialog, click its save button, lose the Direct3D 9 devices or append window and dialog
 * state to script_dump.txt. SYSRQ also starts a detached thread that releases the key and presses
 * RETURN on a timer.
 */
#include "scripted_play.h"

#include "library/window/window.h"
#include "library/window/window_style.h"
#include "platform/include/win_d3d9.h"
#include "platform/include/win_input.h"
#include "platform/include/win_user.h"
#include "runtime/game/input_devices.h"
#include "runtime/services/error_output.h"
#include "runtime/shell/debug_log_window.h"
#include "runtime/shell/function_keys.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Maps a poll number to its actions; entries that share a number run in the order they were given.
std::multimap<int, std::string> Script;
std::vector<int> ReleaseNext;  // key codes pressed at the previous poll
// The polls so far; the screenshot's helper thread reads it while the game waits.
std::atomic<int> Poll{0};

// An unknown name gives 0, which Run treats as no key at all.
int KeyCode(const std::string& name) {
  static const std::map<std::string, int> kCodes = {
      {"F2", 60}, {"F3", 61}, {"F4", 62},   {"F5", 63},      {"F7", 65},     {"F8", 66},
      {"F9", 67}, {"F11", 87}, {"F12", 88}, {"SYSRQ", 183}, {"RETURN", 28}, {"SHIFT", 42}};
  auto it = kCodes.find(name);
  return it == kCodes.end() ? 0 : it->second;
}

// The release is sent at the start of the next poll, in ScriptedStep.
void Press(int code) {
  PlatformPushKeyEvent(GetMainWindowHwnd(), code, 1);
  ReleaseNext.push_back(code);
}

void Dump() {
  // Opened for appending, so dumps pile up within a run and across runs, each starting with its
  // "poll N" line.
  std::FILE* file = std::fopen("script_dump.txt", "ab");
  if (!file) return;
  RECT game{}, dialog{};
  win::GetWindowRect(GetMainWindowHwnd(), &game);
  // An absent dialog is written as "dialog none".
  HWND box = win::FindWindowW(u"#32770", nullptr);
  RECT client{};
  win::GetClientRect(GetMainWindowHwnd(), &client);
  double scale = 1.0;
  GetWindowScaleRate(&scale, nullptr);
  std::vector<char> title(1024);
  const int titleLength = win::GetWindowTextA(GetMainWindowHwnd(), title.data(), static_cast<int>(title.size()));
  // Poll - 1 because ScriptedStep advances the counter before it runs the actions.
  std::fprintf(file, "poll %d\ngame %ld %ld %ld %ld\nmonitor %ld %ld %ld %ld\n", Poll - 1, static_cast<long>(game.left),
               static_cast<long>(game.top), static_cast<long>(game.right), static_cast<long>(game.bottom),
               static_cast<long>(StartupMonitorRect.left), static_cast<long>(StartupMonitorRect.top),
               static_cast<long>(StartupMonitorRect.right), static_cast<long>(StartupMonitorRect.bottom));
  std::fprintf(file, "client %ld %ld\nscale %.3f\nmaximized %d\ntitle %.*s\n", static_cast<long>(client.right - client.left),
               static_cast<long>(client.bottom - client.top), scale, MainWindowMaximized, titleLength > 0 ? titleLength : 0,
               title.data());
  if (box && win::GetWindowRect(box, &dialog)) {
    std::fprintf(file, "dialog %ld %ld %ld %ld\n", static_cast<long>(dialog.left), static_cast<long>(dialog.top),
                 static_cast<long>(dialog.right), static_cast<long>(dialog.bottom));
    std::vector<char> text(8192);
    // The log text is written raw, with its byte count on the line before it, so a reader can take
    // it without looking for an end mark.
    const int length = win::GetWindowTextA(win::GetDlgItem(box, kDebugLogViewId), text.data(), static_cast<int>(text.size()));
    std::fprintf(file, "text %d\n", length);
    std::fwrite(text.data(), 1, static_cast<size_t>(length), file);
    std::fprintf(file, "\nend\n");
  } else {
    std::fprintf(file, "dialog none\n");
  }
  std::fclose(file);
}

void Run(const std::string& action) {
  if (action == "error") {
    ShowErrorMessage("スクリプトのエラー報告", "detail of the report", "");
  } else if (action == "click") {
    PlatformClickDialogControl(win::FindWindowW(u"#32770", nullptr), kDebugLogSaveButtonId);
  } else if (action == "dump") {
    Dump();
  } else if (action == "lose-d3d9") {
    PlatformLoseDirect3D9Devices();
  } else if (action == "deactivate") {
    PlatformPushFocusLostEvent(GetMainWindowHwnd());
  } else if (action == "activate") {
    PlatformPushFocusEvent(GetMainWindowHwnd());
  } else if (action.rfind("SHIFT+", 0) == 0) {
    // "SHIFT+F5", for example, presses SHIFT and F5 in the same poll, and both are released
    // together at the next poll.
    Press(KeyCode("SHIFT"));
    Press(KeyCode(action.substr(6)));
  } else if (action == "SYSRQ") {
    Press(KeyCode(action));
    // The screenshot's notice waits until every key is up and then for a new press, inside this frame: a
    // player lets go of the key and presses one.
    std::thread([] {
      // The thread waits 400 ms before the key-up, records the poll 200 ms later, then sends
      // RETURN down and, 200 ms after that, RETURN up.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      PlatformPushKeyEvent(GetMainWindowHwnd(), KeyCode("SYSRQ"), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Where the game stands when the key comes: still at the poll that took the screenshot, if it waited.
      if (std::FILE* file = std::fopen("script_dump.txt", "ab")) {
        std::fprintf(file, "waiting poll %d\n", Poll.load() - 1);
        std::fclose(file);
      }
      PlatformPushKeyEvent(GetMainWindowHwnd(), KeyCode("RETURN"), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      PlatformPushKeyEvent(GetMainWindowHwnd(), KeyCode("RETURN"), 0);
    }).detach();
  } else if (int code = KeyCode(action)) {
    Press(code);
  }
}

// Each poll asks once whether the window is active, before it reads the keys: the script's step.
int ScriptedStep() {
  // On the very first poll a focus event is pushed before anything else.
  if (Poll == 0) PlatformPushFocusEvent(GetMainWindowHwnd());
  for (int code : ReleaseNext) PlatformPushKeyEvent(GetMainWindowHwnd(), code, 0);
  ReleaseNext.clear();
  // Post-increment, so the first call runs the actions for poll 0.
  const int poll = Poll++;
  auto range = Script.equal_range(poll);
  std::vector<std::string> actions;
  for (auto it = range.first; it != range.second; ++it) actions.push_back(it->second);
  for (const std::string& action : actions) Run(action);
  return LibraryInputDevices().isWindowActive();
}

}  // namespace

void InstallScriptedPlay() {
  const char* text = std::getenv("ZARV_GAME_SCRIPT");
  // When the variable is unset or empty, the normal window-active query stays in place.
  if (!text || !*text) return;
  std::string script = text;
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find(',', start);
    if (end == std::string::npos) end = script.size();
    const std::string entry = script.substr(start, end - start);
    const size_t colon = entry.find(':');
    // atoi reads the leading number, so "12:F5" schedules F5 at poll 12; an entry without a colon
    // is skipped, and a prefix that is not a number gives poll 0.
    if (colon != std::string::npos) Script.emplace(std::atoi(entry.c_str()), entry.substr(colon + 1));
    start = end + 1;
  }
  // Installed even when no entry was parsed, so polls are still counted.
  InputDevices.isWindowActive = ScriptedStep;
}
