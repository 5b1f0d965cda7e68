// The record's lifecycle, operand mapping, the location text and the string-input end of the run.
#include "interpreter_test_world.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/services/text_helpers.h"

namespace interpreter_test {
namespace {

class RecordTest : public InterpreterTest {};

// Events 2, 5 and 9 carry the flags 0x21 and are gathered in id order, while event 6's 0x12 is
// passed over.
TEST_F(RecordTest, ResetGathersCopiesOfTheAutoRunCommonEvents) {
  SetCommonEvents(std::vector<std::vector<Game_EventCommand>>(10, ListBuilder().End()));
  for (int32_t n : {2, 5, 9}) CommonEventTable[static_cast<size_t>(n)].conditionFlags = 0x21;
  CommonEventTable[6].conditionFlags = 0x12;  // parallel: not gathered
  Game_EventInterpreter main;
  // Reset(true) also sets mainFlag, as the check below shows.
  main.Reset(true);
  ASSERT_EQ(main.autoRunList.size(), 3u);
  EXPECT_EQ(main.autoRunList[0].id, 2);
  EXPECT_EQ(main.autoRunList[1].id, 5);
  EXPECT_EQ(main.autoRunList[2].id, 9);
  EXPECT_TRUE(main.mainFlag);
  CommonEventTable[5].conditionValue = 99;
  EXPECT_EQ(main.autoRunList[1].conditionValue, 0);  // a copy until the next reset
}

// ClearExecution clears branchResults[10] but keeps branchResults[60], the program counter and the
// waited character. A new record starts with no waited character and a return destination of 0.
TEST_F(RecordTest, ClearExecutionKeepsTheProgramCounterAndHighBranchResults) {
  Game_EventInterpreter interpreter;
  interpreter.programCounter = 12;
  interpreter.branchResults[10] = 3;
  interpreter.branchResults[60] = 4;
  interpreter.waitedCharacter = 5;
  interpreter.ClearExecution();
  EXPECT_EQ(interpreter.programCounter, 12);
  EXPECT_EQ(interpreter.branchResults[10], 0);
  EXPECT_EQ(interpreter.branchResults[60], 4);
  EXPECT_EQ(interpreter.waitedCharacter, 5);
  EXPECT_EQ(Game_EventInterpreter().waitedCharacter, kNoWaitedCharacter);
  EXPECT_EQ(Game_EventInterpreter().returnDestination, 0);
}

// Copy assignment rebinds RunningList to the copy's own ownList and every parent pointer to the
// copy's own records, down to the grandchildren. This keeps the copy valid after the source is
// destroyed, and a move rebinds the same way.
TEST_F(RecordTest, CopiesRunTheirOwnListAndOwnTheirChildren) {
  Game_EventInterpreter copy;
  {
    Game_EventInterpreter source;
    source.StartOwnList(ListBuilder().Trace(0, 1).End(), 4, -1);
    source.children.emplace_back();
    source.children.back().parent = &source;
    source.children.back().children.emplace_back();
    source.children.back().children.back().parent = &source.children.back();
    copy = source;
  }  // the source is gone
  ASSERT_EQ(copy.RunningList(), &copy.ownList);
  ASSERT_EQ(copy.children.size(), 1u);
  EXPECT_EQ(copy.children[0].parent, &copy);
  EXPECT_EQ(copy.children[0].children[0].parent, &copy.children[0]);
  Game_EventInterpreter moved = std::move(copy);
  EXPECT_EQ(moved.children[0].parent, &moved);
  EXPECT_EQ(moved.children[0].children[0].parent, &moved.children[0]);
}

// The run spans several frames, and the 100 appended events move the table's storage between them.
// The trace of 1 then 2 shows that the run went on through the moved list.
TEST_F(RecordTest, CommonEventRunsInPlaceWhileTheTableMoves) {
  SetCommonEvents({ListBuilder().End(), ListBuilder().Trace(0, 1).Add(0, {180, 1}).Trace(0, 2).End()});
  Game_EventInterpreter interpreter;
  interpreter.StartCommonEventInPlace(1, -1);
  Frame(interpreter);
  // An import appends common events: the table's storage moves.
  for (int i = 0; i < 100; ++i) CommonEventTable.emplace_back();
  Frame(interpreter);
  Frame(interpreter);
  EXPECT_EQ(Trace(), (std::vector<int32_t>{1, 2}));
  EXPECT_FALSE(interpreter.IsRunning());
}

// The cases show the mappings. 1100003 under map event 12 becomes 1000123; it stays as is when
// mapSelfRange is false and becomes 999993 with no map event. 2000000 passes through. 1699999
// under common event 2 becomes 15000299 even with mapSelfRange false.
TEST_F(RecordTest, OperandMappingOfTheRelativeRanges) {
  struct Case {
    int32_t id, mapEvent, commonEvent;
    bool mapSelfRange;
    int32_t mapped;
  };
  const Case cases[] = {
      {1100003, 12, -1, true, 1000123},  {1600045, -1, 7, true, 15000745}, {9190004, 12, -1, true, 9100124},
      {1100003, 12, -1, false, 1100003}, {1100003, -1, -1, true, 999993},  {2000000, 12, 7, true, 2000000},
      {1699999, 3, 2, false, 15000299},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapOperandId(c.id, c.mapEvent, c.commonEvent, c.mapSelfRange), c.mapped) << c.id;
  }
}

TEST_F(RecordTest, OperandsReadLiteralsAndUseTheStartMap) {
  Game_EventInterpreter interpreter;
  interpreter.StartOwnList(ListBuilder().End(), 12, -1);
  // Plain numbers such as 999999 and -5 come back unchanged.
  EXPECT_EQ(interpreter.ReadOperand(999999), 999999);
  EXPECT_EQ(interpreter.ReadOperand(-5), -5);
  interpreter.StoreOperand(1100003, 8);  // event 12, slot 3 of the start map (1)
  map.mapNumber = 5;                     // the player moved on
  // The stored value stays readable after the map number changes to 5, while the global read below
  // of the mapped id finds nothing on map 5.
  EXPECT_EQ(interpreter.ReadOperand(1100003), 8);
  EXPECT_EQ(GetVariable(1000123), 0);  // map 5 has no such value
  interpreter.mapEventId = -1;
  // With no map event, the id maps to 999993, which reads back as that number.
  EXPECT_EQ(interpreter.ReadOperand(1100003), 999993);
  // Storing without a map event writes nothing and adds exactly one report that names the id.
  interpreter.StoreOperand(1100003, 1);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].line1,
            FormatText(LocalizeText("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"), 1100003));
}

// Under common event 7, 1600005 maps to 15000705, the watched id. The store is logged only once
// debugOpen is set, and the log line names the command from RunningCommand.
TEST_F(RecordTest, WatchedStoresAreLoggedOnlyWhileTheDebugWindowIsOpen) {
  SetCommonEvents(std::vector<std::vector<Game_EventCommand>>(8, ListBuilder().End()));
  VariableStore.Reset();
  VariableWatchSet = {15000705};
  Game_EventInterpreter interpreter;
  interpreter.StartOwnList(ListBuilder().End(), -1, 7);
  interpreter.StoreStringOperand(1600005, "v");
  EXPECT_TRUE(host.debugLines.empty());
  host.debugOpen = true;
  RunningCommand = {-1, 7, 3};
  interpreter.StoreStringOperand(1600005, "v");
  ASSERT_EQ(host.debugLines.size(), 1u);
  EXPECT_EQ(host.debugLines[0], FormatText(LocalizeText("# ValWatch=>  %d = %s"), 15000705, "v") + "\r\n     -->[" +
                                    FormatText(LocalizeText("ｺﾓﾝ%d/"), 7) + FormatText(LocalizeText("%d行]"), 3));
}

TEST_F(RecordTest, LocationTextNamesTheEventLineAndCallers) {
  Game_EventInterpreter caller;
  caller.StartOwnList(ListBuilder().End(), 7, -1);
  caller.programCounter = 12;
  InterpreterFrame.currentInterpreter = &caller;
  const std::string opening = LocalizeText("処理地点:【");
  EXPECT_EQ(GetEventLocationText(),
            opening + FormatText(LocalizeText("マップEv %d "), 7) + FormatText(LocalizeText("行 %d 】"), 12));

  caller.children.emplace_back();
  Game_EventInterpreter& child = caller.children.back();
  child.parent = &caller;
  child.mapEventId = 7;
  child.commonEventId = 30;
  child.programCounter = 2;
  InterpreterFrame.currentInterpreter = &child;
  EXPECT_EQ(GetEventLocationText(), opening + FormatText(LocalizeText("マップEv %d "), 7) +
                                        FormatText(LocalizeText("コモンEv %d "), 30) +
                                        FormatText(LocalizeText("行 %d 】"), 2) + "       <=[ Ev7: line11 ]");

  InterpreterFrame.currentInterpreter = nullptr;
  RunningCommand = {-1, 4, 9};
  EXPECT_EQ(GetEventLocationText(),
            opening + FormatText(LocalizeText("コモンEv %d "), 4) + FormatText(LocalizeText("行 %d 】"), 9));
}

// Moving the record into a vector updates currentInterpreter to the new address, and destroying it
// sets the pointer to nullptr. The location text still names map event 9 afterwards.
TEST_F(RecordTest, LocationTextOutlivesTheInterpreterItNamed) {
  {
    Game_EventInterpreter parallel;
    parallel.StartOwnList(ListBuilder().Add(0, {180, 5}).End(), 9, -1);
    Frame(parallel);
    EXPECT_EQ(InterpreterFrame.currentInterpreter, &parallel);
    std::vector<Game_EventInterpreter> owners;
    owners.push_back(std::move(parallel));  // an owner's vector takes it over
    EXPECT_EQ(InterpreterFrame.currentInterpreter, &owners[0]);
  }  // and drops it
  EXPECT_EQ(InterpreterFrame.currentInterpreter, nullptr);
  EXPECT_EQ(GetEventLocationText(), LocalizeText("処理地点:【") + FormatText(LocalizeText("マップEv %d "), 9) +
                                        FormatText(LocalizeText("行 %d 】"), 0));
}

class StringInputTest : public InterpreterTest {
 protected:
  Game_EventInterpreter interpreter;

  // Opens a string input with handle 9 targeting string variable 0, with "kept " already entered.
  // The program counter is placed past the trace so that the trace runs only once the input ends.
  void Open(int32_t noCancel) {
    interpreter.StartOwnList(ListBuilder().Trace(0, 1).End(), -1, -1);
    interpreter.programCounter = 0;  // the input command ran and the run moved past it
    interpreter.stringInputHandle = 9;
    interpreter.stringInputTarget = kStringVariableBase;
    interpreter.stringInputText = "kept ";
    interpreter.stringInputNoCancel = noCancel;
  }
};

// A key state of 0 keeps the input open. A key state of 1 accepts it: the escaped text is appended
// to "kept ", handle 9 is freed, the input state returns to 0, and the trace runs in the same
// frame.
TEST_F(StringInputTest, AcceptedTextIsEscapedAndAppended) {
  Open(0);
  host.keyInputState = 0;
  Frame(interpreter);
  EXPECT_TRUE(Trace().empty());  // still editing
  host.keyInputState = 1;
  host.typedText = "a\\b\x01";
  Frame(interpreter);
  EXPECT_EQ(VariableStore.strings.at(0), "kept a\x01\x02\x01" "b");
  EXPECT_EQ(interpreter.stringInputHandle, 0);
  EXPECT_EQ(host.freedHandles, std::vector<int32_t>{9});
  EXPECT_EQ(host.systemVariables[kSystemVariableStringInputState], 0);
  EXPECT_EQ(Trace(), std::vector<int32_t>{1});  // and the event goes on in the same frame
}

// At version 10000, escape ends the input unless noCancel is set. At version 202, escape ends it
// even with noCancel set. A cancel keeps "kept " and sets the input state to -1.
TEST_F(StringInputTest, EscapeCancelsUnlessNoCancelIsSet) {
  struct Case {
    int32_t behaviorVersion, noCancel;
    bool ends;
  };
  for (const Case& c : {Case{10000, 0, true}, Case{10000, 1, false}, Case{202, 1, true}}) {
    SCOPED_TRACE(c.behaviorVersion * 10 + c.noCancel);
    SetBehaviorVersion(c.behaviorVersion);
    VariableStore.strings.clear();
    Open(c.noCancel);
    host.keyInputState = 0;
    InputState.escapeNew = 1;
    Frame(interpreter);
    EXPECT_EQ(interpreter.stringInputHandle == 0, c.ends);
    if (c.ends) {
      EXPECT_EQ(VariableStore.strings.at(0), "kept ");
      EXPECT_EQ(host.systemVariables[kSystemVariableStringInputState], -1);
    }
    // Leaves the fixture's record without an open handle before the next case reopens it.
    interpreter.stringInputHandle = 0;
  }
}

// Destroying a record with an open input stores its kept text into the target, string variable 1,
// and frees handle 4.
TEST_F(StringInputTest, DestroyingAnOpenInputStoresTheKeptText) {
  {
    Game_EventInterpreter doomed;
    doomed.stringInputHandle = 4;
    doomed.stringInputTarget = kStringVariableBase + 1;
    doomed.stringInputText = "kept";
  }
  EXPECT_EQ(VariableStore.strings.at(1), "kept");
  EXPECT_EQ(host.freedHandles, std::vector<int32_t>{4});
}

}  // namespace
}  // namespace interpreter_test
