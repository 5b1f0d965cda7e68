/*
 * Maps numbered system variables and system strings onto where their values live and how they
 * behave. GetSystemVariable and SetSystemVariable range-check the number and classify it with
 * KindOf. They then either pass a plain field through HostSeam, cutting it to 16 or 8 bits where
 * needed, or hand it to ReadSpecial and WriteSpecial. Those two compute live values (clock, mouse,
 * scroll, screen size), or clamp a value, store it and notify the host or map seam. Reads accept
 * numbers up to kLastSystemVariable, while writes stop at kLastWritableSystemVariable, so some
 * numbers can be read but never written.
 */
#include "runtime/interpreter/system_variables.h"

#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/message_window_seam.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/game_folders.h"
#include "runtime/input/input_state.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/services/saturate_int32.h"
#include "runtime/text/internal_marker.h"

#include <algorithm>
#include <ctime>

namespace {

// Writes above this number are dropped before KindOf is consulted, even where ReadSpecial returns
// a value (143 reads 0).
constexpr int32_t kLastWritableSystemVariable = 138;
// Reported unchanged by variable 115.
constexpr int32_t kRuntimeVersion = 312;
// Inclusive range WriteKeyboardKey accepts; anything outside it is refused and reported only
// during test play.
constexpr int32_t kKeyboardCodeFirst = 100;
constexpr int32_t kKeyboardCodeLast = 355;
// Variables 26 and 27 accept writes only when GameBehaviorVersion() is at least this; otherwise
// the write is silently ignored.
constexpr int32_t kSpacingVersion = 230;

// How a number behaves; numbers not in the table read -1 and ignore writes.
enum class Kind : uint8_t {
  Unlisted,
  Kept,       // a field, read and written as it is
  Kept16,     // a field holding the low 16 bits, read back sign-extended
  Kept8,      // the low 8 bits
  ReadOnly,   // a field that writes leave alone
  Special,    // handled by its own case below
};

// Numbers missing from every case fall to Special, so ReadSpecial and WriteSpecial decide them;
// their defaults read -1 and ignore the write.
constexpr Kind KindOf(int32_t n) {
  switch (n) {
    case 0: case 7: case 8: case 9: case 10: case 11: case 17: case 18: case 19: case 21: case 25: case 28:
    case 29: case 59: case 60: case 62: case 63: case 64: case 65: case 67: case 68: case 73: case 75: case 83:
    case 87: case 88: case 89: case 90: case 91: case 102:
      return Kind::Kept;
    case 5: case 6: case 36: case 37: case 40: case 41:
      return Kind::Kept16;
    case 14:
      return Kind::Kept8;
    case 24: case 31: case 32: case 39: case 49: case 50: case 121:
      return Kind::ReadOnly;
    case 34: case 38: case 58: case 86: case 92: case 93: case 94: case 99: case 103: case 106: case 107: case 109:
    case 124: case 126: case 128: case 133: case 136: case 139: case 140: case 141: case 142:
      return Kind::Unlisted;
    default:
      return Kind::Special;
  }
}

// Starts from 0, so a field the host does not fill reads as 0.
int32_t Field(int32_t n) {
  int32_t value = 0;
  HostSeam().ReadSystemField(n, value);
  return value;
}
void StoreField(int32_t n, int32_t value) { HostSeam().WriteSystemField(n, value); }

int32_t ClampTo(int32_t value, int32_t low, int32_t high) { return std::min(std::max(value, low), high); }
// Never below 1, so dividing screen sizes by it cannot divide by zero.
int32_t Magnification() { return std::max(1, ScreenScale); }

// The clock of 77-82: now plus the offset of 83, in UTC when 75 is 1, else local time.
std::tm ClockNow() {
  // The offset of 83 is added in 64 bits, so a large offset cannot overflow the 32-bit field.
  const std::time_t t = static_cast<std::time_t>(HostSeam().ClockSeconds() + int64_t{Field(83)});
  std::tm parts{};
  if (Field(75) == 1) {
    gmtime_r(&t, &parts);
  } else {
    localtime_r(&t, &parts);
  }
  return parts;
}

// The default case serves 82 (seconds); tm_year counts from 1900 and tm_mon from 0, hence the
// corrections.
int32_t ClockPart(int32_t n) {
  const std::tm parts = ClockNow();
  switch (n) {
    case 77: return parts.tm_year + 1900;
    case 78: return parts.tm_mon + 1;
    case 79: return parts.tm_mday;
    case 80: return parts.tm_hour;
    case 81: return parts.tm_min;
    default: return parts.tm_sec;
  }
}

// Uses the raw clock in local time, ignoring the offset of 83 and the UTC switch of 75.
bool DaylightSavingNow() {
  const std::time_t t = static_cast<std::time_t>(HostSeam().ClockSeconds());
  std::tm parts{};
  localtime_r(&t, &parts);
  return parts.tm_isdst > 0;
}

// Sizes are logical: a 1280x960 screen at magnification 2 gives 640x480, code 1; any other size
// gives -1.
int32_t ScreenSizeCode() {
  const int32_t w = ScreenWidth / Magnification(), h = ScreenHeight / Magnification();
  if (w == 320 && h == 240) return 0;
  if (w == 640 && h == 480) return 1;
  if (w == 800 && h == 600) return 2;
  return -1;
}

// Scrolling in pixels: the map's scroll position folded into the map (reads), or clamped and stored (writes).
int32_t ReadScroll(bool vertical) {
  const Interpreter_MapGeometry g = MapSeam().Geometry();
  const int64_t t = TileSize;
  const int64_t cells = vertical ? g.height : g.width;
  // Checked before the modulo below, which would otherwise divide by zero.
  if (g.width <= 0 || g.height <= 0 || t <= 0) return 0;
  const int64_t span = cells * t;
  // The map keeps scroll in quarter pixels; dividing by 4 gives pixels.
  const int64_t s = (vertical ? g.scrollY : g.scrollX) / 4;
  int64_t r = s % span;
  // Worked example: height 20 cells, tile 16 gives span 320; the loop subtracts while r exceeds
  // 200. Horizontally, width 30 gives span 480 and a limit of 320, so 1600 quarter pixels (400 px)
  // reads -80.
  if (vertical) {
    while (2 * r > (2 * cells - 15) * t) r -= span;
  } else {
    while (r > (cells - 10) * t) r -= span;
  }
  return static_cast<int32_t>(r);
}

void WriteScroll(bool vertical, int32_t value) {
  // With no live store the write is dropped entirely, and nothing is clamped or stored.
  if (!HostSeam().LiveStore()) return;
  const Interpreter_MapGeometry g = MapSeam().Geometry();
  const int64_t t = TileSize;
  int64_t low, high;
  // Bounds in pixels. A non-looping map 30 cells wide with tile 16 allows 0 to 160; a looping one
  // allows -159 to 320.
  if (!vertical) {
    if (g.loopsHorizontally) {
      low = 1 - 10 * t;
      high = (int64_t{g.width} - 10) * t;
    } else {
      low = 0;
      high = (int64_t{g.width} - 20) * t;
    }
  } else if (g.loopsVertically) {
    low = -(t * 15 / 2) - 1;
    high = ((2 * int64_t{g.height} - 15) * t + 2) / 2;
  } else {
    low = 0;
    high = (int64_t{g.height} - 15) * t + 1;
  }
  const int64_t v = std::min(std::max<int64_t>(value, low), high);
  // Converted back to quarter pixels and saturated so the multiplication cannot overflow int32.
  MapSeam().SetScrollQuarterPixels(vertical, SaturateToInt32(v * 4));
}

// Keys 52-54: a keyboard code becomes the entry's key (swapping with another entry that holds it); anything else
// is refused.
void WriteKeyboardKey(int32_t entry, int32_t value) {
  // Entry is 0-2, from variables 52-54.
  if (value < kKeyboardCodeFirst || value > kKeyboardCodeLast) {
    if (TestPlay != 0) {
      ShowErrorMessage(LocalizeText("ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"), "", "");
    }
    return;
  }
  HostSeam().SetKeyConfigCode(value, entry, true);
}

// Values are logical pixels; the client position is scaled by the magnification, while the stored
// previous and current positions stay logical.
void WriteMouse(bool vertical, int32_t value) {
  const int32_t m = Magnification();
  if (vertical) {
    HostSeam().SetMouseClientPos(InputState.mouseX * m, value * m);
    InputState.mouseY = InputState.previousMouseY = value;
  } else {
    HostSeam().SetMouseClientPos(value * m, InputState.mouseY * m);
    InputState.mouseX = InputState.previousMouseX = value;
  }
}

void WriteCursorShown(int32_t value) {
  const int32_t shown = value != 0 ? 1 : 0;
  StoreField(74, shown);
  Interpreter_HostSeam& host = HostSeam();
  // Field 74 decides visibility only while the window is active and the previous mouse Y is not
  // negative; otherwise the cursor is shown.
  host.SetMouseCursorShow(host.WindowActive() && InputState.previousMouseY >= 0 ? Field(74) : 1);
}

// Example: a 1920x1080 desktop and a 640x480 screen cap the scale at 300 and 225 percent, so 400
// becomes 225 and 10 becomes 25.
void WriteWindowScale(int32_t value) {
  int32_t width = 0, height = 0;
  HostSeam().DesktopSize(width, height);
  int64_t p = std::max(value, 25);
  if (ScreenWidth > 0) p = std::min<int64_t>(p, int64_t{width} * 100 / ScreenWidth);
  if (ScreenHeight > 0) p = std::min<int64_t>(p, int64_t{height} * 100 / ScreenHeight);
  // A desktop smaller than a quarter of the window still gets the smallest scale.
  HostSeam().SetWindowScalePercent(static_cast<int32_t>(std::max<int64_t>(p, 25)));
}

// The first group are stored fields read back unchanged; the remaining cases compute live values.
int32_t ReadSpecial(int32_t n) {
  Interpreter_HostSeam& host = HostSeam();
  switch (n) {
    case 1: case 2: case 3: case 4: case 15: case 16: case 22: case 23: case 26: case 27: case 33: case 42:
    case 52: case 53: case 54: case 61: case 66: case 95: case 96: case 97: case 98: case 100: case 101: case 120:
    case 122: case 123: case 125: case 127: case 129: case 130: case 131: case 132:
      return Field(n);
    case 12: return MessageWindow().messageOpen ? 1 : 0;
    case 13: {
      const Game_EventInterpreter* main = host.MainInterpreter();
      return main != nullptr && main->IsRunning() ? 1 : 0;
    }
    case 20: return MessageWindow().cursor;
    // Capped at 1999 on read only; the stored field may hold more.
    case 30: return std::min(Field(30), 1999);
    case 35: return MapSeam().PlayerBetweenCells() ? 1 : 0;
    case 43: case 44: case 45: case 46: case 47: case 48: case 51: return host.DownloadFigure(n);
    case 55: return host.GetKeyConfigCode(0, false);
    case 56: return host.GetKeyConfigCode(1, false);
    case 57: return host.GetKeyConfigCode(2, false);
    case 69: return host.MouseConfinable() ? 1 : 0;
    case 70: return host.MouseConfined() ? 1 : 0;
    case 71: return InputState.mouseX;
    case 72: return InputState.mouseY;
    case 74: return Field(74) != 0 ? 1 : 0;
    case 76: return DaylightSavingNow() ? 1 : 0;
    case 77: case 78: case 79: case 80: case 81: case 82: return ClockPart(n);
    case 84: return ScreenSizeCode();
    case 85: return host.HardwareRendering() ? 0 : 1;
    case 104: return ReadScroll(false);
    case 105: return ReadScroll(true);
    case 108: return InterpreterFrame.stepCounter;
    case 110: {
      // A seed of 0 counts as unset: the first read replaces it with the tick count and stores it,
      // so later reads return the same seed.
      int32_t seed = host.RandomSeed();
      if (seed == 0) {
        seed = static_cast<int32_t>(host.TickCount());
        host.SetRandomSeed(seed);
      }
      return seed;
    }
    case 111: return host.WindowActive() ? 1 : 0;
    case 112: return TestPlay != 0 ? 1 : 0;
    // These always read 0.
    case 113: case 114: case 143: return 0;
    case 115: return kRuntimeVersion;
    case 116: return ScreenWidth / Magnification();
    case 117: return ScreenHeight / Magnification();
    case 118: return GameBasicInfo.SettingByte(BasicInfoBytes::TileSize);
    case 119: return Magnification();
    // Stored as 0 or 1 by WriteSpecial, read back as the sign-extended low 8 bits.
    case 134: case 135: return static_cast<int8_t>(Field(n));
    // Adding 0.001 keeps a rate such as 1.4999999 from truncating to 149; 1.5 gives 150.
    case 137: return static_cast<int32_t>((host.WindowScaleRate() + 0.001) * 100.0);
    case 138: return host.WindowMode();
    default: return -1;
  }
}

void WriteSpecial(int32_t n, int32_t value) {
  Interpreter_HostSeam& host = HostSeam();
  const int32_t t = TileSize;
  switch (n) {
    // -1 selects a default from the tile size: with tile 16, variables 1, 2 and 3 become 8, 152
    // and 160; variable 4 becomes 170 divided by the magnification, such as 85 at 2.
    case 1: StoreField(n, value == -1 ? t / 2 : value); return;
    case 2: StoreField(n, value == -1 ? t * 19 / 2 : value); return;
    case 3: StoreField(n, value == -1 ? t * 10 : value); return;
    case 4: StoreField(n, value == -1 ? 170 / Magnification() : value); return;
    case 15: case 16: StoreField(n, std::max(value, 1)); return;
    case 22: case 42: StoreField(n, ClampTo(value, 0, 3)); return;
    case 23: StoreField(n, std::max(value, 0)); return;
    case 26: case 27:
      if (GameBehaviorVersion() >= kSpacingVersion) StoreField(n, value);
      return;
    case 33:
      StoreField(n, value);
      // The field keeps the raw value, while the host gets it clamped to 0-2.
      host.ApplyFrameSkip(ClampTo(value, 0, 2));
      return;
    case 48:
      // Only -1 aborts; no value is stored for 48.
      if (value == -1) host.AbortDownload();
      return;
    case 52: case 53: case 54: WriteKeyboardKey(n - 52, value); return;
    case 55: case 56: case 57: host.SetKeyConfigCode(value, n - 55, false); return;
    case 61: case 66:
      StoreField(n, value);
      MapSeam().ChangeLayerGraphic(n == 61);
      return;
    case 71: case 72: WriteMouse(n == 72, value); return;
    case 74: WriteCursorShown(value); return;
    case 95: case 97:
      StoreField(n, value);
      host.SetSoundVolume(n == 95 ? 0 : 1, value);
      return;
    case 96: case 98:
      StoreField(n, value);
      host.SetSoundTempo(n == 96 ? 0 : 1, value);
      return;
    case 100: case 101: {
      const int32_t corrected = std::max(value, 0);
      // The host gets the unclamped value and the live-store flag; only the stored field is
      // clamped at 0.
      host.SetSoundCorrection(n == 100 ? 0 : 1, value, host.LiveStore());
      StoreField(n, corrected);
      return;
    }
    case 104: WriteScroll(false, value); return;
    case 105: WriteScroll(true, value); return;
    // Zero is never kept as a seed; like the read of 110, it becomes the tick count.
    case 110: host.SetRandomSeed(value != 0 ? value : static_cast<int32_t>(host.TickCount())); return;
    case 120: StoreField(n, ClampTo(value, 0, 2)); return;
    case 122: case 123: case 127: StoreField(n, ClampTo(value, 0, 1)); return;
    case 134: case 135: StoreField(n, ClampTo(value, 0, 1)); return;
    case 125: {
      const int32_t thickness = ClampTo(value, 1, 10);
      // The font handle cache is reset only when the clamped thickness actually differs from the
      // stored one.
      const bool changed = Field(n) != thickness;
      StoreField(n, thickness);
      if (changed) host.ResetFontHandleCache();
      return;
    }
    case 129: case 130: StoreField(n, ClampTo(value, 0, 10000)); return;
    case 131: case 132: StoreField(n, ClampTo(value, -99999, 99999)); return;
    case 137: WriteWindowScale(value); return;
    case 138:
      // Values outside 0-2 leave the window mode unchanged.
      if (value >= 0 && value <= 2) host.SetWindowMode(value);
      return;
    default: return;  // live values without a write
  }
}

// A graphic name as the editor's texts give it: escaped backslash markers and doubled slashes become one "/".
std::string NormaliseGraphicName(std::string name) {
  // Markers are replaced first, so a marker beside a "/" becomes "//" and is merged by the next
  // loop; that loop repeats until no pair remains, so "a///b" ends as "a/b".
  for (size_t at; (at = name.find(kBackslashMarkerText)) != std::string::npos;) {
    name.replace(at, sizeof kBackslashMarkerText - 1, "/");
  }
  for (size_t at; (at = name.find("//")) != std::string::npos;) name.replace(at, 2, "/");
  return name;
}

// The party character of system strings 10-15: the player, then followers 1-5.
int32_t PartyCharacterOf(int32_t number) { return number == 10 ? -2 : -2 - (number - 10); }

}  // namespace

int32_t GetSystemVariable(int32_t number) {
  // Reads accept 0 through kLastSystemVariable; anything else reads -1.
  if (number < 0 || number > kLastSystemVariable) return -1;
  switch (KindOf(number)) {
    case Kind::Unlisted: return -1;
    case Kind::Kept:
    case Kind::ReadOnly: return Field(number);
    case Kind::Kept16: return static_cast<int16_t>(Field(number));
    case Kind::Kept8: return static_cast<int8_t>(Field(number));
    case Kind::Special: return ReadSpecial(number);
  }
  return -1;
}

void SetSystemVariable(int32_t number, int32_t value) {
  // Writes are limited to 0-138, a narrower range than reads.
  if (number < 0 || number > kLastWritableSystemVariable) return;
  switch (KindOf(number)) {
    case Kind::Unlisted:
    case Kind::ReadOnly: return;
    case Kind::Kept: StoreField(number, value); return;
    case Kind::Kept16: StoreField(number, static_cast<int16_t>(value)); return;
    case Kind::Kept8: StoreField(number, static_cast<int8_t>(value)); return;
    case Kind::Special: WriteSpecial(number, value); return;
  }
}

std::string GetSystemString(int32_t number) {
  Interpreter_HostSeam& host = HostSeam();
  std::string text;
  switch (number) {
    // Strings 1-3 and 4-6 both name key entries 0-2, differing only in the flag passed to the
    // host.
    case 1: case 2: case 3: return host.KeyConfigName(number - 1, true);
    case 4: case 5: case 6: return host.KeyConfigName(number - 4, false);
    case 10: case 11: case 12: case 13: case 14: case 15:
      MapSeam().ReadGraphicName(PartyCharacterOf(number), text);
      return text;
    // Some of these (25, 33, 34, 54) have no case in SetSystemString, so writing them does
    // nothing.
    case 20: case 21: case 25: case 26: case 27: case 33: case 34: case 54:
      host.ReadSystemText(number, text);
      return text;
    case 30: return MapSeam().LayerText(false);
    case 31: return MapSeam().LayerText(true);
    case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 48: case 49:
      // Numbers 40-49 index choice texts 0-9.
      return MessageWindow().choiceTexts[static_cast<size_t>(number - 40)];
    case 52: return DataFolderPath;
    case 55: return FormatEventLocation(InterpreterFrame.currentInterpreter, true);
    default: return {};
  }
}

// Takes the text by value so each case can move it into the seam; numbers without a case are
// ignored.
void SetSystemString(int32_t number, std::string text) {
  switch (number) {
    case 10: case 11: case 12: case 13: case 14: case 15:
      MapSeam().WriteGraphicName(PartyCharacterOf(number), NormaliseGraphicName(std::move(text)));
      return;
    case 20: case 21: case 26: case 27: HostSeam().WriteSystemText(number, std::move(text)); return;
    case 30: MapSeam().SetLayerText(false, std::move(text)); return;
    case 31: MapSeam().SetLayerText(true, std::move(text)); return;
    default: return;
  }
}
