/*
 * Holds the one live environment record and its graphics work: the two full-screen graphs a
 * transition starts from and the map stands in with, the rule image a transition blends through,
 * the drawing of a running transition, and the mouse-cursor confinement. SetTransitionGraphic
 * picks the next transition's kind and image. DrawTransition then starts it on the first frame
 * TransitionStart is seen, draws it while frames remain, and releases the active rule image once
 * it ends. The rule-image handle can be held by ruleGraph and activeRuleGraph at once, so each
 * side deletes it only when the other no longer holds it.
 */
#include "runtime/game/game_environment.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graph_transfer.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "platform/include/win_user.h"
#include "runtime/data/database_model.h"
#include "runtime/data/game_folders.h"
#include "runtime/game/game_ini.h"
#include "runtime/services/runtime_globals.h"

Game_Environment Environment;

namespace {

// The system-database type that lists the transition rule images.
constexpr int32_t kRuleImageType = 11;
constexpr int kBlendNone = 0;
constexpr int kBlendAlpha = 1;

}  // namespace

Game_Environment Game_Environment::ForDataVersion(int dataVersion) {
  Game_Environment fresh;
  // Versions above 202 keep the member defaults of 0 and 0.
  if (dataVersion <= 202) {
    fresh.textCompatibilityValues[0] = 1;
    fresh.textCompatibilityValues[1] = -1;
  }
  return fresh;
}

void Game_Environment::CreateTransitionScreens() {
  // Positive handles from an earlier call are freed first, so calling this again after a
  // screen-size change replaces the graphs instead of leaking them.
  if (capturedScreenGraph > 0) DeleteGraphHandle(capturedScreenGraph);
  if (frozenScreenGraph > 0) DeleteGraphHandle(frozenScreenGraph);
  capturedScreenGraph = 0;
  frozenScreenGraph = 0;
  windowValues[10] = -1;
  // Whole multiples of the scale, so that a 320x240 game gets 640x480 graphs.
  int width = (ScreenWidth / ScreenScale) * ScreenScale;
  // A size that is not a multiple loses the remainder: a width of 641 at scale 2 gives 640.
  int height = (ScreenHeight / ScreenScale) * ScreenScale;
  capturedScreenGraph = MakeEmptyGraph(width, height, 0);
  frozenScreenGraph = MakeEmptyGraph(width, height, 0);
}

void Game_Environment::SetTransitionGraphic(int n, int duration, int option) {
  // The old rule image is deleted only when no running transition still draws with it; otherwise
  // DrawTransition deletes it when that transition ends.
  if (ruleGraph != activeRuleGraph && ruleGraph >= 1) DeleteGraphHandle(ruleGraph);
  ruleGraph = 0;
  if (n >= 0) {
    // The file name is row n, column 0 of the system database's rule-image type, under the data
    // folder. It is kept so that n == -2 can reload it.
    ruleImageName = DataFolderFullPath + GetDatabaseString(SystemDatabase, kRuleImageType, n, 0);
    ruleGraph = LoadGraphForBlendDraw(ruleImageName.c_str());
    plainFade = 0;
    transitionDuration = duration;
    transitionOption = static_cast<uint8_t>(option);
  } else if (n == -2) {
    // After the graphics device was re-created: the rule image again, nothing else.
    if (!ruleImageName.empty()) ruleGraph = LoadGraphForBlendDraw(ruleImageName.c_str());
  } else {
    // Any other negative n chooses a plain fade and forgets the rule image, so a later -2 reloads
    // nothing.
    ruleImageName.clear();
    plainFade = 1;
    transitionDuration = duration;
    transitionOption = static_cast<uint8_t>(option);
  }
}

void Game_Environment::CaptureScreen() {
  CopyDrawTargetToGraph(0, 0, ScreenWidth, ScreenHeight, capturedScreenGraph);
}

void Game_Environment::CaptureMapPicture() {
  CopyDrawTargetToGraph(0, 0, ScreenWidth, ScreenHeight, frozenScreenGraph);
}

void Game_Environment::DrawTransition() {
  if (!TransitionActive) return;
  SetDrawBrightness(255, 255, 255);
  // A zero total skips this branch, which also keeps the divisions below from dividing by zero.
  if (transitionRemaining >= 0 && activeTransitionTotal > 0) {
    if (activeTransitionKind != 0) {
      // For a plain fade, the captured screen's opacity falls with the time left: 10 of 20
      // remaining gives 255 x 10 / 20 = 127.
      SelectDrawBlendMode(kBlendAlpha, 255 * transitionRemaining / activeTransitionTotal);
      DrawGraphAt(0, 0, capturedScreenGraph, 0);
    } else {
      SelectDrawBlendMode(kBlendAlpha, 255);
      // For a rule image, the threshold rises as time runs out: 5 of 20 remaining gives 255 - 63 =
      // 192.
      DrawGraphThroughBlendGraph(0, 0, capturedScreenGraph, 0, activeRuleGraph,
                                 255 - 255 * transitionRemaining / activeTransitionTotal, 64);
    }
    SelectDrawBlendMode(kBlendNone, 255);
    return;
  }
  // This branch is reached only while TransitionActive is already set. It captures the screen and
  // sets remaining to the total, and nothing is drawn this frame.
  if (TransitionStart) {
    TransitionStart = 0;
    CaptureScreen();
    ScreenFrozen = 0;
    TransitionActive = 1;
    transitionCountdown = transitionRemaining = activeTransitionTotal;
    return;
  }
  // Here the transition has ended: the state returns to none. The active rule image is freed
  // unless ruleGraph still holds the same handle.
  TransitionActive = 0;
  activeTransitionKind = -1;
  if (activeRuleGraph != ruleGraph && activeRuleGraph >= 1) DeleteGraphHandle(activeRuleGraph);
  activeRuleGraph = -1;
}

void Game_Environment::ConfineMouse(int setting) {
  // -1 keeps the stored setting; any other value is clamped to 0 or 1, so 5 stores 1 and -3 stores
  // 0.
  if (setting != -1) confineMouse = setting < 0 ? 0 : (setting > 1 ? 1 : setting);
  if (WindowModeFlag != 0 && confineMouse == 1 && cursorLock != 0) {
    POINT origin{0, 0};
    win::ClientToScreen(GetMainWindowHwnd(), &origin);
    double rateX = 1.0;
    double rateY = 1.0;
    GetWindowScaleRate(&rateX, &rateY);
    // The client area's screen rectangle scaled by the window's rate: origin (100, 50), 640x480 at
    // rate 1.5 gives 100, 50 to 1060, 770.
    RECT area{origin.x, origin.y, origin.x + static_cast<LONG>(ScreenWidth * rateX),
              origin.y + static_cast<LONG>(ScreenHeight * rateY)};
    win::ClipCursor(&area);
  } else {
    win::ClipCursor(nullptr);
  }
}
