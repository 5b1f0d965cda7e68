// 501 nested event calls update by recursion on a thread with the main thread's stack.
#include "interpreter_test_world.h"

#include <pthread.h>

#include <cstdint>

namespace interpreter_test {
namespace {

// The probe takes the address of a local only at depth kLevels. The distance from the root's
// local, divided by kLevels, gives the stack used per nesting level.
constexpr int32_t kProbeCode = 111;
constexpr int32_t kLevels = kMaxCallDepth + 1;

uintptr_t DeepestStackAddress = 0;

CommandResult ProbeStack(Game_EventInterpreter& interpreter) {
  volatile char here = 0;
  if (interpreter.callDepth == kLevels) DeepestStackAddress = reinterpret_cast<uintptr_t>(&here);
  return CommandResult::Continue;
}

struct NestedRun {
  uintptr_t rootStackAddress = 0;
  bool deepestRan = false;
  bool allEnded = false;
};

void* RunNested(void* data) {
  auto* run = static_cast<NestedRun*>(data);
  Game_EventInterpreter root;
  root.StartOwnList({}, -1, -1);
  Game_EventInterpreter* at = &root;
  // Chains kLevels children, each running common event 1, whose only command is the probe. A
  // single root Update then runs the whole chain within one frame on this thread.
  for (int32_t depth = 1; depth <= kLevels; ++depth) {
    at->children.emplace_back();
    Game_EventInterpreter& child = at->children.back();
    child.parent = at;
    child.callDepth = depth;
    child.StartCommonEventInPlace(1, -1);
    at = &child;
  }
  volatile char here = 0;
  run->rootStackAddress = reinterpret_cast<uintptr_t>(&here);
  BeginInterpreterFrame();
  root.Update();
  run->deepestRan = DeepestStackAddress != 0;
  run->allEnded = root.children.empty();
  return nullptr;
}

class NestedUpdateTest : public InterpreterTest {};

TEST_F(NestedUpdateTest, FiveHundredAndOneLevelsFitTheMainThreadStack) {
  SetCommonEvents({ListBuilder().End(), ListBuilder().Add(0, {kProbeCode}).End()});
  SetCommandHandler(kProbeCode, &ProbeStack);
  DeepestStackAddress = 0;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // The thread gets kMainThreadStackBytes, so the recursion runs under the same limit as the main
  // thread.
  pthread_attr_setstacksize(&attributes, kMainThreadStackBytes);
  NestedRun run;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, RunNested, &run), 0);
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);

  ASSERT_TRUE(run.deepestRan);
  EXPECT_TRUE(run.allEnded);  // each caller took its ended child away in the same frame
  // The subtraction takes the deepest local to lie below the root's, as on a downward-growing
  // stack.
  const uintptr_t used = run.rootStackAddress - DeepestStackAddress;
  const uintptr_t perLevel = used / kLevels;
  RecordProperty("StackBytesPerLevel", static_cast<int>(perLevel));
  std::printf("stack bytes per nesting level: %zu\n", static_cast<size_t>(perLevel));
  EXPECT_LT(perLevel, kStackBytesPerCallLevel);
}

}  // namespace
}  // namespace interpreter_test
