/*
 * These tests check system-level calls of the emulated API against the host: FILETIME to
 * SYSTEMTIME conversion and the local-time shift, getting and setting the current directory,
 * system info, debug output gated by ZARV_DEBUG_OUTPUT, wide-string helpers, UTF-8/UTF-16
 * conversion, process memory counters, and the locale language. Expected values come from the host
 * itself where possible, through sysconf, localtime_r and std::filesystem. Tests that change
 * process-wide state, such as the working directory and environment variables, put it back before
 * they end.
 */
#include "platform/include/win_kernel.h"
#include "platform/include/win_user.h"
#include "platform/kernel/utf_convert.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A FILETIME splits a 64-bit count of 100 ns ticks into low and high DWORDs. For example, 2^32 + 5
// gives low 5 and high 1.
FILETIME MakeFileTime(uint64_t value) { return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)}; }

TEST(FileTimeToSystemTime, KnownDates) {
  struct Case {
    uint64_t value;
    WORD year, month, dayOfWeek, day, hour, minute, second, milliseconds;
  };
  // The raw values are Unix seconds plus the 11644473600 s between 1601 and 1970, times 10^7 ticks
  // per second. The added 9990000 ticks are 0.999 s, giving 999 milliseconds. dayOfWeek counts
  // from Sunday as 0.
  const Case cases[] = {
      {0, 1601, 1, 1, 1, 0, 0, 0, 0},                                        // a Monday
      {116444736000000000ull, 1970, 1, 4, 1, 0, 0, 0, 0},                    // a Thursday
      {(1582934400ull + 11644473600ull) * 10000000ull + 9990000, 2020, 2, 6, 29, 0, 0, 0, 999},  // leap day
      {(4102444799ull + 11644473600ull) * 10000000ull, 2099, 12, 4, 31, 23, 59, 59, 0},
  };
  for (const Case& c : cases) {
    FILETIME ft = MakeFileTime(c.value);
    SYSTEMTIME st{};
    ASSERT_TRUE(win::FileTimeToSystemTime(&ft, &st)) << c.value;
    EXPECT_EQ(st.wYear, c.year);
    EXPECT_EQ(st.wMonth, c.month);
    EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek);
    EXPECT_EQ(st.wDay, c.day);
    EXPECT_EQ(st.wHour, c.hour);
    EXPECT_EQ(st.wMinute, c.minute);
    EXPECT_EQ(st.wSecond, c.second);
    EXPECT_EQ(st.wMilliseconds, c.milliseconds);
  }
  // A tick count of 2^63 is refused.
  FILETIME tooLarge = MakeFileTime(0x8000000000000000ull);
  SYSTEMTIME st{};
  EXPECT_FALSE(win::FileTimeToSystemTime(&tooLarge, &st));
}

TEST(FileTimeToLocalFileTime, ShiftsByTheZoneOffsetOfThatInstant) {
  // The instant is fixed, so the expected shift is the host zone's offset at that instant,
  // converted to ticks. The unsigned difference is cast to signed so that zones west of UTC give a
  // negative shift.
  const time_t unixTime = 1700000000;
  FILETIME utc = MakeFileTime((static_cast<uint64_t>(unixTime) + 11644473600ull) * 10000000ull);
  FILETIME local{};
  ASSERT_TRUE(win::FileTimeToLocalFileTime(&utc, &local));
  tm parts{};
  localtime_r(&unixTime, &parts);
  int64_t shift = static_cast<int64_t>((static_cast<uint64_t>(local.dwHighDateTime) << 32 | local.dwLowDateTime) -
                                       (static_cast<uint64_t>(utc.dwHighDateTime) << 32 | utc.dwLowDateTime));
  EXPECT_EQ(shift, static_cast<int64_t>(parts.tm_gmtoff) * 10000000);
}

TEST(CurrentDirectory, GettersReportLengthOrNeededSize) {
  std::string path = std::filesystem::current_path().string();
  std::u16string wide = kernel::Utf8ToUtf16(path.c_str());
  char16_t buffer[4096];
  // When the path fits, the result is its length without the terminator. With no room, the result
  // is the size needed including the terminator. A buffer of exactly the path length lacks room
  // for the terminator, so it gets the needed size and its sentinel '#' stays untouched.
  EXPECT_EQ(win::GetCurrentDirectoryW(4096, buffer), wide.size());
  EXPECT_EQ(std::u16string(buffer), wide);
  EXPECT_EQ(win::GetCurrentDirectoryW(0, nullptr), wide.size() + 1);
  buffer[0] = u'#';
  EXPECT_EQ(win::GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), buffer), wide.size() + 1);
  EXPECT_EQ(buffer[0], u'#');
  char narrow[4096];
  // The narrow variant reports the length in UTF-8 bytes.
  EXPECT_EQ(win::GetCurrentDirectoryA(4096, narrow), path.size());
  EXPECT_EQ(std::string(narrow), path);
}

TEST(CurrentDirectory, SetAcceptsBackslashesAndRefusesMissingFolders) {
  std::filesystem::path saved = std::filesystem::current_path();
  // The process id makes the temporary tree unique to this run.
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("zarv_kdir_" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "a" / "b");
  std::string windowsStyle = root.string() + "\\a\\b";
  EXPECT_TRUE(win::SetCurrentDirectoryA(windowsStyle.c_str()));
  // Paths are compared through canonical, so links in the temporary path do not affect the
  // comparison.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(root / "a" / "b"));
  // A failed change leaves the working directory where it was, and an empty path is also refused.
  EXPECT_FALSE(win::SetCurrentDirectoryW(u"/no/such/folder/here"));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(root / "a" / "b"));
  EXPECT_FALSE(win::SetCurrentDirectoryW(u""));
  // The old directory is restored before the tree is removed.
  std::filesystem::current_path(saved);
  std::filesystem::remove_all(root);
}

TEST(SystemInfo, ProcessorsAndCodePage) {
  SYSTEM_INFO info{};
  win::GetSystemInfo(&info);
  // The processor count must equal the host's count of online processors. The OEM code page is
  // fixed at 932.
  EXPECT_EQ(info.dwNumberOfProcessors, static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_GT(info.dwPageSize, 0u);
  EXPECT_EQ(win::GetOEMCP(), 932u);
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  EXPECT_GE(now.wYear, 2024);
}

TEST(DebugOutput, WrittenOnlyWhenSwitchedOn) {
  // Output reaches stderr only while the variable is set. The wide variant is written as UTF-8.
  // The variable is unset again at the end.
  unsetenv("ZARV_DEBUG_OUTPUT");
  testing::internal::CaptureStderr();
  win::OutputDebugStringA("silent\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  setenv("ZARV_DEBUG_OUTPUT", "1", 1);
  testing::internal::CaptureStderr();
  win::OutputDebugStringW(u"ログ\n");
  win::OutputDebugStringA("line\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ログ\nline\n");
  unsetenv("ZARV_DEBUG_OUTPUT");
}

TEST(KernelStrings, WideHelpers) {
  // lstrlenW counts UTF-16 units, and the two kanji give 2. lstrcmpW returns exactly -1, 1 or 0
  // here.
  EXPECT_EQ(win::lstrlenW(u"日本"), 2);
  EXPECT_EQ(win::lstrcmpW(u"a", u"b"), -1);
  EXPECT_EQ(win::lstrcmpW(u"b", u"a"), 1);
  EXPECT_EQ(win::lstrcmpW(u"same", u"same"), 0);
  char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
  // A limit of 3 copies two characters plus the terminator and leaves buffer[3] untouched.
  win::lstrcpynW(buffer, u"abcdef", 3);
  EXPECT_EQ(std::u16string(buffer), u"ab");
  EXPECT_EQ(buffer[3], u'#');
  win::lstrcpyW(buffer, u"xy");
  EXPECT_EQ(std::u16string(buffer), u"xy");
}

TEST(UtfConvert, RoundTripAndMalformedInput) {
  // The text mixes 1-, 2-, 3- and 4-byte UTF-8 forms. The last character is a surrogate pair in
  // UTF-16.
  const std::u16string text = u"Aé日本\U0001F600";
  std::string utf8 = kernel::Utf16ToUtf8(text.c_str());
  EXPECT_EQ(utf8, "A\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(kernel::Utf8ToUtf16(utf8.c_str()), text);
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  // A lone high surrogate becomes U+FFFD, encoded as EF BF BD, and the following 'b' survives.
  EXPECT_EQ(kernel::Utf16ToUtf8(lone), "a\xEF\xBF\xBD" "b");
  // A cut sequence, an overlong form and a stray continuation byte.
  EXPECT_EQ(kernel::Utf8ToUtf16("\xE6\x97"), u"\uFFFD");
  EXPECT_EQ(kernel::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD");
  EXPECT_EQ(kernel::Utf8ToUtf16("\x80z"), u"\uFFFDz");
}

}  // namespace

// The process's own memory figures come from the kernel: the working set grows when pages are touched, and only
// the calling process can be opened.
TEST(ProcessMemoryInfo, WorkingSetOfTheProcessItself) {
  // The process opens itself by its own process id.
  HANDLE process = win::OpenProcess(win::PROCESS_ALL_ACCESS, 0, win::GetCurrentProcessId());
  ASSERT_NE(process, nullptr);
  PROCESS_MEMORY_COUNTERS before{};
  ASSERT_TRUE(win::GetProcessMemoryInfo(process, &before, sizeof(before)));
  EXPECT_GT(before.WorkingSetSize, 0u);
  EXPECT_GE(before.PeakWorkingSetSize, before.WorkingSetSize);
  // Filling 64 MiB writes every page, and growth of more than 32 MiB is required to leave a
  // margin. Streaming touched[100] into the failure message keeps the vector in use.
  std::vector<char> touched(64u << 20, 1);  // 64 MiB written, so resident
  PROCESS_MEMORY_COUNTERS after{};
  ASSERT_TRUE(win::GetProcessMemoryInfo(process, &after, sizeof(after)));
  EXPECT_GT(after.WorkingSetSize, before.WorkingSetSize + (32u << 20)) << static_cast<int>(touched[100]);
  // A size one byte smaller than the structure is refused.
  EXPECT_FALSE(win::GetProcessMemoryInfo(process, &after, sizeof(after) - 1));
  EXPECT_TRUE(win::CloseHandle(process));
  EXPECT_EQ(win::OpenProcess(win::PROCESS_ALL_ACCESS, 0, win::GetCurrentProcessId() + 1), nullptr);
}

// The user's language comes from the first locale variable that is set: LC_ALL, LC_MESSAGES, LANG.
TEST(LocaleInfo, TheLanguageOfTheFirstLocaleVariableSet) {
  // Empty variables count as unset, so ja_JP.eucJP decides the second case. C, POSIX or no
  // variable give English. The three-letter code jav is not taken as ja.
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    const char* language;
  } cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", "Japanese"},
      {nullptr, nullptr, "C", "English"},
      {nullptr, nullptr, nullptr, "English"},
      {"", "", "ja_JP.eucJP", "Japanese"},
      {"de_DE.UTF-8", nullptr, "ja_JP.UTF-8", "German"},
      {nullptr, "ja", "en_US.UTF-8", "Japanese"},
      {nullptr, nullptr, "ja_JP@euro", "Japanese"},
      {nullptr, nullptr, "jav_ID", "English"},
      {nullptr, nullptr, "POSIX", "English"},
  };
  const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // The three variables are saved so they can be restored after the cases.
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const Case& c : cases) {
    const char* values[3] = {c.all, c.messages, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) setenv(names[i], values[i], 1);
      else unsetenv(names[i]);
    }
    char name[32] = {};
    // The result is the count of characters including the terminator. Passing a null buffer with
    // size 0 returns the same count.
    const int written = win::GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, name, sizeof(name));
    EXPECT_EQ(std::string(name), c.language) << (c.lang ? c.lang : "(no LANG)");
    EXPECT_EQ(written, static_cast<int>(std::strlen(c.language)) + 1);
    EXPECT_EQ(win::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, nullptr, 0), written);
  }
  // A buffer too small and another query give nothing.
  char tiny[3] = {};
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  // "Japanese" with its terminator does not fit in 3 chars, so the call gives 0.
  EXPECT_EQ(win::GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, tiny, sizeof(tiny)), 0);
  EXPECT_EQ(win::GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, 0x0002, tiny, sizeof(tiny)), 0);
  // Each variable is restored, or unset if it was unset before.
  for (int i = 0; i < 3; ++i) {
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
    else unsetenv(names[i]);
  }
}
