// libFuzzer target: arbitrary bytes as the icon list file of the text resources ("EncodedIconList.xxxxx" in
// "BasicData"): lines, carriage returns, icon numbers from the fifth character on. The text resources run over a
// fake host that serves the input as the file, gives a graph for every icon (or none, by the input's first byte)
// and checks that every graph deleted is one it gave and still holds. Inputs worth keeping go to
// tests/fixtures/fuzz/icon_list/.
#include "runtime/message/text_host.h"
#include "runtime/message/text_resources.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace {

class IconHost final : public TextHost {
 public:
  std::string file;
  bool loadFails = false;
  int32_t next = 1;
  std::set<int32_t> live;

  void ReinitializeFonts() override {}
  bool ReadWholeFile(const std::string& path, std::string& content) override {
    if (path != "/fuzz/Data/BasicData/EncodedIconList.xxxxx") __builtin_trap();
    content = file;
    return true;
  }
  std::vector<std::string> FindFiles(const std::string&) override { return {}; }
  std::string DataFolder() override { return "/fuzz/Data/"; }
  int32_t LoadIconGraph(const std::string&) override {
    if (loadFails) return -1;
    live.insert(next);
    return next++;
  }
  bool QueryGraphSize(int graph, int& width, int& height) override {
    if (!live.count(graph)) __builtin_trap();
    width = graph % 97;
    height = graph % 31;
    return true;
  }
  void DeleteGraphHandle(int graph) override {
    if (live.erase(graph) != 1) __builtin_trap();
  }
  void Report(const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  IconHost host;
  host.loadFails = (data[0] & 1) != 0;
  host.file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  InstallTextHost(&host);
  {
    Game_TextResources resources;
    resources.LoadTextIcons();
    // A second load over the first releases what the first held.
    resources.LoadTextIcons();
    size_t held = 0;
    for (int32_t handle : resources.iconHandles) held += handle > 0 ? 1 : 0;
    if (held != host.live.size()) __builtin_trap();
  }
  InstallTextHost(nullptr);
  return 0;
}
