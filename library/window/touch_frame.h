// One frame of touch points as the window procedure gathers it from WM_TOUCH and hands it to the input area.
#pragma once

#include <cstdint>

inline constexpr int kTouchFramePointMax = 16;

struct TOUCH_POINT {
  int device;  // the window procedure writes 0
  int id;      // the touch contact id, stable while the finger stays down
  int x;       // client co-ordinates of the main window
  int y;
  int reserved[4];
};

struct TOUCH_FRAME {
  uint64_t timeMicroseconds;
  int reserved;
  int pointCount;  // 0 to 16
  TOUCH_POINT points[kTouchFramePointMax];
};
