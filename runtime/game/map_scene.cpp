#include "runtime/game/map_scene.h"

#include "library/core/clock.h"
#include "library/core/log.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/shape_draw.h"
#include "library/image/color_code.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/common_event_file.h"
#include "runtime/game/frame_counters.h"
#include "runtime/game/frame_present.h"
#include "runtime/game/common_event_reload.h"
#include "runtime/game/game_environment.h"
#include "runtime/game/string_input_field.h"
#include "runtime/game/game_main.h"
#include "runtime/game/input_devices.h"
#include "runtime/game/map_hooks.h"
#include "runtime/game/live_player.h"
#include "runtime/game/interpreter_host.h"
#include "runtime/input/input_state.h"
#include "runtime/map/map_geometry.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/picture_table/picture_update.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/game/game_sound.h"
#include "runtime/picture/system_state.h"
#include "runtime/shell/game_replay.h"
#include "runtime/shell/net_download.h"
#include "runtime/shell/debug_log_window.h"
#include "runtime/shell/function_keys.h"
#include "runtime/shell/window_title.h"
#include "runtime/interpreter/event_commands.h"
#include "runtime/save/save_commands.h"

#include <algorithm>

namespace {

class LibraryClock : public FrameClock {
 public:
  int NowMilliseconds() override { return GetMilliSecondTick(); }
  uint64_t NowMicroseconds() override { return GetMicroSecondTick(); }
  void WaitMilliseconds(int milliseconds) override { WaitMilliSeconds(milliseconds); }
  int PumpMessages() override { return ProcessWindowMessages(); }
  int WaitUntilMicroseconds(uint64_t micro) override { return WaitUntilMicroSecondTick(micro); }
};

void DoNothingMode(Game_MapScene&) {}

// A replay runs fast while the player holds the decide key (faster with the sub key as well); the cancel key ends
// it at the next frame. The live keys count, not the replay's.
constexpr int kReplayFastFrameTime = 5;
constexpr int kReplayFastestFrameTime = 1;
void FastForwardReplay(FramePacing& pacing) {
  const Game_InputState& input = InputState;
  if (ReplayPlaying && input.liveDecide) {
    pacing.frameTime = input.liveSub ? kReplayFastestFrameTime : kReplayFastFrameTime;
  } else {
    pacing.frameTime = pacing.normalFrameTime;
  }
  if (ReplayPlaying && input.liveCancel) ReplayFinished = 1;
}

// Game data of this version and below updates the interpreter before the player.
constexpr int kPlayerFirstVersion = 230;

bool FrameUpdateStopped() {
  return SaveLoadedThisFrame || Environment.RestartPending || Environment.sceneMode == SCENE_MODE_LEAVE;
}

// Frames the map scene has run since the program started, against HeadlessFrameLimit and for HeadlessHooks.
int FramesRun = 0;
// Error reports of a headless run in the frame that runs now (CountHeadlessErrorReport).
int ErrorReportsThisFrame = 0;

// The interpreters' pass of the frame, then a load that one of them checked: applied only now, when no
// interpreter runs, because it replaces the interpreters themselves. The rest of the frame stops after a load,
// so the loaded game stands exactly as it was saved until the next frame.
void UpdateInterpreters() {
  UpdateMainInterpreter();
  UpdateParallelCommonEvents();
  if (ApplyPendingLoad() && HeadlessHooks.afterLoad) HeadlessHooks.afterLoad(FramesRun + 1);
}

// The screen flash fades out over its duration: full colour at its start, gone when its counter runs out.
void DrawScreenFlash() {
  const Game_SystemState& s = SystemState;
  if (s.flashFramesLeft <= 0 || s.flashDuration <= 0) return;
  const auto channel = [&](size_t c) { return std::clamp<int>(s.flashColor[c], 0, 255); };
  SelectDrawBlendMode(1, 255 * s.flashFramesLeft / s.flashDuration);
  SetDrawBrightness(255, 255, 255);
  PaintBox(0, 0, ScreenWidth, ScreenHeight, GetColorCode(channel(0), channel(1), channel(2)), 1);
  SelectDrawBlendMode(0, 255);
}

void CountDownTransition() {
  Environment.transitionCountdown = std::max(-10, Environment.transitionCountdown - FrameTimeUnit);
  Environment.transitionRemaining = std::max(-10, Environment.transitionCountdown - FrameTimeUnit);
}

// The view on the map-change target: the target's centre at the middle of the screen (moved by the camera
// offsets), kept inside a map that does not loop. Quarter pixels.
void PlaceCameraOnTarget() {
  MapState.scrollX = static_cast<int32_t>(CameraScrollTarget(Environment.TargetX, TileSize, GameScreenWidth(),
                                                             MapSystemVariable(kCameraOffsetXVariable),
                                                             MapState.GetWidth(), MapState.loopHorizontal));
  MapState.scrollY = static_cast<int32_t>(CameraScrollTarget(Environment.TargetY, TileSize, GameScreenHeight(),
                                                             MapSystemVariable(kCameraOffsetYVariable),
                                                             MapState.GetHeight(), MapState.loopVertical));
}

}  // namespace

FrameClock& LibraryFrameClock() {
  static LibraryClock clock;
  return clock;
}

Game_MapScene::Game_MapScene() : sceneHandlers{DoNothingMode, RunMapSceneMode} {}

void Game_MapScene::Reset() { ResetMapSceneDrawing(); }

void Game_MapScene::ResetWindows() {
  messageWindow.LoadWaitCursorImage();
  choiceWindow.LoadChoiceSkin();
}

void Game_MapScene::ClearWindows() {
  messageWindow.ClearMessage();
  choiceWindow.ClearChoice();
}

void ReloadWindowSkins() {
  if (MessageWindowInstance != nullptr) MessageWindowInstance->LoadWaitCursorImage();
  if (ChoiceWindowInstance != nullptr) ChoiceWindowInstance->LoadChoiceSkin();
}

void RunMapSceneMode(Game_MapScene& scene) { scene.Run(); }

void Game_MapScene::Run() {
  FrameClock& clock = LibraryFrameClock();
  BeginFramePacing(pacing, FrameTimeUnit, clock);
  Reset();
  // A hat held off centre at this moment is taken for a broken one: its POV is not read for directions.
  ProcessWindowMessages();
  InputState.povTrusted = 1;
  ProcessWindowMessages();
  JOYPAD_DI_STATE pad{};
  InputDevices.copyJoypadDirectInputRecord(1, &pad);
  if (pad.pov[0] != -1) InputState.povTrusted = 0;
  while (ProcessWindowMessages() == 0) {
    PaceFrame(pacing, SystemState.framesPerSecond, SystemState.drawStep, Environment.waitBalance, clock);
    StartPacedFrame(pacing, SystemState.drawStep, clock);
    if (pacing.flipPending) PresentDrawnFrame();
    if (HeadlessHooks.beforeInput) HeadlessHooks.beforeInput(FramesRun + 1);
    PollInput();
    if (ReplayPlaying && ReplayFinished) {
      ReplayPlaying = 0;
      ReplayFinished = 0;
      Environment.sceneMode = SCENE_MODE_TITLE;
      ClearWindows();
      return;
    }
    std::copy_backward(Environment.UpdateTimes, Environment.UpdateTimes + 4, Environment.UpdateTimes + 5);
    Environment.UpdateTimes[0] = static_cast<int64_t>(GetMicroSecondTick());
    UpdateFrame();
    if (Environment.sceneMode == SCENE_MODE_LEAVE) return;
    HandleFunctionKeys();
    UpdateFrameCounters(true);
    ++FramesRun;
    ErrorReportsThisFrame = 0;
    if (HeadlessHooks.afterFrame) HeadlessHooks.afterFrame(FramesRun);
    if (HeadlessFrameLimit > 0 && FramesRun >= HeadlessFrameLimit) {
      // A headless run ends here as if its window had been closed.
      if (pacing.flipPending) PresentDrawnFrame();
      Environment.sceneMode = SCENE_MODE_LEAVE;
      return;
    }
    if (Environment.sceneMode != SCENE_MODE_MAP) {
      ClearWindows();
      StopAndReleaseSceneSounds();
      return;
    }
    FastForwardReplay(pacing);
  }
}

bool CountHeadlessErrorReport() {
  ++ErrorReportsThisFrame;
  return HeadlessFrameLimit > 0 && FramesRun + ErrorReportsThisFrame > HeadlessFrameLimit;
}

void Game_MapScene::UpdateFrame() {
  BeginSaveFrame();
  MarkInterpreterFrameStart();
  if (MapState.mapId == -1) CheckMapChange();
  if (TileLayerReloadPending) {
    TileLayerReloadPending = false;
    MapState.ReloadTileLayers(MapState.mapId);
  }
  if (Environment.sceneMode == SCENE_MODE_LEAVE) return;
  if (Environment.RestartPending) {
    ClearWindows();
    GraphicTable.ClearGraphicTable();
    Reset();
    ResetWindows();
    Environment.RestartPending = 0;
    RequestKeptSoundsAgain();
    if (CommonEventTable.empty()) CommonEventTable.resize(1);
    ReloadCommonEventFile();
    ResetMainInterpreter();
    // The events keep their appearance through the page refresh of the restart.
    KeepAppearanceDuringRestart = true;
    MapState.UpdateEvents();
    KeepAppearanceDuringRestart = false;
    if (Environment.blankScreenRequested) {
      ClearDrawScreenForFrame();
      PresentDrawnFrame();
      Environment.blankScreenRequested = 0;
    }
  }
  SystemState.frameValue = (SystemState.frameValue + 1) % kFrameNumberWrap;
  if (Environment.TileRefreshRequested) {
    Environment.TileRefreshRequested = 0;
    RefreshMapTiles();
  }

  bool stopped = false;
  if (GameBehaviorVersion() > kPlayerFirstVersion) {
    MapState.UpdateEvents();
    UpdatePlayerControl(0, 1);
    ScrollPanoramaAndFog();
    PollNetDownload();
    UpdateInterpreters();
    stopped = FrameUpdateStopped();
    if (!stopped) {
      UpdatePlayerControl(1, 0);
      if (Environment.MapChangeRequested) CheckMapChange();
      choiceWindow.UpdateChoice();
      messageWindow.UpdateMessage();
      UpdatePictures();
      UpdateSoundManager();
      CountDownTransition();
      Environment.ConfineMouse(-1);
      SystemState.UpdateEffects();
    }
  } else {
    MapState.UpdateEvents();
    UpdateInterpreters();
    stopped = FrameUpdateStopped();
    if (!stopped) {
      UpdatePlayerControl(1, 1);
      if (Environment.MapChangeRequested) CheckMapChange();
      choiceWindow.UpdateChoice();
      messageWindow.UpdateMessage();
      UpdatePictures();
      UpdateSoundManager();
      CountDownTransition();
      Environment.ConfineMouse(-1);
      SystemState.UpdateEffects();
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
    SystemState.ApplyScreenFilter(0);
    ClearDrawScreenForFrame();
    pacing.skipAccumulator = 0.0f;
    SetDrawFilterMode(0);
    if (Environment.TransitionStart) {
      Environment.DrawTransition();
    } else {
      SystemState.ApplyScreenTone(false, false);
      // While an event holds the map as a picture, that picture stands in for the map scene.
      if (SystemState.dispatchFlag) {
        DrawMapScene();
      } else {
        SelectDrawBlendMode(0, 255);
        DrawGraphAt(0, 0, Environment.frozenScreenGraph, 0);
      }
      SystemState.ApplyScreenTone(true, false);
      SetDrawBrightness(255, 255, 255);
      SetDrawFilterMode(ScreenFilterSetting);
      // An add of black on one pixel: every pixel stays as it is.
      SelectDrawBlendMode(2, 255);
      PaintBox(0, 0, 1, 1, 0, 1);
      SelectDrawBlendMode(0, 255);
      SystemState.ApplyScreenFilter(1);
      if (SystemState.CaptureScreen(1) == 1) ReloadPicturesUsingFile("<MAP_SCREENSHOT>");
      DrawPictureLayer(0);
      SetDrawBrightness(255, 255, 255);
      messageWindow.DrawMessage();
      choiceWindow.DrawChoice();
      DrawPictureLayer(1);
      SetDrawFilterMode(0);
      DrawScreenFlash();
      Environment.DrawTransition();
      DrawStringInputs();
    }
    UpdateWindowTitle();
    SystemState.ApplyScreenFilter(2);
    if (DebugLogRefreshPending) RefreshDebugLogWindow();
    Environment.ChipReloadRequested = 0;
    Environment.DrawDuration = static_cast<int64_t>(GetMicroSecondTick() - drawStart);
  }
}

void Game_MapScene::CheckMapChange() {
  Environment.MapChangeRequested = 0;
  bool loaded = false;
  if (MapState.mapId != Environment.TargetMap) {
    ReleaseIdleMapSounds();
    MapState.SetupEvents(Environment.TargetMap);
    if (Environment.sceneMode == SCENE_MODE_LEAVE) return;
    loaded = true;
    if (TestPlay) {
      LogWriteText(FormatText("Map %d entered: %s\n", MapState.mapId, MapState.mapData.header.name.c_str()).c_str());
    }
    MapState.PlayMapSound();
  }
  Game_Player& player = PlayerCharacter();
  player.ClampToMap(Environment.TargetX, Environment.TargetY, true);
  PlaceCameraOnTarget();
  if (player.walkAnimation || player.stepAnimation) player.pattern = player.basePattern;
  player.jumpFrames = 0;
  player.animCounter = 0.0;
  player.cachedShadowNumber = -1;
  MapState.refreshRequested = true;
  MapState.UpdateEvents();
  if (loaded) {
    GraphicTable.ClearGraphicTable();
    Reset();
  }
  player.GatherFollowers();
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
