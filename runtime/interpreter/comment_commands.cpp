// Command 106, the comment: three keywords act while a game is developed ("MessageBox:" shows a box,
// "PictureWatch:" and "ValWatch:" switch the debug window's watches); every other comment is copied into the
// debug log with where it stands, so that an author can trace a running event.
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/loader_support.h"
#include "runtime/data/marked_text.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_helpers.h"

namespace {

// Each keyword is matched only at the start of the comment's first text, and its size minus one
// (the terminating zero) is how much CommandComment cuts off before passing on the rest.
constexpr char kMessageBoxKeyword[] = "MessageBox:";
constexpr char kPictureWatchKeyword[] = "PictureWatch:";
constexpr char kValueWatchKeyword[] = "ValWatch:";

// rfind from position 0 can only match at the very start, so this is true exactly when `text`
// begins with `prefix`.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The rest after a keyword: whether the watch is switched on, and the rest without "ON=" / "OFF=".
bool SwitchOn(std::string& rest) {
  // "ON=" switches on and is removed; "OFF=" is removed but not required, so any other rest also
  // means off. For example, "ON=12" gives true and "12", while "12" gives false and "12".
  if (StartsWith(rest, "ON=")) {
    rest.erase(0, 3);
    return true;
  }
  if (StartsWith(rest, "OFF=")) rest.erase(0, 4);
  return false;
}

void WatchLine(const std::string& line) {
  Interpreter_HostSeam& host = HostSeam();
  // Nothing is written while the debug log is closed; each line gets its own CRLF.
  if (host.DebugLogOpen()) host.AppendDebugLog(line + "\r\n");
}

void PictureWatch(const Game_EventInterpreter& in, std::string rest) {
  const bool on = SwitchOn(rest);
  // The number is read from the leading decimal digits after expansion, so "OFF=5" removes picture
  // 5 from the watch set.
  const int32_t number = LeadingDecimalNumber(in.ExpandText(rest));
  if (on) {
    PictureWatchSet.insert(number);
    WatchLine(FormatText(LocalizeText("# 開始 ﾋﾟｸﾁｬ番号監視 %d"), number));
  } else {
    PictureWatchSet.erase(number);
    WatchLine(FormatText(LocalizeText("# 終了 ﾋﾟｸﾁｬ番号監視 %d"), number));
  }
}

void ValueWatch(const Game_EventInterpreter& in, std::string rest) {
  const bool on = SwitchOn(rest);
  const int32_t number = LeadingDecimalNumber(in.ExpandText(rest));
  // Numbers in the 100000 values from kRelativeMapSelfBase name a self variable of the calling map
  // event; with no caller (mapEventId -1) the error is shown and no watch changes.
  if (number >= kRelativeMapSelfBase && number < kRelativeMapSelfBase + 100000 && in.mapEventId == -1) {
    ShowErrorMessage(
        FormatText(LocalizeText("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                   number),
        GetEventLocationText(), "");
    return;
  }
  // The watch set and the log line hold the id after MapOperandId maps the number, not the number
  // as written.
  const int32_t id = MapOperandId(number, in.mapEventId, in.commonEventId, true);
  if (on) {
    VariableWatchSet.insert(id);
    WatchLine(FormatText(LocalizeText("# 開始 変数監視=> %d"), id));
  } else {
    VariableWatchSet.erase(id);
    WatchLine(FormatText(LocalizeText("# 停止 変数監視=> %d"), id));
  }
}

void LogComment(const Game_EventInterpreter& in, const std::string& text) {
  Interpreter_HostSeam& host = HostSeam();
  if (!host.DebugLogOpen()) return;
  const std::string expanded = in.ExpandText(text);
  std::string crlf;
  // Each '\n' gets a '\r' put before it, so "a\nb" becomes "a\r\nb"; a text that already has
  // "\r\n" ends up with "\r\r\n".
  for (char c : expanded) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // Control markers are stripped after the line ends are converted, and the running command's
  // place is appended after the text.
  std::string entry = StripControlMarkers(crlf);
  entry += RunningCommandLocationText(RunningCommand);
  entry += "\r\n";
  host.AppendDebugLog(entry);
}

}  // namespace

CommandResult CommandComment(Game_EventInterpreter& in) {
  const std::string& text = in.Text(0);
  if (StartsWith(text, kMessageBoxKeyword)) {
    // The message box does not return here, so its comment is also logged; only the two watch
    // keywords skip the log.
    ShowLoaderMessageBox("Message", in.ExpandText(text.substr(sizeof(kMessageBoxKeyword) - 1)), kLoaderBoxOk);
  } else if (StartsWith(text, kPictureWatchKeyword)) {
    PictureWatch(in, text.substr(sizeof(kPictureWatchKeyword) - 1));
    return CommandResult::Continue;
  } else if (StartsWith(text, kValueWatchKeyword)) {
    ValueWatch(in, text.substr(sizeof(kValueWatchKeyword) - 1));
    return CommandResult::Continue;
  }
  LogComment(in, text);
  return CommandResult::Continue;
}
