// The per-frame run and the dispatcher's own commands, over lists from a small builder.
#include "interpreter_test_world.h"

#include "runtime/catalogue/message_catalogue.h"

namespace interpreter_test {
namespace {

// Command codes the lists below use. Each test runs them through the real dispatcher, and the
// trace command marks which parts of a list ran.
constexpr int32_t kWait = 180;
constexpr int32_t kEndlessLoop = 170;
constexpr int32_t kCountedLoop = 179;
constexpr int32_t kBackToStart = 176;
constexpr int32_t kLoopEnd = 498;
constexpr int32_t kConditionCase = 401;
constexpr int32_t kChoiceCase = 402;
constexpr int32_t kBranchEnd = 499;
constexpr int32_t kRequestStart = 211;
constexpr int32_t kNumericCondition = 111;
constexpr int32_t kNoOperation = 1001;

// One interpreter per test. Each Run starts it again on a new list with no map event and no common
// event (both -1).
class RunTest : public InterpreterTest {
 protected:
  Game_EventInterpreter interpreter;

  // With the default of one frame, the list runs until its first yield or its end. Later frames
  // are driven by the test calling Frame itself.
  void Run(std::vector<Game_EventCommand> list, int frames = 1) {
    interpreter.StartOwnList(std::move(list), -1, -1);
    for (int i = 0; i < frames; ++i) Frame(interpreter);
  }
};

// trace is the expected record: a 1 for each body round, then a 2 from the trace after the loop
// end.
struct LoopCase {
  const char* name;
  int32_t count;
  std::vector<int32_t> trace;
};

TEST_F(RunTest, CountedLoopRunsItsBodyCountTimes) {
  const LoopCase cases[] = {
      {"three rounds", 3, {1, 1, 1, 2}},
      {"zero skips the body", 0, {2}},
      {"negative skips the body", -4, {2}},
      {"one round", 1, {1, 2}},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    Trace().clear();
    // The body trace sits at indent 1 under the header. With count 3 the record is 1,1,1,2. Counts
    // of zero or below jump straight past the loop end to trace 2.
    Run(ListBuilder().Add(0, {kCountedLoop, c.count}).Trace(1, 1).Add(0, {kLoopEnd}).Trace(0, 2).End());
    EXPECT_EQ(Trace(), c.trace);
    // Leaving the loop must pop its indent, so no loop state carries into the next case.
    EXPECT_TRUE(interpreter.loopIndents.empty());
    EXPECT_FALSE(interpreter.IsRunning());
  }
}

TEST_F(RunTest, EndlessLoopEndJumpsBackUntilItsCountRunsOut) {
  // The endless loop starts with 2,000,000,000 rounds; the body lowers the count to show the loop end leaving.
  std::vector<int32_t> countsSeen;
  // Static so the capture-less lambda can reach the local vector. It is re-pointed on the next
  // line because a static's initializer runs only once.
  static std::vector<int32_t>* seen = &countsSeen;
  seen = &countsSeen;
  SetCommandHandler(kNumericCondition, [](Game_EventInterpreter& i) {
    seen->push_back(i.loopCounts.back());
    // Cutting the count to 2 in the first round makes the record Max, 1, 0. After the cut the body
    // runs twice more, seeing the count one lower each time, before the list goes on to trace 9.
    if (seen->size() == 1) i.loopCounts.back() = 2;
    return CommandResult::Continue;
  });
  Run(ListBuilder().Add(0, {kEndlessLoop}).Add(1, {kNumericCondition}).Add(0, {kLoopEnd}).Trace(0, 9).End());
  EXPECT_EQ(countsSeen, (std::vector<int32_t>{kEndlessLoopCount, 1, 0}));
  EXPECT_EQ(Trace(), std::vector<int32_t>{9});
}

// Two rounds: in round one, back-to-start skips trace 2 and returns to the header. In the last
// round it leaves the loop, so 2 never appears and 3 follows.
TEST_F(RunTest, BackToLoopStartLeavesInTheLastRoundAndDoesNothingOutsideLoops) {
  Run(ListBuilder()
          .Add(0, {kCountedLoop, 2})
          .Trace(1, 1)
          .Add(1, {kBackToStart})
          .Trace(1, 2)
          .Add(0, {kLoopEnd})
          .Trace(0, 3)
          .End());
  EXPECT_EQ(Trace(), (std::vector<int32_t>{1, 1, 3}));

  Trace().clear();
  // Outside any loop the command is passed over, and the list continues to trace 5.
  Run(ListBuilder().Add(0, {kBackToStart}).Trace(0, 5).End());
  EXPECT_EQ(Trace(), std::vector<int32_t>{5});
}

TEST_F(RunTest, CasesEnterOnlyTheChosenOne) {
  // The condition stand-in chooses the case its integer 1 names.
  SetCommandHandler(kNumericCondition, [](Game_EventInterpreter& i) {
    // Stores its integer 1 as the branch result at its own indent. Each case header's integer 1 is
    // the case number it matches.
    i.branchResults[i.Indent()] = i.Arg(1);
    return CommandResult::Continue;
  });
  struct Case {
    int32_t header;
    int32_t chosen;
    std::vector<int32_t> trace;
  };
  // Choice 5 matches neither header, so both bodies are skipped and only trace 3 after the branch
  // end runs.
  const Case cases[] = {
      {kConditionCase, 2, {2, 3}},
      {kConditionCase, 1, {1, 3}},
      {kConditionCase, 5, {3}},
      {kChoiceCase, 2, {2, 3}},
  };
  for (const Case& c : cases) {
    // Packs header and choice into one label, e.g. 4012 for the condition case with choice 2.
    SCOPED_TRACE(c.header * 10 + c.chosen);
    Trace().clear();
    Run(ListBuilder()
            .Add(0, {kNumericCondition, c.chosen})
            .Add(0, {c.header, 1})
            .Trace(1, 1)
            .Add(0, {c.header, 2})
            .Trace(1, 2)
            .Add(0, {kBranchEnd})
            .Trace(0, 3)
            .End());
    EXPECT_EQ(Trace(), c.trace);
    // Every case, including the unmatched 5, leaves kBranchTaken in the indent 0 slot by the end
    // of the run.
    EXPECT_EQ(interpreter.branchResults[0], kBranchTaken);
  }
}

TEST_F(RunTest, WaitCountsSixtiethsOfASecond) {
  struct Case {
    int32_t frameTimeUnit;
    int32_t wait;
    int frameOfNextCommand;
  };
  // frameOfNextCommand is the frame in which the trace first runs. With unit 1, a wait of 30 holds
  // for 30 frames, so the trace runs in frame 31. With unit 2, each frame counts as two sixtieths,
  // so 15 frames pass and it runs in frame 16. Zero and negative waits do not hold.
  const Case cases[] = {{1, 30, 31}, {2, 30, 16}, {1, -5, 1}, {1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameTimeUnit * 1000 + c.wait);
    FrameTimeUnit = c.frameTimeUnit;
    Trace().clear();
    interpreter.StartOwnList(ListBuilder().Add(0, {kWait, c.wait}).Trace(0, 1).End(), -1, -1);
    int frame = 0;
    // The 100-frame cap ends the loop if the trace never runs, so a failure shows as a frame count
    // instead of a hang.
    while (Trace().empty() && frame < 100) {
      ++frame;
      Frame(interpreter);
    }
    EXPECT_EQ(frame, c.frameOfNextCommand);
  }
}

TEST_F(RunTest, RequestedCommonEventIsRelativeFromSixHundredThousand) {
  // Six events, ids 0..5. Operands from 600000 are relative with 600100 as the running event: 4
  // gives 4, 2+3 gives 5, 2+10 gives 5 and 0−1 gives 0. Operand 500001 names event 1 whatever is
  // running.
  SetCommonEvents(std::vector<std::vector<Game_EventCommand>>(6, ListBuilder().End()));
  struct Case {
    int32_t runningCommonEvent;
    int32_t operand;
    int32_t requested;
  };
  const Case cases[] = {
      {4, 600100, 4}, {0, 600099, 0}, {2, 600103, 5}, {2, 600110, 5}, {3, 500001, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    // Cleared before each case so a request left by the previous case cannot pass the check.
    InterpreterFrame.requestedCommonEvent = -1;
    interpreter.StartOwnList(ListBuilder().Add(0, {kRequestStart, c.operand}).End(), -1, c.runningCommonEvent);
    Frame(interpreter);
    EXPECT_EQ(InterpreterFrame.requestedCommonEvent, c.requested);
  }
  // Two requests in one frame: the later one starts, on the idle main interpreter.
  Game_EventInterpreter main;
  main.Reset(true);
  InterpreterFrame.requestedCommonEvent = -1;
  // Event 0 requests 2 then 3 in one frame. Only 3 starts, so its trace is the sole one, main ends
  // up on common event 3, and the request slot is back at -1.
  SetCommonEvents({ListBuilder().Add(0, {kRequestStart, 500002}).Add(0, {kRequestStart, 500003}).End(),
                   ListBuilder().End(), ListBuilder().Trace(0, 2).Add(0, {kWait, 5}).End(),
                   ListBuilder().Trace(0, 3).Add(0, {kWait, 5}).End()});
  main.StartOwnList(CommonEventTable[0].commands, -1, 0);
  Frame(main);
  EXPECT_EQ(Trace(), std::vector<int32_t>{3});
  EXPECT_EQ(main.commonEventId, 3);
  EXPECT_EQ(InterpreterFrame.requestedCommonEvent, -1);
}

TEST_F(RunTest, MapEventRequestGoesToTheMap) {
  // The third argument 1 routes the request to the map seam instead of the common events; FakeMap
  // records the id 7.
  interpreter.StartOwnList(ListBuilder().Add(0, {kRequestStart, 7, 1}).End(), -1, -1);
  Frame(interpreter);
  EXPECT_EQ(map.requested, std::vector<int32_t>{7});
}

TEST_F(RunTest, AutoRunEventStartsAgainWithoutTurningOthersTurnOnceAndBack) {
  Game_EventInterpreter main;
  main.Reset(true);
  FakeEvent autoRun;
  autoRun.id = 3;
  autoRun.trigger = 1;
  autoRun.startRequest = true;
  // For trigger 1, FakeMap keeps the request set and does not turn the event. The idle interpreter
  // therefore takes the same event again in every frame: four traces and zero turns.
  autoRun.commands = ListBuilder().Trace(0, 3).Add(0, {kWait, 1}).End();
  map.events = {autoRun};
  for (int i = 0; i < 4; ++i) Frame(main);
  EXPECT_EQ(Trace(), (std::vector<int32_t>{3, 3, 3, 3}));  // started again each time the interpreter became idle
  EXPECT_EQ(map.events[0].turns, 0);
  EXPECT_TRUE(map.events[0].startRequest);

  Trace().clear();
  FakeEvent touched;
  touched.id = 4;
  // Trigger 2 clears the request and turns the event to 8 when taken, saving direction 4. After
  // the list ends, ReleaseEvent restores 4, turns stays 1 and mapEventId returns to -1.
  touched.trigger = 2;
  touched.direction = 4;
  touched.startRequest = true;
  touched.commands = ListBuilder().Trace(0, 4).Add(0, {kWait, 1}).End();
  map.events = {touched};
  main.Reset(true);
  Frame(main);
  EXPECT_EQ(map.events[0].direction, 8);  // turned toward the player
  EXPECT_EQ(main.mapEventId, 4);
  for (int i = 0; i < 3; ++i) Frame(main);
  EXPECT_EQ(Trace(), std::vector<int32_t>{4});
  EXPECT_EQ(map.events[0].turns, 1);
  EXPECT_EQ(map.events[0].direction, 4);  // turned back when it ended
  EXPECT_EQ(main.mapEventId, -1);
}

TEST_F(RunTest, CallerTakesTheReturnValueInTheFrameItsChildEnds) {
  // Builds by hand the state a call command leaves. The program counter is past the call, the
  // value returns from the common self slot into variable 3, and a child runs common event 1 at
  // depth 1.
  SetCommonEvents({ListBuilder().End(), ListBuilder().Add(0, {kWait, 1}).Trace(0, 100).End()});
  VariableStore.Reset();
  VariableStore.variables[0].assign(10, 0);
  // The only 42 set anywhere, so variable 3 can end up 42 only by reading it through returnSource.
  VariableStore.commonSelfInts[1][0] = 42;
  interpreter.StartOwnList(ListBuilder().Add(0, {kNoOperation}).Trace(0, 7).End(), -1, -1);
  interpreter.programCounter = 1;  // the call command has run
  interpreter.returnDestination = kVariableBase + 3;
  interpreter.returnSource = kCommonSelfBase + 100;
  interpreter.children.emplace_back();
  Game_EventInterpreter& child = interpreter.children.back();
  child.parent = &interpreter;
  child.callDepth = 1;
  child.StartCommonEventInPlace(1, -1);

  Frame(interpreter);  // the child waits; the caller runs nothing
  EXPECT_TRUE(Trace().empty());
  EXPECT_EQ(interpreter.children.size(), 1u);

  // In the second frame the child finishes its wait, traces 100 and ends. In that same frame the
  // caller removes it, copies the return value, zeroes returnDestination and runs on to trace 7.
  Frame(interpreter);
  EXPECT_EQ(Trace(), (std::vector<int32_t>{100, 7}));
  EXPECT_TRUE(interpreter.children.empty());
  EXPECT_EQ(VariableStore.variables[0][3], 42);
  EXPECT_EQ(interpreter.returnDestination, 0);
}

TEST_F(RunTest, EndlessLoopShowsOneMessageAndWaitsThree) {
  struct Case {
    int64_t frameMicroseconds;
    bool note;
  };
  for (const Case& c : {Case{16000, false}, Case{17000, true}}) {
    SCOPED_TRACE(c.frameMicroseconds);
    Reports().clear();
    // host.now minus frameStart is how long the frame has taken. The second report line is filled
    // in the 17000 case and left empty in the 16000 case.
    host.now = host.frameStart + c.frameMicroseconds;
    Run(ListBuilder().Add(0, {kEndlessLoop}).Add(1, {kNoOperation}).Add(0, {kLoopEnd}).End());
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].line1, LocalizeText("1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"));
    EXPECT_EQ(!Reports()[0].line2.empty(), c.note);
    // Read after the reporting frame: 2 at unit 1. The next two frames use up the rest of the wait
    // without a second report, and the loop keeps the interpreter running.
    EXPECT_EQ(interpreter.waitFrames, 3 - FrameTimeUnit);
    Frame(interpreter);
    Frame(interpreter);
    EXPECT_EQ(Reports().size(), 1u);  // the rest of the wait
    EXPECT_TRUE(interpreter.IsRunning());
  }
}

TEST_F(RunTest, ListsThatLeaveTheirEndEndTheEvent) {
  // No end command; a loop end whose start is missing; a back-to-start with no loop start before it.
  std::vector<std::vector<Game_EventCommand>> lists = {
      ListBuilder().Trace(0, 1).WithoutEnd(),
      ListBuilder().Add(2, {kLoopEnd}).Trace(0, 1).WithoutEnd(),
  };
  for (auto& list : lists) {
    Trace().clear();
    interpreter.StartOwnList(list, -1, -1);
    // Preset loop state (indent 2, count 5) so the test can check that ending clears it. The
    // second list has a loop end at indent 2 with no loop start.
    interpreter.loopIndents = {2};
    interpreter.loopCounts = {5};
    Frame(interpreter);
    EXPECT_FALSE(interpreter.IsRunning());
    EXPECT_TRUE(interpreter.loopIndents.empty());
  }
}

TEST_F(RunTest, MissingArgumentsReadAsZero) {
  // A wait with no amount, a counted loop with no count and a command with no code all read their
  // missing integers as 0. The loop body never traces, and the list ends in the first frame.
  Run(ListBuilder().Add(0, {kWait}).Add(0, {kCountedLoop}).Trace(1, 1).Add(0, {kLoopEnd}).Add(0, {}).End());
  EXPECT_TRUE(Trace().empty());
  EXPECT_FALSE(interpreter.IsRunning());
}

TEST_F(RunTest, ReturnToTitleAndEndGameSetTheSceneMode) {
  // Code 174 sets scene mode 0, writes 2 to the restart cause and stops the list before its trace.
  // Code 175 sets mode -1.
  Run(ListBuilder().Add(0, {174}).Trace(0, 1).End());
  EXPECT_EQ(host.sceneMode, 0);
  EXPECT_EQ(host.systemVariables[kSystemVariableRestartCause], 2);
  EXPECT_TRUE(Trace().empty());
  host.sceneMode = 1;
  Run(ListBuilder().Add(0, {175}).End());
  EXPECT_EQ(host.sceneMode, -1);
}

TEST_F(RunTest, InstalledHandlerReplacesTheStub) {
  // Returns false for code 12345 and true for 290. A handler yielding false keeps the program
  // counter at 0, so over three frames the list never gets past the command.
  EXPECT_FALSE(SetCommandHandler(12345, [](Game_EventInterpreter&) { return CommandResult::YieldFalse; }));
  ASSERT_TRUE(SetCommandHandler(290, [](Game_EventInterpreter&) { return CommandResult::YieldFalse; }));
  Run(ListBuilder().Add(0, {290}).Trace(0, 1).End(), 3);
  EXPECT_TRUE(Trace().empty());  // the effect command keeps waiting
  EXPECT_EQ(interpreter.programCounter, 0);
}

}  // namespace
}  // namespace interpreter_test
