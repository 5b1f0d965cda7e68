// What the main window looks like and where it sits: the twelve style modes, the styles of window mode and full
// screen, the client size (graph size times the scale rates, corrected for the display's DPI at creation), the
// placement centred in the part of the display the task bar leaves free, and the conversion of desktop
// positions into graph co-ordinates. The pure arithmetic is exposed beside the operations so that it can be
// checked by itself.
#pragma once

#include "platform/include/win_user.h"

struct WINDOW_STYLE_ENTRY {
  int show;        // ShowWindow command when the window is first shown
  DWORD style;
  DWORD exStyle;
};
inline constexpr int kWindowStyleModeCount = 12;
extern const WINDOW_STYLE_ENTRY WindowStyleTable[kWindowStyleModeCount];

// ---- Operations ----
int SelectWindowStyle(int mode);
int ApplyWindowStyle(int centreFlag);
int SetWindowScaleRate(double rateX, double rateY);
double GetWindowScaleRate(double* rateX, double* rateY);
int SetWindowResizeAllowed(int resizable, int aspectFlag);
int SetMainWindowPosition(int x, int y);
int GetBaseClientSize(int* width, int* height);
int ReadDisplayDpi(int* dpiX, int* dpiY, int displayIndex);
int GetDisplayDesktopInfo(int* width, int* height, int* colorBits, int* refreshRate, int* left, int* top,
                          int* changedWidth, int* changedHeight, int* dpiX, int* dpiY);
int ConvertDesktopPosToGraphPos(int x, int y, int* graphX, int* graphY);
int IsMouseInClientArea();
int GetClientScreenRect(RECT* rect);
int GetMousePointInGraph(int* x, int* y);

// The window's rectangle and styles for CreateWindowExW, computed as the creation asks (window mode: base size
// times the DPI-corrected rates, centred on the display; full screen: the display's corner and the base size).
// Also stores the frame sizes and the client rectangle.
struct WINDOW_CREATION_GEOMETRY {
  RECT rect;
  DWORD style;
  DWORD exStyle;
};
WINDOW_CREATION_GEOMETRY ComputeCreationGeometry();

// The display the window is placed on: the display the game chose; else the one that holds the window's centre
// (so that a window on a secondary display stays there); else the primary display. -1 without a display list.
int WindowPlacementDisplayIndex();

// ---- Pure arithmetic ----

// Style of window mode for a mode: the table's style plus WS_THICKFRAME when resizable and WS_VISIBLE when the
// visible-style flag is set.
DWORD WindowModeStyle(int mode, int resizable, int visible);
// The rates after DPI scaling (each multiplied by dpi / 96).
void ScaleRatesForDpi(double* rateX, double* rateY, int dpiX, int dpiY);
// The rates match the DPI: both 1.0, or the DPI is not 96 x 96 and both equal dpi / 96 (to within 1e-7).
bool ScaleRatesMatchDpi(double rateX, double rateY, int dpiX, int dpiY);
// Creation placement: the outer rectangle of a client area of that size with that frame, centred on the
// display so that the client area starts at the centred position.
RECT CentredCreationRect(RECT display, int clientWidth, int clientHeight, RECT frame);
// Placement avoiding a task bar: the top-left corner of a window of that outer size centred in the part of the
// display a bar along one whole edge leaves free; centred on the whole display without a bar or when the bar
// lies on another display; fallback when the bar runs along no whole edge.
POINT PlaceAvoidingTaskBar(RECT display, const RECT* bar, int windowWidth, int windowHeight, POINT fallback);
// Desktop position to graph position in window mode.
struct GRAPH_POS_PARAMS {
  RECT clientScreen;
  double rateX, rateY;
  int maximisedAspect;     // maximised and keeping the aspect ratio: subtract half the letterbox margin
  int recordedClientWidth, recordedClientHeight;
  int graphWidth, graphHeight;
};
POINT DesktopToGraph(const GRAPH_POS_PARAMS& p, int x, int y);
