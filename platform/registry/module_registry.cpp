// The stand-in system libraries and the export lists that make them up. A module with no export list does
// not exist here: loading it fails, as on a Windows without it.
#include "platform/include/platform_modules.h"
#include "platform/include/win_d3d11.h"
#include "platform/include/win_d3d9.h"
#include "platform/kernel/utf_convert.h"

#include <atomic>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

// Export lists, one per topic; each is defined beside the functions it lists.
// (Add a topic: define its list with PLATFORM_DEFINE_EXPORTS, declare it here, name it in its module below.)
extern const PLATFORM_EXPORT_LIST Kernel32TimeExports;
extern const PLATFORM_EXPORT_LIST WinmmTimeExports;
extern const PLATFORM_EXPORT_LIST Kernel32ThreadExports;
extern const PLATFORM_EXPORT_LIST Kernel32SyncExports;
extern const PLATFORM_EXPORT_LIST Kernel32DirectoryExports;
extern const PLATFORM_EXPORT_LIST Kernel32TimeOfDayExports;
extern const PLATFORM_EXPORT_LIST Kernel32SystemExports;
extern const PLATFORM_EXPORT_LIST Kernel32VersionExports;
extern const PLATFORM_EXPORT_LIST NtdllVersionExports;
extern const PLATFORM_EXPORT_LIST Kernel32LocaleExports;
extern const PLATFORM_EXPORT_LIST ShcoreDpiExports;
extern const PLATFORM_EXPORT_LIST Kernel32CodePageExports;
extern const PLATFORM_EXPORT_LIST Kernel32FolderExports;
extern const PLATFORM_EXPORT_LIST Kernel32GlobalMemoryExports;
extern const PLATFORM_EXPORT_LIST User32ClipboardExports;
extern const PLATFORM_EXPORT_LIST User32MessageBoxExports;
extern const PLATFORM_EXPORT_LIST User32WindowExports;
extern const PLATFORM_EXPORT_LIST User32DialogExports;
extern const PLATFORM_EXPORT_LIST User32LayeredExports;
extern const PLATFORM_EXPORT_LIST Shell32ExecuteExports;
extern const PLATFORM_EXPORT_LIST User32MessageExports;
extern const PLATFORM_EXPORT_LIST User32DisplayExports;
extern const PLATFORM_EXPORT_LIST Gdi32DeviceExports;
extern const PLATFORM_EXPORT_LIST Gdi32DisplayDcExports;
extern const PLATFORM_EXPORT_LIST Gdi32BlitExports;
extern const PLATFORM_EXPORT_LIST User32TimerExports;
extern const PLATFORM_EXPORT_LIST Gdi32ObjectExports;
extern const PLATFORM_EXPORT_LIST Gdi32FontExports;
extern const PLATFORM_EXPORT_LIST Gdi32GlyphExports;
extern const PLATFORM_EXPORT_LIST Gdi32KerningExports;
extern const PLATFORM_EXPORT_LIST Gdi32EnumExports;
extern const PLATFORM_EXPORT_LIST Usp10ShapeExports;
extern const PLATFORM_EXPORT_LIST Shell32DropExports;
extern const PLATFORM_EXPORT_LIST Kernel32ProgramExports;
extern const PLATFORM_EXPORT_LIST Ole32ApartmentExports;
extern const PLATFORM_EXPORT_LIST Kernel32FileExports;
extern const PLATFORM_EXPORT_LIST User32KeyboardExports;
extern const PLATFORM_EXPORT_LIST WinmmJoystickExports;
extern const PLATFORM_EXPORT_LIST XInputExports;
extern const PLATFORM_EXPORT_LIST Ole32ClassExports;
extern const PLATFORM_EXPORT_LIST Ole32TaskMemoryExports;
extern const PLATFORM_EXPORT_LIST MsacmFormatExports;
extern const PLATFORM_EXPORT_LIST MsacmStreamExports;
extern const PLATFORM_EXPORT_LIST MfplatAttributeExports;
extern const PLATFORM_EXPORT_LIST MfplatAsyncExports;
extern const PLATFORM_EXPORT_LIST MfreadwriteReaderExports;
extern const PLATFORM_EXPORT_LIST WininetExports;
extern const PLATFORM_EXPORT_LIST Imm32ContextExports;
extern const PLATFORM_EXPORT_LIST GuruGuruSmfExports;
bool PlatformMidiPlayerPresent();
// The Direct3D 11 shim on OpenGL: a default module, so that the graphics start-up picks Direct3D 11 first, while
// PlatformSetDirect3D11ByDefault has not taken it away.
extern const PLATFORM_EXPORT_LIST D3D11DeviceExports;
extern const PLATFORM_EXPORT_LIST DxgiFactoryExports;
bool PlatformDirect3D11Present();
// The Direct3D 9 shim on the same GL layer: a default module too, which the graphics start-up takes when
// Direct3D 11 fails or is not allowed, while PlatformSetDirect3D9ByDefault has not taken it away.
extern const PLATFORM_EXPORT_LIST D3D9Exports;
bool PlatformDirect3D9Present();

namespace {

const PLATFORM_MODULE Modules[] = {
    {"ws2_32.dll", {}},
    {"Imm32.dll", {&Imm32ContextExports}},
    {"winmm.dll", {&WinmmTimeExports, &WinmmJoystickExports}},
    {"kernel32.dll", {&Kernel32ThreadExports, &Kernel32SyncExports, &Kernel32DirectoryExports, &Kernel32TimeOfDayExports,
                      &Kernel32SystemExports, &Kernel32VersionExports, &Kernel32TimeExports, &Kernel32CodePageExports,
                      &Kernel32FolderExports, &Kernel32GlobalMemoryExports,
                      &Kernel32FileExports, &Kernel32ProgramExports, &Kernel32LocaleExports}},
    {"ole32.dll", {&Ole32ApartmentExports, &Ole32ClassExports, &Ole32TaskMemoryExports}},
    {"oleaut32.dll", {}},
    {"comctl32.dll", {}},
    {"User32.dll", {&User32ClipboardExports, &User32MessageBoxExports, &User32WindowExports,
                    &User32MessageExports, &User32DisplayExports, &User32KeyboardExports, &User32TimerExports,
                    &User32DialogExports, &User32LayeredExports}},
    {"gdi32.dll", {&Gdi32DeviceExports, &Gdi32DisplayDcExports, &Gdi32BlitExports, &Gdi32ObjectExports,
                   &Gdi32FontExports, &Gdi32GlyphExports, &Gdi32KerningExports, &Gdi32EnumExports}},
    {"advapi32.dll", {}},
    {"shell32.dll", {&Shell32DropExports, &Shell32ExecuteExports}},
    {"ntdll.dll", {&NtdllVersionExports}},
    {"Mfplat.dll", {&MfplatAttributeExports, &MfplatAsyncExports}},
    {"Mfreadwrite.dll", {&MfreadwriteReaderExports}},
    {"Propsys.dll", {}},
    {"usp10.dll", {&Usp10ShapeExports}},
    {"shcore.dll", {&ShcoreDpiExports}},
    {"xinput1_4.dll", {&XInputExports}},
    {"xinput1_3.dll", {&XInputExports}},
    {"xinput9_1_0.dll", {&XInputExports}},
    {"dwmapi.dll", {}},
    {"msacm32.dll", {&MsacmFormatExports, &MsacmStreamExports}},
    {"wininet.dll", {&WininetExports}},
    {"d3d11.dll", {&D3D11DeviceExports}, &PlatformDirect3D11Present},
    {"dxgi.dll", {&DxgiFactoryExports}, &PlatformDirect3D11Present},
    {"d3d9.dll", {&D3D9Exports}, &PlatformDirect3D9Present},
    // The outside MIDI player the game loads from its own folder; here it needs FluidSynth and a soundfont.
    {"GuruGuruSMF4.dll", {&GuruGuruSmfExports}, &PlatformMidiPlayerPresent},
};

constexpr size_t ModuleCount = sizeof(Modules) / sizeof(Modules[0]);

struct RegistryState {
  std::mutex lock;
  std::set<std::string> hiddenModules;                          // lower-cased module names
  std::set<std::pair<std::string, std::string>> hiddenFunctions;  // (lower-cased module, function)
  std::atomic<int> loadCounts[ModuleCount] = {};
  // A test's own functions by lower-cased module name, and the modules made for names the platform lacks
  // (kept for the process: a handle to one may still be held).
  std::map<std::string, const PLATFORM_EXPORT_LIST*> testExports;
  std::deque<std::string> testModuleNames;
  std::deque<PLATFORM_MODULE> testModules;
};

RegistryState& State() {
  static RegistryState state;
  return state;
}

std::string Lower(const char* s) {
  std::string out(s ? s : "");
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "kernel32" and "KERNEL32.DLL" both name "kernel32.dll"; a path's folder part is ignored.
std::string NormaliseModuleName(const char* name) {
  std::string n = Lower(name);
  size_t slash = n.find_last_of("/\\");
  if (slash != std::string::npos) n = n.substr(slash + 1);
  if (n.find('.') == std::string::npos) n += ".dll";
  return n;
}

int FindModule(const std::string& normalised) {
  for (size_t i = 0; i < ModuleCount; ++i) {
    if (Lower(Modules[i].name) == normalised) return static_cast<int>(i);
  }
  return -1;
}

bool ModuleAvailable(int index) {
  if (index < 0) return false;
  RegistryState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  const std::string name = Lower(Modules[index].name);
  if (Modules[index].lists.size() == 0 && st.testExports.count(name) == 0) return false;
  if (st.hiddenModules.count(name)) return false;
  // A test's own functions stand in for a module this machine cannot provide.
  return !Modules[index].present || st.testExports.count(name) || Modules[index].present();
}

// The module made for a test's name that the platform lacks, while it has test functions; null otherwise.
HMODULE TestModule(const std::string& normalised) {
  RegistryState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  if (st.testExports.count(normalised) == 0 || st.hiddenModules.count(normalised)) return nullptr;
  for (const PLATFORM_MODULE& m : st.testModules) {
    if (Lower(m.name) == normalised) return &m;
  }
  return nullptr;
}

}  // namespace

namespace win {

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name) return nullptr;
  const std::string normalised = NormaliseModuleName(name);
  int index = FindModule(normalised);
  if (index < 0) return TestModule(normalised);
  if (!ModuleAvailable(index)) return nullptr;
  State().loadCounts[index]++;
  return &Modules[index];
}

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name) return nullptr;
  // A module is named by its file name; the folder before it is anyone's (a game in a folder named in Japanese
  // loads its MIDI player by the full path), so the whole path is taken as UTF-8, never refused for its letters.
  return LoadLibraryA(kernel::Utf16ToUtf8(name).c_str());
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module || !name) return nullptr;
  std::string moduleName = Lower(module->name);
  {
    RegistryState& st = State();
    std::lock_guard<std::mutex> g(st.lock);
    if (st.hiddenFunctions.count({moduleName, name})) return nullptr;
    auto test = st.testExports.find(moduleName);
    if (test != st.testExports.end()) {
      for (size_t i = 0; i < test->second->count; ++i) {
        if (std::strcmp(test->second->exports[i].name, name) == 0) return test->second->exports[i].proc;
      }
    }
  }
  for (const PLATFORM_EXPORT_LIST* list : module->lists) {
    for (size_t i = 0; i < list->count; ++i) {
      if (std::strcmp(list->exports[i].name, name) == 0) return list->exports[i].proc;
    }
  }
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) return 0;
  if (module < Modules || module >= Modules + ModuleCount) {
    RegistryState& st = State();
    std::lock_guard<std::mutex> g(st.lock);
    for (const PLATFORM_MODULE& m : st.testModules) {
      if (&m == module) return 1;
    }
    return 0;
  }
  int index = static_cast<int>(module - Modules);
  int expected = State().loadCounts[index].load();
  while (expected > 0 && !State().loadCounts[index].compare_exchange_weak(expected, expected - 1)) {
  }
  return expected > 0 ? 1 : 0;
}

}  // namespace win

void PlatformHideModule(const char* moduleName, bool hidden) {
  RegistryState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  std::string n = NormaliseModuleName(moduleName);
  if (hidden) st.hiddenModules.insert(n);
  else st.hiddenModules.erase(n);
}

void PlatformHideFunction(const char* moduleName, const char* functionName, bool hidden) {
  RegistryState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  auto key = std::make_pair(NormaliseModuleName(moduleName), std::string(functionName));
  if (hidden) st.hiddenFunctions.insert(key);
  else st.hiddenFunctions.erase(key);
}

void PlatformUnhideAll() {
  RegistryState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  st.hiddenModules.clear();
  st.hiddenFunctions.clear();
}

int PlatformModuleLoadCount(const char* moduleName) {
  int index = FindModule(NormaliseModuleName(moduleName));
  return index < 0 ? 0 : State().loadCounts[index].load();
}

void PlatformSetTestExports(const char* moduleName, const PLATFORM_EXPORT_LIST* exports) {
  const std::string n = NormaliseModuleName(moduleName);
  RegistryState& st = State();
  std::lock_guard<std::mutex> g(st.lock);
  if (!exports) {
    st.testExports.erase(n);
    return;
  }
  st.testExports[n] = exports;
  if (FindModule(n) >= 0) return;
  for (const PLATFORM_MODULE& m : st.testModules) {
    if (Lower(m.name) == n) return;
  }
  st.testModuleNames.push_back(n);
  st.testModules.push_back(PLATFORM_MODULE{st.testModuleNames.back().c_str(), {}});
}

namespace {
std::atomic<bool> Direct3D11ByDefault{true};
std::atomic<bool> Direct3D9ByDefault{true};

bool SwitchedOff(const char* variable) {
  const char* off = std::getenv(variable);
  return off && *off && std::string(off) != "0";
}
}  // namespace

// ZARV_NO_DIRECT3D11 (set to anything but "0") takes them away for a whole process tree: the tests set it, so
// that the game runs they start draw in software as their expected results were made.
bool PlatformDirect3D11Present() {
  if (SwitchedOff("ZARV_NO_DIRECT3D11")) return false;
  return Direct3D11ByDefault.load();
}
void PlatformSetDirect3D11ByDefault(bool present) { Direct3D11ByDefault.store(present); }

// ZARV_NO_DIRECT3D9 likewise takes "d3d9.dll" away, so that a start without Direct3D 11 draws in software.
bool PlatformDirect3D9Present() {
  if (SwitchedOff("ZARV_NO_DIRECT3D9")) return false;
  return Direct3D9ByDefault.load();
}
void PlatformSetDirect3D9ByDefault(bool present) { Direct3D9ByDefault.store(present); }

void PlatformUseDirect3D11Shim(bool use) {
  PlatformSetTestExports("d3d11.dll", use ? &D3D11DeviceExports : nullptr);
  PlatformSetTestExports("dxgi.dll", use ? &DxgiFactoryExports : nullptr);
}

void PlatformUseDirect3D9Shim(bool use) { PlatformSetTestExports("d3d9.dll", use ? &D3D9Exports : nullptr); }
