// Command 10001, the system command: restart the program, make a folder, save the screen as a JPEG file, copy a
// file, and fill or empty the per-tile picture table. Every name a game gives here must stay inside the game
// folder; a copy never loses the file it replaces unless the new one is complete.
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/command_path_guard.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_seams.h"

#include "platform/include/win_folder.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_helpers.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr int32_t kRestart = 14;
constexpr int32_t kMakeFolder = 16;
constexpr int32_t kSaveScreen = 17;
constexpr int32_t kCopyFile = 18;
constexpr int32_t kTilePictures = 20;
// Tile numbers of the per-tile picture table stay below this: a larger number from a text would grow its five
// lists without bound.
constexpr int32_t kTilePictureEntryLimit = 100000;

// The copy goes to a temporary file beside the destination, renamed over it once complete: a failed copy keeps
// the destination, and a copy onto itself (which would first delete its own source) does nothing.
void CopyFile(const std::string& text) {
  const size_t mark = text.find(">>");
  if (mark == std::string::npos) {
    ShowErrorMessage("[Copy Error] Not found \">>\"", GetEventLocationText(), "");
    return;
  }
  const std::string source = text.substr(0, mark);
  const std::string destination = text.substr(mark + 2);
  if (!AllowCommandPath(source) || !AllowCommandPath(destination)) return;
  // Game data writes folders with '\\'; the rename below takes '/' only.
  std::string target = destination;
  std::replace(target.begin(), target.end(), '\\', '/');
  std::error_code error;
  if (std::filesystem::equivalent(source, target, error) && !error) return;
  const std::string temporary = target + ".copying";
  if (win::CopyFileA(source.c_str(), temporary.c_str(), 0) == 0) {
    std::remove(temporary.c_str());
    return;
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) std::remove(temporary.c_str());
}

// The decimal text-to-integer conversion of the table's values: leading blanks, a sign, digits; else 0.
int32_t DecimalValue(const std::string& text) { return LeadingDecimalNumber(text); }

void SetTilePicture(const std::string& text) {
  if (text == "RESET") {
    HostSeam().ResetTilePictures();
    return;
  }
  const size_t mark = text.find("=>");
  if (mark == std::string::npos) {
    ShowErrorMessage("[MapSetting Error] Not found \"=>\"", GetEventLocationText(), "");
    return;
  }
  const std::string name = text.substr(0, mark);
  // Values 1 to 5 up to ",", ",", "/", ",", ","; a missing separator leaves the rest empty.
  const char separators[5] = {',', ',', '/', ',', ','};
  std::string values[5];
  size_t at = mark + 2;
  for (int v = 0; v < 5 && at != std::string::npos; ++v) {
    const size_t end = text.find(separators[v], at);
    values[v] = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? std::string::npos : end + 1;
  }
  const int64_t entry = int64_t{DecimalValue(values[0])} + 1;
  if (entry <= 1) return;
  if (entry >= kTilePictureEntryLimit) {
    ShowErrorMessage("[MapSetting Error] Tile number too large", text, GetEventLocationText());
    return;
  }
  HostSeam().SetTilePicture(static_cast<int32_t>(entry), name, DecimalValue(values[1]), DecimalValue(values[2]),
                            std::max(1, DecimalValue(values[3])), std::max(1, DecimalValue(values[4])));
}

}  // namespace

CommandResult CommandSystem(Game_EventInterpreter& in) {
  switch (in.Arg(1)) {
    case kRestart:
      HostSeam().RestartProgram();
      break;
    case kMakeFolder: {
      const std::string& name = in.Text(0);
      if (!AllowCommandPath(name)) break;
      win::CreateDirectoryA(name.c_str(), nullptr);
      break;
    }
    case kSaveScreen: {
      const std::string name = in.ExpandText(in.Text(0), true);
      if (!AllowCommandPath(name)) break;
      HostSeam().SaveScreenAsJpeg(name);
      break;
    }
    case kCopyFile:
      CopyFile(in.ExpandText(in.Text(0), true));
      break;
    case kTilePictures:
      SetTilePicture(in.ExpandText(in.Text(0), true));
      break;
    default:
      break;
  }
  return CommandResult::YieldTrue;
}
