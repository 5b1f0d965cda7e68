// The map scene, the only scene: its frame loop with the pacing state, the one-frame update and drawing, the map
// change, and the scene-mode loop that runs it.
#pragma once

#include "runtime/game/frame_pacing.h"
#include "runtime/message/choice_window.h"
#include "runtime/message/message_window.h"

struct Game_MapScene;
using SceneModeHandler = void (*)(Game_MapScene& scene);

struct Game_MapScene {
  FramePacing pacing;
  Game_MessageWindow messageWindow;
  Game_ChoiceWindow choiceWindow;
  // Indexed by the scene mode: 0 does nothing, 1 runs the map scene.
  SceneModeHandler sceneHandlers[2];

  Game_MapScene();
  // The frame loop: returns when the scene mode is no longer 1 or the message pump reports the end.
  void Run();
  // One frame's update and, when due, its drawing.
  void UpdateFrame();
  void CheckMapChange();
  // Back to a fresh state for a new map or restart (camera, sprites, windows).
  void Reset();
  // Loads the windows' images again.
  void ResetWindows();
  // Closes the message and the choice list.
  void ClearWindows();
};

// The map scene's windows load their images again (after the graphics device was restored); nothing while no
// scene exists.
void ReloadWindowSkins();

void RunMapSceneMode(Game_MapScene& scene);
// Runs scene modes until the pump reports the end or the mode becomes -1; mode 0 passes through the title
// restart point. Destroys nothing: the scene is the caller's.
void RunSceneModeLoop(Game_MapScene& scene);

// The library's clocks, waits and pump.
FrameClock& LibraryFrameClock();
