/*
 * Presents a frame: Graphics_PresentFrameBase closes any pending masked draw, draws the on-screen
 * log over the screen when it holds lines, and hands the flip to the active back end, with
 * GraphicsSettings.presentingFrame set to 1 for the length of the call. PresentScreen and the
 * window refresh both go through it; the refresh first has a hardware back end set up its sub back
 * buffer. The refresh timer procedure re-arms itself only while the main back screen is the render
 * target and the window is not layered. The file also keeps the vertical-blank flip setting and
 * the caller's screen image for the software present.
 */
#include "library/graphics/present.h"

#include "library/core/library_state.h"
#include "library/core/system_base.h"
#include "library/core/winapi_table.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/mask.h"
#include "library/graphics/on_screen_log/on_screen_log_draw.h"
#include "library/image/mem_img_state.h"
#include "library/window/graphics_settings.h"
#include "library/window/layered_window.h"
#include "library/window/window.h"
#include "platform/include/win_gdi.h"

// Starts at 0, so no clearing presents happen until Graphics_ChangeDisplaySettings sets it.
int DisplayClearCountdown = 0;

namespace {

USER_SCREEN_IMAGE UserScreenImage{nullptr, 0};

// 1 while the on-screen log is drawn inside a present: a present asked for meanwhile does nothing.
int OnScreenLogDrawing = 0;

// The on-screen log is drawn over the whole screen, unblended and at full brightness, and the caller's draw
// area, blend mode and brightness are set again afterwards.
void DrawOnScreenLog() {
  RECT area;
  QueryDrawClipRect(&area);
  // The packed brightness keeps red, green and blue in bits 16-23, 8-15 and 0-7, which is how the
  // restore at the end unpacks it.
  const int mode = DrawSettings.blendMode, param = DrawSettings.blendParam, bright = DrawSettings.bright;
  int width, height;
  GetGraphModeSize(&width, &height);
  SetDrawClipRect(0, 0, width, height);
  SelectDrawBlendMode(0, 0);
  // Brightness is pushed to the renderer only when it is not already full white, so the common
  // case skips the state change.
  if ((bright & 0xFFFFFF) != 0xFFFFFF) {
    DrawSettings.bright = 0xFFFFFF;
    if (GraphicsModule.hardwareRenderingActive) Graphics_Api_ApplyBlendAndBright();
    else SetMemImgDrawState(0xFFFFFF);
  }
  OnScreenLogDrawing = 1;
  OnScreenLogDraw();
  OnScreenLogDrawing = 0;
  SetDrawClipRect(area.left, area.top, area.right, area.bottom);
  SelectDrawBlendMode(mode, param);
  SetDrawBrightness((bright >> 16) & 0xFF, (bright >> 8) & 0xFF, bright & 0xFF);
}

}  // namespace

int Graphics_PresentFrameBase() {
  GraphicsSettings.presentingFrame = 1;
  // A present asked for from inside the log draw returns 0 without flipping, so the log draw
  // cannot recurse into another present.
  if (OnScreenLogDrawing) {
    GraphicsSettings.presentingFrame = 0;
    return 0;
  }
  if (!GetLibraryStartedFlag() || GetProgramEndingFlag()) {
    GraphicsSettings.presentingFrame = 0;
    return -1;
  }
  // The pending masked draw is closed before the log draw and the flip, so its masked pixels are
  // on the target when the frame is shown.
  Mask_ClosePendingDraw();
  if (OnScreenLogHasLines()) DrawOnScreenLog();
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
  // Returning here skips SetTimer, so the refresh stops for good once the render target is not the
  // main back screen or the window is layered.
  if (DrawSettings.renderTargetGraph[0] != -4 || DrawSettings.renderTargetSurface[0] != 0) return;
  if (GetLayeredWindowMode() != 0) return;
  if (IsMainWindowActive()) RefreshWindowFromBackBuffer();
  WINAPI_FN(user32, SetTimer)(window, FRONT_SCREEN_TIMER_ID, FRONT_SCREEN_TIMER_PERIOD, FrontScreenRefreshTimerProc);
}

int GetFlipWaitsForVBlank() { return GraphicsSettings.flipWithoutVBlank == 0 ? 1 : 0; }

int SetFlipWaitsForVBlank(int flag) {
  if (GetLibraryStartedFlag()) return -1;
  // The stored flag is inverted: passing 0 sets flipWithoutVBlank to 1, and GetFlipWaitsForVBlank
  // inverts it back.
  GraphicsSettings.flipWithoutVBlank = flag == 0 ? 1 : 0;
  return 0;
}

int SetUserScreenImage(const void* pixels, int layout) {
  if (layout < 0 || layout >= USER_SCREEN_IMAGE_LAYOUTS) return -1;
  // Both fields are replaced together; a null pointer takes the caller's buffer back.
  UserScreenImage = USER_SCREEN_IMAGE{pixels, layout};
  return 0;
}

const USER_SCREEN_IMAGE& GetUserScreenImage() { return UserScreenImage; }
