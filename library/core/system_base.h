// Small services the whole library shares: the program-ending flag, the last-error store, the switch that
// turns loads into asynchronous loads, the local date and time, file times as local dates, the table-driven
// sine and cosine, a wide-string length and a truncating double-to-int conversion.
#pragma once

#include "platform/include/windows_types.h"

#include <cstddef>

// Set once the program must end (together with the quit flag); presenting is skipped while it is set.
int FlagProgramEnding();
int ClearProgramEndingFlag();
int GetProgramEndingFlag();

// The last error: the code of the last log call that carried one, and its text.
inline constexpr size_t kLastErrorTextBytes = 8192;
// Stores the code; copies the text (cut to the store, always terminated) or empties it when text is null.
int StoreLastErrorMessage(int code, const char16_t* text);
int GetLastErrorCode();
// The stored text; valid until the next store.
const char16_t* GetLastErrorText();

// Non-zero: the loaders of graphs, sounds, fonts, masks and files queue their work on the loader threads.
int GetASyncLoadSwitch();
int SetASyncLoadSwitch(int value);

// A local date and time (the day of the week is not kept).
struct DATE_RECORD {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

// The local date and time now. Returns 0.
int ReadLocalDateTime(DATE_RECORD* date);
// A file time (UTC) as a local date.
void FileTimeToLocalDate(const FILETIME* fileTime, DATE_RECORD* date);

// Sine and cosine from the 65,536-entry table for angles within [-10, 10] radians, exactly beyond.
void SinCosByTable(float angle, float* sinOut, float* cosOut);
// Units before the terminating 0.
int WideStrLength(const char16_t* text);
// Truncated towards zero; a value out of range (or NaN) gives INT_MIN, as the processor's conversion does.
int DoubleToIntTrunc(double value);
