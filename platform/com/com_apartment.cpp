// COM apartments (ole32): only counted. Nothing on this platform needs a message-pumping apartment; the count
// lets a second initialisation answer S_FALSE and a surplus CoUninitialize do nothing, as on Windows.
#include "platform/include/platform_modules.h"
#include "platform/include/win_user.h"

namespace {
thread_local int apartmentDepth = 0;
}

namespace win {

HRESULT CoInitializeEx(void*, DWORD) { return apartmentDepth++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (apartmentDepth > 0) --apartmentDepth;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Ole32ApartmentExports, PLATFORM_EXPORT_FN(CoInitializeEx), PLATFORM_EXPORT_FN(CoUninitialize));
