/*
 * Keeps process-wide flags and the last-error store behind small accessors, and wraps a few
 * platform and math helpers. The program-ending flag and the asynchronous-load switch are atomics,
 * so any thread can read what the main thread sets. The last-error code and text are plain statics
 * that each store overwrites. The date helpers load the function table before calling kernel32
 * through it. The sine helper reads one shared 65,536-entry table, taking the cosine a quarter
 * turn further on.
 */
#include "library/core/system_base.h"

#include "library/core/base_functions.h"
#include "library/core/winapi_table.h"
#include "platform/include/win_kernel.h"

#include <atomic>
#include <climits>
#include <cstring>

namespace {

// Written on the main thread, read anywhere.
std::atomic<int> ProgramEndingFlag{0};
std::atomic<int> ASyncLoadSwitch{0};

int LastErrorCode = 0;
char16_t LastErrorText[kLastErrorTextBytes / sizeof(char16_t)];

}  // namespace

int FlagProgramEnding() {
  ProgramEndingFlag = 1;
  return 0;
}

int ClearProgramEndingFlag() {
  ProgramEndingFlag = 0;
  return 0;
}

int GetProgramEndingFlag() { return ProgramEndingFlag; }

// The text is cut to one unit less than the store; for example, a 5,000-unit text keeps 8192 / 2 -
// 1 = 4,095 units, and the last slot holds the terminator.
int StoreLastErrorMessage(int code, const char16_t* text) {
  LastErrorCode = code;
  constexpr size_t capacity = sizeof(LastErrorText) / sizeof(LastErrorText[0]);
  size_t length = 0;
  if (text) {
    while (length < capacity - 1 && text[length]) ++length;
    std::memcpy(LastErrorText, text, length * sizeof(char16_t));
  }
  LastErrorText[length] = 0;
  return 0;
}

int GetLastErrorCode() { return LastErrorCode; }

const char16_t* GetLastErrorText() { return LastErrorText; }

// Any non-zero value set is reported as 1.
int GetASyncLoadSwitch() { return ASyncLoadSwitch != 0 ? 1 : 0; }

int SetASyncLoadSwitch(int value) {
  ASyncLoadSwitch = value;
  return 0;
}

// The table must be loaded before GetLocalTime is called through it; the weekday and milliseconds
// of SYSTEMTIME are dropped.
int ReadLocalDateTime(DATE_RECORD* date) {
  WinAPI_EnsureLoaded();
  SYSTEMTIME now{};
  WINAPI_FN(kernel32, GetLocalTime)(&now);
  *date = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  return 0;
}

// The UTC file time is shifted to local file time before being split into fields.
void FileTimeToLocalDate(const FILETIME* fileTime, DATE_RECORD* date) {
  WinAPI_EnsureLoaded();
  FILETIME local{};
  SYSTEMTIME time{};
  WINAPI_FN(kernel32, FileTimeToLocalFileTime)(fileTime, &local);
  WINAPI_FN(kernel32, FileTimeToSystemTime)(&local, &time);
  *date = {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

// The scale 10430.378 is 65,536 / 2π, so one table step is 2π / 65,536 radians. For example, angle
// 1.0 rounds to index 10430 and angle -1.0 to 65,536 - 10,430 = 55,106. The cosine index lies
// 16,384 entries (a quarter turn) later, wrapped by the mask.
void SinCosByTable(float angle, float* sinOut, float* cosOut) {
  // The rounding trick needs the scaled angle well below 2^22 in size; at 10 radians the scaled
  // angle is only about 104,304.
  if (angle > 10.0f || angle < -10.0f) {
    MathSinCosF(angle, sinOut, cosOut);
    return;
  }
  // Adding 1.5 x 2^23 leaves the rounded integer in the float's low mantissa bits; negative angles wrap
  // modulo 65,536 the same way.
  const float shifted = angle * 10430.378f + 12582912.0f;
  uint32_t bits;
  std::memcpy(&bits, &shifted, sizeof(bits));
  const uint32_t index = bits & 0xFFFF;
  *sinOut = SineTable[index];
  *cosOut = SineTable[(index + 16384) & 0xFFFF];
}

int WideStrLength(const char16_t* text) {
  int length = 0;
  while (text[length]) ++length;
  return length;
}

// The bounds sit just outside the int range: -2147483648.9 still truncates to INT_MIN. Both
// 2147483648.0 and NaN fail the test, and NaN fails every comparison, so each gives INT_MIN.
int DoubleToIntTrunc(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT_MIN;
  return static_cast<int>(value);
}
