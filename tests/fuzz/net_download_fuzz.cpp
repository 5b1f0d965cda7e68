// libFuzzer target: the game's side of a download, over arbitrary bytes as the server's answer. A download is
// started as the event command starts it and polled as the frames poll it until it ends; the answer comes from the
// answering proxy of fuzz/answer_proxy.h, so nothing goes out on a network. Input: one byte of options (bit 0:
// text only; bit 1: the text converted from the game's code page; bits 2-3: the result variable, none, a string
// variable or -2, which keeps the temporary file; bit 4: POST with a content type of its own; bits 5-6: the
// game's code page), then the answer: status line, headers and body, as the server sends them. Once it ended,
// the download must have left no temporary file (but with -2), have written its file only when it succeeded and
// have been joined. Inputs worth keeping go to tests/fixtures/fuzz/net_download/.
#include "fuzz/answer_proxy.h"
#include "fuzz/fuzz_scratch.h"
#include "runtime/shell/net_download.h"
#include "runtime/shell/net_download_services.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>

namespace {

namespace fs = std::filesystem;

int PlayTime = 0;
std::map<int, std::string> Strings;

const fs::path& GameFolder() {
  static const fs::path folder = [] {
    const fs::path game = fuzz::ScratchFolder() / "download_game";
    fs::create_directories(game);
    NetDownloadServices& s = NetDownloadServiceTable();
    s.testPlay = true;
    s.exeFolder = game.string() + "/";
    s.dataFolderPath = game.string() + "/Data/";
    s.proxyHost = "127.0.0.1";
    s.proxyPort = std::to_string(fuzz::Proxy().Port());
    s.playTimeSeconds = [] { return PlayTime; };
    s.setStringVariable = [](int id, const std::string& text) { Strings[id] = text; };
    s.showErrorMessage = [](const std::string&, const std::string&, const std::string&) {};
    s.eventLocationText = [] { return std::string("[Map 1] Event 2 line 3"); };
    // The throttle's waits and the worker's pauses take no time: the answer is there at once.
    s.waitMilliSeconds = [](int) {};
    s.workerSleep = [](int) {};
    return game;
  }();
  return folder;
}

bool AnyTemporaryFile(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().find("_tmp") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const fs::path& game = GameFolder();
  const uint8_t options = data[0];
  fuzz::Proxy().SetAnswer(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  static const char* const kLocales[] = {"jpn_jpn.932", "kor_kor.949", "chs_chn.936", "eng_usa.1252"};
  NetDownloadServiceTable().localeName = kLocales[(options >> 5) & 3];
  static const int kResultVariables[] = {0, 1000005, -2, 0};
  const int resultVariable = kResultVariables[(options >> 2) & 3];
  const bool textOnly = (options & 1) != 0;
  // Starts a minute apart in play time: the throttle's history stays short.
  PlayTime += 60;
  Strings.clear();

  if (!StartNetDownload("http://fuzz.invalid/files/data.txt?id=7", "got/", textOnly, resultVariable, 0,
                        (options & 16) != 0, "<<CONTENT>>text/plain<<CONTENT_END>>a=1&b=2", (options & 2) != 0)) {
    __builtin_trap();  // nothing else runs, and the URL names a file
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (NetDownload.active && std::chrono::steady_clock::now() < deadline) {
    PollNetDownload();
    if (NetDownload.active) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (NetDownload.active) {
    AbortNetDownload();
    PollNetDownload();
  }
  const bool done = NetDownload.status.load() == 1;
  if (NetDownload.active || NetDownload.worker.joinable()) __builtin_trap();
  if (resultVariable != -2 && AnyTemporaryFile(game)) __builtin_trap();
  const bool written = fs::exists(game / "got" / "data.txt");
  if (written && (textOnly || resultVariable == -2 || !done)) __builtin_trap();
  if (resultVariable > 0 && done && Strings.count(resultVariable) == 0) __builtin_trap();

  std::error_code error;
  for (const auto& entry : fs::directory_iterator(game, error)) fs::remove_all(entry.path(), error);
  return 0;
}
