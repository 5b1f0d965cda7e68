// The program's own module handle and the machine's memory figures (kernel32).
#include "platform/include/platform_modules.h"
#include "platform/include/win_user.h"

#include "platform/include/win_kernel.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// The program itself, as the module that GetModuleHandleW(NULL) names; it exports nothing.
const PLATFORM_MODULE ProgramModule{"program.exe", {}};

// MemAvailable from /proc/meminfo (what can be had without swapping), else free + buffers from sysinfo.
bool ReadMemory(uint64_t* total, uint64_t* available) {
  struct sysinfo si;
  // sysinfo counts its figures in units of mem_unit bytes, so both are multiplied by it. If
  // sysinfo fails, nothing is written and the caller gets false.
  if (sysinfo(&si) != 0) return false;
  *total = static_cast<uint64_t>(si.totalram) * si.mem_unit;
  *available = (static_cast<uint64_t>(si.freeram) + si.bufferram) * si.mem_unit;
  // /proc/meminfo may be missing or lack the line, and then the free-plus-buffers estimate stands.
  // Its figures are in kB, so "MemAvailable: 2048 kB" gives 2097152 bytes.
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kb;
    while (std::fgets(line, sizeof(line), f)) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        *available = kb * 1024ull;
        // Only the first matching line counts.
        break;
      }
    }
    std::fclose(f);
  }
  return true;
}

// The resident bytes ("VmRSS") and their peak ("VmHWM") of /proc/self/status, read in one pass; false when the
// resident figure is missing (a missing peak is the resident figure).
bool ReadResidentBytes(uint64_t* resident, uint64_t* peak) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool haveResident = false, havePeak = false;
  // Reading stops as soon as both figures are found, so the rest of the file is skipped.
  while ((!haveResident || !havePeak) && std::fgets(line, sizeof(line), f)) {
    unsigned long long kb = 0;
    // The value is taken as kB without checking the unit that follows it.
    if (std::sscanf(line, "VmRSS: %llu", &kb) == 1) {
      *resident = kb * 1024ull;
      haveResident = true;
    } else if (std::sscanf(line, "VmHWM: %llu", &kb) == 1) {
      *peak = kb * 1024ull;
      havePeak = true;
    }
  }
  std::fclose(f);
  // A missing peak falls back to the resident figure only when the resident figure was read;
  // otherwise both outputs are left untouched.
  if (haveResident && !havePeak) *peak = *resident;
  return haveResident;
}

}  // namespace

namespace win {

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// A constant handle of -1 for the own process. OpenProcess returns it and GetProcessMemoryInfo
// compares against it, so no real handle is ever made.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId) {
  (void)access, (void)inherit;
  // Only the own process can be opened; the access and inherit arguments are ignored.
  return processId == GetCurrentProcessId() ? GetCurrentProcess() : nullptr;
}

BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size) {
  if (process != GetCurrentProcess() || !counters || size < sizeof(PROCESS_MEMORY_COUNTERS)) return 0;
  uint64_t resident = 0, peak = 0;
  if (!ReadResidentBytes(&resident, &peak)) return 0;
  // Everything but the size and the two working-set figures is left at zero.
  std::memset(counters, 0, sizeof(PROCESS_MEMORY_COUNTERS));
  counters->cb = sizeof(PROCESS_MEMORY_COUNTERS);
  counters->WorkingSetSize = static_cast<SIZE_T>(resident);
  counters->PeakWorkingSetSize = static_cast<SIZE_T>(peak);
  return 1;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return &ProgramModule;
  // Lookup works by loading and at once freeing, so the load count ends unchanged. The handle
  // points into the registry's fixed table and stays usable afterwards.
  HMODULE m = LoadLibraryW(name);  // a module is "loaded" here whenever it exists
  if (m) FreeLibrary(m);
  return m;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  // A null name means the program itself, as in the wide version.
  if (!name) return GetModuleHandleW(nullptr);
  HMODULE m = LoadLibraryA(name);
  if (m) FreeLibrary(m);
  return m;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  // The caller must set dwLength to the structure's size first, or the call fails.
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) return 0;
  uint64_t total = 0, available = 0;
  if (!ReadMemory(&total, &available)) return 0;
  // Load is the percentage in use: 8 GiB total with 2 GiB available gives 100 - 25 = 75.
  status->dwMemoryLoad = total ? static_cast<DWORD>(100 - available * 100 / total) : 0;
  status->ullTotalPhys = total;
  status->ullAvailPhys = available;
  // There is no swap figure, so the page-file fields repeat the physical ones.
  status->ullTotalPageFile = total;
  status->ullAvailPageFile = available;
  status->ullTotalVirtual = 0x7FFE0000ull;
  status->ullAvailVirtual = 0x7FFE0000ull;
  status->ullAvailExtendedVirtual = 0;
  return 1;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  uint64_t total = 0, available = 0;
  // The result is ignored. On failure, total stays 0, so the load is 0 and every figure is 0.
  ReadMemory(&total, &available);
  status->dwLength = sizeof(MEMORYSTATUS);
  status->dwMemoryLoad = total ? static_cast<DWORD>(100 - available * 100 / total) : 0;
  status->dwTotalPhys = static_cast<SIZE_T>(total);
  status->dwAvailPhys = static_cast<SIZE_T>(available);
  status->dwTotalPageFile = static_cast<SIZE_T>(total);
  status->dwAvailPageFile = static_cast<SIZE_T>(available);
  status->dwTotalVirtual = 0x7FFE0000u;
  status->dwAvailVirtual = 0x7FFE0000u;
}

}  // namespace win

// Only these four functions are exported under this list; the process functions above it are not
// in it.
PLATFORM_DEFINE_EXPORTS(Kernel32ProgramExports, PLATFORM_EXPORT_FN(GetModuleHandleW), PLATFORM_EXPORT_FN(GetModuleHandleA),
                        PLATFORM_EXPORT_FN(GlobalMemoryStatusEx), PLATFORM_EXPORT_FN(GlobalMemoryStatus));
