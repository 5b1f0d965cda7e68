// The drawing half of the map scene: the sprites of the player, the five followers and every map event, the
// tile renderer, the panorama and fog layers and the depth order, and the draw that composes the map part of a
// frame: panorama, the lowest pictures, lower tiles, characters by the y of their feet with the row-priority
// tiles between them, upper tiles, fog. The frame loop (the game area's `Game_MapScene`) owns one and draws the
// pictures above the map and the windows after it.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/map/character_sprite.h"
#include "runtime/map/draw_order.h"
#include "runtime/map/panorama_fog.h"
#include "runtime/map/tile_renderer.h"

class Game_Character;

struct Game_MapSceneDrawing {
  Game_CharacterSprite playerSprite;
  std::vector<Game_CharacterSprite> followerSprites;
  Game_TileRenderer tiles;
  Game_ScrollLayer panorama{ScrollLayerKind::Panorama};
  Game_ScrollLayer fog{ScrollLayerKind::Fog};
  std::vector<Game_CharacterSprite> eventSprites;
  Game_DrawOrder order;

  Game_MapSceneDrawing();
  ~Game_MapSceneDrawing();
  Game_MapSceneDrawing(const Game_MapSceneDrawing&) = delete;
  Game_MapSceneDrawing& operator=(const Game_MapSceneDrawing&) = delete;

  // Rebinds every sprite (player: `LivePlayer`; followers through the map's follower seam; the map's events),
  // rebuilds the tile renderer and empties both layers.
  void Reset();
  // The frame's scroll step of both layers.
  void ScrollLayers();
  void Draw();
};

// Sets the draw brightness that the screen tone's darkening asks for, unless every tone channel is above 0;
// `out` (when given) receives the brightness set.
void ApplyBaseBrightness(int32_t* out = nullptr);
