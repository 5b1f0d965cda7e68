// The function table's wrappers on a system without wide calls: string arguments go to the narrow forms
// converted, string results come back converted, and the library's own code stands in where it has one.
#include "library/core/char_code.h"
#include "library/core/winapi_system.h"
#include "library/core/winapi_table.h"
#include "library/core/winapi_user.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

template <typename F>
PLATFORM_EXPORT Export(const char* name, F function) {
  return PLATFORM_EXPORT{name, reinterpret_cast<FARPROC>(function)};
}

const char* const kModulesWithFakes[] = {"kernel32.dll", "advapi32.dll", "User32.dll", "shell32.dll"};

class NarrowFallbackTest : public testing::Test {
 protected:
  void SetUp() override {
    PlatformUnhideAll();
    WinAPI_FreeAll();
    StoreNarrowTextEncoding(TEXT_ENCODING_UTF8);
    // Without the wide current-directory call the table finds no wide calls.
    PlatformHideFunction("kernel32.dll", "GetCurrentDirectoryW", true);
  }
  void TearDown() override {
    for (const char* module : kModulesWithFakes) PlatformSetTestExports(module, nullptr);
    PlatformUnhideAll();
    WinAPI_FreeAll();
  }
  // Loads the table after the test has set up its fakes and hidden functions.
  void Load() {
    WinAPI_FreeAll();
    WinAPI_EnsureLoaded();
    ASSERT_EQ(WinAPI.wideSupported, 0);
  }
};

LRESULT PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::DefWindowProcW(window, message, wParam, lParam);
}

// The window calls reach the platform's narrow forms, and what those stored is what the wide texts said.
TEST_F(NarrowFallbackTest, WindowCallsGoThroughTheNarrowFormsWithTheirTextsConverted) {
  for (const char* wide : {"RegisterClassExW", "UnregisterClassW", "CreateWindowExW", "FindWindowW", "SetWindowTextW",
                           "SetWindowLongW", "GetWindowLongW"}) {
    PlatformHideFunction("User32.dll", wide, true);
  }
  Load();
  const char16_t* className = u"ゲーム窓";
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = 48;
  windowClass.lpfnWndProc = PlainProcedure;
  windowClass.lpszClassName = className;
  ASSERT_NE(WinAPI_RegisterClassExW(&windowClass), 0);
  HWND window = WinAPI_CreateWindowExW(0, className, u"タイトル", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr,
                                       nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(win::FindWindowW(className, u"タイトル"), window);
  EXPECT_EQ(WinAPI_FindWindowW(className, nullptr), window);
  EXPECT_EQ(WinAPI_FindWindowW(u"ゲーム窓2", nullptr), nullptr);

  // A title of 200 units takes 200 x 6 + 16 = 1,216 bytes from the tracked allocator.
  std::u16string title(200, u'題');
  WinAPI_LastArgumentBuffer = {};
  EXPECT_EQ(WinAPI_SetWindowTextW(window, title.c_str()), 1);
  EXPECT_EQ(WinAPI_LastArgumentBuffer.bytes, 1216u);
  EXPECT_TRUE(WinAPI_LastArgumentBuffer.fromTrackedMemory);
  EXPECT_EQ(win::FindWindowW(nullptr, title.c_str()), window);

  WinAPI_SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(WS_EX_TOOLWINDOW));
  EXPECT_EQ(static_cast<DWORD>(WinAPI_GetWindowLongW(window, GWL_EXSTYLE)), WS_EX_TOOLWINDOW);

  EXPECT_EQ(WinAPI_UnregisterClassW(className, nullptr), 0);  // its window still lives
  win::DestroyWindow(window);
  EXPECT_EQ(WinAPI_UnregisterClassW(className, nullptr), 1);
  EXPECT_EQ(WinAPI_UnregisterClassW(className, nullptr), 0);
}

TEST_F(NarrowFallbackTest, MonitorDisplayDeviceAndDisplayModeResultsComeBackWide) {
  PlatformHideFunction("User32.dll", "GetMonitorInfoW", true);
  PlatformHideFunction("User32.dll", "EnumDisplaySettingsW", true);
  PlatformHideFunction("User32.dll", "EnumDisplayDevicesW", true);
  PlatformHideFunction("gdi32.dll", "CreateDCW", true);
  Load();
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  ASSERT_EQ(WinAPI_GetMonitorInfoW(win::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info), 1);
  EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY1");
  EXPECT_EQ(info.dwFlags & MONITORINFOF_PRIMARY, MONITORINFOF_PRIMARY);
  DEVMODEW mode{};
  ASSERT_EQ(WinAPI_EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode), 1);
  EXPECT_EQ(static_cast<LONG>(mode.dmPelsWidth), info.rcMonitor.right - info.rcMonitor.left);
  EXPECT_EQ(WinAPI_EnumDisplaySettingsW(u"\\\\.\\DISPLAY99", ENUM_CURRENT_SETTINGS, &mode), 0);

  // The display device of the monitor's name, and a display DC made on that name.
  DISPLAY_DEVICEW device{};
  device.cb = sizeof(device);
  ASSERT_EQ(WinAPI_EnumDisplayDevicesW(nullptr, 0, &device, 0), 1);
  EXPECT_EQ(std::u16string(device.DeviceName), std::u16string(info.szDevice));
  EXPECT_NE(device.DeviceString[0], 0);
  EXPECT_EQ(device.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE);
  EXPECT_EQ(WinAPI_EnumDisplayDevicesW(nullptr, 99, &device, 0), 0);
  HDC dc = WinAPI_CreateDCW(info.szDevice, nullptr, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(win::GetDeviceCaps(dc, HORZRES), info.rcMonitor.right - info.rcMonitor.left);
  EXPECT_EQ(win::DeleteDC(dc), 1);
  EXPECT_EQ(WinAPI_CreateDCW(u"\\\\.\\DISPLAY99", nullptr, nullptr, nullptr), nullptr);
  EXPECT_NE(WinAPI_GetModuleHandleW(nullptr), nullptr);
  EXPECT_NE(WinAPI_GetModuleHandleW(u"KERNEL32"), nullptr);
  EXPECT_EQ(WinAPI_GetModuleHandleW(u"ない.dll"), nullptr);
}

// Fonts and texts through the narrow forms come out as through the wide ones: the same font, the same
// measures, the same glyph bitmaps and the same drawn pixels.
class NarrowFontTest : public NarrowFallbackTest {
 protected:
  void SetUp() override {
    NarrowFallbackTest::SetUp();
    for (const char* wide :
         {"CreateFontW", "GetTextMetricsW", "GetTextExtentPoint32W", "TextOutW", "GetGlyphOutlineW"}) {
      PlatformHideFunction("gdi32.dll", wide, true);
    }
    Load();
    narrowFont_ = WinAPI_CreateFontW(-20, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0,
                                     kFace);
    wideFont_ = win::CreateFontW(-20, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, kFace);
    ASSERT_NE(narrowFont_, nullptr);
    ASSERT_NE(wideFont_, nullptr);
    narrowDc_ = win::CreateCompatibleDC(nullptr);
    wideDc_ = win::CreateCompatibleDC(nullptr);
    win::SelectObject(narrowDc_, narrowFont_);
    win::SelectObject(wideDc_, wideFont_);
  }
  void TearDown() override {
    win::DeleteDC(narrowDc_);
    win::DeleteDC(wideDc_);
    win::DeleteObject(narrowFont_);
    win::DeleteObject(wideFont_);
    NarrowFallbackTest::TearDown();
  }
  static constexpr const char16_t* kFace = u"ＭＳ ゴシック";
  HFONT narrowFont_ = nullptr, wideFont_ = nullptr;
  HDC narrowDc_ = nullptr, wideDc_ = nullptr;
};

TEST_F(NarrowFontTest, AFontMadeThroughTheNarrowFormsMeasuresAsTheWideOne) {
  // The face name came through the narrow format whole.
  LOGFONTW asked{};
  ASSERT_EQ(win::GetObjectW(narrowFont_, sizeof(asked), &asked), static_cast<int>(sizeof(asked)));
  EXPECT_EQ(std::u16string(asked.lfFaceName), kFace);

  TEXTMETRICW narrowMetrics{}, wideMetrics{};
  ASSERT_EQ(WinAPI_GetTextMetricsW(narrowDc_, &narrowMetrics), 1);
  ASSERT_EQ(win::GetTextMetricsW(wideDc_, &wideMetrics), 1);
  EXPECT_EQ(narrowMetrics.tmHeight, wideMetrics.tmHeight);
  EXPECT_EQ(narrowMetrics.tmAscent, wideMetrics.tmAscent);
  EXPECT_EQ(narrowMetrics.tmDescent, wideMetrics.tmDescent);
  EXPECT_EQ(narrowMetrics.tmInternalLeading, wideMetrics.tmInternalLeading);
  EXPECT_EQ(narrowMetrics.tmExternalLeading, wideMetrics.tmExternalLeading);
  EXPECT_EQ(narrowMetrics.tmAveCharWidth, wideMetrics.tmAveCharWidth);
  EXPECT_EQ(narrowMetrics.tmMaxCharWidth, wideMetrics.tmMaxCharWidth);
  EXPECT_EQ(narrowMetrics.tmWeight, wideMetrics.tmWeight);
  EXPECT_EQ(narrowMetrics.tmPitchAndFamily, wideMetrics.tmPitchAndFamily);
  EXPECT_EQ(narrowMetrics.tmCharSet, SHIFTJIS_CHARSET);
  // The narrow record's characters are bytes: the last one is 0xFF whatever the font covers.
  EXPECT_EQ(narrowMetrics.tmFirstChar, wideMetrics.tmFirstChar);
  EXPECT_EQ(narrowMetrics.tmLastChar, 0xFF);

  // Texts are measured by their units, not by their narrow bytes: a part of a text as well as the whole.
  const std::u16string text = u"ゲームの文字Abc 𠮷!";
  struct Part {
    int units;
  } parts[] = {{static_cast<int>(text.size())}, {3}, {0}};
  for (const Part& part : parts) {
    SCOPED_TRACE(part.units);
    SIZE narrowSize{-1, -1}, wideSize{-1, -1};
    ASSERT_EQ(WinAPI_GetTextExtentPoint32W(narrowDc_, text.c_str(), part.units, &narrowSize), 1);
    ASSERT_EQ(win::GetTextExtentPoint32W(wideDc_, text.c_str(), part.units, &wideSize), 1);
    EXPECT_EQ(narrowSize.cx, wideSize.cx);
    EXPECT_EQ(narrowSize.cy, wideSize.cy);
    if (part.units > 0) {
      EXPECT_GT(narrowSize.cx, 0);
    }
  }
  // A text of 200 units takes its narrow bytes from the tracked allocator (200 x 6 + 16).
  const std::u16string longText = u"ゲーム" + std::u16string(197, u'ー');
  SIZE size{}, wideSize{};
  WinAPI_LastArgumentBuffer = {};
  ASSERT_EQ(WinAPI_GetTextExtentPoint32W(narrowDc_, longText.c_str(), 200, &size), 1);
  EXPECT_EQ(WinAPI_LastArgumentBuffer.bytes, 1216u);
  EXPECT_TRUE(WinAPI_LastArgumentBuffer.fromTrackedMemory);
  ASSERT_EQ(win::GetTextExtentPoint32W(wideDc_, longText.c_str(), 200, &wideSize), 1);
  EXPECT_EQ(size.cx, wideSize.cx);
  EXPECT_EQ(WinAPI_GetTextExtentPoint32W(narrowDc_, nullptr, 2, &size), 0);
  EXPECT_EQ(WinAPI_GetTextExtentPoint32W(narrowDc_, text.c_str(), -1, &size), 0);
}

TEST_F(NarrowFontTest, GlyphsAndDrawnTextsThroughTheNarrowFormsAreTheWideOnes) {
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  struct GlyphCase {
    UINT character;
    UINT format;
  } glyphs[] = {{u'あ', GGO_GRAY8_BITMAP},
                {u'A', GGO_BITMAP},
                {u'漢', GGO_GRAY4_BITMAP},
                {36, GGO_GRAY8_BITMAP | GGO_GLYPH_INDEX}};  // a glyph index passes as it is
  for (const GlyphCase& g : glyphs) {
    SCOPED_TRACE(g.character);
    GLYPHMETRICS narrowMetrics{}, wideMetrics{};
    const DWORD narrowBytes = WinAPI_GetGlyphOutlineW(narrowDc_, g.character, g.format, &narrowMetrics, 0, nullptr,
                                                      &identity);
    const DWORD wideBytes = win::GetGlyphOutlineW(wideDc_, g.character, g.format, &wideMetrics, 0, nullptr, &identity);
    ASSERT_NE(wideBytes, GDI_ERROR);
    ASSERT_GT(wideBytes, 0u);
    ASSERT_EQ(narrowBytes, wideBytes);
    EXPECT_EQ(narrowMetrics.gmBlackBoxX, wideMetrics.gmBlackBoxX);
    EXPECT_EQ(narrowMetrics.gmBlackBoxY, wideMetrics.gmBlackBoxY);
    EXPECT_EQ(narrowMetrics.gmCellIncX, wideMetrics.gmCellIncX);
    std::vector<uint8_t> narrowBits(narrowBytes), wideBits(wideBytes);
    ASSERT_EQ(WinAPI_GetGlyphOutlineW(narrowDc_, g.character, g.format, &narrowMetrics, narrowBytes, narrowBits.data(),
                                      &identity),
              narrowBytes);
    ASSERT_EQ(
        win::GetGlyphOutlineW(wideDc_, g.character, g.format, &wideMetrics, wideBytes, wideBits.data(), &identity),
        wideBytes);
    EXPECT_EQ(narrowBits, wideBits);
  }
  // A lone surrogate is no character of the narrow format.
  GLYPHMETRICS metrics{};
  EXPECT_EQ(WinAPI_GetGlyphOutlineW(narrowDc_, 0xD800, GGO_METRICS, &metrics, 0, nullptr, &identity), GDI_ERROR);

  // The same text drawn both ways into 8-bit sections gives the same pixels: all of the text, whose narrow bytes
  // outnumber its units.
  const std::u16string text = u"あAゲ";
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 96;
  bmi.bmiHeader.biHeight = -32;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 8;
  void* narrowPixels = nullptr;
  void* widePixels = nullptr;
  HBITMAP narrowBitmap = win::CreateDIBSection(narrowDc_, &bmi, DIB_RGB_COLORS, &narrowPixels, nullptr, 0);
  HBITMAP wideBitmap = win::CreateDIBSection(wideDc_, &bmi, DIB_RGB_COLORS, &widePixels, nullptr, 0);
  ASSERT_NE(narrowBitmap, nullptr);
  ASSERT_NE(wideBitmap, nullptr);
  for (HDC dc : {narrowDc_, wideDc_}) {
    win::SelectObject(dc, dc == narrowDc_ ? narrowBitmap : wideBitmap);
    win::SetTextColor(dc, 0xFFFFFF);
    win::SetBkColor(dc, 0);
  }
  ASSERT_EQ(WinAPI_TextOutW(narrowDc_, 2, 4, text.c_str(), static_cast<int>(text.size())), 1);
  ASSERT_EQ(win::TextOutW(wideDc_, 2, 4, text.c_str(), static_cast<int>(text.size())), 1);
  const size_t bytes = 96 * 32;
  const auto* a = static_cast<const uint8_t*>(narrowPixels);
  const auto* b = static_cast<const uint8_t*>(widePixels);
  EXPECT_TRUE(std::equal(a, a + bytes, b));
  EXPECT_TRUE(std::any_of(a, a + bytes, [](uint8_t v) { return v == 255; }));
  win::DeleteObject(narrowBitmap);
  win::DeleteObject(wideBitmap);
}

// ---- Fakes of narrow forms this platform does not offer (and of its version, for an older system's) ----

DWORD versionSizeSeen = 0;
BOOL FakeGetVersionExA(OSVERSIONINFOA* info) {
  versionSizeSeen = info->dwOSVersionInfoSize;
  if (info->dwOSVersionInfoSize != 148) return 0;  // as Windows: only the sizes of its records
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = 2;
  std::strcpy(info->szCSDVersion, "サービス パック 3");
  return 1;
}

// The registry: one key with one subkey, a text value, a list value and a number.
std::string subKeySeen;
const HKEY kOpened = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x5151));
LONG FakeRegOpenKeyExA(HKEY, LPCSTR subKey, DWORD, DWORD, HKEY* result) {
  subKeySeen = subKey;
  *result = kOpened;
  return ERROR_SUCCESS;
}
LONG FakeRegEnumKeyA(HKEY, DWORD index, LPSTR name, DWORD nameBytes) {
  const char* names[] = {"ドライバ", "Zz"};
  if (index >= 2) return 259;  // no more items
  if (std::strlen(names[index]) + 1 > nameBytes) return static_cast<LONG>(ERROR_MORE_DATA);
  std::strcpy(name, names[index]);
  return ERROR_SUCCESS;
}
LONG FakeRegQueryValueExA(HKEY, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataBytes) {
  static const char path[] = "C:\\ドライバ\\asio.dll";        // REG_SZ with its terminator
  static const char list[] = "a\0\xC3\xBC\0";                   // REG_MULTI_SZ "a", "ü" and the final zero
  static const BYTE number[] = {0x78, 0x56, 0x34, 0x12};        // REG_DWORD
  const std::string name = valueName ? valueName : "";
  const void* value = name == "path" ? static_cast<const void*>(path)
                      : name == "list" ? static_cast<const void*>(list)
                                       : static_cast<const void*>(number);
  const DWORD bytes = name == "path" ? sizeof(path) : name == "list" ? sizeof(list) : sizeof(number);
  if (type) *type = name == "path" ? REG_SZ : name == "list" ? REG_MULTI_SZ : 4;
  if (!dataBytes) return ERROR_SUCCESS;
  const DWORD room = *dataBytes;
  *dataBytes = bytes;
  if (!data) return ERROR_SUCCESS;
  if (room < bytes) return static_cast<LONG>(ERROR_MORE_DATA);
  std::memcpy(data, value, bytes);
  return ERROR_SUCCESS;
}

// Dropped files: one file.
UINT FakeDragQueryFileA(HDROP, UINT index, LPSTR file, UINT fileBytes) {
  static const char name[] = "ファイル.txt";
  if (index == 0xFFFFFFFFu) return 1;
  if (index != 0) return 0;
  if (!file) return sizeof(name) - 1;
  std::snprintf(file, fileBytes, "%s", name);
  return static_cast<UINT>(std::strlen(file));
}

// A menu item with a text, and one with a bitmap.
BOOL FakeGetMenuItemInfoA(HMENU, UINT item, BOOL, MENUITEMINFOA* info) {
  static const char text[] = "開く(&O)";
  info->wID = 100 + item;
  if (item == 1) {
    info->fType = MFT_BITMAP;
    info->dwTypeData = reinterpret_cast<LPSTR>(static_cast<uintptr_t>(0xB17));
    return 1;
  }
  info->fType = MFT_STRING;
  if (info->dwTypeData && info->cch > 0) std::snprintf(info->dwTypeData, info->cch, "%s", text);
  info->cch = sizeof(text) - 1;
  return 1;
}

MSG* acceleratorMessageSeen = nullptr;
int FakeTranslateAcceleratorA(HWND, HACCEL, MSG* message) {
  acceleratorMessageSeen = message;
  return 7;
}

DWORD FakeCharLowerBuffW(LPWSTR, DWORD) { return 12345; }

const PLATFORM_EXPORT kKernelFakes[] = {Export("GetVersionExA", &FakeGetVersionExA)};
const PLATFORM_EXPORT_LIST kKernelFakeList{kKernelFakes, std::size(kKernelFakes)};
const PLATFORM_EXPORT kAdvapiFakes[] = {Export("RegOpenKeyExA", &FakeRegOpenKeyExA),
                                        Export("RegEnumKeyA", &FakeRegEnumKeyA),
                                        Export("RegQueryValueExA", &FakeRegQueryValueExA)};
const PLATFORM_EXPORT_LIST kAdvapiFakeList{kAdvapiFakes, std::size(kAdvapiFakes)};
const PLATFORM_EXPORT kShellFakes[] = {Export("DragQueryFileA", &FakeDragQueryFileA)};
const PLATFORM_EXPORT_LIST kShellFakeList{kShellFakes, std::size(kShellFakes)};
const PLATFORM_EXPORT kUserFakes[] = {Export("GetMenuItemInfoA", &FakeGetMenuItemInfoA),
                                      Export("TranslateAcceleratorA", &FakeTranslateAcceleratorA),
                                      Export("CharLowerBuffW", &FakeCharLowerBuffW)};
const PLATFORM_EXPORT_LIST kUserFakeList{kUserFakes, std::size(kUserFakes)};

class NarrowFakesTest : public NarrowFallbackTest {
 protected:
  void SetUp() override {
    NarrowFallbackTest::SetUp();
    PlatformSetTestExports("kernel32.dll", &kKernelFakeList);
    PlatformSetTestExports("advapi32.dll", &kAdvapiFakeList);
    PlatformSetTestExports("shell32.dll", &kShellFakeList);
    PlatformSetTestExports("User32.dll", &kUserFakeList);
    Load();
  }
};

TEST_F(NarrowFakesTest, VersionRecordIsAskedFor148BytesAndItsServicePackTextConverted) {
  // Even a caller with the larger record gets the narrow call with the plain record's size.
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.wServicePackMajor = 9;
  versionSizeSeen = 0;
  ASSERT_EQ(WinAPI_GetVersionExW(&info), 1);
  EXPECT_EQ(versionSizeSeen, 148u);
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ(info.dwBuildNumber, 2600u);
  EXPECT_EQ(info.dwPlatformId, 2u);
  EXPECT_EQ(std::u16string(info.szCSDVersion), u"サービス パック 3");
  EXPECT_EQ(info.wServicePackMajor, 9);  // beyond the 148 bytes: left as it was
  // No narrow form: 0, never the wide form.
  PlatformSetTestExports("kernel32.dll", nullptr);
  PlatformHideFunction("kernel32.dll", "GetVersionExA", true);
  Load();
  EXPECT_EQ(WinAPI_GetVersionExW(&info), 0);
}

TEST_F(NarrowFakesTest, RegistryNamesAndTextValuesAreConvertedBothWays) {
  HKEY key = nullptr;
  ASSERT_EQ(WinAPI_RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\アジオ", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(key, kOpened);
  EXPECT_EQ(subKeySeen, "software\\アジオ");

  char16_t name[8];
  ASSERT_EQ(WinAPI_RegEnumKeyW(key, 0, name, 8), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"ドライバ");
  // Four units and the terminator do not fit in four.
  EXPECT_EQ(WinAPI_RegEnumKeyW(key, 0, name, 4), static_cast<LONG>(ERROR_MORE_DATA));
  EXPECT_EQ(WinAPI_RegEnumKeyW(key, 2, name, 8), 259);

  struct ValueCase {
    const char* label;
    const char16_t* name;
    DWORD type;
    std::vector<char16_t> wide;  // the value's units, terminators included (text types)
  };
  const ValueCase cases[] = {
      {"text", u"path", REG_SZ, {u'C', u':', u'\\', u'ド', u'ラ', u'イ', u'バ', u'\\', u'a', u's', u'i', u'o', u'.', u'd', u'l',
                         u'l', 0}},
      {"list", u"list", REG_MULTI_SZ, {u'a', 0, u'ü', 0, 0}},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.label);
    const DWORD wideBytes = static_cast<DWORD>(c.wide.size() * sizeof(char16_t));
    DWORD type = 0, size = 0;
    ASSERT_EQ(WinAPI_RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, wideBytes);
    std::vector<char16_t> data(c.wide.size() + 4, u'#');
    size = wideBytes - 2;
    EXPECT_EQ(WinAPI_RegQueryValueExW(key, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size),
              static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(size, wideBytes);
    EXPECT_EQ(data[0], u'#');
    size = static_cast<DWORD>(data.size() * sizeof(char16_t));
    ASSERT_EQ(WinAPI_RegQueryValueExW(key, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, wideBytes);
    EXPECT_EQ(std::vector<char16_t>(data.begin(), data.begin() + static_cast<long>(c.wide.size())), c.wide);
  }
  // Values that are not text are the same bytes in both forms.
  BYTE number[4] = {};
  DWORD type = 0, size = sizeof(number);
  ASSERT_EQ(WinAPI_RegQueryValueExW(key, u"number", nullptr, &type, number, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, 4u);
  EXPECT_EQ(number[0], 0x78);
  EXPECT_EQ(number[3], 0x12);

  // A narrow form the system lacks is an error, not 0 (which would read as success).
  EXPECT_EQ(WinAPI_RegOpenKeyW(HKEY_LOCAL_MACHINE, u"software", &key), static_cast<LONG>(ERROR_CALL_NOT_IMPLEMENTED));
}

TEST_F(NarrowFakesTest, DroppedFileNamesAndMenuTextsComeBackWide) {
  EXPECT_EQ(WinAPI_DragQueryFileW(nullptr, 0xFFFFFFFFu, nullptr, 0), 1u);
  EXPECT_EQ(WinAPI_DragQueryFileW(nullptr, 0, nullptr, 0), 8u);  // "ファイル.txt": 8 units, not its 16 bytes
  char16_t file[16];
  EXPECT_EQ(WinAPI_DragQueryFileW(nullptr, 0, file, 16), 8u);
  EXPECT_EQ(std::u16string(file), u"ファイル.txt");
  EXPECT_EQ(WinAPI_DragQueryFileW(nullptr, 0, file, 5), 4u);
  EXPECT_EQ(std::u16string(file), u"ファイル");

  char16_t text[16];
  MENUITEMINFOW item{};
  item.cbSize = sizeof(item);
  item.fMask = MIIM_STRING | MIIM_ID;
  item.dwTypeData = text;
  item.cch = 16;
  ASSERT_EQ(WinAPI_GetMenuItemInfoW(nullptr, 0, 1, &item), 1);
  EXPECT_EQ(item.wID, 100u);
  EXPECT_EQ(std::u16string(text), u"開く(&O)");
  EXPECT_EQ(item.cch, 6u);
  item.dwTypeData = nullptr;
  item.cch = 0;
  ASSERT_EQ(WinAPI_GetMenuItemInfoW(nullptr, 0, 1, &item), 1);
  EXPECT_EQ(item.cch, 6u);  // the length in units, not the narrow text's 10 bytes
  item.fMask = MIIM_TYPE;
  item.dwTypeData = text;
  item.cch = 16;
  ASSERT_EQ(WinAPI_GetMenuItemInfoW(nullptr, 1, 1, &item), 1);
  EXPECT_EQ(item.fType, MFT_BITMAP);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(item.dwTypeData), 0xB17u);
}

TEST_F(NarrowFakesTest, SameArgumentsAndOwnLowerCasing) {
  MSG message{};
  acceleratorMessageSeen = nullptr;
  EXPECT_EQ(WinAPI_TranslateAcceleratorW(nullptr, nullptr, &message), 7);
  EXPECT_EQ(acceleratorMessageSeen, &message);

  // The system's lower-casing is there, but without wide calls the library's own runs: A to Z only, over
  // exactly the units asked for.
  char16_t text[] = u"ABCＡÉ日XYZ";
  EXPECT_EQ(WinAPI_CharLowerBuffW(text, 7), 7u);
  EXPECT_EQ(std::u16string(text), u"abcＡÉ日xYZ");
}

}  // namespace
