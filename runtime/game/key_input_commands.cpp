/*
 * Runs the key-input, key-state and input-enable event commands against the global InputState. Key
 * input decodes its flag word and, without the wait bit, stores a value at once through
 * UpdateInputWait. With the wait bit it sets keyInputWait and notes a held keyboard key or pad
 * button in keyInputResults; the wait update then re-reads the command and stores the first
 * nonzero value. Key state only raises forced flags plus keyStateSet, and input enable writes the
 * enable tables. InstallKeyInputCommands has to run before these commands are dispatched.
 */
#include "runtime/game/key_input_commands.h"

#include "library/input/input_state.h"
#include "runtime/game/key_config.h"
#include "runtime/input/input_state.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/system_variables.h"
#include "runtime/services/runtime_globals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Taken from bits 8 to 11 of the flag word. Values 7 to 15 match no case, so they store 0 at once
// or keep a wait going.
enum class InputDevice : int32_t { LogicalKeys = 0, Keyboard = 1, PadButtons = 2, Mouse = 3, PadAxes = 4, PadHat = 5, Touch = 6 };

// The key-input command's flag word (integer 2), decoded.
struct KeyInputFlags {
  int32_t item;
  bool decide, cancel, sub;  // device 0: report these keys; device 3: left, right, middle button
  bool wait;
  InputDevice device;
  bool codeGiven;
  // Example: 0xB1 decodes to item 1 with decide, cancel and wait set, on the logical keys, with no
  // code given.
  explicit KeyInputFlags(int32_t word)
      : item(word & 0x0F),
        decide((word >> 4) & 1),
        cancel((word >> 5) & 1),
        sub((word >> 6) & 1),
        wait((word >> 7) & 1),
        device(static_cast<InputDevice>((word >> 8) & 0x0F)),
        codeGiven((word >> 12) & 1) {}
};

// System variables: 1 lets the decide or cancel key's auto-repeat end a wait.
constexpr int32_t kDecideRepeatVariable = 59;
constexpr int32_t kCancelRepeatVariable = 60;

// Values stored for the logical keys. Mouse buttons give 20 to 22, in the order left, right,
// middle.
constexpr int32_t kValueDecide = 10, kValueCancel = 11, kValueSub = 12;
constexpr int32_t kValueMouseLeft = 20;

enum DirectionIndex { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };

bool SystemSwitch(int32_t number) { return GetSystemVariable(number) == 1; }

// Decide outranks cancel, which outranks sub, and a reported key outranks the direction item.
// Without a wait, held states count and direction items give their current values. While waiting,
// only new presses count, or repeats where the repeat system variables allow them, and directions
// come from the repeat values. Directions follow the numeric keypad: 8 up, 2 down, 4 left, 6
// right.
int32_t LogicalKeysValue(const KeyInputFlags& f, bool waiting) {
  const Game_InputState& s = InputState;
  const bool decideRepeat = SystemSwitch(kDecideRepeatVariable);
  const bool cancelRepeat = SystemSwitch(kCancelRepeatVariable);
  if (waiting) {
    if (f.decide && (s.decideNew || (decideRepeat && s.decideRepeat))) return kValueDecide;
    if (f.cancel && (s.cancelNew || (cancelRepeat && s.cancelRepeat))) return kValueCancel;
    if (f.sub && s.subNew) return kValueSub;
  } else {
    if (f.decide && s.decide) return kValueDecide;
    if (f.cancel && s.cancel) return kValueCancel;
    if (f.sub && s.sub) return kValueSub;
  }
  if (!waiting) {
    switch (f.item) {
      case 1: return s.direction8;
      case 2: return s.direction4;
      case 3: return s.directionHeld[kUp] ? 8 : 0;
      case 4: return s.directionHeld[kDown] ? 2 : 0;
      case 5: return s.directionHeld[kLeft] ? 4 : 0;
      case 6: return s.directionHeld[kRight] ? 6 : 0;
      case 7: return s.vertical;
      case 8: return s.horizontal;
      default: return 0;
    }
  }
  // A held decide or cancel key whose repeat ends waits keeps the direction pulses from counting.
  const bool pulses = !(decideRepeat && s.decide) && !(cancelRepeat && s.cancel);
  // A newly pressed direction always counts. One that is merely held counts only on frames where
  // the 8-way repeat value is nonzero, and never while `pulses` is false.
  auto single = [&](DirectionIndex d, int32_t value) {
    if (s.directionNew[d]) return value;
    return pulses && s.directionHeld[d] && s.direction8Repeat != 0 ? value : 0;
  };
  switch (f.item) {
    case 1: return pulses ? s.direction8Repeat : 0;
    case 2: return pulses ? s.direction4Repeat : 0;
    case 3: return single(kUp, 8);
    case 4: return single(kDown, 2);
    case 5: return single(kLeft, 4);
    case 6: return single(kRight, 6);
    case 7: return pulses ? s.verticalRepeat : 0;
    case 8: return pulses ? s.horizontalRepeat : 0;
    default: return 0;
  }
}

// While waiting, buttons count only as new presses. Items 1 to 3 return the position or wheel
// regardless, and since a wait ends only on a nonzero value, a cursor at x 0 keeps it waiting.
int32_t MouseValue(const KeyInputFlags& f, bool waiting) {
  const Game_InputState& s = InputState;
  switch (f.item) {
    case 0: {
      const bool chosen[3] = {f.decide, f.cancel, f.sub};  // left, right, middle
      for (int b = 0; b < 3; ++b) {
        if (chosen[b] && (waiting ? s.mouseNew[b] : s.mousePressed[b])) return kValueMouseLeft + b;
      }
      return 0;
    }
    case 1: return s.mouseX;
    case 2: return s.mouseY;
    case 3: return s.wheel;
    default: return 0;
  }
}

// Tenths of a degree: 0 right, 900 down, 1800 left, 2700 up; 0 for a stick at rest.
int32_t StickAngle(int32_t x, int32_t y) {
  if (x == 0 && y == 0) return 0;
  // atan2(x, -y) measures from straight up, turning clockwise in screen coordinates where y grows
  // downwards, and is truncated to tenths; right, (1, 0), gives 900.
  const auto turn = static_cast<int32_t>(std::atan2(static_cast<double>(x), -static_cast<double>(y)) * 1800.0 /
                                         std::numbers::pi);
  // Adding 2700 keeps the sum within 900 to 4500 before the modulo. Right gives (2700 + 900) %
  // 3600 = 0, and (1, 1) gives (2700 + 1350) % 3600 = 450.
  return (2700 + turn) % 3600;
}

int32_t StickLength(int32_t x, int32_t y) {
  // The squares are taken in double and the root is truncated: (3, 4) gives 5.
  return static_cast<int32_t>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
}

int32_t PadAxisValue(int32_t item) {
  const Game_InputState& s = InputState;
  switch (item) {
    case 1: return s.stickY;
    case 2: return s.stickX;
    case 3: return StickAngle(s.stickX, s.stickY);
    case 4: return StickLength(s.stickX, s.stickY);
    case 5: return s.stickRy;
    case 6: return s.stickRx;
    case 7: return StickAngle(s.stickRx, s.stickRy);
    case 8: return StickLength(s.stickRx, s.stickRy);
    // Triggers from 0 to 255 scale to 0 to 1000; 128 gives 128000 / 255, truncated to 501.
    case 9: return s.leftTrigger * 1000 / 255;
    case 10: return s.rightTrigger * 1000 / 255;
    case 11: return s.stickZ;
    default: return 0;
  }
}

// Item 1 reads the 4-way value in hundredths of a degree, and only its four exact angles map.
// Other items read the raw hat, whose ranges overlap, so a diagonal such as 4500 counts as both up
// and right.
int32_t PadHatValue(int32_t item) {
  const Game_InputState& s = InputState;
  if (item == 1) {
    switch (s.pov4Way) {
      case 0: return 8;
      case 9000: return 6;
      case 18000: return 2;
      case 27000: return 4;
      default: return 0;
    }
  }
  const int32_t hat = s.povRaw;
  if (hat < 0 || hat >= 36000) return 0;  // centred
  const bool up = hat <= 4500 || hat >= 31500;
  const bool down = hat >= 13500 && hat <= 22500;
  const bool left = hat >= 22500 && hat <= 31500;
  const bool right = hat >= 4500 && hat <= 13500;
  switch (item) {
    case 2: {
      static const int32_t kEightWay[] = {8, 9, 6, 3, 2, 1, 4, 7};
      // Only exact multiples of 4500 map: 4500 gives index 1, which is 9, while 2250 gives 0.
      return hat % 4500 == 0 ? kEightWay[hat / 4500] : 0;
    }
    case 3: return up ? 8 : 0;
    case 4: return down ? 2 : 0;
    case 5: return left ? 4 : 0;
    case 6: return right ? 6 : 0;
    // Down is checked before up, and left before right. So 22500, which is both down and left,
    // gives 2 for item 7 and 4 for item 8.
    case 7: return down ? 2 : (up ? 8 : 0);
    case 8: return left ? 4 : (right ? 6 : 0);
    default: return 0;
  }
}

// The point number is the operand of argument 3. A bad number or a failed read gives -1, which is
// nonzero and so ends a wait.
int32_t TouchValue(Game_EventInterpreter& interpreter, const Game_EventCommand& command, int32_t item) {
  const int32_t point = interpreter.ReadOperand(command.Arg(3));
  int x = 0, y = 0, id = 0, device = 0, reserved = 0;
  if (point < 0 || point >= GetTouchPointCount() || GetTouchPoint(point, &x, &y, &id, &device, &reserved) != 0) {
    return -1;
  }
  // A scale below 1 is taken as 1 so that the division is defined. Scale 2 turns x 1000 on a
  // 1280-wide screen into 500, within the clamp of 0 to 640.
  const int32_t scale = std::max(ScreenScale, 1);
  switch (item) {
    case 1: return std::clamp(x / scale, 0, ScreenWidth / scale);
    case 2: return std::clamp(y / scale, 0, ScreenHeight / scale);
    case 3: return std::abs(id);
    default: return -1;
  }
}

}  // namespace

// keyInputOption picks one key or button for the keyboard and pad devices. It is the operand of
// argument 3 when bit 12 is set and there are at least four arguments, and 0 otherwise, which
// means any key or button.
CommandResult CommandKeyInput(Game_EventInterpreter& interpreter) {
  const KeyInputFlags flags(interpreter.Arg(2));
  interpreter.keyInputOption =
      flags.codeGiven && interpreter.ArgCount() >= 4 ? interpreter.ArgOperand(3) : 0;
  if (!flags.wait) {
    // Without the wait bit the value is stored immediately, even when it is zero.
    UpdateInputWait(interpreter);
    return CommandResult::YieldTrue;
  }
  interpreter.keyInputWait = true;
  // What is held already is noted, so that only new input ends the wait.
  if (flags.device == InputDevice::Keyboard) {
    unsigned noted = 0;
    // A keyboard key is noted only if it went down since the previous poll. The first wait update
    // then skips it, so the press that started the wait does not end it.
    GetKeyboardKeyCode(true, false, &noted, 0);
    interpreter.keyInputResults[0] = static_cast<int32_t>(noted);
  } else if (flags.device == InputDevice::PadButtons) {
    unsigned noted = 0;
    // The lowest held pad button is noted, and the wait ignores it for as long as it stays the
    // lowest held one.
    GetPadKeyCode(true, false, &noted, 0);
    interpreter.keyInputResults[1] = static_cast<int32_t>(noted);
  }
  return CommandResult::YieldTrue;
}

void UpdateInputWait(Game_EventInterpreter& interpreter) {
  Interpreter_HostSeam& host = HostSeam();
  // A save loaded this frame, or the string-input system variable at 1, leaves any wait in place
  // and stores nothing.
  if (host.LoadedThisFrame() || GetSystemVariable(kSystemVariableStringInputState) == 1) return;
  const bool waiting = interpreter.keyInputWait;
  const std::vector<Game_EventCommand>* list = interpreter.RunningList();
  // While waiting, the command is read one entry back from programCounter. Otherwise it is read at
  // programCounter itself, which is where CommandKeyInput's own call finds it.
  const int64_t index = int64_t{interpreter.programCounter} - (waiting ? 1 : 0);
  // With no running list, or an index outside it, the wait is dropped and nothing is stored.
  if (list == nullptr || index < 0 || index >= static_cast<int64_t>(list->size())) {
    interpreter.keyInputWait = false;
    return;
  }
  const Game_EventCommand& command = (*list)[static_cast<size_t>(index)];
  const KeyInputFlags flags(command.Arg(2));
  int32_t value = 0;
  switch (flags.device) {
    case InputDevice::LogicalKeys: value = LogicalKeysValue(flags, waiting); break;
    case InputDevice::Keyboard: {
      auto noted = static_cast<unsigned>(interpreter.keyInputResults[0]);
      // newOnly is false here, so every call clears the noted keyboard key unless a code-given key
      // was tested. The noted pad button, by contrast, survives while it is withheld.
      value = GetKeyboardKeyCode(false, waiting, &noted, interpreter.keyInputOption);
      interpreter.keyInputResults[0] = static_cast<int32_t>(noted);
      break;
    }
    case InputDevice::PadButtons: {
      auto noted = static_cast<unsigned>(interpreter.keyInputResults[1]);
      value = GetPadKeyCode(false, waiting, &noted, interpreter.keyInputOption);
      interpreter.keyInputResults[1] = static_cast<int32_t>(noted);
      break;
    }
    case InputDevice::Mouse: value = MouseValue(flags, waiting); break;
    case InputDevice::PadAxes: value = PadAxisValue(flags.item); break;
    case InputDevice::PadHat: value = PadHatValue(flags.item); break;
    case InputDevice::Touch: value = TouchValue(interpreter, command, flags.item); break;
    default: break;
  }
  // While waiting, 0 means no input yet and the wait goes on.
  if (waiting && value == 0) return;
  interpreter.StoreOperand(command.Arg(1), value);
  interpreter.keyInputWait = false;
}

namespace {

// Kinds come from bits 28 to 31, read unsigned so that a negative word gives 8 to 15 and matches
// nothing. Device items come from the low 4 bits.
enum class KeyStateKind : int32_t { LogicalKeys = 0, KeyboardKey = 1, Mouse = 2 };
enum class InputEnableKind : int32_t { LogicalKeys = 0, Devices = 1 };
enum class DeviceItem : int32_t { KeyboardKey = 0, Mouse = 1, Pad = 2, All = 3 };

constexpr int kKeyCount = 256;
// Bits of the logical keys in the flag words of key state and input enable, with their input-state slots:
// decide, cancel, sub, then down, left, right, up.
constexpr int kLogicalKeyBits[7] = {0, 1, 2, 4, 5, 6, 7};
// The enable tables' order: decide, cancel, sub, up, down, left, right.
constexpr int kEnableSlotOfBit[7] = {0, 1, 2, 4, 5, 6, 3};

// Clamps the index to the table: 130 gives 30, 99 gives 0 and 400 gives 255.
int KeyIndexOf(int32_t code) { return std::clamp(code - kKeyboardCodeBase, 0, kKeyCount - 1); }

}  // namespace

CommandResult CommandKeyState(Game_EventInterpreter& interpreter) {
  Game_InputState& s = InputState;
  const int32_t word = interpreter.Arg(1);
  const auto kind = static_cast<KeyStateKind>((static_cast<uint32_t>(word) >> 28) & 0x0F);
  switch (kind) {
    case KeyStateKind::LogicalKeys: {
      // The order matches kLogicalKeyBits, so bits 0 to 2 set decide, cancel and sub, and bits 4
      // to 7 set down, left, right and up. This command only ever sets flags to 1.
      uint8_t* const forced[7] = {&s.forcedDecide, &s.forcedCancel, &s.forcedSub, &s.forcedDirection[kDown],
                                  &s.forcedDirection[kLeft], &s.forcedDirection[kRight], &s.forcedDirection[kUp]};
      for (int i = 0; i < 7; ++i) {
        if ((word >> kLogicalKeyBits[i]) & 1) *forced[i] = 1;
      }
      break;
    }
    case KeyStateKind::KeyboardKey:
      s.forcedKeys[KeyIndexOf(interpreter.ArgOperand(2))] = 1;
      break;
    case KeyStateKind::Mouse:
      // The forced buttons are kept as left, middle, right.
      if (word & 1) s.forcedMouse[0] = 1;
      if (word & 2) s.forcedMouse[2] = 1;
      if (word & 4) s.forcedMouse[1] = 1;
      // Flag values 8 and 16 both read argument 2, so with both set the wheel value equals the x
      // position.
      if (word & 8) {
        s.forcedMouseX = interpreter.ArgOperand(2);
        s.forcedMouseY = interpreter.ArgOperand(3);
      }
      if (word & 16) {
        s.forcedWheel = 1;
        s.forcedWheelValue = interpreter.ArgOperand(2);
      }
      break;
    default: break;
  }
  // keyStateSet is raised for every kind, unknown kinds included.
  s.keyStateSet = 1;
  return CommandResult::Continue;
}

// For logical keys, bit 9 turns a key off in both tables, while bit 8 turns it off only in
// playerControlEnable. For example, bits 0 and 8 leave decide logically on but off for player
// control. For devices, only bit 8 counts.
CommandResult CommandInputEnable(Game_EventInterpreter& interpreter) {
  Game_InputState& s = InputState;
  const int32_t word = interpreter.Arg(1);
  const auto kind = static_cast<InputEnableKind>((static_cast<uint32_t>(word) >> 28) & 0x0F);
  const bool bit8 = (word >> 8) & 1;
  const bool bit9 = (word >> 9) & 1;
  if (kind == InputEnableKind::LogicalKeys) {
    for (int i = 0; i < 7; ++i) {
      if (!((word >> kLogicalKeyBits[i]) & 1)) continue;
      const int slot = kEnableSlotOfBit[i];
      s.logicalEnable[slot] = !bit9;
      s.playerControlEnable[slot] = !bit8 && !bit9;
    }
  } else if (kind == InputEnableKind::Devices) {
    const uint8_t enabled = bit8 ? 0 : 1;
    switch (static_cast<DeviceItem>(word & 0x0F)) {
      case DeviceItem::KeyboardKey:
        // A raw argument 2 of -1 means every key; otherwise its operand is read as a 100-based
        // code.
        if (interpreter.Arg(2) == -1) {
          std::fill(std::begin(s.keyEnable), std::end(s.keyEnable), enabled);
        } else {
          s.keyEnable[KeyIndexOf(interpreter.ArgOperand(2))] = enabled;
        }
        break;
      case DeviceItem::Mouse: s.mouseEnable = enabled; break;
      case DeviceItem::Pad: s.padEnable = enabled; break;
      case DeviceItem::All:
        std::fill(std::begin(s.keyEnable), std::end(s.keyEnable), enabled);
        s.mouseEnable = s.padEnable = enabled;
        break;
      default: break;
    }
  }
  return CommandResult::Continue;
}

// Registers the three handlers under their command numbers, and UpdateInputWait as the
// interpreter's key-input wait update.
void InstallKeyInputCommands() {
  SetCommandHandler(123, CommandKeyInput);
  SetCommandHandler(125, CommandKeyState);
  SetCommandHandler(126, CommandInputEnable);
  SetKeyInputWaitUpdate(UpdateInputWait);
}
