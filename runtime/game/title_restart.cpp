#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/soft_image.h"
#include "library/sound/sound_handle.h"
#include "library/window/window.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/common_event_file.h"
#include "runtime/data/database_files.h"
#include "runtime/data/database_model.h"
#include "runtime/data/database_name_maps.h"
#include "runtime/data/game_folders.h"
#include "runtime/data/tile_set_file.h"
#include "runtime/game/game_environment.h"
#include "runtime/game/game_ini.h"
#include "runtime/game/game_main.h"
#include "runtime/game/live_player.h"
#include "runtime/game/save_hooks.h"
#include "runtime/game/interpreter_host.h"
#include "runtime/input/input_state.h"
#include "runtime/map/map_state.h"
#include "runtime/message/text_resources.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/game/map_scene.h"
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/picture_table/mask_cache.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/game/game_sound.h"
#include "runtime/picture/system_state.h"
#include "runtime/shell/game_random.h"
#include "runtime/shell/game_replay.h"
#include "runtime/interpreter/event_commands.h"

#include <map>
#include <string>
#include <vector>

namespace {

// The back screen as draw target.
constexpr int kBackScreen = -2;
// The system-database types of music, background sounds and sound effects, and their ten scratch rows for
// sounds played by file name.
constexpr int32_t kSoundListTypes[3] = {1, 2, 3};
constexpr int32_t kScratchRowsPerKind = 10;
// The system-database type and row of the start position.
constexpr int32_t kStartPositionType = 7;

std::map<std::string, int> CommonEventNameMap;

}  // namespace

void EnterTitleRestartPoint(bool firstPass) {
  SelectDrawTarget(kBackScreen);
  GraphicTable.ClearGraphicTable();
  DeleteAllGraphs();
  DeleteAllSoftImages();
  // The windows' images went with every other graph: their handles must not name graphs made later.
  ReloadWindowSkins();

  std::string path = ExeFolder + DataFolderPath + "BasicData/" + "Game.dat";
  if (LoadBasicInfoFile(GameBasicInfo, path, false) == 0) LoadBasicInfoFile(GameBasicInfo, ExeFolder + "Game.dat", true);
  ScreenFilterSetting = GameBasicInfo.SignedSettingByte(BasicInfoBytes::FullScreenScaling);
  KeepRunningSetting = GameBasicInfo.SignedSettingByte(BasicInfoBytes::RunInBackground);
  SetKeepRunningInBackground(KeepRunningSetting);
  SetMouseCursorShow(SystemState.mouseCursorShown);

  CommonEventNameMap.clear();
  CommonEventTable.assign(1, Game_CommonEvent{});
  if (LoadCommonEventFile("BasicData/CommonEvent.dat") == 0) {
    // The game cannot run without its common events: as a failed start, the process says so in its status.
    ExitGame(kFailedStartExitCode);
    return;
  }
  for (size_t i = 0; i < CommonEventTable.size(); ++i) {
    if (!CommonEventTable[i].name.empty()) CommonEventNameMap[CommonEventTable[i].name] = static_cast<int>(i);
  }
  ShowStartupProgress(2);

  StopAllGameSounds();
  DeleteAllSoundHandles();
  if (!firstPass || TestPlay) LoadAllDatabases(false);
  // The game's font and its text icons went with every graph and font above; the first frame already draws them.
  TextResources.ChooseFontFamilyForLanguage();
  TextResources.LoadTextIcons();

  // The transition graphs are made once, for the fresh record.
  Environment = Game_Environment::ForDataVersion(GameBehaviorVersion());
  Environment.CreateTransitionScreens();
  for (int kind = 0; kind < 3; ++kind) {
    int32_t rows = SystemDatabase.GetRowCount(kSoundListTypes[kind]);
    Environment.soundRowLimit[kind] = rows > 0 ? rows - kScratchRowsPerKind : -11;
    Environment.scratchRowIndex[kind] = 0;
  }
  RebuildSoundManager();

  SystemState = Game_SystemState();
  // A string input of the old game is gone with its interpreter: the mark goes, and its state reads cancelled.
  StringInputActive = false;
  HostSeam().WriteSystemField(kSystemVariableStringInputState, -1);
  // The fresh game shows no pictures and keeps none of the old game's picture files or masks.
  PictureTable.Reset(true);
  MaskCache.Clear();
  int clamped = FrameSkipSetting < 0 ? 0 : (FrameSkipSetting > 2 ? 2 : FrameSkipSetting);
  SystemState.frameSkipLevel = clamped;
  FrameSkipSetting = clamped;
  SystemState.drawStep = FrameSkipStepOf(clamped);
  ResetInputConfig();
  // A fresh record starts from the seed in effect now, so that playing it back draws the same random numbers.
  if (!ReplayPlaying) {
    GameReplay.MoveAssign(Game_Replay());
  } else if (!GameReplay.values.empty()) {
    GameRandom(kGameRandomSetSeed, GameReplay.values[0]);
  }

  Environment.sceneMode = SCENE_MODE_MAP;
  MapState = Game_MapState();
  ResetPlayerCharacter();
  Environment.MapChangeRequested = 0;
  Environment.TargetMap = GetDatabaseInt(SystemDatabase, kStartPositionType, 0, 0);
  Environment.TargetX = 2 * GetDatabaseInt(SystemDatabase, kStartPositionType, 0, 1);
  Environment.TargetY = 2 * GetDatabaseInt(SystemDatabase, kStartPositionType, 0, 2);
  // A fresh manager: the new play-through reads every save file anew.
  ResetSaveManager();
  LoadTileSetFile(MapState.tileSets);
  if (TestPlay) RebuildDatabaseNameMaps();
  Environment.StatusLineMode = TestPlay ? 1 : -10;
  ShowStartupProgress(3);
  RebuildCommonEventNameTables();
  TranslateCommonEventsToFastForms();
  ShowStartupProgress(4);
  ResetVariableStore();
  ResetMainInterpreter();
  // The fresh environment would forget a restart request made before it: the next frame finishes the restart.
  Environment.RestartPending = 1;
}
