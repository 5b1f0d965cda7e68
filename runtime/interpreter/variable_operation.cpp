// Command 121, the variable operation: integer and real arithmetic over two operands with a compound
// assignment, over one target or a range, directly or through an indirect identifier; text into string
// targets. Also the prepared form the common-event translation attaches, whose arithmetic wraps.
#include "runtime/interpreter/event_commands.h"

#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/variable_arithmetic.h"
#include "runtime/interpreter/variable_store.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/no_string_text.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_helpers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace {

// When Arg(1) equals this, the target is a variable database cell built from operands 5, 6 and 7
// as marker + type*1,000,000 + row*100 + item, so type 2, row 3, item 4 gives 1,102,000,304.
constexpr int32_t kVariableDatabaseCellMarker = 1100000000;

// Bits of Arg(4). Bits 8 to 11 carry the assignment code and bits 12 to 15 the right-side
// operator. The literal bits take an operand as written. The indirect bits read it first and use
// the value read as the identifier to read again.
constexpr int32_t kFlagLimitStored = 0x01;
constexpr int32_t kFlagReal = 0x02;
constexpr int32_t kFlagLiteralA = 0x04;
constexpr int32_t kFlagLiteralB = 0x08;
constexpr int32_t kFlagIndirectTarget = 0x10;
constexpr int32_t kFlagIndirectA = 0x20;
constexpr int32_t kFlagIndirectB = 0x40;
constexpr int32_t kFlagRange = 0x10000;

// Doubles leave through here: truncated toward zero and clamped, NaN as 0.
int32_t ClampReal(double value) {
  // 2.5e9 gives 2,000,000,000 and -3.7 gives -3.
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(value), -static_cast<double>(kArithmeticLimit),
                                         static_cast<double>(kArithmeticLimit)));
}

// Random between the two bounds, both included.
int64_t RandomBetween(int64_t a, int64_t b) {
  // The span is the distance plus one, so a = 5, b = 2 gives span 4 and a result of 2 + draw % 4,
  // from 2 to 5. The draw is taken as unsigned 32 bits, so the remainder is never negative.
  const uint64_t span = static_cast<uint64_t>(a > b ? a - b : b - a) + 1;
  const uint64_t draw = static_cast<uint32_t>(HostSeam().NextRandom());
  return std::min(a, b) + static_cast<int64_t>(draw % span);
}

// The plain form's angle: the direction of (a, b) in tenths of a degree.
int32_t PlainAngle(double a, double b) {
  // Dividing by -pi and subtracting from 3600 turns atan2 into tenths of a degree from the a axis
  // toward b. (1, 0) gives 3600, folded to 0, and (0, 1) gives 4500, folded to 900.
  const int64_t turned = 3600 - static_cast<int64_t>(std::trunc(std::atan2(b, a) / -std::numbers::pi * 1800.0));
  return static_cast<int32_t>(((turned % 3600) + 3600) % 3600);
}

// The prepared form's angle, a second formula that differs by one for some negative directions.
int32_t PreparedAngle(double a, double b) {
  // Adding 3600 before truncating rounds a negative angle toward minus infinity, where the plain
  // form rounds toward zero: a raw -900.5 tenths gives 2699 here and 2700 there.
  const int64_t turned = static_cast<int64_t>(std::trunc(std::atan2(b, a) / std::numbers::pi * 1800.0 + 3600.0));
  return static_cast<int32_t>(((turned % 3600) + 3600) % 3600);
}

// The argument is in tenths of a degree. 900 gives a sine of 1000, while the cosine of 900 comes
// out near 6e-14 and truncates to 0.
int32_t SineTimes1000(double tenthsOfDegree) {
  return ClampReal(std::sin(tenthsOfDegree * std::numbers::pi / 1800.0) * 1000.0);
}
int32_t CosineTimes1000(double tenthsOfDegree) {
  return ClampReal(std::cos(tenthsOfDegree * std::numbers::pi / 1800.0) * 1000.0);
}

// An operand of the right side; false when an indirect one names a literal (reported; the command ends).
bool ReadRightOperand(Game_EventInterpreter& in, int32_t raw, bool literal, bool indirect, bool second,
                      int32_t& value) {
  if (literal) {
    value = raw;
  } else if (raw < kLiteralLimit || IsIntegerVariableId(raw)) {
    value = in.ReadOperand(raw);
  } else {
    value = LeadingDecimalNumber(in.ReadStringOperand(raw));
  }
  if (!indirect) return true;
  // The indirect value must name a place, so values below kLiteralLimit are reported and stop the
  // command before anything is stored.
  if (value < kLiteralLimit) {
    const std::string format = second ? LocalizeText("変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d")
                                      : LocalizeText("変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d");
    ShowErrorMessage(FormatText(format.c_str(), value), GetEventLocationText(), "");
    return false;
  }
  value = IsIntegerVariableId(value) ? in.ReadOperand(value) : LeadingDecimalNumber(in.ReadStringOperand(value));
  return true;
}

// Operands are 32-bit values widened to 64 bits, so a product cannot overflow before Clamp64.
// Division by zero gives a and modulo by zero gives 0. A remainder is smaller in size than b and
// needs no clamp.
int64_t IntegerRightSide(int32_t op, int64_t a, int64_t b) {
  switch (op) {
    case 0: return Clamp64(a + b);
    case 1: return Clamp64(a - b);
    case 2: return Clamp64(a * b);
    case 3: return Clamp64(b == 0 ? a : a / b);
    case 4: return b == 0 ? 0 : a % b;
    case 5: return a & b;
    case 6: return RandomBetween(a, b);
    default: return 0;
  }
}

// The new value; false for assignment codes that store nothing.
bool IntegerAssign(int32_t op, int64_t x, int64_t r, int32_t a, int32_t b, int32_t& y) {
  switch (op) {
    case 0: y = Clamp64(r); return true;
    case 1: y = Clamp64(x + r); return true;
    case 2: y = Clamp64(x - r); return true;
    case 3: y = Clamp64(x * r); return true;
    case 4: y = Clamp64(r == 0 ? x : x / r); return true;
    case 5: y = Clamp64(r == 0 ? 0 : x % r); return true;
    case 6: y = Clamp64(std::max(x, r)); return true;
    case 7: y = Clamp64(std::min(x, r)); return true;
    case 8: y = Clamp64(r < 0 ? -r : r); return true;
    case 9: y = PlainAngle(a, b); return true;
    case 10: y = SineTimes1000(static_cast<double>(r)); return true;
    case 11: y = CosineTimes1000(static_cast<double>(r)); return true;
    default: return false;
  }
}

// Sums and differences are left for ClampReal in RealAssign, while the product is clamped here.
// Division by zero divides by 1. Remainder and AND use the integer operands ia and ib. Any other
// code, the random one included, gives 0.
double RealRightSide(int32_t op, double a, double b, int32_t ia, int32_t ib) {
  switch (op) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return std::clamp(a * b, -static_cast<double>(kArithmeticLimit), static_cast<double>(kArithmeticLimit));
    case 3: return a / (b == 0 ? 1.0 : b);
    case 4: return static_cast<double>(ib == 0 ? 0 : static_cast<int64_t>(ia) % ib);
    case 5: return static_cast<double>(ia & ib);
    default: return 0;
  }
}

bool RealAssign(int32_t op, int32_t x, double r, int32_t a, int32_t b, int32_t& y) {
  const double dx = x;
  switch (op) {
    case 0: y = ClampReal(r); return true;
    case 1: y = ClampReal(dx + r); return true;
    case 2: y = ClampReal(dx - r); return true;
    case 3: {
      // The product of x with r's whole part decides. When it reaches the limit in size, the
      // clamped whole product is stored; otherwise the full product is truncated. So x = 3, r =
      // 2.5 stores 7.
      const double whole = std::trunc(std::clamp(r, -4.0e9, 4.0e9)) * dx;
      y = std::fabs(whole) >= static_cast<double>(kArithmeticLimit) ? ClampReal(whole) : ClampReal(dx * r);
      return true;
    }
    case 4: y = ClampReal(dx / (r == 0 ? 1.0 : r)); return true;
    case 5: {
      // The divisor is r truncated and clamped, and a zero divisor becomes 1, which stores 0.
      const int64_t divisor = ClampReal(r);
      y = Clamp64(x % (divisor == 0 ? 1 : divisor));
      return true;
    }
    case 6: y = r > dx ? ClampReal(r) : x; return true;
    case 7: y = r < dx ? ClampReal(r) : x; return true;
    case 8: y = ClampReal(std::fabs(r)); return true;
    case 9: y = PlainAngle(a, b); return true;
    case 10: y = SineTimes1000(r); return true;
    case 11: y = CosineTimes1000(r); return true;
    default: return false;
  }
}

void AssignString(Game_EventInterpreter& in, int32_t target, int32_t flags) {
  // Assignment code 1 appends to the text already stored, and any other code replaces it.
  const int32_t assignOp = (flags >> 8) & 0xF;
  const int32_t rightOp = (flags >> 12) & 0xF;
  const std::string current = assignOp == 1 ? in.ReadStringOperand(target) : std::string();
  int32_t a = in.Arg(2), b = in.Arg(3);
  if ((flags & kFlagIndirectA) != 0) a = in.ReadOperand(a);
  if ((flags & kFlagIndirectB) != 0) b = in.ReadOperand(b);
  std::string text;
  // Operand a of 0 adds nothing. Otherwise it must name a text place and not be marked literal; a
  // number is reported and nothing is stored. A read returning kNoStringText adds nothing.
  if (a != 0) {
    if (a >= kLiteralLimit && !IsIntegerVariableId(a) && (flags & kFlagLiteralA) == 0) {
      std::string read = in.ReadStringOperand(a);
      if (read != kNoStringText) text = std::move(read);
    } else {
      ShowErrorMessage(LocalizeText("エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"),
                       LocalizeText("格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"), GetEventLocationText());
      return;
    }
  }
  // Operand b is appended only with right-side operator 0.
  if (rightOp == 0 && b != 0) {
    std::string read = in.ReadStringOperand(b);
    if (read != kNoStringText) text += read;
  }
  // Only the new text is expanded, because the stored text is put in front of it afterward.
  text = in.ExpandText(std::move(text));
  in.StoreStringOperand(target, current + text);
}

}  // namespace

CommandResult CommandVariableOperation(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  // Commands carrying prepared integers run the wrapping form and read none of the arguments
  // below.
  if (command != nullptr && !command->preparedInts.empty()) return CommandPreparedVariableOperation(in);
  const int32_t flags = in.Arg(4);
  const bool range = (flags & kFlagRange) != 0;
  // With the range bit, targets run from Arg(1) to Arg(1) + Arg(5), so Arg(5) = 2 handles three
  // targets and a negative count handles one.
  const int32_t count = range ? std::max(in.Arg(5), 0) : 0;
  const int32_t assignOp = (flags >> 8) & 0xF;
  const int32_t rightOp = (flags >> 12) & 0xF;
  for (int64_t i = 0; i <= count; ++i) {
    int64_t target64 = static_cast<int64_t>(in.Arg(1)) + i;
    if (in.Arg(1) == kVariableDatabaseCellMarker) {
      // Type, row and item are read in that order: a read may log, and one expression would leave the order
      // to the compiler.
      const int64_t type = in.ArgOperand(5);
      const int64_t row = in.ArgOperand(6);
      const int64_t item = in.ArgOperand(7);
      target64 = kVariableDatabaseCellMarker + type * 1000000 + row * 100 + item;
    }
    // A range or cell past the address space names nothing.
    if (target64 > INT32_MAX || target64 < INT32_MIN) return CommandResult::Continue;
    const int32_t target = static_cast<int32_t>(target64);
    const bool indirect = (flags & kFlagIndirectTarget) != 0;
    // With the indirect bit, the target's value is the identifier tested. A text place is skipped
    // in a range, while a single one goes to AssignString and ends the command.
    const int32_t tested = indirect ? in.ReadOperand(target) : target;
    if (!IsIntegerVariableId(tested)) {
      if (range) continue;
      AssignString(in, tested, flags);
      return CommandResult::Continue;
    }
    // x is read before the operands. For an indirect target it holds the destination identifier
    // until it is replaced by the destination's value.
    int32_t x = in.ReadOperand(target);
    int32_t a = 0, b = 0;
    if (!ReadRightOperand(in, in.Arg(2), (flags & kFlagLiteralA) != 0, (flags & kFlagIndirectA) != 0, false, a) ||
        !ReadRightOperand(in, in.Arg(3), (flags & kFlagLiteralB) != 0, (flags & kFlagIndirectB) != 0, true, b)) {
      return CommandResult::Continue;
    }
    int32_t destination = target;
    if (indirect) {
      // Destinations below kLiteralLimit are literals, so they are reported and nothing is stored.
      if (x < kLiteralLimit) {
        ShowErrorMessage(FormatText(LocalizeText("変数操作エラーD：999999以下の場所に格納しようとしました > %d"), x),
                         GetEventLocationText(), "");
        return CommandResult::Continue;
      }
      destination = x;
      x = in.ReadOperand(destination);
    }
    // The refresh is requested before the result is known, even for an assignment code that stores
    // nothing.
    MapSeam().RequestPageRefresh();
    int32_t y = 0;
    bool stores = false;
    if ((flags & kFlagReal) != 0) {
      stores = RealAssign(assignOp, x, RealRightSide(rightOp, a, b, a, b), a, b, y);
    } else {
      stores = IntegerAssign(assignOp, x, IntegerRightSide(rightOp, a, b), a, b, y);
    }
    if (!stores) continue;
    // The stored-value limit applies after the arithmetic clamp, so 1,500,000 is stored as
    // 999,999.
    if ((flags & kFlagLimitStored) != 0) y = std::clamp(y, -kStoredValueLimit, kStoredValueLimit);
    in.StoreOperand(destination, y);
  }
  return CommandResult::Continue;
}

const int32_t* PreparedSource(const PreparedCell& cell, const Game_EventCommand& command) {
  // A cell with an argument index reads that argument of the command, and an index past the
  // arguments reads nothing. Other cells resolve a variable for the cell's common event.
  if (cell.argument >= 0) {
    return static_cast<size_t>(cell.argument) < command.args.size() ? &command.args[static_cast<size_t>(cell.argument)]
                                                                      : nullptr;
  }
  return VariableStore.ResolveAddress(cell.variableId, cell.commonEvent);
}

int32_t* PreparedTarget(const PreparedCell& cell) {
  // Arguments cannot be targets, so an argument cell makes the command store nothing.
  if (cell.argument >= 0) return nullptr;
  return VariableStore.ResolveAddress(cell.variableId, cell.commonEvent);
}

// The prepared form: 32-bit arithmetic that wraps, no clamp, no limit flag, no page refresh.
CommandResult CommandPreparedVariableOperation(Game_EventInterpreter& in) {
  const Game_EventCommand* command = in.CurrentCommand();
  // The prepared integers are the right-side mode, the assignment code and the right-side
  // operator. The references are target, operand a and operand b.
  if (command == nullptr || command->preparedInts.size() < 3 || command->preparedRefs.size() < 3) {
    return CommandResult::Continue;
  }
  const std::vector<int32_t>& prepared = command->preparedInts;
  int32_t* target = PreparedTarget(command->preparedRefs[0]);
  const int32_t* sourceA = PreparedSource(command->preparedRefs[1], *command);
  const int32_t* sourceB = PreparedSource(command->preparedRefs[2], *command);
  if (target == nullptr) return CommandResult::Continue;
  const int64_t a = sourceA != nullptr ? *sourceA : 0;
  // A source that resolves to nothing reads 0. Mode 2 ignores b and takes a as the right side.
  const int64_t b = prepared[0] == 2 ? 0 : (sourceB != nullptr ? *sourceB : 0);
  int64_t r = a;
  if (prepared[0] != 2) {
    switch (prepared[2]) {
      case 0: r = Wrap32(a + b); break;
      case 1: r = Wrap32(a - b); break;
      case 2: r = Wrap32(a * b); break;
      // Division by zero keeps a, and Wrap32 brings -2,147,483,648 / -1 back as -2,147,483,648.
      case 3: r = b == 0 ? a : Wrap32(a / b); break;
      case 4: r = b == 0 ? 0 : Wrap32(a % b); break;
      case 5: r = a & b; break;
      case 6: r = RandomBetween(a, b); break;
      default: r = 0; break;
    }
  }
  const int64_t x = *target;
  int32_t y = 0;
  switch (prepared[1]) {
    // The sum wraps, so x = 2,147,483,647 plus r = 1 stores -2,147,483,648.
    case 0: y = Wrap32(r); break;
    case 1: y = Wrap32(x + r); break;
    case 2: y = Wrap32(x - r); break;
    case 3: y = Wrap32(x * r); break;
    case 4: y = r == 0 ? static_cast<int32_t>(x) : Wrap32(x / r); break;
    case 5: y = r == 0 ? 0 : Wrap32(x % r); break;
    case 6: y = static_cast<int32_t>(std::max(x, r)); break;
    case 7: y = static_cast<int32_t>(std::min(x, r)); break;
    case 8: y = Wrap32(r < 0 ? -r : r); break;
    case 9: y = PreparedAngle(static_cast<double>(a), static_cast<double>(b)); break;
    case 10: y = SineTimes1000(static_cast<double>(r)); break;
    case 11: y = CosineTimes1000(static_cast<double>(r)); break;
    // An unknown assignment code leaves the target as it was.
    default: return CommandResult::Continue;
  }
  *target = y;
  return CommandResult::Continue;
}
