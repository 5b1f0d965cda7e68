// The system's version as the platform gives it: Windows 10 as a program without a Windows 10 declaration sees
// it (GetVersionEx and VerifyVersionInfo at 6.2), the truth through RtlGetVersion, the real kernel as the
// service-pack text.
#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"
#include "platform/include/win_kernel.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>

namespace system_version_test {
namespace {

// Builds the text expected in szCSDVersion: sysname, release and machine joined by single spaces,
// or just "Linux" when uname fails.
std::string UnameText() {
  struct utsname names;
  if (uname(&names) != 0) return "Linux";
  return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

// Widens byte by byte, which is right only for ASCII text.
std::u16string Utf16Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(SystemVersion, GetVersionExShowsWindows8WithTheKernelAsServicePack) {
  OSVERSIONINFOEXW wide{};
  wide.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  ASSERT_TRUE(win::GetVersionExW(&wide));
  EXPECT_EQ(wide.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(wide.dwMajorVersion, 6u);
  EXPECT_EQ(wide.dwMinorVersion, 2u);
  EXPECT_EQ(wide.dwBuildNumber, 9200u);
  EXPECT_EQ(std::u16string(wide.szCSDVersion), Utf16Ascii(UnameText()));
  EXPECT_EQ(wide.wProductType, 0);  // beyond the plain record: untouched
  // Asked again with the extended size, the same call fills the fields past the plain record:
  // product type 1, service pack major 0.
  wide.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  ASSERT_TRUE(win::GetVersionExW(&wide));
  EXPECT_EQ(wide.wProductType, 1);
  EXPECT_EQ(wide.wServicePackMajor, 0);

  OSVERSIONINFOEXA narrow{};
  narrow.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
  ASSERT_TRUE(win::GetVersionExA(&narrow));
  EXPECT_EQ(narrow.dwMajorVersion, wide.dwMajorVersion);
  EXPECT_EQ(narrow.dwMinorVersion, wide.dwMinorVersion);
  EXPECT_EQ(narrow.dwBuildNumber, wide.dwBuildNumber);
  EXPECT_STREQ(narrow.szCSDVersion, UnameText().c_str());
  EXPECT_EQ(narrow.wProductType, 1);

  // Only the sizes of the records: a wide size to the narrow form and the reverse are refused too.
  for (DWORD size : {0u, 100u, 276u, 284u}) {
    narrow.dwOSVersionInfoSize = size;
    EXPECT_FALSE(win::GetVersionExA(&narrow)) << size;
  }
  for (DWORD size : {0u, 148u, 156u, 300u}) {
    wide.dwOSVersionInfoSize = size;
    EXPECT_FALSE(win::GetVersionExW(&wide)) << size;
  }
  // A null record is refused rather than read.
  EXPECT_FALSE(win::GetVersionExW(nullptr));
}

TEST(SystemVersion, RtlGetVersionTellsWindows10) {
  // RtlGetVersion accepts both the plain and the extended wide record and fills the same fields in
  // either.
  for (DWORD size : {DWORD(sizeof(OSVERSIONINFOW)), DWORD(sizeof(OSVERSIONINFOEXW))}) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = size;
    ASSERT_EQ(win::RtlGetVersion(&info), STATUS_SUCCESS) << size;
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    // Windows 10, not 11, which begins at build 22000.
    EXPECT_GE(info.dwBuildNumber, 10240u);
    EXPECT_LT(info.dwBuildNumber, 22000u);
    EXPECT_EQ(std::u16string(info.szCSDVersion), Utf16Ascii(UnameText()));
  }
  // A size that is neither wide record is refused with an NTSTATUS code, not with a false BOOL.
  OSVERSIONINFOW odd{};
  odd.dwOSVersionInfoSize = 148;
  EXPECT_EQ(win::RtlGetVersion(&odd), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(win::RtlGetVersion(nullptr), STATUS_INVALID_PARAMETER);
  // It lives in "ntdll.dll", as on Windows.
  HMODULE ntdll = win::LoadLibraryA("ntdll.dll");
  ASSERT_NE(ntdll, nullptr);
  // The address handed out by name is the platform's own function, so callers that look it up
  // reach the same code.
  EXPECT_EQ(win::GetProcAddress(ntdll, "RtlGetVersion"), reinterpret_cast<FARPROC>(&win::RtlGetVersion));
  win::FreeLibrary(ntdll);
}

TEST(SystemVersion, ConditionMaskHoldsThreeBitsPerField) {
  // A field with bit number n gets the three bits from 3n: minor version is bit 0 (shift 0), major
  // bit 1 (shift 3), service-pack major bit 5 (shift 15), product type bit 7 (shift 21); the
  // condition code is stored there, so greater-or-equal puts 3 at the field's shift.
  EXPECT_EQ(win::VerSetConditionMask(0, VER_MINORVERSION, VER_GREATER_EQUAL), 3ull);
  EXPECT_EQ(win::VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER), 2ull << 3);
  EXPECT_EQ(win::VerSetConditionMask(0, VER_SERVICEPACKMAJOR, VER_EQUAL), 1ull << 15);
  EXPECT_EQ(win::VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_LESS_EQUAL), 5ull << 21);
  // Setting a second field keeps the first: major less (4 at shift 3) and minor less (4 at shift
  // 0) combine by OR.
  ULONGLONG both = win::VerSetConditionMask(win::VerSetConditionMask(0, VER_MAJORVERSION, VER_LESS),
                                            VER_MINORVERSION, VER_LESS);
  EXPECT_EQ(both, (4ull << 3) | 4ull);
  // A condition of 0 adds nothing, so the mask comes back as it went in.
  EXPECT_EQ(win::VerSetConditionMask(both, VER_BUILDNUMBER, 0), both);
}

TEST(SystemVersion, VerifyVersionInfoComparesWithWindows8) {
  struct Case {
    DWORD major, minor;
    WORD servicePackMajor;
    DWORD typeMask;
    BYTE condition;
    bool passes;
  } cases[] = {
      {6, 2, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL, true},
      {6, 2, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_EQUAL, true},
      {6, 2, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER, false},
      {6, 3, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL, false},  // 8.1: not shown to this program
      {10, 0, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL, false},
      {6, 1, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER, true},
      {5, 9, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_GREATER_EQUAL, true},  // the major version decides
      {7, 0, 0, VER_MAJORVERSION | VER_MINORVERSION, VER_LESS, true},
      {6, 2, 1, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL, false},
      {6, 2, 0, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL, true},
      {6, 0, 0, VER_MAJORVERSION, VER_EQUAL, true},  // minor not named: not compared
  };
  for (const Case& c : cases) {
    OSVERSIONINFOEXW wide{};
    wide.dwOSVersionInfoSize = sizeof wide;
    wide.dwMajorVersion = c.major;
    wide.dwMinorVersion = c.minor;
    wide.wServicePackMajor = c.servicePackMajor;
    ULONGLONG mask = 0;
    // Every field named in typeMask gets the case's one condition; fields run by single bits from
    // 1 up to the product type.
    for (DWORD field = 1; field <= VER_PRODUCT_TYPE; field <<= 1) {
      if (c.typeMask & field) mask = win::VerSetConditionMask(mask, field, c.condition);
    }
    win::SetLastError(0);
    // The system's 6.2 is compared with the record's version, major first: 6.2 ≥ 5.9 holds because
    // 6 > 5 despite 2 < 9, while 6.2 ≥ 6.3 fails on the minor version.
    EXPECT_EQ(win::VerifyVersionInfoW(&wide, c.typeMask, mask) != 0, c.passes)
        << c.major << "." << c.minor << " sp " << c.servicePackMajor << " condition " << int(c.condition);
    // A failed comparison leaves ERROR_OLD_WIN_VERSION as the last error; a passing one leaves the
    // 0 set just before.
    EXPECT_EQ(win::GetLastError(), c.passes ? 0u : ERROR_OLD_WIN_VERSION);
    OSVERSIONINFOEXA narrow{};
    narrow.dwOSVersionInfoSize = sizeof narrow;
    narrow.dwMajorVersion = c.major;
    narrow.dwMinorVersion = c.minor;
    narrow.wServicePackMajor = c.servicePackMajor;
    // The narrow record gets the same mask and must give the same answer.
    EXPECT_EQ(win::VerifyVersionInfoA(&narrow, c.typeMask, mask) != 0, c.passes);
  }
}

TEST(SystemVersion, VerifyVersionInfoBuildPlatformAndBadArguments) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwBuildNumber = 9200;
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
  // The build is compared as greater-or-equal and the platform as equal: 9200 passes, 9201 exceeds
  // the system's build, and the VER_PLATFORM_WIN32_WINDOWS id fails equality.
  ULONGLONG mask = win::VerSetConditionMask(0, VER_BUILDNUMBER, VER_GREATER_EQUAL);
  mask = win::VerSetConditionMask(mask, VER_PLATFORMID, VER_EQUAL);
  EXPECT_TRUE(win::VerifyVersionInfoW(&info, VER_BUILDNUMBER | VER_PLATFORMID, mask));
  info.dwBuildNumber = 9201;
  EXPECT_FALSE(win::VerifyVersionInfoW(&info, VER_BUILDNUMBER | VER_PLATFORMID, mask));
  info.dwBuildNumber = 9200;
  info.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  EXPECT_FALSE(win::VerifyVersionInfoW(&info, VER_BUILDNUMBER | VER_PLATFORMID, mask));

  // A field without a comparison, no field, or the plain record: refused as a bad call, not as an old system.
  win::SetLastError(0);
  // The mask holds comparisons only for build and platform, so naming the major version has none
  // to use.
  EXPECT_FALSE(win::VerifyVersionInfoW(&info, VER_MAJORVERSION, mask));
  EXPECT_EQ(win::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(win::VerifyVersionInfoW(&info, 0, mask));
  // Shrinking the size to the plain record is refused even for a field the mask covers.
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  EXPECT_FALSE(win::VerifyVersionInfoW(&info, VER_BUILDNUMBER, mask));
  EXPECT_EQ(win::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(win::VerifyVersionInfoW(nullptr, VER_BUILDNUMBER, mask));
}

TEST(SystemVersion, KernelLendsTheVersionFunctionsByName) {
  HMODULE kernel = win::LoadLibraryA("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  // Each name must resolve through kernel32.dll, where callers on Windows look them up.
  for (const char* name : {"GetVersionExA", "GetVersionExW", "VerifyVersionInfoA", "VerifyVersionInfoW",
                           "VerSetConditionMask"}) {
    EXPECT_NE(win::GetProcAddress(kernel, name), nullptr) << name;
  }
  win::FreeLibrary(kernel);
}

}  // namespace
}  // namespace system_version_test
