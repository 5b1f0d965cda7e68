// The system information block and the machine facts it stores: the version named from the system's own
// answers, whichever of them the system offers.
#include "library/core/system_info_log.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "memory_test_support.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_kernel.h"

namespace system_info_log_test {
namespace {

template <typename F>
PLATFORM_EXPORT Export(const char* name, F function) {
  return PLATFORM_EXPORT{name, reinterpret_cast<FARPROC>(function)};
}

// One version record as a fake system gives it.
struct FakeRecord {
  DWORD platformId, major, minor, build;
  const char16_t* servicePack;
};

// How RtlGetVersion behaves on the fake system.
enum class Rtl { Missing, Answers, Fails };

// The fake system: what GetVersionExW shows, what RtlGetVersion tells, which version the helpers test against.
struct FakeSystem {
  bool getVersionAnswers = true;
  FakeRecord shown{};
  Rtl rtl = Rtl::Missing;
  FakeRecord truth{};
  bool helpers = false;
  DWORD helperMajor = 0, helperMinor = 0;
};

FakeSystem fake;
DWORD getVersionSizeSeen = 0;
DWORD rtlSizeSeen = 0;
int rtlCalls = 0;
int verifyCalls = 0;

void Fill(OSVERSIONINFOW* info, const FakeRecord& record) {
  info->dwMajorVersion = record.major;
  info->dwMinorVersion = record.minor;
  info->dwBuildNumber = record.build;
  info->dwPlatformId = record.platformId;
  std::u16string text(record.servicePack);
  text.copy(info->szCSDVersion, 127);
  info->szCSDVersion[std::min<size_t>(text.size(), 127)] = 0;
}

BOOL FakeGetVersionExW(OSVERSIONINFOW* info) {
  getVersionSizeSeen = info->dwOSVersionInfoSize;
  if (!fake.getVersionAnswers) return 0;
  Fill(info, fake.shown);
  return 1;
}

LONG FakeRtlGetVersion(OSVERSIONINFOW* info) {
  ++rtlCalls;
  rtlSizeSeen = info->dwOSVersionInfoSize;
  if (fake.rtl == Rtl::Fails) return STATUS_INVALID_PARAMETER;
  Fill(info, fake.truth);
  return STATUS_SUCCESS;
}

// Compares the fake system's major.minor with the wanted one by the major version's comparison (the library
// names the same comparison for both).
BOOL FakeVerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, ULONGLONG mask) {
  ++verifyCalls;
  if (typeMask != (VER_MAJORVERSION | VER_MINORVERSION)) return 0;
  const BYTE condition = static_cast<BYTE>((mask >> 3) & 7);
  if (condition != static_cast<BYTE>(mask & 7)) return 0;
  const uint64_t system = uint64_t(fake.helperMajor) << 32 | fake.helperMinor;
  const uint64_t wanted = uint64_t(info->dwMajorVersion) << 32 | info->dwMinorVersion;
  if (condition == VER_GREATER) return system > wanted;
  if (condition == VER_GREATER_EQUAL) return system >= wanted;
  return 0;
}

const PLATFORM_EXPORT kKernelFakes[] = {Export("GetVersionExW", &FakeGetVersionExW),
                                        Export("VerifyVersionInfoW", &FakeVerifyVersionInfoW)};
const PLATFORM_EXPORT_LIST kKernelFakeList{kKernelFakes, std::size(kKernelFakes)};
const PLATFORM_EXPORT kNtdllFakes[] = {Export("RtlGetVersion", &FakeRtlGetVersion)};
const PLATFORM_EXPORT_LIST kNtdllFakeList{kNtdllFakes, std::size(kNtdllFakes)};

// The kernel name, release and machine, as the platform gives them for the service-pack text.
std::string UnameText() {
  struct utsname names;
  if (uname(&names) != 0) return "Linux";
  return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

class SystemInfoLogTest : public testing::Test {
 protected:
  void SetUp() override {
    PlatformUnhideAll();
    WinAPI_FreeAll();
    SystemInfoResetForTest();
  }
  void TearDown() override {
    PlatformSetTestExports("kernel32.dll", nullptr);
    PlatformSetTestExports("ntdll.dll", nullptr);
    PlatformUnhideAll();
    WinAPI_FreeAll();
    SystemInfoResetForTest();
  }
  // Puts the fake system in the platform's place and loads the table anew.
  void UseFake(const FakeSystem& system) {
    fake = system;
    getVersionSizeSeen = rtlSizeSeen = 0;
    rtlCalls = verifyCalls = 0;
    PlatformSetTestExports("kernel32.dll", &kKernelFakeList);
    PlatformSetTestExports("ntdll.dll", &kNtdllFakeList);
    PlatformHideFunction("ntdll.dll", "RtlGetVersion", system.rtl == Rtl::Missing);
    PlatformHideFunction("kernel32.dll", "VerifyVersionInfoW", !system.helpers);
    WinAPI_FreeAll();
    WinAPI_EnsureLoaded();
  }
  // Runs SystemInfoLog into a fresh log and gives the log's text.
  std::string RunBlock() {
    TempFolder folder;
    LogResetForTest();
    LogSetFolder(folder.path16().c_str());
    EXPECT_EQ(0, SystemInfoLog());
    std::string log = ReadFileBytes(folder.path() + "/Log.txt");
    RestoreTestLog();
    return log;
  }
};

TEST_F(SystemInfoLogTest, TheRealPlatformIsWindows10WithTheKernelAsItsServicePack) {
  std::string log = RunBlock();
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(int(processors), LogicalProcessorCount());
  EXPECT_EQ(WINDOWS_VERSION_10, GetWindowsVersionCode());

  // The platform's true record, which GetVersionExW does not show: build and service-pack text come from it.
  OSVERSIONINFOEXW truth{};
  truth.dwOSVersionInfoSize = sizeof truth;
  ASSERT_EQ(STATUS_SUCCESS, win::RtlGetVersion(&truth));
  EXPECT_EQ(10u, truth.dwMajorVersion);
  EXPECT_EQ(0u, truth.dwMinorVersion);
  EXPECT_GT(truth.dwBuildNumber, 10240u);
  EXPECT_LT(truth.dwBuildNumber, 22000u);
  std::string os = "Windows10 ( Build " + std::to_string(truth.dwBuildNumber) + " " + UnameText() + " )";
  EXPECT_EQ(os, Utf8(GetSystemVersionText()));

  EXPECT_NE(std::string::npos, log.find(":システムの情報を出力します\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find(":\tVAzedez Ver3.24a\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find(":\t論理プロセッサの数 : " + std::to_string(processors) + "\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find(":\tＯＳ  " + os + "\r\n")) << log;
  EXPECT_EQ(std::string::npos, log.find("ＣＰＵ")) << log;
  // The block is these three lines after its title, and nothing more.
  size_t lines = 0;
  for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(4u, lines) << log;
}

TEST_F(SystemInfoLogTest, TheRealPlatformNamesItselfAlikeWithoutWideCalls) {
  // The narrow forms (GetVersionExA) show the same Windows 8 and RtlGetVersion the same truth.
  PlatformHideFunction("kernel32.dll", "GetCurrentDirectoryW", true);
  WinAPI_FreeAll();
  WinAPI_EnsureLoaded();
  ASSERT_FALSE(WinAPI_WideSupported());
  char16_t wide[256];
  EXPECT_EQ(WINDOWS_VERSION_10, DescribeWindowsVersion(wide, 256));
  PlatformUnhideAll();
  WinAPI_FreeAll();
  char16_t narrow[256];
  EXPECT_EQ(WINDOWS_VERSION_10, DescribeWindowsVersion(narrow, 256));
  EXPECT_EQ(std::u16string(narrow), std::u16string(wide));
  EXPECT_EQ(0u, std::u16string(wide).rfind(u"Windows10 ( Build ", 0)) << Utf8(wide);
}

TEST_F(SystemInfoLogTest, TheNameFollowsTheSystemsAnswers) {
  const FakeRecord win8{2, 6, 2, 9200, u""};
  struct Case {
    const char* what;
    FakeSystem system;
    int code;
    const char16_t* text;
    int rtlCalls;  // whether the true record was asked for
  } cases[] = {
      {"Win32s", {true, {0, 3, 10, 0, u""}}, WINDOWS_VERSION_31, u"Windows3.1", 0},
      {"95", {true, {1, 4, 0, 950, u" "}}, WINDOWS_VERSION_95, u"Windows95 ( Build 950   )", 0},
      {"95 OSR2", {true, {1, 4, 0, 1111, u"C"}}, WINDOWS_VERSION_95, u"Windows95OSR2 ( Build 1111 C )", 0},
      {"98", {true, {1, 4, 10, 1998, u""}}, WINDOWS_VERSION_98, u"Windows98 ( Build 1998  )", 0},
      {"98 SE", {true, {1, 4, 10, 2222, u"A "}}, WINDOWS_VERSION_98, u"Windows98SE ( Build 2222 A  )", 0},
      {"Me", {true, {1, 4, 90, 3000, u" "}}, WINDOWS_VERSION_ME, u"WindowsMe ( Build 3000   )", 0},
      {"NT 3.51", {true, {2, 3, 51, 1057, u"Service Pack 5"}}, WINDOWS_VERSION_NT351,
       u"WindowsNT 3.51 ( Build 1057 Service Pack 5 )", 0},
      {"NT 4.0", {true, {2, 4, 0, 1381, u"Service Pack 6"}}, WINDOWS_VERSION_NT40,
       u"Windows4.0 ( Build 1381 Service Pack 6 )", 0},
      {"2000", {true, {2, 5, 0, 2195, u"Service Pack 4"}}, WINDOWS_VERSION_2000,
       u"Windows2000 ( Build 2195 Service Pack 4 )", 0},
      {"XP without a build", {true, {2, 5, 1, 0, u"Service Pack 3"}}, WINDOWS_VERSION_XP, u"WindowsXP", 0},
      {"Vista", {true, {2, 6, 0, 6002, u"Service Pack 2"}}, WINDOWS_VERSION_VISTA,
       u"WindowsVista ( Build 6002 Service Pack 2 )", 0},
      // 7 tells the truth: RtlGetVersion is there but not asked.
      {"7", {true, {2, 6, 1, 7601, u"Service Pack 1"}, Rtl::Answers, {2, 10, 0, 19045, u"x"}}, WINDOWS_VERSION_7,
       u"Windows7 ( Build 7601 Service Pack 1 )", 0},
      // A program that declares itself made for Windows 10 sees the truth at once (minor 0).
      {"11 shown as it is", {true, {2, 10, 0, 22631, u""}, Rtl::Answers, {2, 6, 2, 9200, u"x"}},
       WINDOWS_VERSION_11, u"Windows11 ( Build 22631  )", 0},
      // Shown as 6.2 (or more): the true record names it, with its build and service-pack text.
      {"8 through RtlGetVersion", {true, win8, Rtl::Answers, {2, 6, 2, 9200, u""}}, WINDOWS_VERSION_8,
       u"Windows8 ( Build 9200  )", 1},
      {"8.1 through RtlGetVersion", {true, win8, Rtl::Answers, {2, 6, 3, 9600, u""}}, WINDOWS_VERSION_81,
       u"Windows8.1 ( Build 9600  )", 1},
      {"10 through RtlGetVersion", {true, win8, Rtl::Answers, {2, 10, 0, 19045, u"Linux 6.1.0 x86_64"}},
       WINDOWS_VERSION_10, u"Windows10 ( Build 19045 Linux 6.1.0 x86_64 )", 1},
      {"11 through RtlGetVersion", {true, win8, Rtl::Answers, {2, 10, 0, 22000, u"Linux 6.1.0 x86_64"}, true, 6, 2},
       WINDOWS_VERSION_11, u"Windows11 ( Build 22000 Linux 6.1.0 x86_64 )", 1},
      {"10 preview through RtlGetVersion", {true, win8, Rtl::Answers, {2, 6, 4, 9841, u""}}, WINDOWS_VERSION_10,
       u"Windows10 ( Build 9841  )", 1},
      // No RtlGetVersion: the version helpers name it, without a build or service-pack text.
      {"above 10.0 by the helpers", {true, win8, Rtl::Missing, {}, true, 10, 1}, WINDOWS_VERSION_10,
       u"Windows10 After", 0},
      {"above 10 by the helpers", {true, win8, Rtl::Missing, {}, true, 11, 0}, WINDOWS_VERSION_10,
       u"Windows10 After", 0},
      {"10 by the helpers", {true, win8, Rtl::Missing, {}, true, 10, 0}, WINDOWS_VERSION_10, u"Windows10", 0},
      {"10 preview by the helpers", {true, win8, Rtl::Missing, {}, true, 6, 4}, WINDOWS_VERSION_10, u"Windows10",
       0},
      {"8.1 by the helpers", {true, win8, Rtl::Missing, {}, true, 6, 3}, WINDOWS_VERSION_81, u"Windows8.1", 0},
      {"8 by the helpers", {true, win8, Rtl::Missing, {}, true, 6, 2}, WINDOWS_VERSION_8, u"Windows8", 0},
      {"a failing RtlGetVersion leaves it to the helpers", {true, win8, Rtl::Fails, {}, true, 10, 0},
       WINDOWS_VERSION_10, u"Windows10", 1},
      // Neither: the shown record names it.
      {"8 as shown", {true, {2, 6, 2, 9200, u"sp"}}, WINDOWS_VERSION_8, u"Windows8 ( Build 9200 sp )", 0},
      // No shown record at all: the true one still names it.
      {"no GetVersionExW answer", {false, {}, Rtl::Answers, {2, 10, 0, 19045, u""}}, WINDOWS_VERSION_10,
       u"Windows10 ( Build 19045  )", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseFake(c.system);
    SystemInfoResetForTest();
    std::string log = RunBlock();
    EXPECT_EQ(c.code, GetWindowsVersionCode());
    EXPECT_EQ(std::u16string(c.text), std::u16string(GetSystemVersionText()));
    EXPECT_NE(std::string::npos, log.find(":\tＯＳ  " + Utf8(c.text) + "\r\n")) << log;
    EXPECT_EQ(276u, getVersionSizeSeen);
    EXPECT_EQ(c.rtlCalls, rtlCalls);
    if (rtlCalls > 0) {
      EXPECT_EQ(284u, rtlSizeSeen);
    }
    if (!c.system.helpers || c.system.rtl == Rtl::Answers) {
      EXPECT_EQ(0, verifyCalls);
    }
  }
}

TEST_F(SystemInfoLogTest, ALongServicePackTextStaysInsideTheLine) {
  // 127 units of service-pack text in a 256-unit line: the line is cut, never overrun.
  std::u16string longText(127, u'ж');
  FakeSystem system{true, {2, 6, 2, 9200, u""}, Rtl::Answers, {2, 10, 0, 19045, nullptr}};
  system.truth.servicePack = longText.c_str();
  UseFake(system);
  char16_t text[40];
  EXPECT_EQ(WINDOWS_VERSION_10, DescribeWindowsVersion(text, 40));
  EXPECT_EQ(u"Windows10 ( Build 19045 " + std::u16string(15, u'ж'), std::u16string(text));
  std::string log = RunBlock();
  EXPECT_NE(std::string::npos, log.find(Utf8(u"ＯＳ  Windows10 ( Build 19045 " + longText + u" )\r\n"))) << log;
}

TEST_F(SystemInfoLogTest, ModulesThatAskBeforeTheBlockGetTheSystemsAnswer) {
  UseFake({true, {2, 6, 1, 7601, u""}});
  EXPECT_EQ(WINDOWS_VERSION_7, GetWindowsVersionCode());
  EXPECT_EQ(std::u16string(), std::u16string(GetSystemVersionText()));
  // Once asked, the answer stands until the block asks again.
  UseFake({true, {2, 6, 0, 6002, u""}});
  EXPECT_EQ(WINDOWS_VERSION_7, GetWindowsVersionCode());
  RunBlock();
  EXPECT_EQ(WINDOWS_VERSION_VISTA, GetWindowsVersionCode());
}

TEST(SystemInfoVersionTable, NamesAndCodes) {
  struct Case {
    int platform, major, minor, build;
    const char16_t* servicePack;
    int code;
    const char16_t* name;
  } cases[] = {
      {0, 3, 10, 0, u"", WINDOWS_VERSION_31, u"3.1"},
      {1, 4, 0, 950, u"C", WINDOWS_VERSION_95, u"95OSR2"},
      {1, 4, 0, 950, u"", WINDOWS_VERSION_95, u"95"},
      {1, 4, 0, 950, nullptr, WINDOWS_VERSION_95, u"95"},
      {1, 4, 10, 2222, u"A", WINDOWS_VERSION_98, u"98SE"},
      {1, 4, 10, 2222, u"B", WINDOWS_VERSION_98, u"98"},
      {1, 4, 90, 3000, u"", WINDOWS_VERSION_ME, u"Me"},
      {2, 3, 51, 1057, u"", WINDOWS_VERSION_NT351, u"NT 3.51"},
      {2, 4, 0, 1381, u"", WINDOWS_VERSION_NT40, u"4.0"},
      {2, 5, 0, 2195, u"", WINDOWS_VERSION_2000, u"2000"},
      {2, 5, 1, 2600, u"C", WINDOWS_VERSION_XP, u"XP"},
      {2, 6, 0, 6002, u"", WINDOWS_VERSION_VISTA, u"Vista"},
      {2, 6, 1, 7601, u"", WINDOWS_VERSION_7, u"7"},
      {2, 6, 2, 9200, u"", WINDOWS_VERSION_8, u"8"},
      {2, 6, 3, 9600, u"", WINDOWS_VERSION_81, u"8.1"},
      {2, 6, 4, 9841, u"", WINDOWS_VERSION_10, u"10"},
      {2, 10, 0, 19045, u"", WINDOWS_VERSION_10, u"10"},
      {2, 10, 0, 21999, u"", WINDOWS_VERSION_10, u"10"},
      {2, 10, 0, 22000, u"", WINDOWS_VERSION_11, u"11"},
      {2, 10, 1, 0, u"", WINDOWS_VERSION_10, u"10 After"},
  };
  for (const Case& c : cases) {
    char16_t name[32];
    EXPECT_EQ(c.code, NameWindowsVersion(c.platform, c.major, c.minor, c.build, c.servicePack, name))
        << c.major << "." << c.minor << "." << c.build;
    EXPECT_EQ(std::u16string(c.name), std::u16string(name));
  }
}

}  // namespace
}  // namespace system_info_log_test
