// The game window's title bar and the figures drawn over the frame: the game title with the key help or a line
// of frame-rate figures, the notice after a change of the window scale, the running time of a replay, and in
// test play, while F8 is held, an overlay that lists what is loaded and what runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What one call reads of the running game.
struct WindowTitleInputs {
  int now = 0;               // millisecond tick
  double scaleRate = 1.0;    // horizontal window scale rate
  bool testPlay = false;
  std::string gameTitle;
  std::string titleSuffix;
  int cursorLock = 0;
  int confineMouse = 0;
  int frameSkipLevel = 0;
  const int64_t* updateTimes = nullptr;  // five, µs
  int64_t drawDuration = 0;              // µs
  int updateFps = 0;
  int stepCounter = 0;
  int mouseX = 0, mouseY = 0;  // client pixels
  int screenScale = 1;
  int graphCount = 0;
};

// The state kept between calls, one per game window.
struct Game_WindowTitle {
  bool started = false;
  int fpsWindowStart = 0;
  int drawnFrames = 0;
  int drawnFps = 0;
  double lastScaleRate = 1.0;
  int noticeEnd = 0;
  int noticeSeconds = 0;
  int lastShownMode = -1;
  int lastInfoDrawnFps = -1, lastInfoUpdateFps = -1, lastInfoFrameSkip = -1;
  int stepHistory[5] = {};
  int stepHistoryNext = 0;

  // One drawn frame: steps through the notice, the frame-rate count and the title line by `statusLineMode`
  // (changed as the modes require). Gives the new title when it is to be set. `titleOnly` is false when the
  // notice ended the call early (the replay clock and the overlay are then not drawn).
  std::optional<std::string> Update(const WindowTitleInputs& in, int32_t& statusLineMode, bool* titleOnly = nullptr);
};
extern Game_WindowTitle WindowTitle;

// Called in every drawn frame of the map scene, after the frame is drawn.
void UpdateWindowTitle();

// The largest update time of the five as "31.0ms" and its bar of marks.
std::string UpdateTimeFigure(const int64_t* updateTimes);
// A replay's running time, "hh:mm:ss" at 60 frames per second.
std::string ReplayClockText(int64_t framesPlayed);
// The plain title: the game title, its suffix and the key help (the cursor lock's state when it is available).
std::string PlainWindowTitle(const std::string& title, const std::string& suffix, int cursorLock, int confineMouse);
