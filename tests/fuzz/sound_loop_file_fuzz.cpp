// libFuzzer target: arbitrary bytes as a sound's loop side file ("*_loop.txt"): the byte-order mark picks the
// encoding (Shift_JIS, UTF-16 either way, UTF-8), then LOOPSTART and LOOPEND or LOOPLENGTH are looked for.
// The file is written into the target's scratch folder and read through the file layer, as a sound load does.
// Inputs worth keeping go to tests/fixtures/fuzz/sound_loop_file/.
#include "fuzz/fuzz_scratch.h"
#include "library/sound/sound_load.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = (fuzz::ScratchFolder() / "bgm_loop.txt").string();
  static const std::u16string widePath(path.begin(), path.end());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  int64_t start = 0, end = 0;
  if (ReadLoopFile(widePath.c_str(), &start, &end) == 0 && !(start < end)) __builtin_trap();
  return 0;
}
