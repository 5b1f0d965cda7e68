/*
 * Runs the choice list each frame and draws it. UpdateChoice waits on the message state, then
 * opens a pending list through OpenChoices, which lays the joined choices out with the text sprite
 * and sizes the box. While the list is open, UpdateChoice moves the cursor and ends the list
 * through ClearChoice, which answers the interpreter record. DrawChoice reads the state
 * UpdateChoice leaves (box position, fade, cursor, blink and animation counters) and draws the
 * skin, the cursor and the text. LoadChoiceSkin and ReleaseImages own the skin and cursor handles,
 * and the constructor and destructor keep ChoiceWindowInstance pointing at the live window.
 */
#include "runtime/message/choice_window.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/input/input_state.h"
#include "runtime/interpreter/message_window_seam.h"
#include "runtime/message/message_window.h"
#include "runtime/message/text_host.h"
#include "runtime/message/window_constants.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

Game_ChoiceWindow* ChoiceWindowInstance = nullptr;

namespace {

// UpdateChoice steps the blink phase by 3 within this cycle and turns it into alpha |phase - 70| +
// 185, which runs from 255 at phase 0 down to 185 at phase 70 and back up.
constexpr int32_t kBlinkCycle = 140;
// Frames that a list opened on its own waits before input and text; a list that follows a message
// takes the message delay variable instead.
constexpr int32_t kOpeningDelay = 4;
// Game data older than this lays the list out with the old margins.
constexpr int kMarginVersion = 230;
// Below this version the old layout's window bottom uses kBottomOld, which differs from kBottomNew
// only for 40-pixel tiles.
constexpr int kOldBottomVersion = 228;

// The tile sizes 16, 32, 40 and 48 as the old layout's columns 0 to 3.
int TileCode(int tile) { return tile == 48 ? 3 : tile == 40 ? 2 : tile == 32 ? 1 : 0; }

}  // namespace

Game_ChoiceWindow::Game_ChoiceWindow() {
  ChoiceWindowInstance = this;
  text.Init();
  text.choiceMode = 1;
  LoadChoiceSkin();
}

Game_ChoiceWindow::~Game_ChoiceWindow() {
  ReleaseImages();
  text.Release();
  // Clears the global only if it still points here, so destroying a window that a newer one
  // replaced leaves the newer one reachable.
  if (ChoiceWindowInstance == this) ChoiceWindowInstance = nullptr;
}

void Game_ChoiceWindow::ReleaseImages() {
  TextHost& host = CurrentTextHost();
  if (cursorLoaded) {
    host.DeleteGraphHandle(cursorGraph);
    cursorLoaded = 0;
  }
  for (int32_t graph : skinPieces) {
    if (graph != -1) host.DeleteGraphHandle(graph);
  }
  // The cursor's list starts with the whole cursor, deleted above already.
  for (int32_t graph : cursorPieces) {
    if (graph != -1 && graph != cursorGraph) host.DeleteGraphHandle(graph);
  }
  skinPieces.clear();
  cursorPieces.clear();
  cursorGraph = -1;
}

void Game_ChoiceWindow::LoadChoiceSkin() {
  // Releasing first lets the skin be reloaded at any time without keeping the previous handles.
  ReleaseImages();
  TextHost& host = CurrentTextHost();
  const std::string skinFile = host.WindowImageName(kChoiceSkinRow);
  const std::string cursorFile = host.WindowImageName(kChoiceCursorRow);
  // At least one pattern, so the cursor's row count is at least 3 and the piece height below
  // divides by a positive number.
  patterns = std::max(1, host.WindowImageCount(kChoiceCursorRow));

  const int32_t skin = host.LoadWindowImage(skinFile, 3, 3, &skinPieces);
  int width = 0, height = 0;
  if (skin == -1 || !host.QueryGraphSize(skin, width, height)) {
    skinLoaded = 0;
    skinPieceWidth = skinPieceHeight = 0;
  } else {
    skinLoaded = 1;
    // Each piece is a third of each side, so a 96 x 96 skin gives 32 x 32 pieces.
    skinPieceWidth = width / 3;
    skinPieceHeight = height / 3;
  }

  // The division count comes from the database: three times a huge count is reckoned in 64 bits and asks the
  // loader for no more rows than it can count, which cuts nothing.
  const int64_t rows = 3 * int64_t{patterns};
  const int down = static_cast<int>(std::min<int64_t>(rows, std::numeric_limits<int>::max()));
  cursorGraph = host.LoadWindowImage(cursorFile, 3, down, &cursorPieces);
  if (cursorGraph == -1 || !host.QueryGraphSize(cursorGraph, width, height)) {
    cursorLoaded = 0;
    cursorPieceWidth = cursorPieceHeight = 0;
    return;
  }
  cursorLoaded = 1;
  cursorPieceWidth = width / 3;
  // Divides by the 64-bit row count, not the clamped one: a 96 x 288 cursor with 4 patterns has 12
  // rows of 32 x 24 pieces, and an image shorter than its row count gives height 0.
  cursorPieceHeight = static_cast<int32_t>(height / rows);
  // A zero piece height only raises a warning through the host; the cursor stays marked loaded.
  if (cursorPieceHeight == 0) {
    host.Report(LocalizeText("システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
                LocalizeText("選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
                LocalizeText("「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"));
  }
}

int32_t Game_ChoiceWindow::LineTop(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < text.lineTops.size() ? text.lineTops[static_cast<size_t>(index)]
                                                                          : 0;
}

int32_t Game_ChoiceWindow::LineHeight(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < text.lineHeights.size()
             ? text.lineHeights[static_cast<size_t>(index)]
             : 0;
}

void Game_ChoiceWindow::OpenChoices() {
  TextHost& host = CurrentTextHost();
  Interpreter_MessageWindow& record = MessageWindow();
  const int32_t count = record.choiceCount;
  // The initial-choice variable applies to one list only: it is read and then reset to 0.
  cursorIndex = host.SystemVariable(kVarInitialChoice);
  host.SetSystemVariable(kVarInitialChoice, 0);
  // Clamped into the list: with 3 choices an initial 7 becomes 2; with no choices min gives -1 and
  // max turns it into 0.
  cursorIndex = std::max(0, std::min(cursorIndex, count - 1));
  // Only a list that follows a message takes the message delay; otherwise the kOpeningDelay that
  // UpdateChoice set just before stays.
  if (record.choicesBelongToMessage) openingDelay = host.SystemVariable(kVarMessageDelay);
  if (!record.joinedChoices.empty()) {
    text.laidOutText.clear();
    text.sourceText = record.joinedChoices;
  }
  // Layout pass 0 with showAll set lays every line out at once, giving the line tops, heights and
  // widths used below.
  text.showAll = 1;
  text.RenderTextWithCodes(0, 0.0, 1.0, 1.0);
  text.showAll = 0;
  // No line was laid out: the list ends at once with the cancel value, and UpdateChoice notices
  // this through open.
  if (text.lineTops.empty()) {
    cursorIndex = record.cancelValue;
    ClearChoice();
    record.cursor = cursorIndex;
    return;
  }
  // Starts at the clamped cursor and walks forward, wrapping, to the first non-empty line; if
  // every line is empty the cursor stays where it was.
  int32_t index = cursorIndex;
  for (int32_t step = 0; step < count; ++step) {
    if (LineHeight(index) != 0) {
      cursorIndex = index;
      break;
    }
    index = (index + 1) % count;
  }
  // The content is as wide as the widest line and reaches the bottom of the last line; older data
  // adds 26 pixels to both for its margins.
  contentWidth = -1;
  for (int32_t width : text.lineWidths) contentWidth = std::max(contentWidth, width);
  const int32_t last = static_cast<int32_t>(text.lineTops.size()) - 1;
  contentHeight = LineTop(last) + LineHeight(last);
  if (host.BehaviorVersion() < kMarginVersion) {
    contentWidth += 26;
    contentHeight += 26;
  }
}

void Game_ChoiceWindow::ClearChoice() {
  text.sourceText.clear();
  open = 0;
  active = 0;
  fadeAlpha = 0;
  MessageWindow().FinishChoices(cursorIndex);
}

void Game_ChoiceWindow::MoveCursor(int32_t count, int32_t step) {
  // Reckoned in 64 bits so cursorIndex + step cannot overflow; step count - 1 moves back one, e.g.
  // with count 4 a cursor at 0 goes to 3.
  cursorIndex = static_cast<int32_t>((int64_t{cursorIndex} + step) % count);
  // Skips empty lines, giving up after count tries so that a list of only empty lines still stops.
  for (int32_t tries = 0; tries < count && LineHeight(cursorIndex) == 0; ++tries) {
    cursorIndex = static_cast<int32_t>((int64_t{cursorIndex} + step) % count);
  }
}

void Game_ChoiceWindow::UpdateChoice() {
  TextHost& host = CurrentTextHost();
  Interpreter_MessageWindow& record = MessageWindow();
  blinkPhase = (blinkPhase + 3) % kBlinkCycle;
  blinkAlpha = std::abs(blinkPhase - kBlinkCycle / 2) + 185;
  // The blink and the cursor animation advance every frame, even while the list waits.
  animationCounter = NextAnimationFrame(animationCounter, patterns);
  // A list that follows a message waits for the message to stand fully revealed; a list of its own waits while
  // some message does.
  if (record.choicesBelongToMessage != record.messageFullyShown) {
    record.cursor = -1;
    return;
  }
  if (openingDelay > 0) {
    // A window that has fully faded in counts its delay down three times as fast.
    openingDelay -= fadeAlpha == 255 ? 3 : 1;
    return;
  }
  RevealMore(text, host);
  // Fades in by 64 up to 255 (0, 64, 128, 192, 255: four frames) while active and shown, and out
  // by 60 otherwise.
  if (active && showWindow) {
    fadeAlpha = std::min(255, fadeAlpha + 64);
  } else {
    fadeAlpha = std::max(0, fadeAlpha - 60);
  }

  if (open) {
    // Input waits until the choice text has been revealed in full.
    if (!FullyRevealed(text)) return;
    const int32_t options = record.options;
    const int32_t cancel = record.cancelValue;
    if (record.closeChoiceRequest) {
      // Without that option the close request answers with the current cursor.
      if (options & kChoiceCloseAnswers) cursorIndex = kChoiceClosedResult;
      ClearChoice();
      return;
    }
    const int32_t count = record.choiceCount;
    auto play = [&host](int32_t soundVariable) { host.PlaySystemSoundEffect(host.SystemVariable(soundVariable)); };
    // The count check keeps MoveCursor from dividing by zero; key 8 steps back one through count -
    // 1, key 2 forward one.
    if (count > 0) {
      if (InputState.direction4New == 8) {
        MoveCursor(count, count - 1);
        play(kVarSelectSound);
      } else if (InputState.direction4New == 2) {
        MoveCursor(count, 1);
        play(kVarSelectSound);
      }
    }
    // Every ending pressed in this frame runs and plays its sound; the first to close answers the interpreter.
    auto end = [&](int32_t result, int32_t soundVariable) {
      cursorIndex = result;
      ClearChoice();
      play(soundVariable);
    };
    if (InputState.decideNew) end(cursorIndex, kVarDecideSound);
    if (cancel != -1 && InputState.cancelNew) end(cancel, kVarCancelSound);
    if ((options & kChoiceLeftEnds) && InputState.directionNew[2]) end(kChoiceLeftResult, kVarCancelSound);
    if ((options & kChoiceRightEnds) && InputState.directionNew[3]) end(kChoiceRightResult, kVarCancelSound);
    if (host.SystemVariable(kVarMouseAccepted) == 1) {
      const int tile = host.TileSize();
      // The mouse hit box is inset by 40% of a tile: with tile 32, m is 12, so for boxX 100 and
      // contentWidth 80 a line is hit for x from 110 to 181.
      const int64_t m = tile * 4 / 10;
      const int64_t mx = host.SystemVariable(kVarMouseX), my = host.SystemVariable(kVarMouseY);
      const int64_t rightEdge = (tile == 16 ? -9 : 14) - m + boxX + int64_t{contentWidth};
      // The first line whose band holds the pointer takes the cursor; an empty line has an empty
      // band, so it is never hit.
      for (size_t i = 0; i < text.lineTops.size(); ++i) {
        const int32_t line = static_cast<int32_t>(i);
        const int64_t top = LineTop(line), height = LineHeight(line);
        if (mx > boxX - 3 + m && my > top + m + boxY + 1 && mx < rightEdge && my < height + 1 + m + top + boxY) {
          cursorIndex = line;
          break;
        }
      }
      // The mouse decide answers with the cursor just set by hovering.
      if (InputState.mouseNew[0]) end(cursorIndex, kVarDecideSound);
      if (InputState.mouseNew[1] && cancel != -1) end(cancel, kVarCancelSound);
    }
    // Published every open frame so the interpreter sees the current selection; the waiting paths
    // publish -1 instead.
    record.cursor = cursorIndex;
    return;
  }

  // No pending list: the window deactivates once and tells the record it is no longer active.
  if (record.joinedChoices.empty()) {
    if (active) {
      active = 0;
      record.windowActive = false;
    }
    record.cursor = -1;
    return;
  }
  open = 1;
  record.windowActive = true;
  active = 1;
  openingDelay = kOpeningDelay;
  OpenChoices();
  // OpenChoices has already closed the list when no line could be laid out.
  if (!open) return;
  const int32_t show = host.SystemVariable(kVarShowChoiceWindow);
  // Variable value 0 hides the window at once and 1 shows it; any other value keeps the previous
  // setting.
  if (show == 0) {
    showWindow = 0;
    fadeAlpha = 0;
  } else if (show == 1) {
    showWindow = 1;
  }
  const int tile = host.TileSize();
  const int scale = std::max(1, host.ScreenScale());
  const int32_t x = host.SystemVariable(kVarChoiceX), y = host.SystemVariable(kVarChoiceY);
  // By default the box is centred on x = 10 tiles, so tile 32 and content width 120 give 320 - 60
  // = 260; the default y centres the content on 170 / scale.
  boxX = ClampToInt((x == -1 ? 10 * int64_t{tile} : x) - contentWidth / 2);
  boxY = y == -1 ? ClampToInt(170 / scale - int64_t{contentHeight} / 2) : y;
  // Text origin in screen pixels: newer data puts it at the box corner plus the vertical margin;
  // older data insets by 40% of a tile plus 2, which is 14 for tile 32.
  if (host.BehaviorVersion() >= kMarginVersion) {
    text.baseX = static_cast<float>(int64_t{boxX} * scale);
    text.baseY = static_cast<float>((int64_t{host.SystemVariable(kVarChoiceMarginY)} + boxY) * scale);
  } else {
    const int inset = tile * 4 / 10 + 2;
    text.baseX = static_cast<float>((int64_t{inset} + boxX) * scale);
    text.baseY = static_cast<float>((int64_t{inset} + boxY) * scale);
  }
  active = 1;
}

void Game_ChoiceWindow::DrawNinePieces(const std::vector<int32_t>& pieces, size_t first, int64_t left, int64_t top,
                                       int64_t right, int64_t bottom, int64_t p, int64_t q, int64_t s) {
  TextHost& host = CurrentTextHost();
  // Each piece is stretched to its rectangle in layout pixels, and the corners are multiplied by
  // the scale only here.
  auto draw = [&](size_t piece, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    // A cursor cut into fewer rows than its patterns ask for has no such piece: nothing to draw.
    if (first + piece >= pieces.size() || pieces[first + piece] == -1) return;
    host.DrawGraphStretched(ClampToInt(x1 * s), ClampToInt(y1 * s), ClampToInt(x2 * s), ClampToInt(y2 * s),
                            pieces[first + piece]);
  };
  // Pieces run row by row from `first`: corners keep p x q, edges stretch along one side and piece
  // 4 fills the middle; with left 0, right 100 and p 8 the top edge spans 8 to 92.
  draw(0, left, top, left + p, top + q);
  draw(2, right - p, top, right, top + q);
  draw(1, left + p, top, right - p, top + q);
  draw(3, left, top + q, left + p, bottom - q);
  draw(5, right - p, top + q, right, bottom - q);
  draw(4, left + p, top + q, right - p, bottom - q);
  draw(6, left, bottom - q, left + p, bottom);
  draw(8, right - p, bottom - q, right, bottom);
  draw(7, left + p, bottom - q, right - p, bottom);
}

void Game_ChoiceWindow::DrawChoice() {
  if (!active) return;
  TextHost& host = CurrentTextHost();
  const int tile = host.TileSize();
  const int t = TileCode(tile);
  const int scale = std::max(1, host.ScreenScale());
  const int version = host.BehaviorVersion();
  if (fadeAlpha > 0 && skinLoaded) {
    if (fadeAlpha == 255) {
      host.SelectDrawBlendMode(kBlendNone, 255);
    } else {
      host.SelectDrawBlendMode(kBlendAlpha, fadeAlpha);
    }
    int64_t left, right, bottom;
    const int64_t top = boxY;
    // Newer data frames the content with the margin variables on left and right and twice the
    // vertical margin below; older data uses per-tile-size offsets, e.g. tile 32 gives right + 3
    // and bottom + 2.
    if (version >= kMarginVersion) {
      const int32_t mx = host.SystemVariable(kVarChoiceMarginX), my = host.SystemVariable(kVarChoiceMarginY);
      left = int64_t{boxX} - mx;
      right = int64_t{boxX} + mx + contentWidth;
      bottom = int64_t{boxY} + 2 * int64_t{my} + contentHeight;
    } else {
      static constexpr int kLeft[4] = {-1, 0, 0, 0};
      static constexpr int kRight[4] = {-8, 3, 13, 16};
      static constexpr int kBottomNew[4] = {-10, 2, 8, 12};
      static constexpr int kBottomOld[4] = {-10, 2, 2, 12};
      left = int64_t{boxX} + kLeft[t];
      right = int64_t{boxX} + contentWidth + kRight[t];
      bottom = top + contentHeight + (version >= kOldBottomVersion ? kBottomNew[t] : kBottomOld[t]);
    }
    // Starts at 1 to skip the whole-skin handle that heads the list.
    DrawNinePieces(skinPieces, 1, left, top, right, bottom, skinPieceWidth, skinPieceHeight, scale);
  }
  // The cursor shows only while the window is hidden or fully faded in.
  if ((showWindow == 0 || fadeAlpha == 255) && cursorIndex >= 0 && cursorLoaded) {
    // The cursor's blend variable plus 1 selects the blend mode, drawn with the blinking alpha.
    host.SelectDrawBlendMode(host.SystemVariable(kVarCursorBlend) + 1, blinkAlpha);
    // The counter stays below kFramesPerPattern x patterns, so the pattern runs from 0 to patterns
    // - 1; each pattern is nine pieces after the whole-image handle, e.g. pattern 2 starts at 19.
    const int64_t pattern = std::min<int64_t>(patterns, animationCounter / kFramesPerPattern);
    const int64_t first = 1 + 9 * pattern;
    const int32_t lineTop = LineTop(cursorIndex), lineHeight = LineHeight(cursorIndex);
    int64_t left, right, top, bottom;
    const int64_t x = boxX, y = boxY;
    if (version >= kMarginVersion) {
      const int64_t my = host.SystemVariable(kVarChoiceMarginY);
      // New layout: a side inset of at most 4 and a vertical pad of 3, both divided by the scale
      // (the pad is 3 at scale 1, 1 at scale 2 and 0 from scale 4).
      const int64_t g = std::min(host.SystemVariable(kVarChoiceMarginX), 4) / scale;
      const int64_t d = 3 / scale;
      left = x - g;
      right = x + g + contentWidth;
      top = y - d + lineTop + my;
      bottom = y + lineTop + lineHeight + d + my;
    } else {
      // Old layout offsets by tile size: tile 32 (a 12, b 6) gives left x + 10, right x +
      // contentWidth - 9 and top y + 12 + lineTop.
      const int64_t a = tile * 4 / 10, b = tile * 2 / 10;
      left = x - 9 + b + a - 4 + (t < 1 ? 5 : 0) + (t < 3 ? 5 : 0);
      right = x + contentWidth - a + (t < 1 ? -9 : 3) + (t < 2 ? 0 : 10) + (t < 3 ? 0 : 8);
      top = y + a + lineTop + (t < 1 ? 1 : 0);
      bottom = y + a + lineTop + lineHeight + 3;
    }
    // A pattern beyond the pieces that were cut draws nothing.
    if (first < static_cast<int64_t>(cursorPieces.size())) {
      DrawNinePieces(cursorPieces, static_cast<size_t>(first), left, top, right, bottom, cursorPieceWidth,
                     cursorPieceHeight, scale);
    }
  }
  host.SelectDrawBlendMode(kBlendNone, 255);
  // The text waits for the opening delay to run out.
  if (openingDelay <= 0) text.RenderTextWithCodes(1, 0.0, 1.0, 1.0);
}
