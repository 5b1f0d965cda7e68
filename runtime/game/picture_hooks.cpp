/*
 * Links the picture area to the library's drawing mode, the picture movie hooks and the picture
 * commands at start-up. It also gives text codes and map drawing their picture-table queries.
 */
#include "runtime/game/picture_hooks.h"

#include "runtime/game/software_drawing.h"
#include "runtime/map/map_draw_calls.h"
#include "runtime/picture_table/mask_cache.h"
#include "runtime/picture_table/picture_commands.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/picture_table/picture_movie_hooks.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/text/text_code_services.h"

void InstallPictureHooks() {
  PictureServices.softwareDrawing = LibraryDrawsInSoftware;
  InstallPictureMovieHooks();
  // Text codes turn a picture number into its file name through the picture table.
  TextServices.getPictureFileName = [](int32_t number) { return GetPictureFileName(number); };
  InstallPictureCommands();
  // The mask mode: a mask screen is in use once an event made one.
  MapDrawing.maskModeOn = [] { return MaskCache.maskScreenCreated != 0; };
}
