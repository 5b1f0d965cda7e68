// The system information block: library version, processors and operating system, from what Linux reports
// (sysconf through GetSystemInfo, /proc/cpuinfo, uname), in the shape of the Windows block.
#include "library/core/system_info_log.h"

#include <sys/utsname.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_time.h"

namespace {

constexpr size_t kVersionTextUnits = 256;
const char16_t kLibraryVersion[] = u"3.24a";

std::atomic<int> g_processorCount{0};
std::atomic<int> g_versionCode{kPlatformWindowsVersionCode};
char16_t g_versionText[kVersionTextUnits];

int ReadProcessorCount() {
  SYSTEM_INFO info;
  memset(&info, 0, sizeof info);
  WinAPI_EnsureLoaded();
  if (auto getSystemInfo = WINAPI_FN(kernel32, GetSystemInfo)) getSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? int(info.dwNumberOfProcessors) : 1;
}

// The "model name" of the first processor in /proc/cpuinfo, or an empty text.
void ReadProcessorName(char* out, size_t outBytes) {
  out[0] = 0;
  FILE* file = fopen("/proc/cpuinfo", "r");
  if (file == nullptr) return;
  char line[512];
  while (fgets(line, sizeof line, file) != nullptr) {
    if (strncmp(line, "model name", 10) != 0) continue;
    const char* colon = strchr(line, ':');
    if (colon == nullptr) continue;
    const char* value = colon + 1;
    while (*value == ' ' || *value == '\t') ++value;
    snprintf(out, outBytes, "%s", value);
    size_t len = strlen(out);
    while (len > 0 && (out[len - 1] == '\n' || out[len - 1] == '\r' || out[len - 1] == ' ')) out[--len] = 0;
    break;
  }
  fclose(file);
}

void Append(char16_t* out, size_t units, const char16_t* text) {
  size_t n = 0;
  while (out[n] != 0) ++n;
  while (*text != 0 && n + 1 < units) out[n++] = *text++;
  out[n] = 0;
}

void AppendUtf8(char16_t* out, size_t units, const char* text) {
  char16_t converted[kVersionTextUnits];
  if (TranscodeString(text, -1, TEXT_ENCODING_UTF8, converted, int(sizeof converted), TEXT_ENCODING_UTF16LE) <= 0) {
    converted[0] = 0;
  }
  Append(out, units, converted);
}

}  // namespace

int NameWindowsVersion(int platformId, int major, int minor, int build, const char16_t* servicePack, char16_t* out) {
  out[0] = 0;
  bool spC = servicePack != nullptr && servicePack[0] == u'C';
  bool spA = servicePack != nullptr && servicePack[0] == u'A';
  if (platformId == 0) return Append(out, 32, u"3.1"), WINDOWS_VERSION_31;
  if (platformId == 1) {
    if (minor == 0) return Append(out, 32, spC ? u"95OSR2" : u"95"), WINDOWS_VERSION_95;
    if (minor == 10) return Append(out, 32, spA ? u"98SE" : u"98"), WINDOWS_VERSION_98;
    return Append(out, 32, u"Me"), WINDOWS_VERSION_ME;
  }
  if (major == 3) return Append(out, 32, u"NT 3.51"), WINDOWS_VERSION_NT351;
  if (major == 4) return Append(out, 32, u"4.0"), WINDOWS_VERSION_NT40;
  if (major == 5) {
    if (minor == 0) return Append(out, 32, u"2000"), WINDOWS_VERSION_2000;
    return Append(out, 32, u"XP"), WINDOWS_VERSION_XP;
  }
  if (major == 6) {
    if (minor == 0) return Append(out, 32, u"Vista"), WINDOWS_VERSION_VISTA;
    if (minor == 1) return Append(out, 32, u"7"), WINDOWS_VERSION_7;
    if (minor == 2) return Append(out, 32, u"8"), WINDOWS_VERSION_8;
    if (minor == 3) return Append(out, 32, u"8.1"), WINDOWS_VERSION_81;
    return Append(out, 32, u"10"), WINDOWS_VERSION_10;
  }
  if (major == 10 && minor == 0 && build >= 22000) return Append(out, 32, u"11"), WINDOWS_VERSION_11;
  if (major == 10 && minor == 0) return Append(out, 32, u"10"), WINDOWS_VERSION_10;
  return Append(out, 32, u"10 After"), WINDOWS_VERSION_10;
}

int SystemInfoLog() {
  LogWriteTextUTF16LE(u"システムの情報を出力します\n");
  LogIndentIncrease();
  LogWriteFormatUTF16LE(u"VAzedez Ver%s", kLibraryVersion);

  int processors = ReadProcessorCount();
  g_processorCount = processors;
  LogWriteFormatUTF16LE(u"論理プロセッサの数 : %d", processors);

  char cpuName[256];
  ReadProcessorName(cpuName, sizeof cpuName);
  if (cpuName[0] != 0) LogWriteFormatUTF16LE(u"ＣＰＵ  %S", cpuName);

  // The operating system: the kernel's name and release, with the machine type where a Windows build would
  // give its build number and service pack.
  char16_t text[kVersionTextUnits] = {};
  struct utsname names;
  if (uname(&names) == 0) {
    AppendUtf8(text, kVersionTextUnits, names.sysname);
    Append(text, kVersionTextUnits, u" ");
    AppendUtf8(text, kVersionTextUnits, names.release);
    Append(text, kVersionTextUnits, u" ( ");
    AppendUtf8(text, kVersionTextUnits, names.machine);
    Append(text, kVersionTextUnits, u" )");
  } else {
    Append(text, kVersionTextUnits, u"Linux");
  }
  memcpy(g_versionText, text, sizeof text);
  g_versionCode = kPlatformWindowsVersionCode;
  LogWriteTextUTF16LE(u"ＯＳ  ");
  LogWriteFormatWide(u"%s", text);

  WinAPI_EnsureLoaded();
  TIMECAPS caps = {};
  auto getDevCaps = WINAPI_FN(winmm, timeGetDevCaps);
  auto beginPeriod = WINAPI_FN(winmm, timeBeginPeriod);
  if (getDevCaps != nullptr && beginPeriod != nullptr && getDevCaps(&caps, sizeof caps) == TIMERR_NOERROR) {
    beginPeriod(caps.wPeriodMin);
  }
  LogIndentDecrease();
  return 0;
}

int GetWindowsVersionCode() { return g_versionCode; }

int LogicalProcessorCount() {
  int n = g_processorCount;
  if (n == 0) {
    n = ReadProcessorCount();
    g_processorCount = n;
  }
  return n;
}

const char16_t* GetSystemVersionText() { return g_versionText; }
