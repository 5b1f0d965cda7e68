// Command 121 in its plain form: arithmetic with its clamps, division by 0, the operators, real arithmetic,
// ranges, indirection and string targets.
#include "event_language_fixture.h"

#include <climits>

namespace interpreter_test {
namespace {

class VariableOperationTest : public EventLanguageTest {
 protected:
  // The command is 121, target, a, b, flags and count. The count matters only in range mode.
  void Operate(int32_t target, int32_t a, int32_t b, int32_t flags, int32_t count = 0) {
    Run(ListBuilder().Add(0, {121, target, a, b, flags, count}).End());
  }
};

struct ArithmeticCase {
  const char* name;
  int32_t x;  // the target's value before
  int32_t a, b, flags;
  int32_t expected;
};

// Results clamp at ±2,000,000,000, or at ±999,999 with flag 0x01. Sine and cosine take tenths of a
// degree and scale by 1000, truncating, so sin 30° = 0.49999… gives 499. Real arithmetic truncates
// too: 3 * 1.5 = 4.5 gives 4.
TEST_F(VariableOperationTest, ArithmeticTable) {
  const ArithmeticCase cases[] = {
      {"sum clamps at 2e9", 0, 2000000000, 1, Flags(0, 0, 0x0C), 2000000000},
      {"product clamps below", 0, -100000, 100000, Flags(0, 2), -2000000000},
      {"7 / 0 gives 7", 0, 7, 0, Flags(0, 3), 7},
      {"7 mod 0 gives 0", 5, 7, 0, Flags(0, 4), 0},
      {"X /= 0 leaves X", 9, 0, 0, Flags(4, 0), 9},
      {"X %= 0 gives 0", 9, 0, 0, Flags(5, 0), 0},
      {"-7 / 2 toward zero", 0, -7, 2, Flags(0, 3), -3},
      {"-7 mod 2 keeps the dividend's sign", 0, -7, 2, Flags(0, 4), -1},
      {"INT_MIN / -1 clamps", 0, INT_MIN, -1, Flags(0, 3, 0x04), 2000000000},
      {"INT_MIN mod -1 is 0", 3, INT_MIN, -1, Flags(0, 4, 0x04), 0},
      {"X *= large clamps", 2000000000, 3, 0, Flags(3, 0), 2000000000},
      {"X += with flag 0x01 stops at 999999", 999998, 5, 0, Flags(1, 0, 0x01), 999999},
      {"flag 0x01 lower limit", 0, -2000000, 0, Flags(0, 0, 0x0D), -999999},
      {"AND", 0, 12, 10, Flags(0, 5), 8},
      {"lower limit", 5, 9, 0, Flags(6, 0), 9},
      {"upper limit", 5, 9, 0, Flags(7, 0), 5},
      {"absolute value", 0, -9, 0, Flags(8, 0), 9},
      {"sin 900", 0, 900, 0, Flags(10, 0), 1000},
      {"cos 900 truncates to 0", 7, 900, 0, Flags(11, 0), 0},
      {"sin 300 is 499", 0, 300, 0, Flags(10, 0), 499},
      {"angle (1, 0)", 5, 1, 0, Flags(9, 0), 0},
      {"angle (0, 1)", 0, 0, 1, Flags(9, 0), 900},
      {"angle (-1, 0)", 0, -1, 0, Flags(9, 0), 1800},
      {"angle (0, -1)", 0, 0, -1, Flags(9, 0), 2700},
      {"real 7 / 2 assigned", 0, 7, 2, Flags(0, 3, 0x02), 3},
      {"real X *= 1.5", 3, 3, 2, Flags(3, 3, 0x02), 4},
      {"real X /= 0 counts as 1", 8, 0, 0, Flags(4, 0, 0x02), 8},
      {"real random gives 0", 8, 5, 3, Flags(0, 6, 0x02), 0},
      {"assignment 12 stores nothing", 8, 5, 3, Flags(12, 0), 8},
  };
  for (const ArithmeticCase& c : cases) {
    // SCOPED_TRACE names the row in any failure. V(0) is reset before each row because several
    // operators read the target.
    SCOPED_TRACE(c.name);
    V(0) = c.x;
    Operate(kV0, c.a, c.b, c.flags);
    EXPECT_EQ(V(0), c.expected);
  }
  // None of these edge cases, division by zero included, makes a report.
  EXPECT_TRUE(Reports().empty());
}

TEST_F(VariableOperationTest, RandomStaysBetweenTheBounds) {
  // Draws from 0 up to the largest 32-bit value all land in 3..5, even though `a` is above `b`.
  for (uint32_t draw : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
    host.randomValue = draw;
    Operate(kV0, 5, 3, Flags(0, 6));
    EXPECT_GE(V(0), 3);
    EXPECT_LE(V(0), 5);
  }
}

TEST_F(VariableOperationTest, OperandsReadVariablesAndLeadingNumbersOfStrings) {
  V(1) = 40;
  SetStringVariable(3000000, "  -42abc");
  // 2000001 reads V(1) = 40, and 3000000 reads the leading number of string 0 after its blanks,
  // -42, so the sum is -2.
  Operate(kV0, 2000001, 3000000, Flags(0, 0));
  EXPECT_EQ(V(0), -2);
  // Flag 0x04 takes the operand as written, even above 1,000,000.
  Operate(kV0, 2000001, 0, Flags(0, 0, 0x04));
  EXPECT_EQ(V(0), 2000001);
}

TEST_F(VariableOperationTest, RangeModeAssignsCountPlusOneTargets) {
  // With flag 0x10000, count 2 writes three targets, V(10) to V(12). Count -1 still writes the
  // first target only.
  Operate(2000010, 7, 0, Flags(0, 0, 0x10000), 2);
  EXPECT_EQ(V(10), 7);
  EXPECT_EQ(V(11), 7);
  EXPECT_EQ(V(12), 7);
  EXPECT_EQ(V(13), 0);
  Operate(2000020, 5, 0, Flags(0, 0, 0x10000), -1);
  EXPECT_EQ(V(20), 5);
  EXPECT_EQ(V(21), 0);
}

TEST_F(VariableOperationTest, IndirectionAndItsErrors) {
  V(0) = 2000005;  // the target variable names the variable to assign
  V(1) = 2000006;
  V(6) = 33;
  // Flag 0x10 writes to the variable named by V(0), and flag 0x20 reads `a` through V(1) =
  // 2000006, so V(5) gets V(6) = 33 while V(0) is unchanged.
  Operate(kV0, 2000001, 0, Flags(0, 0, 0x10 | 0x20));
  EXPECT_EQ(V(5), 33);
  EXPECT_EQ(V(0), 2000005);

  struct ErrorCase {
    const char* name;
    int32_t flags;
    const char* key;
  };
  const ErrorCase errors[] = {
      {"indirect A below 1,000,000", Flags(0, 0, 0x20), "変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d"},
      {"indirect B below 1,000,000", Flags(0, 0, 0x40), "変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d"},
      {"indirect target below 1,000,000", Flags(0, 0, 0x10), "変数操作エラーD：999999以下の場所に格納しようとしました > %d"},
  };
  for (const ErrorCase& e : errors) {
    SCOPED_TRACE(e.name);
    Reports().clear();
    V(2) = 12;
    Operate(2000002, 5, 6, e.flags);
    ASSERT_EQ(Reports().size(), 1u);
    // Only the first 20 characters are compared, because the reported line has the offending
    // number filled in for %d. The target V(2) keeps 12.
    EXPECT_EQ(Reports()[0].line1.substr(0, 20), std::string(LocalizeText(e.key)).substr(0, 20));
    EXPECT_EQ(V(2), 12);
  }
}

TEST_F(VariableOperationTest, StringTargetsAssignAndAppend) {
  SetStringVariable(3000000, "Hello");
  SetStringVariable(3000001, " world");
  Operate(3000000, 3000001, 0, Flags(1, 0));
  EXPECT_EQ(GetStringVariable(3000000), "Hello world");
  // Operator 0 on two string operands joins them, b after a.
  Operate(3000002, 3000001, 3000000, Flags(0, 0));
  EXPECT_EQ(GetStringVariable(3000002), " worldHello world");
  // A number into a string target is refused and changes nothing.
  Operate(3000000, kV0, 0, Flags(0, 0));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].line1, LocalizeText("エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"));
  EXPECT_EQ(GetStringVariable(3000000), "Hello world");
}

}  // namespace
}  // namespace interpreter_test
