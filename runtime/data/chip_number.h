// Chip numbers of event commands: the numbering the game's author sees in the editor, mapped onto the chip
// indexes of the tile set's tables (0-31 the autotile slots, 32 + p plain chip p).
#pragma once

#include <cstdint>

// n >= 8: n + 24; 0-7: n; -11 to -34: -3 - n (8 to 31); otherwise the error output and 0.
int32_t ConvertChipNumber(int32_t n);

// The chip operand of the tile commands: `operand` as written in the command, `value` what it read as. A literal
// (operand below 1,000,000) goes through ConvertChipNumber; a value from a variable is already a chip index,
// except in games of the older tile numbering (BehaviorVersion below 230 or data not UTF-8), where 16 or more
// gets 16 added.
int32_t ChipIndexFromOperand(int32_t operand, int32_t value);
