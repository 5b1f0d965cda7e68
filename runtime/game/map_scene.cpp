#include "runtime/game/map_scene.h"

#include "library/core/clock.h"
#include "library/graphics/draw_settings.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/common_event_file.h"
#include "runtime/game/frame_counters.h"
#include "runtime/game/frame_present.h"
#include "runtime/game/game_environment.h"
#include "runtime/game/game_main.h"
#include "runtime/game/interpreter_host.h"
#include "runtime/input/input_state.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/game/shell_stand_in.h"
#include "runtime/picture/system_state.h"
#include "runtime/shell/game_replay.h"
#include "runtime/shell/net_download.h"
#include "runtime/interpreter/event_commands.h"

#include <algorithm>

namespace {

class LibraryClock : public FrameClock {
 public:
  int NowMilliseconds() override { return GetMilliSecondTick(); }
  uint64_t NowMicroseconds() override { return GetMicroSecondTick(); }
  void WaitMilliseconds(int milliseconds) override { WaitMilliSeconds(milliseconds); }
  int PumpMessages() override { return ProcessWindowMessages(); }
};

void DoNothingMode(Game_MapScene&) {}

// Game data of this version and below updates the interpreter before the player.
constexpr int kPlayerFirstVersion = 230;

int DataVersion() {
  const auto& values = GameBasicInfo.settingValues;
  return values.size() > BasicInfoValues::BehaviorVersion ? values[BasicInfoValues::BehaviorVersion] : 0;
}

bool FrameUpdateStopped() {
  return Environment.RestartPending || Environment.sceneMode == SCENE_MODE_LEAVE;
}

void CountDownTransition() {
  Environment.transitionCountdown = std::max(-10, Environment.transitionCountdown - FrameTimeUnit);
  Environment.transitionRemaining = std::max(-10, Environment.transitionCountdown - FrameTimeUnit);
}

// Frames the map scene has run since the program started, against HeadlessFrameLimit.
int FramesRun = 0;

}  // namespace

FrameClock& LibraryFrameClock() {
  static LibraryClock clock;
  return clock;
}

Game_MapScene::Game_MapScene() : sceneHandlers{DoNothingMode, RunMapSceneMode} {}

void Game_MapScene::Reset() {}

void Game_MapScene::ResetWindows() { ClearMessageAndChoice(); }

void RunMapSceneMode(Game_MapScene& scene) { scene.Run(); }

void Game_MapScene::Run() {
  FrameClock& clock = LibraryFrameClock();
  BeginFramePacing(pacing, FrameTimeUnit, clock);
  Reset();
  ProcessWindowMessages();
  while (ProcessWindowMessages() == 0) {
    PaceFrame(pacing, SystemState.MeasuredFps, SystemState.frameSkipStep, Environment.waitBalance, clock);
    StartPacedFrame(pacing, SystemState.frameSkipStep, clock);
    if (pacing.flipPending) PresentDrawnFrame();
    PollInput();
    if (ReplayPlaying && ReplayFinished) {
      ReplayPlaying = 0;
      ReplayFinished = 0;
      Environment.sceneMode = SCENE_MODE_TITLE;
      ClearMessageAndChoice();
      return;
    }
    std::copy_backward(Environment.UpdateTimes, Environment.UpdateTimes + 4, Environment.UpdateTimes + 5);
    Environment.UpdateTimes[0] = static_cast<int64_t>(GetMicroSecondTick());
    UpdateFrame();
    if (Environment.sceneMode == SCENE_MODE_LEAVE) return;
    HandleFunctionKeys();
    UpdateFrameCounters(true);
    if (HeadlessFrameLimit > 0 && ++FramesRun >= HeadlessFrameLimit) {
      // A headless run ends here as if its window had been closed.
      if (pacing.flipPending) PresentDrawnFrame();
      Environment.sceneMode = SCENE_MODE_LEAVE;
      return;
    }
    if (Environment.sceneMode != SCENE_MODE_MAP) {
      ClearMessageAndChoice();
      StopAndReleaseSceneSounds();
      return;
    }
    pacing.frameTime = pacing.normalFrameTime;
  }
}

void Game_MapScene::UpdateFrame() {
  MarkInterpreterFrameStart();
  if (CurrentMapNumber == -1) CheckMapChange();
  if (Environment.sceneMode == SCENE_MODE_LEAVE) return;
  if (Environment.RestartPending) {
    ClearMessageAndChoice();
    ClearGraphicTable();
    Reset();
    ReloadWindowSkins();
    Environment.RestartPending = 0;
    if (CommonEventTable.empty()) CommonEventTable.resize(1);
    LoadCommonEventFile("BasicData/CommonEvent.dat");
    RebuildCommonEventNameTables();
    TranslateCommonEventsToFastForms();
    ResetMainInterpreter();
    UpdateMapEvents();
    if (Environment.blankScreenRequested) {
      ClearDrawScreenForFrame();
      PresentDrawnFrame();
      Environment.blankScreenRequested = 0;
    }
  }
  SystemState.FrameNumber = (SystemState.FrameNumber + 1) % kFrameNumberWrap;
  if (Environment.TileRefreshRequested) Environment.TileRefreshRequested = 0;

  bool stopped = false;
  if (DataVersion() > kPlayerFirstVersion) {
    UpdateMapEvents();
    UpdatePlayerControl(0, 1);
    ScrollPanoramaAndFog();
    PollNetDownload();
    UpdateMainInterpreter();
    UpdateParallelCommonEvents();
    stopped = FrameUpdateStopped();
    if (!stopped) {
      UpdatePlayerControl(1, 0);
      if (Environment.MapChangeRequested) CheckMapChange();
      UpdateChoiceAndMessage();
      UpdatePictures();
      UpdateSoundManager();
      CountDownTransition();
      Environment.ConfineMouse(-1);
      UpdateScreenEffects();
    }
  } else {
    UpdateMapEvents();
    UpdateMainInterpreter();
    UpdateParallelCommonEvents();
    stopped = FrameUpdateStopped();
    if (!stopped) {
      UpdatePlayerControl(1, 1);
      if (Environment.MapChangeRequested) CheckMapChange();
      UpdateChoiceAndMessage();
      UpdatePictures();
      UpdateSoundManager();
      CountDownTransition();
      Environment.ConfineMouse(-1);
      UpdateScreenEffects();
      ScrollPanoramaAndFog();
      PollNetDownload();
    }
  }
  if (stopped) return;
  Environment.UpdateTimes[0] = static_cast<int64_t>(GetMicroSecondTick()) - Environment.UpdateTimes[0];

  pacing.flipPending = false;
  if (pacing.drawDue && !Environment.ScreenFrozen) {
    pacing.flipPending = true;
    uint64_t drawStart = GetMicroSecondTick();
    ClearDrawScreenForFrame();
    pacing.skipAccumulator = 0.0f;
    if (Environment.TransitionStart) {
      Environment.DrawTransition();
    } else {
      if (SystemState.MapVisible) DrawMapScene();
      SetDrawBrightness(255, 255, 255);
      DrawPictureLayer(0);
      DrawMessageAndChoice();
      DrawPictureLayer(1);
      Environment.DrawTransition();
    }
    Environment.ChipReloadRequested = 0;
    Environment.DrawDuration = static_cast<int64_t>(GetMicroSecondTick() - drawStart);
  }
}

void Game_MapScene::CheckMapChange() {
  Environment.MapChangeRequested = 0;
  bool loaded = false;
  if (CurrentMapNumber != Environment.TargetMap) {
    SetupMapEvents(Environment.TargetMap);
    if (Environment.sceneMode == SCENE_MODE_LEAVE) return;
    loaded = true;
  }
  UpdateMapEvents();
  if (loaded) {
    ClearGraphicTable();
    Reset();
  }
}

void RunSceneModeLoop(Game_MapScene& scene) {
  while (ProcessWindowMessages() == 0) {
    int mode = Environment.sceneMode;
    if (mode == SCENE_MODE_MAP || mode == SCENE_MODE_TITLE) scene.sceneHandlers[mode](scene);
    if (Environment.sceneMode == SCENE_MODE_TITLE) {
      Environment.RestartPending = 1;
      EnterTitleRestartPoint(false);
    } else if (Environment.sceneMode == SCENE_MODE_LEAVE) {
      break;
    }
  }
  CheckCloseButtonPressed(0);
}
