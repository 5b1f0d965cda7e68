// The input module's arithmetic without devices: pad axes with their dead zones (up to ratio 1.0, where the
// products pass 32 bits), triggers, the d-pad as POV, the direction and button bits, the wheel's notches and
// remainders, and the DirectInput stand-in's axis scaling.
#include "library/input/game_pad.h"
#include "library/input/input_state.h"

#include <gtest/gtest.h>

TEST(PadAxisConversion, WinmmAxesWithDefaultAndFullDeadZone) {
  struct Case {
    uint32_t value;
    int deadZone;
    int expected;
  };
  const Case cases[] = {
      {0x7FFF, kDefaultPadDeadZone, 0},  {0, kDefaultPadDeadZone, -1000}, {0xFFFF, kDefaultPadDeadZone, 1000},
      {32768, kDefaultPadDeadZone, 0},   {40000, 0, 220},                 {20000, 0, -389},
      // Ratio 1.0: the whole range is dead zone except the three fixed points; 32 bits overflowed here.
      {0x4000, 65536, 0},                {0xC000, 65536, 0},              {1, 65536, 0},
      {0xFFFE, 65536, 0},                {0, 65536, -1000},               {0xFFFF, 65536, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertWinmmAxis(c.value, c.deadZone), c.expected) << c.value << " dz " << c.deadZone;
  }
}

TEST(PadAxisConversion, XInputSticksAndTriggers) {
  // Half deflection with the default dead zone: (16384 - 11468) x 1000 / 21299.
  EXPECT_EQ(ConvertXInputStick(16384, kDefaultPadDeadZone), 230);
  EXPECT_EQ(ConvertXInputStick(-16384, kDefaultPadDeadZone), -230);
  EXPECT_EQ(ConvertXInputStick(11000, kDefaultPadDeadZone), 0);
  EXPECT_EQ(ConvertXInputStick(-32768, kDefaultPadDeadZone), -1000);
  EXPECT_EQ(ConvertXInputStick(32767, kDefaultPadDeadZone), 1000);
  EXPECT_EQ(ConvertXInputStick(30000, 65536), 0);
  EXPECT_EQ(ConvertXInputStick(32767, 65536), 1000);
  EXPECT_EQ(ConvertXInputStick(-32768, 65536), -1000);
  EXPECT_EQ(ConvertXInputTrigger(255, kDefaultPadDeadZone), 1000);
  EXPECT_EQ(ConvertXInputTrigger(89, kDefaultPadDeadZone), 0);  // t = 89
  EXPECT_EQ(ConvertXInputTrigger(172, kDefaultPadDeadZone), 500);
  EXPECT_EQ(ConvertXInputTrigger(255, 65536), 0);
}

TEST(PadAxisConversion, DpadAsPov) {
  struct Case {
    unsigned buttons;
    int pov;
  };
  const unsigned U = XINPUT_GAMEPAD_DPAD_UP, D = XINPUT_GAMEPAD_DPAD_DOWN, L = XINPUT_GAMEPAD_DPAD_LEFT,
                 R = XINPUT_GAMEPAD_DPAD_RIGHT;
  const Case cases[] = {{0, -1},         {U, 0},          {U | R, 4500},  {R, 9000},      {D | R, 13500},
                        {D, 18000},      {D | L, 22500},  {L, 27000},     {U | L, 31500}, {U | D, 0},
                        {L | R, 9000},     {U | D | L | R, 4500}};
  for (const Case& c : cases) EXPECT_EQ(XInputDpadToPov(c.buttons), c.pov) << c.buttons;
}

TEST(PadAxisConversion, ButtonBitsFromState) {
  JOYPAD_DI_STATE s{};
  for (int32_t& p : s.pov) p = -1;
  s.x = -230;
  s.buttons[0] = 128;
  EXPECT_EQ(JoypadStateButtonBits(s), 0x12);  // A with the stick pushed left
  s = JOYPAD_DI_STATE{};
  s.pov[0] = 13500;
  s.buttons[23] = 0x80;
  s.buttons[24] = 0x80;  // beyond button 24: not reported
  EXPECT_EQ(JoypadStateButtonBits(s), 1 | 4 | (1 << 27));
  s = JOYPAD_DI_STATE{};
  s.y = -1;
  s.pov[0] = 31500;
  EXPECT_EQ(JoypadStateButtonBits(s), 2 | 8);
}

TEST(MouseWheel, NotchesAndRemainders) {
  int sum = -130;
  EXPECT_EQ(TakeWheelNotches(&sum, 0), -1);
  EXPECT_EQ(sum, -130);
  EXPECT_EQ(TakeWheelNotches(&sum, 1), -1);
  EXPECT_EQ(sum, -10);
  sum = 359;
  EXPECT_EQ(TakeWheelNotches(&sum, 1), 2);
  EXPECT_EQ(sum, 119);
  sum = 119;
  EXPECT_EQ(TakeWheelNotches(&sum, 1), 0);
  EXPECT_EQ(sum, 119);
}

TEST(DirectInputStandIn, AxisRangeAndDeadZone) {
  EXPECT_EQ(PlatformScaleJoystickAxis(-32768, -1000, 1000, 0), -1000);
  EXPECT_EQ(PlatformScaleJoystickAxis(32767, -1000, 1000, 0), 1000);
  EXPECT_EQ(PlatformScaleJoystickAxis(0, -1000, 1000, 0), 0);
  EXPECT_EQ(PlatformScaleJoystickAxis(16384, -1000, 1000, 0), 500);
  EXPECT_EQ(PlatformScaleJoystickAxis(0, 0, 65535, 0), 32768);
  // A dead zone of 35 % (what 0.35 gives in DirectInput's units): inside reads the centre, the rest is scaled.
  EXPECT_EQ(PlatformScaleJoystickAxis(11000, -1000, 1000, 3499), 0);
  EXPECT_EQ(PlatformScaleJoystickAxis(32767, -1000, 1000, 3499), 1000);
  EXPECT_EQ(PlatformScaleJoystickAxis(-32768, -1000, 1000, 10000), 0);
  EXPECT_EQ(PlatformScaleJoystickAxis(30000, -1000, 1000, 10000), 0);
}

TEST(KeyCodeTable, WindowsPathPairs) {
  int count = 0, enterCodes = 0;
  for (const VK_TO_KEYCODE_PAIR* p = VK_TO_KEYCODE_TABLE; p->virtualKey != 0xFFFF; ++p) {
    ++count;
    if (p->virtualKey == 0x0D) enterCodes |= p->keyCode == 28 ? 1 : (p->keyCode == 156 ? 2 : 4);
  }
  EXPECT_EQ(count, 110);
  EXPECT_EQ(enterCodes, 3);  // the return key sets Enter and keypad Enter
  EXPECT_EQ(PlatformScancodeToKeyCode(40 /* SDL_SCANCODE_RETURN */), 28);
  EXPECT_EQ(PlatformScancodeToKeyCode(88 /* SDL_SCANCODE_KP_ENTER */), 156);
  EXPECT_EQ(PlatformScancodeToKeyCode(82 /* SDL_SCANCODE_UP */), 200);
}
