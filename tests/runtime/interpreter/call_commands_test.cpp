// Event calls: arguments, return values, the nesting limit, page calls, relative numbers, calls by name and the
// ".common" import.
#include "event_language_fixture.h"

#include "tools/zarv-data/kit/common_event_writer.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace interpreter_test {
namespace {

// These are the command codes for a call by number, a call by name and a wait; kReturn is the bit
// that is OR'ed into a call's flags word to ask for a return value.
constexpr int32_t kCall = 210;
constexpr int32_t kCallByName = 300;
constexpr int32_t kWait = 180;
constexpr int32_t kReturn = 1 << 24;

class CallTest : public EventLanguageTest {
 protected:
  // The name tables are rebuilt after the base setup so that lookups by name see the current
  // common event table.
  void SetUp() override {
    EventLanguageTest::SetUp();
    RebuildCommonEventNameTables();
  }
  // Common event `n` gets `commands` and a return slot.
  void SetCommonEvent(size_t n, std::vector<Game_EventCommand> commands, int32_t returnSlot = -1,
                      const std::string& name = "") {
    // Overwrites entry n in place, so n must already exist. A new name is found by name only after
    // RebuildCommonEventNameTables.
    CommonEventTable[n].commands = std::move(commands);
    CommonEventTable[n].returnSlot = returnSlot;
    CommonEventTable[n].name = name;
  }
  // Reads the common self variable at kCommonSelfBase + 100 × event + slot; for example, event 1,
  // slot 5 is kCommonSelfBase + 105.
  int32_t Self(int32_t event, int32_t slot) { return GetVariable(kCommonSelfBase + 100 * event + slot); }
};

// The second integer, 2000001, arrives as V(1)'s 12, while 11 and 13 arrive as they stand. Self 3
// is 11 + 13 = 24, and it lands in V(50) through destination 2000050. After the return, no child
// is left and the return destination is back to 0.
TEST_F(CallTest, ThreeIntegerAndTwoStringArgumentsAndAnIntegerReturned) {
  // Common event 1: self 3 := self 0 + self 2, and it returns self 3.
  SetCommonEvent(1, ListBuilder().Add(0, {121, 1600003, 1600000, 1600002, Flags(0, 0)}).End(), 3);
  V(1) = 12;
  SetStringVariable(3000000, "operand");
  const int32_t flags = 3 | (2 << 4) | (1 << 13) | kReturn;
  Run(ListBuilder().Add(0, {kCall, 500001, flags, 11, 2000001, 13, 3000000, 0, 2000050}, {"", "", "literal"}).End());
  EXPECT_EQ(Self(1, 0), 11);
  EXPECT_EQ(Self(1, 1), 12);
  EXPECT_EQ(Self(1, 2), 13);
  EXPECT_EQ(GetStringVariable(kCommonSelfBase + 105), "operand");
  EXPECT_EQ(GetStringVariable(kCommonSelfBase + 106), "literal");
  EXPECT_EQ(V(50), 24);
  EXPECT_TRUE(interpreter.children.empty());
  EXPECT_EQ(interpreter.returnDestination, 0);
}

TEST_F(CallTest, ReturnValuesTable) {
  struct Case {
    const char* name;
    int32_t slot;
    int32_t destination;
    int32_t callerMapEvent;
    bool reported;
  };
  const Case cases[] = {
      {"slot 7 hands back a string", 7, 3000004, -1, false},
      {"slot 3 hands back an integer", 3, 2000060, -1, false},
      {"slot -1 hands back nothing", -1, 2000061, -1, false},
      {"1100003 without a map event is refused", 3, 1100003, -1, true},
      {"1100003 with map event 4 is its self 3", 3, 1100003, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reports().clear();
    Trace().clear();
    // The child sets self 3 to 77 and copies string 3000003 into self 7. The case's slot chooses
    // which of these, if either, goes back to the destination.
    SetCommonEvent(2,
                   ListBuilder()
                       .Add(0, {121, 1600003, 77, 0, Flags(0, 0)})
                       .Add(0, {121, 1600007, 3000003, 0, Flags(0, 0)})
                       .Add(0, {kTrace, 1})
                       .End(),
                   c.slot);
    SetStringVariable(3000003, "text back");
    // Map self values are cleared so that the 77 read for map event 4 can only come from this
    // case's return.
    VariableStore.mapSelf.clear();
    Run(ListBuilder().Add(0, {kCall, 500002, kReturn, c.destination}).End(), 1, c.callerMapEvent);
    EXPECT_EQ(Trace(), std::vector<int32_t>{1});  // the child ran in every case
    EXPECT_EQ(Reports().size(), c.reported ? 1u : 0u);
    if (c.slot == 7) {
      EXPECT_EQ(GetStringVariable(c.destination), "text back");
    }
    if (c.slot == 3 && c.destination == 2000060) {
      EXPECT_EQ(V(60), 77);
    }
    if (c.slot == -1) {
      EXPECT_EQ(V(61), 0);
    }
    // Destination 1100003 called from map event 4 is read back as map self number 43, from event 4
    // and slot 3.
    if (c.callerMapEvent == 4) {
      VariableStore.mapOverride = -1;
      EXPECT_EQ(GetVariable(kMapSelfBase + 43), 77);
    }
  }
}

TEST_F(CallTest, DepthLimitCoversEveryKindOfCall) {
  SetCommonEvent(1, ListBuilder().Add(0, {kTrace, 1}).End(), -1, "named");
  RebuildCommonEventNameTables();
  // Map event 3 holds the page that the page-call case runs; common event 1 is both number 500001
  // and "named".
  map.events.push_back(FakeEvent{3, 0, false, false, 2, 0, false, 0, ListBuilder().Add(0, {kTrace, 3}).End()});
  struct Case {
    const char* name;
    int32_t depth;
    Game_EventCommand call;
    std::vector<int32_t> trace;
    size_t reports;
  };
  // Each call is taken as a single command without an end marker; the list at 493 adds its own
  // end.
  const auto byNumber = ListBuilder().Add(0, {kCall, 500001, 0}).WithoutEnd()[0];
  const auto byName = ListBuilder().Add(0, {kCallByName, 0, 0}, {"named"}).WithoutEnd()[0];
  const auto page = ListBuilder().Add(0, {kCall, 3, 0}).WithoutEnd()[0];
  const Case cases[] = {
      {"depth 500 may still call", 500, byNumber, {1}, 0},
      {"depth 501 is refused", 501, byNumber, {}, 1},
      {"by name at depth 500", 500, byName, {1}, 0},
      {"by name past the limit warns and calls nothing", 501, byName, {}, 1},
      {"a page call at 500", 500, page, {3}, 0},
      {"a page call past the limit is refused", 501, page, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trace().clear();
    Reports().clear();
    // Each case runs one frame of a list holding only the call, with the call depth set to the
    // case's depth.
    interpreter.StartOwnList({c.call, ListBuilder().End()[0]}, -1, -1);
    interpreter.callDepth = c.depth;
    Frame(interpreter);
    EXPECT_EQ(Trace(), c.trace);
    EXPECT_EQ(Reports().size(), c.reports);
  }
}

TEST_F(CallTest, ChildDepthCountsPageCallsToo) {
  // A page that calls itself stops at the limit instead of exhausting the stack.
  SetCommandHandler(kTrace, [](Game_EventInterpreter& in) {
    TheWorld().trace.push_back(in.callDepth);
    return CommandResult::Continue;
  });
  map.events.push_back(
      FakeEvent{3, 0, false, false, 2, 0, false, 0, ListBuilder().Add(0, {kTrace, 0}).Add(0, {kCall, -1, 0}).End()});
  Run(ListBuilder().Add(0, {kCall, 3, 0}).End(), 1, 3);
  ASSERT_EQ(Trace().size(), static_cast<size_t>(kMaxCallDepth + 1));
  EXPECT_EQ(Trace().back(), kMaxCallDepth + 1);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_TRUE(interpreter.children.empty());
}

// Event 3 has no commands, so the page call ends at once and the next command still traces 9.
TEST_F(CallTest, PageCallWithoutActivePageEndsAtOnceAndMissingTargetsDoNothing) {
  map.events.push_back(FakeEvent{3, 0, false, false, 2, 0, false, 0, {}});
  Run(ListBuilder().Add(0, {kCall, 3, -1}).Add(0, {kTrace, 9}).End());
  EXPECT_EQ(Trace(), std::vector<int32_t>{9});
  // In test play, the missing map event 8 and the missing common event 500099 each give one
  // report; outside test play, these and an unknown name stay silent.
  TestPlay = 1;
  Trace().clear();
  Run(ListBuilder().Add(0, {kCall, 8, 0}).Add(0, {kCall, 500099, 0}).Add(0, {kTrace, 9}).End());
  EXPECT_EQ(Trace(), std::vector<int32_t>{9});
  EXPECT_EQ(Reports().size(), 2u);
  TestPlay = 0;
  Reports().clear();
  Run(ListBuilder().Add(0, {kCall, 500099, 0}).Add(0, {kCallByName, 0, 0}, {"nobody"}).End());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(CallTest, RelativeCommonEventNumbers) {
  for (size_t n = 0; n < 3; ++n) SetCommonEvent(n, ListBuilder().Add(0, {kTrace, static_cast<int32_t>(n)}).End());
  // Each tuple gives the calling common event, the relative value passed to the call and the
  // common event expected to run.
  const std::tuple<int32_t, int32_t, int32_t> cases[] = {{2, 600100, 2}, {2, 600099, 1}, {1, 600095, 0}, {1, 600107, 2}};
  for (const auto& [caller, value, called] : cases) {
    SCOPED_TRACE(value);
    Trace().clear();
    Run(ListBuilder().Add(0, {kCall, value, 0}).End(), 1, -1, caller);
    EXPECT_EQ(Trace(), std::vector<int32_t>{called});
  }
}

// Each run gets its own temporary folder, named from the process id and a random number, and makes
// it the current directory, because the import path "Data/lib.common" is given relative to it.
class CommonImportTest : public CallTest {
 protected:
  std::filesystem::path folder, previous;
  void SetUp() override {
    CallTest::SetUp();
    std::random_device random;
    folder = std::filesystem::temp_directory_path() / ("zarv_import_" + std::to_string(getpid()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(folder / "Data");
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    Game_CommonEvent imported;
    imported.name = "imported first";
    // The first imported event adds 5 to self 0 and returns self 0, so passing 4 puts 9 into
    // V(70).
    imported.commands = ListBuilder().Add(0, {121, 1600000, 1600000, 5, Flags(0, 0)}).Add(0, {kTrace, 100}).End();
    imported.returnSlot = 0;
    Game_CommonEvent second;
    second.name = "imported second";
    second.commands = ListBuilder().Add(0, {kTrace, 101}).End();
    const std::vector<uint8_t> bytes = MakeCommonFile({imported, second});
    std::ofstream(folder / "Data" / "lib.common", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The previous directory is restored before the folder is removed, so later tests do not run
  // inside a deleted folder.
  void TearDown() override {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    CallTest::TearDown();
  }
};

// The parallel interpreter stops at its wait after tracing 1, and the import happens while it
// waits. Two later frames let it trace 2, so the import did not disturb it.
TEST_F(CommonImportTest, OneImportServesTwoCallsWhileAParallelEventRunsOn) {
  SetCommonEvent(1, ListBuilder().Add(0, {kTrace, 1}).Add(0, {kWait, 1}).Add(0, {kTrace, 2}).End());
  Game_EventInterpreter parallel;
  parallel.StartCommonEventInPlace(1, -1);
  Frame(parallel);
  EXPECT_EQ(Trace(), std::vector<int32_t>{1});

  TestPlay = 1;
  interpreter.mainFlag = true;
  const auto call = ListBuilder().Add(0, {kCallByName, 0, 1 | kReturn, 4, 2000070}, {"Data/lib.common"}).WithoutEnd()[0];
  Run({call, call, ListBuilder().End()[0]});
  // The table grows from 3 to 5 entries: the first imported event is number 3 and the second is
  // number 4. The common self integers grow to 5 as well.
  ASSERT_EQ(CommonEventTable.size(), 5u);
  EXPECT_EQ(ImportedCommonFileIndex.at("Data/lib.common"), 3);
  EXPECT_EQ(CommonEventIdByName.at("imported second"), 4);
  EXPECT_EQ(V(70), 9);
  // The support message at every call, one import.
  ASSERT_EQ(Reports().size(), 2u) << Reports()[0].line1 << Reports()[0].line2 << Reports()[2].line1;
  EXPECT_EQ(Trace(), (std::vector<int32_t>{1, 100, 100}));
  EXPECT_EQ(VariableStore.commonSelfInts.size(), 5u);

  Frame(parallel);
  Frame(parallel);
  EXPECT_EQ(Trace(), (std::vector<int32_t>{1, 100, 100, 2}));
  // The imported events are called by name from now on.
  Trace().clear();
  Run(ListBuilder().Add(0, {kCallByName, 0, 0}, {"imported second"}).End());
  EXPECT_EQ(Trace(), std::vector<int32_t>{101});
}

// A parallel interpreter (mainFlag false) is refused with one report. A path going up with ".." or
// an absolute path is refused with no report, and both leave the table and the import index
// unchanged.
TEST_F(CommonImportTest, RefusedInAParallelEventAndOutsideTheGameFolder) {
  interpreter.mainFlag = false;
  Run(ListBuilder().Add(0, {kCallByName, 0, 0}, {"Data/lib.common"}).End());
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(CommonEventTable.size(), 3u);
  interpreter.mainFlag = true;
  Reports().clear();
  Run(ListBuilder().Add(0, {kCallByName, 0, 0}, {"../outside.common"}).End());
  Run(ListBuilder().Add(0, {kCallByName, 0, 0}, {"/tmp/lib.common"}).End());
  EXPECT_EQ(CommonEventTable.size(), 3u);
  EXPECT_TRUE(ImportedCommonFileIndex.empty());
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
}  // namespace interpreter_test
