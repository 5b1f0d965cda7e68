// Command 260, the download: the URL, target file and form body prepared from the command and handed to the
// shell's download worker. A waiting interpreter holds a download ticket (never an address): the worker's
// main-thread poll ends it, and the interpreter sees that wherever it has moved in the meantime.
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/command_path_guard.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/character_set.h"
#include "runtime/services/download_tickets.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_encoding.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/marker_conversions.h"

namespace {

constexpr int32_t kFlagTextOnly = 0x01;
constexpr int32_t kFlagWait = 0x02;
constexpr int32_t kOptionKeepUrlUtf8 = 1 << 1;
constexpr int32_t kOptionEncodeQuery = 1 << 2;
constexpr int32_t kOptionPost = 1 << 4;
constexpr int32_t kOptionKeepBodyUtf8 = 1 << 5;
constexpr int32_t kOptionEncodeBody = 1 << 6;
constexpr int32_t kOptionKeepTextUtf8 = 1 << 8;
// A result variable of this value asks for nothing at all.
constexpr int32_t kNoDownload = -4;
constexpr int32_t kRelativeCommonSelfEnd = 1700000;

bool GameTextsAreUtf8() { return GameBasicInfo.gameDataIsUtf8 == 1; }

std::string ToGameCharacterSet(const std::string& text) { return Utf8ToCodePage(text.c_str(), GameLocaleName()); }

}  // namespace

CommandResult CommandDownload(Game_EventInterpreter& in) {
  const int32_t flags = in.Arg(1);
  const int32_t options = in.ArgCount() >= 4 ? in.Arg(3) : 0;
  const Game_EventCommand* command = in.CurrentCommand();
  const size_t textCount = command != nullptr ? command->texts.size() : 0;

  std::string url = in.ExpandText(in.Text(0), true);
  const std::string target = MarkersToTextCodes(in.ExpandText(in.Text(1), true));
  if (!((options & kOptionKeepUrlUtf8) != 0 && GameTextsAreUtf8())) url = ToGameCharacterSet(url);
  if ((options & kOptionEncodeQuery) != 0) {
    const size_t query = url.find('?');
    if (query != std::string::npos) url = url.substr(0, query + 1) + UrlEncodeText(url.substr(query + 1));
  }
  Interpreter_DownloadRequest request;
  if ((options & kOptionPost) != 0 && textCount >= 3) {
    request.post = true;
    request.body = MarkersToTextCodes(in.ExpandText(in.Text(2), true));
    if (!((options & kOptionKeepBodyUtf8) != 0 && GameTextsAreUtf8())) request.body = ToGameCharacterSet(request.body);
    if ((options & kOptionEncodeBody) != 0) request.body = UrlEncodeText(request.body);
  }
  request.convert = !((options & kOptionKeepTextUtf8) != 0 && GameTextsAreUtf8());
  if (in.Arg(2) == kNoDownload) return CommandResult::YieldTrue;
  if (!AllowCommandPath(target)) return CommandResult::YieldTrue;
  int32_t resultVariable = in.Arg(2);
  if (resultVariable >= kRelativeCommonSelfBase && resultVariable < kRelativeCommonSelfEnd) {
    resultVariable = kCommonSelfBase + 100 * in.commonEventId + resultVariable % 100;
  }
  request.url = url;
  request.target = target;
  request.textOnly = (flags & kFlagTextOnly) != 0;
  request.resultVariable = resultVariable;
  request.waitTicket = (flags & kFlagWait) != 0 ? IssueDownloadTicket() : 0;
  if (HostSeam().StartDownload(request)) {
    in.downloadWait = request.waitTicket;
    return CommandResult::YieldTrue;
  }
  EndDownloadTicket(request.waitTicket);
  // The URL as written, whole: the player is told which connection could not be made.
  ShowErrorMessage(LocalizeText("前のインターネット接続が未終了です、以下のURLに接続できませんでした"), in.Text(0), "");
  return CommandResult::YieldTrue;
}
