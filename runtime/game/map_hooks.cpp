/*
 * Fills the map's service tables, MapServices, MapSound and ControlServices, with lambdas that
 * reach the game environment, the system state, the sound manager and the interpreter host. It
 * then installs the map interpreter seam. The two flags are state shared with the map: one is set
 * by its reload request, and the other is read back through keepAppearance. ApplyMapSoundVolume
 * records a list volume and retargets its channel for the next sound update.
 */
#include "runtime/game/map_hooks.h"

#include "runtime/game/game_environment.h"
#include "runtime/game/interpreter_host.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/system_variables.h"
#include "runtime/interpreter/message_window_seam.h"
#include "runtime/map/control_services.h"
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/map/map_interpreter_seam.h"
#include "runtime/map/map_state.h"
#include "runtime/map/map_services.h"
#include "runtime/picture/system_state.h"
#include "runtime/save/save_commands.h"
#include "runtime/shell/game_random.h"
#include "runtime/sound/sound_manager.h"

bool TileLayerReloadPending = false;
bool KeepAppearanceDuringRestart = false;

// byText takes the volume from LastFileVolume; otherwise the current list volume is kept and
// reapplied.
void ApplyMapSoundVolume(int32_t kind, bool byText) {
  const bool music = kind == kSoundKindMusic;
  int& current = music ? MusicListVolume : BackgroundSoundListVolume;
  if (byText) current = LastFileVolume;
  (music ? SystemState.musicParams : SystemState.backgroundSoundParams)[0] = current;
  // The change starts from the target in effect and takes the new one at the next sound update.
  Game_SoundChannel& channel = music ? SoundManager.music : SoundManager.background;
  const int master = music ? SystemState.musicVolume : SystemState.backgroundSoundVolume;
  channel.lastDirectVolume = channel.targetVolume;
  channel.fadeInStartVolume = channel.targetVolume;
  // The list volume is scaled by the master volume in 64 bits; for example, list 80 with master 50
  // gives 40.
  channel.targetVolume = static_cast<int>(int64_t{current} * master / 100);
  channel.fadeLength = 1;
  channel.fadeCounter = 0;
}

void InstallMapHooks() {
  MapServices.gameRandom = [] { return GameRandom(kGameRandomNext); };
  MapServices.systemVariable = GetSystemVariable;
  MapServices.endGame = [] { Environment.sceneMode = SCENE_MODE_LEAVE; };
  MapServices.saveLoadedThisFrame = [] { return SaveLoadedThisFrame; };
  MapServices.requestTileLayerReload = [] { TileLayerReloadPending = true; };
  MapServices.tileGraphicsChanged = [] { Environment.TileRefreshRequested = 1; };
  // A change counts as pending while one is requested or a transition is active.
  MapServices.mapChangePending = [] { return Environment.MapChangeRequested || Environment.TransitionActive; };
  MapServices.requestMapChange = [](int32_t map, int32_t x, int32_t y, int32_t direction) {
    // A second request while one is pending is refused with false, so the first target stays.
    if (MapServices.mapChangePending()) return false;
    Environment.MapChangeRequested = 1;
    Environment.TargetMap = map;
    Environment.TargetX = x;
    Environment.TargetY = y;
    Environment.placeMoveValues[0] = direction;  // the target direction
    return true;
  };
  // Map music and background sounds go to the game's sound manager.
  MapSound.executeSoundCommand = [](int32_t kind, int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5,
                                    const std::string& text) {
    return static_cast<int32_t>(SoundManager.ExecuteSoundCommand(kind, v1, v2, v3, v4, v5, text));
  };
  MapSound.playSound = [](int32_t kind, int32_t number, int32_t fade, int32_t position, int32_t tag) {
    SoundManager.PlaySound(kind, number, fade, position, tag);
  };
  MapSound.applyCurrentVolume = ApplyMapSoundVolume;
  MapSound.currentSoundNumber = [](int32_t kind) {
    // Kind 0 means music; any other kind gives the background sound number.
    return kind == 0 ? SystemState.currentMusicNumber : SystemState.currentBackgroundSoundNumber;
  };
  // The scroll command's lock: the camera stops following the player.
  MapServices.scrollLocked = [] { return SystemState.moveValue == 1; };
  ControlServices.mainInterpreterRunning = [] { return SystemState.mainInterpreter.IsRunning(); };
  ControlServices.screenBlocksControl = [] {
    // Control is blocked while the message window is active or a transition wait runs.
    return MessageWindow().windowActive || HostSeam().TransitionWaitRunning();
  };
  ControlServices.keepAppearance = [] { return KeepAppearanceDuringRestart; };
  ControlServices.ownMovementAllowed = [] { return SystemState.eventControlFlag != 0; };
  InstallMapInterpreterSeam();
}

// Forwards to the map state's own update of the parallel common events.
void UpdateParallelCommonEvents() { MapState.UpdateParallelCommonEvents(); }
