/*
 * Checks one path against the game folder and, on refusal, shows one error naming the path and the
 * event location before answering false.
 */
#include "runtime/interpreter/command_path_guard.h"

#include "runtime/interpreter/event_location.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/error_output.h"
#include "runtime/services/path_helpers.h"

bool AllowCommandPath(const std::string& path) {
  if (IsPathInsideGameFolder(path)) return true;
  ShowErrorMessage(LocalizeText("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), path,
                   GetEventLocationText());
  return false;
}
