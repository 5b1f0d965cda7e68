// zarv-game: the game runtime. Run it in the game's folder, which holds "Data/" or "Data.zarv":
//   zarv-game [Test_Of_Main] [-f FOLDER] [Use_Debug_Window]
// `zarv-game --help` describes the arguments and the switches (usage_text.cpp); docs/running-games.md lists the
// switches for headless and scripted runs with examples:
//   ZARV_GAME_FRAMES=N        runs N frames of the map scene and then ends as if the window had been closed (with
//                             SDL_VIDEODRIVER=offscreen or dummy for a run without a display); at the end, on
//                             whatever road, "zarv-game: played F of N frames" on standard error tells how many
//                             frames ran, fewer than N when the game ended first.
//   ZARV_DUMP_VARIABLES=FILE  writes the event variables and the characters' state to FILE as text at the end.
//   ZARV_GAME_INPUT=FILE      a key script: lines "FRAME KEY down|up" ('#' starts a comment), KEY a DirectInput
//                             key code (28 Enter, 1 Escape, 200 up, 208 down, 203 left, 205 right) or an SDL key
//                             name ("Return", "Up", "Z"). Each change goes in as an SDL key event before the
//                             input poll of that frame (frames count from 1), so it takes the way a real key takes.
//   ZARV_GAME_KEYS="F:K[+K...],..."  the short form: keys K held during frame F only (down at F, up at F + 1).
//   ZARV_GAME_CAPTURE="F,F,..."  writes the drawn screen of those frames as PNG files "frame_FFFFF.png" into
//                             ZARV_GAME_CAPTURE_DIR (the game folder by default).
//   ZARV_GAME_FIXED_TIME=SECONDS  a clock taken from the frame count: the library's clocks start at 0 and move
//                             only as far as the frame pacing waits, the calendar stands at SECONDS since the epoch,
//                             and the random generator starts from ZARV_GAME_SEED (1 by default), so
//                             two runs of one script give the same frames and saves, at full speed (the
//                             present does not wait for the display's blank). A load sets the generator to the
//                             seed its save holds, which the game itself does not do, so that the loaded game
//                             draws the numbers the saved one would have drawn, whatever was played before it.
//   ZARV_GAME_FRAME_FILE=FILE  with ZARV_GAME_FRAMES, saves the last drawn frame to FILE as BMP.
//   ZARV_GAME_SAVE_AFTER_LOAD=N  right after a load command's save was applied, saves the running game to slot N
//                             through the game's own save (as command 220 does), before anything of it moves.
//   ZARV_GAME_SCRIPT="POLL:ACTION,..."  keys and debug actions at given input polls (scripted_play.h).
//   ZARV_DUMP_SOUND_HANDLES=FILE  with ZARV_GAME_FRAMES, writes the live "Sound" handles before the first frame and
//                             after the last one, and how many of them the sound manager keeps, then the frames
//                             the audio device filled in because the play thread was late, and how much sound the
//                             device took against the time that passed, when each frame began, and each sound
//                             call of the game with the device frame from which the output heard it
//                             (sound_handle_dump.h).
// A run with scripted keys takes its window as active whatever the desktop says: nobody can click an offscreen
// window.
#include "library/graphics/graph_save.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/windows/wasapi_output.h"
#include "library/window/window.h"
#include "platform/include/win_audio.h"
#include "platform/include/win_input.h"
#include "runtime/game/frame_count_clock.h"
#include "runtime/game/game_main.h"
#include "runtime/game/game_thread.h"
#include "runtime/game/input_devices.h"
#include "runtime/game/interpreter_host.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/map_services.h"
#include "runtime/save/save_manager.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/shell/game_random.h"
#include "runtime/sound/midi_binding.h"
#include "runtime/sound/sound_library_calls.h"
#include "data_folder_hint.h"
#include "scripted_play.h"
#include "sound_handle_dump.h"
#include "usage_text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// ---- The clock taken from the frame count -------------------------------------------------------------------

bool FixedClock = false;
int32_t FixedSeed = 1;

void PrepareGameThread() {
  if (!FixedClock) return;
  InstallFrameCountClock();
  GameRandom(kGameRandomSetSeed, FixedSeed);
}

// ---- Scripted keys -------------------------------------------------------------------------------------------

struct KeyChange {
  int keyCode;  // DirectInput key code
  bool down;
};
// The key changes before each frame's poll.
std::map<int, std::vector<KeyChange>> KeyScript;

// The DirectInput key code of a key given by code or by SDL key name; 0 for no key.
int KeyCodeOf(const std::string& key) {
  if (key.empty()) return 0;
  if (key.find_first_not_of("0123456789") != std::string::npos) return PlatformKeyCodeFromName(key.c_str());
  const int code = std::atoi(key.c_str());
  return code > 0 && code < 256 ? code : 0;
}

// "F:K+K,F:K": keys held for the one frame F. A malformed entry is skipped.
void ReadShortKeyScript(const std::string& script) {
  std::map<int, std::set<int>> held;
  std::stringstream entries(script);
  for (std::string entry; std::getline(entries, entry, ',');) {
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) continue;
    const int frame = std::atoi(entry.substr(0, colon).c_str());
    std::stringstream keys(entry.substr(colon + 1));
    for (std::string key; std::getline(keys, key, '+');) {
      const int keyCode = KeyCodeOf(key);
      if (frame > 0 && keyCode > 0) held[frame].insert(keyCode);
    }
  }
  for (const auto& [frame, keys] : held) {
    const auto next = held.find(frame + 1);
    for (int keyCode : keys) {
      const auto previous = held.find(frame - 1);
      if (previous == held.end() || previous->second.count(keyCode) == 0) KeyScript[frame].push_back({keyCode, true});
      if (next == held.end() || next->second.count(keyCode) == 0) KeyScript[frame + 1].push_back({keyCode, false});
    }
  }
}

// Lines "FRAME KEY down|up"; false (with a message naming the line) for a line that says something else.
bool ReadKeyScriptFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "zarv-game: the key script %s cannot be read\n", path.c_str());
    return false;
  }
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string frameText, key, change, extra;
    if (!(fields >> frameText)) continue;
    fields >> key >> change;
    const int frame = std::atoi(frameText.c_str());
    const int keyCode = KeyCodeOf(key);
    if (frame <= 0 || keyCode <= 0 || (change != "down" && change != "up") || (fields >> extra)) {
      std::fprintf(stderr, "zarv-game: %s:%d: expected \"FRAME KEY down|up\"\n", path.c_str(), lineNumber);
      return false;
    }
    KeyScript[frame].push_back({keyCode, change == "down"});
  }
  return true;
}

void FeedScriptedKeys(int frame) {
  const auto changes = KeyScript.find(frame);
  if (changes == KeyScript.end()) return;
  for (const KeyChange& change : changes->second) {
    PlatformPushKeyEvent(GetMainWindowHwnd(), change.keyCode, change.down ? 1 : 0);
  }
}

// ---- Captures ------------------------------------------------------------------------------------------------

std::set<int> CaptureFrames;
std::string CaptureFolder = ".";
// ZARV_GAME_FRAME_FILE: the last frame of a run with a frame limit, as BMP.
std::string LastFrameFile;

void CaptureFrame(int frame) {
  if (!LastFrameFile.empty() && frame == HeadlessFrameLimit) {
    SaveDrawTargetToFile(0, 0, ScreenWidth, ScreenHeight, LastFrameFile.c_str(), GRAPH_SAVE_BMP, 0, 0, 0);
  }
  if (CaptureFrames.count(frame) == 0) return;
  char name[32];
  std::snprintf(name, sizeof(name), "frame_%05d.png", frame);
  const std::string path = CaptureFolder + "/" + name;
  if (SaveDrawTargetToFile(0, 0, GameScreenWidth(), GameScreenHeight(), path.c_str(), GRAPH_SAVE_PNG, 0, 0, -1) != 0) {
    std::fprintf(stderr, "zarv-game: frame %d could not be written to %s\n", frame, path.c_str());
  }
}

// ---- A save right after a load --------------------------------------------------------------------------------

int SaveAfterLoadSlot = 0;

void AfterLoad(int frame) {
  if (FixedClock) GameRandom(kGameRandomSetSeed, VariableStore.savedRandomSeed);
  if (SaveAfterLoadSlot > 0 && !SaveGame(SaveAfterLoadSlot, true, kDefaultSavePrefix)) {
    std::fprintf(stderr, "zarv-game: the save after the load of frame %d to slot %d failed\n", frame, SaveAfterLoadSlot);
  }
}

// ---- Sound handles -------------------------------------------------------------------------------------------

std::string SoundHandleDumpPath;
int SoundHandlesAtStart = 0;
// When each frame's input was read, in milliseconds from the first frame's: where a loaded machine held the game
// up and the frames then caught up, their counts no longer tell time.
std::vector<long long> FrameStartMilliseconds;

// The frame under way and the sound calls made in it, with where the output heard them.
int CurrentFrame = 0;
std::vector<SoundCallRecord> SoundCalls;
const std::chrono::steady_clock::time_point& FirstFrameStart() {
  static const std::chrono::steady_clock::time_point first = std::chrono::steady_clock::now();
  return first;
}

long long MicrosecondsSinceFirstFrame() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now() - FirstFrameStart()).count();
}

long long DeviceFramesTaken() {
  uint64_t position = 0;
  return GetOutputClockPosition(&position, nullptr) == 0 ? static_cast<long long>(position) : -1;
}

// A call that started or stopped a buffer moved the mixer's mark; one that found nothing to do left it unset.
constexpr uint64_t kNoMixChange = ~uint64_t{0};
// The library reads the device's frames together with the mixer's position, under the mix lock: read here, before
// or after the call, a thread held up between the read and the call would make the mixer look ahead of or behind
// the device by however long it was held.
void RecordMixCall(const char* call, int handle) {
  const uint64_t mixed = MixPositionOfLastStartOrStop.exchange(kNoMixChange);
  if (mixed == kNoMixChange) return;
  // The device's frames begin with the one silent buffer the output queued before the mixer's first.
  SoundCalls.push_back({CurrentFrame, MicrosecondsSinceFirstFrame(), call, handle,
                        static_cast<long long>(mixed + GetWasapiBufferFrames()),
                        static_cast<long long>(DeviceFramesAtLastStartOrStop.load())});
}

int (*LibraryPlaySoundHandle)(int, int, int) = nullptr;
int (*LibraryStopSoundHandle)(int, int) = nullptr;
decltype(MidiPlayerBinding::GGS4SetMasterVolume) BoundMidiMasterVolume = nullptr;

int RecordedPlaySoundHandle(int handle, int playType, int restart) {
  MixPositionOfLastStartOrStop = kNoMixChange;
  const int result = LibraryPlaySoundHandle(handle, playType, restart);
  RecordMixCall("play", handle);
  return result;
}

int RecordedStopSoundHandle(int handle, int afterLoop) {
  MixPositionOfLastStartOrStop = kNoMixChange;
  const int result = LibraryStopSoundHandle(handle, afterLoop);
  RecordMixCall("stop", handle);
  return result;
}

// A handle's volume reaches the output with the mixer's next block; the device's frames at the call tell when.
int (*LibraryChangeSoundHandleVolume)(int, int) = nullptr;
int RecordedChangeSoundHandleVolume(int volume, int handle) {
  const int result = LibraryChangeSoundHandleVolume(volume, handle);
  SoundCallRecord call{CurrentFrame, MicrosecondsSinceFirstFrame(), "volume", handle, -1, DeviceFramesTaken()};
  call.volume = volume;
  SoundCalls.push_back(call);
  return result;
}

int RecordedMidiMasterVolume(int volumeDb) {
  const int result = BoundMidiMasterVolume(volumeDb);
  SoundCalls.push_back({CurrentFrame, MicrosecondsSinceFirstFrame(), "midi-volume", volumeDb, -1, DeviceFramesTaken()});
  return result;
}

// From the first frame on, once the game has bound its MIDI player.
void RecordSoundCalls() {
  RecordDeviceFramesAtStartOrStop = true;
  LibraryPlaySoundHandle = GameSoundCalls.PlaySoundHandle;
  LibraryStopSoundHandle = GameSoundCalls.StopSoundHandle;
  GameSoundCalls.PlaySoundHandle = &RecordedPlaySoundHandle;
  GameSoundCalls.StopSoundHandle = &RecordedStopSoundHandle;
  LibraryChangeSoundHandleVolume = GameSoundCalls.ChangeSoundHandleVolume;
  GameSoundCalls.ChangeSoundHandleVolume = &RecordedChangeSoundHandleVolume;
  if (GetMidiPlayer().GGS4SetMasterVolume) {
    BoundMidiMasterVolume = GetMidiPlayer().GGS4SetMasterVolume;
    GetMidiPlayer().GGS4SetMasterVolume = &RecordedMidiMasterVolume;
  }
}

void DumpSoundHandles() {
  std::ofstream out(SoundHandleDumpPath, std::ios::binary);
  out << SoundHandleDumpLine(SoundHandlesAtStart, LiveSoundHandleCount(), SoundHandlesHeldByManager());
  out << FilledInDumpLine(PlatformAudioFramesFilledIn());
  uint64_t output = 0, wall = 0;
  PlatformAudioOutputClock(&output, &wall);
  out << OutputClockDumpLine(output, wall);
  out << FrameStartsDumpLine(FrameStartMilliseconds);
  out << SoundCallDumpLines(SoundCalls);
  if (!out) {
    std::fprintf(stderr, "zarv-game: the sound handles could not be written to %s\n", SoundHandleDumpPath.c_str());
  }
}

// ---- The frame hooks: each switch does its part, and does nothing when it is not set --------------------------

void BeforeInput(int frame) {
  if (frame == 1 && !SoundHandleDumpPath.empty()) {
    SoundHandlesAtStart = LiveSoundHandleCount();
    RecordSoundCalls();
  }
  if (!SoundHandleDumpPath.empty()) {
    CurrentFrame = frame;
    FrameStartMilliseconds.push_back(MicrosecondsSinceFirstFrame() / 1000);
  }
  FeedScriptedKeys(frame);
}

// ---- What the run did, told at its end ------------------------------------------------------------------------

// The map-scene frames that ran to their end; the game thread writes it, and the process ends on that thread.
int FramesPlayed = 0;
std::string CommandLine;

// Runs at the process's end, whichever road leads there (the frame budget, the game's own end, a signal, a failed
// start): the frame count of a run with a budget, so that a game that ended early does not pass for a whole run;
// and, when no frame ran because there was no game data, how the game and data folders are meant to be given.
void TellHowTheRunEnded() {
  if (FramesPlayed == 0) {
    std::error_code error;
    const std::string hint = DataFolderHint(std::filesystem::current_path(error).string(), CommandLine);
    if (!hint.empty()) std::fputs(hint.c_str(), stderr);
  }
  if (HeadlessFrameLimit > 0) std::fprintf(stderr, "zarv-game: played %d of %d frames\n", FramesPlayed, HeadlessFrameLimit);
  std::fflush(stderr);
}

void AfterFrame(int frame) {
  FramesPlayed = frame;
  CaptureFrame(frame);
  if (frame == HeadlessFrameLimit && !SoundHandleDumpPath.empty()) DumpSoundHandles();
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kZarvGameUsage, stdout);
      return 0;
    }
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  CommandLine = commandLine;
  if (const char* frames = std::getenv("ZARV_GAME_FRAMES")) HeadlessFrameLimit = std::atoi(frames);
  if (const char* dump = std::getenv("ZARV_DUMP_VARIABLES")) VariableDumpPath = dump;
  if (const char* keys = std::getenv("ZARV_GAME_KEYS")) ReadShortKeyScript(keys);
  if (const char* input = std::getenv("ZARV_GAME_INPUT")) {
    if (!ReadKeyScriptFile(input)) return 2;
  }
  if (const char* time = std::getenv("ZARV_GAME_FIXED_TIME")) {
    FixedClock = true;
    HeadlessClockSeconds = std::atoll(time);
    if (const char* seed = std::getenv("ZARV_GAME_SEED")) FixedSeed = std::atoi(seed);
  }
  if (const char* frames = std::getenv("ZARV_GAME_CAPTURE")) {
    std::stringstream list(frames);
    for (std::string frame; std::getline(list, frame, ',');) {
      if (std::atoi(frame.c_str()) > 0) CaptureFrames.insert(std::atoi(frame.c_str()));
    }
    if (const char* folder = std::getenv("ZARV_GAME_CAPTURE_DIR")) CaptureFolder = folder;
  }
  if (std::getenv("ZARV_GAME_KEYS") || std::getenv("ZARV_GAME_INPUT")) InputDevices.isWindowActive = [] { return 1; };
  if (const char* frame = std::getenv("ZARV_GAME_FRAME_FILE")) LastFrameFile = frame;
  if (const char* slot = std::getenv("ZARV_GAME_SAVE_AFTER_LOAD")) {
    SaveAfterLoadSlot = std::atoi(slot);
    if (SaveAfterLoadSlot < 1) {
      std::fprintf(stderr, "zarv-game: ZARV_GAME_SAVE_AFTER_LOAD needs a slot of 1 or more\n");
      return 2;
    }
  }
  if (const char* dump = std::getenv("ZARV_DUMP_SOUND_HANDLES")) SoundHandleDumpPath = dump;
  InstallScriptedPlay();
  HeadlessHooks = {BeforeInput, AfterFrame, AfterLoad};
  std::atexit(TellHowTheRunEnded);

  const int exitCode = RunGameOnItsThread(commandLine, PrepareGameThread);
  if (exitCode < 0) {
    std::fprintf(stderr, "zarv-game: the main thread could not be started\n");
    return 1;
  }
  return exitCode;
}
