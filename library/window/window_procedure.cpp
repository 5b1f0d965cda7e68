// The window procedure.
//
// Behaviour that depends on the Windows version: this platform reports Windows 10 (system_info_log.h), so the
// version-keyed branches take their Windows 10 side (the IME composition gates of WM_KEYDOWN and WM_CHAR, and
// the minimise of a resolution-changing full screen on deactivation). The one exception is the filter that drops
// a character repeated within 40 ms: it works around IMEs of Windows 10 that deliver a character twice, which does
// not happen here, and it would eat a fast double letter ("ll", "ss"), so it stays off.
#include "library/window/window_procedure.h"

#include "library/core/clock.h"
#include "library/core/library_state.h"
#include "library/core/log.h"
#include "library/core/network.h"
#include "library/core/system_base.h"
#include "library/core/system_info_log.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/core/winapi_user.h"
#include "library/window/message_pump.h"
#include "library/window/upper_calls.h"
#include "library/window/window.h"
#include "library/window/window_style.h"

#define USER32(name) WINAPI_FN(user32, name)

namespace {

constexpr bool kDropRepeatedCharWithin40ms = false;

// True in window mode, or in a full screen whose resolution mode is 0. Most window-side work
// (painting, moving, sizing, pseudo-inactivity) runs only then; a resolution-changing full screen
// takes the other branches.
bool WindowModeOrResolutionZero() { return MainWindow.settings.windowModeFlag || GraphicsCalls.QueryFullScreenResolutionMode() == 0; }
// The complement's full-screen half: full screen with resolution mode 0. Only this case raises the
// window to topmost on activation and drops it again on deactivation.
bool FullScreenResolutionZero() { return !MainWindow.settings.windowModeFlag && GraphicsCalls.QueryFullScreenResolutionMode() == 0; }
bool Windows10OrLater() { return GetWindowsVersionCode() >= WINDOWS_VERSION_10; }

bool IsRightEdge(WPARAM e) { return e == WMSZ_RIGHT || e == WMSZ_TOPRIGHT || e == WMSZ_BOTTOMRIGHT; }
bool IsBottomEdge(WPARAM e) { return e == WMSZ_BOTTOM || e == WMSZ_BOTTOMLEFT || e == WMSZ_BOTTOMRIGHT; }

// Keeps windowRect current before anything reads it; does nothing before the window exists.
void RefreshWindowRect() {
  if (MainWindow.settings.mainWindow) USER32(GetWindowRect)(MainWindow.settings.mainWindow, &MainWindow.windowRect);
}

// Enters pseudo-inactivity at once, not through the ring, so pausing happens before the modal menu
// or size-move loop starts. The flag stops a second deactivation while already pseudo-inactive.
void EnterPseudoInactive() {
  if (WindowModeOrResolutionZero() && !MainWindow.pseudoInactiveFlag) {
    MainWindow.pseudoInactiveFlag = 1;
    ProcessActivation(0, 0, 0, 1);
  }
}

// Leaving goes through QueueActivation, so inside the pump the reactivation waits in the ring
// behind any real activation events already queued.
void LeavePseudoInactive() {
  if (MainWindow.pseudoInactiveFlag) {
    MainWindow.pseudoInactiveFlag = 0;
    QueueActivation(1, 0, 0, 1);
  }
}

// closePostedFlag is never cleared here, so however many failures ask for it, at most one WM_CLOSE
// is posted.
void PostCloseOnce() {
  if (MainWindow.closePostedFlag) return;
  MainWindow.closePostedFlag = 1;
  WinAPI_PostMessageW(MainWindow.settings.mainWindow, WM_CLOSE, 0, 0);
}

void ResumeMediaAfterActivation() {
  MovieCalls.ResumeAllMovies();
  SoundCalls.SetSoundHandlesPause(0);
  SoundCalls.SetSoftSoundPlayersPause(0);
}

// Pausing and resuming are always paired in ProcessActivation with the same keep-running test, so
// media paused on deactivation is resumed on the next activation.
void PauseMediaOnDeactivation() {
  MovieCalls.PauseAllMovies();
  SoundCalls.SetSoundHandlesPause(1);
  SoundCalls.SetSoftSoundPlayersPause(1);
}

// The cursor part of the mouse handling: hidden over the client area (or anywhere in full screen) when the game
// hides it, shown elsewhere.
void MouseCursorUpkeep() {
  // ShowCursor changes a display counter and the cursor is shown only while it is 0 or more. The
  // loops drive it to exactly -1 when hiding and to exactly 0 when showing, however many calls
  // came before.
  auto showCursor = USER32(ShowCursor);
  if (!showCursor) return;
  bool hide = MainWindow.cursorVisibleSetting == 0 && (IsResolutionChangingFullScreen() || IsMouseInClientArea());
  if (hide) {
    USER32(SetCursor)(nullptr);
    while (showCursor(0) >= 0) {
    }
  } else {
    while (showCursor(1) < 0) {
    }
  }
}

// WM_SIZE with the kind of change. Every kind except SIZE_MAXIMIZED ends with a plain refit. A
// maximise either re-records the maximised rectangles or keeps them, then refits from
// recordedWindowRect.
void HandleSize(WPARAM kind) {
  RefreshWindowRect();
  // Cleared before the test below only for non-maximise kinds, so on a maximise the test still
  // sees whether the window was maximised already.
  if (kind != SIZE_MAXIMIZED) MainWindow.maximisedFlag = 0;
  int wasMinimised = MainWindow.minimisedFlag;
  MainWindow.minimisedFlag = kind == SIZE_MINIMIZED ? 1 : 0;
  if (kind != SIZE_MAXIMIZED) {
    FitWindowToClientSize();
    return;
  }
  if (MainWindow.maximisedFlag || wasMinimised) {
    // An X window manager sizes a maximised window after the window was told it is maximised: the recorded
    // maximised rectangles, from which the picture's scale follows, take the size the window ends with.
    RECT client{};
    HWND w = MainWindow.settings.mainWindow;
    const RECT& recorded = MainWindow.recordedClientRect;
    // Only a window that was maximised already and did not come back from minimised is
    // re-recorded. Even then, only a non-empty client rectangle whose size differs from the
    // recorded one replaces it.
    if (MainWindow.maximisedFlag && !wasMinimised && USER32(GetClientRect)(w, &client) && client.right > 0 &&
        client.bottom > 0 &&
        (client.right - client.left != recorded.right - recorded.left ||
         client.bottom - client.top != recorded.bottom - recorded.top)) {
      MainWindow.recordedClientRect = client;
      USER32(GetWindowRect)(w, &MainWindow.recordedWindowRect);
    }
    MainWindow.maximisedFlag = 1;
    FitWindowToClientSize();
    return;
  }
  // Maximised from the normal state: record the maximised client and window rectangles.
  RECT keptClient = MainWindow.recordedClientRect, keptWindow = MainWindow.recordedWindowRect;
  RECT oldWindow = MainWindow.windowRect;
  HWND w = MainWindow.settings.mainWindow;
  USER32(GetClientRect)(w, &MainWindow.recordedClientRect);
  USER32(GetWindowRect)(w, &MainWindow.recordedWindowRect);
  // recordedMaximisedPos is where FitWindowToClientSize last moved a maximised window. The fresh
  // window rectangle is shifted by how far the old rectangle lies from that point. Example: old
  // left 10, recorded x 0, fresh left 0 gives left 10.
  int dx = oldWindow.left - MainWindow.recordedMaximisedPos.x, dy = oldWindow.top - MainWindow.recordedMaximisedPos.y;
  RECT& r = MainWindow.recordedWindowRect;
  r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  // Counts how many of the four shifted edges equal the old window's edges. Three or more means
  // the size did not really change.
  int same = (r.left == oldWindow.left) + (r.top == oldWindow.top) + (r.right == oldWindow.right) +
             (r.bottom == oldWindow.bottom);
  // The system only repeated the old size; a window maximised for the first time keeps what it has.
  if (same >= 3 && keptClient.right > keptClient.left && keptClient.bottom > keptClient.top) {
    MainWindow.recordedClientRect = keptClient;
    MainWindow.recordedWindowRect = keptWindow;
  }
  MainWindow.maximisedFlag = 1;
  FitWindowToClientSize();
}

// WM_DISPLAYCHANGE, whose wParam is the new bits per pixel. A resolution-changing full screen only
// records the change. A change made by ChangeWindowMode itself is ignored.
void HandleDisplayChange(WPARAM newDepth) {
  if (!WindowModeOrResolutionZero()) {
    MainWindow.displayChangedFlag = 1;
    return;
  }
  if (MainWindow.windowModeChanging) return;
  int w, h, bits;
  GraphicsCalls.QueryScreenState(&w, &h, &bits);
  int depth = static_cast<int>(newDepth);
  // Same depth as the current screen: only the size changed. A new depth is accepted only when a
  // restore callback is set and the depth is neither 24 nor 8; otherwise the program logs and
  // closes once.
  if (depth == bits) {
    MainWindow.displayChangedFlag = 1;
  } else if (GraphicsCalls.IsGraphRestoreCallbackSet() && depth != 24 && depth != 8) {
    MovieCalls.ResumeAllMovies();
    MainWindow.displayChangedFlag = 1;
  } else {
    LogWriteTextUTF16LE(u"復元関数が登録されていないためか画面が24ビットカラー、又は8ビットカラーに変更されたため終了します\n");
    PostCloseOnce();
  }
}

// WM_SIZING: gathers the display, graph, frame and rate for ComputeSizingRect and writes the
// result back into the rectangle the system proposed.
void HandleSizing(WPARAM edge, RECT* rect) {
  if (!rect) return;
  SIZING_INPUT in{};
  in.edge = edge;
  in.proposed = *rect;
  // A negative index means no display was chosen for placement; the primary screen's metrics are
  // used instead.
  int i = WindowPlacementDisplayIndex();
  if (i >= 0) {
    in.displayWidth = GraphicsSettings.displays[i].desktopWidth;
    in.displayHeight = GraphicsSettings.displays[i].desktopHeight;
  } else {
    in.displayWidth = USER32(GetSystemMetrics)(SM_CXSCREEN);
    in.displayHeight = USER32(GetSystemMetrics)(SM_CYSCREEN);
  }
  GraphicsCalls.GetGraphModeSize(&in.graphWidth, &in.graphHeight);
  RECT wr{}, cr{};
  USER32(GetWindowRect)(MainWindow.settings.mainWindow, &wr);
  USER32(GetClientRect)(MainWindow.settings.mainWindow, &cr);
  // Frame size is window size minus client size. ComputeSizingRect works on client sizes and adds
  // the frame back at the end.
  in.frameWidth = (wr.right - wr.left) - (cr.right - cr.left);
  in.frameHeight = (wr.bottom - wr.top) - (cr.bottom - cr.top);
  in.freeOrClientSet = MainWindow.settings.freeResizeFlag || MainWindow.settings.clientSizeSetFlag;
  double rx, ry;
  GetWindowScaleRate(&rx, &ry);
  // Only the X rate goes in. When the aspect-kept path returns a new rate, both X and Y get it.
  in.scaleRate = rx;
  SIZING_RESULT out = ComputeSizingRect(in);
  *rect = out.rect;
  if (out.rateChanged) MainWindow.settings.scaleRateX = MainWindow.settings.scaleRateY = out.rate;
}

// WM_TOUCH: the low word of wParam is the point count, and the handle in lParam must be closed on
// every path, including the failed allocation.
void HandleTouch(WPARAM wParam, LPARAM lParam) {
  auto getInfo = USER32(GetTouchInputInfo);
  if (!getInfo) return;
  HTOUCHINPUT touch = reinterpret_cast<HTOUCHINPUT>(lParam);
  UINT count = LOWORD(wParam);
  TOUCHINPUT local[kTouchFramePointMax];
  TOUCHINPUT* points = local;
  // Up to kTouchFramePointMax points use the stack buffer. More points are read into a tracked
  // heap block, freed at the end.
  if (count > kTouchFramePointMax) {
    points = static_cast<TOUCHINPUT*>(TrackedAlloc(sizeof(TOUCHINPUT) * count, __FILE__, __LINE__));
    if (!points) {  // the message is dropped
      USER32(CloseTouchInputHandle)(touch);
      return;
    }
  }
  if (count > 0 && getInfo(touch, count, points, sizeof(TOUCHINPUT))) {
    TOUCH_FRAME frame{};
    // TOUCHINPUT times are milliseconds; the frame takes the first point's time in microseconds.
    // Example: 1500 ms becomes 1500000.
    frame.timeMicroseconds = static_cast<uint64_t>(points[0].dwTime) * 1000u;
    for (UINT i = 0; i < count; ++i) {
      // Lifted fingers are not part of the frame, so pointCount counts only touching points.
      if (points[i].dwFlags & TOUCHEVENTF_UP) continue;
      // A frame holds 16 points; further points of a crowded message are left out instead of overrunning it.
      if (frame.pointCount >= kTouchFramePointMax) break;
      TOUCH_POINT& p = frame.points[frame.pointCount++];
      p.id = static_cast<int>(points[i].dwID);
      // TOUCHINPUT coordinates are hundredths of a screen pixel. Dividing by 100 gives desktop
      // pixels, which are then converted to graph coordinates.
      ConvertDesktopPosToGraphPos(points[i].x / 100, points[i].y / 100, &p.x, &p.y);
    }
    InputCalls.AddTouchFrame(&frame);
  }
  USER32(CloseTouchInputHandle)(touch);
  if (points != local) TrackedFree(points);
}

}  // namespace

// ---- Pure filters ----

int KeyDownInputChar(WPARAM vk) {
  // Maps navigation and Delete key-downs to the control codes stocked in the input character ring.
  // 0 means the key stocks nothing. WM_CHAR never produces these keys, so this is their only path.
  switch (vk) {
    case VK_DELETE: return 0x10;
    case VK_LEFT: return 0x1D;
    case VK_RIGHT: return 0x1C;
    case VK_UP: return 0x1E;
    case VK_DOWN: return 0x1F;
    case VK_HOME: return 0x1A;
    case VK_END: return 0x19;
    case VK_PRIOR: return 0x17;
    case VK_NEXT: return 0x15;
    default: return 0;
  }
}

int CharMessageInputChar(unsigned int ch) {
  // A bare line feed is stocked as a carriage return. Every printable code (0x20 and up) passes
  // unchanged. Of the control codes, only the listed ones pass; -1 tells the caller to stock
  // nothing. Example: Ctrl+C 0x03 passes, Ctrl+B 0x02 gives -1.
  if (ch == 0x0A) return 0x0D;
  if (ch >= 0x20) return static_cast<int>(ch);
  switch (ch) {
    // Ctrl+A (0x01) would be taken as text and Ctrl+P (0x10) as the Delete key, which only the key message of
    // Delete stores: both are left out.
    case 0x03: case 0x08: case 0x09: case 0x0D: case 0x16: case 0x18: case 0x1B:
      return static_cast<int>(ch);
    default:
      return -1;
  }
}

// Turns a proposed window rectangle into the allowed one. Client sizes are first clipped to the
// display minus the frame. Then either free limits apply, or the graph's aspect ratio is kept and
// a new scale rate is returned.
SIZING_RESULT ComputeSizingRect(const SIZING_INPUT& in) {
  SIZING_RESULT out{in.proposed, 0, 0.0};
  RECT& r = out.rect;
  int cw = (in.proposed.right - in.proposed.left) - in.frameWidth;
  int ch = (in.proposed.bottom - in.proposed.top) - in.frameHeight;
  if (cw > in.displayWidth - in.frameWidth) cw = in.displayWidth - in.frameWidth;
  if (ch > in.displayHeight - in.frameHeight) ch = in.displayHeight - in.frameHeight;
  // A zero or negative graph size counts as 1, so the divisions below cannot divide by zero.
  int gw = in.graphWidth > 0 ? in.graphWidth : 1, gh = in.graphHeight > 0 ? in.graphHeight : 1;

  // Free resizing, or a set client size: width and height are capped separately at graph size
  // times rate, with 16 as the floor. Only the dragged edges move; the opposite edges stay. No new
  // rate is reported.
  if (in.freeOrClientSet) {
    int maxW = static_cast<int>(gw * in.scaleRate), maxH = static_cast<int>(gh * in.scaleRate);
    if (cw > maxW) cw = maxW;
    if (ch > maxH) ch = maxH;
    if (cw < 16) cw = 16;
    if (ch < 16) ch = 16;
    if (IsRightEdge(in.edge)) r.right = r.left + cw + in.frameWidth;
    else r.left = r.right - cw - in.frameWidth;
    if (IsBottomEdge(in.edge)) r.bottom = r.top + ch + in.frameHeight;
    else r.top = r.bottom - ch - in.frameHeight;
    return out;
  }

  // A side edge leads with the width, a top or bottom edge with the height. A corner leads with
  // whichever side grew relatively more. Example: graph 640x480, client 800x500: 1.25 > 1.04, so
  // the width leads.
  bool widthLed;
  if (in.edge == WMSZ_LEFT || in.edge == WMSZ_RIGHT) widthLed = true;
  else if (in.edge == WMSZ_TOP || in.edge == WMSZ_BOTTOM) widthLed = false;
  else widthLed = static_cast<double>(cw) / gw > static_cast<double>(ch) / gh;
  double rate;
  if (widthLed) {
    // Integer arithmetic, truncating. Continuing the example: height 800*480/640 = 600, rate 1.25.
    ch = cw * gh / gw;
    rate = static_cast<double>(cw) / gw;
  } else {
    cw = ch * gw / gh;
    rate = static_cast<double>(ch) / gh;
  }
  // Below 16 on either side, the shorter graph side becomes 16 and the longer follows the ratio.
  // Example: 640x480 gives height 16, width 16*640/480 = 21, rate 21/640.
  if (cw < 16 || ch < 16) {
    if (gw > gh) {
      ch = 16;
      cw = 16 * gw / gh;
    } else {
      cw = 16;
      ch = 16 * gh / gw;
    }
    rate = static_cast<double>(cw) / gw;
  }
  // This path always reports a rate, even when it matches the old one.
  out.rateChanged = 1;
  out.rate = rate;
  int ww = cw + in.frameWidth, wh = ch + in.frameHeight;
  // Each case moves only the edges being dragged. For a pure left or right drag the bottom follows
  // the new height with the top fixed; for top or bottom the right follows with the left fixed.
  switch (in.edge) {
    case WMSZ_LEFT: case WMSZ_BOTTOMLEFT:
      r.left = r.right - ww;
      r.bottom = r.top + wh;
      break;
    case WMSZ_RIGHT: case WMSZ_BOTTOM: case WMSZ_BOTTOMRIGHT:
      r.right = r.left + ww;
      r.bottom = r.top + wh;
      break;
    case WMSZ_TOP: case WMSZ_TOPRIGHT:
      r.right = r.left + ww;
      r.top = r.bottom - wh;
      break;
    case WMSZ_TOPLEFT:
      r.left = r.right - ww;
      r.top = r.bottom - wh;
      break;
    default:
      break;
  }
  return out;
}

// ---- Operations ----

int ProcessActivation(WPARAM activation, LPARAM, int, int) {
  // Marks activationInProgress for exactly the length of this call, including the early returns,
  // by clearing it in the destructor.
  struct InProgress {
    InProgress() { MainWindow.activationInProgress = 1; }
    ~InProgress() { MainWindow.activationInProgress = 0; }
  } inProgress;
  int active = LOWORD(activation) != 0;
  // While the class is registered and the window created, only the flag is recorded; no media or
  // device work runs yet.
  if (MainWindow.creatingFlag) {
    MainWindow.activeFlag = active;
    return 0;
  }
  // A nonzero high word (WM_ACTIVATE's minimised state) makes an activation count as inactive.
  // Repeating the current state does nothing, so duplicate events are harmless.
  int now = HIWORD(activation) == 0 ? active : 0;
  if (MainWindow.activeFlag == now) return 0;
  MainWindow.activeFlag = now;
  HWND window = MainWindow.settings.mainWindow;
  bool keep = MainWindow.settings.keepRunningInBackground != 0;

  if (now) {
    InputCalls.ImeCatchUpOnActivation();
    if (WindowModeOrResolutionZero()) GraphicsCalls.Graphics_Api_CheckDeviceLost();
    // Coming back to a resolution-changing full screen after start-up restores the device
    // (Direct3D 11 returns to full screen) and always resumes media, whatever keep-running says.
    if (IsResolutionChangingFullScreen() && GetLibraryStartedFlag()) {
      if (GraphicsSettings.direct3D11InUse) GraphicsCalls.Graphics_D3D11_Device_SetFullscreen(1);
      else GraphicsCalls.Graphics_RestoreGraphicsSystem();
      ResumeMediaAfterActivation();
      InputCalls.ReacquireInputDevicesWin();
    } else {
      // With keep-running set, media was never paused on deactivation, so it is not resumed here
      // either.
      if (!keep) ResumeMediaAfterActivation();
      if (FullScreenResolutionZero()) {
        USER32(SetWindowPos)(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE);
      }
      InputCalls.ReacquireInputDevicesWin();
    }
  } else {
    if (IsResolutionChangingFullScreen()) {
      if (GraphicsSettings.direct3D11InUse) GraphicsCalls.Graphics_D3D11_Device_SetFullscreen(0);
      else GraphicsCalls.Graphics_Api_ReleaseDeviceObjects();
      // A resolution-changing full screen gives back the desktop mode and minimises on
      // deactivation. On the Windows 10 platform this always happens.
      if (GetWindowsVersionCode() >= WINDOWS_VERSION_VISTA || GraphicsSettings.hardwareRenderingForbidden) {
        USER32(ChangeDisplaySettingsA)(nullptr, 0);
        USER32(ShowWindow)(window, SW_MINIMIZE);
      }
    }
    // With a changed resolution and a DirectDraw object, losing focus requires a restore callback.
    // Without one the program closes, returning -1 before the joypad vibration update.
    if (IsResolutionChangingFullScreen() && GraphicsCalls.IsFullScreenResolutionChanged() && GraphicsCalls.Graphics_GetDirectDrawObject()) {
      SetWindowAeroFlag(1);
      if (!GraphicsCalls.IsGraphRestoreCallbackSet()) {
        LogWriteTextUTF16LE(u"復元関数が登録されていないため終了します\n");
        PostCloseOnce();
        return -1;
      }
      PauseMediaOnDeactivation();
    } else {
      if (!keep) PauseMediaOnDeactivation();
      InputCalls.ReacquireInputDevicesWin();
    }
    if (FullScreenResolutionZero()) {
      USER32(SetWindowPos)(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE);
    }
  }
  InputCalls.UpdateJoypadVibration();
  return 0;
}

// Inside the pump, outside creation and with room in the 512-entry ring, the event is stored for
// the pump. Otherwise it is processed at once. The pseudo-event flag is not stored in the ring.
int QueueActivation(WPARAM activation, LPARAM lParam, int applicationFlag, int pseudoEventFlag) {
  if (MainWindow.inPumpFlag && !MainWindow.creatingFlag && MainWindow.ringCount < kActivationRingSize) {
    MainWindow.activationRing[MainWindow.ringWrite] = ACTIVATION_EVENT{activation, lParam, applicationFlag};
    // Circular write index: after slot 511 it wraps to 0. ringCount keeps writes from passing
    // unread events.
    MainWindow.ringWrite = (MainWindow.ringWrite + 1) % kActivationRingSize;
    ++MainWindow.ringCount;
    return 0;
  }
  ProcessActivation(activation, lParam, applicationFlag, pseudoEventFlag);
  return 0;
}

// WM_MOVE: lParam holds the client area's top-left in screen coordinates as two signed 16-bit
// values. The client rectangle gets its size from GetClientRect.
int ProcessWindowMove(LPARAM lParam) {
  RECT c{};
  USER32(GetClientRect)(MainWindow.settings.mainWindow, &c);
  int left = GET_X_LPARAM(lParam);
  // The shift carries the sign of the high word. Example: lParam 0xFFF00064 gives left 100, top
  // -16.
  int top = static_cast<int32_t>(lParam) >> 16;
  MainWindow.clientScreenRect = RECT{left, top, left + c.right, top + c.bottom};
  // For draw target -4, mask drawing is switched off and back to its requested state after every
  // move.
  if (GraphicsCalls.GetDrawTargetHandle() == -4) {
    int mask = GraphicsCalls.IsMaskDrawingRequested();
    GraphicsCalls.SwitchMaskDrawing(0);
    GraphicsCalls.SwitchMaskDrawing(mask);
  }
  return 0;
}

// Every paint flags presentRepaintFlag. Before start-up, or when forced, the dirty rectangle is
// filled with the background colour, or black if none is set.
int ProcessWindowPaint(HDC dc, const RECT* rect, int forceFlag) {
  MainWindow.paintedOnce = 1;
  MainWindow.presentRepaintFlag = 1;
  if (!GetLibraryStartedFlag() || forceFlag) {
    auto gdiStock = WINAPI_FN(gdi32, GetStockObject);
    auto gdiSolid = WINAPI_FN(gdi32, CreateSolidBrush);
    HBRUSH brush = nullptr;
    bool own = false;
    if (GraphicsSettings.backgroundColorSet && gdiSolid) {
      int c = GraphicsSettings.backgroundColor;
      // Swaps the red and blue bytes of the stored 0x00RRGGBB colour into a COLORREF. Example:
      // 0x112233 becomes 0x332211. The brush made here is deleted after the fill.
      brush = gdiSolid(static_cast<COLORREF>(((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16)));
      own = true;
    } else if (gdiStock) {
      brush = reinterpret_cast<HBRUSH>(gdiStock(BLACK_BRUSH));
    }
    if (brush && rect) USER32(FillRect)(dc, rect, brush);
    if (own) WINAPI_FN(gdi32, DeleteObject)(brush);
  }
  // For draw target -2, a repaint re-presents the back buffer, with the v-blank wait switched off
  // for that re-present and restored afterwards.
  if (GetLibraryStartedFlag() && GraphicsCalls.GetDrawTargetHandle() == -2) {
    int vblank = GraphicsCalls.GetFlipWaitsForVBlank();
    GraphicsCalls.SetFlipWaitsForVBlank(0);
    RECT client{};
    USER32(GetClientRect)(MainWindow.settings.mainWindow, &client);
    // A dirty rectangle covering the whole client area re-presents at once. Partial repaints are
    // throttled.
    bool whole = rect && rect->left <= 0 && rect->top <= 0 && rect->right >= client.right && rect->bottom >= client.bottom;
    int now = GetMilliSecondTick();
    if (whole) {
      GraphicsCalls.RefreshWindowFromBackBuffer();
    } else if (MainWindow.lastPartialRedrawTime < 0) {
      MainWindow.lastPartialRedrawTime = now;
      MainWindow.redrawNeededFlag = 1;
    } else if (now - MainWindow.lastPartialRedrawTime > 64) {
      GraphicsCalls.RefreshWindowFromBackBuffer();
      MainWindow.lastPartialRedrawTime = now;
    } else {
      MainWindow.redrawNeededFlag = 1;
    }
    GraphicsCalls.SetFlipWaitsForVBlank(vblank);
  }
  return 0;
}

// Sends WM_SIZE synchronously as a restore, so HandleSize clears the maximised state and refits
// the window from the settings. Returns -1 before the window exists.
int ForceClientSizeChange(int width, int height) {
  WinAPI_EnsureLoaded();
  HWND window = MainWindow.settings.mainWindow;
  if (!window) return -1;
  WinAPI_SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  return 0;
}

// Sizes the window so its client area matches the wanted size, keeping the current frame. A
// resolution-changing full screen is never touched.
int FitWindowToClientSize() {
  MAIN_WINDOW_SETTINGS& s = MainWindow.settings;
  if (IsResolutionChangingFullScreen()) return 0;
  WinAPI_EnsureLoaded();
  HWND window = s.mainWindow;
  int wantW, wantH;
  if (FullScreenResolutionZero()) {
    GetDisplayDesktopInfo(&wantW, &wantH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  } else {
    int baseW, baseH;
    GetBaseClientSize(&baseW, &baseH);
    // Rates of 0 or less count as 1.0. Example: base 640x480 at rate 1.5 wants 960x720.
    double rx = s.scaleRateX <= 0.0 ? 1.0 : s.scaleRateX, ry = s.scaleRateY <= 0.0 ? 1.0 : s.scaleRateY;
    wantW = static_cast<int>(baseW * rx);
    wantH = static_cast<int>(baseH * ry);
  }
  WinAPI_EnsureLoaded();
  RECT wr{}, cr{};
  if (!window || !USER32(GetWindowRect)(window, &wr) || !USER32(GetClientRect)(window, &cr)) return 0;
  MainWindow.clientScreenRect.right = MainWindow.clientScreenRect.left + cr.right;
  MainWindow.clientScreenRect.bottom = MainWindow.clientScreenRect.top + cr.bottom;

  int cw = wantW, ch = wantH;
  // Free resizing keeps the user's current client size but never above the wanted size. A set
  // client size is also capped at the wanted size.
  if (s.freeResizeFlag && !s.clientSizeSetFlag) {
    cw = cr.right < wantW ? cr.right : wantW;
    ch = cr.bottom < wantH ? cr.bottom : wantH;
  } else if (s.clientSizeSetFlag) {
    cw = s.clientSetWidth < wantW ? s.clientSetWidth : wantW;
    ch = s.clientSetHeight < wantH ? s.clientSetHeight : wantH;
    // With a resizable frame, a set client size is used once. During start-up it is dropped only
    // when start-up ends, so repeated fits while initialising keep using it.
    if (s.resizableFlag || s.freeResizeFlag) {
      if (GetLibraryInitializingFlag()) MainWindow.forgetClientSizeAtStartupEnd = 1;
      else s.clientSizeSetFlag = 0;
    }
  }
  int frameW = (wr.right - wr.left) - cr.right, frameH = (wr.bottom - wr.top) - cr.bottom;
  // Keeps the window's top-left and adds the measured frame. Example: client 960x720 with frame
  // 16x39 gives a 976x759 window.
  RECT r{wr.left, wr.top, wr.left + cw + frameW, wr.top + ch + frameH};
  if (s.positionRequested) {
    r = RECT{s.requestedX, s.requestedY, s.requestedX + cw + frameW, s.requestedY + ch + frameH};
    // A requested position stays in force during initialisation and screen-mode changes and is
    // dropped after the first fit outside them.
    if (!GetLibraryInitializingFlag() && !GraphicsSettings.screenModeChanging) s.positionRequested = 0;
  } else if (MainWindow.maximisedFlag) {
    r = MainWindow.recordedWindowRect;
    // A maximised window takes its recorded rectangle. Its origin is kept for the next maximise in
    // HandleSize.
    MainWindow.recordedMaximisedPos = POINT{r.left, r.top};
  }
  USER32(MoveWindow)(window, r.left, r.top, r.right - r.left, r.bottom - r.top, 1);
  // The first fit in a window-side mode makes the window visible, so it never appears at its
  // unfitted size.
  if (!MainWindow.fitDoneOnce && WindowModeOrResolutionZero()) {
    MainWindow.fitDoneOnce = 1;
    MainWindow.visibleStyleFlag = 1;
    ApplyWindowStyle(0);
  }
  return 0;
}

// Returns the accumulated wheel delta for one axis, clearing it only when asked.
int ReadMouseWheelSum(int horizontal, int clear) {
  int& sum = horizontal ? MainWindow.wheelSumHorizontal : MainWindow.wheelSumVertical;
  int value = sum;
  if (clear) sum = 0;
  return value;
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WinAPI_EnsureLoaded();
  // The hook sees every message first. Its result is returned instead of the library's handling
  // only if hookHandledFlag is set during the call; the flag is cleared just before.
  if (UserMessageHook hook = MainWindow.settings.userHook) {
    MainWindow.hookHandledFlag = 0;
    LRESULT r = hook(window, message, wParam, lParam);
    if (MainWindow.hookHandledFlag) return r;
  }
  auto byDefault = [&] { return WinAPI_DefWindowProcW(window, message, wParam, lParam); };

  switch (message) {
    case WM_DESTROY:
      LogWriteTextUTF16LE(u"ウインドウが破棄されようとしています\n");
      // After WM_DESTROY the quit flag makes the pump return -1. The posted quit message ends any
      // system loop as well.
      MainWindow.windowDestroyedFlag = 1;
      USER32(PostQuitMessage)(0);
      MainWindow.quitFlag = 1;
      FlagProgramEnding();
      LogWriteTextUTF16LE(u"ソフトを終了する準備が整いました\n");
      return byDefault();
    case WM_MOVE:
      RefreshWindowRect();
      if (WindowModeOrResolutionZero() && !MainWindow.windowModeChanging) ProcessWindowMove(lParam);
      return byDefault();
    case WM_SIZE:
      HandleSize(wParam);
      return byDefault();
    case WM_ACTIVATE:
      QueueActivation(wParam, lParam, 0, 0);
      return byDefault();
    case WM_ACTIVATEAPP:
      // Only the losing side of WM_ACTIVATEAPP is queued, tagged as an application event. Gaining
      // focus arrives through WM_ACTIVATE.
      if (wParam == 0) QueueActivation(wParam, lParam, 1, 0);
      return byDefault();
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run in every mode, so the dirty region is validated even when the
      // library draws nothing.
      HDC dc = USER32(BeginPaint)(window, &ps);
      if (WindowModeOrResolutionZero()) {
        MainWindow.paintingFlag = 1;
        ProcessWindowPaint(dc, &ps.rcPaint, 0);
        MainWindow.paintingFlag = 0;
      }
      USER32(EndPaint)(window, &ps);
      return byDefault();
    }
    case WM_CLOSE:
      LogWriteTextUTF16LE(u"ウインドウを閉じようとしています\n");
      USER32(DestroyWindow)(window);
      // A close already marked as library ending (1) keeps that state. Returning 0 keeps
      // DefWindowProcW from destroying the window a second time.
      if (MainWindow.closeState == 0) MainWindow.closeState = 4;
      return 0;
    case WM_DISPLAYCHANGE:
      HandleDisplayChange(wParam);
      return byDefault();
    case WM_NCHITTEST:
      // In a resolution-changing full screen the top 8 screen rows count as a menu area.
      if (!GraphicsSettings.hardwareRenderingForbidden && IsResolutionChangingFullScreen() &&
          HIWORD(static_cast<uintptr_t>(lParam)) < 8) {
        return HTMENU;
      }
      return byDefault();
    case WM_NCRBUTTONDOWN:
    // Menu and size-move loops block the pump, so the program goes pseudo-inactive for their
    // length.
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      EnterPseudoInactive();
      return byDefault();
    case WM_SETCURSOR:
      // Any cursor message ends pseudo-inactivity, for loops left without an exit message.
      LeavePseudoInactive();
      MouseCursorUpkeep();
      return byDefault();
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
      LeavePseudoInactive();
      return byDefault();
    case WM_SYSCOMMAND: {
      // The low four bits of a system command are used by the system and are masked off before
      // comparing.
      WPARAM command = wParam & 0xFFF0;
      if (command == SC_MONITORPOWER || command == SC_SCREENSAVE) return 1;  // refused while the program runs
      // A system move enters pseudo-inactivity in any mode, unlike EnterPseudoInactive, which is
      // limited to window-side modes.
      if (command == SC_MOVE && !MainWindow.pseudoInactiveFlag) {
        MainWindow.pseudoInactiveFlag = 1;
        ProcessActivation(0, 0, 0, 1);
      }
      return byDefault();
    }
    case WM_SYSCHAR:
      // The window has no menu: the character is swallowed, so Alt+letter does not beep.
      MainWindow.lastChar = static_cast<char16_t>(wParam);
      MainWindow.lastCharTime = GetMilliSecondTick();
      return 0;
    case WM_KEYDOWN: {
      // A full character ring or an IME composition lets the key pass unstocked.
      if (InputCalls.InputCharRingIsFull() || (Windows10OrLater() && InputCalls.IsIMECompositionOpen())) return byDefault();
      int ch = KeyDownInputChar(wParam);
      if (ch != 0) {
        int now = GetMilliSecondTick();
        bool repeated = kDropRepeatedCharWithin40ms && Windows10OrLater() && MainWindow.lastChar == ch &&
                        now - MainWindow.lastCharTime < 40;
        if (!repeated) InputCalls.PushInputChar(static_cast<char16_t>(ch));
      }
      return byDefault();
    }
    case WM_CHAR: {
      unsigned int ch = static_cast<unsigned int>(wParam & 0xFFFF);
      // While an IME is open, printable characters belong to it. During a composition every
      // character does. Control characters still pass when the IME is only open.
      if (Windows10OrLater() && ((ch >= 0x20 && InputCalls.IsIMEOpen()) || InputCalls.IsIMECompositionOpen())) return byDefault();
      int now = GetMilliSecondTick();
      bool repeated = kDropRepeatedCharWithin40ms && Windows10OrLater() && MainWindow.lastChar == ch &&
                      now - MainWindow.lastCharTime < 40;
      MainWindow.lastChar = static_cast<char16_t>(ch);
      MainWindow.lastCharTime = now;
      // lastChar and lastCharTime are updated even when the character is not stocked, so the
      // repeat filter would compare against every character.
      int stocked = CharMessageInputChar(ch);
      if (!repeated && stocked >= 0) InputCalls.PushInputChar(static_cast<char16_t>(stocked));
      return byDefault();
    }
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
    case WM_IME_REQUEST:
      return InputCalls.HandleIMEMessage(window, message, wParam, lParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      MouseCursorUpkeep();
      return byDefault();
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      // The wheel delta is the signed high word of wParam. Example: sum 240 then -120 gives -120,
      // not 120.
      int delta = static_cast<int16_t>(HIWORD(wParam));
      int& sum = message == WM_MOUSEWHEEL ? MainWindow.wheelSumVertical : MainWindow.wheelSumHorizontal;
      if ((delta > 0 && sum < 0) || (delta < 0 && sum > 0)) sum = delta;  // a turn the other way starts afresh
      else sum += delta;
      return byDefault();
    }
    case WM_SIZING:
      // Changes the proposed rectangle in place; the system applies it when the message returns.
      if (WindowModeOrResolutionZero()) HandleSizing(wParam, reinterpret_cast<RECT*>(lParam));
      return byDefault();
    case WM_MOVING:
      RefreshWindowRect();
      // In a resolution-changing full screen every proposed move is replaced by the current
      // rectangle, so the window stays where it is.
      if (IsResolutionChangingFullScreen() && lParam) *reinterpret_cast<RECT*>(lParam) = MainWindow.windowRect;
      return byDefault();
    case WM_DEVICECHANGE:
      // Joypads are set up again whenever the device tree changes.
      if (wParam == DBT_DEVNODES_CHANGED) InputCalls.SetupJoypads();
      return byDefault();
    case WM_TOUCH:
      HandleTouch(wParam, lParam);
      return byDefault();
    case MM_MCINOTIFY:
      SoundCalls.ProcessMciMidiNotify();
      return byDefault();
    case WM_F10_HELD_NOTIFY:
      // wParam 1 marks F10 held; any other value clears it.
      if (wParam == 1) InputCalls.SetF10HeldFlag();
      else InputCalls.ClearF10HeldFlag();
      return byDefault();
    case NETWORK_SOCKET_MESSAGE:
      return NetworkMessageDispatch(window, message, wParam, lParam);
    default:
      return byDefault();
  }
}
