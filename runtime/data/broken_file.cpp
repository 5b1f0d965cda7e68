#include "runtime/data/broken_file.h"

#include "library/core/log.h"
#include "platform/include/crt_functions.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/database_reports.h"
#include "runtime/services/error_output.h"
#include "runtime/services/game_exit.h"
#include "runtime/services/text_helpers.h"

#include <string>

namespace {

bool inspectOnly = false;

// Tries beyond this many "x" would only walk a name that can never be renamed.
constexpr int MaxBrokenNameTries = 32;

}  // namespace

void SetGameDataInspectOnly(bool on) {
  if (on == inspectOnly) return;
  inspectOnly = on;
  SetLogOutputEnabled(on ? 0 : 1);
}

bool GameDataInspectOnly() { return inspectOnly; }

std::string RenameToBrokenName(const char* filePath) { return RenameWithSuffix(filePath, ".broken"); }

std::string RenameWithSuffix(const char* filePath, const char* suffix) {
  if (!filePath || !*filePath) return std::string();
  std::string newName = std::string(filePath) + suffix;
  for (int attempt = 0; attempt < MaxBrokenNameTries; ++attempt) {
    if (crt::rename(filePath, newName.c_str()) == 0) return newName;
    newName += "x";
  }
  return std::string();
}

namespace {

// Renames a damaged file out of the way and gives the message that says so.
std::string RenameAndDescribe(const char* filePath) {
  const char* path = filePath ? filePath : "";
  const bool renamed = !inspectOnly && !RenameToBrokenName(path).empty();
  // A file inside an archive, or one left alone by an inspection, keeps its name: the message must not say
  // otherwise.
  return FormatText(
      renamed ? LocalizeText("ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。")
              : LocalizeText("ファイル %s が改竄されたか、破損している可能性があります。"),
      path);
}

}  // namespace

void RenameBrokenFileAndReport(const char* filePath) { ShowErrorMessage(RenameAndDescribe(filePath), "", ""); }

void RenameBrokenFileAndExit(const char* filePath) {
  const std::string message = RenameAndDescribe(filePath);
  // The common events are read while the scene goes to the title, when the error band is not drawn: the message
  // then goes to a message box, so that the player sees why the game ends before it does.
  if (ErrorMessageSuppressed()) {
    ShowDatabaseMessageBox(LocalizeText("エラー"), message);
  } else {
    ShowErrorMessage(message, "", "");
  }
  GameExit(1);
}
