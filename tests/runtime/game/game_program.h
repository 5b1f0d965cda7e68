// The zarv-game program that the run tests start: the one ZARV_GAME_PROGRAM names when it is set (scripts/asan-play
// runs the tests against the address- and undefined-behaviour-checked build's program so), else this build's own.
#pragma once

#include <cstdlib>
#include <filesystem>

inline std::filesystem::path GameProgram() {
  if (const char* program = std::getenv("ZARV_GAME_PROGRAM"); program != nullptr && *program != '\0') return program;
  return std::filesystem::path(ZARV_BINARY_DIR) / "tools" / "zarv-game" / "zarv-game";
}
