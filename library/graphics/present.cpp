#include "library/graphics/present.h"

#include "library/core/library_state.h"
#include "library/core/system_base.h"
#include "library/core/winapi_table.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/window/graphics_settings.h"
#include "library/window/window.h"
#include "platform/include/win_gdi.h"

int Graphics_PresentFrameBase() {
  GraphicsSettings.presentingFrame = 1;
  if (!GetLibraryStartedFlag() || GetProgramEndingFlag()) {
    GraphicsSettings.presentingFrame = 0;
    return -1;
  }
  int result = Graphics_Api_PresentFrame();
  GraphicsSettings.presentingFrame = 0;
  return result;
}

int PresentScreen() { return Graphics_PresentFrameBase(); }

int RefreshWindowFromBackBuffer() {
  if (GraphicsModule.hardwareRenderingActive) Graphics_Api_SetupSubBackBuffer(1);
  return Graphics_PresentFrameBase();
}

void FrontScreenRefreshTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  WinAPI_EnsureLoaded();
  HWND window = GetMainWindowHwnd();
  WINAPI_FN(user32, KillTimer)(window, FRONT_SCREEN_TIMER_ID);
  if (DrawSettings.renderTargetGraph[0] != -4 || DrawSettings.renderTargetSurface[0] != 0) return;
  if (IsMainWindowActive()) RefreshWindowFromBackBuffer();
  WINAPI_FN(user32, SetTimer)(window, FRONT_SCREEN_TIMER_ID, FRONT_SCREEN_TIMER_PERIOD, FrontScreenRefreshTimerProc);
}

int GetFlipWaitsForVBlank() { return GraphicsSettings.flipWaitsForVBlank; }

int SetFlipWaitsForVBlank(int flag) {
  GraphicsSettings.flipWaitsForVBlank = flag;
  return 0;
}
