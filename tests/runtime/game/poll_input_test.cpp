// PollInput over scripted device state: direction choice, repeats at frame-time units 1 and 2, the logical keys
// and the configured keys, the pad's POV and stick, the mouse in game coordinates, an inactive window, forced
// inputs, and replay recording and playback.
#include "tests/runtime/game/input_test_devices.h"

#include "runtime/game/key_config.h"

#include <vector>

namespace {

// Key indices written into devices.keys and read back through InputState.keyboardNow and
// keyboardRaw; the cases below also use bare indices whose names appear in their case text or
// comments.
constexpr int kUpKey = 200, kDownKey = 208, kLeftKey = 203, kRightKey = 205, kZ = 44, kX = 45, kEnter = 28;

// Expected directions follow a keypad layout: 8 up, 2 down, 4 left, 6 right, with diagonals 9, 7
// and 1 only in direction8; vertical holds 8 or 2 and horizontal 4 or 6, each 0 when its axis is
// idle.
TEST_F(InputTest, DirectionChoice) {
  // Within one step every press is applied before any release, and then a single poll runs before
  // the four checks.
  struct Step {
    std::vector<int> press, release;
    int direction4, direction8, vertical, horizontal;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"up and down: the one pressed last, then the other",
       {{{kUpKey}, {}, 8, 8, 8, 0}, {{kDownKey}, {}, 2, 2, 2, 0}, {{}, {kDownKey}, 8, 8, 8, 0},
        {{}, {kUpKey}, 0, 0, 0, 0}}},
      {"right over up, then back to up",
       {{{kUpKey}, {}, 8, 8, 8, 0}, {{kRightKey}, {}, 6, 9, 8, 6}, {{}, {kRightKey}, 8, 8, 8, 0}}},
      {"both pressed in one poll: the last of up, down, left, right",
       {{{kUpKey, kLeftKey}, {}, 4, 7, 8, 4}, {{}, {kLeftKey}, 8, 8, 8, 0}}},
      {"left released falls back to right, then up",
       {{{kUpKey, kRightKey}, {}, 6, 9, 8, 6}, {{kLeftKey}, {}, 4, 7, 8, 4}, {{}, {kLeftKey}, 6, 9, 8, 6},
        {{}, {kRightKey}, 8, 8, 8, 0}}},
      {"down and left: 1", {{{kDownKey}, {}, 2, 2, 2, 0}, {{kLeftKey}, {}, 4, 1, 2, 4}}},
  };
  for (const Case& c : cases) {
    // SetUp runs again for each case, so one case's held keys and press order never reach the next
    // case.
    SetUp();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      for (int k : s.press) Key(k, true);
      for (int k : s.release) Key(k, false);
      Poll();
      // direction4 takes the latest held key still down: in the fourth case, releasing left falls
      // back to right (6), not to up, because right was pressed after up.
      EXPECT_EQ(InputState.direction4, s.direction4) << c.what << " step " << i;
      EXPECT_EQ(InputState.direction8, s.direction8) << c.what << " step " << i;
      EXPECT_EQ(InputState.vertical, s.vertical) << c.what << " step " << i;
      EXPECT_EQ(InputState.horizontal, s.horizontal) << c.what << " step " << i;
    }
  }
}

// The polls (1-based) on which a key held from poll 1 repeats, over 40 polls.
std::vector<int> RepeatPolls(InputTest& t, int frameUnit, bool direction) {
  // FrameTimeUnit is set before the first poll, and the expected lists follow from it: delay 16
  // and interval 5 at unit 1, delay 8 and interval 2 at unit 2.
  FrameTimeUnit = frameUnit;
  std::vector<int> polls;
  // The key is written straight into devices.keys and cleared again at the end, so the next case
  // starts with nothing held.
  t.devices.keys[direction ? kUpKey : kZ] = 1;
  for (int poll = 1; poll <= 40; ++poll) {
    PollInput();
    // Poll 1 is left out for the direction, so its list holds only later polls reporting 8. Decide
    // counts every poll with a non-zero decideRepeat, and poll 1 appears in none of its lists.
    if (direction ? InputState.direction4Repeat == 8 && poll > 1 : InputState.decideRepeat != 0) polls.push_back(poll);
  }
  t.devices.keys[direction ? kUpKey : kZ] = 0;
  return polls;
}

// At unit 1 decide repeats at 16, then every 5 polls: 16, 21, 26, 31, 36, because 41 lies past the
// 40 polls. Each direction list begins one poll later than decide's (17 against 16, 9 against 8).
TEST_F(InputTest, RepeatTimings) {
  struct Case {
    const char* what;
    int frameUnit;
    bool direction;
    std::vector<int> polls;
  } cases[] = {
      {"decide at 60 fps: delay 16, interval 5", 1, false, {16, 21, 26, 31, 36}},
      {"direction at 60 fps: the hold counter starts at 0", 1, true, {17, 22, 27, 32, 37}},
      {"decide at 30 fps: delay 8, interval 2", 2, false, {8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40}},
      {"direction at 30 fps", 2, true, {9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39}},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(RepeatPolls(*this, c.frameUnit, c.direction), c.polls) << c.what;
  }
}

TEST_F(InputTest, LogicalKeysFollowTheConfiguration) {
  struct Case {
    const char* what;
    int key;
    uint32_t padBits;
    bool decide, cancel, sub;
  } cases[] = {
      {"Z", kZ, 0, true, false, false},
      {"Enter", kEnter, 0, true, false, false},
      {"X", kX, 0, false, true, false},
      {"Escape", 1, 0, false, true, false},
      {"left Shift", 42, 0, false, false, true},
      {"pad button 1", -1, 0x10, true, false, false},
      {"pad button 3", -1, 0x40, false, false, true},
  };
  for (const Case& c : cases) {
    SetUp();
    // Pad cases use key -1, so no key is pressed and only padBits decide the result.
    if (c.key >= 0) Key(c.key, true);
    devices.padBits = c.padBits;
    Poll();
    EXPECT_EQ(InputState.decide != 0, c.decide) << c.what;
    EXPECT_EQ(InputState.cancel != 0, c.cancel) << c.what;
    EXPECT_EQ(InputState.sub != 0, c.sub) << c.what;
  }

  SetUp();
  SetKeyConfigCode(145, kKeyDecide, true);  // decide on X, cancel on Z
  Key(kZ, true);
  Poll();
  EXPECT_FALSE(InputState.decide);
  EXPECT_TRUE(InputState.cancel);
  // cancelNew is set only on the first poll of a hold; the second poll clears it while
  // cancelHeldFrames counts 2.
  EXPECT_TRUE(InputState.cancelNew);
  Poll();
  EXPECT_FALSE(InputState.cancelNew);
  EXPECT_EQ(InputState.cancelHeldFrames, 2);
  // SystemState is reset here so the swapped configuration does not carry into later tests.
  SystemState = Game_SystemState();
}

TEST_F(InputTest, AConfiguredCodeOutsideTheKeyTableNamesNoKey) {
  // One code lies far above any key index and one far below; each must leave its logical key off.
  SystemState.padButtons[kKeyDecide] = 100000;  // as a damaged save would leave it
  SystemState.padButtons[kKeyCancel] = -100000;
  Poll();
  EXPECT_FALSE(InputState.decide);
  EXPECT_FALSE(InputState.cancel);
}

TEST_F(InputTest, InactiveWindow) {
  Key(kUpKey, true);
  Key(29, true);   // Ctrl
  Key(61, true);   // F3
  Key(70, true);   // Scroll Lock
  devices.active = 0;
  InputState.forcedCancel = 1;
  InputState.forcedDirection[3] = 1;
  Poll();
  // While the window is inactive, keyboardNow is zeroed but keyboardRaw still shows the physical
  // key.
  EXPECT_EQ(InputState.keyboardNow[kUpKey], 0);
  EXPECT_EQ(InputState.keyboardRaw[kUpKey], 1);
  EXPECT_EQ(InputState.directionHeld[0], 0);
  EXPECT_EQ(InputState.ctrlHeld, 0);
  EXPECT_EQ(InputState.f3Held, 0);
  EXPECT_EQ(InputState.screenshotKeyHeld, 0);
  // The forced flags are not cleared by the test; the second poll shows PollInput itself drops
  // them after one poll.
  EXPECT_EQ(InputState.cancel, 1);          // forced inputs still count
  EXPECT_EQ(InputState.direction4, 6);
  Poll();                                   // and last one poll
  EXPECT_EQ(InputState.cancel, 0);
  EXPECT_EQ(InputState.direction4, 0);

  // The keys held through the inactive polls read 0 there, so on reactivation Ctrl and F3 count as
  // new presses.
  devices.active = 1;
  Poll();
  EXPECT_EQ(InputState.ctrlHeld, 1);
  EXPECT_EQ(InputState.ctrlNew, 1);
  EXPECT_EQ(InputState.f3New, 1);
  EXPECT_EQ(InputState.screenshotKeyHeld, 1);
}

TEST_F(InputTest, KeyEnableAndForcedKeys) {
  Key(kZ, true);
  // keyEnable masks Z, so decide stays off, while forcedKeys gives cancel through X without any
  // press.
  InputState.keyEnable[kZ] = 0;
  InputState.forcedKeys[kX] = 1;
  Poll();
  EXPECT_FALSE(InputState.decide);
  EXPECT_TRUE(InputState.cancel);
  // With logicalEnable[0] at 0, Enter alone cannot set decide; only forcedDecide does, for one
  // poll, and the next poll is false although Enter is still held.
  InputState.logicalEnable[0] = 0;
  InputState.forcedDecide = 1;
  Key(kEnter, true);
  Poll();
  EXPECT_TRUE(InputState.decide);  // forced, although decide is switched off
  Poll();
  EXPECT_FALSE(InputState.decide);
}

TEST_F(InputTest, PadPovAndStick) {
  SystemState.inputFlags[0] = 1;
  devices.pad.pov[0] = 0;  // the hat reads up from the start
  InputState.povTrusted = 0;
  // The POV reads up from the first poll but is ignored until a centred reading (-1) sets
  // povTrusted.
  Poll();
  EXPECT_EQ(InputState.directionHeld[0], 0);  // not trusted until seen centred
  devices.pad.pov[0] = -1;
  Poll();
  EXPECT_EQ(InputState.povTrusted, 1);
  devices.pad.pov[0] = 0;
  Poll();
  EXPECT_EQ(InputState.directionHeld[0], 1);
  EXPECT_EQ(InputState.pov4Way, 0);
  // After 0, a reading of 4500 yields pov4Way 9000 and direction8 9.
  devices.pad.pov[0] = 4500;  // up-right after up: the part that changed turns
  Poll();
  EXPECT_EQ(InputState.pov4Way, 9000);
  EXPECT_EQ(InputState.povStraight, 0);
  EXPECT_EQ(InputState.direction8, 9);

  devices.pad.pov[0] = -1;
  devices.pad.x = 50;
  devices.pad.y = -49;
  // x 50 with y -49 gives right alone (6), not the diagonal 9. Clearing inputFlags[1] at the next
  // poll turns the stick's direction off.
  Poll();
  EXPECT_EQ(InputState.direction8, 6);
  SystemState.inputFlags[1] = 0;
  Poll();
  EXPECT_EQ(InputState.direction8, 0);

  devices.xinput = true;
  devices.xinputState.leftTrigger = 10;
  devices.xinputState.rightTrigger = 9;
  // Trigger 10 sets bit 0x4000 while trigger 9 leaves 0x8000 clear, so the two values fall on
  // either side of the press threshold.
  Poll();
  EXPECT_EQ(InputState.padBits & 0xC000u, 0x4000u);
  EXPECT_EQ(InputState.fourth, 1);
  EXPECT_EQ(InputState.leftTrigger, 10);

  InputState.padEnable = 0;
  // With padEnable at 0, padBits reads 0 and the trigger and raw POV read -1.
  Poll();
  EXPECT_EQ(InputState.padBits, 0u);
  EXPECT_EQ(InputState.leftTrigger, -1);
  EXPECT_EQ(InputState.povRaw, -1);
}

TEST_F(InputTest, MouseInGameCoordinates) {
  ScreenWidth = 640;
  ScreenHeight = 480;
  ScreenScale = 2;  // a 320x240 game shown at 640x480
  devices.mouseX = 639;
  devices.mouseY = 479;
  // The position divided by ScreenScale 2: 639 becomes 319 and 479 becomes 239. unclampedMouseX
  // keeps the window pixel.
  Poll();
  EXPECT_EQ(InputState.mouseX, 319);
  EXPECT_EQ(InputState.mouseY, 239);
  EXPECT_EQ(InputState.unclampedMouseX, 639);

  devices.mouseX = 700;  // outside: clamped
  devices.mouseY = -20;
  Poll();
  // Clamping allows 320, one past the last pixel; the deltas come from clamped coordinates: 320 -
  // 319 = 1 and 0 - 239 = -239.
  EXPECT_EQ(InputState.mouseX, 320);
  EXPECT_EQ(InputState.mouseY, 0);
  EXPECT_EQ(InputState.mouseDx, 1);
  EXPECT_EQ(InputState.mouseDy, -239);

  // A press that begins outside is ignored.
  devices.mouseButtons = 1;
  Poll();
  EXPECT_EQ(InputState.mousePressed[0], 0);
  // One that begins inside and is dragged out stays pressed until released.
  devices.mouseButtons = 0;
  // A release poll comes between the presses, so the press at (100, 100) registers as new.
  Poll();
  devices.mouseX = 100;
  devices.mouseY = 100;
  devices.mouseButtons = 1;
  Poll();
  EXPECT_EQ(InputState.mouseNew[0], 1);
  devices.mouseX = 900;
  Poll();
  EXPECT_EQ(InputState.mousePressed[0], 1);
  EXPECT_EQ(InputState.mouseNew[0], 0);
  devices.mouseButtons = 0;
  Poll();
  EXPECT_EQ(InputState.mousePressed[0], 0);

  InputState.forcedMouseX = 40;
  InputState.forcedMouse[2] = 1;  // forced right
  // forcedMouseX is halved like a real position (40 becomes 20), and forcedMouse[2] appears as
  // mousePressed[1].
  Poll();
  EXPECT_EQ(InputState.mouseX, 20);
  EXPECT_EQ(InputState.mousePressed[1], 1);
}

TEST_F(InputTest, WheelCountsOnlyAfterTwoActivePolls) {
  devices.wheel = 3;
  // The wheel reads 0 on the first two polls and 3 only on the third. A forced value then replaces
  // the device's value.
  Poll();
  EXPECT_EQ(InputState.wheel, 0);
  Poll();
  EXPECT_EQ(InputState.wheel, 0);
  Poll();
  EXPECT_EQ(InputState.wheel, 3);
  InputState.forcedWheel = 1;
  InputState.forcedWheelValue = -2;
  Poll();
  EXPECT_EQ(InputState.wheel, -2);
}

TEST_F(InputTest, RecordedFramesPlayBack) {
  // Recording starts from an empty Game_Replay.
  GameReplay.MoveAssign(Game_Replay());
  struct Frame {
    std::vector<int> keys;
  };
  const std::vector<Frame> frames = {
      {{kUpKey}}, {{kUpKey}}, {{kUpKey, kZ}}, {{}}, {{kRightKey, kX}}, {{kRightKey}}, {{42}}, {{}}};
  std::vector<std::vector<uint8_t>> seen;
  for (const Frame& f : frames) {
    // Keys are cleared before each frame, so only the listed keys are held; code 42 is the sub key
    // from the earlier cases.
    std::memset(devices.keys, 0, sizeof devices.keys);
    for (int k : f.keys) Key(k, true);
    Poll();
    seen.push_back({InputState.directionHeld[0], InputState.directionHeld[1], InputState.directionHeld[2],
                    InputState.directionHeld[3], InputState.decide, InputState.cancel, InputState.sub});
  }
  GameReplay.FlushRun();
  Game_Replay recorded;
  // The recording is copied out before SetUp and moved back in afterwards, so playback runs on a
  // fresh fixture with nothing pressed.
  recorded.CopyAssign(GameReplay);

  SetUp();
  GameReplay.MoveAssign(std::move(recorded));
  ReplayPlaying = 1;
  for (size_t i = 0; i < frames.size(); ++i) {
    Poll();
    std::vector<uint8_t> played = {InputState.directionHeld[0], InputState.directionHeld[1],
                                   InputState.directionHeld[2], InputState.directionHeld[3],
                                   InputState.decide, InputState.cancel, InputState.sub};
    EXPECT_EQ(played, seen[i]) << "frame " << i;
  }
  // After exactly as many polls as frames recorded, the last empty frame leaves no direction and
  // the replay has not reported its end.
  EXPECT_EQ(InputState.direction4, 0);
  EXPECT_EQ(ReplayFinished, 0);
}

}  // namespace
