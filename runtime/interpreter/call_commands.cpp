// Commands 210 and 300 start another command list as the running interpreter's child: a map event's page or a
// common event by number (210), a common event by name or the first one of a ".common" file imported on first
// use (300). Common events get their arguments in their self variables and may hand a value back.
//
// Every kind of call counts one level of nesting, and no call goes past kMaxCallDepth: each level is one more
// nested update on the main thread's stack, whose size is reserved for exactly that many.
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_store.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/common_event_file.h"
#include "runtime/services/error_output.h"
#include "runtime/services/path_helpers.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/text_code_expansion.h"

#include <algorithm>

// Maps each name to its common-event number for command 300. RebuildCommonEventNameTables fills it
// from the table, and each imported .common file adds its events; a later duplicate name
// overwrites an earlier one.
std::map<std::string, int32_t> CommonEventIdByName;
// Maps each imported .common file name to the number of its first event, so a second call to the
// same file reuses it instead of importing it again.
std::map<std::string, int32_t> ImportedCommonFileIndex;

namespace {

// A call target below 500000 is a map event. From 500000 it is a common event numbered value %
// 500000. From 600000 it is relative to the calling common event, 600100 being the caller itself;
// e.g. 600098 from common event 7 gives 7 + (600098 − 600100) = 5.
constexpr int32_t kCommonEventTargetBase = 500000;
constexpr int32_t kRelativeCommonEventBase = 600000;
constexpr int32_t kRelativeCommonEventSelf = 600100;
// These are bits of Arg(2): bit 24 asks for a return value, and bit 8 asks for the name to be
// expanded.
constexpr int32_t kFlagReturnValue = 1 << 24;
constexpr int32_t kFlagExpandName = 1 << 8;
constexpr int32_t kCommonSelfSlots = 100;
constexpr int32_t kCommonSelfStringSlots = 5;
constexpr int32_t kFirstStringArgumentSlot = 5;
constexpr int32_t kDepthMessageBytes = 512;
constexpr char kCommonFileMark[] = ".common";

// The report appears only in test play; in a normal game the failed call is silent.
void TestPlayReport(const std::string& line2) {
  if (TestPlay != 0) ShowErrorMessage(LocalizeText("【テストプレイ専用エラー】"), line2, "");
}

// A fresh child: `caller`'s only child, cleared, on the current map, running nothing yet.
Game_EventInterpreter& NewChild(Game_EventInterpreter& caller) {
  // Any earlier child is dropped: a caller has at most one child at a time.
  caller.children.clear();
  caller.children.emplace_back();
  Game_EventInterpreter& child = caller.children.front();
  child.ClearExecution();
  child.parent = &caller;
  child.parallelFlag = caller.parallelFlag;
  return child;
}

// Arguments into the called common event's self variables, the child in place and the return value arranged.
void CallCommonEvent(Game_EventInterpreter& caller, int32_t number) {
  // Low nibble counts integer arguments, the next nibble text arguments, and bit 12+j marks text
  // argument j as literal text to expand. E.g. 0x1021 means 1 integer and 2 texts, with text 0
  // literal.
  const int32_t flags = caller.Arg(2);
  const int32_t intCount = flags & 0xF;
  const int32_t textCount = (flags >> 4) & 0xF;
  // Each common event owns 100 self slots from kCommonSelfBase + 100 × number. Integer arguments
  // start at slot 0 and text arguments at slot 5, e.g. event 3's first text argument goes to base
  // + 305.
  const int64_t selfBase = kCommonSelfBase + static_cast<int64_t>(kCommonSelfSlots) * number;
  for (int32_t i = 0; i < intCount; ++i) {
    SetVariable(static_cast<int32_t>(selfBase + i), caller.ArgOperand(static_cast<size_t>(3 + i)));
  }
  for (int32_t j = 0; j < textCount; ++j) {
    std::string text;
    // Only text arguments 0–7 have a literal bit (bits 12–19); later ones are always read as
    // string operands.
    if (j < 8 && (flags & (1 << (12 + j))) != 0) {
      text = caller.ExpandText(caller.Text(static_cast<size_t>(j + 1)));
    } else {
      // String operands follow the integer arguments in the argument list.
      text = caller.ReadStringOperand(caller.Arg(static_cast<size_t>(3 + intCount + j)));
    }
    SetStringVariable(static_cast<int32_t>(selfBase + kFirstStringArgumentSlot + j), std::move(text));
  }
  const int32_t returnSlot = CommonEventTable[static_cast<size_t>(number)].returnSlot;
  int32_t destination = 0;
  // The return destination follows every integer and text argument, and is used only when asked
  // for and when the event declares a return slot. A relative self-variable code is rewritten to
  // the caller's absolute slot: a common self uses the caller's common event and the last two
  // digits; map self and attribute codes use the caller's map event and the last digit.
  if ((flags & kFlagReturnValue) != 0 && returnSlot != -1) {
    destination = caller.Arg(static_cast<size_t>(3 + intCount + textCount));
    if (destination >= kRelativeCommonSelfBase && destination < kRelativeCommonSelfBase + 100000) {
      destination = static_cast<int32_t>(kCommonSelfBase + 100 * static_cast<int64_t>(caller.commonEventId) + destination % 100);
    } else if (destination >= kRelativeMapSelfBase && destination < kRelativeMapSelfBase + 100000) {
      if (caller.mapEventId == -1) {
        ShowErrorMessage(
            FormatText(LocalizeText("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                       destination),
            GetEventLocationText(), "");
        destination = 0;
      } else {
        destination = static_cast<int32_t>(kMapSelfBase + 10 * static_cast<int64_t>(caller.mapEventId) + destination % 10);
      }
    } else if (destination >= kRelativeAttributeBase && destination < kRelativeAttributeBase + 10000) {
      destination = static_cast<int32_t>(kEventAttributeBase + 10 * static_cast<int64_t>(caller.mapEventId) + destination % 10);
    }
  }
  // A destination of 0 means nothing is handed back; returnSource is the called event's return
  // slot among its own self variables.
  caller.returnDestination = destination;
  caller.returnSource = destination != 0 ? static_cast<int32_t>(selfBase + returnSlot) : 0;

  // These values are taken before the child is made. The links are set again after the start, so
  // the child keeps them whatever StartCommonEventInPlace sets.
  const int32_t mapEvent = caller.mapEventId;
  const int32_t depth = caller.callDepth + 1;
  const bool main = caller.mainFlag;
  Game_EventInterpreter& child = NewChild(caller);
  child.StartCommonEventInPlace(number, mapEvent);
  child.parent = &caller;
  child.parallelFlag = caller.parallelFlag;
  child.callDepth = depth;
  child.mainFlag = main;
}

void RefuseDeepCommonCall(int32_t number) {
  std::string line2 = FormatText(LocalizeText("コモンイベント %d [%s]"), number,
                                 CommonEventTable[static_cast<size_t>(number)].name.c_str());
  // The line was a fixed buffer; a longer name is cut at a character boundary.
  if (line2.size() > kDepthMessageBytes - 1) {
    size_t cut = kDepthMessageBytes - 1;
    while (cut > 0 && (static_cast<unsigned char>(line2[cut]) & 0xC0) == 0x80) --cut;
    line2.resize(cut);
  }
  ShowErrorMessage(
      LocalizeText("【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
      line2, GetEventLocationText());
}

void CallMapEventPage(Game_EventInterpreter& caller, int32_t target) {
  // A target of -1 means the caller's own map event.
  const int32_t eventId = target == -1 ? caller.mapEventId : target;
  const int32_t page = caller.ArgOperand(2);
  std::vector<Game_EventCommand> commands;
  // A negative id or a missing page makes no child and is reported only in test play.
  if (eventId < 0 || !MapSeam().EventPageCommands(eventId, page, commands)) {
    TestPlayReport(FormatText(LocalizeText("存在しないマップEv%d,ページ%dを呼び出そうとしました"),
                              caller.ArgOperand(1), page + 1));
    return;
  }
  // The depth is checked after the lookup, so a missing page is reported rather than the depth.
  if (caller.callDepth > kMaxCallDepth) {
    ShowErrorMessage(
        LocalizeText("【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
        GetEventLocationText(), "");
    return;
  }
  // An empty page is given a single end command, args {-1}, so the child always has a list to run.
  if (commands.empty()) {
    Game_EventCommand end;
    end.args = {-1};
    commands.push_back(end);
  }
  const int32_t depth = caller.callDepth + 1;
  Game_EventInterpreter& child = NewChild(caller);
  child.StartOwnList(std::move(commands), eventId, -1);
  child.parent = &caller;
  child.parallelFlag = caller.parallelFlag;
  child.callDepth = depth;
}

// The number of the first common event of the ".common" file `name`, importing it on first use; -1 on failure.
int32_t ImportCommonFile(Game_EventInterpreter& caller, const std::string& name) {
  // Only the main interpreter may import: a parallel caller gets an error and -1.
  if (!caller.mainFlag) {
    ShowErrorMessage(LocalizeText("【エラー】並列イベント中では.commonファイルの読み込みはできません。"),
                     GetEventLocationText(), "");
    return -1;
  }
  if (TestPlay != 0) {
    ShowErrorMessage(LocalizeText("【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外になりました。"),
                     LocalizeText("正常動作は保証できませんのでご了承ください"), GetEventLocationText());
  }
  int32_t first = -1;
  if (auto at = ImportedCommonFileIndex.find(name); at != ImportedCommonFileIndex.end()) {
    first = at->second;
  } else {
    // A name outside the game folder fails with -1 and no message.
    if (!IsPathInsideGameFolder(name)) return -1;
    const int32_t before = static_cast<int32_t>(CommonEventTable.size());
    // The imported events are added from index `before`; a negative count is a failed import.
    const int count = ImportCommonEventFile(name, before);
    if (count < 0) return -1;
    const size_t events = CommonEventTable.size();
    // The self-variable stores grow to the new table size, with 100 integer and 5 string slots per
    // event; they never shrink.
    VariableStore.commonSelfInts.resize(std::max(VariableStore.commonSelfInts.size(), events),
                                        std::vector<int32_t>(kCommonSelfSlots, 0));
    VariableStore.commonSelfStrings.resize(std::max(VariableStore.commonSelfStrings.size(), events),
                                           std::vector<std::string>(kCommonSelfStringSlots));
    ImportedCommonFileIndex[name] = before;
    for (int32_t i = before; i < before + count && static_cast<size_t>(i) < events; ++i) {
      CommonEventIdByName[CommonEventTable[static_cast<size_t>(i)].name] = i;
    }
    first = before;
  }
  // Running lists are held by number, so the interpreters of the moved table need no re-pointing.
  TranslateCommonEventsToFastForms();
  // The result is -1 when the import added no event, because `before` then equals the table size.
  return first < static_cast<int32_t>(CommonEventTable.size()) ? first : -1;
}

}  // namespace

void RebuildCommonEventNameTables() {
  CommonEventIdByName.clear();
  ImportedCommonFileIndex.clear();
  for (const Game_CommonEvent& event : CommonEventTable) {
    // The key is the event's id field, not its position in the table; unnamed events are left out.
    if (!event.name.empty()) CommonEventIdByName[event.name] = event.id;
  }
}

CommandResult CommandCallEvent(Game_EventInterpreter& in) {
  const int32_t value = in.ArgOperand(1);
  if (value < kCommonEventTargetBase) {
    CallMapEventPage(in, value);
    return CommandResult::YieldTrue;
  }
  const int64_t events = static_cast<int64_t>(CommonEventTable.size());
  int64_t number = value % kCommonEventTargetBase;
  // The relative number is clamped into the table, so a target before the first or past the last
  // event calls event 0 or the last event.
  if (value >= kRelativeCommonEventBase) {
    number = std::clamp<int64_t>(static_cast<int64_t>(in.commonEventId) + (value - kRelativeCommonEventSelf), 0,
                                 std::max<int64_t>(events - 1, 0));
  }
  // Only numbers past the table end reach here. The report shows the original value % 500000.
  if (number >= events) {
    TestPlayReport(FormatText(LocalizeText("存在しないコモンEv%dを呼び出そうとしました"),
                              in.ArgOperand(1) % kCommonEventTargetBase));
    return CommandResult::YieldTrue;
  }
  if (in.callDepth > kMaxCallDepth) {
    RefuseDeepCommonCall(static_cast<int32_t>(number));
    return CommandResult::YieldTrue;
  }
  CallCommonEvent(in, static_cast<int32_t>(number));
  return CommandResult::YieldTrue;
}

CommandResult CommandCallEventByName(Game_EventInterpreter& in) {
  std::string name = in.Text(0);
  // With bit 8 set, the name's text codes are expanded in the caller's context before the lookup.
  if ((in.Arg(2) & kFlagExpandName) != 0) {
    name = ExpandTextCodes(std::move(name), in.mapEventId, in.commonEventId, MapSeam().CurrentMapNumber(), true, false,
                           nullptr, nullptr, false);
  }
  int32_t number = -1;
  // Any name containing ".common" is taken as a file to import. Otherwise the name is looked up in
  // CommonEventIdByName.
  if (name.find(kCommonFileMark) != std::string::npos) {
    number = ImportCommonFile(in, name);
  } else if (auto at = CommonEventIdByName.find(name); at != CommonEventIdByName.end()) {
    number = at->second;
  }
  // An unknown name, a failed import or an out-of-range number ends the command with no call and
  // no message.
  if (number < 0 || static_cast<size_t>(number) >= CommonEventTable.size()) return CommandResult::YieldTrue;
  if (in.callDepth > kMaxCallDepth) {
    // Past the limit the call would exhaust the stack the nesting was given: warned, and not made.
    ShowErrorMessage(LocalizeText("コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。"),
                     GetEventLocationText(), "");
    return CommandResult::YieldTrue;
  }
  CallCommonEvent(in, number);
  return CommandResult::YieldTrue;
}
