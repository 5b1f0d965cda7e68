// Device contexts of displays and what GetDeviceCaps answers for any DC: the figures of the display a DC stands
// for, from SDL's display queries.
#include "platform/gdi/gdi_objects.h"
#include "platform/include/platform_modules.h"
#include "platform/kernel/utf_convert.h"
#include "platform/user/window_registry.h"

#include <cctype>
#include <string>

using namespace gdi;

namespace {

bool IsDisplayDriver(const char* driver) {
  static const char kDisplay[] = "DISPLAY";
  for (size_t i = 0; i < sizeof(kDisplay); ++i) {
    if (std::toupper(static_cast<unsigned char>(driver[i])) != kDisplay[i]) return false;
  }
  return true;
}

// The display that CreateDC's names choose, or -1: the device's name, else the driver's when it names a
// display itself, else the primary display for the "DISPLAY" driver.
int DisplayOfNames(const char* driver, const char* device) {
  if (device) return user::DisplayOfDeviceName(device);
  if (!driver) return -1;
  if (IsDisplayDriver(driver)) return 0;
  return user::DisplayOfDeviceName(driver);
}

HDC MakeDisplayDc(int display) {
  if (display < 0) return nullptr;
  auto* d = new DcObject();
  d->display = display;
  return static_cast<HDC>(Register(d));
}

// The display a DC answers for: its own display, the one under a window's centre, else the primary.
int DisplayOfDc(HDC dc) {
  if (auto* d = static_cast<DcObject*>(Find(dc, ObjectKind::Dc))) return d->display >= 0 ? d->display : 0;
  if (HWND window = user::WindowOfDc(dc)) {
    RECT r;
    if (win::GetWindowRect(window, &r)) {
      return user::DisplayAtPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2, true);
    }
  }
  return 0;
}

}  // namespace

namespace win {

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const DEVMODEW*) {
  const std::string narrowDriver = driver ? kernel::Utf16ToUtf8(driver) : std::string();
  const std::string narrowDevice = device ? kernel::Utf16ToUtf8(device) : std::string();
  return MakeDisplayDc(
      DisplayOfNames(driver ? narrowDriver.c_str() : nullptr, device ? narrowDevice.c_str() : nullptr));
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA*) {
  return MakeDisplayDc(DisplayOfNames(driver, device));
}

int GetDeviceCaps(HDC dc, int index) {
  const int display = DisplayOfDc(dc);
  RECT b{0, 0, 0, 0};
  user::DisplayBounds(display, &b, nullptr);
  switch (index) {
    case HORZRES: return b.right - b.left;
    case VERTRES: return b.bottom - b.top;
    case DESKTOPHORZRES: case DESKTOPVERTRES: {
      int width = 0, height = 0;
      user::DisplayDesktopSize(display, &width, &height);
      return index == DESKTOPHORZRES ? width : height;
    }
    case BITSPIXEL: return user::DisplayDepth(display);
    case PLANES: return 1;
    case LOGPIXELSX: case LOGPIXELSY: return user::DisplayDpi(display);
    case VREFRESH: return user::DisplayRefresh(display);
    default: return 0;
  }
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Gdi32DisplayDcExports, PLATFORM_EXPORT_FN(CreateDCW), PLATFORM_EXPORT_FN(CreateDCA),
                        PLATFORM_EXPORT_FN(GetDeviceCaps));
