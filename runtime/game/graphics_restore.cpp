#include "runtime/game/game_environment.h"
#include "runtime/game/game_main.h"
#include "runtime/game/map_scene.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/game/shell_stand_in.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/services/text_encoding.h"

#include "platform/include/win_kernel.h"

void GraphicsRestoreCallback() {
  win::SetCurrentDirectoryW(Utf8ToWide(ExeFolder.c_str()));
  ReloadWindowSkins();
  GraphicTable.ReLoadGraphic(0);
  ReloadPictureGraphics(0);
  Environment.CreateTransitionScreens();
  Environment.SetTransitionGraphic(-2, 0, 0);
  Environment.TileRefreshRequested = 1;
}
