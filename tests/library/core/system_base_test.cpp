/*
 * Exercises process-wide state in the system base: the program-ending flag and asynchronous-load
 * switch, the store for the last error code and text, reading the local date and converting file
 * times, the table sine and cosine with its exact fallback, and small numeric helpers. The flags
 * and the error store are globals shared between tests, so each test sets the state it checks
 * before reading it.
 */
#include "library/core/base_functions.h"
#include "library/core/system_base.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <ctime>
#include <string>

namespace {

TEST(SystemFlags, ProgramEndingAndAsyncLoadSwitch) {
  ClearProgramEndingFlag();
  EXPECT_EQ(GetProgramEndingFlag(), 0);
  // FlagProgramEnding returns 0 and sets the flag to 1.
  EXPECT_EQ(FlagProgramEnding(), 0);
  EXPECT_EQ(GetProgramEndingFlag(), 1);
  ClearProgramEndingFlag();
  EXPECT_EQ(GetProgramEndingFlag(), 0);

  // Any nonzero value is stored as 1.
  SetASyncLoadSwitch(5);
  EXPECT_EQ(GetASyncLoadSwitch(), 1);
  SetASyncLoadSwitch(0);
  EXPECT_EQ(GetASyncLoadSwitch(), 0);
}

TEST(LastError, StoresCodeAndTextOrAnEmptyText) {
  StoreLastErrorMessage(0x1010003, u"ウィンドウの作成に失敗しました");
  EXPECT_EQ(GetLastErrorCode(), 0x1010003);
  EXPECT_EQ(std::u16string(GetLastErrorText()), u"ウィンドウの作成に失敗しました");
  // A null text stores an empty string, while the code is still replaced.
  StoreLastErrorMessage(7, nullptr);
  EXPECT_EQ(GetLastErrorCode(), 7);
  EXPECT_EQ(std::u16string(GetLastErrorText()), u"");
}

TEST(LastError, LongTextIsCutToTheStore) {
  std::u16string text(5000, u'x');
  StoreLastErrorMessage(1, text.c_str());
  // The store size is in bytes and holds UTF-16 units, so it keeps half that count minus one for
  // the terminator.
  EXPECT_EQ(std::u16string(GetLastErrorText()).size(), kLastErrorTextBytes / 2 - 1);
}

TEST(Dates, LocalNowAndFileTimes) {
  time_t before = time(nullptr);
  DATE_RECORD now{};
  EXPECT_EQ(ReadLocalDateTime(&now), 0);
  tm local{};
  localtime_r(&before, &local);
  EXPECT_EQ(now.year, local.tm_year + 1900);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.second, 0);
  EXPECT_LE(now.second, 60);

  // 2020-01-02 03:04:05 UTC as a file time (100 ns units since 1601).
  const time_t unixTime = 1577934245;
  // 11644473600 seconds separate the 1601 and 1970 epochs, and 10^7 turns seconds into 100 ns
  // units; the extra 1234567 units, about 0.12 s, must not change the whole second.
  const uint64_t fileTime = (static_cast<uint64_t>(unixTime) + 11644473600ull) * 10000000ull + 1234567;
  // A FILETIME keeps the low 32 bits first, then the high 32 bits.
  FILETIME ft{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  DATE_RECORD date{};
  FileTimeToLocalDate(&ft, &date);
  tm expected{};
  localtime_r(&unixTime, &expected);
  EXPECT_EQ(date.year, expected.tm_year + 1900);
  EXPECT_EQ(date.month, expected.tm_mon + 1);
  EXPECT_EQ(date.day, expected.tm_mday);
  EXPECT_EQ(date.hour, expected.tm_hour);
  EXPECT_EQ(date.minute, expected.tm_min);
  EXPECT_EQ(date.second, expected.tm_sec);
}

TEST(SinCosByTable, TableWithinTenRadiansExactBeyond) {
  InitializeBaseFunctionTables();
  float s = -1, c = -1;
  SinCosByTable(0.0f, &s, &c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);

  struct Case {
    float angle;
    bool table;
  };
  // Exactly ±10 still uses the table; just past it, the exact routine is used.
  const Case cases[] = {{10.0f, true}, {-10.0f, true}, {1.0f, true}, {-0.5f, true},
                        {10.0001f, false}, {-10.0001f, false}, {123.0f, false}};
  for (const Case& k : cases) {
    SinCosByTable(k.angle, &s, &c);
    if (k.table) {
      // 10430.378 is 65536 / 2π, so 1.0 maps to entry 10430; -0.5 gives -5215, wrapped to 60321,
      // and cosine sits a quarter turn, 16384 entries, ahead.
      long index = std::lround(static_cast<double>(k.angle * 10430.378f));
      int i = static_cast<int>(((index % 65536) + 65536) % 65536);
      EXPECT_EQ(s, SineTable[i]) << k.angle;
      EXPECT_EQ(c, SineTable[(i + 16384) % 65536]) << k.angle;
    } else {
      float es, ec;
      MathSinCosF(k.angle, &es, &ec);
      EXPECT_EQ(s, es) << k.angle;
      EXPECT_EQ(c, ec) << k.angle;
    }
  }
  // The table and the exact routine differ at 10, so the case above tells them apart.
  float exactS, exactC;
  MathSinCosF(10.0f, &exactS, &exactC);
  SinCosByTable(10.0f, &s, &c);
  EXPECT_NE(s, exactS);
}

TEST(SystemHelpers, WideLengthAndTruncation) {
  EXPECT_EQ(WideStrLength(u""), 0);
  // Length is counted in UTF-16 units: three kanji plus three letters give 6.
  EXPECT_EQ(WideStrLength(u"日本語abc"), 6);
  EXPECT_EQ(DoubleToIntTrunc(-3.99), -3);
  EXPECT_EQ(DoubleToIntTrunc(3.99), 3);
  // -2147483648.5 truncates toward zero to INT_MIN itself, while 1e10, beyond the int range, also
  // comes back as INT_MIN.
  EXPECT_EQ(DoubleToIntTrunc(-2147483648.5), INT_MIN);
  EXPECT_EQ(DoubleToIntTrunc(1e10), INT_MIN);
}

}  // namespace
