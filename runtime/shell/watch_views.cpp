/*
 * Runs two blocking debug views of test play and the F2 clipboard copy. Each view darkens the
 * screen, draws a page, presents it, and then loops in PollView with 16 ms waits until a key, a
 * button or the window closing moves it on. Nothing else in the game runs during that wait. The
 * picture view lists pictures in pages sized by PicturePaging and keeps its page in
 * PictureWatchPage. The variable view lays items out in 320-pixel columns and waits for the decide
 * key whenever the columns fill the screen. Both set the debug font on entry; the variable view
 * skips restoring it when the program is ending.
 */
#include "runtime/shell/watch_views.h"

#include "library/core/clock.h"
#include "library/font/default_font.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/present.h"
#include "library/graphics/shape_draw.h"
#include "library/graphics/string_draw.h"
#include "library/image/color_code.h"
#include "library/window/message_pump.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/database_model.h"
#include "runtime/data/loader_support.h"
#include "runtime/data/marked_text.h"
#include "runtime/input/input_state.h"
#include "runtime/interpreter/variable_store.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_steps.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/file_helpers.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/shell/debug_view_font.h"
#include "runtime/shell/shell_host.h"
#include "runtime/shell/translucent_box.h"
#include "runtime/text/marker_conversions.h"

#include <algorithm>
#include <vector>

// Kept between openings. It is clamped to the last page when fewer pictures are listed, and it is
// reset to 0 only when decide is pressed on the last page.
int PictureWatchPage = 0;
// Every text the variable view draws is shifted left by this many pixels. Here it is only read, or
// reset to 0 when the view opens with resetOffset.
int VariableWatchOffset = 0;

namespace {

constexpr int kPollMilliseconds = 16;
// The hold counter restarts with each redraw, so a key held down turns one page every 13 polls,
// about 208 ms of waits.
constexpr int kPageHoldPolls = 12;
// holdPolls lives outside pageEnd and is not reset between pages. Once the key has been held past
// 30 polls, each later page ends on its first held poll.
constexpr int kVariableHoldPolls = 30;
// Byte limit passed to LimitTextBytes for string variables.
constexpr size_t kShownStringBytes = 32;
// Byte limit for the listed text of a text picture.
constexpr size_t kShownPictureTextBytes = 150;

// One poll of a modal view: false when the program is ending (the scene loop is then told to leave).
bool PollView() {
  // A result of -1 from the message pump ends the view. The host pointers may be null, so each one
  // is tested before use.
  if (ProcessWindowMessages() == -1) {
    if (Shell.sceneMode) *Shell.sceneMode = -1;
    return false;
  }
  if (Shell.pollInput) Shell.pollInput();
  return true;
}

// Black at opacity 190 of 255 over the whole screen. Each page of both views starts with it.
void DarkenScreen() { PaintTranslucentBox(0, 0, ScreenWidth, ScreenHeight, GetColorCode(0, 0, 0), 190); }

// What a picture shows now of a value in its running move.
double Current(double target, double previous, const Game_PictureEntry& p) {
  // A framesLeft below 0 is passed as 0.
  return InterpReal(target, previous, std::max(0, p.framesLeft), p.duration);
}

bool Shown(const Game_PictureEntry& p) { return !p.isErased; }

std::string AnchorName(int code) {
  static constexpr const char* kNames[] = {"左上", "中心", "左下", "右上", "右下", "中央上", "中央下"};
  // Codes 0 to 6 select one of the seven localized names. Any other code gives an empty string,
  // which leaves the bracket in the entry line empty.
  if (code < 0 || code > 6) return std::string();
  return LocalizeText(kNames[code]);
}

std::string EventText(int map, int event, int common, int line, const char* eventLabel) {
  const bool hasEvent = event != -1;
  return FormatText("%s%s%s%s%s%s%s%s%s", hasEvent ? " Map" : "", hasEvent ? IntToText(map) : "",
                    hasEvent ? eventLabel : "", hasEvent ? IntToText(event) : "",
                    common != -1 ? LocalizeText(" コモン") : "", common != -1 ? IntToText(common) : "",
                    line != -1 ? " / " : "", line != -1 ? IntToText(line) : "", line != -1 ? LocalizeText("行 ") : "");
}

// Control markers are stripped first, and the remaining markers are then converted to text codes.
std::string ReadableText(const std::string& text) { return MarkersToTextCodes(StripControlMarkers(text)); }

// Draws one entry in four rows of height lh starting at y. The rows are the position line, a line
// of opacity, angle, zoom and frames left, and a line of the events that last showed and moved the
// picture. A thumbnail sits at the right and a separator runs under the third row.
void DrawPictureEntry(const Game_PictureEntry& p, int y, int lh) {
  const unsigned white = GetColorCode(255, 255, 255);
  const unsigned grey = GetColorCode(220, 220, 220);
  std::string line1;
  // Four-corner pictures list the current position of each corner instead of one point and a size.
  // c holds x,y pairs in the corner order the format string uses.
  if (p.fourCornerMode) {
    int c[8];
    for (int i = 0; i < 4; ++i) {
      c[2 * i] = static_cast<int>(Current(p.cornerXTarget[i], p.cornerXPrevious[i], p));
      c[2 * i + 1] = static_cast<int>(Current(p.cornerYTarget[i], p.cornerYPrevious[i], p));
    }
    line1 = FormatText(LocalizeText("■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s"), p.pictureNumber, c[0],
                       c[1], c[2], c[3], c[4], c[5], c[6], c[7], LocalizeText("自由変形:"), p.fileName.c_str());
  } else {
    double x = Current(p.xTarget, p.xPrevious, p), y0 = Current(p.yTarget, p.yPrevious, p);
    // Pictures that follow the map are shifted by a quarter of the map scroll. For example,
    // scrollX 640 moves the listed X left by 160. The draw offsets are added after this shift.
    if (p.followsMap) {
      x -= MapState.scrollX / 4.0;
      y0 -= MapState.scrollY / 4.0;
    }
    x += p.drawOffsetX;
    y0 += p.drawOffsetY;
    const double zoomX = Current(p.zoomXTarget, p.zoomXPrevious, p), zoomY = Current(p.zoomYTarget, p.zoomYPrevious, p);
    // Window pictures report their split size scaled by the current zoom percent, so splitX 200 at
    // zoom 150 gives 300. Other pictures report their stored size unscaled.
    const int width = p.isWindowPicture ? static_cast<int>(p.splitX * zoomX / 100) : p.width;
    const int height = p.isWindowPicture ? static_cast<int>(p.splitY * zoomY / 100) : p.height;
    std::string label, name;
    if (p.isTextPicture) {
      label = LocalizeText("文字列:");
      name = ReadableText(p.textSprite.sourceText);
      LimitTextBytes(name, kShownPictureTextBytes);
    } else if (p.isWindowPicture) {
      label = LocalizeText("ウィンドウ:");
      name = p.fileName;
    } else {
      label = LocalizeText("ファイル:");
      name = p.fileName;
    }
    line1 = FormatText(LocalizeText("■ID: %d / X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s"), p.pictureNumber, static_cast<int>(x),
                       static_cast<int>(y0), AnchorName(p.originKind).c_str(), width, height, label.c_str(), name.c_str());
  }
  DrawStringDefaultFont(0, y, line1.c_str(), white, 0);

  // The thumbnail: the screen at 30 pixels high, the picture's place on it.
  const int x0 = ScreenWidth > 800 ? 630 : 500;
  const int m = std::max(1, ScreenScale);
  PaintBox(x0 - 1, y - 1, x0 + 1 + 30 * ScreenWidth / std::max(1, ScreenHeight), y + 31, GetColorCode(155, 155, 155), 0);
  // s divides drawn coordinates down to thumbnail pixels. It is ScreenHeight/30 divided again by
  // the scale, with a minimum of 1, so a 480-high screen at scale 1 gives 16.
  const int s = std::max(1, ScreenHeight / 30 / m);
  if (p.fourCornerMode) {
    int cx[4], cy[4];
    for (int i = 0; i < 4; ++i) {
      cx[i] = x0 + static_cast<int>(p.drawnCornerX[i]) / s;
      cy[i] = y + static_cast<int>(p.drawnCornerY[i]) / s;
    }
    const unsigned fill = GetColorCode(105, 55, 55), edge = GetColorCode(255, 105, 105);
    // Two triangles over corners 0,1,2 and 1,3,2 fill the quad. The outline runs 0,1,3,2, so
    // corner 3 lies diagonally opposite corner 0.
    PaintTriangle(cx[0], cy[0], cx[1], cy[1], cx[2], cy[2], fill, 1);
    PaintTriangle(cx[1], cy[1], cx[3], cy[3], cx[2], cy[2], fill, 1);
    PaintLine(cx[0], cy[0], cx[1], cy[1], edge, 1);
    PaintLine(cx[1], cy[1], cx[3], cy[3], edge, 1);
    PaintLine(cx[3], cy[3], cx[2], cy[2], edge, 1);
    PaintLine(cx[2], cy[2], cx[0], cy[0], edge, 1);
  } else {
    // The +1 on the right and bottom keeps even a picture smaller than one thumbnail pixel at
    // least one pixel wide.
    const int l = x0 + static_cast<int>(p.drawnLeft) / s, r = x0 + static_cast<int>(p.drawnRight) / s + 1;
    const int t = y + static_cast<int>(p.drawnTop) / s, b = y + static_cast<int>(p.drawnBottom) / s + 1;
    PaintTranslucentBox(l, t, r, b, GetColorCode(205, 105, 105), 120);
    PaintBox(l, t, r, b, GetColorCode(255, 105, 105), 0);
  }

  // The delay shown is the first value of the first queued step, and only when at least two steps
  // are queued; otherwise it is 0.
  const int delay = p.delayQueue.size() >= 2 && !p.delayQueue[0].empty() ? p.delayQueue[0][0] : 0;
  const std::string line2 = FormatText(
      LocalizeText("　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)"),
      static_cast<int>(Current(p.opacityTarget, p.opacityPrevious, p)), static_cast<int>(Current(p.angleTarget, p.anglePrevious, p)),
      static_cast<int>(Current(p.zoomXTarget, p.zoomXPrevious, p)), static_cast<int>(Current(p.zoomYTarget, p.zoomYPrevious, p)),
      p.framesLeft, delay);
  DrawStringDefaultFont(0, y + lh, line2.c_str(), grey, 0);
  const std::string shown = EventText(p.shownMapId, p.shownMapEventId, p.shownCommonEventId, p.shownLine, " Ev");
  const std::string moved = EventText(p.movedMapId, p.movedMapEventId, p.movedCommonEventId, p.movedLine, " MapEv");
  const std::string line3 =
      FormatText(LocalizeText("　最後に[表示]したEv 【%s】 /  最後に[移動]したEv 【%s】"), shown.c_str(), moved.c_str());
  DrawStringDefaultFont(0, y + 2 * lh, line3.c_str(), grey, 0);
  // The separator ends 30 pixels before the right edge, and never further right than x 770.
  PaintLine(0, y + 3 * lh + 4, std::min(ScreenWidth - 30, 770), y + 3 * lh + 4, GetColorCode(127, 127, 255), 1);
}

}  // namespace

// The line height is 9 only for 16-pixel tiles at scale 1; otherwise it is 10. Entries get four
// lines each below two header lines, with 28 pixels kept for the footer. At 480 high with lh 10
// that gives (480-20-28)/40 = 10 per page, so 25 entries give lastPage (25-1)/10 = 2.
PictureWatchPaging PicturePaging(int screenHeight, int tileSize, int screenScale, int pictureCount) {
  PictureWatchPaging paging;
  paging.lineHeight = tileSize == 16 && screenScale == 1 ? 9 : 10;
  // A screen too low for one entry still shows one per page, instead of dividing by zero.
  paging.perPage = std::max(1, (screenHeight - 2 * paging.lineHeight - 28) / (4 * paging.lineHeight));
  // An empty list still has page 0 as its last page.
  paging.lastPage = pictureCount > 0 ? (pictureCount - 1) / paging.perPage : 0;
  return paging;
}

// Maps the span onto a bar running from x 5 to screenWidth-5, and the 64-bit product keeps width
// times count from overflowing. For example, width 640, 30 before, 60 after and 120 in all give
// left 5+630*30/120 = 162 and right 5+630*60/120 = 320.
bool VariableBarSpan(int screenWidth, int shownBefore, int shownAfter, int total, int* left, int* right) {
  if (total <= 0) return false;
  *left = 5 + static_cast<int>(static_cast<int64_t>(screenWidth - 10) * shownBefore / total);
  *right = 5 + static_cast<int>(static_cast<int64_t>(screenWidth - 10) * shownAfter / total);
  return true;
}

// Copies only when both host settings exist and are at least 1. A choice index from 0 to 9 with
// choice strings present wins. Otherwise the entries are searched from last to first for a shown
// text picture under the mouse with a drawn opacity of at least 1.
void CopySelectedTextToClipboard() {
  if (!Shell.selectedTextToClipboardF2 || !Shell.clipboardUse) return;
  if (*Shell.selectedTextToClipboardF2 < 1 || *Shell.clipboardUse < 1) return;
  const int choice = Shell.choiceValue ? *Shell.choiceValue : -1;
  if (choice >= 0 && choice <= 9 && Shell.choiceStrings) {
    CopyTextToClipboard(StripControlMarkers(Shell.choiceStrings[choice]));
    return;
  }
  const int x = InputState.unclampedMouseX, y = InputState.unclampedMouseY;
  for (auto it = PictureTable.entries.rbegin(); it != PictureTable.entries.rend(); ++it) {
    const Game_PictureEntry& p = *it;
    if (!Shown(p) || !p.IsUnderPoint(x, y) || !p.isTextPicture || p.lastDrawnOpacity < 1) continue;
    CopyTextToClipboard(StripControlMarkers(p.textSprite.sourceText));
    return;
  }
}

// Works only in test play. The list is built once on opening: every shown picture in table order,
// or only those under the mouse while Shift or mouse button 2 is held. Paging then only redraws
// from that list.
void DrawPictureWatchView() {
  if (!TestPlay) return;
  SetDebugViewFont();
  const bool underMouse = InputState.shiftHeld || InputState.mousePressed[2];
  const int mouseX = InputState.unclampedMouseX, mouseY = InputState.unclampedMouseY;
  std::vector<const Game_PictureEntry*> listed;
  for (const Game_PictureEntry& p : PictureTable.entries) {
    if (Shown(p) && (!underMouse || p.IsUnderPoint(mouseX, mouseY))) listed.push_back(&p);
  }
  const int n = static_cast<int>(listed.size());
  const PictureWatchPaging paging = PicturePaging(ScreenHeight, TileSize, ScreenScale, n);
  const int lh = paging.lineHeight, per = paging.perPage;
  if (PictureWatchPage > paging.lastPage) PictureWatchPage = paging.lastPage;

  // The outer loop draws and presents one page. The inner loop polls until a page change breaks
  // out to redraw or an exit returns.
  for (;;) {
    SetDrawBrightness(255, 255, 255);
    DarkenScreen();
    const unsigned yellow = GetColorCode(255, 255, 111);
    DrawStringDefaultFont(0, 0, LocalizeText("■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）"), yellow, 0);
    int y = 2 * lh;
    const int first = PictureWatchPage * per;
    int end = first;
    for (int i = first; i < n; ++i) {
      DrawPictureEntry(*listed[static_cast<size_t>(i)], y, lh);
      y += 4 * lh;
      end = i + 1;
      // Stops once the next entry would reach the 28-pixel footer. end therefore records how many
      // entries were actually drawn, and the scroll bar uses it.
      if (y >= ScreenHeight - 28) break;
    }
    // The footer shows the last index of this page over the total, capped at n. For example, page
    // index 2 of 25 entries at 10 per page shows 25 / 25.
    DrawStringDefaultFont(0, y, FormatText(LocalizeText("■■■■  %d / %d ■■■■"), std::min((PictureWatchPage + 1) * per, n), n).c_str(),
                          yellow, 0);
    SelectDrawBlendMode(1, 190);
    // Keeps the bar division defined when there are no pictures.
    const int count = std::max(1, n);
    // A scroll bar is drawn only at widths up to 640 or from 800 up, and widths in between get
    // none. Its filled part covers entries first to end out of count.
    if (ScreenWidth <= 640) {
      PaintBox(620, 5, 636, 475, GetColorCode(225, 225, 255), 0);
      PaintBox(620, 5 + 470 * first / count, 636, 5 + 470 * end / count, GetColorCode(125, 125, 255), 1);
    } else if (ScreenWidth >= 800) {
      PaintBox(780, 5, 796, ScreenHeight - 5, GetColorCode(225, 225, 255), 0);
      PaintBox(780, 5 + (ScreenHeight - 10) * first / count, 796, 5 + (ScreenHeight - 10) * end / count,
               GetColorCode(125, 125, 255), 1);
    }
    SelectDrawBlendMode(0, 255);
    PresentScreen();

    int nextHeld = 0, previousHeld = 0;
    for (;;) {
      if (!PollView()) {
        RestoreMessageFontSize();
        return;
      }
      const Game_InputState& in = InputState;
      const bool nextHold = in.directionHeld[1] || in.decide || in.mousePressed[0];
      nextHeld = nextHold ? nextHeld + 1 : 0;
      previousHeld = in.directionHeld[0] ? previousHeld + 1 : 0;
      // Decide is a fresh decide key or left click, or either one held past kPageHoldPolls. It
      // also counts as next.
      const bool decide = in.decideNew || in.mouseNew[0] || ((in.decide || in.mousePressed[0]) && nextHeld > kPageHoldPolls);
      const bool next = in.directionNew[1] || in.wheel <= -1 || decide || nextHeld > kPageHoldPolls;
      const bool previous = in.directionNew[0] || in.wheel >= 1 || previousHeld > kPageHoldPolls;
      if (next) {
        // Advances only while entries remain beyond this page. On the last page a direction key or
        // the wheel does nothing, while decide closes the view and resets the page to 0.
        if (n > (PictureWatchPage + 1) * per) {
          ++PictureWatchPage;
          break;
        }
        if (decide) {
          PictureWatchPage = 0;
          RestoreMessageFontSize();
          return;
        }
      } else if (previous) {
        // Previous on page 0 still breaks out and redraws the same page.
        PictureWatchPage = std::max(0, PictureWatchPage - 1);
        break;
      }
      // Cancel, a new Ctrl press or mouse button 1 closes the view and keeps the page for the next
      // opening.
      if (in.ctrlNew || in.cancel || in.mousePressed[1]) {
        RestoreMessageFontSize();
        return;
      }
      WaitMilliSeconds(kPollMilliseconds);
    }
  }
}

// Draws every item in 320-pixel columns from the left, moving to a new column when the current one
// reaches the bottom. Once the columns reach limit, it shows the page and waits in pageEnd, then
// darkens and starts again at the top left.
void DrawVariableWatchView(bool resetOffset) {
  if (!TestPlay) return;
  if (resetOffset) VariableWatchOffset = 0;
  SetDrawBrightness(255, 255, 255);
  SetDebugViewFont();
  // limit is the whole-scale width plus 20, rounded down to a multiple of 320, with a minimum of
  // 320. A width of 640 gives two columns a page, and 950 gives 960, which is three columns.
  const int limit = std::max(320, (WholeScaleScreenWidth() + 20) / 320 * 320);
  const unsigned yellow = GetColorCode(255, 255, 111), white = GetColorCode(255, 255, 255);
  const Game_EventInterpreter& main = SystemState.mainInterpreter;
  const int arrays = static_cast<int>(VariableStore.variables.size());

  // total is one count per row that the loops below list: each array's rows of type 14+i, then
  // types 4, 6 and 5. The progress bar divides by it.
  int total = 0;
  auto rows = [](int type) { return SystemDatabase.GetRowCount(type); };
  auto shownString = [](int address) {
    std::string text = GetStringVariable(address);
    LimitTextBytes(text, kShownStringBytes);
    return text;
  };
  for (int i = 0; i < arrays; ++i) total += rows(14 + i);
  total += rows(4) + rows(6) + rows(5);

  DarkenScreen();
  DrawStringDefaultFont(-VariableWatchOffset, 0,
                        FormatText(LocalizeText("Ev%d CommonEv%d %d行"), main.mapEventId, main.commonEventId, main.programCounter).c_str(),
                        white, 0);
  // y starts at 10, below the interpreter line. shown counts the items drawn so far, and
  // shownBefore marks where the current page began.
  int x = 0, y = 10, shownBefore = 0, shown = 0, holdPolls = 0;
  // Set once PollView reports the program ending. Every helper and loop checks it, so nothing more
  // is drawn and the view returns without restoring the font size.
  bool ending = false;

  // Page end: the progress bar, then a wait for the decide key or the left button.
  auto pageEnd = [&]() {
    SelectDrawBlendMode(1, 190);
    PaintBox(5, ScreenHeight - 10, ScreenWidth - 5, ScreenHeight, GetColorCode(225, 225, 255), 0);
    int left = 0, right = 0;
    if (VariableBarSpan(ScreenWidth, shownBefore, shown, total, &left, &right)) {
      PaintBox(left, ScreenHeight - 10, right, ScreenHeight, GetColorCode(125, 125, 255), 1);
    }
    SelectDrawBlendMode(0, 255);
    PresentScreen();
    // Moves the start of the next page's bar to where this page ended.
    shownBefore = shown;
    for (;;) {
      if (!PollView()) {
        ending = true;
        return;
      }
      const Game_InputState& in = InputState;
      const bool held = in.decide || in.mousePressed[0];
      holdPolls = held ? holdPolls + 1 : 0;
      if (in.decideNew || in.mouseNew[0] || holdPolls > kVariableHoldPolls) return;
      WaitMilliSeconds(kPollMilliseconds);
    }
  };
  // Moves to a new column when y is within bottomRoom of the screen bottom; headings pass 8 and
  // items pass 28. A new page starts at y 0 with no interpreter line.
  auto place = [&](int bottomRoom) {
    if (y >= ScreenHeight - bottomRoom) {
      y = 0;
      x += 320;
      if (x >= limit) {
        pageEnd();
        if (ending) return;
        DarkenScreen();
        x = 0;
        y = 0;
      }
    }
  };
  auto heading = [&](const char* text) {
    place(8);
    if (ending) return;
    DrawStringDefaultFont(x - VariableWatchOffset, y, text, yellow, 0);
    y += 10;
  };
  auto item = [&](const std::string& text) {
    place(28);
    if (ending) return;
    DrawStringDefaultFont(x - VariableWatchOffset, y, text.c_str(), white, 0);
    y += 10;
    ++shown;
  };

  // Array values are read at 2000000 + 100000 × array + row, so array 1 row 5 is 2100005. Their
  // names come from database type 14 + array.
  heading(LocalizeText("■通常変数-----"));
  for (int i = 0; i < arrays && !ending; ++i) {
    for (int r = 0; r < rows(14 + i) && !ending; ++r) {
      item(FormatText(LocalizeText("■V%d-%.2i:%5d(%s)"), i, r, GetVariable(2000000 + 100000 * i + r),
                      SystemDatabase.GetRowName(14 + i, r, 0).c_str()));
    }
  }
  if (!ending) heading(LocalizeText("■文字列変数---"));
  // String variables are read at 3000000 + row, system variables at 9000000 + row and system
  // strings at 9900000 + row. They are named by database types 4, 6 and 5.
  for (int r = 0; r < rows(4) && !ending; ++r) {
    item(FormatText(LocalizeText("●S%.2i:%s(%s)"), r, shownString(3000000 + r).c_str(),
                    SystemDatabase.GetRowName(4, r, 0).c_str()));
  }
  if (!ending) heading(LocalizeText("■ｼｽﾃﾑ変数-----"));
  for (int r = 0; r < rows(6) && !ending; ++r) {
    item(FormatText(LocalizeText("★Sys%.2i:%5d(%s)"), r, GetVariable(9000000 + r), SystemDatabase.GetRowName(6, r, 0).c_str()));
  }
  if (!ending) heading(LocalizeText("■ｼｽﾃﾑ文字列(読み取り専用)---"));
  for (int r = 0; r < rows(5) && !ending; ++r) {
    item(FormatText(LocalizeText("※SysS%.2i:%s(%s)"), r, shownString(9900000 + r).c_str(),
                    SystemDatabase.GetRowName(5, r, 0).c_str()));
  }
  // The last, partly filled page also waits for the decide key before the view closes.
  if (!ending) pageEnd();
  if (ending) return;
  RestoreMessageFontSize();
}
