// The key input, key state and input enable commands over scripted polls: waits that only new input ends, the
// devices' values, forced keys and enable switches.
#include "runtime/game/key_input_commands.h"

#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/variable_store.h"
#include "tests/runtime/game/input_test_devices.h"
#include "tests/runtime/interpreter/command_list.h"

#include <string>
#include <vector>

namespace {

constexpr int32_t kResult = 2000000;  // normal variable 0
constexpr int kZ = 44, kQ = 16;

// Packs the command's flag word: item in the low bits, keys from bit 4, the wait flag as 0x80 and
// the device from bit 8; for example, KeyFlags(0, 1, true) is 0x180.
constexpr int32_t KeyFlags(int item, int device, bool wait, int keys = 0) {
  return item | (keys << 4) | (wait ? 0x80 : 0) | (device << 8);
}

class KeyInputCommands : public InputTest {
 public:
  void SetUp() override {
    InputTest::SetUp();
    InstallKeyInputCommands();
    VariableStore = Game_VariableStore();
    // Ten arrays of 100 zeros, so that both kResult and kResult + 1 can be written.
    VariableStore.variables.assign(10, std::vector<int32_t>(100, 0));
  }
  void TearDown() override {
    // Handlers are restored and variables cleared before the base fixture removes the scripted
    // reader.
    RestoreCommandHandlers();
    VariableStore = Game_VariableStore();
    InputTest::TearDown();
  }

  // Each call builds a new interpreter, so no wait flag or position is carried over from an
  // earlier command list.
  void Start(std::vector<std::vector<int32_t>> commands) {
    interpreter = Game_EventInterpreter();
    interpreter.Reset(false);
    interpreter.StartOwnList(CommandList(std::move(commands)), -1, -1);
  }
  // One frame: a poll, then the interpreter.
  int32_t Frame() {
    Poll();
    interpreter.Update();
    return GetVariable(kResult);
  }

  Game_EventInterpreter interpreter;
};

TEST_F(KeyInputCommands, AKeyHeldBeforeTheWaitDoesNotEndIt) {
  // -5 marks that nothing has been stored yet, because a waiting command writes only when it ends.
  SetVariable(kResult, -5);
  Key(kQ, true);
  Start({{123, kResult, KeyFlags(0, 1, true)}});
  EXPECT_EQ(Frame(), -5);  // Q went down in this very frame: noted
  EXPECT_TRUE(interpreter.keyInputWait);
  EXPECT_EQ(Frame(), -5);  // still held
  Key(kZ, true);
  // Only Z, newly down, ends the wait, and 100 + 44 is stored.
  EXPECT_EQ(Frame(), 100 + kZ);
  EXPECT_FALSE(interpreter.keyInputWait);
}

TEST_F(KeyInputCommands, WithoutWaitingTheValueIsStoredEvenWhenZero) {
  SetVariable(kResult, -5);
  devices.mouseX = 0;
  Start({{123, kResult, KeyFlags(1, 3, false)}});
  // Mouse x is 0 and is still written over -5 because this command does not wait.
  EXPECT_EQ(Frame(), 0);
  // Waiting for the same position keeps waiting.
  SetVariable(kResult, -5);
  Start({{123, kResult, KeyFlags(1, 3, true)}});
  EXPECT_EQ(Frame(), -5);
  EXPECT_TRUE(interpreter.keyInputWait);
  // A tested key code (bit 12) is reported while held.
  Key(kZ, true);
  // With bit 12 set, the fourth argument 144 is the code tested, and it is stored while Z is held.
  Start({{123, kResult, KeyFlags(0, 1, false) | 0x1000, 144}});
  EXPECT_EQ(Frame(), 144);
}

TEST_F(KeyInputCommands, StickAnglesAndLengths) {
  struct Case {
    int32_t x, y, angle, length;
  };
  const Case cases[] = {{0, -1000, 2700, 1000}, {1000, 0, 0, 1000}, {0, 1000, 900, 1000}, {-600, 0, 1800, 600},
                        {0, 0, 0, 0}, {300, 400, 531, 500}};
  for (const Case& c : cases) {
    // The stick is set directly, and Update runs without Poll so that no poll overwrites the
    // values.
    Start({{123, kResult, KeyFlags(3, 4, false)}, {123, kResult + 1, KeyFlags(4, 4, false)}});
    InputState.stickX = c.x;
    InputState.stickY = c.y;
    interpreter.Update();
    // The angle is in tenths of a degree from +x with y pointing down, so (300, 400) gives
    // atan2(400, 300) = 53.1°, stored as 531, and the length is sqrt(300² + 400²) = 500; (0, 0)
    // gives 0 for both.
    EXPECT_EQ(GetVariable(kResult), c.angle) << c.x << "," << c.y;
    EXPECT_EQ(GetVariable(kResult + 1), c.length);
  }
}

TEST_F(KeyInputCommands, HatItemsAndTouchOutOfRange) {
  struct Case {
    int32_t hat, item, value;
  };
  const Case cases[] = {{4500, 2, 9}, {4500, 3, 8}, {4500, 6, 6}, {18000, 7, 2}, {27000, 8, 4}, {-1, 3, 0}, {9000, 2, 6}};
  for (const Case& c : cases) {
    Start({{123, kResult, KeyFlags(c.item, 5, false)}});
    // The results follow a numeric keypad's layout: 9000 gives 6, 18000 gives 2, 27000 gives 4 and
    // 4500 gives 9 for item 2, while -1 gives 0.
    InputState.povRaw = c.hat;
    interpreter.Update();
    EXPECT_EQ(GetVariable(kResult), c.value) << c.hat << " item " << c.item;
  }
  // Device 6 with index 5 yields -1.
  Start({{123, kResult, KeyFlags(1, 6, false), 5}});
  interpreter.Update();
  EXPECT_EQ(GetVariable(kResult), -1);
}

TEST_F(KeyInputCommands, LogicalKeysWaitForANewPress) {
  SetVariable(kResult, -5);
  Start({{123, kResult, KeyFlags(1, 0, true, 0x1)}});
  interpreter.Update();
  EXPECT_TRUE(interpreter.keyInputWait);
  InputState.decideNew = 1;
  interpreter.Update();
  // A new decide press ends the wait with 10.
  EXPECT_EQ(GetVariable(kResult), 10);
  // Not waiting: held keys, then the direction held.
  InputState = Game_InputState();
  InputState.direction8 = 3;
  Start({{123, kResult, KeyFlags(1, 0, false, 0x7)}});
  interpreter.Update();
  // With keys 0x7 and nothing held, the held direction, 3, is stored.
  EXPECT_EQ(GetVariable(kResult), 3);
  InputState.cancel = 1;
  Start({{123, kResult, KeyFlags(1, 0, false, 0x7)}});
  interpreter.Update();
  // A held cancel gives 11 in place of the direction.
  EXPECT_EQ(GetVariable(kResult), 11);
}

TEST_F(KeyInputCommands, KeyStateForcesKeysForTheNextPoll) {
  // Kind 1 forces single keys, kind 0 forces logical keys and directions, and kind 2 forces mouse
  // buttons with a position.
  Start({{125, 1 << 28, 50}, {125, 1 << 28, 400}, {125, 0x91}, {125, (2 << 28) | 0x1D, 12, 34}});
  interpreter.Update();
  // Key 50 lands at index 0 and key 400 lands at index 255.
  EXPECT_EQ(InputState.forcedKeys[0], 1);
  EXPECT_EQ(InputState.forcedKeys[255], 1);
  EXPECT_EQ(InputState.forcedDecide, 1);
  EXPECT_EQ(InputState.forcedDirection[0], 1);  // bit 7: up
  EXPECT_EQ(InputState.forcedMouse[0], 1);      // left
  EXPECT_EQ(InputState.forcedMouse[1], 1);      // bit 2, middle
  EXPECT_EQ(InputState.forcedMouseX, 12);
  EXPECT_EQ(InputState.forcedMouseY, 34);
  // The wheel takes the same 12 as the x argument.
  EXPECT_EQ(InputState.forcedWheelValue, 12);
  EXPECT_EQ(InputState.keyStateSet, 1);
  Poll();
  // The poll consumes the forced state, turning decide on once and clearing both the forced flag
  // and keyStateSet.
  EXPECT_EQ(InputState.keyStateSet, 0);
  EXPECT_EQ(InputState.decide, 1);
  EXPECT_EQ(InputState.forcedDecide, 0);  // one poll only
}

TEST_F(KeyInputCommands, InputEnableSwitches) {
  // Kind 0 with bit 8 only: decide stays readable, the player no longer walks up.
  Start({{126, 0x181}, {126, (1 << 28) | 0x100, -1}, {126, (1 << 28) | 0x102}});
  interpreter.Update();
  EXPECT_EQ(InputState.logicalEnable[0], 1);
  EXPECT_EQ(InputState.playerControlEnable[0], 0);
  EXPECT_EQ(InputState.logicalEnable[3], 1);
  EXPECT_EQ(InputState.playerControlEnable[3], 0);
  EXPECT_EQ(InputState.keyEnable[0], 0);
  EXPECT_EQ(InputState.keyEnable[255], 0);
  EXPECT_EQ(InputState.padEnable, 0);
  EXPECT_EQ(InputState.mouseEnable, 1);
  // The input record is not reset between the two lists, so this list starts from the switches
  // left by the first one.
  Start({{126, 0x200 | 0x02}, {126, (1 << 28), 144}, {126, (1 << 28) | 3}});
  interpreter.Update();
  EXPECT_EQ(InputState.logicalEnable[1], 0);
  EXPECT_EQ(InputState.playerControlEnable[1], 0);
  // Kind 1 with key 144 turns the keyboard table back on, and 0x3 re-enables the pad.
  EXPECT_EQ(InputState.keyEnable[0], 1);
  EXPECT_EQ(InputState.padEnable, 1);
}

}  // namespace
