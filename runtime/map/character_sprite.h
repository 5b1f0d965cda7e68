// Draws one character on the map: keeps its chip, shadow and overlay graphics in line with the character,
// chooses the frame from its direction and walking pattern, places it by scroll, shake and map zoom, and draws
// it with its opacity, blend mode and colour flashes, dimming the lower half-tile when it stands in a bush.
// The sprite owns no character and releases no graphic (graphics stay in the graphic table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Game_Character;

struct Game_CharacterSprite {
  int32_t graphic = -1;  // graphic-table index of the chip graphic
  int32_t frame = 1;     // from 1
  int32_t shadowFrame = 1;
  int32_t shadowGraphic = -1;
  Game_Character* character = nullptr;
  int32_t screenX = 0;
  int32_t screenY = 0;
  int32_t groundY = 0;
  int32_t opacity = 255;
  int32_t blend = 0;
  int32_t tileGraphic = -1;  // the cached tile-chip number
  int32_t halfWidth = 0;
  int32_t height = 0;
  int32_t shadowHalfWidth = 0;
  int32_t shadowHeight = 0;
  std::string graphicName;
  bool loadFailed = false;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  int32_t sheetKind = 0;
  int32_t columns = 6;
  int32_t shadowColumns = 0;
  int32_t cachedShadowNumber = -1;
  std::vector<int32_t> overlayGraphics;
  std::vector<std::string> overlayNames;
  std::vector<int32_t> overlayHalfWidths, overlayHeights, overlayWidths, overlayRowHeights;

  Game_CharacterSprite() = default;
  // Binds the character and loads its graphics (draws once; the frame is drawn over later).
  explicit Game_CharacterSprite(Game_Character* bound);
  Game_CharacterSprite(const Game_CharacterSprite&) = delete;
  Game_CharacterSprite& operator=(const Game_CharacterSprite&) = delete;
  Game_CharacterSprite(Game_CharacterSprite&&) noexcept = default;
  Game_CharacterSprite& operator=(Game_CharacterSprite&&) noexcept = default;

  void LoadChipGraphics();
  void Draw();

  // The frame for the character's direction and pattern (the frame choice of Draw), for sheets of kind 0 to 2.
  void ChooseFrame();
  // The character stands in a bush tile.
  bool InBush() const;

 private:
  bool chipCached_ = false;
  void LoadShadow(bool force);
  void LoadOverlays();
};

// Walking patterns per direction: 3 or 5.
int32_t WalkingPatterns();
