/*
 * Builds the window title and the figures drawn over each frame. UpdateWindowTitle gathers a
 * WindowTitleInputs snapshot from the host and the runtime, and the single Game_WindowTitle
 * decides in Update whether a new title is due. The title is set only then, and unless the scale
 * notice holds the title, the replay clock and the test-play F8 overlay are drawn. Update keeps
 * state between frames: a one-second frame count, the end of the scale notice, the last mode shown
 * and the last figures of the plain information line. Titles are therefore mostly rebuilt only
 * when something they show changes.
 */
#include "runtime/shell/window_title.h"

#include "library/core/clock.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/string_draw.h"
#include "library/image/color_code.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/input/input_state.h"
#include "library/font/default_font.h"
#include "library/graphics/draw_settings.h"
#include "runtime/data/database_model.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_file_cache.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/sound/sound_manager.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/shell/debug_view_font.h"
#include "runtime/shell/game_replay.h"
#include "runtime/shell/shell_host.h"
#include "runtime/shell/translucent_box.h"

#include <algorithm>

Game_WindowTitle WindowTitle;

namespace {

constexpr int kNoticeMilliseconds = 3500;
// Frames per hour, minute and second at 60 frames per second, used by ReplayClockText.
constexpr int kFramesPerHour = 216000;
constexpr int kFramesPerMinute = 3600;
constexpr int kFramesPerSecond = 60;
// The most marks UpdateTimeFigure appends to its bar.
constexpr int kMostBarMarks = 21;

const char* OnOff(int confineMouse) { return confineMouse == 1 ? "ON" : "OFF"; }

std::string FrameSkipName(int level) {
  if (level == 0) return LocalizeText("高スペック用/なめらか");
  if (level == 1) return LocalizeText("中スペック用/ノーマル");
  return LocalizeText("低スペック用/ガクガク");
}

// Mouse coordinates are divided by the screen scale only from scale 2 up. Draw duration in
// microseconds shows as milliseconds with one decimal, so 16734 reads 16.7. largestSteps 12345
// reads 12.3k.
std::string TestPlayInformationLine(const WindowTitleInputs& in, int drawnFps, int largestSteps) {
  const char* skip = in.frameSkipLevel == 0 ? "NoSkip" : in.frameSkipLevel == 1 ? "Skipx2" : "Skipx3";
  int mouseX = in.mouseX, mouseY = in.mouseY;
  if (in.screenScale >= 2) {
    mouseX /= in.screenScale;
    mouseY /= in.screenScale;
  }
  const std::string figure = UpdateTimeFigure(in.updateTimes);
  return FormatText(LocalizeText("FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s"), drawnFps,
                    static_cast<long long>(in.drawDuration / 1000), static_cast<long long>(in.drawDuration % 1000 / 100),
                    skip, in.updateFps, mouseX, mouseY, in.graphCount, largestSteps / 1000, largestSteps % 1000 / 100,
                    figure.c_str());
}

std::string PlainInformationLine(int drawnFps, int updateFps, int frameSkipLevel, int cursorLock, int confineMouse) {
  const std::string name = FrameSkipName(frameSkipLevel);
  // The cursor-lock state is appended only when cursorLock is 1.
  if (cursorLock == 1) {
    return FormatText(LocalizeText("[描画FPS%d/内部FPS%d] [%s(F5で変更)]　 F8:情報変更 / F9:カーソルロック[%s]"), drawnFps,
                      updateFps, name.c_str(), OnOff(confineMouse));
  }
  return FormatText(LocalizeText("[描画FPS%d/内部FPS%d] [%s(F5で変更)]　 F8:情報変更"), drawnFps, updateFps, name.c_str());
}

// Test play, while F8 is held: what is loaded and what runs, over the darkened screen.
void DrawDebugOverlay() {
  const int W = ScreenWidth, H = ScreenHeight;
  const unsigned label = GetColorCode(255, 120, 120), white = GetColorCode(255, 255, 255);
  SetDrawBrightness(255, 255, 255);
  PaintTranslucentBox(0, 0, W, H, GetColorCode(0, 0, 0), 180);
  SetDebugViewFont();

  int shownPictures = 0;
  // Counts the pictures that are not erased, then the non-zero sound handles across the three
  // sound kinds.
  for (const auto& p : PictureTable.entries) shownPictures += p.isErased ? 0 : 1;
  int loadedSounds = 0;
  for (int kind = 0; kind < 3; ++kind) {
    for (const auto& [row, handle] : SoundManager.handleTables[kind]) loadedSounds += handle != 0 ? 1 : 0;
  }
  DrawFormattedString(0, 0, white, LocalizeText("[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]"), shownPictures,
                      static_cast<int>(PictureFileCache.cachedFileNames.size()), GetGraphHandleCount(), loadedSounds);

  int y = 22;
  DrawStringDefaultFont(0, y, LocalizeText("[実行中並列コモン]"), label, 0);
  int x = 120;
  // Each parallel common event with at least one interpreter is listed as id(program counter), 60
  // pixels apart. The row wraps to x 0, one row down, once x passes W-50.
  for (const auto& parallel : MapState.parallelCommonEvents) {
    if (parallel.interpreters.empty()) continue;
    DrawFormattedString(x, y, white, "%d(%d),", parallel.commonEventId, parallel.interpreters.front().programCounter);
    x += 60;
    if (x > W - 50) {
      x = 0;
      y += 12;
    }
  }

  y += 15;
  DrawStringDefaultFont(0, y, LocalizeText("[実行中イベント]"), label, 0);
  const Game_EventInterpreter* interpreter = &SystemState.mainInterpreter;
  if (interpreter->IsRunning()) {
    std::string line;
    int entries = 0, lineX = 120;
    // Follows the chain of first children from the main interpreter. An interpreter with a child
    // shows its counter minus 1, and every fourth entry flushes the line and starts a new row at x
    // 10.
    for (; interpreter; interpreter = interpreter->children.empty() ? nullptr : &interpreter->children.front()) {
      const bool hasEvent = interpreter->mapEventId != -1, hasCommon = interpreter->commonEventId != -1;
      const int pc = interpreter->programCounter - (interpreter->children.empty() ? 0 : 1);
      if (!line.empty()) line += " -> ";
      line += FormatText(LocalizeText("<%s%s%s%s %d行>"), hasEvent ? "Ev" : "", hasEvent ? IntToText(interpreter->mapEventId) : "",
                         hasCommon ? LocalizeText(" ｺﾓﾝ") : "", hasCommon ? IntToText(interpreter->commonEventId) : "", pc);
      if (++entries % 4 == 0) {
        DrawStringDefaultFont(lineX, y, line.c_str(), white, 0);
        line.clear();
        lineX = 10;
        y += 12;
      }
    }
    if (!line.empty()) DrawStringDefaultFont(lineX, y, line.c_str(), white, 0);
  }

  y += 22;
  DrawStringDefaultFont(0, y, LocalizeText("[読込ピクチャ]"), label, 0);
  for (const std::string& name : PictureFileCache.cachedFileNames) {
    y += 12;
    DrawStringDefaultFont(0, y, name.c_str(), white, 0);
  }
  y += 12;
  DrawStringDefaultFont(0, y, LocalizeText("[読込サウンド]"), label, 0);
  for (int kind = 0; kind < 3; ++kind) {
    // Database-named sound rows are listed only below the host's row limit for their kind. With no
    // limit array the limit is 0 and none are listed. The name is read from type kind+1.
    const int limit = Shell.soundRowLimit ? Shell.soundRowLimit[kind] : 0;
    for (const auto& [row, handle] : SoundManager.handleTables[kind]) {
      if (handle == 0 || row >= limit) continue;
      y += 12;
      DrawStringDefaultFont(0, y, GetDatabaseString(SystemDatabase, kind + 1, row, 0).c_str(), white, 0);
    }
  }
  for (const auto& table : SoundFileTables) {
    for (const auto& [name, handle] : table) {
      y += 12;
      DrawStringDefaultFont(0, y, name.c_str(), white, 0);
    }
  }

  // Loaded sprite names go in a second column at x 320 from y 76, whatever y the left column has
  // reached.
  DrawStringDefaultFont(320, 62, LocalizeText("[読込スプライト]"), label, 0);
  int spriteY = 76;
  for (const auto& [name, index] : GraphicTable.nameIndex) {
    DrawStringDefaultFont(320, spriteY, name.c_str(), white, 0);
    spriteY += 12;
  }

  // The lower part from y 300 is shaded again and lists shown picture numbers 60 pixels apart. The
  // row wraps after index 10 and then after each further tenth, so the first row holds 11 numbers.
  PaintTranslucentBox(0, 300, W, H, GetColorCode(0, 0, 0), 120);
  int px = 0, py = 322, index = 0;
  for (const auto& p : PictureTable.entries) {
    if (p.isErased) continue;
    DrawFormattedString(px, py, white, "%d,", p.pictureNumber);
    px += 60;
    if (index != 0 && index % 10 == 0) {
      px = 0;
      py += 12;
    }
    ++index;
  }
}

}  // namespace

// Takes the largest of the five times, never below 0, or 0 when the pointer is null. That value
// shows as milliseconds with one decimal, followed by one mark per whole millisecond: a bar for
// each of 0 to 9, a square for each multiple of 3 from 12 to 24, and a star for each multiple of 5
// from 30 up, with at most 21 marks. For example, 31.0 ms gives 10 bars, 5 squares and 1 star.
std::string UpdateTimeFigure(const int64_t* updateTimes) {
  int64_t u = 0;
  if (updateTimes) {
    u = std::max<int64_t>(0, updateTimes[0]);
    for (int i = 1; i < 5; ++i) u = std::max(u, updateTimes[i]);
  }
  std::string out = FormatText("%I64d.%I64d", static_cast<long long>(u / 1000), static_cast<long long>(u % 1000 / 100));
  out += "ms";
  int marks = 0;
  for (int64_t i = 0; i < u / 1000 && marks < kMostBarMarks; ++i) {
    if (i < 10) {
      out += "|";
      ++marks;
    } else if (i <= 25) {
      if (i % 3 == 0) {
        out += LocalizeText("■");
        ++marks;
      }
    } else if (i % 5 == 0) {
      out += LocalizeText("★");
      ++marks;
    }
  }
  return out;
}

// Hours are not wrapped, but minutes and seconds are. For example, 250000 frames give 1 hour,
// 34000/3600 = 9 minutes and 1600/60 = 26 seconds, which reads 01:09:26.
std::string ReplayClockText(int64_t f) {
  return FormatText("%.2i:%.2i:%.2i", static_cast<int>(f / kFramesPerHour), static_cast<int>(f % kFramesPerHour / kFramesPerMinute),
                    static_cast<int>(f % kFramesPerMinute / kFramesPerSecond));
}

std::string PlainWindowTitle(const std::string& title, const std::string& suffix, int cursorLock, int confineMouse) {
  if (cursorLock == 1) {
    return FormatText(LocalizeText("%s%s 　　　　 F4:画面変更 / F8:情報変更 / F9:カーソルロック[%s]"), title.c_str(),
                      suffix.c_str(), OnOff(confineMouse));
  }
  return FormatText(LocalizeText("%s%s 　　　　 F4:画面変更 / F8:情報変更"), title.c_str(), suffix.c_str());
}

std::optional<std::string> Game_WindowTitle::Update(const WindowTitleInputs& in, int32_t& mode, bool* titleOnly) {
  std::optional<std::string> title;
  if (titleOnly) *titleOnly = false;
  // The first call starts the frame-rate window at the current tick.
  if (!started) {
    started = true;
    fpsWindowStart = in.now;
  }
  ++drawnFrames;

  // Any change of scale rate, including a change back to 1.0, restarts the 3.5-second notice. The
  // notice is shown only while the rate is not 1.0.
  if (in.scaleRate != lastScaleRate) {
    noticeEnd = in.now + kNoticeMilliseconds;
    lastScaleRate = in.scaleRate;
  }
  if (in.now < noticeEnd && in.scaleRate != 1.0) {
    if (mode != lastShownMode) {
      // F8 cuts the notice short.
      noticeEnd = in.now;
      noticeSeconds = -1;
    } else {
      // Whole seconds left, so 2600 ms left gives 2, and the notice title is rebuilt only when
      // this number changes. While at least 1 second remains, the call returns here and skips the
      // frame-rate count and the mode lines.
      const int s = (noticeEnd - in.now) / 1000;
      if (s != noticeSeconds) {
        noticeSeconds = s;
        title = FormatText(
            LocalizeText("画面が停止した場合は「F4:元サイズ」か「F11：全画面化」を押してプレイを続けてください。[消去まで %d 秒]"), s);
      }
      if (s >= 1) {
        if (titleOnly) *titleOnly = true;
        return title;
      }
      // In the last second the call falls through. Resetting lastShownMode makes mode 0 rebuild
      // the plain title at once, replacing the notice.
      lastShownMode = -1;
    }
  } else if (noticeSeconds != 0) {
    noticeSeconds = 0;
    lastShownMode = -1;
  }

  // drawnFps is the frame count of the last window of at least 1000 ms.
  if (in.now - fpsWindowStart >= 1000) {
    drawnFps = drawnFrames;
    drawnFrames = 0;
    fpsWindowStart = in.now;
  }

  // Mode 0 sets the plain title once on entering it. Mode -10 forces it again and is turned into
  // 0.
  if ((mode == 0 && lastShownMode != 0) || mode == -10) {
    title = PlainWindowTitle(in.gameTitle, in.titleSuffix, in.cursorLock, in.confineMouse);
    mode = 0;
  } else if (mode == 1 && in.testPlay) {
    // In test play the information line is rebuilt every fifth frame of the current count. The
    // step counter is sampled into a ring of five slots, and the line shows the largest sample.
    if (drawnFrames % 5 == 0) {
      stepHistory[stepHistoryNext] = in.stepCounter;
      stepHistoryNext = (stepHistoryNext + 1) % 5;
      int largest = 0;
      for (int steps : stepHistory) largest = std::max(largest, steps);
      title = TestPlayInformationLine(in, drawnFps, largest);
    }
  } else if (mode == 1) {
    // Outside test play, mode 1 is rebuilt only on entering it or when the drawn rate, the update
    // rate or the frame skip level changes.
    if (lastShownMode != 1 || drawnFps != lastInfoDrawnFps || in.updateFps != lastInfoUpdateFps ||
        in.frameSkipLevel != lastInfoFrameSkip) {
      title = PlainInformationLine(drawnFps, in.updateFps, in.frameSkipLevel, in.cursorLock, in.confineMouse);
      lastInfoDrawnFps = drawnFps;
      lastInfoUpdateFps = in.updateFps;
      lastInfoFrameSkip = in.frameSkipLevel;
    }
  }
  // Any other mode value leaves the title as it is but is still recorded.
  lastShownMode = mode;
  return title;
}

void UpdateWindowTitle() {
  WindowTitleInputs in;
  in.now = GetMilliSecondTick();
  GetWindowScaleRate(&in.scaleRate, nullptr);
  in.testPlay = TestPlay != 0;
  in.gameTitle = GameBasicInfo.SettingText(BasicInfoTexts::GameTitle);
  in.titleSuffix = GameBasicInfo.SettingText(BasicInfoTexts::TitlePlus);
  in.cursorLock = Shell.cursorLock ? *Shell.cursorLock : 0;
  in.confineMouse = Shell.confineMouse ? *Shell.confineMouse : 0;
  in.frameSkipLevel = SystemState.frameSkipLevel;
  in.updateTimes = Shell.updateTimes;
  in.drawDuration = Shell.drawDuration ? *Shell.drawDuration : 0;
  in.updateFps = SystemState.framesPerSecond;
  in.stepCounter = Shell.stepCounter ? *Shell.stepCounter : 0;
  in.mouseX = InputState.unclampedMouseX;
  in.mouseY = InputState.unclampedMouseY;
  in.screenScale = ScreenScale;
  in.graphCount = GetGraphHandleCount();
  int32_t unused = 0;
  int32_t& mode = Shell.statusLineMode ? *Shell.statusLineMode : unused;
  bool noticeOnly = false;
  const std::optional<std::string> title = WindowTitle.Update(in, mode, &noticeOnly);
  if (title) SetMainWindowTitle(title->c_str());
  // While the notice holds the title, neither the replay clock nor the overlay is drawn this
  // frame.
  if (noticeOnly) return;
  if (ReplayPlaying) {
    DrawStringDefaultFont(530, 460, ReplayClockText(GameReplay.framesPlayed).c_str(), GetColorCode(235, 235, 255), 0);
  }
  if (TestPlay && InputState.f8Held) DrawDebugOverlay();
}
