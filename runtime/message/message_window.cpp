/*
 * Holds the per-frame helpers shared by the message and choice windows, and the message window
 * itself. UpdateMessage opens a message from the interpreter record, lays it out and reveals it a
 * little each frame through RevealMore. It closes the message on a key, automatically, on a close
 * request, or once the choice list the message carries is done. It also publishes the open and
 * fully-shown state every frame for the choice window's gate. DrawMessage draws the animated wait
 * cursor and the text, and Position places the text from the window variables.
 */
#include "runtime/message/message_window.h"

#include "runtime/input/input_state.h"
#include "runtime/interpreter/message_window_seam.h"
#include "runtime/message/text_host.h"
#include "runtime/message/window_constants.h"

#include <algorithm>
#include <limits>

Game_MessageWindow* MessageWindowInstance = nullptr;

// Counts from 0 to kFramesPerPattern x patterns - 1 and wraps, reckoned in 64 bits; the pattern
// shown is counter / kFramesPerPattern.
int32_t NextAnimationFrame(int32_t counter, int32_t patterns) {
  const int64_t cycle = int64_t{kFramesPerPattern} * std::max<int64_t>(1, patterns);
  return static_cast<int32_t>((int64_t{counter} + 1) % cycle);
}

// Saturates instead of wrapping when a 64-bit position leaves the int range.
int ClampToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool WindowKeyPressed(TextHost& host) {
  return InputState.decideNew != 0 || InputState.cancelNew != 0 ||
         (host.SystemVariable(kVarMouseAccepted) == 1 && InputState.mouseNew[0] != 0);
}

void RevealMore(Game_TextSprite& sprite, TextHost& host) {
  const int unit = host.FrameTimeUnit();
  sprite.previousRevealCount = sprite.revealCount;
  // No progress while waiting for a key or pausing; otherwise the count grows by unit x speed /
  // 30, e.g. unit 2 and speed 60 add 4, capped at kRevealLimit.
  if (!sprite.waitingForKey && sprite.pauseFrames <= 0) {
    sprite.revealCount = std::min(kRevealLimit, sprite.revealCount + unit * sprite.revealSpeed / 30);
  }
  // The pause check above comes first, so a pause of 1 still blocks this frame's reveal before it
  // runs out.
  if (sprite.pauseFrames >= 1) sprite.pauseFrames -= unit;
}

bool FullyRevealed(const Game_TextSprite& sprite) {
  // The reveal count, cut to an integer, plus the markers' allowance must reach the text length.
  return int64_t{static_cast<int32_t>(sprite.revealCount)} + sprite.markerAllowance >=
         static_cast<int64_t>(sprite.text.size());
}

Game_MessageWindow::Game_MessageWindow() {
  MessageWindowInstance = this;
  text.Init();
  LoadWaitCursorImage();
}

Game_MessageWindow::~Game_MessageWindow() {
  if (waitCursorGraph != -1) CurrentTextHost().DeleteGraphHandle(waitCursorGraph);
  text.Release();
  if (MessageWindowInstance == this) MessageWindowInstance = nullptr;
}

void Game_MessageWindow::LoadWaitCursorImage() {
  TextHost& host = CurrentTextHost();
  if (waitCursorGraph != -1) host.DeleteGraphHandle(waitCursorGraph);
  open = 0;
  waitCursorShown = 0;
  positioned = 0;
  openingDelay = 0;
  const std::string file = host.WindowImageName(kWaitCursorRow);
  patterns = std::max(1, host.WindowImageCount(kWaitCursorRow));
  // Loaded whole: its patterns are stacked vertically and cut out at draw time.
  waitCursorGraph = host.LoadWindowImage(file, 1, 1, nullptr);
  imageLoaded = waitCursorGraph != -1 ? 1 : 0;
  text.firstUse = 1;
  imageWidth = imageHeight = 0;
  // A failed size query leaves the size at 0.
  if (imageLoaded && !host.QueryGraphSize(waitCursorGraph, imageWidth, imageHeight)) imageWidth = imageHeight = 0;
  animationCounter = 0;
}

void Game_MessageWindow::ClearMessage() {
  text.sourceText.clear();
  waitCursorShown = 0;
  open = 0;
  MessageWindow().FinishMessage();
}

void Game_MessageWindow::UpdateMessage() {
  TextHost& host = CurrentTextHost();
  Interpreter_MessageWindow& record = MessageWindow();
  // Published every frame; messageFullyShown starts false here and is set below only once the text
  // is out, which the choice window waits on.
  record.messageOpen = open != 0;
  record.messageFullyShown = false;
  animationCounter = NextAnimationFrame(animationCounter, patterns);
  if (openingDelay > 0) {
    // Nothing is revealed during the opening delay; the window is placed again when the delay
    // ends, picking up any changed position variables.
    if (--openingDelay == 0) Position();
    return;
  }
  RevealMore(text, host);
  if (open) {
    // A message that carries choices ignores the close request and closes through choiceDone
    // instead.
    if (!record.choicesBelongToMessage && record.closeMessageRequest) {
      ClearMessage();
      return;
    }
    if (text.waitingForKey) {
      waitCursorShown = 1;
      // A key only releases the wait; it cannot also close the message in the same frame.
      if (WindowKeyPressed(host)) text.waitingForKey = 0;
      return;
    }
    if (!FullyRevealed(text)) return;
    record.messageFullyShown = true;
    waitCursorShown = 1;
    if (!record.choicesBelongToMessage) {
      if (WindowKeyPressed(host) || text.autoClose) ClearMessage();
      return;
    }
    // With choices, the wait cursor stays hidden and the message stays until the list ends.
    waitCursorShown = 0;
    if (record.choiceDone) ClearMessage();
    return;
  }
  if (record.messageText.empty()) {
    // Deactivates only once after the message closes.
    if (positioned) {
      positioned = 0;
      record.windowActive = false;
    }
    return;
  }
  open = 1;
  record.windowActive = true;
  text.revealSpeed = host.SystemVariable(kVarMessageSpeed);
  text.laidOutText.clear();
  text.sourceText = record.messageText;
  openingDelay = host.SystemVariable(kVarMessageDelay);
  // Layout pass 0 comes before placing; the text is drawn only after the delay read above runs
  // out.
  text.RenderTextWithCodes(0, 0.0, 1.0, 1.0);
  Position();
}

void Game_MessageWindow::Position() {
  TextHost& host = CurrentTextHost();
  const int width = host.ScreenWidth(), height = host.ScreenHeight(), scale = host.ScreenScale();
  const int32_t x = host.SystemVariable(kVarMessageX), y = host.SystemVariable(kVarMessageY);
  // The default x is width / 40 without scaling (16 for 640); the default y is 9.5/15 of the
  // height (304 for 480); set values are multiplied by the scale.
  text.baseX = static_cast<float>(x == -1 ? (width / 2) / 20 : int64_t{x} * scale);
  text.baseY = static_cast<float>(y == -1 ? static_cast<int64_t>(height * 9.5 / 15) : int64_t{y} * scale);
  positioned = 1;
}

void Game_MessageWindow::DrawMessage() {
  TextHost& host = CurrentTextHost();
  if (imageLoaded && waitCursorShown && waitCursorGraph != -1) {
    // Software drawing uses alpha 254 rather than no blending.
    if (host.SoftwareDrawing()) {
      host.SelectDrawBlendMode(kBlendAlpha, 254);
    } else {
      host.SelectDrawBlendMode(kBlendNone, 255);
    }
    const int32_t pattern = animationCounter / kFramesPerPattern;
    const int32_t frameHeight = imageHeight / patterns;
    // One pattern is imageHeight / patterns tall: a 96-pixel image with 4 patterns gives 24, and
    // pattern 2 starts at 48.
    const int32_t sourceY = static_cast<int32_t>(int64_t{pattern} * frameHeight);
    // Centred on the wait cursor x variable.
    const int64_t cx = int64_t{host.SystemVariable(kVarWaitCursorX)} - imageWidth / 2;
    const int64_t scale = host.ScreenScale();
    const int height = host.ScreenHeight();
    const int32_t windowY = host.SystemVariable(kVarMessageY);
    auto drawStretched = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
      // A temporary handle for the current frame, deleted after each stretched draw.
      const int cut = host.DeriveGraphFromRect(0, sourceY, imageWidth, frameHeight, waitCursorGraph);
      if (cut == -1) return;
      host.DrawGraphStretched(ClampToInt(x1), ClampToInt(y1), ClampToInt(x2), ClampToInt(y2), cut);
      host.DeleteGraphHandle(cut);
    };
    if (windowY == -1) {
      // With the default window the cursor sits at 14.2/15 of the screen height, 454 for 480.
      const int y = static_cast<int>(height * 14.2 / 15);
      if (scale == 1) {
        host.DrawGraphRect(ClampToInt(cx), y, 0, sourceY, imageWidth, frameHeight, waitCursorGraph);
      } else {
        drawStretched(cx * scale, y, (cx + imageWidth) * scale,
                      (frameHeight - static_cast<int64_t>(host.TileSize() * -14.2)) * scale);
      }
    } else {
      const int64_t below = int64_t{windowY} + host.SystemVariable(kVarWaitCursorYOffset);
      // A set window puts the cursor at its y plus the offset variable, kept between 0 and 14.5/15
      // of the height.
      const int64_t y = std::max<int64_t>(0, std::min<int64_t>(static_cast<int>(height * 14.5 / 15), below));
      if (scale == 1) {
        host.DrawGraphRect(ClampToInt(cx), static_cast<int>(y), 0, sourceY, imageWidth, frameHeight, waitCursorGraph);
      } else {
        drawStretched(cx * scale, y * scale, (cx + imageWidth) * scale,
                      int64_t{imageHeight} * scale / patterns + y * scale);
      }
    }
  }
  // The text is drawn only once the opening delay has run out.
  if (openingDelay <= 0) {
    host.SelectDrawBlendMode(kBlendNone, 255);
    text.RenderTextWithCodes(1, 0.0, 1.0, 1.0);
  }
}
