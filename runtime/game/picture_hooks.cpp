#include "runtime/game/picture_hooks.h"

#include "runtime/game/game_ini.h"
#include "runtime/game/shell_stand_in.h"
#include "runtime/picture_table/picture_services.h"

void InstallPictureHooks() {
  PictureServices.softwareDrawing = [] { return SoftModeFlag == 1; };
  PictureServices.reloadPicturesUsingFile = [](const std::string& name) { ReloadPicturesUsingFile(name); };
}
