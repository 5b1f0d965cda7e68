// The system information block: library version, processors and operating system, asked of the system through
// the function table as the library asks Windows.
#include "library/core/system_info_log.h"

#include <atomic>
#include <cstring>

#include "library/core/char_code.h"
#include "library/core/format_print.h"
#include "library/core/log.h"
#include "library/core/winapi_system.h"
#include "library/core/winapi_table.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_time.h"

namespace {

// The size of both the version text built here and the copy kept in g_versionText.
constexpr size_t kVersionTextUnits = 256;
constexpr size_t kVersionNameUnits = 32;
// The service-pack field has the same size as the system record's field, so Take can copy that
// field whole.
constexpr size_t kServicePackUnits = sizeof(OSVERSIONINFOW::szCSDVersion) / sizeof(char16_t);
// Marks g_versionCode as not yet found; GetWindowsVersionCode works out the version only while it
// holds this value.
constexpr int kNoVersionCode = -1;
const char16_t kLibraryVersion[] = u"3.24a";

// 0 means the processor count has not been read yet. The two counters are atomic, so the getters
// may race SystemInfoLog; g_versionText is filled only by SystemInfoLog.
std::atomic<int> g_processorCount{0};
std::atomic<int> g_versionCode{kNoVersionCode};
char16_t g_versionText[kVersionTextUnits];

// The record is zeroed first, so an unavailable GetSystemInfo or a count of 0 both give 1.
int ReadProcessorCount() {
  SYSTEM_INFO info;
  memset(&info, 0, sizeof info);
  WinAPI_EnsureLoaded();
  if (auto getSystemInfo = WINAPI_FN(kernel32, GetSystemInfo)) getSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? int(info.dwNumberOfProcessors) : 1;
}

// out must already be terminated. The text goes after the existing terminator and is cut so that
// at most units - 1 units are used. For example, "Windows" plus "10" gives "Windows10".
void Append(char16_t* out, size_t units, const char16_t* text) {
  size_t n = 0;
  while (out[n] != 0) ++n;
  while (*text != 0 && n + 1 < units) out[n++] = *text++;
  out[n] = 0;
}

// What a version record says, with its service-pack text terminated whatever the system left in the field.
struct VersionRecord {
  int platformId = 0, major = 0, minor = 0, build = 0;
  char16_t servicePack[kServicePackUnits] = {};

  // The whole field is copied, then its last unit is forced to 0, so the text is terminated even
  // when the system filled the field completely.
  void Take(const OSVERSIONINFOW& info) {
    platformId = int(info.dwPlatformId);
    major = int(info.dwMajorVersion);
    minor = int(info.dwMinorVersion);
    build = int(info.dwBuildNumber);
    memcpy(servicePack, info.szCSDVersion, sizeof servicePack);
    servicePack[kServicePackUnits - 1] = 0;
  }
};

// Whether the system passes VerifyVersionInfoW's test of its major and minor version against major.minor by
// the comparison given (VER_GREATER or VER_GREATER_EQUAL).
bool SystemVersionPasses(int major, int minor, BYTE condition) {
  // Neither table entry is checked here; the only caller path reaches this after checking that
  // VerifyVersionInfoW and VerSetConditionMask are present.
  auto setConditionMask = WINAPI_FN(kernel32, VerSetConditionMask);
  OSVERSIONINFOEXW wanted;
  memset(&wanted, 0, sizeof wanted);
  wanted.dwOSVersionInfoSize = sizeof wanted;
  wanted.dwMajorVersion = DWORD(major);
  wanted.dwMinorVersion = DWORD(minor);
  // The same comparison is set for the major and the minor version.
  ULONGLONG mask = setConditionMask(0, VER_MAJORVERSION, condition);
  mask = setConditionMask(mask, VER_MINORVERSION, condition);
  return WinAPI_VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, mask) != 0;
}

// The version helpers' answer, which knows no build: the name into out, the code returned.
int NameByVersionHelpers(char16_t* out) {
  struct Step {
    int major, minor;
    BYTE condition;
    const char16_t* name;
    int code;
  };
  // The steps are tried in order and the first one that passes wins, so 6.4 or later is named 10
  // and 6.3 is named 8.1.
  static const Step kSteps[] = {
      {10, 0, VER_GREATER, u"10 After", WINDOWS_VERSION_10},
      {10, 0, VER_GREATER_EQUAL, u"10", WINDOWS_VERSION_10},
      {6, 4, VER_GREATER_EQUAL, u"10", WINDOWS_VERSION_10},
      {6, 3, VER_GREATER_EQUAL, u"8.1", WINDOWS_VERSION_81},
  };
  out[0] = 0;
  for (const Step& step : kSteps) {
    if (SystemVersionPasses(step.major, step.minor, step.condition)) {
      Append(out, kVersionNameUnits, step.name);
      return step.code;
    }
  }
  // When no step passes, the system is below 6.3 as far as the helpers can tell, and it is named
  // 8.
  Append(out, kVersionNameUnits, u"8");
  return WINDOWS_VERSION_8;
}

}  // namespace

// Platform 0 is 3.1. Platform 1 is chosen by minor version, with the first service-pack letter
// marking the later releases: C gives OSR2 and A gives SE. Any other platform goes by major and
// minor version. 10.0 is 11 from build 22000, so 10.0.22631 is named "11".
int NameWindowsVersion(int platformId, int major, int minor, int build, const char16_t* servicePack, char16_t* out) {
  out[0] = 0;
  // Only the first unit of the service-pack text is looked at.
  bool spC = servicePack != nullptr && servicePack[0] == u'C';
  bool spA = servicePack != nullptr && servicePack[0] == u'A';
  // Each return is a comma expression: the name is appended first, then the code is returned.
  if (platformId == 0) return Append(out, kVersionNameUnits, u"3.1"), WINDOWS_VERSION_31;
  if (platformId == 1) {
    if (minor == 0) return Append(out, kVersionNameUnits, spC ? u"95OSR2" : u"95"), WINDOWS_VERSION_95;
    if (minor == 10) return Append(out, kVersionNameUnits, spA ? u"98SE" : u"98"), WINDOWS_VERSION_98;
    return Append(out, kVersionNameUnits, u"Me"), WINDOWS_VERSION_ME;
  }
  if (major == 3) return Append(out, kVersionNameUnits, u"NT 3.51"), WINDOWS_VERSION_NT351;
  if (major == 4) return Append(out, kVersionNameUnits, u"4.0"), WINDOWS_VERSION_NT40;
  if (major == 5) {
    if (minor == 0) return Append(out, kVersionNameUnits, u"2000"), WINDOWS_VERSION_2000;
    return Append(out, kVersionNameUnits, u"XP"), WINDOWS_VERSION_XP;
  }
  if (major == 6) {
    if (minor == 0) return Append(out, kVersionNameUnits, u"Vista"), WINDOWS_VERSION_VISTA;
    if (minor == 1) return Append(out, kVersionNameUnits, u"7"), WINDOWS_VERSION_7;
    if (minor == 2) return Append(out, kVersionNameUnits, u"8"), WINDOWS_VERSION_8;
    if (minor == 3) return Append(out, kVersionNameUnits, u"8.1"), WINDOWS_VERSION_81;
    return Append(out, kVersionNameUnits, u"10"), WINDOWS_VERSION_10;
  }
  if (major == 10 && minor == 0 && build >= 22000) return Append(out, kVersionNameUnits, u"11"), WINDOWS_VERSION_11;
  if (major == 10 && minor == 0) return Append(out, kVersionNameUnits, u"10"), WINDOWS_VERSION_10;
  // Any version past 10.0 is named "10 After" but returns the code for 10.
  return Append(out, kVersionNameUnits, u"10 After"), WINDOWS_VERSION_10;
}

// GetVersionExW is tried first. When its record may hide a later system, RtlGetVersion is asked
// instead, and failing that the version helpers. Otherwise the record itself is named. The text
// appends the build and service pack, for example "Windows11 ( Build 22631  )" with an empty
// service pack.
int DescribeWindowsVersion(char16_t* text, size_t units) {
  WinAPI_EnsureLoaded();
  OSVERSIONINFOW shown;
  memset(&shown, 0, sizeof shown);
  shown.dwOSVersionInfoSize = sizeof shown;
  VersionRecord record;
  const bool answered = WinAPI_GetVersionExW(&shown) != 0;
  if (answered) record.Take(shown);

  char16_t name[kVersionNameUnits];
  int code = kNoVersionCode;
  // From Windows 8.1 on, GetVersionExW shows a program that does not declare itself made for that system no
  // later version than 6.2; a record without an answer may hide anything.
  const bool recordMayHide = !answered || (record.platformId == 2 && record.major >= 6 && record.minor >= 2);
  if (recordMayHide) {
    auto rtlGetVersion = WINAPI_FN(ntdll, RtlGetVersion);
    OSVERSIONINFOEXW truth;
    memset(&truth, 0, sizeof truth);
    truth.dwOSVersionInfoSize = sizeof truth;
    // Only a call that returns STATUS_SUCCESS replaces the record.
    if (rtlGetVersion != nullptr && rtlGetVersion(&truth) == STATUS_SUCCESS) {
      record = VersionRecord();
      record.Take(truth);
      code = NameWindowsVersion(record.platformId, record.major, record.minor, record.build, record.servicePack, name);
    } else if (WinAPI.kernel32.VerifyVersionInfoW != nullptr && WinAPI.kernel32.VerSetConditionMask != nullptr) {
      // No true record (an RtlGetVersion that fails counts as none): the helpers can still tell 8.1 and 10.
      record = VersionRecord();
      // The record was cleared just before, so build is 0 and the text ends up as the bare name
      // with no build part.
      code = NameByVersionHelpers(name);
    }
  }
  // The code is still unknown when the first answer could not hide anything, or when neither
  // RtlGetVersion nor the helpers were available; the record is then named as it stands.
  if (code == kNoVersionCode) {
    code = NameWindowsVersion(record.platformId, record.major, record.minor, record.build, record.servicePack, name);
  }

  // The room is the 32 name units plus "Windows" and its terminator.
  char16_t fullName[kVersionNameUnits + 8] = u"Windows";
  Append(fullName, sizeof fullName / sizeof fullName[0], name);
  text[0] = 0;
  // A build of 0 (the helper path, or no answer at all) gives just the full name.
  if (record.build != 0) {
    CodeSNPrintf(GetWideTextEncoding(), 1, GetNarrowTextEncoding(), GetWideTextEncoding(), text, units,
                 u"%s ( Build %d %s )", fullName, record.build, record.servicePack);
  } else {
    Append(text, units, fullName);
  }
  return code;
}

// Writes one indented block with the library version, the processor count and the operating
// system. It stores the count, the version code and the version text for the getters. Last, it
// asks the multimedia timer for the finest period the device reports.
int SystemInfoLog() {
  LogWriteTextUTF16LE(u"システムの情報を出力します\n");
  LogIndentIncrease();
  LogWriteFormatUTF16LE(u"VAzedez Ver%s", kLibraryVersion);

  int processors = ReadProcessorCount();
  g_processorCount = processors;
  LogWriteFormatUTF16LE(u"論理プロセッサの数 : %d", processors);

  LogWriteTextUTF16LE(u"ＯＳ  ");
  char16_t text[kVersionTextUnits];
  g_versionCode = DescribeWindowsVersion(text, kVersionTextUnits);
  // The whole 256-unit buffer is copied, so g_versionText holds the same text as the one just
  // logged.
  memcpy(g_versionText, text, sizeof text);
  LogWriteFormatWide(u"%s", text);

  WinAPI_EnsureLoaded();
  TIMECAPS caps = {};
  auto getDevCaps = WINAPI_FN(winmm, timeGetDevCaps);
  auto beginPeriod = WINAPI_FN(winmm, timeBeginPeriod);
  // wPeriodMin is used only when both functions exist and the capabilities were read without
  // error.
  if (getDevCaps != nullptr && beginPeriod != nullptr && getDevCaps(&caps, sizeof caps) == TIMERR_NOERROR) {
    beginPeriod(caps.wPeriodMin);
  }
  LogIndentDecrease();
  return 0;
}

// When SystemInfoLog has not run, the version is worked out here without logging and g_versionText
// stays empty. compare_exchange keeps whichever code was stored first.
int GetWindowsVersionCode() {
  int code = g_versionCode;
  if (code == kNoVersionCode) {
    char16_t text[kVersionTextUnits];
    code = DescribeWindowsVersion(text, kVersionTextUnits);
    int expected = kNoVersionCode;
    // SystemInfoLog's answer, when it came meanwhile, stands.
    if (!g_versionCode.compare_exchange_strong(expected, code)) code = expected;
  }
  return code;
}

// Two threads that race here both read the count and store the same value.
int LogicalProcessorCount() {
  int n = g_processorCount;
  if (n == 0) {
    n = ReadProcessorCount();
    g_processorCount = n;
  }
  return n;
}

// Empty until SystemInfoLog has run, and again after a reset.
const char16_t* GetSystemVersionText() { return g_versionText; }

// Brings back the not-yet-read state, so the next getter or SystemInfoLog asks the system afresh.
void SystemInfoResetForTest() {
  g_processorCount = 0;
  g_versionCode = kNoVersionCode;
  g_versionText[0] = 0;
}
