// Local time and file-time conversion. A FILETIME counts 100 ns units since 1601-01-01 00:00 UTC.
#include "platform/include/platform_modules.h"
#include "platform/include/win_kernel.h"

#include <ctime>

namespace {

// FILETIME ticks of 100 ns in one second.
constexpr int64_t TicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t EpochDifferenceSeconds = 11644473600LL;

uint64_t FileTimeValue(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

void SetFileTimeValue(FILETIME& t, uint64_t value) {
  t.dwLowDateTime = static_cast<DWORD>(value);
  t.dwHighDateTime = static_cast<DWORD>(value >> 32);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  // Moves the epoch to 0000-03-01 so a leap day falls at the end of a year; an era is 400 years of
  // 146097 days, floor-divided for negative days. Day 0: dayOfEra 135080, yearOfEra 369, dayOfYear
  // 306, monthIndex 10, giving 1970-01-01.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March: index 10 is January and 11 February, which belong to the following
  // year, hence the +1 below.
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

namespace win {

void GetLocalTime(SYSTEMTIME* time) {
  // A null pointer is ignored; the milliseconds come from the same clock reading as the rest.
  if (!time) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  time->wSecond = static_cast<WORD>(local.tm_sec);
  time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  if (!fileTime || !localFileTime) return 0;
  uint64_t value = FileTimeValue(*fileTime);
  // The zone's offset at that instant (daylight saving as it was then).
  time_t unixSeconds = static_cast<time_t>(static_cast<int64_t>(value / TicksPerSecond) - EpochDifferenceSeconds);
  tm local{};
  if (!localtime_r(&unixSeconds, &local)) return 0;
  // tm_gmtoff is seconds east of UTC, so UTC+9 adds 9 * 3600 * 10000000 ticks; a time that would
  // fall before 1601 fails.
  int64_t shifted = static_cast<int64_t>(value) + static_cast<int64_t>(local.tm_gmtoff) * TicksPerSecond;
  if (shifted < 0) return 0;
  SetFileTimeValue(*localFileTime, static_cast<uint64_t>(shifted));
  return 1;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  if (!fileTime || !systemTime) return 0;
  uint64_t value = FileTimeValue(*fileTime);
  if (value & 0x8000000000000000ULL) return 0;  // beyond what Windows converts
  int64_t totalSeconds = static_cast<int64_t>(value / TicksPerSecond);
  int64_t days = totalSeconds / 86400;
  int64_t secondOfDay = totalSeconds % 86400;
  int64_t year;
  unsigned month, day;
  // Days since 1601 become days since 1970 by subtracting 134774, which is 11644473600 / 86400.
  CivilFromDays(days - EpochDifferenceSeconds / 86400, year, month, day);
  // Years past 30827 cannot be represented and fail.
  if (year > 30827) return 0;
  systemTime->wYear = static_cast<WORD>(year);
  systemTime->wMonth = static_cast<WORD>(month);
  // 1601-01-01 was a Monday.
  systemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);
  systemTime->wDay = static_cast<WORD>(day);
  systemTime->wHour = static_cast<WORD>(secondOfDay / 3600);
  systemTime->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
  systemTime->wSecond = static_cast<WORD>(secondOfDay % 60);
  // The ticks left within the second, in milliseconds: 12345678 ticks give 234 ms.
  systemTime->wMilliseconds = static_cast<WORD>(value % TicksPerSecond / 10000);
  return 1;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Kernel32TimeOfDayExports,
                        PLATFORM_EXPORT_FN(GetLocalTime),
                        PLATFORM_EXPORT_FN(FileTimeToLocalFileTime),
                        PLATFORM_EXPORT_FN(FileTimeToSystemTime));
