// libFuzzer target: path splitting and resolution. The input is split at its first zero byte into a path and a
// current folder (both read as UTF-16); the path goes through the full-path, split and extension functions of
// the file layer and, as UTF-8, through the game-folder test. A path the test accepts must not climb out.
#include "library/file/file_path.h"
#include "runtime/services/path_helpers.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::u16string Units(const uint8_t* p, size_t bytes) {
  std::u16string out(bytes / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return out.substr(0, out.find(u'\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  size_t cut = 0;
  while (cut < size && data[cut] != 0) ++cut;
  const std::u16string path = Units(data, cut);
  const std::u16string current = cut < size ? Units(data + cut + 1, size - cut - 1) : std::u16string(u"C:\\game");
  static char16_t out[FILE_PATH_MAX_UNITS];
  ConvertToFullPath(path.c_str(), out, sizeof(out), current.c_str());
  char16_t name[260], folder[1024], base[128], extension[128];
  SplitPathAtLastSeparator(path.c_str(), name, sizeof(name), folder, sizeof(folder));
  SplitBaseNameAndExtension(path.c_str(), base, sizeof(base), extension, sizeof(extension));
  // The narrow forms, the bytes as they are.
  const std::string narrow(reinterpret_cast<const char*>(data), cut);
  static char narrowOut[FILE_PATH_MAX_UNITS * 3];
  ConvertToFullPathNarrow(narrow.c_str(), narrowOut, sizeof(narrowOut), "C:\\game");
  if (IsPathInsideGameFolder(narrow)) {
    // Accepted paths stay below the folder: resolved against it they still start with it.
    const std::u16string rootDir = u"C:\\game";
    std::u16string wide;
    for (char c : narrow) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    if (ConvertToFullPath(wide.c_str(), out, sizeof(out), rootDir.c_str()) == 0 &&
        std::u16string(out).compare(0, rootDir.size(), rootDir) != 0) {
      __builtin_trap();
    }
  }
  return 0;
}
