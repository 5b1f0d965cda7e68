// The map's drawing as the frame loop runs it: one drawing scene, built at the scene's first reset (after the
// library and the game's data are up), reset on every map change, scrolled in every update and drawn while the
// map-drawing flag is set. The map's drawing hooks reach the pictures, the library's drawing mode and the filter
// here.
#include <memory>

#include "runtime/game/game_environment.h"
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/game/software_drawing.h"
#include "runtime/picture_table/picture_layers.h"
#include "runtime/map/map_draw_calls.h"
#include "runtime/map/map_scene_draw.h"
#include "runtime/services/runtime_globals.h"

namespace {

std::unique_ptr<Game_MapSceneDrawing> Drawing;

}  // namespace

void InstallMapDrawHooks() {
  MapDrawing.drawPictureLayer = [](int layer) { DrawPictureLayer(layer); };
  MapDrawing.softwareDrawing = [] { return LibraryDrawsInSoftware() ? 1 : 0; };
  MapDrawing.defaultFilterMode = [] { return ScreenFilterSetting; };
  MapDrawing.graphicsChanged = [] { return Environment.ChipReloadRequested != 0; };
}

void ResetMapSceneDrawing() {
  if (!Drawing) {
    InstallMapDrawHooks();
    Drawing = std::make_unique<Game_MapSceneDrawing>();
    return;
  }
  Drawing->Reset();
}

void ScrollPanoramaAndFog() {
  if (Drawing) Drawing->ScrollLayers();
}

void RefreshMapTiles() {
  if (Drawing) Drawing->tiles.Refresh();
}

void DrawMapScene() {
  if (Drawing) Drawing->Draw();
}
