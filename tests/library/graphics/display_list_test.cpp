// The display list: monitors counted and described one by one (their display DC's figures, their DPI), display
// devices matched to monitors by name for their modes (a device without a monitor passed over), the log lines
// of the enumeration, and the single record of a system too old to list its monitors.
#include "library/window/window_test_support.h"

#include "library/core/log.h"
#include "library/core/winapi_table.h"
#include "library/graphics/screen_settings.h"
#include "library/window/graphics_settings.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_shcore.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

template <typename F>
PLATFORM_EXPORT DisplayFake(const char* name, F function) {
  return PLATFORM_EXPORT{name, reinterpret_cast<FARPROC>(function)};
}

// Two monitors, the secondary one enumerated first; three display devices, the first of which shows no monitor
// and the other two in the reverse order of their monitors.
const HMONITOR kSecondMonitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x4D02));
const HMONITOR kFirstMonitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x4D01));
const HDC kFirstDc = reinterpret_cast<HDC>(static_cast<uintptr_t>(0xDC01));
const HDC kSecondDc = reinterpret_cast<HDC>(static_cast<uintptr_t>(0xDC02));

struct DISPLAY_FAKE_CALLS {
  int deviceCalls = 0;
  int monitorWalks = 0;
  std::vector<std::u16string> dcNames;     // CreateDCW's driver names
  std::vector<HDC> deletedDcs;
  std::vector<std::u16string> modeNames;   // EnumDisplaySettingsW's device names (each once), "(null)" for none
};
DISPLAY_FAKE_CALLS DisplayCalls;

BOOL FakeEnumDisplayMonitors(HDC, const RECT*, MONITORENUMPROC callback, LPARAM data) {
  ++DisplayCalls.monitorWalks;
  RECT second{1920, 0, 3200, 1024}, first{0, 0, 1920, 1080};
  if (callback(kSecondMonitor, nullptr, &second, data)) callback(kFirstMonitor, nullptr, &first, data);
  return 1;
}

BOOL FakeGetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  const bool first = monitor == kFirstMonitor;
  if (!first && monitor != kSecondMonitor) return 0;
  info->rcMonitor = first ? RECT{0, 0, 1920, 1080} : RECT{1920, 0, 3200, 1024};
  info->rcWork = info->rcMonitor;
  info->dwFlags = first ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    std::u16string name = first ? u"\\\\.\\DISPLAY1" : u"\\\\.\\DISPLAY2";
    std::copy(name.c_str(), name.c_str() + name.size() + 1, static_cast<MONITORINFOEXW*>(info)->szDevice);
  }
  return 1;
}

BOOL FakeEnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* out, DWORD) {
  ++DisplayCalls.deviceCalls;
  const char16_t* names[] = {u"\\\\.\\DISPLAY9", u"\\\\.\\DISPLAY1", u"\\\\.\\DISPLAY2"};
  if (device || index >= std::size(names) || out->cb != sizeof(DISPLAY_DEVICEW)) return 0;
  *out = DISPLAY_DEVICEW{};
  out->cb = sizeof(DISPLAY_DEVICEW);
  std::u16string name = names[index];
  std::copy(name.c_str(), name.c_str() + name.size() + 1, out->DeviceName);
  out->StateFlags = index == 0 ? 0 : DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
  if (index == 1) out->StateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
  return 1;
}

BOOL FakeEnumDisplaySettingsW(LPCWSTR device, DWORD index, DEVMODEW* mode) {
  const std::u16string name = device ? device : u"(null)";
  auto& names = DisplayCalls.modeNames;
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  std::vector<DISPLAY_MODE> modes;
  if (name == u"\\\\.\\DISPLAY1" || name == u"(null)") {
    // A repeated mode and one of 8 bits per pixel, which the list leaves out.
    modes = {{1920, 1080, 32, 60}, {640, 480, 8, 60}, {1920, 1080, 32, 60}, {1280, 720, 16, 75}};
  } else if (name == u"\\\\.\\DISPLAY2") {
    modes = {{1280, 1024, 32, 60}};
  } else if (name == u"\\\\.\\DISPLAY9") {
    modes = {{320, 200, 32, 70}};
  }
  if (index >= modes.size()) return 0;
  mode->dmBitsPerPel = static_cast<DWORD>(modes[index].colorBits);
  mode->dmPelsWidth = static_cast<DWORD>(modes[index].width);
  mode->dmPelsHeight = static_cast<DWORD>(modes[index].height);
  mode->dmDisplayFrequency = static_cast<DWORD>(modes[index].refreshRate);
  return 1;
}

HDC FakeCreateDCW(LPCWSTR driver, LPCWSTR, LPCWSTR, const DEVMODEW*) {
  const std::u16string name = driver ? driver : u"";
  DisplayCalls.dcNames.push_back(name);
  return name == u"\\\\.\\DISPLAY1" ? kFirstDc : name == u"\\\\.\\DISPLAY2" ? kSecondDc : nullptr;
}

// The first display answers like a display scaled by the system (its current size below the desktop's) with 16
// bits on two planes; the second tells no desktop size.
int FakeGetDeviceCaps(HDC dc, int index) {
  if (dc != kFirstDc && dc != kSecondDc) return win::GetDeviceCaps(dc, index);
  const bool first = dc == kFirstDc;
  switch (index) {
    case HORZRES: return first ? 1600 : 1280;
    case VERTRES: return first ? 900 : 1024;
    case DESKTOPHORZRES: return first ? 1920 : 0;
    case DESKTOPVERTRES: return first ? 1080 : 0;
    case BITSPIXEL: return first ? 16 : 32;
    case PLANES: return first ? 2 : 1;
    case VREFRESH: return first ? 75 : 60;
    default: return 0;
  }
}

BOOL FakeDeleteDC(HDC dc) {
  if (dc != kFirstDc && dc != kSecondDc) return win::DeleteDC(dc);
  DisplayCalls.deletedDcs.push_back(dc);
  return 1;
}

HRESULT FakeGetDpiForMonitor(HMONITOR monitor, int, UINT* dpiX, UINT* dpiY) {
  *dpiX = *dpiY = monitor == kFirstMonitor ? 96 : 144;
  return S_OK;
}

// An old system outside the NT line (a 4.10 version).
BOOL FakeOldGetVersionExA(OSVERSIONINFOA* info) {
  info->dwMajorVersion = 4;
  info->dwMinorVersion = 10;
  info->dwPlatformId = 1;
  return 1;
}

const PLATFORM_EXPORT kUserFakes[] = {DisplayFake("EnumDisplayMonitors", &FakeEnumDisplayMonitors),
                                      DisplayFake("GetMonitorInfoW", &FakeGetMonitorInfoW),
                                      DisplayFake("EnumDisplayDevicesW", &FakeEnumDisplayDevicesW),
                                      DisplayFake("EnumDisplaySettingsW", &FakeEnumDisplaySettingsW)};
const PLATFORM_EXPORT_LIST kUserFakeList{kUserFakes, std::size(kUserFakes)};
const PLATFORM_EXPORT kGdiFakes[] = {DisplayFake("CreateDCW", &FakeCreateDCW),
                                     DisplayFake("GetDeviceCaps", &FakeGetDeviceCaps),
                                     DisplayFake("DeleteDC", &FakeDeleteDC)};
const PLATFORM_EXPORT_LIST kGdiFakeList{kGdiFakes, std::size(kGdiFakes)};
const PLATFORM_EXPORT kShcoreFakes[] = {DisplayFake("GetDpiForMonitor", &FakeGetDpiForMonitor)};
const PLATFORM_EXPORT_LIST kShcoreFakeList{kShcoreFakes, std::size(kShcoreFakes)};
const PLATFORM_EXPORT kOldKernelFakes[] = {DisplayFake("GetVersionExA", &FakeOldGetVersionExA)};
const PLATFORM_EXPORT_LIST kOldKernelFakeList{kOldKernelFakes, std::size(kOldKernelFakes)};

class DisplayList : public WindowWorld {
 protected:
  void SetUp() override {
    WindowWorld::SetUp();
    DisplayCalls = DISPLAY_FAKE_CALLS{};
    PlatformSetTestExports("User32.dll", &kUserFakeList);
    PlatformSetTestExports("gdi32.dll", &kGdiFakeList);
    PlatformSetTestExports("shcore.dll", &kShcoreFakeList);
    WinAPI_FreeAll();
  }
  void TearDown() override {
    for (const char* module : {"User32.dll", "gdi32.dll", "shcore.dll", "kernel32.dll"}) {
      PlatformSetTestExports(module, nullptr);
    }
    Graphics_FreeDisplayList();
    WinAPI_FreeAll();
    WindowWorld::TearDown();
  }
  // The log's lines from the enumeration's first to its last, as written.
  std::vector<std::string> EnumerationLines() const {
    const std::vector<std::string> lines = LogLines();
    const int from = FindLine("ディスプレイ情報のセットアップ開始");
    const int to = FindLine("ディスプレイ情報のセットアップ完了");
    if (from < 0 || to < from) return lines;
    return std::vector<std::string>(lines.begin() + from, lines.begin() + to + 1);
  }
};

bool SameModes(const std::vector<DISPLAY_MODE>& a, const std::vector<DISPLAY_MODE>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].colorBits != b[i].colorBits ||
        a[i].refreshRate != b[i].refreshRate) {
      return false;
    }
  }
  return true;
}

TEST_F(DisplayList, MonitorsAreDescribedByTheirDisplayDcsAndGetTheModesOfTheDeviceOfTheirName) {
  ASSERT_EQ(Graphics_EnumerateDisplays(), 0);
  ASSERT_EQ(GraphicsSettings.displays.size(), 2u);
  ASSERT_EQ(GraphicsSettings.displayModes.size(), 2u);

  struct Expected {
    const char16_t* name;
    HMONITOR monitor;
    RECT rect;
    int width, height, desktopWidth, desktopHeight, bits, refresh, dpi, primary;
    std::vector<DISPLAY_MODE> modes;
  } expected[] = {
      // No desktop size told: the current size stands for it.
      {u"\\\\.\\DISPLAY2", kSecondMonitor, {1920, 0, 3200, 1024}, 1280, 1024, 1280, 1024, 32, 60, 144, 0,
       {{1280, 1024, 32, 60}}},
      // 16 bits per pixel on 2 planes make 32.
      {u"\\\\.\\DISPLAY1", kFirstMonitor, {0, 0, 1920, 1080}, 1600, 900, 1920, 1080, 32, 75, 96, 1,
       {{1920, 1080, 32, 60}, {1280, 720, 16, 75}}},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const DISPLAY_INFO& d = GraphicsSettings.displays[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(std::u16string(d.deviceName), e.name);
    EXPECT_EQ(d.monitor, e.monitor);
    EXPECT_TRUE(d.desktopRect.left == e.rect.left && d.desktopRect.top == e.rect.top &&
                d.desktopRect.right == e.rect.right && d.desktopRect.bottom == e.rect.bottom);
    EXPECT_EQ(d.changedWidth, e.width);
    EXPECT_EQ(d.changedHeight, e.height);
    EXPECT_EQ(d.desktopWidth, e.desktopWidth);
    EXPECT_EQ(d.desktopHeight, e.desktopHeight);
    EXPECT_EQ(d.colorBits, e.bits);
    EXPECT_EQ(d.refreshRate, e.refresh);
    EXPECT_EQ(d.dpiX, e.dpi);
    EXPECT_EQ(d.dpiY, e.dpi);
    EXPECT_EQ(d.primary, e.primary);
    EXPECT_TRUE(SameModes(GraphicsSettings.displayModes[i], e.modes));
  }
  EXPECT_EQ(GraphicsSettings.primaryDisplayIndex, 1);

  // Each monitor's DC was made on its name and deleted; the device without a monitor had its modes never read.
  EXPECT_EQ(DisplayCalls.dcNames, (std::vector<std::u16string>{u"\\\\.\\DISPLAY2", u"\\\\.\\DISPLAY1"}));
  EXPECT_EQ(DisplayCalls.deletedDcs, (std::vector<HDC>{kSecondDc, kFirstDc}));
  EXPECT_EQ(DisplayCalls.modeNames, (std::vector<std::u16string>{u"\\\\.\\DISPLAY1", u"\\\\.\\DISPLAY2"}));

  EXPECT_EQ(EnumerationLines(), (std::vector<std::string>{
                                    "ディスプレイ情報のセットアップ開始",
                                    "\tモニターの数：2  ディスプレイデバイスの数：3",
                                    "\tNo.0  モニター名：\\\\.\\DISPLAY2　1280x1024　32bit　60Hz  144x144dpi",
                                    "\tNo.1  モニター名：\\\\.\\DISPLAY1　1920x1080　32bit　75Hz  96x96dpi",
                                    "ディスプレイ情報のセットアップ完了",
                                }));

  // Full screen in mode 0 takes the primary display's current size (its DC's, not its desktop's).
  ASSERT_EQ(SetScreenModeParams(640, 480, 32, 0), 0);
  DISPLAY_MODE chosen{};
  ASSERT_EQ(Graphics_SelectFullScreenDisplayMode(&chosen), 0);
  EXPECT_EQ(chosen.width, 1600);
  EXPECT_EQ(chosen.height, 900);
  EXPECT_EQ(chosen.colorBits, 32);
  EXPECT_EQ(chosen.refreshRate, 75);

  // The list is kept: a second query enumerates nothing.
  const int walks = DisplayCalls.monitorWalks;
  EXPECT_EQ(GetDisplayCount(), 2);
  EXPECT_EQ(DisplayCalls.monitorWalks, walks);
}

TEST_F(DisplayList, WithoutMonitorListsTheScreenDcMakesTheOneRecord) {
  struct Case {
    const char* label;
    bool hideVersion;  // no version query at all; else the version of a system outside the NT line
  } cases[] = {{"old system", false}, {"no version query", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Graphics_FreeDisplayList();
    LogResetForTest();
    DisplayCalls = DISPLAY_FAKE_CALLS{};
    if (c.hideVersion) {
      PlatformSetTestExports("kernel32.dll", nullptr);
      PlatformHideFunction("kernel32.dll", "GetVersionExA", true);
    } else {
      PlatformSetTestExports("kernel32.dll", &kOldKernelFakeList);
    }
    WinAPI_FreeAll();

    ASSERT_EQ(Graphics_EnumerateDisplays(), 0);
    ASSERT_EQ(GraphicsSettings.displays.size(), 1u);
    HDC screen = win::GetDC(nullptr);
    const int width = win::GetDeviceCaps(screen, HORZRES), height = win::GetDeviceCaps(screen, VERTRES);
    const int bits = win::GetDeviceCaps(screen, BITSPIXEL) * win::GetDeviceCaps(screen, PLANES);
    const int refresh = win::GetDeviceCaps(screen, VREFRESH);
    win::ReleaseDC(nullptr, screen);
    const DISPLAY_INFO& d = GraphicsSettings.displays[0];
    EXPECT_EQ(std::u16string(d.deviceName), u"DISPLAY");
    EXPECT_EQ(d.primary, 1);
    EXPECT_EQ(d.changedWidth, width);
    EXPECT_EQ(d.desktopWidth, width);
    EXPECT_EQ(d.desktopHeight, height);
    EXPECT_TRUE(d.desktopRect.left == 0 && d.desktopRect.top == 0 && d.desktopRect.right == width &&
                d.desktopRect.bottom == height);
    EXPECT_EQ(d.colorBits, bits);
    EXPECT_EQ(d.refreshRate, refresh);
    EXPECT_EQ(GraphicsSettings.primaryDisplayIndex, 0);
    // The modes are the system's own, asked for without a device name.
    EXPECT_EQ(DisplayCalls.modeNames, std::vector<std::u16string>{u"(null)"});
    EXPECT_TRUE(SameModes(GraphicsSettings.displayModes[0], {{1920, 1080, 32, 60}, {1280, 720, 16, 75}}));
    // Neither monitors nor devices nor display DCs were asked for.
    EXPECT_EQ(DisplayCalls.monitorWalks, 0);
    EXPECT_EQ(DisplayCalls.deviceCalls, 0);
    EXPECT_TRUE(DisplayCalls.dcNames.empty());

    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    EXPECT_EQ(EnumerationLines(), (std::vector<std::string>{
                                      "ディスプレイ情報のセットアップ開始",
                                      "\tモニターの数：1  ディスプレイデバイスの数：1",
                                      "\tNo.0  モニター名：DISPLAY　" + size + "　" + std::to_string(bits) + "bit　" +
                                          std::to_string(refresh) + "Hz",
                                      "ディスプレイ情報のセットアップ完了",
                                  }));
    PlatformUnhideAll();
  }
}

}  // namespace
