// The system's version: GetVersionEx, VerifyVersionInfo with VerSetConditionMask, and ntdll's RtlGetVersion.
#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"
#include "platform/include/win_kernel.h"
#include "platform/kernel/utf_convert.h"

#include <sys/utsname.h>

#include <cstring>
#include <string>

namespace {

struct VersionNumbers {
  DWORD major, minor, build;
};

// The one place that says which Windows this platform stands for. Windows 10 22H2: its 10.0 is new enough for
// every version test the library makes, and its build stays below 22000, where Windows 11 begins.
constexpr VersionNumbers kTrueVersion{10, 0, 19045};
// What Windows 8.1 and later show a program that does not declare itself made for them: Windows 8.
constexpr VersionNumbers kShownVersion{6, 2, 9200};
constexpr WORD kSuiteSingleUserTerminalServer = 0x0100;  // VER_SUITE_SINGLEUSERTS, as on every desktop Windows
constexpr BYTE kProductWorkstation = 1;                  // VER_NT_WORKSTATION
constexpr size_t kServicePackUnits = 128;                // szCSDVersion, the terminator included

// The real system, where Windows names its service pack: "Linux 6.1.0 x86_64".
const std::string& RealSystemText() {
  static const std::string text = [] {
    struct utsname names;
    if (uname(&names) != 0) return std::string("Linux");
    return std::string(names.sysname) + " " + names.release + " " + names.machine;
  }();
  return text;
}

// The text cut at a whole UTF-8 character to at most kServicePackUnits - 1 bytes, then terminated.
void CopyServicePackText(char* out) {
  const std::string& text = RealSystemText();
  size_t n = text.size();
  if (n > kServicePackUnits - 1) {
    n = kServicePackUnits - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memset(out, 0, kServicePackUnits);
  std::memcpy(out, text.data(), n);
}

// The same in UTF-16, never parting a surrogate pair.
void CopyServicePackText(char16_t* out) {
  static const std::u16string text = kernel::Utf8ToUtf16(RealSystemText().c_str());
  size_t n = text.size();
  if (n > kServicePackUnits - 1) {
    n = kServicePackUnits - 1;
    if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  }
  std::memset(out, 0, kServicePackUnits * sizeof(char16_t));
  std::memcpy(out, text.data(), n * sizeof(char16_t));
}

// Fills a version record of either width, plain or with the service-pack and product fields.
template <typename Info, typename InfoEx>
BOOL FillVersion(Info* info, const VersionNumbers& version) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(Info) && info->dwOSVersionInfoSize != sizeof(InfoEx))) return 0;
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  info->dwBuildNumber = version.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  CopyServicePackText(info->szCSDVersion);
  if (info->dwOSVersionInfoSize == sizeof(InfoEx)) {
    auto* ex = static_cast<InfoEx*>(info);
    ex->wServicePackMajor = 0;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = kSuiteSingleUserTerminalServer;
    ex->wProductType = kProductWorkstation;
    ex->wReserved = 0;
  }
  return 1;
}

// The comparison stored for one field of the type mask (0 when none).
BYTE ConditionOf(ULONGLONG conditionMask, DWORD field) {
  int index = 0;
  while ((field >> index) != 1) ++index;
  return static_cast<BYTE>((conditionMask >> (index * 3)) & 7);
}

bool Compare(DWORD system, DWORD wanted, BYTE condition) {
  switch (condition) {
    case VER_EQUAL: return system == wanted;
    case VER_GREATER: return system > wanted;
    case VER_GREATER_EQUAL: return system >= wanted;
    case VER_LESS: return system < wanted;
    case VER_LESS_EQUAL: return system <= wanted;
    case VER_AND: return (system & wanted) == wanted;
    case VER_OR: return (system & wanted) != 0;
    default: return false;
  }
}

template <typename InfoEx>
BOOL Verify(const InfoEx* info, DWORD typeMask, ULONGLONG conditionMask) {
  constexpr DWORD kKnownFields = 0xFF;
  if (!info || info->dwOSVersionInfoSize != sizeof(InfoEx) || typeMask == 0 || (typeMask & ~kKnownFields) != 0) {
    win::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (DWORD field = 1; field <= VER_PRODUCT_TYPE; field <<= 1) {
    if ((typeMask & field) != 0 && ConditionOf(conditionMask, field) == 0) {
      win::SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  const VersionNumbers& system = kShownVersion;
  bool passes = true;
  // Major, minor and service-pack numbers weigh as one version number: the first named field that differs
  // decides by its own comparison; when all named ones are equal, the last one's comparison decides.
  const struct {
    DWORD field, system, wanted;
  } ranked[] = {{VER_MAJORVERSION, system.major, info->dwMajorVersion},
                {VER_MINORVERSION, system.minor, info->dwMinorVersion},
                {VER_SERVICEPACKMAJOR, 0, info->wServicePackMajor},
                {VER_SERVICEPACKMINOR, 0, info->wServicePackMinor}};
  BYTE lastCondition = 0;
  bool decided = false;
  for (const auto& r : ranked) {
    if ((typeMask & r.field) == 0) continue;
    lastCondition = ConditionOf(conditionMask, r.field);
    if (r.system != r.wanted) {
      passes = Compare(r.system, r.wanted, lastCondition);
      decided = true;
      break;
    }
  }
  if (!decided && lastCondition != 0) passes = Compare(0, 0, lastCondition);
  const struct {
    DWORD field, system, wanted;
  } alone[] = {{VER_BUILDNUMBER, system.build, info->dwBuildNumber},
               {VER_PLATFORMID, VER_PLATFORM_WIN32_NT, info->dwPlatformId},
               {VER_SUITENAME, kSuiteSingleUserTerminalServer, info->wSuiteMask},
               {VER_PRODUCT_TYPE, kProductWorkstation, info->wProductType}};
  for (const auto& a : alone) {
    if ((typeMask & a.field) != 0) passes = passes && Compare(a.system, a.wanted, ConditionOf(conditionMask, a.field));
  }
  if (!passes) win::SetLastError(ERROR_OLD_WIN_VERSION);
  return passes ? 1 : 0;
}

}  // namespace

namespace win {

BOOL GetVersionExA(OSVERSIONINFOA* info) { return FillVersion<OSVERSIONINFOA, OSVERSIONINFOEXA>(info, kShownVersion); }

BOOL GetVersionExW(OSVERSIONINFOW* info) { return FillVersion<OSVERSIONINFOW, OSVERSIONINFOEXW>(info, kShownVersion); }

BOOL VerifyVersionInfoA(OSVERSIONINFOEXA* info, DWORD typeMask, ULONGLONG conditionMask) {
  return Verify(info, typeMask, conditionMask);
}

BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, ULONGLONG conditionMask) {
  return Verify(info, typeMask, conditionMask);
}

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) {
  if (condition == 0) return conditionMask;
  condition &= 7;
  for (int index = 0; index < 8; ++index) {
    if ((typeMask & (1u << index)) != 0) conditionMask |= static_cast<ULONGLONG>(condition) << (index * 3);
  }
  return conditionMask;
}

LONG RtlGetVersion(OSVERSIONINFOW* info) {
  return FillVersion<OSVERSIONINFOW, OSVERSIONINFOEXW>(info, kTrueVersion) ? STATUS_SUCCESS
                                                                           : STATUS_INVALID_PARAMETER;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Kernel32VersionExports,
                        PLATFORM_EXPORT_FN(GetVersionExA),
                        PLATFORM_EXPORT_FN(GetVersionExW),
                        PLATFORM_EXPORT_FN(VerifyVersionInfoA),
                        PLATFORM_EXPORT_FN(VerifyVersionInfoW),
                        PLATFORM_EXPORT_FN(VerSetConditionMask));

PLATFORM_DEFINE_EXPORTS(NtdllVersionExports, PLATFORM_EXPORT_FN(RtlGetVersion));
