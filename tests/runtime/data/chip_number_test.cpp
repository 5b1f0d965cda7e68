// Chip numbers of event commands and the chip operand rule.
#include <gtest/gtest.h>

#include "runtime/data/basic_info.h"
#include "runtime/data/chip_number.h"
#include "runtime/data/loader_support.h"

namespace {

// The observer set in SetUp captures nothing, so it reaches this list through a function-local
// static.
std::vector<std::string>& Errors() {
  static std::vector<std::string> errors;
  return errors;
}

class ChipNumber : public ::testing::Test {
 protected:
  void SetUp() override {
    Errors().clear();
    // Only the first two strings of a loader error are kept, joined as "a|b".
    previous_ = SetLoaderErrorObserver([](const std::string& a, const std::string& b, const std::string&) {
      Errors().push_back(a + "|" + b);
    });
    ::testing::internal::CaptureStderr();
  }
  // The stderr captured in SetUp is dropped here. GameBasicInfo is reset because the operand test
  // writes its settings.
  void TearDown() override {
    ::testing::internal::GetCapturedStderr();
    SetLoaderErrorObserver(previous_);
    GameBasicInfo = Game_BasicInfo();
  }
  LoaderErrorObserver previous_ = nullptr;
};

// Per the table, 0 to 7 keep their number, 8 and up add 24 (100 gives 124), and -11 to -34 give 8
// to 31. Anything else, including INT32_MAX, returns 0 and raises exactly one error.
TEST_F(ChipNumber, AuthorNumbersMapOntoChipIndexes) {
  struct Case {
    int32_t n, index;
    bool error;
  } cases[] = {{0, 0, false},   {7, 7, false},   {8, 32, false}, {100, 124, false}, {-11, 8, false},
               {-34, 31, false}, {-5, 0, true},   {-1, 0, true},  {-10, 0, true},    {-35, 0, true},
               {INT32_MIN, 0, true}, {INT32_MAX, 0, true}, {INT32_MAX - 24, INT32_MAX, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Errors().clear();
    EXPECT_EQ(ConvertChipNumber(c.n), c.index);
    ASSERT_EQ(Errors().size(), c.error ? 1u : 0u);
    if (c.error) {
      EXPECT_EQ(Errors()[0], "チップ番号変換に失敗しました、開発者に連絡してください|変換しようとしたチップ番号 [" +
                                 std::to_string(c.n) + "]");
    }
  }
}

TEST_F(ChipNumber, OperandRuleFollowsTheTileNumberingOfTheGame) {
  struct Case {
    int16_t behaviour;
    int32_t utf8;
    int32_t operand, value, index;
  } cases[] = {{10000, 1, 8, 8, 32},           // literal: converted
               {229, 1, 2000000, 20, 36},      // from a variable, older numbering
               {230, 1, 2000000, 20, 20},      // newer numbering
               {230, 0, 2000000, 20, 36},      // not UTF-8: older numbering
               {230, -1, 2000000, 20, 20},     // no file read yet counts as not 0
               {229, 1, 2000000, 15, 15}};
  for (const Case& c : cases) {
    // The rule reads these two globals. A literal operand 8 is converted to 32, while the
    // variable's value 20 gives 36 or 20 depending on them.
    GameBasicInfo.settingValues[BasicInfoValues::BehaviorVersion] = c.behaviour;
    GameBasicInfo.gameDataIsUtf8 = c.utf8;
    EXPECT_EQ(ChipIndexFromOperand(c.operand, c.value), c.index);
  }
}

}  // namespace
