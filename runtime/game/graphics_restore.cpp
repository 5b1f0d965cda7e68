#include "runtime/game/game_environment.h"
#include "runtime/game/game_main.h"
#include "runtime/game/map_scene.h"
#include "runtime/message/text_resources.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/services/text_encoding.h"

#include "platform/include/win_kernel.h"

namespace {

// The device's restore keeps what it could restore itself (reloadAll 0); a screen-mode change loads every
// graphic again from its file (1).
void ReloadRuntimeGraphics(int reloadAll) {
  win::SetCurrentDirectoryW(Utf8ToWide(ExeFolder.c_str()));
  ReloadWindowSkins();
  GraphicTable.ReLoadGraphic(reloadAll);
  TextResources.LoadTextIcons();
  ReloadPictureGraphics(reloadAll);
  Environment.CreateTransitionScreens();
  Environment.SetTransitionGraphic(-2, 0, 0);
  Environment.TileRefreshRequested = 1;
}

}  // namespace

void GraphicsRestoreCallback() { ReloadRuntimeGraphics(0); }

void ReloadGameGraphics() { ReloadRuntimeGraphics(1); }
