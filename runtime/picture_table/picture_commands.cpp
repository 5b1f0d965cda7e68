/*
 * Implements the picture command and the screen tone and flash command, and registers them with
 * the effect command under command numbers 150, 151 and 290. CommandPicture decodes its flag word,
 * settles the range of picture numbers, and gathers colour, delay and zoom. It then logs the
 * watched pictures and passes the work to the show functions or to each picture entry in the
 * range. CommandScreenTone only sets targets and frame counters in the system state.
 * LogPictureWatch is also called by the effect command.
 */
#include "runtime/picture_table/picture_commands.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/interpreter/command_dispatch.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_show_commands.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/marker_conversions.h"

#include <algorithm>

namespace {

enum class PictureAction : int32_t { Show = 0, Move = 1, Erase = 2, ResetDelays = 3 };

enum class ShowSource : int32_t { File = 0, FileFromVariable = 1, Text = 2, Window = 3, WindowFromVariable = 4 };

// The picture command's flag word, decoded.
struct PictureFlags {
  PictureAction action;
  int32_t source;
  int32_t blend;
  int32_t origin;  // value A of the shows
  bool relative;
  int32_t zoomMode;
  bool range;
  bool extended;
  int32_t blendExtra;

  // Layout of argument 1: action in bits 0 to 3, source in 4 to 7, blend in 8 to 11 and origin in
  // 12 to 15. Relative is set when bits 16 to 19 equal 1, the zoom mode is in 20 to 23, the range
  // flag in bit 24 and the extended flag in bit 26. Bits 25 and 27 add 0x100 or 0x200 to the
  // blend, and bit 27 wins when both are set. For example, 0x01000010 is a Show of a file named in
  // a variable, over a range.
  explicit PictureFlags(int32_t word)
      : action(static_cast<PictureAction>(word & 0x0F)),
        source((word >> 4) & 0x0F),
        blend((word >> 8) & 0x0F),
        origin((word >> 12) & 0x0F),
        relative(((word >> 16) & 0x0F) == 1),
        zoomMode((word >> 20) & 0x0F),
        range((word >> 24) & 1),
        extended((word >> 26) & 1),
        blendExtra((word >> 27) & 1 ? 0x200 : ((word >> 25) & 1 ? 0x100 : 0)) {}
};

std::string ActionText(PictureAction action, int32_t delay) {
  // The array is indexed by action, so only actions 0 to 3 may reach this function; CommandPicture
  // checks the range before calling.
  static const char* const kTexts[] = {"New", "Move", "Delete", "Delay Reset"};
  std::string text = LocalizeText(kTexts[static_cast<int32_t>(action)]);
  if (action != PictureAction::ResetDelays && delay >= 1) {
    text += "(";
    text += LocalizeText("D");
    text += std::to_string(delay);
    text += ")";
  }
  return text;
}

}  // namespace

void LogPictureWatch(int32_t low, int32_t high, const std::string& action) {
  Interpreter_HostSeam& host = HostSeam();
  // Nothing is built when the debug log is closed or no picture is being watched.
  if (!host.DebugLogOpen() || PictureWatchSet.empty()) return;
  // Visits only the watched numbers from low to high, writing one log entry for each.
  for (auto it = PictureWatchSet.lower_bound(low); it != PictureWatchSet.end() && *it <= high; ++it) {
    std::string entry = FormatText(LocalizeText("# PictureWatch=> %d <%s>"), *it, action.c_str());
    entry += "\r\n    ";
    entry += RunningCommandLocationText(RunningCommand);
    host.AppendDebugLog(entry);
  }
}

CommandResult CommandPicture(Game_EventInterpreter& interpreter) {
  const PictureFlags flags(interpreter.Arg(1));
  const size_t count = interpreter.ArgCount();

  int32_t first = interpreter.ArgOperand(2);
  int32_t last = first;
  if (flags.range) {
    size_t endIndex = 0;
    // The end of the range sits at a different argument for each action and is read only when the
    // command has that many arguments. Otherwise the range stays the single picture given by
    // integer 2, and a range of 8 to 3 is put in order as 3 to 8.
    if ((flags.action == PictureAction::Show || flags.action == PictureAction::Move) && count >= 16) endIndex = 15;
    if (flags.action == PictureAction::Erase && count >= 7) endIndex = 6;
    if (flags.action == PictureAction::ResetDelays && count >= 4) endIndex = 3;
    if (endIndex != 0) {
      const int32_t end = interpreter.ArgOperand(endIndex);
      last = std::max(first, end);
      first = std::min(first, end);
    }
  }

  // These are the defaults when the command gives no colour, delay or zoom.
  int32_t colour = kNeutralColour;
  int32_t delay = 0;
  int32_t zoomX = 100, zoomY = 100;
  if (flags.action == PictureAction::Show || flags.action == PictureAction::Move) {
    if (count >= 14) colour = interpreter.Arg(13);
    // Bit 25 of the colour word takes the colour from three percent operands, integers 16 to 18,
    // instead.
    if ((colour >> 25) & 1) {
      const int32_t red = interpreter.ArgOperand(16);
      const int32_t green = interpreter.ArgOperand(17);
      const int32_t blue = interpreter.ArgOperand(18);
      colour = PackColourPercents(red, green, blue);
    }
    if (count >= 15) delay = interpreter.ArgOperand(14);
    // Mode 0 sets both zooms from integer 10. Mode 1 sets only Y and mode 2 only X, leaving the
    // other at 100. Mode 3 takes X from integer 10 and Y from integer 19. Mode 4 leaves both
    // unchanged.
    switch (flags.zoomMode) {
      case 0: zoomX = zoomY = interpreter.ArgOperand(10); break;
      case 1: zoomY = interpreter.ArgOperand(10); break;
      case 2: zoomX = interpreter.ArgOperand(10); break;
      case 3:
        zoomX = interpreter.ArgOperand(10);
        zoomY = interpreter.ArgOperand(19);
        break;
      case 4: zoomX = zoomY = kPictureValueUnchanged; break;
      default: break;
    }
  } else if (flags.action == PictureAction::Erase) {
    if (count >= 5) delay = interpreter.ArgOperand(4);
    // An erase keeps the picture's colour.
    colour = kKeepColour;
  }

  if (flags.action >= PictureAction::Show && flags.action <= PictureAction::ResetDelays) {
    LogPictureWatch(first, last, ActionText(flags.action, delay));
  }

  switch (flags.action) {
    case PictureAction::Show: {
      const auto source = static_cast<ShowSource>(flags.source);
      // Sources above 4 show nothing, but the watch log has already recorded the action.
      if (flags.source > static_cast<int32_t>(ShowSource::WindowFromVariable)) break;
      const int32_t frames = interpreter.ArgOperand(3);
      const int32_t v4 = interpreter.ArgOperand(4), v5 = interpreter.ArgOperand(5);
      const int32_t v6 = interpreter.ArgOperand(6), v7 = interpreter.ArgOperand(7);
      const int32_t x = interpreter.ArgOperand(8), y = interpreter.ArgOperand(9), angle = interpreter.ArgOperand(11);
      // The extra bits are added to the four-bit blend; for example, blend 3 with bit 27 set gives
      // 0x203.
      const int32_t blend = flags.blend + flags.blendExtra;
      std::string name;
      if (source == ShowSource::File || source == ShowSource::Window) {
        name = interpreter.Text(0);
      } else if (source == ShowSource::FileFromVariable || source == ShowSource::WindowFromVariable) {
        // Integer 12 names the string variable to read. For a file name from a variable, each
        // newline is replaced with a backslash followed by n.
        name = MarkersToTextCodes(interpreter.ReadStringOperand(interpreter.Arg(12)));
        if (source == ShowSource::FileFromVariable) name = ReplaceAll(name, "\n", "\\n");
      } else {
        // Only the Text source passes its text through ExpandText.
        name = interpreter.ExpandText(interpreter.Text(0));
      }
      if (source == ShowSource::Text) {
        PictureStringOperands o;
        o.x = x, o.y = y, o.pattern = v6, o.opacity = v7, o.flags = blend, o.frames = frames;
        o.zoomX = zoomX, o.zoomY = zoomY, o.angle = angle, o.origin = flags.origin, o.colour = colour;
        o.delay = delay;
        ShowStringPicture(first, last, name, o, flags.relative);
      } else if (flags.extended && (source == ShowSource::File || source == ShowSource::FileFromVariable)) {
        PictureShowExtendedOperands o;
        o.splitX = v4, o.splitY = v5;
        o.cornerX[0] = x, o.cornerY[0] = y;
        for (int corner = 1; corner < 4; ++corner) {
          // Corners 1 to 3 are read from integers 20 and 21, 22 and 23, and 24 and 25; corner 0 is
          // the plain x and y.
          o.cornerX[corner] = interpreter.ArgOperand(static_cast<size_t>(18 + 2 * corner));
          o.cornerY[corner] = interpreter.ArgOperand(static_cast<size_t>(19 + 2 * corner));
        }
        o.pattern = v6, o.opacity = v7, o.flags = blend, o.frames = frames;
        // The extended show passes zoom and angle as unchanged.
        o.zoomX = o.zoomY = o.angle = kPictureValueUnchanged;
        o.origin = flags.origin, o.colour = colour, o.delay = delay;
        ShowPictureExtended(first, last, name, o, flags.relative);
      } else {
        PictureShowOperands o;
        o.splitX = v4, o.splitY = v5, o.x = x, o.y = y, o.pattern = v6, o.opacity = v7, o.flags = blend;
        o.frames = frames, o.zoomX = zoomX, o.zoomY = zoomY, o.angle = angle, o.origin = flags.origin;
        o.colour = colour, o.delay = delay;
        const bool window = source == ShowSource::Window || source == ShowSource::WindowFromVariable;
        ShowPicture(first, last, name, o, flags.relative, window);
      }
      break;
    }
    case PictureAction::Move: {
      const int32_t frames = interpreter.ArgOperand(3);
      const int32_t v6 = interpreter.ArgOperand(6), v7 = interpreter.ArgOperand(7);
      const int32_t x = interpreter.ArgOperand(8), y = interpreter.ArgOperand(9), angle = interpreter.ArgOperand(11);
      // Without the extended flag, only corner 0 is set, and only x and y reach StartMove.
      int32_t cornerX[4] = {x, 0, 0, 0};
      int32_t cornerY[4] = {y, 0, 0, 0};
      if (flags.extended) {
        for (int corner = 1; corner < 4; ++corner) {
          cornerX[corner] = interpreter.ArgOperand(static_cast<size_t>(18 + 2 * corner));
          cornerY[corner] = interpreter.ArgOperand(static_cast<size_t>(19 + 2 * corner));
        }
      }
      // Each moved picture records the current map and the running command's map event, common
      // event and line.
      const int32_t mapNumber = MapSeam().CurrentMapNumber();
      ForEachPictureInRange(first, last, [&](Game_PictureEntry& picture) {
        if (flags.extended) {
          picture.StartMoveExtended(cornerX, cornerY, v6, v7, flags.blend, frames, kPictureValueUnchanged,
                                    kPictureValueUnchanged, kPictureValueUnchanged, colour, delay, flags.relative);
        } else {
          picture.StartMove(x, y, v6, v7, flags.blend, frames, zoomX, zoomY, angle, colour, delay, flags.relative);
        }
        picture.movedMapId = mapNumber;
        picture.movedMapEventId = RunningCommand.mapEvent;
        picture.movedCommonEventId = RunningCommand.commonEvent;
        picture.movedLine = RunningCommand.line;
      });
      break;
    }
    case PictureAction::Erase: {
      const int32_t frames = interpreter.ArgOperand(3);
      // Erase passes kKeepColour and the delay read from integer 4 when the command has at least 5
      // arguments.
      ForEachPictureInRange(first, last, [&](Game_PictureEntry& picture) { picture.Erase(frames, delay, colour); });
      break;
    }
    case PictureAction::ResetDelays:
      // Empties both delay queues of every picture in the range; no other state changes.
      ForEachPictureInRange(first, last, [](Game_PictureEntry& picture) {
        picture.delayQueue.clear();
        picture.delayQueueStrings.clear();
      });
      break;
  }
  // Picture commands return Continue, while the tone and effect commands return YieldTrue.
  return CommandResult::Continue;
}

CommandResult CommandScreenTone(Game_EventInterpreter& interpreter) {
  const int32_t word = interpreter.Arg(1);
  const bool flash = (word >> 24) & 1;
  const int32_t frames = interpreter.ArgOperand(2);
  // The default percentages are the three low bytes of the word; with more than three arguments,
  // integers 3 to 5 replace them.
  int32_t percent[3] = {word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF};
  if (interpreter.ArgCount() > 3) {
    for (size_t c = 0; c < 3; ++c) percent[c] = interpreter.ArgOperand(3 + c);
  }
  // A change over F frames reaches its target at the (F + 1)th update, so F = 0 lands at the next one.
  const auto length = static_cast<int16_t>(std::clamp<int64_t>(int64_t{frames} + 1, INT16_MIN, INT16_MAX));
  for (size_t c = 0; c < 3; ++c) {
    // Maps 100 percent to level 0, 0 percent to -255 and 200 percent to 255; for example, 50
    // percent gives (50 - 100) * 255 / 100 = -127, since the division truncates toward zero.
    const int64_t level = (int64_t{percent[c]} - 100) * 255 / 100;
    if (flash) {
      // A flash colour is offset by 255, so 100 percent gives 255 and 0 percent gives 0.
      SystemState.flashColor[c] = static_cast<int16_t>(std::clamp<int64_t>(level + 255, INT16_MIN, INT16_MAX));
    } else {
      // The current tone is saved as the previous one before the new target is written.
      SystemState.tonePrevious[c] = SystemState.toneCurrent[c];
      SystemState.toneTarget[c] = static_cast<int16_t>(std::clamp<int64_t>(level, INT16_MIN, INT16_MAX));
    }
  }
  if (flash) {
    SystemState.flashFramesLeft = SystemState.flashDuration = length;
  } else {
    SystemState.toneFramesLeft = SystemState.toneDuration = length;
  }
  return CommandResult::YieldTrue;
}

void InstallPictureCommands() {
  // Command numbers 150, 151 and 290 dispatch to these handlers.
  SetCommandHandler(150, CommandPicture);
  SetCommandHandler(151, CommandScreenTone);
  SetCommandHandler(290, CommandEffect);
}
