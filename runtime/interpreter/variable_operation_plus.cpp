// Command 124, the variable operation+: one figure of the running game (a character's, a map position's, the
// system's or a picture's) assigned to a variable with one of nine operators.
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/system_variables.h"
#include "runtime/interpreter/variable_arithmetic.h"
#include "runtime/interpreter/variable_store.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/input/input_state.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t kFlagLimitStored = 0x01;
constexpr int32_t kFlagIndirectTarget = 0x10;
// Positions are in half cells, so the map bounds that CheckPosition tests are doubled.
constexpr int32_t kFlagHalfCells = 0x20;
constexpr int32_t kPositionMessageVersion = 230;
// Figure 18 reads a common event as its id plus this, so common event 3 reads 500,003, apart from
// map event ids.
constexpr int32_t kCommonEventFigureBase = 500000;
// When the picture lookup fails, this info number reads 0 and every other one reads -1.
constexpr int32_t kPictureShownInfo = 9;

// The operator's result; false for the codes that store nothing.
bool Assign(int32_t code, int32_t c, int32_t q, int32_t& result) {
  // c is the current value and q the figure. Code 0 stores q and code 8 its size, both ignoring c.
  // Max and min of two 32-bit values need no clamp.
  const int64_t a = c, b = q;
  switch (code) {
    case 0: result = q; return true;
    case 1: result = Clamp64(a + b); return true;
    case 2: result = Clamp64(a - b); return true;
    case 3: result = Clamp64(a * b); return true;
    // Formed in 64 bits, so that the lowest value divided by -1 cannot trap.
    case 4: result = Clamp64(b == 0 ? a : a / b); return true;
    case 5: result = Clamp64(b == 0 ? 0 : a % b); return true;
    case 6: result = std::max(c, q); return true;
    case 7: result = std::min(c, q); return true;
    case 8: result = Clamp64(std::llabs(b)); return true;
    default: return false;
  }
}

// The test-play message for a position outside the map, shown once per run.
bool PositionMessagePending = true;

void CheckPosition(int32_t x, int32_t y, bool halfCells) {
  // Checks only in test play, only once per run, and only while bit 0 of PositionWarningFlags is
  // clear. With 20 columns and half cells, x from 0 to 39 is inside and 40 is outside.
  if (TestPlay == 0 || !PositionMessagePending || (PositionWarningFlags & 1) != 0) return;
  int32_t w = 0, h = 0;
  MapSeam().LayerSize(w, h);
  const int64_t m = halfCells ? 2 : 1;
  if (x >= 0 && x < w * m && y >= 0 && y < h * m) return;
  // The message is spent before the version test, so with an older behaviour version it never
  // shows later in the run.
  PositionMessagePending = false;
  if (GameBehaviorVersion() < kPositionMessageVersion) return;
  ShowErrorMessage(LocalizeText("【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です (動作は可、このｴﾗｰは1度だけ表示されます)"),
                   FormatText(LocalizeText("指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）"), x, y,
                              static_cast<int32_t>(w * m), static_cast<int32_t>(h * m)),
                   GetEventLocationText());
}

int32_t LanguageCode() {
  // Unlisted character set bytes give 0.
  switch (GameBasicInfo.SignedSettingByte(BasicInfoBytes::CharacterSet)) {
    case 0: case 1: return 1;
    case 2: return 6;
    case 3: return 5;
    case 4: return 4;
    case 5: return 2;
    case 6: return 3;
    default: return 0;
  }
}

// The interpreter the main interpreter is running now: it, or its innermost first child.
const Game_EventInterpreter* RunningMainInterpreter() {
  const Game_EventInterpreter* in = HostSeam().MainInterpreter();
  if (in == nullptr || !in->IsRunning()) return nullptr;
  while (!in->children.empty()) in = &in->children.front();
  return in;
}

// The number n picks a figure, and unlisted numbers read 0. Mouse buttons read 2 on the new press,
// 1 while held and 0 otherwise.
int32_t SystemFigure(const Game_EventInterpreter& self, int32_t n) {
  Interpreter_HostSeam& host = HostSeam();
  Interpreter_MapSeam& map = MapSeam();
  const Game_InputState& input = InputState;
  switch (n) {
    case 0: {
      int32_t pending = 0;
      // A pending map change is reported ahead of the map now current.
      return host.PendingMapChange(pending) ? pending : map.CurrentMapNumber();
    }
    case 1: case 2: case 3: case 4: case 5: case 6: return host.SoundFigure(n);
    case 7: case 8: case 9: {
      const size_t button = static_cast<size_t>(n - 7);
      if (input.mouseNew[button] != 0) return 2;
      return input.mouseHeld[button] != 0 ? 1 : 0;
    }
    case 10: return input.wheel;
    case 11: return input.mouseDx;
    case 12: return input.mouseDy;
    case 13: return map.EventUnderPoint(input.mouseX, input.mouseY);
    case 14: return self.mapEventId;
    case 15: return map.Geometry().width;
    case 16: return map.Geometry().height;
    case 17: return self.commonEventId;
    case 18: {
      const Game_EventInterpreter* in = RunningMainInterpreter();
      if (in == nullptr) return -1;
      return in->commonEventId != -1 ? in->commonEventId + kCommonEventFigureBase : in->mapEventId;
    }
    case 19: {
      const Game_EventInterpreter* in = RunningMainInterpreter();
      // Reads -1 when nothing runs, or when the running interpreter belongs to no map event and no
      // common event.
      if (in == nullptr || (in->mapEventId == -1 && in->commonEventId == -1)) return -1;
      return in->programCounter;
    }
    case 20: return input.mouseX;
    case 21: return input.mouseY;
    case 22: case 23: return host.MemoryFigure(n);
    case 24: return LanguageCode();
    case 25: return map.TileSetNumber();
    case 26: return map.EventCount();
    default: return 0;
  }
}

}  // namespace

// Rearms the one-time position message.
void ResetPositionMessage() { PositionMessagePending = true; }

CommandResult CommandVariableOperationPlus(Game_EventInterpreter& in) {
  const int32_t flags = in.Arg(2);
  int32_t target = in.Arg(1);
  int32_t current = in.ReadOperand(target);
  if ((flags & kFlagIndirectTarget) != 0) {
    // With the indirect bit, the current value names the target, and a value below kLiteralLimit
    // is taken as an offset from kVariableBase: 5 becomes kVariableBase + 5.
    target = current < kLiteralLimit ? current + kVariableBase : current;
    current = in.ReadOperand(target);
  }
  // Bits 12 to 15 choose character, position, system or picture figures. Any other kind ends the
  // command without a refresh or a store.
  const int32_t kind = (flags >> 12) & 0x0F;
  int32_t q = 0;
  switch (kind) {
    case 1: {
      const int32_t character = in.ResolveCharacter(in.Arg(3));
      // An unresolved character or a failed query reads -1.
      if (character == kNoCharacter || !MapSeam().QueryCharacter(character, in.Arg(4), q)) q = -1;
      break;
    }
    case 2: {
      const bool halfCells = (flags & kFlagHalfCells) != 0;
      const int32_t x = in.ArgOperand(3), y = in.ArgOperand(4);
      CheckPosition(x, y, halfCells);
      // Bits 16 to 23 are passed through to the position query.
      q = MapSeam().QueryPosition(x, y, halfCells, (flags >> 16) & 0xFF);
      break;
    }
    case 3: q = SystemFigure(in, in.Arg(3)); break;
    case 4: {
      const int32_t info = in.Arg(4);
      if (!HostSeam().PictureInfo(in.ArgOperand(3), info, q)) q = info == kPictureShownInfo ? 0 : -1;
      break;
    }
    default: return CommandResult::Continue;
  }
  // The refresh comes before Assign, so it is requested even when the code stores nothing.
  MapSeam().RequestPageRefresh();
  int32_t result = 0;
  if (!Assign((flags >> 8) & 0x0F, current, q, result)) return CommandResult::Continue;
  // The limit flag clamps the operator's result to plus or minus 999,999.
  if ((flags & kFlagLimitStored) != 0) result = std::clamp(result, -kStoredValueLimit, kStoredValueLimit);
  in.StoreOperand(target, result);
  return CommandResult::Continue;
}
