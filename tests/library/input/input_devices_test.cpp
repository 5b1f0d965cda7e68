// The input module on a started library with SDL's headless video: keys, mouse buttons and wheel pushed as SDL
// events, and pads as SDL virtual joysticks (a virtual game controller is an XInput pad, a virtual flight
// stick a DirectInput or winmm joystick). The runtime's setting is DirectInput on; the Windows path is the
// other one.
#include "library/input/game_pad.h"
#include "library/input/input_state.h"
#include "library/system/library_init.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "library/window/window_procedure.h"
#include "library/window/window_test_support.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_input.h"

#include "virtual_joysticks.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

void PushKey(SDL_Scancode scancode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushButton(Uint8 button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushWheel(float notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = static_cast<Sint32>(notches);
  e.wheel.preciseY = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// The millisecond tick moves on: reads are made at most once per tick.
void NextTick() { SDL_Delay(2); }

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

class InputWorld : public WindowWorld {
 protected:
  void SetUp() override {
    WindowWorld::SetUp();
    ASSERT_TRUE(PlatformInputStart());
    PlatformInputForgetState();
  }
  void TearDown() override {
    WindowWorld::TearDown();
    joysticks_.DetachAll();
    PlatformInputForgetState();
    SetDirectInputEnabled(0);
  }
  // Attaches a virtual device and keeps it open so that its axes, buttons and hats can be set.
  SDL_Joystick* Attach(SDL_JoystickType type, int axes, int buttons, int hats) {
    return joysticks_.Attach(type, axes, buttons, hats);
  }
  SDL_Joystick* AttachController() { return Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1); }
  SDL_Joystick* AttachStick() { return Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 6, 8, 1); }
  int Start(int directInput) {
    SetDirectInputEnabled(directInput);
    return StartWindowedLibrary(title_);
  }

 private:
  VirtualJoysticks joysticks_;
};

TEST_F(InputWorld, DirectInputKeyboardTellsEnterFromKeypadEnter) {
  ASSERT_EQ(Start(1), 0);
  ASSERT_TRUE(DirectInputObjectExists());
  ASSERT_NE(InputSystem.keyboardDevice, nullptr);
  PushKey(SDL_SCANCODE_RETURN, true);
  EXPECT_EQ(CheckKeyDown(28), 1);
  EXPECT_EQ(CheckKeyDown(156), 0);
  PushKey(SDL_SCANCODE_RETURN, false);
  PushKey(SDL_SCANCODE_KP_ENTER, true);
  EXPECT_EQ(CheckKeyDown(28), 0);
  EXPECT_EQ(CheckKeyDown(156), 1);
  uint8_t all[256];
  EXPECT_EQ(GetAllKeyState(all), 0);
  EXPECT_EQ(all[156], 1);
  EXPECT_EQ(std::count(all, all + 256, 1), 1);
  // Key codes from game data outside 0..255 read as not held.
  for (int code : {-1, 256, 355, 1 << 20}) EXPECT_EQ(CheckKeyDown(code), 0) << code;
}

TEST_F(InputWorld, WindowsPathReturnSetsBothEnterCodes) {
  ASSERT_EQ(Start(0), 0);
  EXPECT_EQ(InputSystem.directInput, NoDirectInputMarker());
  PushKey(SDL_SCANCODE_RETURN, true);
  NextTick();
  EXPECT_EQ(CheckKeyDown(28), 1);
  EXPECT_EQ(CheckKeyDown(156), 1);
  PushKey(SDL_SCANCODE_RETURN, false);
  PushKey(SDL_SCANCODE_UP, true);
  NextTick();
  EXPECT_EQ(CheckKeyDown(28), 0);
  EXPECT_EQ(CheckKeyDown(200), 1);
  // Without DirectInput the end only logs the short line.
  EXPECT_EQ(LibraryEnd(), 0);
  std::vector<std::string> lines = LogLines();
  EXPECT_TRUE(HasLine(lines, "入力関連の初期化をしました"));
  EXPECT_TRUE(HasLine(lines, "入力関連の終了処理... 完了"));
  EXPECT_FALSE(HasLine(lines, "DirectInput 関連の終了処理"));
}

TEST_F(InputWorld, AnyInputSkipsToggleKeysAndReportsF10) {
  ASSERT_EQ(Start(1), 0);
  EXPECT_EQ(CheckAnyInput(7), 0);
  PushKey(SDL_SCANCODE_CAPSLOCK, true);
  EXPECT_EQ(CheckAnyInput(1), 0);
  SetF10HeldFlag();
  EXPECT_EQ(CheckAnyInput(1), 68);
  ClearF10HeldFlag();
  PushKey(SDL_SCANCODE_A, true);
  EXPECT_EQ(CheckAnyInput(1), 30);
  EXPECT_EQ(CheckAnyInput(2), 0);  // keys are not looked at for pads
}

TEST_F(InputWorld, DirectInputMouseButtonsAndWheelRemainders) {
  ASSERT_EQ(Start(1), 0);
  ASSERT_NE(InputSystem.mouseDevice, nullptr);
  PushButton(SDL_BUTTON_LEFT, true);
  PushButton(SDL_BUTTON_RIGHT, true);
  EXPECT_EQ(GetMouseButtonBits(), 3);
  PushButton(SDL_BUTTON_LEFT, false);
  EXPECT_EQ(GetMouseButtonBits(), 2);
  GetMouseWheelDelta(1);
  PushWheel(-1.5f);  // -180
  EXPECT_EQ(GetMouseWheelDelta(1), -1);
  EXPECT_EQ(InputSystem.directInputWheelSum, -60);
  PushWheel(-0.5f);  // -60 more
  EXPECT_EQ(GetMouseWheelDelta(0), -1);
  EXPECT_EQ(InputSystem.directInputWheelSum, -120);
  EXPECT_EQ(GetMouseWheelDelta(1), -1);
  EXPECT_EQ(GetMouseWheelDelta(1), 0);
}

TEST_F(InputWorld, WindowsPathWheelComesFromTheWindowsSum) {
  ASSERT_EQ(Start(0), 0);
  MainWindow.wheelSumVertical = 0;
  PushWheel(-130.0f / 120.0f);
  EXPECT_EQ(ProcessWindowMessages(), 0);
  ASSERT_EQ(MainWindow.wheelSumVertical, -130);
  EXPECT_EQ(GetMouseWheelDelta(0), -1);
  EXPECT_EQ(MainWindow.wheelSumVertical, -130);
  EXPECT_EQ(GetMouseWheelDelta(1), -1);
  EXPECT_EQ(MainWindow.wheelSumVertical, -10);
  PushButton(SDL_BUTTON_MIDDLE, true);
  NextTick();
  EXPECT_EQ(GetMouseButtonBits(), 4);
}

TEST_F(InputWorld, TouchPointIndexesAreBounded) {
  ASSERT_EQ(Start(1), 0);
  TOUCH_FRAME frame{};
  frame.pointCount = 2;
  frame.points[1] = TOUCH_POINT{0, 77, 10, 20, {5, 0, 0, 0}};
  AddTouchFrame(&frame);
  EXPECT_EQ(GetTouchPointCount(), 2);
  int x = -9, y = -9, id = -9, device = -9, reserved = -9;
  EXPECT_EQ(GetTouchPoint(1, &x, &y, &id, &device, &reserved), 0);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(id, 77);
  EXPECT_EQ(device, 0);
  EXPECT_EQ(reserved, 5);
  for (int index : {2, -1, 16, 1000}) {
    x = -9;
    EXPECT_EQ(GetTouchPoint(index, &x, nullptr, nullptr, nullptr, nullptr), -1) << index;
    EXPECT_EQ(x, -9);
  }
  frame.pointCount = 40;  // a count beyond the 16 points is cut to them
  AddTouchFrame(&frame);
  EXPECT_EQ(GetTouchPointCount(), 16);
}

TEST_F(InputWorld, XInputAndDirectInputPads) {
  SDL_Joystick* controller = AttachController();
  SDL_Joystick* stick = AttachStick();
  ASSERT_NE(controller, nullptr);
  ASSERT_NE(stick, nullptr);
  ASSERT_EQ(Start(1), 0);
  // The controller is XInput pad 1; its DirectInput twin is skipped; the stick is DirectInput pad 2.
  ASSERT_EQ(GetJoypadCount(), 2);
  EXPECT_EQ(IsXInputPad(1), 1);
  EXPECT_EQ(IsXInputPad(2), 0);
  EXPECT_EQ(IsXInputPad(3), -1);
  EXPECT_TRUE(HasLine(LogLines(), "一致"));

  SDL_JoystickSetVirtualAxis(controller, 0, -20000);  // left stick pushed left
  SDL_JoystickSetVirtualAxis(controller, 1, 16384);   // and half down
  SDL_JoystickSetVirtualButton(controller, 0, 1);     // A
  NextTick();
  EXPECT_EQ(GetJoypadButtonBits(1), 0x12 | 0x01);
  JOYPAD_XINPUT_STATE x{};
  EXPECT_EQ(CopyJoypadXInputRecord(1, &x), 0);
  EXPECT_EQ(x.buttons[12], 1);  // A is bit 12 of XInput's word
  EXPECT_EQ(x.thumbLX, -20000);
  EXPECT_EQ(x.thumbLY, -16384);
  JOYPAD_DI_STATE d{};
  EXPECT_EQ(CopyJoypadDirectInputRecord(1, &d), 0);
  EXPECT_EQ(d.y, 230);
  EXPECT_EQ(d.buttons[0], 128);
  SDL_JoystickSetVirtualButton(controller, 11, 1);  // d-pad up
  SDL_JoystickSetVirtualButton(controller, 14, 1);  // and right
  NextTick();
  EXPECT_EQ(CopyJoypadDirectInputRecord(1, &d), 0);
  EXPECT_EQ(d.pov[0], 4500);
  EXPECT_EQ(d.pov[1], -1);

  SDL_JoystickSetVirtualAxis(stick, 0, 32767);
  SDL_JoystickSetVirtualAxis(stick, 1, -32768);
  SDL_JoystickSetVirtualAxis(stick, 2, 8000);  // inside the default dead zone
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
  SDL_JoystickSetVirtualButton(stick, 2, 1);
  NextTick();
  EXPECT_EQ(CopyJoypadDirectInputRecord(2, &d), 0);
  EXPECT_EQ(d.x, 1000);
  EXPECT_EQ(d.y, -1000);
  EXPECT_EQ(d.z, 0);
  EXPECT_EQ(d.pov[0], 9000);
  EXPECT_EQ(d.buttons[2], 0x80);
  EXPECT_EQ(GetJoypadButtonBits(2), 4 | 8 | (1 << 6));
  x.thumbLX = 5;
  EXPECT_EQ(CopyJoypadXInputRecord(2, &x), -1);
  EXPECT_EQ(x.thumbLX, 0);
  EXPECT_EQ(CopyJoypadDirectInputRecord(9, &d), -1);
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.pov[0], -1);
  EXPECT_EQ(CheckAnyInput(2), -1);

  // Dead zone at ratio 1.0 (clamped from 2.0): only the ends of an XInput stick still count.
  EXPECT_EQ(SetPadDeadZoneRatio(1, 2.0), 0);
  EXPECT_EQ(InputSystem.pads[0].deadZoneRatio, 1.0);
  EXPECT_EQ(InputSystem.pads[0].deadZone, 65536);
  NextTick();
  EXPECT_EQ(CopyJoypadDirectInputRecord(1, &d), 0);
  EXPECT_EQ(d.x, 0);
  SDL_JoystickSetVirtualAxis(controller, 0, -32768);
  NextTick();
  EXPECT_EQ(CopyJoypadDirectInputRecord(1, &d), 0);
  EXPECT_EQ(d.x, -1000);
  // A device change enumerates again, with the default dead zone.
  EXPECT_EQ(SetupJoypads(), 0);
  EXPECT_EQ(GetJoypadCount(), 2);
  EXPECT_EQ(InputSystem.pads[0].deadZone, kDefaultPadDeadZone);
}

TEST_F(InputWorld, WithoutXInputTheControllerIsADirectInputPad) {
  ASSERT_NE(AttachController(), nullptr);
  for (const char* name : {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"}) PlatformHideModule(name, true);
  ASSERT_EQ(Start(1), 0);
  EXPECT_TRUE(HasLine(LogLines(), "失敗、XInputは使用しません"));
  ASSERT_EQ(GetJoypadCount(), 1);
  EXPECT_EQ(IsXInputPad(1), 0);
  EXPECT_EQ(std::u16string(InputSystem.pads[0].instanceName), u"Controller (XBOX 360 For Windows)");
}

TEST_F(InputWorld, PadTableStopsAtSixteenRecords) {
  SDL_Joystick* first = AttachController();
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_NE(AttachController(), nullptr);
  for (int i = 0; i < 16; ++i) ASSERT_NE(AttachStick(), nullptr);
  ASSERT_EQ(Start(0), 0);  // XInput pads, then winmm joysticks
  EXPECT_EQ(InputSystem.xinputPadCount, 4);
  EXPECT_EQ(GetJoypadCount(), 16);
  EXPECT_TRUE(HasLine(LogLines(), "パッドの数は 16 個です"));
  // Pad 5 is winmm joystick 0, the first SDL device; a full deflection reads 1000 even at ratio 1.0.
  EXPECT_EQ(IsXInputPad(5), 0);
  SetPadDeadZoneRatio(5, 1.0);
  SDL_JoystickSetVirtualAxis(first, 0, 32767);
  SDL_JoystickSetVirtualAxis(first, 1, 20000);
  NextTick();
  JOYPAD_DI_STATE d{};
  EXPECT_EQ(CopyJoypadDirectInputRecord(5, &d), 0);
  EXPECT_EQ(d.x, 1000);
  EXPECT_EQ(d.y, 0);
  EXPECT_EQ(CopyJoypadDirectInputRecord(17, &d), -1);
}

}  // namespace

namespace {

std::vector<std::pair<Uint16, Uint16>> RumbleCalls;

int RecordRumble(void*, Uint16 low, Uint16 high) {
  RumbleCalls.emplace_back(low, high);
  return 0;
}

TEST_F(InputWorld, ForceFeedbackPadGetsItsEffectsAndNamesInTheLog) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
  desc.naxes = 6;
  desc.nbuttons = 12;
  desc.nhats = 1;
  desc.name = "Rumble Stick";
  desc.Rumble = RecordRumble;
  ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0);
  ASSERT_EQ(Start(1), 0);
  ASSERT_EQ(GetJoypadCount(), 1);
  const JOYPAD_RECORD& pad = InputSystem.pads[0];
  EXPECT_NE(pad.motors[0].effect, nullptr);
  EXPECT_NE(pad.motors[1].effect, nullptr);
  EXPECT_EQ(pad.buttonCount, 12);
  std::vector<std::string> lines = LogLines();
  EXPECT_TRUE(HasLine(lines, "Device Product Name  : Rumble Stick"));
  EXPECT_TRUE(HasLine(lines, "成功　ボタンの数は 12 個です"));
  EXPECT_TRUE(HasLine(lines, "検出した DirectInput 対応入力装置を入力ナンバー 0 で登録します"));
  // Started by hand, a motor is stopped by the next upkeep that finds it on.
  RumbleCalls.clear();
  ASSERT_EQ(pad.motors[0].effect->Start(1, 0), DI_OK);
  ASSERT_FALSE(RumbleCalls.empty());
  EXPECT_EQ(RumbleCalls.back(), std::make_pair(Uint16(65535), Uint16(65535)));
  InputSystem.pads[0].motors[0].onState = 1;
  InputSystem.pads[0].motors[0].power = 10000;
  EXPECT_EQ(ProcessJoypadVibration(), 0);
  EXPECT_EQ(RumbleCalls.back(), std::make_pair(Uint16(0), Uint16(0)));
  EXPECT_EQ(pad.motors[0].onState, 0);
  EXPECT_EQ(TerminateJoypads(), 0);
  EXPECT_EQ(GetJoypadCount(), 0);
}

}  // namespace

namespace {

TEST_F(InputWorld, ControllerArrivalAndRemovalReachThePadTable) {
  ASSERT_EQ(Start(1), 0);
  EXPECT_EQ(GetJoypadCount(), 0);
  SDL_Joystick* c = AttachController();
  ASSERT_NE(c, nullptr);
  // SDL reports the arrival; the window procedure hears of a device change and enumerates the pads again.
  EXPECT_EQ(ProcessWindowMessages(), 0);
  ASSERT_EQ(GetJoypadCount(), 1);
  EXPECT_EQ(IsXInputPad(1), 1);
  SDL_Joystick* s = AttachStick();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ProcessWindowMessages(), 0);
  ASSERT_EQ(GetJoypadCount(), 2);
  EXPECT_EQ(IsXInputPad(2), 0);
  SDL_JoystickDetachVirtual(0);  // the controller goes
  EXPECT_EQ(ProcessWindowMessages(), 0);
  ASSERT_EQ(GetJoypadCount(), 1);
  EXPECT_EQ(IsXInputPad(1), 0);
}

TEST_F(InputWorld, ActivationChangesReacquireTheDevices) {
  SDL_Joystick* s = AttachStick();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(Start(1), 0);
  ASSERT_EQ(GetJoypadCount(), 1);
  // Losing and regaining the activity: the devices are given up and taken again (foreground access is refused
  // while no window is in front, so the pad falls back to background access).
  EXPECT_EQ(ProcessActivation(WA_INACTIVE, 0, 0, 0), 0);
  EXPECT_EQ(IsMainWindowActive(), 0);
  EXPECT_EQ(InputSystem.pads[0].device->Acquire(), S_FALSE);  // already acquired again
  EXPECT_EQ(ProcessActivation(WA_ACTIVE, 0, 0, 0), 0);
  EXPECT_EQ(IsMainWindowActive(), 1);
  EXPECT_EQ(InputSystem.pads[0].device->Acquire(), S_FALSE);
  EXPECT_EQ(InputSystem.keyboardDevice->Acquire(), S_FALSE);
  PushKey(SDL_SCANCODE_SPACE, true);
  EXPECT_EQ(CheckKeyDown(57), 1);
  SDL_JoystickSetVirtualButton(s, 0, 1);
  NextTick();
  EXPECT_EQ(GetJoypadButtonBits(1), 1 << 4);
}

}  // namespace
