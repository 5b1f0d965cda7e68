// libFuzzer target: the reader of "Game.ini" over arbitrary bytes, cut at the reader's limit as the file read
// is. Every key lookup must stay inside the text, whatever the line ends and values.
#include "runtime/game/game_ini.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kGameIniReadLimit) size = kGameIniReadLimit;
  ParseGameIniText(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
