// Conditions, label jumps and erasing events.
#include "event_language_fixture.h"

namespace interpreter_test {
namespace {

// Command codes go in the first integer of each command. Case, else and branch end (401, 420, 499)
// close the branches of a condition, and loop end (498) closes both the endless and the counted
// loop.
constexpr int32_t kNumberCondition = 111;
constexpr int32_t kStringCondition = 112;
constexpr int32_t kCase = 401;
constexpr int32_t kElse = 420;
constexpr int32_t kBranchEnd = 499;
constexpr int32_t kEndlessLoop = 170;
constexpr int32_t kCountedLoop = 179;
constexpr int32_t kLoopEnd = 498;
constexpr int32_t kLabel = 212;
constexpr int32_t kJump = 213;
constexpr int32_t kEndEvent = 172;
constexpr int32_t kErase = 173;

class ConditionJumpTest : public EventLanguageTest {};

// Two conditions on variable 0 are tested in order, and only the first that holds picks its case.
// With 7, both conditions hold, yet only case 1 runs. With 4, only the second holds. With 1,
// neither holds, so the else branch runs. The trace 9 after the branch end shows that every path
// joins up again.
TEST_F(ConditionJumpTest, NumberConditionChoosesTheFirstThatHolds) {
  const auto list = ListBuilder()
                        .Add(0, {kNumberCondition, 2, kV0, 5, 0, kV0, 3, 0})
                        .Add(0, {kCase, 1}).Add(1, {kTrace, 1})
                        .Add(0, {kCase, 2}).Add(1, {kTrace, 2})
                        .Add(0, {kElse, 0}).Add(1, {kTrace, 0})
                        .Add(0, {kBranchEnd}).Add(0, {kTrace, 9})
                        .End();
  const std::pair<int32_t, std::vector<int32_t>> cases[] = {{7, {1, 9}}, {4, {2, 9}}, {1, {0, 9}}};
  for (const auto& [value, trace] : cases) {
    SCOPED_TRACE(value);
    // The trace builds up across runs, so each value starts from an empty trace.
    Trace().clear();
    V(0) = value;
    Run(list);
    EXPECT_EQ(Trace(), trace);
  }
}

// The low bits of flags pick the operator, and 0x10 makes the right side a plain number. Without
// 0x10, 1000000 is read as a variable reference, which reads 0. AND needs every bit of the right
// side: 5 is 101 and 6 is 110, so bit 1 is missing and the condition fails.
TEST_F(ConditionJumpTest, NumberOperatorsTable) {
  struct Case {
    const char* name;
    int32_t left, right, flags;
    int32_t chosen;
  };
  const Case cases[] = {
      {"AND with 0 always holds", 5, 0, 6, 1},
      {"AND needs every bit", 5, 6, 6, 0},
      {"1,000,000 as a number", 1000000, 1000000, 0x10 | 2, 1},
      {"1,000,000 as a variable reads 0", 1000000, 1000000, 2, 0},
      {"operator 7 never holds", 5, 5, 7, 0},
      {"not equal", 5, 4, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    V(0) = c.left;
    Run(ListBuilder().Add(0, {kNumberCondition, 1, kV0, c.right, c.flags}).End());
    // The single condition's outcome lands in branchResults[0]: 1 when it held and 0 when it did
    // not.
    EXPECT_EQ(interpreter.branchResults[0], c.chosen);
  }
}

TEST_F(ConditionJumpTest, StringOperatorsTableHoldsForAnEmptyRightSide) {
  struct Case {
    const char* name;
    const char* left;
    const char* right;
    int32_t op;
    int32_t chosen;
  };
  const Case cases[] = {
      {"equal", "abc", "abc", 0, 1},
      {"equal needs the same length", "abc", "ab", 0, 0},
      {"differ", "abc", "abd", 1, 1},
      {"contains", "abcdef", "cd", 2, 1},
      {"contains: empty right side", "abc", "", 2, 1},
      {"contains: empty both", "", "", 2, 1},
      {"begins with", "abcdef", "abc", 3, 1},
      {"begins with: not at 0", "xabc", "abc", 3, 0},
      {"begins with: empty right side", "abc", "", 3, 1},
      {"operator 4 never holds", "abc", "abc", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStringVariable(3000000, c.left);
    // The operator sits in bits 28 and up of the left variable's number, and the right side comes
    // from the command's first text.
    Run(ListBuilder().Add(0, {kStringCondition, 1, 3000000 | (c.op << 28)}, {c.right}).End());
    EXPECT_EQ(interpreter.branchResults[0], c.chosen);
  }
  // A variable on the right side (kind bits set) is read from integer 2 + n.
  SetStringVariable(3000001, "abc");
  SetStringVariable(3000000, "abc");
  // The compare uses operator 0 (equal) with the kind bit 1 << 24. The right side is variable
  // 3000001, which holds "abc", so the condition holds. Compared with the text "zzz", it would
  // not.
  Run(ListBuilder().Add(0, {kStringCondition, 1, 3000000 | (1 << 24), 3000001}, {"zzz"}).End());
  EXPECT_EQ(interpreter.branchResults[0], 1);
}

// Records the trace value with the loop depth at that moment.
std::vector<std::pair<int32_t, size_t>>* depths = nullptr;

// The kTrace handler is replaced so that each traced value is stored together with the loop depth
// at that moment. The handler lambda captures nothing, so it reaches this fixture's seen through
// the file-scope depths pointer, which is set first.
class LabelJumpTest : public ConditionJumpTest {
 protected:
  std::vector<std::pair<int32_t, size_t>> seen;
  void SetUp() override {
    ConditionJumpTest::SetUp();
    depths = &seen;
    SetCommandHandler(kTrace, [](Game_EventInterpreter& in) {
      // Arg(1) is the traced value, and loopIndents.size() is how many loops enclose the command.
      depths->emplace_back(in.Arg(1), in.loopIndents.size());
      return CommandResult::Continue;
    });
  }
};

// The label lists, shared with the fast-form differential test.
std::vector<Game_EventCommand> TwoLoopsLeftBackwards() {
  // The first pass traces 1 and enters two endless loops, and the jump to A leaves both of them.
  // On the second pass the condition holds and ends the event, so 1 is traced twice, both times at
  // depth 0.
  return ListBuilder()
      .Add(0, {kLabel}, {"A"})
      .Add(0, {kTrace, 1})
      .Add(0, {121, kV0, 1, 0, Flags(1, 0)})
      .Add(0, {kNumberCondition, 1, kV0, 2, 1})
      .Add(0, {kCase, 1}).Add(1, {kEndEvent})
      .Add(0, {kBranchEnd})
      .Add(0, {kEndlessLoop})
      .Add(1, {kEndlessLoop})
      .Add(2, {kJump}, {"A"})
      .Add(1, {kLoopEnd})
      .Add(0, {kLoopEnd})
      .End();
}

TEST_F(LabelJumpTest, LabelJumpTable) {
  struct Case {
    const char* name;
    std::vector<Game_EventCommand> list;
    std::vector<std::pair<int32_t, size_t>> expected;
  };
  // The duplicate-label case jumps to the first L. The second pass then ends at the condition, so
  // 9 is never traced.
  const Case cases[] = {
      {"a jump back out of two loops pops both", TwoLoopsLeftBackwards(), {{1, 0}, {1, 0}}},
      {"a jump into a counted loop enters it with count 0",
       ListBuilder()
           .Add(0, {kJump}, {"B"})
           .Add(0, {kCountedLoop, 5})
           .Add(1, {kLabel}, {"B"})
           .Add(1, {kTrace, 7})
           .Add(0, {kLoopEnd})
           .Add(0, {kTrace, 8})
           .End(),
       {{7, 1}, {8, 0}}},
      {"a jump out of an endless loop forward pops it",
       ListBuilder().Add(0, {kEndlessLoop}).Add(1, {kJump}, {"C"}).Add(0, {kLoopEnd}).Add(0, {kLabel}, {"C"}).Add(0, {kTrace, 3}).End(),
       {{3, 0}}},
      {"the label before the jump wins",
       ListBuilder()
           .Add(0, {kLabel}, {"L"})
           .Add(0, {121, kV0, 1, 0, Flags(1, 0)})
           .Add(0, {kNumberCondition, 1, kV0, 2, 1})
           .Add(0, {kCase, 1}).Add(1, {kEndEvent})
           .Add(0, {kBranchEnd})
           .Add(0, {kTrace, 5})
           .Add(0, {kJump}, {"L"})
           .Add(0, {kLabel}, {"L"})
           .Add(0, {kTrace, 9})
           .End(),
       {{5, 0}}},
      {"a missing label goes on", ListBuilder().Add(0, {kJump}, {"none"}).Add(0, {kTrace, 4}).End(), {{4, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    // Variable 0 is reset so that cases which count passes through it start again from 0.
    V(0) = 0;
    Run(c.list);
    EXPECT_EQ(seen, c.expected);
  }
}

// Erasing with -1 targets event 5, the one given to Run. The rest of its list is dropped, so 1 is
// never traced. With mainFlag set, the waiting event 7's list runs in the same Run and traces 77.
TEST_F(ConditionJumpTest, EraseTheRunningEventStartsTheNextAtOnce) {
  map.events.push_back(FakeEvent{5, 0, false, false, 2, 0, false, 0, {}});
  FakeEvent waiting{7, 0, true, false, 2, 0, false, 0, ListBuilder().Add(0, {kTrace, 77}).End()};
  map.events.push_back(waiting);
  interpreter.mainFlag = true;
  Run(ListBuilder().Add(0, {kErase, -1, 0}).Add(0, {kTrace, 1}).End(), 2, 5);
  EXPECT_EQ(map.erased, (std::vector<std::pair<int32_t, int32_t>>{{5, 0}}));
  EXPECT_EQ(Trace(), std::vector<int32_t>{77});
}

// Erasing another event records its ID with the second number (30). It stops this list for the
// current frame, so 3 is traced only after the next Frame.
TEST_F(ConditionJumpTest, EraseAnotherEventGoesOnNextFrame) {
  map.events.push_back(FakeEvent{5, 0, false, false, 2, 0, false, 0, {}});
  Run(ListBuilder().Add(0, {kErase, 5, 30}).Add(0, {kTrace, 3}).End(), 1, 2);
  EXPECT_EQ(map.erased, (std::vector<std::pair<int32_t, int32_t>>{{5, 30}}));
  EXPECT_TRUE(Trace().empty());
  Frame(interpreter);
  EXPECT_EQ(Trace(), std::vector<int32_t>{3});
  // An ID not on the map erases nothing, and negative frames count as 0.
  map.erased.clear();
  // Event 9 is not on the map, so erased stays empty.
  Run(ListBuilder().Add(0, {kErase, 9, -4}).End(), 1, 2);
  EXPECT_TRUE(map.erased.empty());
}

TEST_F(ConditionJumpTest, EraseRefusedForACommonEventAndEndedOnALeftMap) {
  // Run as a common event, the erase is refused with one report. As in the other-event case, the
  // rest of the list waits for the next frame.
  Run(ListBuilder().Add(0, {kErase, -1, 0}).Add(0, {kTrace, 2}).End(), 1, -1, 0);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].line1, LocalizeText("【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"));
  EXPECT_TRUE(Trace().empty());
  Frame(interpreter);
  EXPECT_EQ(Trace(), std::vector<int32_t>{2});

  map.events.push_back(FakeEvent{5, 0, false, false, 2, 0, false, 0, {}});
  interpreter.StartOwnList(ListBuilder().Add(0, {kErase, -1, 0}).Add(0, {kTrace, 6}).End(), 5, -1);
  // The map number changes after the list starts and before its first frame. The erase then
  // records nothing, and the interpreter stops without tracing 6.
  map.mapNumber = 2;  // the event's map was left
  Frame(interpreter);
  EXPECT_TRUE(map.erased.empty());
  EXPECT_FALSE(interpreter.IsRunning());
}

}  // namespace
}  // namespace interpreter_test
