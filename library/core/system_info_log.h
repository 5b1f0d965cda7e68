// The system information block written to the log at library start-up, and the two facts about the machine
// that other modules decide by: the logical processor count and the Windows version code.
#pragma once

#include <cstddef>

// Windows version codes (the window, input and key-input modules and the memory report compare with these).
enum : int {
  WINDOWS_VERSION_31 = 0,
  WINDOWS_VERSION_95 = 1,
  WINDOWS_VERSION_98 = 2,
  WINDOWS_VERSION_ME = 3,
  WINDOWS_VERSION_NT351 = 0x104,
  WINDOWS_VERSION_NT40 = 0x105,
  WINDOWS_VERSION_2000 = 0x106,
  WINDOWS_VERSION_XP = 0x107,
  WINDOWS_VERSION_VISTA = 0x108,
  WINDOWS_VERSION_7 = 0x109,
  WINDOWS_VERSION_8 = 0x10A,
  WINDOWS_VERSION_81 = 0x10B,
  WINDOWS_VERSION_10 = 0x10C,
  WINDOWS_VERSION_11 = 0x10D,
};

// Writes the block (library version, logical processors, operating system), stores the processor count, the
// version code and the operating-system text, and lowers the timer period to the multimedia timer's minimum for
// the program's life. Returns 0.
int SystemInfoLog();

// The Windows version code that SystemInfoLog stored; asked of the system (as SystemInfoLog asks, without the
// log) when a module needs it before start-up, so that no module takes the system for Windows 3.1 meanwhile.
int GetWindowsVersionCode();
// Logical processors: the value SystemInfoLog stored, read from the system on first use before that.
int LogicalProcessorCount();
// The operating-system text of the block ("Windows10 ( Build 19045 ... )", at most 256 units), empty before
// SystemInfoLog.
const char16_t* GetSystemVersionText();

// Names a Windows version from its version numbers by the version table (platform id 0 Win32s, 1 the 9x family,
// 2 the NT family; servicePack is the service-pack text, which marks the second editions of 95 and 98); writes the
// name into out (at most 32 units) and returns the code.
int NameWindowsVersion(int platformId, int major, int minor, int build, const char16_t* servicePack, char16_t* out);
// Asks the system which Windows it is, through the function table: GetVersionExW's record, unless it is an NT 6.2
// or later, which may be hiding a later version: then RtlGetVersion's record, or, without it, the version helpers
// (VerifyVersionInfoW with VerSetConditionMask), which give no build. Writes "Windows" and the name, followed by
// " ( Build <build> <service-pack text> )" when the build is known, into text (units units) and returns the code.
int DescribeWindowsVersion(char16_t* text, size_t units);

// Forgets the stored processor count, version code and text, as at process start. For tests.
void SystemInfoResetForTest();
