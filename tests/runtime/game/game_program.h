// The zarv-game program that the run tests start: the one ZARV_GAME_PROGRAM names when it is set (scripts/asan-play
// runs the tests against the address- and undefined-behaviour-checked build's program so), else this build's own;
// and what every run test does around it: a fresh game folder, the run in it, the files it leaves, its frames.
#pragma once

#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"
#include "library/image/image_load.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

inline std::filesystem::path GameProgram() {
  if (const char* program = std::getenv("ZARV_GAME_PROGRAM"); program != nullptr && *program != '\0') return program;
  return std::filesystem::path(ZARV_BINARY_DIR) / "tools" / "zarv-game" / "zarv-game";
}

// A new empty folder in the system's temporary folder, `prefix` followed by a random number; the test removes it.
inline std::filesystem::path NewRunFolder(const std::string& prefix) {
  std::random_device rd;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / (prefix + std::to_string(rd()));
  std::filesystem::create_directories(folder);
  return folder;
}

// A file's bytes; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The end of a file: its last `maxLines` lines, and of those at most the last `maxBytes` bytes, cut at a line's
// start; "(not there)" when the file cannot be read. A game that died in a loop may leave a log of many megabytes,
// and a failure message has to stay readable.
inline std::string FileTail(const std::filesystem::path& path, size_t maxLines = 200, size_t maxBytes = 16 * 1024) {
  if (!std::ifstream(path, std::ios::binary)) return "(not there)\n";
  const std::string text = ReadBytes(path);
  size_t from = 0;
  if (text.size() > maxBytes) {
    from = text.size() - maxBytes;
    // Within a line (maybe within a character): from the next line on.
    if (text[from - 1] != '\n') {
      const size_t next = text.find('\n', from);
      from = next == std::string::npos ? text.size() : next + 1;
    }
  }
  size_t lines = 0;
  for (size_t at = text.size(); at > from; --at) {
    // The last line counts whether or not a line feed ends it.
    if (text[at - 1] == '\n' && at != text.size() && ++lines == maxLines) {
      from = at;
      break;
    }
  }
  std::string tail = text.substr(from);
  if (from > 0) tail.insert(0, "[... " + std::to_string(from) + " bytes before]\n");
  if (!tail.empty() && tail.back() != '\n') tail += '\n';
  return tail;
}

// Whether a status of RunGameProgram says the game died: killed by a signal (the shell answers 128 and the
// signal's number; the time limit kills with SIGKILL, 137) or not ended normally at all (-1). The game itself
// ends with statuses below 128.
inline bool GameDied(int status) { return status < 0 || status >= 128; }

// What the run folder keeps of a game that died: the ends of its standard error and of the library's log, so that
// a failure seen once (a crash, a hang the time limit ended) shows where the game was.
inline std::string DiedGameReport(const std::filesystem::path& folder, int status) {
  std::string report = "the game died (status " + std::to_string(status);
  if (status >= 128) report += ", signal " + std::to_string(status - 128);
  report += ") in " + folder.string() + "\n--- stderr.txt (end) ---\n" + FileTail(folder / "stderr.txt") +
            "--- Log.txt (end) ---\n" + FileTail(folder / "Log.txt");
  return report;
}

// Runs the program in `folder`, as a player would start it in the game's folder, without a display or a sound
// device; `environment` ("NAME=value ...") comes after those two drivers and may name others. Its standard error is
// kept in the folder's "stderr.txt". The exit status, -1 when the program did not exit normally. With
// `killAfterSeconds`, a program still running by then is killed (SIGKILL: a hung program may not answer SIGTERM),
// and the status is 137. A game that died fails the running test with the ends of its "stderr.txt" and "Log.txt",
// read before the test removes the folder.
inline int RunGameProgram(const std::filesystem::path& folder, const std::string& environment,
                          const std::string& arguments = "", int killAfterSeconds = 0) {
  const std::string limit = killAfterSeconds > 0 ? "timeout -s KILL " + std::to_string(killAfterSeconds) + " " : "";
  const std::string command = "cd '" + folder.string() + "' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                              environment + " " + limit + "'" + GameProgram().string() + "' " + arguments +
                              " 2>stderr.txt >/dev/null";
  const int status = std::system(command.c_str());
  const int result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (GameDied(result)) ADD_FAILURE() << DiedGameReport(folder, result);
  return result;
}

// The left channel of what SDL's disk audio driver wrote (32-bit float stereo); empty when nothing was written.
inline std::vector<float> DiskAudioLeftChannel(const std::filesystem::path& file) {
  const std::string raw = ReadBytes(file);
  std::vector<float> left;
  for (size_t at = 0; at + 8 <= raw.size(); at += 8) {
    float v = 0;
    std::memcpy(&v, raw.data() + at, sizeof v);
    left.push_back(v);
  }
  return left;
}

// Makes the game folder `folder`/game from the game source `folder`/game.json with `zarv-data make-game`; false
// when the tool fails.
inline bool MakeGameFromSource(const std::filesystem::path& folder) {
  const std::filesystem::path tool = std::filesystem::path(ZARV_BINARY_DIR) / "tools" / "zarv-data" / "zarv-data";
  const std::string command = "'" + tool.string() + "' make-game '" + (folder / "game.json").string() + "' '" +
                              (folder / "game").string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A frame the program wrote (PNG or BMP), read by the library's own image loader.
struct RunImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
};
// Empty when the file does not load.
inline RunImage DecodeRunImage(const std::filesystem::path& path) {
  const std::string bytes = ReadBytes(path);
  RunImage image;
  BASEIMAGE base{};
  if (LoadBaseImageOrDIBDefault(nullptr, bytes.data(), static_cast<int32_t>(bytes.size()), 1, 0, 0, 0, &base, nullptr,
                                nullptr) != 0) {
    return image;
  }
  image.width = base.width;
  image.height = base.height;
  for (int y = 0; y < base.height; ++y) {
    for (int x = 0; x < base.width; ++x) {
      int r = 0, g = 0, b = 0, a = 0;
      GetBaseImagePixel(&base, x, y, &r, &g, &b, &a);
      image.pixels.push_back(static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b));
    }
  }
  ReleaseBaseImage(&base);
  return image;
}
