/*
 * Composes the map part of a frame and keeps the character sprites bound to live characters.
 * `Reset` binds the sprites and makes this object's panorama and fog the global `PanoramaLayer`
 * and `FogLayer`. The destructor clears those globals only if they still point here. `Draw` first
 * rebinds any drifted sprites. It then draws the panorama, picture layer -2, lower tiles and
 * picture layer -1. Next it walks the depth order, whose codes select events, the player,
 * followers or tile-row passes, and it ends with upper tiles and fog.
 */
#include "runtime/map/map_scene_draw.h"

#include "runtime/map/game_character.h"
#include "runtime/map/map_draw_calls.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/runtime_globals.h"

namespace {

constexpr int kFollowers = 5;

Game_Character* FollowerCharacter(int index) {
  return MapServices.follower ? MapServices.follower(index) : nullptr;
}

// Screen y of the view's top in map pixels, wrapped into the map.
int32_t ViewTop() {
  const int32_t mapPixels = MapState.GetHeight() * (TileSize > 0 ? TileSize : 32);
  if (mapPixels <= 0) return 0;
  int32_t vy = (MapState.scrollY / 4) % mapPixels;
  if (vy < 0) vy += mapPixels;
  return vy;
}

}  // namespace

// A channel at or below 0 darkens to 255 plus its tone; a channel above 0 stays at 255. For
// example, tone (-55, 10, 0) gives (200, 255, 255). When all three channels are above 0 nothing is
// set and `out` is left untouched, which is why `Draw` fills its array with 255 first.
void ApplyBaseBrightness(int32_t* out) {
  const auto& tone = SystemState.toneCurrent;
  if (tone[0] > 0 && tone[1] > 0 && tone[2] > 0) return;
  int32_t rgb[3];
  for (int i = 0; i < 3; ++i) rgb[i] = tone[static_cast<size_t>(i)] <= 0 ? 255 + tone[static_cast<size_t>(i)] : 255;
  MapDraw.setDrawBrightness(rgb[0], rgb[1], rgb[2]);
  if (out) {
    for (int i = 0; i < 3; ++i) out[i] = rgb[i];
  }
}

Game_MapSceneDrawing::Game_MapSceneDrawing() { Reset(); }

Game_MapSceneDrawing::~Game_MapSceneDrawing() {
  if (PanoramaLayer == &panorama) PanoramaLayer = nullptr;
  if (FogLayer == &fog) FogLayer = nullptr;
}

void Game_MapSceneDrawing::Reset() {
  playerSprite = Game_CharacterSprite(LivePlayer);
  if (LivePlayer) LivePlayer->overlaysChanged = 1;
  followerSprites.resize(kFollowers);
  for (int j = 0; j < kFollowers; ++j) {
    Game_Character* follower = FollowerCharacter(j);
    followerSprites[static_cast<size_t>(j)] = Game_CharacterSprite(follower);
    if (follower) follower->overlaysChanged = 1;
  }
  eventSprites.clear();
  eventSprites.reserve(MapState.events.size());
  for (Game_Event& event : MapState.events) eventSprites.emplace_back(&event);
  tiles = Game_TileRenderer();
  panorama.Reset();
  fog.Reset();
  FogDivisor = 0;
  PanoramaLayer = &panorama;
  FogLayer = &fog;
}

void Game_MapSceneDrawing::ScrollLayers() {
  panorama.Scroll();
  fog.Scroll();
}

void Game_MapSceneDrawing::Draw() {
  // The events may have been rebuilt since the last reset (a save loaded): keep one sprite bound to each, never
  // one bound to an event that is gone.
  eventSprites.resize(MapState.events.size());
  for (size_t i = 0; i < eventSprites.size(); ++i) {
    if (eventSprites[i].character != &MapState.events[i]) eventSprites[i] = Game_CharacterSprite(&MapState.events[i]);
  }
  if (playerSprite.character != LivePlayer) playerSprite = Game_CharacterSprite(LivePlayer);
  ApplyBaseBrightness();
  panorama.Draw();
  if (MapDrawing.drawPictureLayer) MapDrawing.drawPictureLayer(-2);
  if (MapDrawing.maskModeOn && MapDrawing.maskModeOn()) MapDraw.switchMaskDrawing(0);
  ApplyBaseBrightness();
  // System variable 122 = 1 selects filter mode 2 for the lower tiles and filter mode 1 for the
  // characters.
  const bool smooth = MapSystemVariable(122) == 1;
  if (smooth) MapDraw.setDrawFilterMode(2);
  tiles.viewX = MapState.scrollX / 4;
  tiles.viewY = MapState.scrollY / 4;
  tiles.MarkFrameStart();
  tiles.DrawPass(0);
  // Picture layer -1 uses the pictures' default filter, then the filter returns to 0.
  MapDraw.setDrawFilterMode(MapDrawing.defaultFilterMode ? MapDrawing.defaultFilterMode() : 0);
  if (MapDrawing.drawPictureLayer) MapDrawing.drawPictureLayer(-1);
  MapDraw.setDrawFilterMode(0);
  if (smooth) MapDraw.setDrawFilterMode(1);
  ApplyBaseBrightness();

  DrawOrderCast cast;
  cast.events.reserve(MapState.events.size());
  for (const Game_Event& event : MapState.events) cast.events.push_back(&event);
  cast.player = LivePlayer;
  for (int j = 0; j < kFollowers; ++j) cast.followers[j] = followerSprites[static_cast<size_t>(j)].character;
  order.Build(cast);
  int32_t brightness[3] = {255, 255, 255};
  ApplyBaseBrightness(brightness);
  const int32_t vy = ViewTop();
  for (;;) {
    // The brightness is set again before each code, so every item starts from the base brightness.
    MapDraw.setDrawBrightness(brightness[0], brightness[1], brightness[2]);
    const int32_t code = order.Next(vy);
    if (code == DrawCode::End) break;
    // Codes 0 and above index the events. `Player` is the player. Codes -20 and below are tile
    // rows, numbered `RowBase` minus the code. `FirstFollower` down to four below it are followers
    // 0-4. Any other code draws nothing.
    if (code >= 0) {
      if (static_cast<size_t>(code) < eventSprites.size()) eventSprites[static_cast<size_t>(code)].Draw();
    } else if (code == DrawCode::Player) {
      playerSprite.Draw();
    } else if (code <= -20) {
      tiles.DrawPass(1, DrawCode::RowBase - code);
    } else if (code <= DrawCode::FirstFollower && code >= DrawCode::FirstFollower - 4) {
      followerSprites[static_cast<size_t>(DrawCode::FirstFollower - code)].Draw();
    }
  }
  tiles.DrawPass(2);
  fog.Draw();
}
