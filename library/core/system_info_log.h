// The system information block written to the log at library start-up, and the two facts about the machine
// that other modules decide by: the logical processor count and the Windows version code.
#pragma once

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

// Linux offers everything the library tests the version for (the 64-bit memory status, no duplicate key
// messages from old IMEs, modern activation behaviour), which is what Windows 10 means to those tests; the
// code is therefore Windows 10 from process start, and SystemInfoLog confirms it.
inline constexpr int kPlatformWindowsVersionCode = WINDOWS_VERSION_10;

// Writes the block (library version, logical processors, processor name, operating system), stores the
// processor count and the version code, and lowers the timer period to the multimedia timer's minimum for the
// program's life. Returns 0.
int SystemInfoLog();

// The Windows version code (see kPlatformWindowsVersionCode).
int GetWindowsVersionCode();
// Logical processors: the value SystemInfoLog stored, read from the system on first use before that.
int LogicalProcessorCount();
// The operating-system text of the block (at most 256 units), empty before SystemInfoLog.
const char16_t* GetSystemVersionText();
// Names a Windows version from its version numbers by the version table (platform id 2 = NT family;
// servicePack is the service-pack text for the 9x editions); writes the name into out (at most 32 units) and
// returns the code.
int NameWindowsVersion(int platformId, int major, int minor, int build, const char16_t* servicePack, char16_t* out);
