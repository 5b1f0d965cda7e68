// zarv-game: the game runtime. Run it in the game's folder, which holds "Data/" or "Data.zarv":
//   zarv-game [Test_Of_Main] [-f FOLDER] [Use_Debug_Window]
// ZARV_GAME_FRAMES=N runs N frames of the map scene and then ends as if the window had been closed (with
// SDL_VIDEODRIVER=offscreen or dummy for a run without a display). ZARV_DUMP_VARIABLES=FILE writes the event
// variables to FILE as text when the game ends. ZARV_GAME_KEYS="F:K[+K...],..." holds the keys of scan codes K
// (28 Enter, 1 Escape, 200 up, 208 down, 203 left, 205 right) during the F-th frame's input poll, counting from 1,
// with the window taken as active: a run without a player answers the game's messages and choices.
// ZARV_GAME_FRAME_FILE=FILE saves the last frame of a run limited by ZARV_GAME_FRAMES to FILE as BMP.
// ZARV_GAME_SCRIPT plays keys and debug actions at given input polls (scripted_play.h).
#include "runtime/game/game_main.h"
#include "runtime/game/input_devices.h"
#include "runtime/game/interpreter_host.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "scripted_play.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct GameRun {
  std::string commandLine;
  int exitCode = 0;
};

void* RunGameThread(void* data) {
  auto* run = static_cast<GameRun*>(data);
  run->exitCode = RunGame(run->commandLine);
  return nullptr;
}

// The keys held at each poll, and the polls made so far.
std::map<int, std::vector<int>> ScriptedKeys;
int Polls = 0;

// "F:K+K,F:K": a malformed entry is skipped.
void ReadKeyScript(const std::string& script) {
  std::stringstream entries(script);
  for (std::string entry; std::getline(entries, entry, ',');) {
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) continue;
    const int poll = std::atoi(entry.substr(0, colon).c_str());
    std::stringstream keys(entry.substr(colon + 1));
    for (std::string key; std::getline(keys, key, '+');) {
      const int code = std::atoi(key.c_str());
      if (poll > 0 && code > 0 && code < 256) ScriptedKeys[poll].push_back(code);
    }
  }
  // Each poll asks whether the window is active once, before it reads the keys.
  InputDevices.isWindowActive = [] {
    ++Polls;
    return 1;
  };
  InputDevices.getAllKeyState = [](uint8_t* keys) {
    for (int i = 0; i < 256; ++i) keys[i] = 0;
    const auto held = ScriptedKeys.find(Polls);
    if (held != ScriptedKeys.end()) {
      for (int code : held->second) keys[code] = 1;
    }
    return 0;
  };
}

}  // namespace

int main(int argc, char** argv) {
  GameRun run;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) run.commandLine += ' ';
    run.commandLine += argv[i];
  }
  if (const char* frames = std::getenv("ZARV_GAME_FRAMES")) HeadlessFrameLimit = std::atoi(frames);
  if (const char* dump = std::getenv("ZARV_DUMP_VARIABLES")) VariableDumpPath = dump;
  if (const char* keys = std::getenv("ZARV_GAME_KEYS")) ReadKeyScript(keys);
  if (const char* frame = std::getenv("ZARV_GAME_FRAME_FILE")) HeadlessFrameFile = frame;
  InstallScriptedPlay();

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kMainThreadStackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, RunGameThread, &run) != 0) {
    std::fprintf(stderr, "zarv-game: the main thread could not be started\n");
    return 1;
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  return run.exitCode;
}
