#include "data_folder_hint.h"

#include "runtime/game/command_line.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A folder or a file named `name`, or a file "name.EXT" (a packed data folder, whatever the key file's extension).
bool DataIsThere(const fs::path& parent, const std::string& name) {
  std::error_code error;
  if (fs::exists(parent / name, error)) return true;
  // Without exceptions: this runs while the process ends.
  for (fs::directory_iterator it(parent, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string file = it->path().filename().string();
    if (file.size() > name.size() + 1 && file.compare(0, name.size() + 1, name + ".") == 0) return true;
  }
  return false;
}

bool IsGameFolder(const fs::path& folder) {
  std::error_code error;
  return fs::is_directory(folder, error) && DataIsThere(folder, "Data");
}

// A folder right below `folder` that holds a game; empty when there is none.
std::string GameFolderBelow(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    if (IsGameFolder(it->path())) return it->path().filename().string();
  }
  return std::string();
}

}  // namespace

std::string DataFolderHint(const std::string& gameFolder, const std::string& commandLine) {
  const CommandLineOptions options = ParseCommandLine(SplitCommandLine(commandLine));
  const bool named = !options.dataFolder.empty();
  // The runtime reads the game folder followed by the name, so an absolute name still lies below the game folder.
  const std::string name = named ? options.dataFolder.substr(0, options.dataFolder.size() - 1) : "Data";
  const fs::path readFrom = fs::path(gameFolder + "/" + name).lexically_normal();
  if (!name.empty() && DataIsThere(readFrom.parent_path(), readFrom.filename().string())) return std::string();

  const std::string game = fs::path(gameFolder).lexically_normal().string();
  std::string hint;
  if (named) {
    const fs::path asGiven = fs::path(name).is_absolute() ? fs::path(name) : fs::path(gameFolder) / name;
    if (!name.empty() && IsGameFolder(asGiven)) {
      hint = "zarv-game: " + name + " is a game folder (it holds Data): -f names the data folder inside the game " +
             "folder, and the game folder is the current folder. Run the game inside it, without -f:\n" +
             "  cd '" + asGiven.lexically_normal().string() + "' && zarv-game\n";
    } else {
      hint = "zarv-game: -f FOLDER names the data folder inside the game folder (the current folder, " + game +
             "), as the game reads it: " + readFrom.string() + "/ or " + readFrom.string() + ".zarv. For " +
             "example, in a game folder that holds Data2/: cd MyGame && zarv-game -f Data2\n";
    }
  } else {
    hint = "zarv-game: the current folder (" + game + ") holds no Data/ or Data.zarv: run zarv-game inside the " +
           "game folder, the folder that holds them.\n";
    if (const std::string below = GameFolderBelow(gameFolder); !below.empty()) {
      hint += "  cd '" + (fs::path(game) / below).string() + "' && zarv-game\n";
    }
  }
  return hint;
}
