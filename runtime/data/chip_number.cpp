/*
 * Maps editor chip numbers to tile-set chip indexes. ChipIndexFromOperand chooses this mapping for
 * literals and a raw index, adjusted by numbering, for variable values.
 */
#include "runtime/data/chip_number.h"

#include <cstdint>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/database_reports.h"
#include "runtime/data/loader_support.h"

int32_t ConvertChipNumber(int32_t n) {
  // Numbers whose index would not fit an int32 are beyond any tile set: the error below.
  if (n >= 8 && n <= INT32_MAX - 24) return n + 24;
  if (n >= 0 && n <= 7) return n;
  // -11 gives 8 and -34 gives 31, the autotile slots after the first eight.
  if (n <= -11 && n >= -34) return -3 - n;
  ReportLoaderError(LocalizeText("チップ番号変換に失敗しました、開発者に連絡してください"),
                    FormatLoaderText("変換しようとしたチップ番号 [%d]", n), DatabaseLocationText());
  return 0;
}

int32_t ChipIndexFromOperand(int32_t operand, int32_t value) {
  if (operand < 1000000) return ConvertChipNumber(value);
  const bool newerNumbering = GameBasicInfo.settingValues[BasicInfoValues::BehaviorVersion] >= 230 &&
                              GameBasicInfo.gameDataIsUtf8 != 0;
  // In the older numbering a variable holding 20 gives 36, while values 0-15 pass unchanged.
  if (!newerNumbering && value >= 16 && value <= INT32_MAX - 16) return value + 16;
  return value;
}
